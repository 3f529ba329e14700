// The ringing: rounds at handstroke and backstroke, then the plain course over and over, one
// row at a time, with the handstroke gap and one bell's striking error, until stopped.
//
// Every wait is measured from the intended time of the blow before it, not from when the
// wait before it happened to end, so a slow repaint or handler delays one blow at most and
// never the rest of the touch; each blow goes to the sound with its intended time, a little
// ahead, so the window thread's wake-up lateness never reaches the ear.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class TMethStore;
class TBellSound;

// The clock the ringing waits on, and the wait itself: the window's messages are processed
// while waiting, so Stop, the sliders and the error controls work during ringing.
class TRingClock {
public:
    virtual ~TRingClock() = default;
    // Microseconds on a monotonic clock.
    virtual int64_t NowMicros() = 0;
    // Processes the pending window messages at least once, then goes on processing them until
    // the clock reaches Micros.
    virtual void WaitUntil(int64_t Micros) = 0;
};

// The real clock: waits in the window system's event loop (asleep between messages, woken
// by a precise timer at the end of the wait).
class TEventLoopClock : public TRingClock {
public:
    int64_t NowMicros() override;
    void WaitUntil(int64_t Micros) override;
};

// What the window's controls say at the moment a blow asks: they are read afresh at every
// blow, so a change made while ringing takes effect at once.
class TRingControls {
public:
    virtual ~TRingControls() = default;
    // The error bell, 0 for no error.
    virtual int ErrorBell() = 0;
    // 0 Quick, 1 Slow.
    virtual int ErrorKind() = 0;
    // 0 Both, 1 Hand, 2 Back.
    virtual int ErrorStroke() = 0;
    // The size of the error, 0 to 100 percent of the interval.
    virtual int ErrorPercent() = 0;
    // 0 Strict (the blow after the erring one is back on the beat), 1 Natural (it follows the
    // erring blow at the normal interval).
    virtual int Rhythm() = 0;
    // Milliseconds between blows.
    virtual int Interval() = 0;
    virtual bool Stopped() = 0;
    // The row about to be rung, shown before its first blow.
    virtual void ShowRow(const std::string &Text) = 0;
};

class TRinging {
public:
    TRinging(TMethStore &Store, TBellSound &Sound, TRingControls &Controls, TRingClock &Clock)
        : store(Store), sound(Sound), controls(Controls), clock(Clock) {}

    // Rings from rounds until the controls say stop; the store must be built. After: the
    // ring follows straight on from the one that has just ended inside one wait, counting
    // from its last blow. A stop seen at the end of a wait ends the ring before that wait's
    // blow only where the sound is handed blows ahead of time (the blow before is then the
    // one still to be heard); otherwise that blow is still struck.
    void Ring(bool After = false);
    // Rings one row: returns the wait carried to the next blow (normally I; after an error on
    // the last bell of a row, the compensating wait).
    int RingRow(int RowNumber, int W, int I, bool Handstroke);
    // Waits Ms after the intended time of the previous blow.
    void Pause(int Ms);

    // The intended time of the last blow (or the end of the handstroke gap).
    int64_t Deadline = 0;

    // Told of every blow as it is handed to the sound: the bell, its intended time and when
    // it was handed over.
    std::function<void(int Bell, int64_t DueMicros, int64_t HandedMicros)> OnBlow;

private:
    TMethStore &store;
    TBellSound &sound;
    TRingControls &controls;
    TRingClock &clock;
};
