// The ringing through a sound server, as a ringer hears it: eight bells of Plain Bob Major
// rung through the real ringing and synthesiser into a private sound server's null sink,
// whose monitor is recorded here with the time of every recorded frame on our clock.
//
// First, a ring on a machine building software: the project's own sources compiled with this
// build's own commands on every core for the whole ring, with processes spinning beside them.
// A dropout (the server ran dry because the synthesiser's audio came late) is silence in the
// recording; the silent gaps between the first and the last sound are counted. Each blow is
// looked for in the recording and set against the ring's beat: how far off it was heard (a
// gap, or a blow placed late, moves it), and the delay from its time to its sound. Whether
// every thread the audio output started runs real-time is told, and how many of the server's
// threads do.
//
// Then ten short rings, each after silence and ended by a Stop pressed at a random moment
// of a wait: the delay from the first blow's time to its sound in each, and how many blows
// sounded after each Stop (the blow whose wait was running may; no other should).
//
// Last, a ring during which the server stops for a second and a half (as a stalled server
// does) and comes back: how many blows were heard bunched together after it came back.
//
// With --long, only a long ring is rung instead (ringers practise for many minutes at a
// time): each blow is found in the recording, the straight line through them against the
// blows' times gives the output's rate against our clock, and how far each blow is off that
// line is its error.
//
// The sound server is a private instance of PulseAudio, started and ended here in a folder of
// its own, so a desktop's own server is never touched. Where none is installed the benchmark
// says so and measures nothing. With the defaults it takes about two minutes (a 30 s busy
// ring); the measure is a 60 s one, `bench_ringing_server 60`, about two and a half.
//
//   bench_ringing_server [seconds] [period frames] [rings] [spinning processes] [compilers]
//   bench_ringing_server --long seconds [period frames]
//
// (defaults 30, the program's own period, 10, 16, one compiler a core; 0 compilers: the
// spinning processes only). BENCH_RINGING_SERVER_DETAIL=1 lists each gap and each blow more
// than 3 ms off its beat; BENCH_RINGING_SERVER_MAIN_REALTIME=prio runs the server's main
// thread real-time; BENCH_RINGING_SERVER_QUEUE_MS=ms queues that much sound in the server
// beyond a period instead of the program's own; BENCH_RINGING_SERVER_KEEP=1 keeps the folder
// and the recording.
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <pulse/error.h>
#include <pulse/simple.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wordexp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BenchRinging.h"
#include "C_BellSound.h"
#include "C_MethStore.h"
#include "C_Ringing.h"
#include "Midi.h"
#include "MidiFluid.h"
#include "PrivatePulse.h"


namespace {

namespace fs = std::filesystem;

constexpr int Rate = 44100;

// A command line split into words as a POSIX shell splits it, with no command run and no
// variable left unset; empty where it cannot be.
std::vector<std::string> ShellWords(const std::string &Command)
{
    std::vector<std::string> words;
    wordexp_t split{};
    const int result = wordexp(Command.c_str(), &split, WRDE_NOCMD | WRDE_UNDEF);
    if (result == 0) words.assign(split.we_wordv, split.we_wordv + split.we_wordc);
    if (result == 0 || result == WRDE_NOSPACE) wordfree(&split);
    return words;
}

// The load of a machine building software, as a user's is while the bells ring: the project's
// own sources compiled with the build's own commands (from its compile_commands.json) on
// every core, one compile after another for as long as the load runs, and beside them
// processes that do nothing but spin. The objects, and each compiler's messages, go to a
// scratch folder; the build itself is not touched.
class MachineLoad {
public:
    // Reads the build's compile commands; false, saying why, where there are none.
    bool Prepare(const fs::path &BuildDir, const fs::path &Scratch, std::string &Why)
    {
        QFile file(QString::fromStdString((BuildDir / "compile_commands.json").string()));
        if (!file.open(QIODevice::ReadOnly)) {
            Why = "no compile_commands.json in " + BuildDir.string();
            return false;
        }
        const QJsonArray entries = QJsonDocument::fromJson(file.readAll()).array();
        for (const auto &value : entries) {
            const QJsonObject entry = value.toObject();
            // The command as the shell the build runs it through splits it (a define's quotes
            // come escaped); nothing in it is run or expanded but its words.
            const std::vector<std::string> words = ShellWords(entry.value("command").toString().toStdString());
            if (words.empty()) continue;
            Job job;
            job.dir = entry.value("directory").toString().toStdString();
            for (size_t i = 0; i < words.size(); ++i) {
                const std::string &w = words[i];
                // The dependency files stay the build's own; the object goes to the scratch folder.
                if (w == "-MD" || w == "-MMD") continue;
                if (w == "-MT" || w == "-MF") {
                    ++i;
                    continue;
                }
                if (w == "-o") {
                    ++i;
                    job.args.push_back("-o");
                    job.args.push_back("");
                    continue;
                }
                job.args.push_back(w);
            }
            jobs.push_back(std::move(job));
        }
        if (jobs.empty()) {
            Why = "no compile commands in " + BuildDir.string();
            return false;
        }
        scratch = Scratch;
        fs::create_directories(scratch);
        return true;
    }

