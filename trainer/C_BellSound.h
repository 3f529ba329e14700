// Tandrel's bells: a MIDI tubular-bell note for each bell, tuned as a major scale down from
// the treble to the tenor, sounded on channel 1 of the MIDI output.
#pragma once

#include <array>
#include <cstdint>

#include "Midi.h"

class TBellSound {
public:
    // Device stands in for the system's MIDI mapper; the sound does not own it.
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

    void Open();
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

private:
    void Send(uint32_t Msg);
    TMidiOut &device;
};
