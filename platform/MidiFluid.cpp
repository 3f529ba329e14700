#include "MidiFluid.h"

#include <fluidsynth.h>

#include <dlfcn.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <optional>
#include <thread>

namespace {

namespace fs = std::filesystem;

// The synthesiser's own complaints (no audio device, a bad soundfont) are not shown: the
// program reports a sound that cannot start in its own words.
void Quiet(int, const char *, void *) {}

// The sound card library's own error printer, silenced the same way. It is reached through
// the synthesiser, which loads it, so it is looked up rather than linked.
void QuietAlsa(const char *, int, const char *, int, const char *, ...) {}

void SilenceLog()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(level, Quiet, nullptr);
        using Handler = void (*)(const char *, int, const char *, int, const char *, ...);
        using SetHandler = int (*)(Handler);
        if (void *set = dlsym(RTLD_DEFAULT, "snd_lib_error_set_handler"))
            reinterpret_cast<SetHandler>(set)(QuietAlsa);
    });
}

bool IsFile(const fs::path &p)
{
    std::error_code ec;
    return fs::is_regular_file(p, ec); // follows links, so a dangling default is passed over
}

} // namespace

std::string BestSoundFont()
{
    const fs::path preferred[] = {
        "/usr/share/sounds/sf2/default-GM.sf2",
        "/usr/share/sounds/sf3/default-GM.sf3",
        "/usr/share/sounds/sf2/FluidR3_GM.sf2",
        "/usr/share/sounds/sf3/MuseScore_General.sf3",
        "/usr/share/sounds/sf2/TimGM6mb.sf2",
    };
    for (const auto &p : preferred)
        if (IsFile(p)) return p.string();

    // Any other soundfont, the largest first: among GM sets the bigger one is the fuller.
    std::vector<fs::path> found;
    for (const char *folder : {"/usr/share/sounds/sf2", "/usr/share/sounds/sf3", "/usr/share/soundfonts"}) {
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const auto ext = it->path().extension().string();
            if ((ext == ".sf2" || ext == ".sf3" || ext == ".SF2") && IsFile(it->path())) found.push_back(it->path());
        }
    }
    if (found.empty()) return {};
    std::error_code ec;
    return std::max_element(found.begin(), found.end(), [&](const fs::path &a, const fs::path &b) {
               return fs::file_size(a, ec) < fs::file_size(b, ec);
           })->string();
}

int64_t TClockTie::Offset(int64_t Now, int64_t SynthNow, int64_t Due, std::optional<int64_t> Front)
{
    // The synthesiser's clock is the audio output's, not ours: it runs on the sound card's
    // crystal and advances in bursts as the output takes audio. It is tied to ours by the
    // first timed message of a ring; after that the tie follows the output's clock by at most
    // 50 microseconds a blow (far below hearing), and is tied afresh only when the output has
    // jumped (a stall, a restart) so far that a message handed over a lead ahead would land
    // in audio already rendered, or far behind it.
    //
    // Where the output's front is known, a blow is placed a margin ahead of where the output
    // will have rendered when it is handed over: the same, and the least, delay in every ring,
    // wherever in a burst the tie was made. Otherwise the moment of the tie stands for it.
    FellBehind = false;
    const int64_t seen = Now - SynthNow; // the front is never later than what is seen now
    // A front more than a burst and a lead before what is seen is out of date (the output
    // has fallen behind since): what is seen stands instead.
    if (Front && *Front < seen - (Burst + Lead)) Front.reset();
    const int64_t target =
        Front ? std::min(*Front, seen) + std::max<int64_t>(0, Lead - Margin) : seen;
    const int64_t skew = SynthNow - (Now - offset);
    const bool ahead = skew > Lead - 5000, behind = skew < -(Lead + Burst);
    if (!anchored || ahead || behind) {
        FellBehind = anchored && behind;
        offset = target;
        anchored = true;
        meanSkew = 0;
        lastDue = Due;
        ++Anchors;
    } else if (Due != lastDue) {
        lastDue = Due;
        if (Front) {
            // Beyond the front's own unsteadiness (its samples are a few milliseconds apart)
            // the tie has drifted from it.
            const int64_t off = target - offset;
            if (std::llabs(off) > 10000) offset += std::clamp<int64_t>(off, -50, 50);
            return offset;
        }
        meanSkew += (static_cast<double>(skew) - meanSkew) / 32;
        // The output's clock moves a period at a time, so its skew from ours averages
        // anywhere within half a period of where it was tied: only beyond that is it drift.
        if (std::fabs(meanSkew) > static_cast<double>(Burst) / 2 + 5000) {
            const double step = std::clamp(meanSkew, -50.0, 50.0);
            offset -= static_cast<int64_t>(step);
            meanSkew -= step;
        }
    }
    return offset;
}

