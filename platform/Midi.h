// The MIDI output that stands in for the system's MIDI mapper: a device takes short messages
// (status, data 1, data 2 packed into the low three bytes, status lowest) either at once or
// with the time they are meant to sound, on the monotonic clock of MonotonicMicros().
//
// A timed message is the one way a bell's blow can reach the sound at its intended time
// whatever the window thread was doing just before: the device places it itself, so the
// caller only has to hand it over a little ahead (LeadMicros) instead of waking exactly on time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Microseconds on a clock that never goes back or wraps within a run (not the time of day).
int64_t MonotonicMicros();

inline uint32_t MidiShortMsg(int Status, int Data1, int Data2)
{
    return static_cast<uint32_t>(Status & 0xFF) | (static_cast<uint32_t>(Data1 & 0xFF) << 8) |
           (static_cast<uint32_t>(Data2 & 0xFF) << 16);
}
inline int MidiStatus(uint32_t Msg) { return static_cast<int>(Msg & 0xFF); }
inline int MidiData1(uint32_t Msg) { return static_cast<int>((Msg >> 8) & 0xFF); }
inline int MidiData2(uint32_t Msg) { return static_cast<int>((Msg >> 16) & 0xFF); }

// The bytes a short message puts on a MIDI byte stream. A program change (0xCn) and a
// channel pressure (0xDn) carry one data byte only: the packed form's second data byte is no
// part of them, and sending it would be read by the receiver as a running-status message.
std::vector<uint8_t> MidiMessageBytes(uint32_t Msg);

class TMidiOut {
public:
    virtual ~TMidiOut() = default;

    // True when the output is open and messages reach the sound.
    virtual bool Open() = 0;
    virtual void Close() = 0;
    virtual void ShortMsg(uint32_t Msg) = 0;
    // The message sounds at DueMicros (MonotonicMicros time), or at once when that has passed.
    // A device that cannot place messages in time sends it at once.
    virtual void ShortMsgAt(uint32_t Msg, int64_t DueMicros)
    {
        (void)DueMicros;
        ShortMsg(Msg);
    }
    // How long before its time a timed message should be handed over; 0 for a device that
    // sends everything at once.
    virtual int64_t LeadMicros() const { return 0; }
    // The time on the clock timed messages are placed on: a timed message due later than this
    // has not gone to the sound yet, and can still be withdrawn.
    virtual int64_t NowMicros() const { return MonotonicMicros(); }
    // A timed message due before this would be on its way to the sound by now even if it had
    // been handed over only just in time; one due later was handed over earlier than the
    // output needs it (a device that asks for blows well ahead of where it places them).
    virtual int64_t OnItsWayMicros() const { return NowMicros() + LeadMicros(); }
    // Timed messages due at FromMicros or later that have not gone to the sound yet are
    // withdrawn: they never sound. Gives the due times withdrawn, each once, earliest first.
    virtual std::vector<int64_t> Withdraw(int64_t FromMicros)
    {
        (void)FromMicros;
        return {};
    }
    // The next timed message ties the output's clock to ours afresh, as the first one did.
    virtual void TieAfresh() {}
};

// A device for tests: keeps every message with its time (the due time of a timed message,
// the clock's time of one sent at once) and whether it was timed.
class TRecordingMidiOut : public TMidiOut {
public:
    struct Entry {
        uint32_t Msg;
        int64_t Micros;
        bool Timed;
        bool operator==(const Entry &) const = default;
    };

    // Clock gives the time of messages sent at once (MonotonicMicros when empty).
    explicit TRecordingMidiOut(std::function<int64_t()> Clock = {}) : clock(std::move(Clock)) {}

    bool Open() override;
    void Close() override { IsOpen = false; ++Closes; }
    void ShortMsg(uint32_t Msg) override;
    void ShortMsgAt(uint32_t Msg, int64_t DueMicros) override;
    int64_t LeadMicros() const override { return Lead; }
    int64_t NowMicros() const override { return clock ? clock() : MonotonicMicros(); }
    // Placement >= 0: blows are asked for Lead ahead but placed only Placement ahead.
    int64_t OnItsWayMicros() const override { return NowMicros() + (Placement >= 0 ? Placement : Lead); }

    // The messages as a MIDI byte stream, in the order sent.
    std::vector<uint8_t> Bytes() const;
    // Moves the timed messages due at FromMicros or later and after NowMicros() to Withdrawn.
    std::vector<int64_t> Withdraw(int64_t FromMicros) override;
    void TieAfresh() override { ++Ties; }

    std::vector<Entry> Sent;
    bool FailOpen = false; // acts as a machine with no sound
    bool IsOpen = false;
    int Opens = 0;
    int Closes = 0;
    int64_t Lead = 0;
    int64_t Placement = -1;
    int Ties = 0;
    // Timed messages withdrawn before they sounded, in the order sent.
    std::vector<Entry> Withdrawn;
    // A message that arrives while closed is kept here instead, so tests can see it went astray.
    std::vector<Entry> SentWhileClosed;

private:
    std::function<int64_t()> clock;
};
