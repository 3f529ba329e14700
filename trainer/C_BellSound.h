// Tandrel's bells: a MIDI tubular-bell note for each bell, tuned as a major scale down from
// the treble to the tenor, sounded on channel 1 of the MIDI output.
//
// The output is opened and closed on threads of their own: a sound server that does not
// answer can hold an opening or a closing up for a minute, and the window must not wait for
// it. Open waits a moment for the result (a working output answers at once) and otherwise
// leaves the opening running; CheckOpen takes its result once it has come. Close waits a
// moment likewise and otherwise leaves the closing to finish on its own. Each such thread
// holds a share of the output, so the output lives as long as any of them still uses it,
// whenever the sound or its owner is dropped. Everything else happens on the caller's thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "Midi.h"

class TBellSound {
public:
    // Device stands in for the system's MIDI mapper; the sound shares it with its owner and
    // with any opening or closing still running.
    explicit TBellSound(std::shared_ptr<TMidiOut> Device);
    ~TBellSound();
    TBellSound(const TBellSound &) = delete;
    TBellSound &operator=(const TBellSound &) = delete;

    bool Opened = false;
    int8_t Bells = 8;
    int8_t Volume = 100;
    // The tenor's note is Tone + 59.
    int8_t Tone = 10;
    TMidiOut *Handle = nullptr;
    // Notes[bell], bells 1 to Bells.
    std::array<int8_t, 17> Notes{};
    // How long Open waits for the output before leaving it to open on its own.
    int OpenWaitMs = 300;
    // How long Close waits for the output before leaving it to close on its own.
    int CloseWaitMs = 1000;

    // Starts opening the output (unless an opening is still running) and waits OpenWaitMs for
    // it; once open, the bells and the volume are applied.
    void Open();
    // Takes the result of an opening that has finished meanwhile; never waits.
    void CheckOpen();
    // An opening has been started and has not finished.
    bool Opening() const;
    // Waits up to Ms for an opening under way, then takes its result; false when it is still
    // running.
    bool WaitOpen(int Ms);
    // Waits up to Ms until no opening or closing of the output is running any more; false when
    // one still is (a sound server that does not answer).
    bool Settle(int Ms) const;
    void Close();
    void SetBells(int Number);
    void SetVolume(int Value);
    void SetTone(int Value);
    // Sounds the bell at once.
    void Strike(int Bell);
    // Sounds the bell at DueMicros on the monotonic clock: the output places the blow itself,
    // so the blow is heard on time even when it is handed over a little late or early.
    void Strike(int Bell, int64_t DueMicros);
    // How far ahead of its time a timed blow is to be handed over.
    int64_t LeadMicros() const { return Opened && Handle ? Handle->LeadMicros() : 0; }
    // Stop: of the timed blows handed over ahead that have not gone to the sound yet, the first
    // (the one whose wait was running) is kept and the rest are withdrawn. Where the output
    // asks for blows further ahead than it needs them, the first is withdrawn too while it
    // is not yet on its way and the blow before it is still to be heard: that one's wait was
    // running.
    void WithdrawAhead();
    // A ring starts: the output's clock is tied to ours afresh at its first blow.
    void TieAfresh();

    // The value kept within Low..High, compared as plain integers: a value far out of range
    // (300 for the volume) is clamped, not wrapped round into range first.
    static int Limit(int Low, int High, int Value);

    struct TJob;

private:
    void Send(uint32_t Msg);
    // Opened := the finished opening's result; when open, the bells and volume go to it.
    void TakeResult(bool Result);
    // Forgets the timed blows that have gone to the sound.
    void PruneAhead();
    void StrikeAt(int Bell, int64_t DueMicros);
    std::shared_ptr<TMidiOut> device;
    std::shared_ptr<TJob> opening;
    // The last opening or closing handed to a thread: the next one waits for it, so the
    // output is never opened and closed at once.
    std::shared_ptr<TJob> last;
    // The timed blows handed over that have not gone to the sound yet, earliest first.
    struct TAhead {
        int Bell;
        int64_t Due;
    };
    std::vector<TAhead> ahead;
    // The time of the latest timed blow that has gone to the sound (none: lowest).
    int64_t lastGone = INT64_MIN;
};