int64_t LeadForPeriod(int PeriodFrames, double SampleRate)
{
    const double period = 1e6 * PeriodFrames / (SampleRate > 0 ? SampleRate : 44100.0);
    return static_cast<int64_t>(period) + 20000;
}

// Samples of the synthesiser's clock against ours, taken on its audio thread as it renders:
// a timer event every few milliseconds of sound calls back while its block is rendered. The
// audio thread runs at a real-time priority and never waits for the window thread: a sample
// that comes while the window thread is reading them is left out (another follows a few
// milliseconds of sound later, and the front is the least over several periods).
struct TFluidMidiOut::TProbe {
    static constexpr unsigned int EveryMs = 5;
    std::mutex Lock;
    // Clock time and clock time minus synthesiser time, the oldest overwritten.
    std::array<std::pair<int64_t, int64_t>, 256> Samples{};
    size_t Count = 0, Next = 0;
    fluid_event_t *Timer = nullptr;

    ~TProbe()
    {
        if (Timer) delete_fluid_event(Timer);
    }
    void Note(int64_t Wall, int64_t Synth)
    {
        std::unique_lock<std::mutex> lock(Lock, std::try_to_lock);
        if (!lock.owns_lock()) return;
        Samples[Next] = {Wall, Wall - Synth};
        Next = (Next + 1) % Samples.size();
        Count = std::min(Count + 1, Samples.size());
    }
    // The least of the samples of the last Window (those taken just after a period was
    // rendered); none while the output has rendered nothing for longer than Stale.
    std::optional<int64_t> Front(int64_t Now, int64_t Stale, int64_t Window)
    {
        std::lock_guard<std::mutex> lock(Lock);
        if (Count == 0) return std::nullopt;
        const auto &newest = Samples[(Next + Samples.size() - 1) % Samples.size()];
        if (Now - newest.first > Stale) return std::nullopt;
        int64_t least = newest.second;
        for (size_t i = 0; i < Count; ++i)
            if (Samples[i].first >= Now - Window) least = std::min(least, Samples[i].second);
        return least;
    }
    static void Callback(unsigned int Time, fluid_event_t *Event, fluid_sequencer_t *Seq, void *Data)
    {
        if (fluid_event_get_type(Event) != FLUID_SEQ_TIMER) return;
        auto *probe = static_cast<TProbe *>(Data);
        probe->Note(MonotonicMicros(), static_cast<int64_t>(Time) * 1000);
        fluid_sequencer_send_at(Seq, probe->Timer, EveryMs, 0);
    }
};

namespace {

// The real-time priority to ask for the audio thread: as much as the system lets this user
// have, up to FluidSynth's usual 60; the soft limit is raised to what the system allows first.
int RealtimeAllowance()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_RTPRIO, &limit) != 0) return 0;
    if (limit.rlim_cur != limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_RTPRIO, &limit);
        getrlimit(RLIMIT_RTPRIO, &limit);
    }
    if (geteuid() == 0 || limit.rlim_cur == RLIM_INFINITY) return 60;
    return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 60));
}

} // namespace

namespace {

// The threads of this program, by their ids.
std::vector<pid_t> Threads()
{
    std::vector<pid_t> tids;
    std::error_code ec;
    for (fs::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec))
        tids.push_back(static_cast<pid_t>(std::atol(it->path().filename().c_str())));
    std::sort(tids.begin(), tids.end());
    return tids;
}

bool RunsRealtime(pid_t Tid)
{
    const int policy = static_cast<int>(syscall(SYS_sched_getscheduler, Tid)) & ~SCHED_RESET_ON_FORK;
    return policy == SCHED_FIFO || policy == SCHED_RR;
}

} // namespace

