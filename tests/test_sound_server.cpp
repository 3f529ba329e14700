// The synthesiser's output through a real sound server: a private PulseAudio started for the
// test in a folder of its own, with a null sink, so the user's own server is never touched.
// Where PulseAudio is not installed the tests are skipped.
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <optional>
#include <type_traits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "MidiFluid.h"
#include "PrivatePulse.h"
#include "PulseOut.h"

namespace {

namespace fs = std::filesystem;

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
        if (!TPrivatePulse::Installed()) GTEST_SKIP() << "no PulseAudio (and its pactl) installed";
        const std::string why = pulse.Start("test_sound_server", "test_sound");
        log = pulse.Log;
        server = pulse.Pid;
        ASSERT_TRUE(why.empty()) << why << "; its log: " << log;
    }

    // A failed test keeps the server's folder and log to look at.
    void TearDown() override { pulse.Stop(!HasFailure()); }

    TPrivatePulse pulse;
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
                                 // Real-time where the system allows, as the program's own
                                 // rendering is, so only the hold itself holds it up.
                                 static thread_local const bool raised = [] {
                                     sched_param param{};
                                     param.sched_priority = 60;
                                     return sched_setscheduler(0, SCHED_FIFO, &param) == 0;
                                 }();
                                 (void)raised;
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
// Runs Job on a thread of its own, which owns what Job holds: the answer, if it comes within
// Seconds. A job that never ends is left running (the test fails) instead of holding the test
// program up as a waited-for thread would.
template <class TJob> std::optional<std::invoke_result_t<TJob>> Within(int Seconds, TJob Job)
{
    using TResult = std::invoke_result_t<TJob>;
    auto answer = std::make_shared<std::promise<TResult>>();
    std::future<TResult> future = answer->get_future();
    std::thread([answer, Job = std::move(Job)]() mutable { answer->set_value(Job()); }).detach();
    if (future.wait_for(std::chrono::seconds(Seconds)) != std::future_status::ready) return std::nullopt;
    return future.get();
}

TEST_F(SoundServer, AFrozenServerHoldsUpNeitherOpeningNorClosing)
{
    if (BestSoundFont().empty()) GTEST_SKIP() << "no soundfont installed";
    auto out = std::make_shared<TFluidMidiOut>(TFluidOptions{"", {"pulseaudio"}, ""});
    ASSERT_TRUE(out->Open()) << "its log: " << log;
    out->ShortMsg(MidiShortMsg(0x90, 60, 100));
    kill(server, SIGSTOP);
    const bool closed = Within(20, [out] {
                            out->Close();
                            return true;
                        }).has_value();
    std::optional<bool> opened;
    if (closed) {
        auto again = std::make_shared<TFluidMidiOut>(TFluidOptions{"", {"pulseaudio"}, ""});
        opened = Within(20, [again] { return again->Open(); });
    }
    kill(server, SIGCONT);
    ASSERT_TRUE(closed) << "closing with the server frozen did not end within 20 s";
    ASSERT_TRUE(opened.has_value()) << "opening with the server frozen did not end within 20 s";
    EXPECT_FALSE(*opened) << "opened on a server that does not answer";
}

} // namespace
