// The programs' single-copy guard, or a stranger at its socket, as one process the guard
// tests can start as any user:
//   singlecopy_helper copy TITLE    a start under the guard: prints "first PATH" (the socket it
//                                   answers on) and stays, printing "forward" at each request
//                                   it acts on; or prints "second" and ends with 0.
//   singlecopy_helper forward PATH  asks whatever answers at PATH to come forward, as a start
//                                   that read PATH from a Library folder's lock file would:
//                                   prints "reached" (ends 0) or "not reached" (ends 1).
//   singlecopy_helper listen PATH   another user's program listening at PATH, open to all:
//                                   prints "listening", then "connect" and "got N: BYTES" for
//                                   each caller (what it was sent, cut at 64 bytes).
#include <QApplication>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "SingleCopy.h"

namespace {

void Say(const std::string &Line)
{
    std::printf("%s\n", Line.c_str());
    std::fflush(stdout);
}

int Listen(const char *Path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, Path, sizeof addr.sun_path - 1);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
        Say(std::string("cannot listen: ") + std::strerror(errno));
        return 2;
    }
    ::chmod(Path, 0777);
    Say("listening");
    for (;;) {
        const int c = ::accept(fd, nullptr, nullptr);
        if (c < 0) continue;
        Say("connect");
        // What the caller says until it hangs up or is quiet for a while.
        std::string got;
        char buf[4096];
        pollfd p{c, POLLIN, 0};
        while (::poll(&p, 1, 3000) > 0) {
            const ssize_t n = ::read(c, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
        }
        std::string shown = got.substr(0, 64);
        for (char &ch : shown)
            if (ch == '\n') ch = '|';
        Say("got " + std::to_string(got.size()) + ": " + shown);
        ::close(c);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) return 64;
    const std::string mode = argv[1];
    if (mode == "listen") return Listen(argv[2]);

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (mode == "forward") {
        const bool reached = TSingleCopy::ForwardTo(QString::fromLocal8Bit(argv[2]));
        Say(reached ? "reached" : "not reached");
        return reached ? 0 : 1;
    }
    if (mode != "copy") return 64;
    TSingleCopy guard(QString::fromLocal8Bit(argv[2]));
    if (!guard.Acquire()) {
        Say("second");
        return 0;
    }
    guard.OnComeForward = [] { Say("forward"); };
    Say("first " + guard.ServerPath().toStdString());
    return QApplication::exec();
}