    void Start(unsigned Compilers, int Spinners)
    {
        going = true;
        for (int i = 0; i < Spinners; ++i) {
            // In our own process group, so an interrupt of the benchmark ends them too.
            const pid_t pid = Spawn({"/bin/sh", "-c", "while :; do :; done"}, "/dev/null");
            if (pid > 0) spinners.push_back(pid);
        }
        for (unsigned w = 0; w < Compilers && !jobs.empty(); ++w)
            workers.emplace_back([this, w, Compilers] {
                const std::string object = (scratch / ("load" + std::to_string(w) + ".o")).string();
                for (size_t k = w * jobs.size() / Compilers; going; ++k) {
                    Job job = jobs[k % jobs.size()];
                    for (auto &a : job.args)
                        if (a.empty()) a = object;
                    const pid_t pid = Spawn(job.args, (scratch / ("load" + std::to_string(w) + ".log")).string(), true, job.dir);
                    if (pid < 0) {
                        ++failed;
                        std::this_thread::sleep_for(std::chrono::milliseconds(100));
                        continue;
                    }
                    {
                        std::lock_guard<std::mutex> hold(lock);
                        running.push_back(pid);
                        // Started as the load was being stopped: ended here, not waited for.
                        if (!going) kill(-pid, SIGKILL);
                    }
                    int status = 0;
                    waitpid(pid, &status, 0);
                    {
                        std::lock_guard<std::mutex> hold(lock);
                        std::erase(running, pid);
                    }
                    if (!going) break;
                    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) ++compiled;
                    else ++failed;
                }
            });
    }

    void Stop()
    {
        going = false;
        {
            // Each compile is a process group of its own: the compiler's driver and what it runs.
            std::lock_guard<std::mutex> hold(lock);
            for (const pid_t pid : running) kill(-pid, SIGKILL);
        }
        for (auto &t : workers) t.join();
        workers.clear();
        for (const pid_t pid : spinners) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        spinners.clear();
    }

    size_t Sources() const { return jobs.size(); }
    int Compiled() const { return compiled; }
    int Failed() const { return failed; }

private:
    struct Job {
        fs::path dir;
        std::vector<std::string> args;
    };
    std::vector<Job> jobs;
    fs::path scratch;
    std::vector<std::thread> workers;
    std::vector<pid_t> spinners;
    std::mutex lock;
    std::vector<pid_t> running;
    std::atomic<bool> going{false};
    std::atomic<int> compiled{0}, failed{0};
};

// The threads of a process running under a real-time policy, and all its threads.
std::pair<int, int> RealtimeThreads(pid_t Pid)
{
    int rt = 0, all = 0;
    std::error_code ec;
    for (fs::directory_iterator it(fs::path("/proc") / std::to_string(Pid) / "task", ec), end; !ec && it != end;
         it.increment(ec)) {
        const pid_t tid = static_cast<pid_t>(std::atol(it->path().filename().c_str()));
        const int policy = sched_getscheduler(tid) & ~SCHED_RESET_ON_FORK;
        ++all;
        rt += policy == SCHED_FIFO || policy == SCHED_RR;
    }
    return {rt, all};
}

// The sink's monitor, recorded on a thread of its own: 16-bit stereo frames, and the time on
// our clock at which the first was captured (each read, less the stream's latency, tells it;
// the middle of those is taken, since a read may end late or a latency be misreported).
class Recorder {
public:
    bool Start(const std::string &Server)
    {
        const pa_sample_spec format{PA_SAMPLE_S16LE, Rate, 2};
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.fragsize = ChunkFrames * 4;
        int error = 0;
        stream = pa_simple_new(Server.c_str(), "bench_ringing_server", PA_STREAM_RECORD, "bench_ringing.monitor",
                               "monitor", &format, nullptr, &attr, &error);
        if (!stream) return false;
        thread = std::thread([this] { Run(); });
        return true;
    }
    void Stop()
    {
        running = false;
        if (thread.joinable()) thread.join();
        if (stream) pa_simple_free(stream);
        stream = nullptr;
        if (!firsts.empty()) {
            std::nth_element(firsts.begin(), firsts.begin() + static_cast<long>(firsts.size() / 2), firsts.end());
            FirstMicros = firsts[firsts.size() / 2];
        }
    }
    // Frame k was captured at FirstMicros + k / Rate seconds.
    std::vector<int16_t> Frames;
    int64_t FirstMicros = INT64_MAX;

private:
    static constexpr size_t ChunkFrames = 512;
    void Run()
    {
        std::vector<int16_t> chunk(ChunkFrames * 2);
        size_t frames = 0;
        while (running) {
            int error = 0;
            if (pa_simple_read(stream, chunk.data(), chunk.size() * sizeof(int16_t), &error) < 0) break;
            const int64_t now = MonotonicMicros();
            const auto latency = static_cast<int64_t>(pa_simple_get_latency(stream, &error));
            frames += ChunkFrames;
            const int64_t first = now - latency - static_cast<int64_t>(1e6 * static_cast<double>(frames) / Rate);
            firsts.push_back(first);
            Frames.insert(Frames.end(), chunk.begin(), chunk.end());
        }
    }
    pa_simple *stream = nullptr;
    std::thread thread;
    std::atomic<bool> running{true};
    std::vector<int64_t> firsts;
};

