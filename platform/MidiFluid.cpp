#include "MidiFluid.h"
#include "PulseOut.h"

#include <fluidsynth.h>

#include <dlfcn.h>
#include <errno.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <array>
#include <cmath>
#include <filesystem>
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

namespace {

// Blows in a row with the steady front off the line before the output counts as moved: longer
// than the few seconds the steady front takes to settle after a moment's unsteadiness.
constexpr int StrayBlows = 20;
// How much earlier than the front the steady front may be.
constexpr int64_t SteadyReach = 20000;
// A steady front this far off the line, blow after blow, is no server taking audio a little
// late: the output ran dry and took up again later (a hole in the sound), and every blow after
// it would be heard that much late until the tie goes with it.
constexpr int64_t JumpReach = 40000;
constexpr int JumpBlows = 3;

} // namespace

int64_t TClockTie::Offset(int64_t Now, int64_t SynthNow, int64_t Due, std::optional<int64_t> Front,
                          std::optional<int64_t> Steady)
{
    // The synthesiser's clock is the audio output's, not ours: it runs on the sound card's
    // crystal, some hundred parts per million off ours, and advances in bursts as the output
    // takes audio. It is tied to ours by the first timed message of a ring; after that the tie
    // follows the output's clock, and is tied afresh only when the output has jumped (a stall,
    // a restart) so far that a message handed over a lead ahead would land in audio already
    // rendered, or far behind it.
    //
    // Where the output's front is known, a blow is placed a margin ahead of where the output
    // will have rendered when it is handed over: the same, and the least, delay in every ring,
    // wherever in a burst the tie was made. The front is followed along a straight line fitted
    // to its steadiest (its earliest over a few seconds), which gives the crystal's rate: the
    // blows keep their beat over a ring of any length, and a sound server that takes audio a
    // little late now and then moves none of them. Otherwise the moment of the tie stands for
    // the front, and the drift is followed by at most 50 microseconds a blow (far below
    // hearing).
    FellBehind = false;
    const int64_t seen = Now - SynthNow; // the front is never later than what is seen now
    // A front more than a burst and a lead before what is seen is out of date (the output
    // has fallen behind since): what is seen stands instead.
    if (Front && *Front < seen - (Burst + Lead)) Front.reset();
    if (!Front || (Steady && *Steady < seen - (Burst + Lead))) Steady.reset();
    if (Front && !Steady) Steady = Front;
    // One further from the front than the unsteadiness it smooths is not the output's clock
    // (the output was still starting up a few seconds ago, say): the front stands instead.
    if (Steady && *Steady < *Front - SteadyReach) Steady = Front;
    const int64_t line = Steady ? std::min(*Steady, seen) + std::max<int64_t>(0, Lead - Margin) : seen;
    const int64_t skew = SynthNow - (Now - offset);
    const bool ahead = skew > Lead - 5000, behind = skew < -(Lead + Burst);
    if (!anchored || ahead || behind) {
        FellBehind = anchored && behind;
        // A ring tied afresh on an output that has kept to its line goes on along it.
        const bool onLine = Front && !ahead && !behind && fitW > 0 && std::llabs(line - Fitted(Due)) <= 5000;
        if (onLine) {
            Feed(Due, line);
            offset = Fitted(Due);
        } else {
            ForgetFit(Due, Front ? line : 0);
            offset = line;
        }
        anchored = true;
        meanSkew = 0;
        lastDue = Due;
        strays = jumps = 0;
        ++Anchors;
    } else if (Due != lastDue) {
        lastDue = Due;
        if (Front) {
            // A steady front off the line for a few blows is the output's unsteadiness and is
            // passed over; off it for longer than it takes to settle, the output has moved
            // (it ran dry and started again), and the tie goes with it.
            if (fitW > 0 && std::llabs(line - Fitted(Due)) > 5000) {
                jumps = std::llabs(line - Fitted(Due)) > JumpReach ? jumps + 1 : 0;
                if (++strays < StrayBlows && jumps < JumpBlows) return offset = Fitted(Due);
                ForgetFit(Due, line);
                ++Anchors;
                strays = jumps = 0;
                return offset = line;
            }
            strays = jumps = 0;
            if (fitW <= 0) ForgetFit(Due, line);
            Feed(Due, line);
            return offset = Fitted(Due);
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

namespace {

// How long the front counts in the line fitted to it: long enough that its unsteadiness of a
// millisecond or so averages out of the rate, short enough to follow a crystal warming up.
constexpr double FitSeconds = 120;
// A rate learnt over fewer blows than these is not carried over to the next tie.
constexpr double TrustedBlows = 40;
// Until the front has been followed for this long its rate is taken as what was learnt before.
constexpr double RatePriorSeconds = 1;

} // namespace

void TClockTie::ForgetFit(int64_t At, int64_t Wanted)
{
    // The rate learnt so far stays (the crystal is the same after a stall), once it was learnt
    // over enough blows to be trusted.
    if (fitW >= TrustedBlows) priorRate = rate;
    fitW = fitX = fitY = fitXX = fitXY = 0;
    fitFrom = fitLast = At;
    fitBase = Wanted;
}

void TClockTie::Feed(int64_t At, int64_t Wanted)
{
    const double keep = std::exp(-static_cast<double>(std::max<int64_t>(0, At - fitLast)) * 1e-6 / FitSeconds);
    fitW *= keep;
    fitX *= keep;
    fitY *= keep;
    fitXX *= keep;
    fitXY *= keep;
    fitLast = std::max(fitLast, At);
    const double x = static_cast<double>(At - fitFrom) * 1e-6, y = static_cast<double>(Wanted - fitBase);
    fitW += 1;
    fitX += x;
    fitY += y;
    fitXX += x * x;
    fitXY += x * y;
}

int64_t TClockTie::Fitted(int64_t At)
{
    if (fitW <= 0) return offset;
    const double mx = fitX / fitW, my = fitY / fitW;
    const double vxx = std::max(0.0, fitXX / fitW - mx * mx), cxy = fitXY / fitW - mx * my;
    // The rate leans on what was learnt before until the blows span a few seconds.
    const double prior = RatePriorSeconds * RatePriorSeconds;
    rate = (cxy + prior * priorRate) / (vxx + prior);
    const double x = static_cast<double>(At - fitFrom) * 1e-6;
    return fitBase + std::llround(my + rate * (x - mx));
}

int64_t LeadForPeriod(int PeriodFrames, double SampleRate)
{
    const double period = 1e6 * PeriodFrames / (SampleRate > 0 ? SampleRate : 44100.0);
    return static_cast<int64_t>(period) + 20000;
}

// Samples of the synthesiser's clock against ours, taken on its audio thread as it renders:
// a timer event every millisecond of sound calls back while its block is rendered, so the
// last sample of a period is at most a millisecond of sound short of its end and the front is
// seen that closely. The audio thread runs at a real-time priority and never waits for the
// window thread: a sample that comes while the window thread is reading them is left out
// (another follows a millisecond of sound later, and the front is the least over several
// periods).
struct TFluidMidiOut::TProbe {
    static constexpr unsigned int EveryMs = 1;
    std::mutex Lock;
    // Clock time and clock time minus synthesiser time, the oldest overwritten: enough for
    // several of the longest periods.
    std::array<std::pair<int64_t, int64_t>, 4096> Samples{};
    size_t Count = 0, Next = 0;
    fluid_event_t *Timer = nullptr;
    // The thread that renders (the one the probe is called back on), and the real-time
    // priority it is to run at (0: as it is): it raises itself the first time it is seen, so
    // no other thread of the program is ever raised.
    int Priority = 0;
    std::atomic<pid_t> Thread{0};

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
    // The least of the samples of the last Short and of the last Long (those taken just
    // after a period was rendered), in one pass; none while the output has rendered nothing
    // for longer than Stale.
    std::pair<std::optional<int64_t>, std::optional<int64_t>> Fronts(int64_t Now, int64_t Stale, int64_t Short,
                                                                    int64_t Long)
    {
        std::lock_guard<std::mutex> lock(Lock);
        if (Count == 0) return {};
        const auto &newest = Samples[(Next + Samples.size() - 1) % Samples.size()];
        if (Now - newest.first > Stale) return {};
        int64_t shortLeast = newest.second, longLeast = newest.second;
        for (size_t i = 0; i < Count; ++i) {
            const auto &[wall, skew] = Samples[i];
            if (wall >= Now - Long) longLeast = std::min(longLeast, skew);
            if (wall >= Now - Short) shortLeast = std::min(shortLeast, skew);
        }
        return {shortLeast, longLeast};
    }
    void Seen()
    {
        static thread_local const pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
        if (Thread.load(std::memory_order_relaxed) == self) return;
        if (Priority > 0) {
            const int policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
            if (policy != SCHED_FIFO && policy != SCHED_RR) {
                sched_param param{};
                param.sched_priority = Priority;
                sched_setscheduler(0, SCHED_FIFO, &param);
            }
        }
        Thread.store(self);
    }
    static void Callback(unsigned int Time, fluid_event_t *Event, fluid_sequencer_t *Seq, void *Data)
    {
        if (fluid_event_get_type(Event) != FLUID_SEQ_TIMER) return;
        auto *probe = static_cast<TProbe *>(Data);
        probe->Seen();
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

bool RunsRealtime(pid_t Tid)
{
    const int policy = static_cast<int>(syscall(SYS_sched_getscheduler, Tid)) & ~SCHED_RESET_ON_FORK;
    return policy == SCHED_FIFO || policy == SCHED_RR;
}

} // namespace

std::vector<int> TFluidMidiOut::AudioThreads() const
{
    const pid_t thread = Sounding() && probe ? probe->Thread.load() : 0;
    if (thread == 0) return {};
    return {thread};
}

bool TFluidMidiOut::RealtimeGranted() const
{
    const std::vector<int> threads = AudioThreads();
    return !threads.empty() && std::all_of(threads.begin(), threads.end(), RunsRealtime);
}

TFluidMidiOut::TFluidMidiOut(TFluidOptions Options) : options(std::move(Options))
{
    SetLeads();
    tie = TClockTie{lead, PeriodMicros()};
}

void TFluidMidiOut::SetLeads()
{
    lead = options.LeadMicros > 0 ? options.LeadMicros : LeadForPeriod(PeriodFrames(), sampleRate);
    handOver = lead + HandOverSpare;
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
    SetLeads();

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
    // The blows' own clients too, before any sound: none is registered while the output runs.
    for (int i = 0; i < SourcePool; ++i) {
        const fluid_seq_id_t s = fluid_sequencer_register_client(sequencer, "blow", nullptr, nullptr);
        if (s == FLUID_FAILED) break;
        sources.push_back(s);
    }
    probe = std::make_unique<TProbe>();
    probe->Priority = realtimePrio;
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
        if (name == "pulseaudio") {
            if (StartServer()) {
                driverName = name;
                break;
            }
            continue;
        }
        if (name == "file") {
            if (StartFile()) {
                driverName = name;
                break;
            }
            continue;
        }
        if (fluid_settings_setstr(settings, "audio.driver", name.c_str()) != FLUID_OK) continue;
        driver = new_fluid_audio_driver(settings, synth);
        if (driver) {
            driverName = name;
            break;
        }
    }
    if (!Sounding()) {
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
    server.reset();
    if (driver) delete_fluid_audio_driver(driver);
    driver = nullptr;
    StopFile();
    // Only then are the sequencer's clients unregistered, with the sequencer itself.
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
    tie = TClockTie{lead, PeriodMicros()};
}

void TFluidMidiOut::ShortMsg(uint32_t Msg)
{
    if (!Sounding()) return;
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
    if (!Sounding() || tie.Anchors == 0) return MonotonicMicros();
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
    if (!Sounding()) return;
    const int64_t now = MonotonicMicros();
    const int64_t synthNow = static_cast<int64_t>(PruneHeld()) * 1000;
    // The front over the last several periods: long enough to hold a burst's end, short
    // enough to follow the output when it restarts.
    // The steady front: the earliest over several seconds, or several periods where they are long.
    const auto [front, steady] =
        probe ? probe->Fronts(now, 2 * PeriodMicros() + 50000, 8 * PeriodMicros(),
                              std::max<int64_t>(8 * PeriodMicros(), 3000000))
              : std::pair<std::optional<int64_t>, std::optional<int64_t>>{};
    const int64_t offset = tie.Offset(now, synthNow, DueMicros, front, steady);
    // The output stalled: what was handed over before would be heard late, all at once as
    // it comes back; it is withdrawn, and the ringing goes on from the new tie.
    if (tie.FellBehind && !held.empty()) {
        fluid_sequencer_remove_events(sequencer, -1, synthDest, -1);
        Dropped += static_cast<int>(std::count_if(held.begin(), held.end(), [](const THeld &h) {
            return (MidiStatus(h.Msg) & 0xF0) == 0x90 && MidiData2(h.Msg) > 0;
        }));
        held.clear();
    }
    int64_t tick = BlockTick(DueMicros - offset);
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

int64_t TFluidMidiOut::BlockTick(int64_t SynthMicros) const
{
    // The sequencer counts whole milliseconds, and the synthesiser starts a note at the
    // beginning of one of its blocks of 64 frames (about 1.45 ms): a message goes out in the
    // first block whose start, in whole milliseconds, has reached its time. The time given is
    // the one that starts it in the block nearest the blow's own time, so rounding to the
    // millisecond adds nothing to the block's own half-block of unsteadiness.
    const double block = 64e6 / sampleRate;
    const double nearest = std::round(static_cast<double>(SynthMicros) / block);
    return static_cast<int64_t>(std::floor(nearest * block / 1000.0));
}

short TFluidMidiOut::SourceFor(int64_t Due)
{
    for (const THeld &h : held)
        if (h.Due == Due) return h.Source;
    for (const short s : sources)
        if (std::none_of(held.begin(), held.end(), [s](const THeld &h) { return h.Source == s; })) return s;
    if (sources.empty()) return -1;
    // Every client holds a blow still to sound. This one shares the client of the blow due
    // last: a withdrawal takes a blow and all after it, so the two mostly go together, and
    // where only this one goes the other is handed over again.
    if (held.empty()) return sources.front();
    return std::max_element(held.begin(), held.end(), [](const THeld &a, const THeld &b) { return a.Due < b.Due; })
        ->Source;
}

int TFluidMidiOut::SequencerClients() const { return sequencer ? fluid_sequencer_count_clients(sequencer) : 0; }

bool TFluidMidiOut::StartServer()
{
    // Our own stream rather than the synthesiser's driver for the sound server: that one keeps
    // only two periods queued, too little for a machine busy building software, and cannot
    // be asked for more.
    server = std::make_unique<TPulseOutput>();
    _fluid_synth_t *s = synth;
    const bool opened = server->Open(program_invocation_short_name, sampleRate, ServerQueueMicros(), PeriodFrames(),
                                     [s](float *Frames, int Count) {
                                         fluid_synth_write_float(s, Count, Frames, 0, 2, Frames, 1, 2);
                                     });
    if (!opened) {
        server.reset();
        return false;
    }
    return true;
}

int TFluidMidiOut::ServerUnderruns() const { return server ? server->Underruns() : 0; }

bool TFluidMidiOut::StartFile()
{
    // A file is written at a sound card's pace but nobody hears a hole in it: its thread keeps
    // the normal priority.
    if (probe) probe->Priority = 0;
    if (!options.FileName.empty()) fluid_settings_setstr(settings, "audio.file.name", options.FileName.c_str());
    renderer = new_fluid_file_renderer(synth);
    if (!renderer) return false;
    fileRunning = true;
    fileThread = std::thread([this] { RunFile(); });
    return true;
}

void TFluidMidiOut::RunFile()
{
    // A sound card takes a period as soon as the one before has played on its own crystal:
    // the file keeps that pace from the frames it holds, not from the system's clock, so its
    // clock drifts from ours as a card's does (by FileClockPpm).
    const double rate = sampleRate * (1.0 + options.FileClockPpm * 1e-6);
    const auto start = std::chrono::steady_clock::now();
    int64_t frames = 0;
    std::unique_lock<std::mutex> lock(fileLock);
    while (fileRunning) {
        lock.unlock();
        const bool written = fluid_file_renderer_process_block(renderer) == FLUID_OK;
        lock.lock();
        if (!written) break;
        frames += PeriodFrames();
        const auto next = start + std::chrono::microseconds(static_cast<int64_t>(1e6 * static_cast<double>(frames) / rate));
        fileWake.wait_until(lock, next, [this] { return !fileRunning; });
    }
}

void TFluidMidiOut::StopFile()
{
    {
        std::lock_guard<std::mutex> lock(fileLock);
        fileRunning = false;
    }
    fileWake.notify_all();
    if (fileThread.joinable()) fileThread.join();
    if (renderer) delete_fluid_file_renderer(renderer);
    renderer = nullptr;
}

std::vector<int64_t> TFluidMidiOut::Withdraw(int64_t FromMicros)
{
    if (!Sounding()) return {};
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
