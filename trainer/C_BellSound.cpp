#include "C_BellSound.h"

#include <algorithm>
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

// An opening or a closing of the output, shared by the thread that runs it and the sound that
// waits for it.
struct TBellSound::TJob {
    std::mutex Lock;
    std::condition_variable Finished;
    // The opening's result is in.
    bool Done = false;
    bool Result = false;
    // The sound was closed before the opening finished: the thread closes what it opened.
    bool Abandoned = false;
    // The thread has finished with the output.
    bool Over = false;

    void Finish()
    {
        std::lock_guard<std::mutex> lock(Lock);
        Done = true;
        Over = true;
        Finished.notify_all();
    }
    // Waits until the thread has finished with the output, for Ms at the most (or for good).
    bool WaitOver(int Ms = -1)
    {
        std::unique_lock<std::mutex> lock(Lock);
        if (Ms < 0) {
            Finished.wait(lock, [this] { return Over; });
            return true;
        }
        return Finished.wait_for(lock, std::chrono::milliseconds(Ms), [this] { return Over; });
    }
};

TBellSound::TBellSound(std::shared_ptr<TMidiOut> Device) : device(std::move(Device)) {}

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
    auto job = std::make_shared<TJob>();
    opening = job;
    // The thread holds the opening and a share of the output, not the sound: a sound closed or
    // destroyed meanwhile leaves it to finish on its own. It starts once the thread before it
    // (a closing still running) has finished with the output.
    std::thread([job, out = device, before = last] {
        if (before) before->WaitOver();
        const bool result = out->Open();
        bool closeIt = false;
        {
            std::lock_guard<std::mutex> lock(job->Lock);
            job->Done = true;
            job->Result = result;
            closeIt = job->Abandoned && result;
            job->Finished.notify_all();
        }
        if (closeIt) out->Close();
        job->Finish();
    }).detach();
    last = job;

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

bool TBellSound::WaitOpen(int Ms)
{
    if (opening) {
        std::unique_lock<std::mutex> lock(opening->Lock);
        opening->Finished.wait_for(lock, std::chrono::milliseconds(Ms), [this] { return opening->Done; });
    }
    CheckOpen();
    return !Opening();
}

bool TBellSound::Settle(int Ms) const
{
    // The jobs run one after the other, so the last one is over only once all are.
    return !last || last->WaitOver(Ms);
}

void TBellSound::TakeResult(bool Result)
{
    Opened = Result;
    Handle = Opened ? device.get() : nullptr;
    ahead.clear();
    lastGone = INT64_MIN;
    if (Opened) {
        SetBells(Bells);
        SetVolume(Volume);
    }
}

void TBellSound::Close()
{
    // The window closes the output itself and the destructor closes it again; only an open
    // output is closed, and an opening that finished but was never taken up counts as open.
    bool closeIt = Opened;
    if (opening) {
        std::lock_guard<std::mutex> lock(opening->Lock);
        if (!opening->Done) opening->Abandoned = true;
        else if (opening->Result && !opening->Abandoned) closeIt = true;
    }
    if (opening && !Opening()) opening.reset();
    Opened = false;
    Handle = nullptr;
    ahead.clear();
    if (!closeIt) return;
    // A sound server that has stopped answering can hold the closing up as long as it likes:
    // it is left to a thread of its own, which holds a share of the output until it is done.
    auto job = std::make_shared<TJob>();
    std::thread([job, out = device, before = last] {
        if (before) before->WaitOver();
        out->Close();
        job->Finish();
    }).detach();
    last = job;
    job->WaitOver(CloseWaitMs);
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

    // Blows handed over ahead of their time and still to sound would ring at the old pitch
    // after the all notes off: they are withdrawn and handed over again at the new one.
    if (!Opened) return;
    PruneAhead();
    if (ahead.empty()) return;
    const auto withdrawn = Handle->Withdraw(ahead.front().Due);
    std::vector<TAhead> again;
    for (const TAhead &a : ahead)
        if (std::binary_search(withdrawn.begin(), withdrawn.end(), a.Due)) again.push_back(a);
    ahead.clear();
    for (const TAhead &a : again)
        if (a.Bell <= Bells) StrikeAt(a.Bell, a.Due);
}

void TBellSound::PruneAhead()
{
    if (!Opened) {
        ahead.clear();
        return;
    }
    const int64_t now = Handle->NowMicros();
    std::erase_if(ahead, [&](const TAhead &a) {
        if (a.Due > now) return false;
        lastGone = std::max(lastGone, a.Due);
        return true;
    });
}

void TBellSound::WithdrawAhead()
{
    PruneAhead();
    if (ahead.empty()) return;
    // A blow handed over earlier than the output needs it, while the blow before it (due
    // within a look-ahead of it) may still be on its way to the ear, is not yet the one whose
    // wait is running: the ringer is still to hear the blow before it.
    const int64_t first = ahead.front().Due;
    const bool early = first > Handle->OnItsWayMicros() && lastGone != INT64_MIN &&
                       first - lastGone < Handle->LeadMicros();
    if (!early && ahead.size() < 2) return;
    const auto withdrawn = Handle->Withdraw(early ? first : first + 1);
    std::erase_if(ahead, [&](const TAhead &a) {
        return std::binary_search(withdrawn.begin(), withdrawn.end(), a.Due);
    });
}

void TBellSound::TieAfresh()
{
    if (Opened) Handle->TieAfresh();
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
}

void TBellSound::Strike(int Bell, int64_t DueMicros)
{
    if (!Opened || Bell < 1 || Bell > 16) return;
    PruneAhead();
    StrikeAt(Bell, DueMicros);
}

void TBellSound::StrikeAt(int Bell, int64_t DueMicros)
{
    const int note = Notes[static_cast<size_t>(Bell)];
    Handle->ShortMsgAt(MidiShortMsg(ProgramChange, TubularBells, 0), DueMicros);
    Handle->ShortMsgAt(MidiShortMsg(NoteOff, note, Velocity), DueMicros);
    Handle->ShortMsgAt(MidiShortMsg(NoteOn, note, Velocity), DueMicros);
    // Kept in order of their times: a blow is never due before one handed over earlier but
    // for a restart of the rhythm, which keeps them in order too.
    auto at = std::upper_bound(ahead.begin(), ahead.end(), DueMicros,
                               [](int64_t due, const TAhead &a) { return due < a.Due; });
    ahead.insert(at, TAhead{Bell, DueMicros});
}
