// The ringing the ringing benchmarks ring: eight bells of Plain Bob Major at 237 ms a blow,
// the fifth bell 50 % quick at both strokes, in strict rhythm, until a set time.
#pragma once

#include <cstdint>
#include <string>

#include "C_MethStore.h"
#include "C_Ringing.h"

inline constexpr int Bells = 8;
inline constexpr int IntervalMs = 237;
inline constexpr int ErrorBell = 5;
inline constexpr int ErrorPercent = 50;

struct BenchControls : TRingControls {
    int64_t stopAt = 0;
    TRingClock *clock = nullptr;
    int ErrorBell() override { return ::ErrorBell; }
    int ErrorKind() override { return 0; } // quick
    int ErrorStroke() override { return 0; } // both
    int ErrorPercent() override { return ::ErrorPercent; }
    int Rhythm() override { return 0; } // strict
    int Interval() override { return IntervalMs; }
    bool Stopped() override { return clock->NowMicros() >= stopAt; }
    void ShowRow(const std::string &) override {}
};

// Store built on Plain Bob Major.
inline void BuildPlainBobMajor(TMethStore &Store)
{
    Store.Bells = Bells;
    Store.Name = "Plain Bob Major";
    Store.Notation = "-1-1-1-1 LE2";
    Store.Build();
}
