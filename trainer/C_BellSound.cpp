#include "C_BellSound.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

constexpr int ControlChange = 0xB0; // channel 1
constexpr int ProgramChange = 0xC0;
constexpr int NoteOff = 0x80;
constexpr int NoteOn = 0x90;
constexpr int ChannelVolume = 7;
constexpr int AllNotesOff = 0x7B;
constexpr int TubularBells = 14; // General MIDI program 15
constexpr int Velocity = 127;

} // namespace

// An opening of the output, shared by the thread that runs it and the sound that waits for it.
struct TBellSound::TOpening {
    std::mutex Lock;
    std::condition_variable Finished;
    bool Done = false;
    bool Result = false;
    // The sound was closed before the opening finished: the thread closes what it opened.
    bool Abandoned = false;
};

TBellSound::~TBellSound() { Close(); }

int TBellSound::Limit(int Low, int High, int Value)
{
    if (Value < Low) return Low;
    if (Value > High) return High;
    return Value;
}

void TBellSound::Send(uint32_t Msg)
{
    if (Opened) Handle->ShortMsg(Msg);
}

void TBellSound::Open()
{
    // An opening that has finished meanwhile is taken up rather than started again.
    const bool wasOpen = Opened;
    CheckOpen();
    if (Opening() || (Opened && !wasOpen)) return;
    // The output is not used from this thread while another opens it.
    if (Opened) Close();
    opening.reset();
    auto job = std::make_shared<TOpening>();
    opening = job;
    // The thread holds the opening, not the sound: a sound closed or destroyed meanwhile
    // leaves it to finish on its own.
    std::thread([job, out = &device] {
        const bool result = out->Open();
        std::lock_guard<std::mutex> lock(job->Lock);
        if (job->Abandoned && result) out->Close();
        job->Done = true;
        job->Result = result;
        job->Finished.notify_all();
    }).detach();

    bool done = false, result = false;
    {
        std::unique_lock<std::mutex> lock(job->Lock);
        done = job->Finished.wait_for(lock, std::chrono::milliseconds(OpenWaitMs), [&] { return job->Done; });
        result = job->Result;
    }
    if (!done) return;
    opening.reset();
    TakeResult(result);
}

void TBellSound::CheckOpen()
{
    if (!opening) return;
    bool result = false;
    {
        std::lock_guard<std::mutex> lock(opening->Lock);
        if (!opening->Done) return;
        result = opening->Result && !opening->Abandoned;
    }
    opening.reset();
    TakeResult(result);
}

bool TBellSound::Opening() const
{
    if (!opening) return false;
    std::lock_guard<std::mutex> lock(opening->Lock);
    return !opening->Done;
}

void TBellSound::TakeResult(bool Result)
{
    Opened = Result;
    Handle = Opened ? &device : nullptr;
    struckTimed.fill(false);
    if (Opened) {
        SetBells(Bells);
        SetVolume(Volume);
    }
}

void TBellSound::Close()
{
    if (opening) {
        std::lock_guard<std::mutex> lock(opening->Lock);
        if (!opening->Done) opening->Abandoned = true;
        // An opening that finished but was never taken up leaves the output open.
        else if (opening->Result && !opening->Abandoned) device.Close();
    }
    if (opening && !Opening()) opening.reset();
    // The window closes the output itself and the destructor closes it again; only an open
    // output is closed.
    if (!Opened) return;
    Handle->Close();
    Opened = false;
}

void TBellSound::SetBells(int Number)
{
    Bells = static_cast<int8_t>(Limit(4, 16, Number));
    SetTone(Tone);
}

void TBellSound::SetVolume(int Value)
{
    Volume = static_cast<int8_t>(Limit(1, 100, Value));
    Send(MidiShortMsg(ControlChange, ChannelVolume, Volume * 127 / 100));
}

void TBellSound::SetTone(int Value)
{
    Tone = static_cast<int8_t>(Limit(1, 20, Value));
    // All notes off before and after the re-tuning: a bell still sounding at the old pitch
    // would otherwise be left without its note off.
    Send(MidiShortMsg(ControlChange, AllNotesOff, 0));
    // A major scale with the tenor as its key note: going up, a semitone above the 3rd, 7th,
    // 10th and 14th notes, a tone elsewhere.
    Notes[static_cast<size_t>(Bells)] = static_cast<int8_t>(Tone + 59);
    for (int i = Bells - 1; i >= 1; --i) {
        const int d = Bells - i;
        const int step = (d == 3 || d == 7 || d == 10 || d == 14) ? 1 : 2;
        Notes[static_cast<size_t>(i)] = static_cast<int8_t>(Notes[static_cast<size_t>(i + 1)] + step);
    }
    Send(MidiShortMsg(ControlChange, AllNotesOff, 0));

    // A blow handed over ahead of its time sounds after the all notes off: its own note off
    // follows it, at the note it was struck with. Blows due within the last lead are counted
    // as not yet sounded, since the output may still be rendering up to them.
    if (!Opened) return;
    const int64_t now = Handle->NowMicros() - Handle->LeadMicros();
    for (size_t b = 1; b < struckTimed.size(); ++b) {
        if (!struckTimed[b] || struckDue[b] <= now) continue;
        Handle->ShortMsgAt(MidiShortMsg(NoteOff, struckNote[b], Velocity), struckDue[b] + 1000);
        struckTimed[b] = false;
    }
}

void TBellSound::Strike(int Bell)
{
    // A blow that was already on its way when the output closed is not struck.
    if (!Opened || Bell < 1 || Bell > 16) return;
    const int note = Notes[static_cast<size_t>(Bell)];
    // The note off just before the note on ends this bell's previous blow; the program is
    // set before every blow.
    Handle->ShortMsg(MidiShortMsg(ProgramChange, TubularBells, 0));
    Handle->ShortMsg(MidiShortMsg(NoteOff, note, Velocity));
    Handle->ShortMsg(MidiShortMsg(NoteOn, note, Velocity));
    struckTimed[static_cast<size_t>(Bell)] = false;
}

void TBellSound::Strike(int Bell, int64_t DueMicros)
{
    if (!Opened || Bell < 1 || Bell > 16) return;
    const int note = Notes[static_cast<size_t>(Bell)];
    Handle->ShortMsgAt(MidiShortMsg(ProgramChange, TubularBells, 0), DueMicros);
    Handle->ShortMsgAt(MidiShortMsg(NoteOff, note, Velocity), DueMicros);
    Handle->ShortMsgAt(MidiShortMsg(NoteOn, note, Velocity), DueMicros);
    struckNote[static_cast<size_t>(Bell)] = static_cast<int8_t>(note);
    struckDue[static_cast<size_t>(Bell)] = DueMicros;
    struckTimed[static_cast<size_t>(Bell)] = true;
}
