// The ringing the ringing benchmarks ring: eight bells of Plain Bob Major at 237 ms a blow,
// the fifth bell 50 % quick at both strokes, in strict rhythm, until a set time or a Stop;
// the bell sound it rings on; and how a blow of each bell is found where the sound was put
// on record.
#pragma once

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "C_BellSound.h"
#include "C_MethStore.h"
#include "C_Ringing.h"
#include "MidiFluid.h"

// The value below which a share Q (0 to 1) of V lies; 0 for no values.
inline double Percentile(std::vector<double> V, double Q)
{
    if (V.empty()) return 0;
    std::sort(V.begin(), V.end());
    const size_t i = std::min(V.size() - 1, static_cast<size_t>(std::ceil(Q * static_cast<double>(V.size())) - 1));
    return V[i];
}

// The straight line through the points (X, Y) by least squares: how the output's clock runs
// against ours, so that what is left over is each blow's own error.
struct TLine {
    double Slope = 0, Intercept = 0;
    double At(double X) const { return Intercept + Slope * X; }
};

inline TLine FitLine(const std::vector<double> &X, const std::vector<double> &Y)
{
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < X.size(); ++i) {
        sx += X[i];
        sy += Y[i];
        sxx += X[i] * X[i];
        sxy += X[i] * Y[i];
    }
    const double n = static_cast<double>(X.size());
    TLine line;
    line.Slope = n > 1 ? (n * sxy - sx * sy) / (n * sxx - sx * sx) : 0;
    line.Intercept = n > 0 ? (sy - line.Slope * sx) / n : 0;
    return line;
}

// A blow the ringing handed over later than the output places it (a ringing thread woken too
// late to be on time): it is counted apart from the output's error. Times in microseconds.
inline bool HandedOverTooLateToPlace(int64_t Handed, int64_t Due, int64_t Placement)
{
    return Handed > Due - Placement + TClockTie::Margin;
}

inline constexpr int Bells = 8;
inline constexpr int IntervalMs = 237;
inline constexpr int ErrorBell = 5;
inline constexpr int ErrorPercent = 50;

struct BenchControls : TRingControls {
    int64_t stopAt = 0;
    // Set by a Stop pressed during a wait, as the window's Stop does.
    bool stopped = false;
    TRingClock *clock = nullptr;
    int ErrorBell() override { return ::ErrorBell; }
    int ErrorKind() override { return 0; } // quick
    int ErrorStroke() override { return 0; } // both
    int ErrorPercent() override { return ::ErrorPercent; }
    int Rhythm() override { return 0; } // strict
    int Interval() override { return IntervalMs; }
    bool Stopped() override { return stopped || clock->NowMicros() >= stopAt; }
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

// The synthesiser's output and the bell sound on it, opened and set as the window sets it
// (eight bells, tone 8, volume 50); Sound.Opened is false where it could not start.
struct BenchSound {
    std::shared_ptr<TFluidMidiOut> Out;
    TBellSound Sound;
    explicit BenchSound(const TFluidOptions &Options) : Out(std::make_shared<TFluidMidiOut>(Options)), Sound(Out)
    {
        Sound.SetBells(Bells);
        Sound.SetTone(8);
        Sound.OpenWaitMs = 10000;
        Sound.CloseWaitMs = 10000;
        Sound.Open();
        if (Sound.Opened) Sound.SetVolume(50);
    }
};

// Rings Plain Bob Major on Sound until Seconds have passed or Controls are stopped, telling
// OnBlow of every blow; gives the moment Ring was pressed.
inline int64_t RingPlainBobMajor(TBellSound &Sound, TMethStore &Store, TRingClock &Clock, BenchControls &Controls,
                                 double Seconds, std::function<void(int, int64_t, int64_t)> OnBlow)
{
    BuildPlainBobMajor(Store);
    Controls.clock = &Clock;
    TRinging ringing(Store, Sound, Controls, Clock);
    ringing.OnBlow = std::move(OnBlow);
    const int64_t start = Clock.NowMicros();
    Controls.stopAt = start + static_cast<int64_t>(Seconds * 1e6);
    ringing.Ring();
    return start;
}

// Each bell's blow rendered alone, from its note-on, with the window's settings (volume 50,
// tone 8): what an onset of that bell looks like on record, the channels summed.
inline std::vector<std::vector<float>> RenderTemplates(const TBellSound &Sound, const std::string &Font, double Rate,
                                                       size_t Length)
{
    std::vector<std::vector<float>> templates(Bells + 1);
    fluid_settings_t *settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", Rate);
    fluid_settings_setint(settings, "synth.cpu-cores", 1);
    for (int bell = 1; bell <= Bells; ++bell) {
        fluid_synth_t *synth = new_fluid_synth(settings);
        fluid_synth_sfload(synth, Font.c_str(), 1);
        fluid_synth_cc(synth, 0, 7, 50 * 127 / 100);
        fluid_synth_program_change(synth, 0, 14);
        fluid_synth_noteon(synth, 0, Sound.Notes[static_cast<size_t>(bell)], 127);
        std::vector<float> l(Length), r(Length);
        fluid_synth_write_float(synth, static_cast<int>(Length), l.data(), 0, 1, r.data(), 0, 1);
        auto &t = templates[static_cast<size_t>(bell)];
        for (size_t i = 0; i < Length; ++i) t.push_back(l[i] + r[i]);
        delete_fluid_synth(synth);
    }
    delete_fluid_settings(settings);
    return templates;
}

// The sample where the template fits the record best near Around, and how well (the
// normalised correlation of the first differences, which the onset's attack dominates over
// the other bells' tails; 1 a perfect fit).
inline long FindOnset(const std::vector<float> &X, const std::vector<float> &Tmpl, long Around, long Before, long After,
                      double *Score = nullptr)
{
    const size_t n = Tmpl.size() - 1;
    std::vector<float> dt(n);
    double tt = 0;
    for (size_t i = 0; i < n; ++i) {
        dt[i] = Tmpl[i + 1] - Tmpl[i];
        tt += static_cast<double>(dt[i]) * dt[i];
    }
    long best = -1;
    double bestScore = -2;
    for (long s = Around - Before; s <= Around + After; ++s) {
        if (s < 1 || static_cast<size_t>(s) + n + 1 >= X.size()) continue;
        double xy = 0, xx = 0;
        for (size_t i = 0; i < n; ++i) {
            const double d = X[static_cast<size_t>(s) + i + 1] - X[static_cast<size_t>(s) + i];
            xy += d * dt[i];
            xx += d * d;
        }
        const double score = xx > 0 ? xy / std::sqrt(xx * tt) : -1;
        if (score > bestScore) {
            bestScore = score;
            best = s;
        }
    }
    if (Score) *Score = bestScore;
    return best;
}