bool TFluidMidiOut::RealtimeGranted() const
{
    if (audioThreads.empty()) return false;
    return std::all_of(audioThreads.begin(), audioThreads.end(), RunsRealtime);
}

void TFluidMidiOut::RaiseAudioThreads(const std::vector<pid_t> &Before)
{
    // The synthesiser raises its own rendering thread, but a sound server's client library
    // runs a thread of its own that the rendering thread waits on for room in the server's
    // buffer; left at the normal priority, a machine busy building software holds it up until
    // the server runs dry and the bells drop out or come late. Every thread the audio output
    // started runs at the rendering thread's priority.
    audioThreads.clear();
    const std::vector<pid_t> after = Threads();
    std::set_difference(after.begin(), after.end(), Before.begin(), Before.end(), std::back_inserter(audioThreads));
    if (realtimePrio <= 0) return;
    for (const pid_t tid : audioThreads) {
        if (RunsRealtime(tid)) continue;
        sched_param param{};
        param.sched_priority = realtimePrio;
        syscall(SYS_sched_setscheduler, tid, SCHED_FIFO, &param);
    }
}

TFluidMidiOut::TFluidMidiOut(TFluidOptions Options) : options(std::move(Options))
{
    lead = options.LeadMicros > 0 ? options.LeadMicros : LeadForPeriod(PeriodFrames(), sampleRate);
    tie = TClockTie{lead, PeriodMicros()};
}

TFluidMidiOut::~TFluidMidiOut() { Close(); }