// The recording's frame at a time on our clock.
long FrameAt(const Recorder &rec, int64_t Micros)
{
    return static_cast<long>(std::llround(static_cast<double>(Micros - rec.FirstMicros) * 1e-6 * Rate));
}
int64_t MicrosAt(const Recorder &rec, long Frame)
{
    return rec.FirstMicros + static_cast<int64_t>(1e6 * static_cast<double>(Frame) / Rate);
}
// The server ran dry: exact silence (the synthesiser's own silence carries its dither).
bool SilentFrame(const Recorder &rec, size_t f) { return rec.Frames[2 * f] == 0 && rec.Frames[2 * f + 1] == 0; }
// The bells are heard.
bool SoundingFrame(const Recorder &rec, size_t f)
{
    return std::abs(rec.Frames[2 * f]) + std::abs(rec.Frames[2 * f + 1]) > 60;
}
// The recording's two channels summed, as the onsets are looked for in.
std::vector<float> Mono(const Recorder &rec)
{
    std::vector<float> mono(rec.Frames.size() / 2);
    for (size_t f = 0; f < mono.size(); ++f) mono[f] = static_cast<float>(rec.Frames[2 * f]) + rec.Frames[2 * f + 1];
    return mono;
}
// The loudest sample of either channel in frames From to To.
int Loudest(const Recorder &rec, long From, long To)
{
    int loudest = 0;
    for (long g = std::max<long>(0, From); g < std::min<long>(To, static_cast<long>(rec.Frames.size() / 2)); ++g)
        loudest = std::max({loudest, std::abs(int(rec.Frames[2 * g])), std::abs(int(rec.Frames[2 * g + 1]))});
    return loudest;
}

// The holes in the sound from frame First to Last: runs of exact silence (the server ran dry;
// the synthesiser's own silence carries its dither) of a millisecond or more. Each is listed
// with BENCH_RINGING_SERVER_DETAIL, as Kind at its time from First.
struct TGaps {
    int Count = 0;
    size_t Silent = 0, Longest = 0; // frames
};
TGaps SilentGaps(const Recorder &rec, size_t First, size_t Last, const char *Kind)
{
    TGaps gaps;
    for (size_t f = First; f < Last;) {
        if (!SilentFrame(rec, f)) {
            ++f;
            continue;
        }
        size_t end = f;
        while (end < Last && SilentFrame(rec, end)) ++end;
        const size_t run = end - f;
        if (run >= static_cast<size_t>(Rate / 1000)) {
            if (std::getenv("BENCH_RINGING_SERVER_DETAIL"))
                std::printf("%s at %.3f s: %.1f ms\n", Kind, static_cast<double>(f - First) / Rate, 1000.0 * run / Rate);
            ++gaps.Count;
            gaps.Silent += run;
            gaps.Longest = std::max(gaps.Longest, run);
        }
        f = end;
    }
    return gaps;
}

struct Blow {
    int bell;
    int64_t due;
    int64_t handed = 0; // when it was handed to the sound
};

struct ShortRing {
    int64_t pressed = 0, stopped = 0;
    std::vector<Blow> blows;
};

