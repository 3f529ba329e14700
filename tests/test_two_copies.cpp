// Two copies of the real Orvane3 on one Library folder, each with a temporary folder of its
// own (two logins, say), so that the single-copy guard's own socket cannot meet: the Library
// folder is held by the first, and the second brings the first forward and ends, touching
// nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "U_Data.h"
#include "dbf_support.h"

namespace {

using Clock = std::chrono::steady_clock;

// Orvane3 started from Program with TMPDIR set to Tmp, on the offscreen platform.
pid_t Start(const std::string &program, const std::string &tmp)
{
    std::filesystem::create_directories(tmp);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("TMPDIR", tmp.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        ::execl(program.c_str(), program.c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    return pid;
}

// The exit status once the process has ended, or -2 when it still runs after Limit.
int WaitEnd(pid_t pid, std::chrono::seconds limit)
{
    const auto until = Clock::now() + limit;
    for (;;) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (Clock::now() > until) return -2;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace

TEST(TwoCopies, TheSecondOnAHeldLibraryBringsTheFirstForwardAndEnds)
{
    TempFolder dir;
    // A program folder of its own, so that its Library beside it is this test's.
    const std::string bin = dir / "bin";
    std::filesystem::create_directories(bin);
    const std::string program = bin + "/Orvane3";
    std::filesystem::copy_file(ProgramFolder() + "/Orvane3", program);
    const std::string library = bin + "/Library";
    const std::string lock = library + "/" + LibraryLockFile;
    // The tables made beforehand, so that the folder's files stay as they are while the first
    // copy starts.
    {
        TfrmDataMod made(library);
        made.CloseTables();
    }

    const pid_t first = Start(program, dir / "tmp-first");
    ASSERT_GT(first, 0);
    const auto until = Clock::now() + std::chrono::seconds(90);
    while (!HeldWithNote(lock) && Clock::now() < until && WaitEnd(first, std::chrono::seconds(0)) == -2)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(HeldWithNote(lock)) << "the first copy never held its Library folder";
    const auto files = FilesIn(library);
    const std::string note = ReadBytes(lock);
    EXPECT_EQ(note.front(), '/') << note;

    const pid_t second = Start(program, dir / "tmp-second");
    ASSERT_GT(second, 0);
    EXPECT_EQ(WaitEnd(second, std::chrono::seconds(90)), 0) << "the second copy did not end by itself";
    EXPECT_EQ(WaitEnd(first, std::chrono::seconds(0)), -2) << "the first copy ended";
    EXPECT_EQ(FilesIn(library), files);
    EXPECT_EQ(ReadBytes(lock), note);

    ::kill(first, SIGKILL);
    EXPECT_EQ(WaitEnd(first, std::chrono::seconds(90)), -1);
}
