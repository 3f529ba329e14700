// Other programs run from the tests and benchmarks: found on PATH, started with their output
// in a log, and waited for no longer than a bound.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

// The full path of a program on PATH; empty where there is none.
inline std::string Which(const std::string &Name)
{
    const char *path = std::getenv("PATH");
    const std::string p = path ? path : "/usr/bin:/bin";
    for (size_t at = 0; at <= p.size();) {
        const size_t end = std::min(p.find(':', at), p.size());
        const std::filesystem::path candidate = std::filesystem::path(p.substr(at, end - at)) / Name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
        at = end + 1;
    }
    return {};
}

// Starts Args (looked for on PATH), its output appended to Log; -1 where it cannot start.
// Group: it leads a process group of its own, so it can be ended with all it runs. Folder:
// it runs there.
inline pid_t Spawn(const std::vector<std::string> &Args, const std::string &Log, bool Group = false,
                   const std::filesystem::path &Folder = {})
{
    std::vector<char *> argv;
    for (const auto &a : Args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, Log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_addopen(&files, 2, Log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (!Folder.empty()) posix_spawn_file_actions_addchdir_np(&files, Folder.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    if (Group) {
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
    }
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &files, &attr, argv.data(), environ) != 0) pid = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&files);
    return pid;
}

// Waits for Pid to end, at most Seconds: its exit status (128 + the signal where one ended
// it), or -1 when it did not end in time or is not a child.
inline int WaitFor(pid_t Pid, double Seconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(Seconds);
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(Pid, &status, WNOHANG);
        if (done == Pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (done < 0 || std::chrono::steady_clock::now() > until) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Ends Pid with Signal, and with SIGKILL if it has not ended within Seconds.
inline void End(pid_t Pid, int Signal, double Seconds = 10)
{
    if (Pid <= 0) return;
    kill(Pid, Signal);
    if (WaitFor(Pid, Seconds) != -1) return;
    kill(Pid, SIGKILL);
    waitpid(Pid, nullptr, 0);
}

// Runs Args to its end, for at most Seconds (then it is killed): its exit status, or -1.
inline int RunToEnd(const std::vector<std::string> &Args, const std::string &Log, double Seconds = 30)
{
    const pid_t pid = Spawn(Args, Log);
    if (pid < 0) return -1;
    const int status = WaitFor(pid, Seconds);
    if (status == -1) End(pid, SIGKILL, 0);
    return status;
}
