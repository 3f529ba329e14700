// Dropouts through a sound server on a busy machine: eight bells of Plain Bob Major rung for
// 30 seconds through the real ringing and synthesiser into a private sound server's null sink,
// with every core kept busy, while the sink's monitor is recorded. A dropout (the server ran
// dry because the synthesiser's audio came late) is silence in the recording; the silent gaps
// between the first and the last sound are counted.
//
// The sound server is a private instance of the one installed (PulseAudio, else PipeWire with
// its pulse server), started and ended here in a folder of its own, so a desktop's own server
// is never touched. Where none is installed the benchmark says so and measures nothing.
//
//   bench_ringing_server [seconds] [period frames]
#include <QCoreApplication>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchRinging.h"
#include "C_BellSound.h"
#include "C_MethStore.h"
#include "C_Ringing.h"
#include "Midi.h"
#include "MidiFluid.h"
#include "WavFrames.h"

extern char **environ;

namespace {

namespace fs = std::filesystem;

std::string Which(const std::string &name)
{
    const char *path = std::getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    size_t at = 0;
    while (at <= p.size()) {
        const size_t end = std::min(p.find(':', at), p.size());
        const fs::path candidate = fs::path(p.substr(at, end - at)) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
        at = end + 1;
    }
    return {};
}

pid_t Spawn(const std::vector<std::string> &args, const std::string &log)
{
    std::vector<char *> argv;
    for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_addopen(&files, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &files, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&files);
    return pid;
}

int Run(const std::vector<std::string> &args, const std::string &log)
{
    const pid_t pid = Spawn(args, log);
    if (pid < 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void End(pid_t pid, int signal)
{
    if (pid <= 0) return;
    kill(pid, signal);
    for (int i = 0; i < 300; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// A 16-bit WAV file's frames: true for a frame where every channel is exactly zero.
std::vector<bool> SilentFrames(const std::string &path, int &rate)
{
    std::vector<bool> silent;
    ForEachWavFrame(path, rate, [&](const std::vector<int16_t> &frame) {
        silent.push_back(std::all_of(frame.begin(), frame.end(), [](int16_t v) { return v == 0; }));
    });
    return silent;
}

struct Server {
    std::string kind; // "pulseaudio" or "pipewire"
    std::vector<pid_t> pids;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 30.0;
    const int period = argc > 2 ? std::atoi(argv[2]) : 0;

    const std::string pulseaudio = Which("pulseaudio");
    const std::string pipewire = Which("pipewire"), pipewirePulse = Which("pipewire-pulse");
    const std::string parec = Which("parec"), pactl = Which("pactl");
    if (pulseaudio.empty() && (pipewire.empty() || pipewirePulse.empty())) {
        std::printf("ringing_server: no sound server installed (PulseAudio or PipeWire's pulse server); nothing measured\n");
        return 0;
    }
    if (parec.empty() || pactl.empty()) {
        std::printf("ringing_server: the sound server's tools (parec, pactl) are not installed; nothing measured\n");
        return 0;
    }

    // A folder of its own for the private server: its socket, its state, its recording.
    char pattern[] = "/tmp/bench_ringing_server.XXXXXX";
    if (!mkdtemp(pattern)) {
        std::printf("ringing_server: no temporary folder\n");
        return 1;
    }
    const fs::path dir = pattern;
    const std::string log = (dir / "server.log").string();
    const std::string socket = (dir / "native").string();
    setenv("HOME", dir.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    setenv("PULSE_RUNTIME_PATH", dir.c_str(), 1);
    setenv("PULSE_STATE_PATH", dir.c_str(), 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");

    Server server;
    std::string serverAddress;
    if (!pulseaudio.empty()) {
        server.kind = "pulseaudio";
        serverAddress = "unix:" + socket;
        server.pids.push_back(Spawn({pulseaudio, "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                     "--system=no", "--log-target=stderr",
                                     "-L", "module-native-protocol-unix socket=" + socket + " auth-anonymous=1",
                                     "-L", "module-null-sink sink_name=bench_ringing rate=44100"},
                                    log));
    } else {
        server.kind = "pipewire";
        serverAddress = "unix:" + (dir / "pulse" / "native").string();
        server.pids.push_back(Spawn({pipewire}, log));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        server.pids.push_back(Spawn({pipewirePulse}, log));
    }
    setenv("PULSE_SERVER", serverAddress.c_str(), 1);
    bool up = false;
    for (int i = 0; i < 50 && !up; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        up = Run({pactl, "info"}, log) == 0;
    }
    if (up && server.kind == "pipewire")
        up = Run({pactl, "load-module", "module-null-sink", "sink_name=bench_ringing", "rate=44100"}, log) == 0;
    auto endServer = [&] {
        for (auto it = server.pids.rbegin(); it != server.pids.rend(); ++it) End(*it, SIGTERM);
    };
    if (!up) {
        std::printf("ringing_server: the private %s did not start (see %s)\n", server.kind.c_str(), log.c_str());
        endServer();
        return 1;
    }
    Run({pactl, "set-default-sink", "bench_ringing"}, log);

    const std::string wav = (dir / "recording.wav").string();
    const pid_t recorder = Spawn({parec, "-d", "bench_ringing.monitor", "--file-format=wav", "--format=s16le",
                                  "--rate=44100", "--channels=2", "--latency-msec=200", wav},
                                 log);

    // Every core busy for the whole ring.
    std::atomic<bool> busy{true};
    std::vector<std::thread> load;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < cores; ++i)
        load.emplace_back([&busy] {
            volatile double x = 1;
            while (busy.load(std::memory_order_relaxed))
                for (int k = 0; k < 10000; ++k) x = x * 1.0000001 + 1e-9;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    TFluidOptions options;
    options.Drivers = {"pulseaudio"};
    options.PeriodFrames = period;
    TFluidMidiOut out(options);
    TBellSound sound(out);
    sound.OpenWaitMs = 10000;
    sound.SetBells(Bells);
    sound.SetTone(8);
    sound.Open();
    int blows = 0;
    double wall = 0;
    if (sound.Opened) {
        sound.SetVolume(50);
        TMethStore store;
        BuildPlainBobMajor(store);
        TEventLoopClock clock;
        BenchControls controls;
        controls.clock = &clock;
        TRinging ringing(store, sound, controls, clock);
        ringing.OnBlow = [&](int, int64_t, int64_t) { ++blows; };
        const int64_t start = clock.NowMicros();
        controls.stopAt = start + static_cast<int64_t>(seconds * 1e6);
        ringing.Ring();
        wall = static_cast<double>(clock.NowMicros() - start) * 1e-6;
        // The last blows sound out before the output closes.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    const bool opened = sound.Opened;
    sound.Close();
    busy = false;
    for (auto &t : load) t.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    End(recorder, SIGINT);
    endServer();

    if (!opened) {
        std::printf("ringing_server: the synthesiser could not play through the private %s (see %s)\n",
                    server.kind.c_str(), log.c_str());
        return 1;
    }

    int rate = 0;
    const auto silent = SilentFrames(wav, rate);
    if (rate <= 0 || silent.empty()) {
        std::printf("ringing_server: nothing was recorded (see %s)\n", log.c_str());
        return 1;
    }
    // From the first sound to the last, the bells never fall silent: any run of silence
    // there of a millisecond or more is a dropout.
    const auto first = std::find(silent.begin(), silent.end(), false);
    const auto last = std::find(silent.rbegin(), silent.rend(), false).base();
    const size_t minRun = static_cast<size_t>(rate / 1000);
    int gaps = 0;
    size_t silentFrames = 0, longest = 0;
    for (auto it = first; it < last;) {
        if (!*it) {
            ++it;
            continue;
        }
        const auto end = std::find(it, last, false);
        const size_t run = static_cast<size_t>(end - it);
        if (run >= minRun) {
            if (std::getenv("BENCH_RINGING_SERVER_DETAIL"))
                std::printf("gap at %.3f s: %.1f ms\n", static_cast<double>(it - first) / rate,
                            1000.0 * static_cast<double>(run) / rate);
            ++gaps;
            silentFrames += run;
            longest = std::max(longest, run);
        }
        it = end;
    }
    const double heard = static_cast<double>(last - first) / rate;

    std::printf("ringing_server: %s (private instance, null sink)\n", server.kind.c_str());
    std::printf("server_busy_threads: %u count\n", cores);
    std::printf("server_period: %d frames\n", out.PeriodFrames());
    std::printf("server_lead: %.1f ms\n", static_cast<double>(out.LeadMicros()) * 1e-3);
    std::printf("server_ringing_seconds: %.1f s\n", wall);
    std::printf("server_blows: %d count\n", blows);
    std::printf("server_recorded_sound: %.1f s\n", heard);
    std::printf("server_silent_gaps: %d count\n", gaps);
    std::printf("server_silence: %.1f ms\n", 1000.0 * static_cast<double>(silentFrames) / rate);
    std::printf("server_longest_gap: %.1f ms\n", 1000.0 * static_cast<double>(longest) / rate);
    std::error_code ec;
    if (!std::getenv("BENCH_RINGING_SERVER_KEEP")) fs::remove_all(dir, ec);
    else std::printf("recording: %s\n", wav.c_str());
    return 0;
}