bool TFluidMidiOut::Open()
{
    Close();
    SilenceLog();

    soundFont = options.SoundFont.empty() ? BestSoundFont() : options.SoundFont;
    if (soundFont.empty() || !IsFile(soundFont)) {
        soundFont.clear();
        return false;
    }

    settings = new_fluid_settings();
    if (!settings) return false;
    fluid_settings_setint(settings, "synth.cpu-cores", 1);
    fluid_settings_getnum(settings, "synth.sample-rate", &sampleRate);
    // The period and the look-ahead go together; a sound card's buffer is kept to two periods,
    // so a longer period does not also make the sound lag the rows shown.
    fluid_settings_setint(settings, "audio.period-size", PeriodFrames());
    fluid_settings_setint(settings, "audio.periods", 2);
    // The audio thread runs at a real-time priority where the system allows it, so a busy
    // machine does not hold it up until the output runs dry.
    realtimePrio = RealtimeAllowance();
    fluid_settings_setint(settings, "audio.realtime-prio", realtimePrio);
    lead = options.LeadMicros > 0 ? options.LeadMicros : LeadForPeriod(PeriodFrames(), sampleRate);

    synth = new_fluid_synth(settings);
    if (!synth || fluid_synth_sfload(synth, soundFont.c_str(), 1) == FLUID_FAILED) {
        Close();
        return false;
    }

    // The sequencer runs on the synthesiser's sample clock (no system timer), so a timed
    // message starts at the audio block its time falls in, however late it was handed over
    // within the lead. It is registered before any sound is rendered, so its time counts from
    // the first sample the output plays or writes.
    sequencer = new_fluid_sequencer2(0);
    if (!sequencer) {
        Close();
        return false;
    }
    synthDest = fluid_sequencer_register_fluidsynth(sequencer, synth);
    if (synthDest == FLUID_FAILED) {
        Close();
        return false;
    }
    probe = std::make_unique<TProbe>();
    probeDest = fluid_sequencer_register_client(sequencer, "clock probe", &TProbe::Callback, probe.get());
    if (probeDest != FLUID_FAILED) {
        probe->Timer = new_fluid_event();
        fluid_event_set_source(probe->Timer, -1);
        fluid_event_set_dest(probe->Timer, probeDest);
        fluid_event_timer(probe->Timer, nullptr);
        fluid_sequencer_send_at(sequencer, probe->Timer, 0, 0);
    }

    std::vector<std::string> drivers = options.Drivers;
    if (drivers.empty()) drivers = {"pulseaudio", "alsa"}; // a sound server first, else the card
    for (const auto &name : drivers) {
        if (fluid_settings_setstr(settings, "audio.driver", name.c_str()) != FLUID_OK) continue;
        if (name == "file" && !options.FileName.empty())
            fluid_settings_setstr(settings, "audio.file.name", options.FileName.c_str());
        const std::vector<pid_t> before = Threads();
        driver = new_fluid_audio_driver(settings, synth);
        if (driver) {
            driverName = name;
            RaiseAudioThreads(before);
            break;
        }
    }
    if (!driver) {
        Close();
        return false;
    }
    tie = TClockTie{lead, PeriodMicros()};
    // A sound server takes a moment to start taking audio steadily: the first period is
    // rendered at once and the next only a few hundred milliseconds later. The output counts
    // as open once it has rendered a few periods (or after two seconds, however it goes), so a
    // ring begun at once is not handed over into that pause.
    const int64_t started = MonotonicMicros();
    while (static_cast<int64_t>(fluid_sequencer_get_tick(sequencer)) * 1000 < 4 * PeriodMicros() &&
           MonotonicMicros() - started < 2000000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return true;
}

void TFluidMidiOut::Close()
{
    // The output stops first, so nothing renders from a sequencer or synthesiser being taken down.
    if (driver) delete_fluid_audio_driver(driver);
    driver = nullptr;
    if (sequencer) delete_fluid_sequencer(sequencer);
    sequencer = nullptr;
    synthDest = -1;
    probeDest = -1;
    probe.reset();
    held.clear();
    sources.clear();
    if (synth) delete_fluid_synth(synth);
    synth = nullptr;
    if (settings) delete_fluid_settings(settings);
    settings = nullptr;
    driverName.clear();
    audioThreads.clear();
    tie = TClockTie{lead, PeriodMicros()};
}

void TFluidMidiOut::ShortMsg(uint32_t Msg)
{
    if (!driver) return;
    const int status = MidiStatus(Msg), channel = status & 0x0F;
    const int d1 = MidiData1(Msg) & 0x7F, d2 = MidiData2(Msg) & 0x7F;
    switch (status & 0xF0) {
    case 0x80: fluid_synth_noteoff(synth, channel, d1); break;
    case 0x90:
        if (d2 == 0) fluid_synth_noteoff(synth, channel, d1);
        else fluid_synth_noteon(synth, channel, d1, d2);
        break;
    case 0xA0: fluid_synth_key_pressure(synth, channel, d1, d2); break;
    case 0xB0: fluid_synth_cc(synth, channel, d1, d2); break;
    case 0xC0: fluid_synth_program_change(synth, channel, d1); break;
    case 0xD0: fluid_synth_channel_pressure(synth, channel, d1); break;
    case 0xE0: fluid_synth_pitch_bend(synth, channel, d1 | (d2 << 7)); break;
    default: break;
    }
}

int64_t TFluidMidiOut::NowMicros() const
{
    if (!driver || tie.Anchors == 0) return MonotonicMicros();
    return static_cast<int64_t>(fluid_sequencer_get_tick(sequencer)) * 1000 + tie.Current();
}

unsigned int TFluidMidiOut::PruneHeld()
{
    const unsigned int now = fluid_sequencer_get_tick(sequencer);
    std::erase_if(held, [now](const THeld &h) { return h.Tick <= now; });
    return now;
}

void TFluidMidiOut::ShortMsgAt(uint32_t Msg, int64_t DueMicros)
{
    if (!driver) return;
    const int64_t now = MonotonicMicros();
    const int64_t synthNow = static_cast<int64_t>(PruneHeld()) * 1000;
    // The front over the last several periods: long enough to hold a burst's end, short
    // enough to follow the output when it restarts.
    const std::optional<int64_t> front =
        probe ? probe->Front(now, 2 * PeriodMicros() + 50000, 8 * PeriodMicros()) : std::nullopt;

    const int64_t offset = tie.Offset(now, synthNow, DueMicros, front);
    // The output stalled: what was handed over before would be heard late, all at once as
    // it comes back; it is withdrawn, and the ringing goes on from the new tie.
    if (tie.FellBehind && !held.empty()) {
        fluid_sequencer_remove_events(sequencer, -1, synthDest, -1);
        Dropped += static_cast<int>(std::count_if(held.begin(), held.end(), [](const THeld &h) {
            return (MidiStatus(h.Msg) & 0xF0) == 0x90 && MidiData2(h.Msg) > 0;
        }));
        held.clear();
    }
    int64_t tick = (DueMicros - offset + 500) / 1000; // the sequencer counts milliseconds
    // One that could not be heard near its time is not heard at all; one a little late
    // sounds at once.
    if (tick * 1000 < synthNow - LateMicros) {
        if ((MidiStatus(Msg) & 0xF0) == 0x90 && MidiData2(Msg) > 0) ++Dropped;
        return;
    }
    tick = std::max(tick, synthNow / 1000);
    const short source = SourceFor(DueMicros);
    Send(Msg, static_cast<unsigned int>(tick), source);
    held.push_back({Msg, static_cast<unsigned int>(tick), DueMicros, source});
}

short TFluidMidiOut::SourceFor(int64_t Due)
{
    for (const THeld &h : held)
        if (h.Due == Due) return h.Source;
    for (const short s : sources)
        if (std::none_of(held.begin(), held.end(), [s](const THeld &h) { return h.Source == s; })) return s;
    // A client that only sends (no callback); the sequencer frees it with itself.
    const fluid_seq_id_t s = fluid_sequencer_register_client(sequencer, "blow", nullptr, nullptr);
    if (s == FLUID_FAILED) return -1;
    sources.push_back(s);
    return s;
}

std::vector<int64_t> TFluidMidiOut::Withdraw(int64_t FromMicros)
{
    if (!driver) return {};
    PruneHeld();
    std::vector<int64_t> dues;
    for (const THeld &h : held)
        if (h.Due >= FromMicros) dues.push_back(h.Due);
    if (dues.empty()) return {};
    // Each withdrawn blow is taken out of the sequencer by its own client; the blows that stay
    // are left where they are, so none of them can come late while the audio thread renders
    // on. One that shares a client with a withdrawn blow (only when the sequencer took no more
    // clients) is handed over again.
    std::vector<short> gone;
    for (const THeld &h : held)
        if (h.Due >= FromMicros && std::find(gone.begin(), gone.end(), h.Source) == gone.end())
            gone.push_back(h.Source);
    for (const short source : gone) fluid_sequencer_remove_events(sequencer, source, synthDest, -1);
    std::erase_if(held, [FromMicros](const THeld &h) { return h.Due >= FromMicros; });
    const bool all = std::find(gone.begin(), gone.end(), short{-1}) != gone.end();
    const unsigned int now = fluid_sequencer_get_tick(sequencer);
    for (const THeld &h : held)
        if (h.Tick > now && (all || std::find(gone.begin(), gone.end(), h.Source) != gone.end()))
            Send(h.Msg, h.Tick, h.Source);
    std::sort(dues.begin(), dues.end());
    dues.erase(std::unique(dues.begin(), dues.end()), dues.end());
    return dues;
}

void TFluidMidiOut::Send(uint32_t Msg, unsigned int Tick, short Source)
{
    const int status = MidiStatus(Msg), channel = status & 0x0F;
    const int d1 = MidiData1(Msg) & 0x7F, d2 = MidiData2(Msg) & 0x7F;
    fluid_event_t *event = new_fluid_event();
    fluid_event_set_source(event, Source);
    fluid_event_set_dest(event, synthDest);
    bool known = true;
    switch (status & 0xF0) {
    case 0x80: fluid_event_noteoff(event, channel, static_cast<short>(d1)); break;
    case 0x90:
        if (d2 == 0) fluid_event_noteoff(event, channel, static_cast<short>(d1));
        else fluid_event_noteon(event, channel, static_cast<short>(d1), static_cast<short>(d2));
        break;
    case 0xA0: fluid_event_key_pressure(event, channel, static_cast<short>(d1), d2); break;
    case 0xB0: fluid_event_control_change(event, channel, static_cast<short>(d1), d2); break;
    case 0xC0: fluid_event_program_change(event, channel, d1); break;
    case 0xD0: fluid_event_channel_pressure(event, channel, d1); break;
    case 0xE0: fluid_event_pitch_bend(event, channel, d1 | (d2 << 7)); break;
    default: known = false; break;
    }
    if (known) fluid_sequencer_send_at(sequencer, event, Tick, 1);
    delete_fluid_event(event);
}
