// For the import tests: files that are no regular file (a named pipe, a link to a device),
// tried so that a reader that waited on them or read them without end fails the test instead
// of hanging it, and Latin-1 texts as JSON for the dbfread check.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Delimited.h"

// Whether the delimited reader refuses Path: tried in a child process that an alarm ends and
// whose memory is bounded, so that a reader blocked in open() on a pipe, or reading a device
// such as /dev/zero without end, shows as a failure here.
inline ::testing::AssertionResult ReaderRefusesAtOnce(const std::string &Path)
{
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return ::testing::AssertionFailure() << "fork failed";
    if (pid == 0) {
        ::alarm(20);
        // The address space as it is, and 256 MB more for the reading.
        unsigned long pages = 0;
        if (FILE *f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%lu", &pages) != 1) pages = 0;
            std::fclose(f);
        }
        if (pages > 0) {
            const rlim_t bytes = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (256u << 20);
            const rlimit limit{bytes, bytes};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        try {
            const TDelimitedRead read = ReadDelimitedFile(Path, {2, 60, 98, 2});
            ::_exit(read.Opened ? 1 : 0);
        } catch (...) {
            ::_exit(2);
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return ::testing::AssertionSuccess();
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
        return ::testing::AssertionFailure() << "the reader was still at " << Path << " after 20 s";
    if (WIFEXITED(status) && WEXITSTATUS(status) == 1)
        return ::testing::AssertionFailure() << "the reader read " << Path << " as a file";
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2)
        return ::testing::AssertionFailure() << "the reader read on at " << Path << " until its memory ran out";
    return ::testing::AssertionFailure() << "the reader failed on " << Path << " (status " << status << ")";
}

// A named pipe that nobody writes to. While Guard() is alive, a reader blocked in open() on it
// is released after a bound by a writer that opens and closes the other end, and Released()
// says so: a test then fails instead of hanging.
class TPipeNobodyWrites {
public:
    explicit TPipeNobodyWrites(std::string Path) : path(std::move(Path)) { made = ::mkfifo(path.c_str(), 0600) == 0; }
    ~TPipeNobodyWrites() { ::unlink(path.c_str()); }
    bool Made() const { return made; }
    const std::string &Path() const { return path; }
    bool Released() const { return released; }

    class TGuard {
    public:
        explicit TGuard(TPipeNobodyWrites &Pipe) : pipe(Pipe), watcher([this] { Watch(); }) {}
        ~TGuard()
        {
            {
                std::lock_guard<std::mutex> lock(mutex);
                done = true;
            }
            wake.notify_all();
            watcher.join();
        }

    private:
        void Watch()
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (wake.wait_for(lock, std::chrono::seconds(30), [this] { return done; })) return;
            // The import is stuck: open the writing end (it opens once a reader waits) and
            // close it, so that the reader sees the end of the pipe.
            pipe.released = true;
            while (!done) {
                const int fd = ::open(pipe.path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) ::close(fd);
                wake.wait_for(lock, std::chrono::milliseconds(100), [this] { return done; });
            }
        }

        TPipeNobodyWrites &pipe;
        std::mutex mutex;
        std::condition_variable wake;
        bool done = false;
        std::thread watcher;
    };

private:
    std::string path;
    bool made = false;
    bool released = false;
};

// Latin-1 to JSON text in UTF-8, for what an independent reader must find.
inline std::string JsonText(const std::string &Latin1)
{
    std::string out = "\"";
    for (char c : Latin1) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') out += '\\';
        if (b < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", b);
            out += escaped;
        } else if (b < 0x80) {
            out += c;
        } else {
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out + "\"";
}
