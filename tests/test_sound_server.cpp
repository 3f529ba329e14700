// The synthesiser's output through a real sound server: a private PulseAudio started for the
// test in a folder of its own, with a null sink, so the user's own server is never touched.
// Where PulseAudio is not installed the tests are skipped.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "MidiFluid.h"
#include "PulseOut.h"

extern char **environ;

namespace {

namespace fs = std::filesystem;

std::string Which(const std::string &Name)
{
    const char *path = std::getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    for (size_t at = 0; at <= p.size();) {
        const size_t end = std::min(p.find(':', at), p.size());
        const fs::path candidate = fs::path(p.substr(at, end - at)) / Name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
        at = end + 1;
    }
    return {};
}

pid_t Spawn(const std::vector<std::string> &Args, const std::string &Log)
{
    std::vector<char *> argv;
    for (const auto &a : Args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, Log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_addopen(&files, 2, Log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&files);
    return pid;
}

int RunToEnd(const std::vector<std::string> &Args, const std::string &Log)
{
    const pid_t pid = Spawn(Args, Log);
    if (pid < 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<pid_t> Threads()
{
    std::vector<pid_t> tids;
    for (const auto &entry : fs::directory_iterator("/proc/self/task"))
        tids.push_back(static_cast<pid_t>(std::atol(entry.path().filename().c_str())));
    std::sort(tids.begin(), tids.end());
    return tids;
}

std::string ThreadName(pid_t Tid)
{
    std::ifstream comm("/proc/self/task/" + std::to_string(Tid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

class SoundServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string pulseaudio = Which("pulseaudio"), pactl = Which("pactl");
        if (pulseaudio.empty() || pactl.empty()) GTEST_SKIP() << "no PulseAudio (and its pactl) installed";
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/test_sound_server.XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr) << "no temporary folder under " << pattern;
        folder = pattern;
        log = (folder / "server.log").string();
        const std::string socket = (folder / "native").string();
        // Everything the server and its clients keep goes into the folder.
        setenv("HOME", folder.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
        setenv("PULSE_RUNTIME_PATH", folder.c_str(), 1);
        setenv("PULSE_STATE_PATH", folder.c_str(), 1);
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        server = Spawn({pulseaudio, "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                        "--system=no", "--log-target=stderr", "-L",
                        "module-native-protocol-unix socket=" + socket + " auth-anonymous=1", "-L",
                        "module-null-sink sink_name=test_sound rate=44100"},
                       log);
        ASSERT_GT(server, 0) << "PulseAudio could not be started";
        setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
        // The server answers once it is up; a busy machine may take a while.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        bool up = false;
        while (!up && std::chrono::steady_clock::now() < until) {
            up = RunToEnd({pactl, "info"}, log) == 0;
            if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_TRUE(up) << "the private PulseAudio did not answer within 30 s; its log: " << log;
        RunToEnd({pactl, "set-default-sink", "test_sound"}, log);
    }

    void TearDown() override
    {
        if (server > 0) {
            kill(server, SIGTERM);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            int status = 0;
            while (waitpid(server, &status, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > until) {
                    kill(server, SIGKILL);
                    waitpid(server, &status, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        std::error_code ec;
        if (!folder.empty() && !HasFailure()) fs::remove_all(folder, ec);
    }

    fs::path folder;
    std::string log;
    pid_t server = -1;
};

// A machine busy building software holds up any thread of normal priority for longer than
// the server's queue lasts; the sound passes through the stream's own thread, which renders
// it and hands it to the server. It runs real-time, and the output says so.
TEST_F(SoundServer, EveryThreadTheOutputStartsRunsRealTime)
{
    rlimit limit{};
    getrlimit(RLIMIT_RTPRIO, &limit);
    if (geteuid() != 0 && limit.rlim_max == 0) GTEST_SKIP() << "this user may not run anything real-time";

    if (BestSoundFont().empty()) GTEST_SKIP() << "no soundfont installed";

    const std::vector<pid_t> before = Threads();
    TFluidMidiOut out(TFluidOptions{"", {"pulseaudio"}, ""});
    ASSERT_TRUE(out.Open()) << "the synthesiser could not play through the private PulseAudio; its log: " << log;
    ASSERT_GT(out.RealtimePriority(), 0);

    const std::vector<pid_t> after = Threads();
    std::vector<pid_t> started;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(started));
    auto realtime = [](pid_t Tid) {
        const int policy = static_cast<int>(syscall(SYS_sched_getscheduler, Tid)) & ~SCHED_RESET_ON_FORK;
        sched_param param{};
        syscall(SYS_sched_getparam, Tid, &param);
        return (policy == SCHED_FIFO || policy == SCHED_RR) && param.sched_priority >= 1;
    };
    // The stream's thread is the server client library's main loop, known by the name the
    // library gives it (the synthesiser's soundfont loading also leaves a pool of idle
    // workers, which the sound does not pass through).
    std::vector<pid_t> sound;
    for (const pid_t tid : started) {
        const std::string name = ThreadName(tid);
        if (name == "threaded-ml") {
            sound.push_back(tid);
            EXPECT_TRUE(realtime(tid)) << "the output's thread " << tid << " (" << name << ") runs at a normal priority";
        }
    }
    ASSERT_EQ(sound.size(), 1u) << "the stream's thread was not found";
    std::vector<int> told = out.AudioThreads();
    std::sort(told.begin(), told.end());
    for (const pid_t tid : sound) EXPECT_TRUE(std::binary_search(told.begin(), told.end(), tid)) << ThreadName(tid);
    for (const int tid : told) EXPECT_TRUE(realtime(tid)) << "thread " << tid << " (" << ThreadName(tid) << ")";
    EXPECT_TRUE(out.RealtimeGranted());

    out.Close();
    EXPECT_FALSE(out.RealtimeGranted()) << "a closed output has no threads";
}

// The stream's thread held up once, as a busy machine holds up a thread that is to wake: with
// less held up than the sound queued in the server, the server never runs dry; with a queue
// shorter than the hold, it does (the count of holes is the server's own).
TEST_F(SoundServer, AThreadHeldUpForLessThanTheQueueLeavesNoHole)
{
    constexpr double Rate = 44100;
    constexpr int Chunk = 1024;
    struct TCase {
        int64_t QueueMicros;
        int HoldMs;
        bool Hole;
    };
    for (const TCase c : {TCase{Chunk * 1000000 / 44100 + ServerQueueSpare, 120, false}, TCase{40000, 250, true}}) {
        SCOPED_TRACE(testing::Message() << "queue " << c.QueueMicros / 1000 << " ms, held up " << c.HoldMs << " ms");
        std::atomic<int64_t> rendered{0};
        std::atomic<bool> held{false};
        TPulseOutput out;
        ASSERT_TRUE(out.Open("test_sound_server", Rate, c.QueueMicros, Chunk,
                             [&](float *Frames, int Count) {
                                 int64_t at = rendered.load();
                                 for (int i = 0; i < Count; ++i, ++at) {
                                     const float v = 0.1f * static_cast<float>(std::sin(at * 2 * M_PI * 440 / Rate));
                                     Frames[2 * i] = Frames[2 * i + 1] = v;
                                 }
                                 rendered = at;
                                 // Once, a second into the sound: held up.
                                 if (at > static_cast<int64_t>(Rate) && !held.exchange(true))
                                     std::this_thread::sleep_for(std::chrono::milliseconds(c.HoldMs));
                             }))
            << "no stream through the private PulseAudio; its log: " << log;
        // Two seconds more of sound after the hold, however slowly a busy machine gets there.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (rendered.load() < static_cast<int64_t>(3 * Rate) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_GE(rendered.load(), static_cast<int64_t>(3 * Rate)) << "the server took too little sound in 30 s";
        if (c.Hole) EXPECT_GT(out.Underruns(), 0);
        else EXPECT_EQ(out.Underruns(), 0);
        out.Close();
    }
}

// A server that has stopped answering holds up neither the opening (it fails) nor the closing.
TEST_F(SoundServer, AFrozenServerHoldsUpNeitherOpeningNorClosing)
{
    if (BestSoundFont().empty()) GTEST_SKIP() << "no soundfont installed";
    TFluidMidiOut out(TFluidOptions{"", {"pulseaudio"}, ""});
    ASSERT_TRUE(out.Open()) << "its log: " << log;
    out.ShortMsg(MidiShortMsg(0x90, 60, 100));
    kill(server, SIGSTOP);
    auto closing = std::async(std::launch::async, [&] { out.Close(); });
    const bool closed = closing.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (closed) {
        TFluidMidiOut again(TFluidOptions{"", {"pulseaudio"}, ""});
        auto opening = std::async(std::launch::async, [&] { return again.Open(); });
        const bool answered = opening.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        kill(server, SIGCONT);
        ASSERT_TRUE(answered) << "opening with the server frozen did not end";
        EXPECT_FALSE(opening.get()) << "opened on a server that does not answer";
    } else {
        kill(server, SIGCONT);
    }
    ASSERT_TRUE(closed) << "closing with the server frozen did not end within 20 s";
}

} // namespace
