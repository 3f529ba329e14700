// Another program holding a file of the Library, as other dBase and xBase tools on Linux do: a
// child process that opens the file and locks it whole, with flock or with a POSIX lock
// (lockf), and keeps it locked until the test lets it go. The two kinds do not see each other,
// so a table that is held only one way may look free to a program that checks the other.
// With it, the files of a folder as they are, to tell afterwards that none was touched.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

enum class TLockKind { Flock, Lockf };

inline const char *LockKindName(TLockKind Kind) { return Kind == TLockKind::Flock ? "flock" : "lockf"; }

class THeldByAnotherProgram {
public:
    // The file must exist: the other program holds it, it does not make it.
    THeldByAnotherProgram(const std::string &Path, TLockKind Kind)
    {
        int ready[2];
        if (::pipe(ready) != 0) return;
        if (::pipe(go) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        std::fflush(nullptr);
        pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            ::close(go[1]);
            const int fd = ::open(Path.c_str(), O_RDWR);
            const bool locked = fd >= 0 && (Kind == TLockKind::Flock ? ::flock(fd, LOCK_EX | LOCK_NB) == 0
                                                                     : ::lockf(fd, F_TLOCK, 0) == 0);
            const char c = locked ? 1 : 0;
            if (::write(ready[1], &c, 1) != 1) ::_exit(3);
            char none;
            // Held until the test closes its end of the pipe (or ends).
            while (::read(go[0], &none, 1) < 0 && errno == EINTR) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(go[0]);
        go[0] = -1;
        if (pid < 0) {
            ::close(ready[0]);
            return;
        }
        // The child answers at once, or its end of the pipe closes as it dies.
        char c = 0;
        ssize_t n;
        while ((n = ::read(ready[0], &c, 1)) < 0 && errno == EINTR) {
        }
        holding = n == 1 && c == 1;
        ::close(ready[0]);
    }
    ~THeldByAnotherProgram() { End(); }
    THeldByAnotherProgram(const THeldByAnotherProgram &) = delete;
    THeldByAnotherProgram &operator=(const THeldByAnotherProgram &) = delete;

    bool Holding() const { return holding; }
    // The other program lets the file go and ends.
    void End()
    {
        if (go[1] >= 0) ::close(go[1]);
        go[1] = -1;
        if (pid > 0) {
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        pid = -1;
        holding = false;
    }

private:
    pid_t pid = -1;
    int go[2] = {-1, -1};
    bool holding = false;
};

// Every file of a folder, by name, with its bytes.
inline std::map<std::string, std::string> FilesOf(const std::string &Folder)
{
    std::map<std::string, std::string> out;
    for (const auto &entry : std::filesystem::directory_iterator(Folder))
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            out[entry.path().filename().string()] =
                std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    return out;
}

// Whether the folder holds the files of Before, each byte for byte, and no other; else which
// went, changed or came.
inline ::testing::AssertionResult FilesAsTheyWere(const std::string &Folder,
                                                  const std::map<std::string, std::string> &Before)
{
    const auto after = FilesOf(Folder);
    std::string wrong;
    for (const auto &[name, bytes] : Before) {
        const auto now = after.find(name);
        if (now == after.end()) wrong += " " + name + " is gone;";
        else if (now->second != bytes) wrong += " " + name + " was changed;";
    }
    for (const auto &entry : after)
        if (Before.count(entry.first) == 0) wrong += " " + entry.first + " was made;";
    if (wrong.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "in " << Folder << ":" << wrong;
}
