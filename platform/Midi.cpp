/*
 * This provides the monotonic clock, the byte form of packed short messages, and a recording test
 * device. The device files each message under Sent or SentWhileClosed and can pull timed messages
 * that have not yet sounded back out.
 */
#include "Midi.h"

#include <algorithm>
#include <chrono>

int64_t MonotonicMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

std::vector<uint8_t> MidiMessageBytes(uint32_t Msg)
{
    const int status = MidiStatus(Msg);
    std::vector<uint8_t> bytes{static_cast<uint8_t>(status), static_cast<uint8_t>(MidiData1(Msg))};
    const int kind = status & 0xF0;
    // MidiShortMsg(0xC1, 5, 9) gives the bytes {0xC1, 5}, while a note-on (0x90, 60, 100) gives
    // all three.
    if (kind != 0xC0 && kind != 0xD0) bytes.push_back(static_cast<uint8_t>(MidiData2(Msg)));
    return bytes;
}

bool TRecordingMidiOut::Open()
{
    ++Opens;
    IsOpen = !FailOpen;
    return IsOpen;
}

void TRecordingMidiOut::ShortMsg(uint32_t Msg)
{
    const Entry e{Msg, clock ? clock() : MonotonicMicros(), false};
    (IsOpen ? Sent : SentWhileClosed).push_back(e);
}

void TRecordingMidiOut::ShortMsgAt(uint32_t Msg, int64_t DueMicros)
{
    const Entry e{Msg, DueMicros, true};
    (IsOpen ? Sent : SentWhileClosed).push_back(e);
}

std::vector<uint8_t> TRecordingMidiOut::Bytes() const
{
    std::vector<uint8_t> out;
    for (const Entry &e : Sent) {
        const auto b = MidiMessageBytes(e.Msg);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

std::vector<int64_t> TRecordingMidiOut::Withdraw(int64_t FromMicros)
{
    const int64_t now = NowMicros();
    std::vector<int64_t> dues;
    std::vector<Entry> kept;
    for (const Entry &e : Sent) {
        // Only a timed entry due at or after FromMicros and still later than NowMicros() is taken;
        // untimed entries and those already due stay in Sent.
        if (e.Timed && e.Micros >= FromMicros && e.Micros > now) {
            Withdrawn.push_back(e);
            dues.push_back(e.Micros);
        } else {
            kept.push_back(e);
        }
    }
    Sent = std::move(kept);
    std::sort(dues.begin(), dues.end());
    // Sorting first lets unique report each due time once, even when several messages share it.
    dues.erase(std::unique(dues.begin(), dues.end()), dues.end());
    return dues;
}