// The long ring's blows on record, once the recording has stopped: the first is found as the
// first sound after the press; each next one near where the one before it was found to be
// (the server's clock drifts from ours, so where a blow is heard creeps over a long ring).
void ReportLongRing(const Recorder &rec, const std::vector<Blow> &blows, int64_t pressed, const TBellSound &sound,
                    const std::string &font, int64_t lead)
{
    const size_t frames = rec.Frames.size() / 2;
    const std::vector<float> mono = Mono(rec);
    const auto templates = RenderTemplates(sound, font, Rate, 1024);
    long f = std::max<long>(0, FrameAt(rec, pressed));
    while (f < static_cast<long>(frames) && !SoundingFrame(rec, static_cast<size_t>(f))) ++f;
    if (blows.empty() || f >= static_cast<long>(frames)) {
        std::printf("server_long_ring: nothing was heard\n");
        return;
    }
    // How much later than its time on our clock a blow is heard, as found so far.
    double late = static_cast<double>(MicrosAt(rec, f) - blows[0].due);
    std::vector<long> foundAt;
    std::vector<int> foundBell;
    std::vector<double> dueS, heardMs, scores;
    int missed = 0, handedLate = 0;
    for (const Blow &b : blows) {
        // Handed over later than the tie's margin (the ringing thread woke that late on a busy
        // machine): it could not be placed on its time, and is counted apart.
        if (HandedOverTooLateToPlace(b.handed, b.due, lead)) {
            ++handedLate;
            continue;
        }
        // Near where the blows before it were heard; failing that (the tie moved after the
        // server ran dry), further off, taking only a close match.
        double score = 0;
        const long around = FrameAt(rec, b.due + static_cast<int64_t>(late));
        long at = FindOnset(mono, templates[static_cast<size_t>(b.bell)], around, Rate / 200, Rate / 200, &score);
        if (at < 0 || score < 0.5) {
            at = FindOnset(mono, templates[static_cast<size_t>(b.bell)], around, Rate / 8, Rate / 8, &score);
            if (score < 0.8) at = -1;
        }
        if (at < 0) {
            ++missed;
            continue;
        }
        scores.push_back(score);
        foundAt.push_back(at);
        foundBell.push_back(b.bell);
        const double heard = static_cast<double>(MicrosAt(rec, at) - b.due);
        late += (heard - late) / 8;
        dueS.push_back(static_cast<double>(b.due - blows[0].due) * 1e-6);
        heardMs.push_back(heard * 1e-3);
    }
    const TLine line = FitLine(dueS, heardMs);
    const double slope = line.Slope; // ms a second
    const double intercept = line.Intercept;
    std::vector<double> err;
    double worst = 0, worstAt = 0;
    for (size_t i = 0; i < dueS.size(); ++i) {
        err.push_back(std::fabs(heardMs[i] - (intercept + slope * dueS[i])));
        if (err.back() > worst) {
            worst = err.back();
            worstAt = dueS[i];
        }
        if (std::getenv("BENCH_RINGING_SERVER_DETAIL"))
            std::printf("blow at %.3f s heard %+.3f ms off the line score %.3f\n", dueS[i],
                        heardMs[i] - (intercept + slope * dueS[i]), scores[i]);
        if (std::getenv("BENCH_RINGING_SERVER_DETAIL") && err.back() > 2) {
            const double off = heardMs[i] - (intercept + slope * dueS[i]);
            const long onLine = foundAt[i] - std::lround(off * Rate / 1000);
            double there = 0;
            const long best = FindOnset(mono, templates[static_cast<size_t>(foundBell[i])], onLine, Rate / 1000, Rate / 1000, &there);
            std::printf("  within 1 ms of the line: best match %.3f at %+.3f ms from the line\n", there,
                        1000.0 * static_cast<double>(best - onLine) / Rate);
        }
    }
    // Holes: the server ran dry (exact silence of a millisecond or more between the first
    // sound and the last); each shifts the blows after it by its length.
    size_t last = std::min(frames, static_cast<size_t>(std::max<long>(0, FrameAt(rec, blows.back().due + 1000000))));
    while (last > static_cast<size_t>(f) && SilentFrame(rec, last - 1)) --last;
    std::printf("server_long_ring_holes: %d count\n", SilentGaps(rec, static_cast<size_t>(f), last, "hole").Count);
    std::printf("server_long_ring_seconds: %.1f s\n", dueS.empty() ? 0.0 : dueS.back());
    std::printf("server_long_ring_blows: %zu count\n", blows.size());
    std::printf("server_long_ring_blows_not_found: %d count\n", missed);
    std::printf("server_long_ring_blows_handed_over_late: %d count\n", handedLate);
    // The recording keeps the server's clock: a blow heard later and later on ours is on an
    // output that runs fast (its frames go by quicker than our clock says).
    std::printf("server_long_ring_output_rate: %+.1f ppm\n", slope * 1000.0);
    std::printf("server_long_ring_delay: %.1f ms\n", intercept);
    std::printf("server_long_ring_error_after_rate_p99: %.3f ms\n", Percentile(err, 0.99));
    std::printf("server_long_ring_error_after_rate_max: %.3f ms\n", worst);
    std::printf("server_long_ring_worst_at: %.1f s\n", worstAt);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    double longSeconds = 0;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--long" && i + 1 < argc) longSeconds = std::atof(argv[++i]);
        else args.push_back(argv[i]);
    }
    const double seconds = args.size() > 0 ? std::atof(args[0].c_str()) : 30.0;
    const int period = args.size() > 1 ? std::atoi(args[1].c_str()) : 0;
    const int rings = args.size() > 2 ? std::atoi(args[2].c_str()) : 10;
    const int spinning = args.size() > 3 ? std::atoi(args[3].c_str()) : 16;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned compilers = args.size() > 4 ? static_cast<unsigned>(std::atoi(args[4].c_str())) : cores;

    if (!TPrivatePulse::Installed()) {
        std::printf("ringing_server: no sound server installed (PulseAudio and its pactl); nothing measured\n");
        return 0;
    }
    // The private server in a folder of its own: its socket, its state, its log, and the
    // benchmark's own scratch files.
    TPrivatePulse pulse;
    const bool keep = std::getenv("BENCH_RINGING_SERVER_KEEP") != nullptr;
    if (const std::string why = pulse.Start("bench_ringing_server", "bench_ringing"); !why.empty()) {
        std::printf("ringing_server: %s (see %s)\n", why.c_str(), pulse.Log.c_str());
        pulse.Stop(false);
        return 1;
    }
    const fs::path dir = pulse.Folder;
    const std::string log = pulse.Log;
    const std::string serverAddress = pulse.Address;
    const pid_t server = pulse.Pid;
    std::error_code ec;
    // The server runs as a desktop's does: its sink's thread real-time, its main thread (which
    // passes the audio from its clients to the sink) at a raised but normal priority. Asked
    // for, the main thread runs real-time too, to tell a delay of the server apart from one of
    // the synthesiser.
    if (const char *prio = std::getenv("BENCH_RINGING_SERVER_MAIN_REALTIME")) {
        sched_param param{};
        param.sched_priority = std::atoi(prio);
        if (sched_setscheduler(server, SCHED_FIFO, &param) != 0)
            std::printf("ringing_server: the server's main thread could not run real-time\n");
    }

    Recorder rec;
    if (!rec.Start(serverAddress)) {
        std::printf("ringing_server: the sink's monitor could not be recorded (see %s)\n", log.c_str());
        pulse.Stop(false);
        return 1;
    }

    TFluidOptions options;
    options.Drivers = {"pulseaudio"};
    options.PeriodFrames = period;
    if (const char *queue = std::getenv("BENCH_RINGING_SERVER_QUEUE_MS"))
        options.QueueSpareMicros = static_cast<int64_t>(std::atof(queue) * 1000);
    BenchSound bench(options);
    TBellSound &sound = bench.Sound;
    TFluidMidiOut &out = *bench.Out;

    if (longSeconds > 0) {
        std::vector<Blow> longBlows;
        int64_t pressed = 0;
        if (sound.Opened) {
            TMethStore store;
            TEventLoopClock clock;
            BenchControls controls;
            pressed = RingPlainBobMajor(sound, store, clock, controls, longSeconds,
                                        [&](int bell, int64_t due, int64_t handed) { longBlows.push_back({bell, due, handed}); });
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        }
        const bool opened = sound.Opened;
        const std::string font = out.SoundFontUsed();
        // A blow is late once handed over after the time it was to be placed (less the margin).
        const int64_t lead = out.PlacementMicros();
        std::printf("ringing_server: pulseaudio (private instance, null sink), one long ring\n");
        std::printf("server_period: %d frames\n", out.PeriodFrames());
        std::printf("server_lead: %.1f ms\n", static_cast<double>(lead) * 1e-3);
        std::printf("server_hand_over: %.1f ms\n", static_cast<double>(out.LeadMicros()) * 1e-3);
        std::printf("server_queue: %.1f ms\n", static_cast<double>(out.ServerQueueMicros()) * 1e-3);
        std::printf("server_underruns_counted_by_server: %d count\n", out.ServerUnderruns());
        std::printf("server_clock_ties: %d count\n", out.Anchors());
        std::printf("server_blows_dropped_late: %d count\n", out.Dropped);
        sound.Close();
        rec.Stop();
        pulse.Stop(false);
        if (!opened) {
            std::printf("ringing_server: the synthesiser could not play through the private PulseAudio (see %s)\n",
                        log.c_str());
            return 1;
        }
        ReportLongRing(rec, longBlows, pressed, sound, font, lead);
        if (!keep) fs::remove_all(dir, ec);
        return 0;
    }

    // The busy ring: the machine builds the project on every core, with processes spinning
    // beside the compiles, for the whole ring.
    MachineLoad load;
    std::string noBuild;
    const bool building = compilers > 0 && load.Prepare(ORVANE_BUILD_DIR, dir / "load", noBuild);
    if (compilers > 0 && !building) std::printf("ringing_server: the load has no build (%s)\n", noBuild.c_str());
    std::vector<Blow> busyBlows;
    double wall = 0;
    int64_t busyFrom = 0, busyTo = 0;
    bool realtime = false;
    size_t audioThreads = 0;
    int busyTies = 0;
    std::pair<int, int> serverRealtime{0, 0};
    int busyUnderruns = 0;
    double loadAverage = 0;
    if (sound.Opened) {
        load.Start(building ? compilers : 0, spinning);
        // The compilers are under way before the first blow.
        std::this_thread::sleep_for(std::chrono::milliseconds(3000));
        TMethStore store;
        TEventLoopClock clock;
        BenchControls controls;
        busyFrom = RingPlainBobMajor(sound, store, clock, controls, seconds,
                                     [&](int bell, int64_t due, int64_t handed) { busyBlows.push_back({bell, due, handed}); });
        busyTo = clock.NowMicros();
        wall = static_cast<double>(busyTo - busyFrom) * 1e-6;
        // The last blows sound out before the load stops.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        realtime = out.RealtimeGranted();
        audioThreads = out.AudioThreads().size();
        busyTies = out.Anchors();
        serverRealtime = RealtimeThreads(server);
        double averages[1] = {0};
        if (getloadavg(averages, 1) == 1) loadAverage = averages[0];
        load.Stop();
        busyUnderruns = out.ServerUnderruns();
    }

    // Short rings, each after silence and ended by a Stop during a wait.
    std::vector<ShortRing> shorts;
    std::mt19937 random(19);
    for (int r = 0; sound.Opened && r < rings; ++r) {
        // The bells fall silent before the next ring: the last blow is heard the server's
        // queue after its time, and rings out for a while after that.
        sound.SetTone(8);
        std::this_thread::sleep_for(std::chrono::milliseconds(3000) + std::chrono::microseconds(out.ServerQueueMicros()));
        ShortRing ring;
        TMethStore store;
        TEventLoopClock clock;
        BenchControls controls;
        const int stopAfterMs = 2000 + std::uniform_int_distribution<int>(0, IntervalMs * 2)(random);
        QTimer stop;
        stop.setSingleShot(true);
        stop.setTimerType(Qt::PreciseTimer);
        QObject::connect(&stop, &QTimer::timeout, [&] {
            ring.stopped = clock.NowMicros();
            sound.WithdrawAhead();
            controls.stopped = true;
        });
        stop.start(stopAfterMs);
        ring.pressed = RingPlainBobMajor(sound, store, clock, controls, 60,
                                         [&](int bell, int64_t due, int64_t) { ring.blows.push_back({bell, due}); });
        shorts.push_back(ring);
    }
    // A ring with the server stopped from its third second to its fifth and a half.
    const int droppedBefore = out.Dropped;
    int64_t stalled = 0, resumed = 0;
    std::vector<Blow> stallBlows;
    if (sound.Opened) {
        sound.SetTone(8);
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        TMethStore store;
        TEventLoopClock clock;
        BenchControls controls;
        QTimer::singleShot(3000, [&] {
            stalled = clock.NowMicros();
            kill(server, SIGSTOP);
        });
        QTimer::singleShot(4500, [&] {
            kill(server, SIGCONT);
            resumed = clock.NowMicros();
        });
        RingPlainBobMajor(sound, store, clock, controls, 8,
                          [&](int bell, int64_t due, int64_t) { stallBlows.push_back({bell, due}); });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const bool opened = sound.Opened;
    const std::string font = out.SoundFontUsed();
    const int periodFrames = out.PeriodFrames();
    const double queue = static_cast<double>(out.ServerQueueMicros()) * 1e-3;
    const double lead = static_cast<double>(out.PlacementMicros()) * 1e-3;
    const double handOver = static_cast<double>(out.LeadMicros()) * 1e-3;
    const int prio = out.RealtimePriority();
    sound.Close();
    rec.Stop();
    const int64_t recordEnd = MonotonicMicros();
    pulse.Stop(false);

    if (!opened) {
        std::printf("ringing_server: the synthesiser could not play through the private PulseAudio (see %s)\n",
                    log.c_str());
        return 1;
    }
    const size_t frames = rec.Frames.size() / 2;
    if (frames == 0 || rec.FirstMicros == INT64_MAX) {
        std::printf("ringing_server: nothing was recorded (see %s)\n", log.c_str());
        return 1;
    }

    // Dropouts in the busy ring: from its first sound to its last, the bells never fall
    // silent; any run of silence there of a millisecond or more is a dropout.
    size_t first = static_cast<size_t>(std::clamp<long>(FrameAt(rec, busyFrom), 0, static_cast<long>(frames)));
    size_t last = static_cast<size_t>(std::clamp<long>(FrameAt(rec, busyTo + 1000000), 0, static_cast<long>(frames)));
    while (first < last && SilentFrame(rec, first)) ++first;
    while (last > first && SilentFrame(rec, last - 1)) --last;
    const TGaps gaps = SilentGaps(rec, first, last, "gap");

    std::printf("ringing_server: pulseaudio (private instance, null sink)\n");
    std::printf("server_load_compilers: %u count\n", building ? compilers : 0);
    std::printf("server_load_sources: %zu count\n", building ? load.Sources() : size_t{0});
    std::printf("server_load_compiles_done: %d count\n", load.Compiled());
    std::printf("server_load_compiles_failed: %d count\n", load.Failed());
    std::printf("server_load_spinning_processes: %d count\n", spinning);
    std::printf("server_load_average: %.1f\n", loadAverage);
    std::printf("server_server_realtime_threads: %d of %d\n", serverRealtime.first, serverRealtime.second);
    std::printf("server_audio_threads: %zu count\n", audioThreads);
    std::printf("server_period: %d frames\n", periodFrames);
    std::printf("server_lead: %.1f ms\n", lead);
    std::printf("server_hand_over: %.1f ms\n", handOver);
    std::printf("server_queue: %.1f ms\n", queue);
    std::printf("server_busy_underruns_counted_by_server: %d count\n", busyUnderruns);
    std::printf("server_realtime_priority_asked: %d\n", prio);
    std::printf("server_realtime_granted: %s\n", realtime ? "yes" : "no");
    std::printf("server_ringing_seconds: %.1f s\n", wall);
    std::printf("server_blows: %zu count\n", busyBlows.size());
    std::printf("server_recorded_sound: %.1f s\n", static_cast<double>(last - first) / Rate);
    std::printf("server_silent_gaps: %d count\n", gaps.Count);
    std::printf("server_silence: %.1f ms\n", 1000.0 * static_cast<double>(gaps.Silent) / Rate);
    std::printf("server_longest_gap: %.1f ms\n", 1000.0 * static_cast<double>(gaps.Longest) / Rate);
    std::printf("server_blows_dropped_late: %d count\n", droppedBefore);
    std::printf("server_busy_clock_ties: %d count\n", busyTies);

    const std::vector<float> mono = Mono(rec);
    const auto templates = RenderTemplates(sound, font, Rate, 1024);

    // The busy ring's blows, each looked for where it should sound (the ring's first sound
    // out of silence gives the delay), close by first and, when not found there, up to a
    // beat either side: how far off its beat each was heard, against the ring's own delay
    // (the median). A silent gap or a blow placed late moves the blows after it; the blows
    // handed over late by the ringing (its thread woken late) are told too. The sink's clock
    // against ours (a straight line through the blows' times, the median of the slopes
    // between blows more than five seconds apart) is told, and the error left after it.
    if (!busyBlows.empty()) {
        long f0 = std::max<long>(0, FrameAt(rec, busyFrom));
        while (f0 < static_cast<long>(frames) && !SoundingFrame(rec, static_cast<size_t>(f0))) ++f0;
        const int64_t delay0 = MicrosAt(rec, f0) - busyBlows[0].due;
        std::vector<double> at, off; // seconds into the ring, milliseconds off
        std::vector<double> late;    // handed over after its time to be handed over, ms
        int placedLate = 0;          // handed over too late to be placed on its time
        for (const Blow &b : busyBlows) {
            const auto &tmpl = templates[static_cast<size_t>(b.bell)];
            const long around = FrameAt(rec, b.due + delay0);
            double score = 0;
            long s = FindOnset(mono, tmpl, around, Rate / 500, Rate / 500, &score);
            if (score <= 0.5) s = FindOnset(mono, tmpl, around, Rate / 4, Rate / 4, &score);
            late.push_back(static_cast<double>(b.handed - (b.due - out.LeadMicros())) * 1e-3);
            if (HandedOverTooLateToPlace(b.handed, b.due, out.PlacementMicros())) ++placedLate;
            if (score <= 0.5 || s < 0) continue;
            at.push_back(static_cast<double>(b.due - busyFrom) * 1e-6);
            off.push_back(static_cast<double>(MicrosAt(rec, s) - b.due - delay0) * 1e-3);
        }
        auto median = [](std::vector<double> v) {
            if (v.empty()) return 0.0;
            std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
            return v[v.size() / 2];
        };
        const double middle = median(off);
        std::vector<double> error;
        double earliest = 0, latest = 0;
        for (size_t i = 0; i < off.size(); ++i) {
            const double e = off[i] - middle;
            error.push_back(std::fabs(e));
            earliest = std::min(earliest, e);
            latest = std::max(latest, e);
            if (std::getenv("BENCH_RINGING_SERVER_DETAIL") && std::fabs(e) > 3)
                std::printf("blow at %.3f s: %+.1f ms off its beat\n", at[i], e);
        }
        std::vector<double> slopes;
        for (size_t i = 0; i < at.size(); ++i)
            for (size_t j = i + 1; j < at.size(); ++j)
                if (at[j] - at[i] > 5) slopes.push_back((off[j] - off[i]) / (at[j] - at[i]));
        const double slope = median(slopes);
        std::vector<double> rest;
        for (size_t i = 0; i < at.size(); ++i) rest.push_back(off[i] - slope * at[i]);
        const double restMiddle = median(rest);
        std::vector<double> restError;
        for (double r : rest) restError.push_back(std::fabs(r - restMiddle));
        auto largest = [](const std::vector<double> &v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); };
        std::printf("server_busy_blows_heard: %zu of %zu\n", at.size(), busyBlows.size());
        std::printf("server_busy_delay: %.1f ms\n", static_cast<double>(delay0) * 1e-3 + middle);
        std::printf("server_busy_off_beat_p99: %.1f ms\n", Percentile(error, 0.99));
        std::printf("server_busy_off_beat_max: %.1f ms\n", largest(error));
        std::printf("server_busy_off_beat_range: %+.1f..%+.1f ms\n", earliest, latest);
        std::printf("server_busy_rate: %+.0f ppm\n", slope * 1e3);
        std::printf("server_busy_off_beat_after_rate_p99: %.1f ms\n", Percentile(restError, 0.99));
        std::printf("server_busy_off_beat_after_rate_max: %.1f ms\n", largest(restError));
        std::printf("server_busy_handed_over_late_p99: %.1f ms\n", Percentile(late, 0.99));
        std::printf("server_busy_handed_over_late_max: %.1f ms\n", largest(late));
        std::printf("server_busy_handed_over_too_late_to_place: %d count\n", placedLate);
    }

    // The short rings: each one's first blow sounds out of silence, so its sound begins at the
    // first frame after the press that is more than dither; the blows handed over whose sound
    // would come after the Stop are looked for where they would be heard.
    std::vector<double> delays;
    int afterStopTotal = 0, afterStopWorst = 0, heardBefore = 0, handedBefore = 0, handedAfter = 0;
    // Of those heard after the Stop, the ones struck after it: the blow whose wait was running
    // may be one; a blow struck before the press may still be on its way to the ear where the
    // delay is longer than a blow's interval, and is not counted here.
    int dueAfterTotal = 0, dueAfterWorst = 0;
    for (size_t r = 0; r < shorts.size(); ++r) {
        const ShortRing &ring = shorts[r];
        if (ring.blows.empty()) continue;
        long f = std::max<long>(0, FrameAt(rec, ring.pressed));
        if (std::getenv("BENCH_RINGING_SERVER_DETAIL")) {
            std::printf("ring %zu: loudest in the 20 ms after its press %d; first blow due %.1f ms after it\n", r + 1,
                        Loudest(rec, f, f + Rate / 50), static_cast<double>(ring.blows[0].due - ring.pressed) * 1e-3);
        }
        while (f < static_cast<long>(frames) && !SoundingFrame(rec, static_cast<size_t>(f))) ++f;
        if (f >= static_cast<long>(frames)) continue;
        // A first sound with anything above dither in the 50 ms before it is the ring before
        // still ringing out, not this ring's first blow: no delay can be read from it.
        const int before = Loudest(rec, f - Rate / 20, f);
        if (before > 20) {
            std::printf("server_ring_%zu_delay: not read (the ring before was still heard at its press)\n", r + 1);
            continue;
        }
        const double delay = static_cast<double>(MicrosAt(rec, f) - ring.blows[0].due) * 1e-3;
        if (std::getenv("BENCH_RINGING_SERVER_DETAIL"))
            std::printf("ring %zu: first sound %.1f ms after its press\n", r + 1,
                        static_cast<double>(MicrosAt(rec, f) - ring.pressed) * 1e-3);
        delays.push_back(delay);
        int after = 0, dueAfter = 0;
        for (const Blow &b : ring.blows) {
            const int64_t heardAt = b.due + static_cast<int64_t>(delay * 1000);
            double score = 0;
            FindOnset(mono, templates[static_cast<size_t>(b.bell)], FrameAt(rec, heardAt), Rate / 500, Rate / 500,
                      &score);
            const bool heard = score > 0.5;
            if (heardAt > ring.stopped) {
                after += heard;
                if (b.due > ring.stopped) dueAfter += heard;
                ++handedAfter;
            } else {
                ++handedBefore;
                heardBefore += heard;
            }
        }
        afterStopTotal += after;
        afterStopWorst = std::max(afterStopWorst, after);
        dueAfterTotal += dueAfter;
        dueAfterWorst = std::max(dueAfterWorst, dueAfter);
        std::printf("server_ring_%zu_delay: %.1f ms\n", r + 1, delay);
        std::printf("server_ring_%zu_blows_after_stop: %d count\n", r + 1, after);
    }
    if (!delays.empty()) {
        const auto [lo, hi] = std::minmax_element(delays.begin(), delays.end());
        std::printf("server_delay_spread: %.1f ms\n", *hi - *lo);
    }
    std::printf("server_blows_after_stop_worst: %d count\n", afterStopWorst);
    std::printf("server_blows_after_stop_total: %d count\n", afterStopTotal);
    std::printf("server_blows_struck_after_stop_heard_worst: %d count\n", dueAfterWorst);
    std::printf("server_blows_struck_after_stop_heard_total: %d count\n", dueAfterTotal);
    // Those handed over before the Stop that would have sounded after it, withdrawn or not.
    std::printf("server_blows_handed_over_due_after_stop: %d count\n", handedAfter);
    // The stalled ring: bells heard bunched together after the server came back strike at
    // once, so the loudest moment after it came back stands above the loudest before the
    // stall.
    if (resumed > 0 && !stallBlows.empty()) {
        auto peak = [&](long from, long to) {
            int p = 0;
            for (long f = std::max<long>(0, from); f < std::min<long>(to, static_cast<long>(frames)); ++f)
                p = std::max(p, std::abs(static_cast<int>(mono[static_cast<size_t>(f)])));
            return p;
        };
        const long window = Rate / 20;
        const int before = peak(FrameAt(rec, stallBlows.front().due), FrameAt(rec, stalled));
        // The recording's time is the server's, which stood still: what came after it came
        // back is found from the recording's end, which is our clock's time.
        const long to = static_cast<long>(frames);
        const long from = std::max<long>(0, to - static_cast<long>(static_cast<double>(recordEnd - resumed) * 1e-6 * Rate));
        int after = 0;
        for (long f = from; f + window < to; f += window / 4) after = std::max(after, peak(f, f + window));
        std::printf("server_stall_loudest_after_return: %.2f times the loudest before\n",
                    before > 0 ? static_cast<double>(after) / before : 0.0);
        std::printf("server_stall_blows_dropped: %d count\n", out.Dropped - droppedBefore);
    }
    // How well blows are found on record at all: those heard before the Stop.
    std::printf("server_blows_found_before_stop: %d of %d\n", heardBefore, handedBefore);
    if (keep) {
        // The recording, for a closer look: 16-bit stereo at 44100 Hz, its first frame's time.
        if (FILE *raw = std::fopen((dir / "recording.raw").c_str(), "wb")) {
            std::fwrite(rec.Frames.data(), sizeof(int16_t), rec.Frames.size(), raw);
            std::fclose(raw);
        }
        std::printf("recording_first_frame: %lld us, busy ring from %lld us\n", static_cast<long long>(rec.FirstMicros),
                    static_cast<long long>(busyFrom));
    }
    if (!keep) fs::remove_all(dir, ec);
    else std::printf("folder kept: %s\n", dir.c_str());
    return 0;
}
