// Tandrel's bells: a MIDI tubular-bell note for each bell, tuned as a major scale down from
// the treble to the tenor, sounded on channel 1 of the MIDI output.
//
// The output is opened on a thread of its own: a sound server that does not answer can hold
// its opening up for a minute, and the window must not wait for it. Open waits a moment for
// the result (a working output answers at once) and otherwise leaves the opening running;
// CheckOpen takes its result once it has come. Everything else happens on the caller's thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "Midi.h"

class TBellSound {
public:
    // Device stands in for the system's MIDI mapper; the sound does not own it, and it must
    // outlive an opening still running (Opening()).
    explicit TBellSound(TMidiOut &Device) : device(Device) {}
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

    // Starts opening the output (unless an opening is still running) and waits OpenWaitMs for
    // it; once open, the bells and the volume are applied.
    void Open();
    // Takes the result of an opening that has finished meanwhile; never waits.
    void CheckOpen();
    // An opening has been started and has not finished.
    bool Opening() const;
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

    // The value kept within Low..High, compared as plain integers: a value far out of range
    // (300 for the volume) is clamped, not wrapped round into range first.
    static int Limit(int Low, int High, int Value);

    struct TOpening;

private:
    void Send(uint32_t Msg);
    // Opened := the finished opening's result; when open, the bells and volume go to it.
    void TakeResult(bool Result);
    TMidiOut &device;
    std::shared_ptr<TOpening> opening;
    // The note each bell's last timed blow struck and when it sounds: a blow handed over
    // ahead of its time sounds after anything sent at once meanwhile.
    std::array<int8_t, 17> struckNote{};
    std::array<int64_t, 17> struckDue{};
    std::array<bool, 17> struckTimed{};
};
