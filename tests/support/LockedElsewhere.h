// Other programs' locks on a file of the Library, taken in a process of their own the way
// other programs take them: flock, or a POSIX record lock (lockf, fcntl F_SETLK), which most
// dBase and xBase programs on Linux, and Samba for a shared folder, use. On Linux the two
// kinds do not see each other, so each is tried. Every wait is bounded: a child that is not
// ready in time is killed and the test told why, and a child never outlives its bound.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

enum class TLockKind { Flock, Lockf, Fcntl };

inline const char *LockKindName(TLockKind Kind)
{
    switch (Kind) {
    case TLockKind::Flock: return "flock(LOCK_EX | LOCK_NB)";
    case TLockKind::Lockf: return "lockf(F_TLOCK)";
    case TLockKind::Fcntl: return "fcntl(F_SETLK, F_WRLCK)";
    }
    return "?";
}

inline constexpr TLockKind EveryLockKind[] = {TLockKind::Flock, TLockKind::Lockf, TLockKind::Fcntl};

namespace LockedElsewhereDetail {

// Takes Kind on the whole of the open file without waiting: 0, or the errno.
inline int Take(int Fd, TLockKind Kind)
{
    int done = -1;
    switch (Kind) {
    case TLockKind::Flock: done = ::flock(Fd, LOCK_EX | LOCK_NB); break;
    case TLockKind::Lockf: done = ::lockf(Fd, F_TLOCK, 0); break; // from offset 0 to the end
    case TLockKind::Fcntl: {
        struct flock whole{};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        done = ::fcntl(Fd, F_SETLK, &whole);
        break;
    }
    }
    return done == 0 ? 0 : errno;
}

inline bool Refusal(int Err) { return Err == EWOULDBLOCK || Err == EAGAIN || Err == EACCES; }

// Waits for one byte on Fd, at most Ms milliseconds: the byte, or -1.
inline int ReadByte(int Fd, int Ms)
{
    pollfd p{Fd, POLLIN, 0};
    int n;
    while ((n = ::poll(&p, 1, Ms)) < 0 && errno == EINTR) {
    }
    unsigned char c = 0;
    if (n == 1 && ::read(Fd, &c, 1) == 1) return c;
    return -1;
}

} // namespace LockedElsewhereDetail

// Another process holding Path with Kind from its start until Release() or the end of the
// object. The file must be there (it is opened for writing, and not created).
class TLockedElsewhere {
public:
    TLockedElsewhere(const std::string &Path, TLockKind Kind) : kind(Kind)
    {
        using namespace LockedElsewhereDetail;
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(go) != 0) {
            why = "no pipe";
            return;
        }
        std::fflush(nullptr);
        pid = ::fork();
        if (pid == 0) {
            ::alarm(300); // whatever the parent does, the lock ends
            // Nothing else of the parent's stays open here: the ends of another holder's pipe
            // would keep that holder waiting after its release.
            const unsigned lo = static_cast<unsigned>(std::min(ready[1], go[0]));
            const unsigned hi = static_cast<unsigned>(std::max(ready[1], go[0]));
            if (lo > 3) ::close_range(3, lo - 1, 0);
            if (hi > lo + 1) ::close_range(lo + 1, hi - 1, 0);
            ::close_range(hi + 1, ~0u, 0);
            unsigned char status = 1;
            const int fd = ::open(Path.c_str(), O_RDWR | O_CLOEXEC);
            if (fd < 0) status = 3;
            else if (Take(fd, Kind) != 0) status = 2;
            if (::write(ready[1], &status, 1) != 1) ::_exit(4);
            char c;
            (void)::read(go[0], &c, 1); // until the parent closes its end, or ends
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(go[0]);
        go[0] = -1;
        if (pid < 0) {
            why = "fork failed";
            ::close(ready[0]);
            return;
        }
        const int status = ReadByte(ready[0], 30000);
        ::close(ready[0]);
        if (status == 1) holding = true;
        else if (status == 2) why = std::string("another process already holds ") + Path;
        else if (status == 3) why = "the holder cannot open " + Path;
        else {
            why = std::string("the holder of ") + Path + " was not ready within 30 s";
            ::kill(pid, SIGKILL);
        }
    }
    ~TLockedElsewhere() { Release(); }
    TLockedElsewhere(const TLockedElsewhere &) = delete;
    TLockedElsewhere &operator=(const TLockedElsewhere &) = delete;

    bool Holding() const { return holding; }
    // Why it does not hold the file, for the test's message.
    std::string Why() const { return std::string(LockKindName(kind)) + ": " + why; }
    // The holder lets go and ends (its alarm bounds the wait).
    void Release()
    {
        if (go[1] >= 0) ::close(go[1]);
        go[1] = -1;
        if (pid > 0)
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        pid = -1;
        holding = false;
    }

private:
    TLockKind kind;
    pid_t pid = -1;
    int go[2] = {-1, -1};
    bool holding = false;
    std::string why;
};

// What another process's try of Kind on Path, without waiting, comes to.
enum class TLockTry { Refused, Granted, Failed };

inline TLockTry OtherProcessTries(const std::string &Path, TLockKind Kind)
{
    using namespace LockedElsewhereDetail;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return TLockTry::Failed;
    if (pid == 0) {
        ::alarm(30);
        const int fd = ::open(Path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) ::_exit(2);
        const int err = Take(fd, Kind);
        ::_exit(err == 0 ? 1 : Refusal(err) ? 0 : 2);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status)) return TLockTry::Failed;
    return WEXITSTATUS(status) == 0 ? TLockTry::Refused : WEXITSTATUS(status) == 1 ? TLockTry::Granted : TLockTry::Failed;
}

// Whether another process trying each kind of lock on each of Paths gets the answer Want.
inline ::testing::AssertionResult EveryKindOfLockIs(TLockTry Want, std::initializer_list<std::string> Paths)
{
    auto name = [](TLockTry t) { return t == TLockTry::Refused ? "refused" : t == TLockTry::Granted ? "granted" : "a failure"; };
    std::string wrong;
    for (const auto &path : Paths)
        for (const TLockKind kind : EveryLockKind) {
            const TLockTry got = OtherProcessTries(path, kind);
            if (got != Want) wrong += std::string("\n  ") + LockKindName(kind) + " on " + path + ": " + name(got);
        }
    if (wrong.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "another process's lock was not " << name(Want) << ":" << wrong;
}
