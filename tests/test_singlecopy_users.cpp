// The single-copy guard on a machine shared with another user, with real processes of two
// unprivileged users (switched to with setpriv, which needs root): whatever the other user
// leaves or listens at the guard's names, this user's copy starts and stays, and a second copy
// of this user's own still finds it and ends. The real Orvane3 and Tandrel are started the same
// way at the end.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "dbf_support.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The two users: the ringer, and someone else on the same machine.
constexpr uid_t Ringer = 47101;
constexpr uid_t Other = 47102;

const char *const Setpriv = "/usr/bin/setpriv";


std::vector<std::string> Lines(const std::string &Text)
{
    std::vector<std::string> out;
    std::stringstream s(Text);
    for (std::string line; std::getline(s, line);) out.push_back(line);
    return out;
}

int Count(const std::vector<std::string> &Lines, const std::string &Prefix)
{
    int n = 0;
    for (const std::string &l : Lines) n += l.rfind(Prefix, 0) == 0;
    return n;
}

bool IsSocket(const std::string &Path)
{
    struct stat st{};
    return ::lstat(Path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// A process started as a user, its output in a file.
struct TProcess {
    pid_t Pid = -1;
    std::string Out;
    int Status = -2; // the exit code once ended (-1 when killed), -2 while it runs

    std::vector<std::string> Output() const { return Lines(ReadBytes(Out)); }
    std::string Text() const { return ReadBytes(Out) + ReadBytes(Out + ".err"); }
    bool Running()
    {
        if (Status != -2 || Pid <= 0) return false;
        int st = 0;
        if (::waitpid(Pid, &st, WNOHANG) != Pid) return true;
        Status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        return false;
    }
    // Waits until Done holds or the process has ended, at most Limit; true when Done holds.
    bool WaitFor(const std::function<bool()> &Done, std::chrono::seconds Limit = std::chrono::seconds(60))
    {
        const auto until = Clock::now() + Limit;
        for (;;) {
            if (Done()) return true;
            if (!Running() || Clock::now() > until) return Done();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    bool WaitLine(const std::string &Prefix, std::chrono::seconds Limit = std::chrono::seconds(60))
    {
        return WaitFor([&] { return Count(Output(), Prefix) > 0; }, Limit);
    }
    // The exit code once it has ended by itself within Limit, else -2.
    int WaitEnd(std::chrono::seconds Limit = std::chrono::seconds(60))
    {
        WaitFor([] { return false; }, Limit);
        return Running() ? -2 : Status;
    }
    std::string Line(const std::string &Prefix) const
    {
        for (const std::string &l : Output())
            if (l.rfind(Prefix, 0) == 0) return l.substr(Prefix.size());
        return {};
    }
    void Kill()
    {
        if (Running()) {
            ::kill(Pid, SIGKILL);
            int st = 0;
            ::waitpid(Pid, &st, 0);
            Status = -1;
        }
    }
};

class GuardUsers : public ::testing::Test {
protected:
    std::string root, bin, tmp, helper;
    std::vector<std::unique_ptr<TProcess>> started;

    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "These tests start processes as two other users, which needs root (CI runs as root).";
        if (::access(Setpriv, X_OK) != 0)
            GTEST_SKIP() << "These tests switch users with " << Setpriv << " (util-linux), which is missing.";
        // The test's folders must be reachable by the two users: under TMPDIR where they can
        // get there, else under the shared /tmp. So must the guard's folders under the test's
        // own temporary folder be short enough for a socket's path, or the guard moves to /tmp.
        const char *t = std::getenv("TMPDIR");
        std::string base = t && *t ? t : "/tmp";
        if (!OpenToAll(base) || base.size() > 24) base = "/tmp";
        if (!OpenToAll(base)) GTEST_SKIP() << "Neither TMPDIR nor /tmp can be reached by other users.";
        std::string tmpl = base + "/orvane-guard-users-XXXXXX";
        ASSERT_TRUE(::mkdtemp(tmpl.data())) << tmpl;
        root = tmpl;
        ::chmod(root.c_str(), 0755);
        // The programs where both users may run them, whatever the build folder's modes.
        bin = root + "/bin";
        fs::create_directories(bin);
        ::chmod(bin.c_str(), 0755);
        const std::string self = fs::read_symlink("/proc/self/exe").parent_path().string();
        helper = bin + "/singlecopy_helper";
        fs::copy_file(self + "/singlecopy_helper", helper);
        // The shared temporary folder, like /tmp: everybody writes, nobody removes another's.
        tmp = root + "/tmp";
        fs::create_directories(tmp);
        ::chmod(tmp.c_str(), 01777);
        for (uid_t u : {Ringer, Other}) {
            MakeFolder(Home(u), u, 0700);
            MakeFolder(Runtime(u), u, 0700);
        }
    }

    void TearDown() override
    {
        for (auto &p : started) p->Kill();
        if (!root.empty()) {
            std::error_code ec;
            fs::remove_all(root, ec);
        }
    }

    std::string Home(uid_t u) const { return root + "/home-" + std::to_string(u); }
    std::string Runtime(uid_t u) const { return root + "/run-" + std::to_string(u); }
    static std::string Uid(uid_t u) { return std::to_string(u); }
    // Where the guard lived before: a fixed name in the shared temporary folder.
    std::string OldName(const std::string &Title, uid_t u) const { return tmp + "/" + Title + "-" + Uid(u); }
    // The guard's own folder under the temporary folder, where there is no runtime folder.
    std::string TempGuard(uid_t u, int n = 0) const
    {
        return tmp + "/orvane-guard-" + Uid(u) + (n ? "-" + std::to_string(n) : std::string());
    }

    // True when every folder on the way to Path can be passed through by any user.
    static bool OpenToAll(const std::string &Path)
    {
        std::error_code ec;
        fs::path p = fs::canonical(Path, ec);
        if (ec) return false;
        for (;; p = p.parent_path()) {
            struct stat st{};
            if (::stat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !(st.st_mode & S_IXOTH)) return false;
            if (p == p.root_path()) return true;
        }
    }
    static void MakeFolder(const std::string &Path, uid_t Owner, mode_t Mode)
    {
        fs::create_directories(Path);
        ASSERT_EQ(::chown(Path.c_str(), Owner, Owner), 0) << Path;
        ASSERT_EQ(::chmod(Path.c_str(), Mode), 0) << Path;
    }
    static void MakeFile(const std::string &Path, uid_t Owner)
    {
        std::ofstream(Path) << "not a socket\n";
        ASSERT_EQ(::chown(Path.c_str(), Owner, Owner), 0) << Path;
    }

    // Starts Program with Args as user U (its own group, no others), with a home of its own,
    // the shared temporary folder and, when Runtime is not empty, that runtime folder.
    TProcess &Start(uid_t U, const std::string &Program, const std::vector<std::string> &Args,
                    const std::string &RuntimeFolder)
    {
        started.push_back(std::make_unique<TProcess>());
        TProcess *p = started.back().get();
        static int n = 0;
        p->Out = root + "/out-" + std::to_string(++n);
        std::vector<std::string> args{"setpriv", "--reuid=" + Uid(U), "--regid=" + Uid(U), "--clear-groups", "--",
                                      Program};
        args.insert(args.end(), Args.begin(), Args.end());
        std::vector<std::string> env{"PATH=/usr/bin:/bin", "HOME=" + Home(U), "XDG_CONFIG_HOME=" + Home(U) + "/.config",
                                     "TMPDIR=" + tmp, "QT_QPA_PLATFORM=offscreen"};
        if (!RuntimeFolder.empty()) env.push_back("XDG_RUNTIME_DIR=" + RuntimeFolder);
        const int out = ::open(p->Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int err = ::open((p->Out + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        std::vector<char *> argv, envp;
        for (auto &a : args) argv.push_back(a.data());
        for (auto &e : env) envp.push_back(e.data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        p->Pid = ::fork();
        if (p->Pid == 0) {
            ::dup2(out, 1);
            ::dup2(err, 2);
            ::chdir("/");
            ::execve(Setpriv, argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(out);
        ::close(err);
        return *p;
    }
    TProcess &Copy(uid_t U, const std::string &Title, const std::string &RuntimeFolder)
    {
        return Start(U, helper, {"copy", Title}, RuntimeFolder);
    }
    // The other user's program listening at Path (made where the other user may write).
    TProcess &Stranger(const std::string &Path)
    {
        TProcess &p = Start(Other, helper, {"listen", Path}, Runtime(Other));
        EXPECT_TRUE(p.WaitLine("listening")) << "the other user's listener did not start: " << p.Text();
        return p;
    }

    // The ringer's copy starts as the first and stays; a second copy of the ringer's finds it,
    // brings it forward and ends. Returns the socket the first answers on.
    std::string FirstStaysSecondEnds(const std::string &Title, const std::string &RuntimeFolder, const std::string &What)
    {
        TProcess &first = Copy(Ringer, Title, RuntimeFolder);
        EXPECT_TRUE(first.WaitLine("first ")) << What << ": the ringer's copy did not start as the first: " << first.Text()
                                              << " (exit " << first.Status << ")";
        TProcess &second = Copy(Ringer, Title, RuntimeFolder);
        EXPECT_EQ(second.WaitEnd(), 0) << What << ": the second copy did not end: " << second.Text();
        EXPECT_EQ(second.Output(), std::vector<std::string>{"second"}) << What;
        EXPECT_TRUE(first.WaitLine("forward")) << What << ": the first copy was not brought forward";
        EXPECT_TRUE(first.Running()) << What << ": the first copy ended";
        const std::string path = first.Line("first ");
        first.Kill();
        return path;
    }
};

} // namespace

// What the other user leaves at the names the guard used or uses: the ringer's copy is never
// fooled into ending, nor left without a guard, and the other user is told nothing.
TEST_F(GuardUsers, WhatAnotherUserLeavesAtTheGuardsNamesNeitherStopsNorDisablesIt)
{
    const std::string title = "Tandrel";
    const std::string name = title + "-" + Uid(Ringer);
    struct Case {
        const char *what;
        bool runtimeFolder; // the ringer's session has a runtime folder
        std::function<void()> plant;
        int tempGuard; // which guard folder under the temporary folder it ends up in (-1: the runtime folder)
    };
    std::vector<TProcess *> strangers;
    const std::vector<Case> cases = {
        {"a socket of the other user's listening at the old name", false,
         [&] { strangers.push_back(&Stranger(OldName(title, Ringer))); }, 0},
        {"the same, with a runtime folder", true, [&] { strangers.push_back(&Stranger(OldName(title, Ringer))); }, -1},
        {"a plain file of the other user's at the old name", false, [&] { MakeFile(OldName(title, Ringer), Other); }, 0},
        {"a socket of the other user's listening at the guard folder's name", false,
         [&] { strangers.push_back(&Stranger(TempGuard(Ringer))); }, 1},
        {"a plain file of the other user's at the guard folder's name", false,
         [&] { MakeFile(TempGuard(Ringer), Other); }, 1},
        {"a folder of the other user's, open to all, with a listener at the socket's name", false,
         [&] {
             MakeFolder(TempGuard(Ringer), Other, 0777);
             strangers.push_back(&Stranger(TempGuard(Ringer) + "/" + name));
         },
         1},
        {"a link of the other user's to a folder of the ringer's", false,
         [&] {
             MakeFolder(root + "/elsewhere", Ringer, 0700);
             ASSERT_EQ(::symlink((root + "/elsewhere").c_str(), TempGuard(Ringer).c_str()), 0);
             ::lchown(TempGuard(Ringer).c_str(), Other, Other);
         },
         1},
        {"the ringer's own folder at the name, open to others", false,
         [&] { MakeFolder(TempGuard(Ringer), Ringer, 0755); }, 1},
        {"the first two guard folders taken", false,
         [&] {
             MakeFile(TempGuard(Ringer), Other);
             MakeFolder(TempGuard(Ringer, 1), Other, 0700);
         },
         2},
    };
    for (const Case &c : cases) {
        for (const std::string &made : {TempGuard(Ringer), TempGuard(Ringer, 1), TempGuard(Ringer, 2),
                                        OldName(title, Ringer), root + "/elsewhere"}) {
            std::error_code ec;
            fs::remove_all(made, ec);
        }
        strangers.clear();
        c.plant();
        const std::string path = FirstStaysSecondEnds(title, c.runtimeFolder ? Runtime(Ringer) : "", c.what);
        const std::string expected = c.tempGuard < 0 ? Runtime(Ringer) : TempGuard(Ringer, c.tempGuard);
        EXPECT_EQ(path, expected + "/" + name) << c.what;
        // Nothing was said to the other user's listener.
        for (TProcess *s : strangers) {
            EXPECT_EQ(Count(s->Output(), "got "), 0) << c.what << ": " << s->Text();
            s->Kill();
        }
    }
}

// A runtime folder that is not what it should be is not used; the guard goes to a folder of
// its own under the temporary folder and still works.
TEST_F(GuardUsers, ARuntimeFolderThatIsNotTheRingersOwnIsNotUsed)
{
    const std::string title = "Orvane_3_3";
    struct Case {
        const char *what;
        std::function<std::string()> make; // the runtime folder the session names
    };
    const Case cases[] = {
        {"a folder of the other user's", [&] { return Runtime(Other); }},
        {"the ringer's folder, open to others",
         [&] {
             MakeFolder(root + "/open-run", Ringer, 0755);
             return root + "/open-run";
         }},
        {"a link to the ringer's folder",
         [&] {
             std::error_code ec;
             fs::remove(root + "/linked-run", ec);
             fs::create_directory_symlink(Runtime(Ringer), root + "/linked-run");
             return root + "/linked-run";
         }},
        {"a plain file", [&] {
             MakeFile(root + "/file-run", Ringer);
             return root + "/file-run";
         }},
    };
    for (const Case &c : cases) {
        const std::string path = FirstStaysSecondEnds(title, c.make(), c.what);
        EXPECT_EQ(path, TempGuard(Ringer) + "/" + title + "-" + Uid(Ringer)) << c.what;
        struct stat st{};
        ASSERT_EQ(::lstat(TempGuard(Ringer).c_str(), &st), 0) << c.what;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << c.what;
        EXPECT_EQ(st.st_uid, Ringer) << c.what;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << c.what;
    }
}

// With every guard folder's name under the temporary folder taken by the other user, the
// ringer's copy still starts, on a socket in a private folder of its own, and stays.
TEST_F(GuardUsers, WithEveryGuardNameTakenTheCopyStillStarts)
{
    for (int n = 0; n < 8; ++n) MakeFile(TempGuard(Ringer, n), Other);
    TProcess &first = Copy(Ringer, "Tandrel", "");
    ASSERT_TRUE(first.WaitLine("first ")) << first.Text() << " (exit " << first.Status << ")";
    const fs::path path = first.Line("first ");
    EXPECT_EQ(path.filename(), "Tandrel-" + Uid(Ringer));
    EXPECT_EQ(path.parent_path().parent_path(), tmp);
    struct stat st{};
    ASSERT_EQ(::lstat(path.parent_path().c_str(), &st), 0) << path;
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, Ringer);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(IsSocket(path)) << path;
    EXPECT_TRUE(first.Running());
}

// A listener of another user's at the very path asked (here moved into the ringer's folder,
// as only root could; or named in a Library folder's lock file) is not taken for the first
// copy: its credentials are not the ringer's, it hears nothing, and the ringer's copy takes
// the name over.
TEST_F(GuardUsers, AnAnswerIsTrustedOnlyFromTheSameUser)
{
    const std::string title = "Tandrel";
    const std::string guardPath = Runtime(Ringer) + "/" + title + "-" + Uid(Ringer);
    TProcess &stranger = Stranger(Runtime(Other) + "/sock");
    ASSERT_EQ(::rename((Runtime(Other) + "/sock").c_str(), guardPath.c_str()), 0);

    TProcess &forward = Start(Ringer, helper, {"forward", guardPath}, Runtime(Ringer));
    EXPECT_EQ(forward.WaitEnd(), 1) << forward.Text();
    EXPECT_EQ(forward.Output(), std::vector<std::string>{"not reached"});
    EXPECT_TRUE(stranger.WaitLine("got ")) << stranger.Text();
    EXPECT_EQ(stranger.Line("got "), "0: ") << "the other user's listener was sent something";

    EXPECT_EQ(FirstStaysSecondEnds(title, Runtime(Ringer), "a listener of another user's at the path"), guardPath);
    // The ringer's first copy looked there too, and hung up as soon as it saw who listened.
    EXPECT_TRUE(stranger.WaitFor([&] { return Count(stranger.Output(), "got ") == 2; })) << stranger.Text();
    EXPECT_EQ(Count(stranger.Output(), "got 0: "), 2) << stranger.Text();
}

// The first copy acts only on a request from its own user: another user who reaches its
// socket (root here, which no folder mode keeps out) is dropped unheard.
TEST_F(GuardUsers, TheFirstCopyActsOnlyOnItsOwnUsersRequest)
{
    const std::string title = "Tandrel";
    TProcess &first = Copy(Ringer, title, Runtime(Ringer));
    ASSERT_TRUE(first.WaitLine("first ")) << first.Text();
    const std::string path = first.Line("first ");

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0) << path;
    const std::string request = "COME FORWARD\n";
    ASSERT_EQ(::write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    // The first copy hangs up (waited for a bounded time).
    timeval wait{60, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char c;
    EXPECT_LE(::read(fd, &c, 1), 0);
    ::close(fd);
    // A request acted on is told before the hang-up: none may be told by now.
    EXPECT_EQ(Count(first.Output(), "forward"), 0) << "a request of another user's was acted on";

    TProcess &second = Copy(Ringer, title, Runtime(Ringer));
    EXPECT_EQ(second.WaitEnd(), 0) << second.Text();
    ASSERT_TRUE(first.WaitLine("forward")) << first.Text();
    EXPECT_EQ(Count(first.Output(), "forward"), 1) << "a request of another user's was acted on";
}


// The real programs, as the ringer, with the other user listening at the names they used
// before and at the first guard folder's: each starts and stays up, and a second start of the
// ringer's ends.
TEST_F(GuardUsers, TandrelAndOrvane3StartBesideAnotherUsersListener)
{
    const std::string self = fs::read_symlink("/proc/self/exe").parent_path().string();
    // The programs in a folder of the ringer's, Orvane3's Library beside it.
    const std::string programs = root + "/programs";
    MakeFolder(programs, Ringer, 0755);
    for (const char *p : {"Tandrel", "Orvane3"}) {
        fs::copy_file(self + "/" + p, programs + "/" + p);
        ::chown((programs + "/" + p).c_str(), Ringer, Ringer);
    }
    std::vector<TProcess *> strangers{&Stranger(OldName("Tandrel", Ringer)), &Stranger(OldName("Orvane_3_3", Ringer)),
                                      &Stranger(TempGuard(Ringer))};

    // Tandrel with the session's runtime folder: up once its guard answers there.
    {
        const std::string socket = Runtime(Ringer) + "/Tandrel-" + Uid(Ringer);
        TProcess &first = Start(Ringer, programs + "/Tandrel", {}, Runtime(Ringer));
        EXPECT_TRUE(first.WaitFor([&] { return IsSocket(socket); }, std::chrono::seconds(90)))
            << "Tandrel did not start (exit " << first.Status << "): " << first.Text();
        TProcess &second = Start(Ringer, programs + "/Tandrel", {}, Runtime(Ringer));
        EXPECT_EQ(second.WaitEnd(std::chrono::seconds(90)), 0) << "the second Tandrel did not end";
        EXPECT_TRUE(first.Running()) << "Tandrel ended: " << first.Text();
        first.Kill();
    }
    // Orvane3 without one: up once it holds its Library folder, its note naming its socket.
    {
        const std::string lock = programs + "/Library/.Orvane3.lock";
        TProcess &first = Start(Ringer, programs + "/Orvane3", {}, "");
        EXPECT_TRUE(first.WaitFor([&] { return HeldWithNote(lock); }, std::chrono::seconds(90)))
            << "Orvane3 did not start (exit " << first.Status << "): " << first.Text();
        EXPECT_EQ(ReadBytes(lock), TempGuard(Ringer, 1) + "/Orvane_3_3-" + Uid(Ringer));
        TProcess &second = Start(Ringer, programs + "/Orvane3", {}, "");
        EXPECT_EQ(second.WaitEnd(std::chrono::seconds(90)), 0) << "the second Orvane3 did not end";
        EXPECT_TRUE(first.Running()) << "Orvane3 ended: " << first.Text();
        first.Kill();
    }
    for (TProcess *s : strangers) EXPECT_EQ(Count(s->Output(), "connect"), 0) << s->Text();

    // The Library folder held by a process whose note names the other user's socket: Orvane3
    // does not take that listener for its first copy and tells it nothing: it says the folder
    // is in use instead of ending unseen.
    {
        TProcess &holder = Stranger(tmp + "/holder");
        const std::string lock = programs + "/Library/.Orvane3.lock";
        const int fd = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0) << lock;
        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        const std::string note = tmp + "/holder";
        ASSERT_EQ(::ftruncate(fd, 0), 0);
        ASSERT_EQ(::pwrite(fd, note.data(), note.size(), 0), static_cast<ssize_t>(note.size()));
        TProcess &copy = Start(Ringer, programs + "/Orvane3", {}, "");
        EXPECT_TRUE(holder.WaitLine("got ", std::chrono::seconds(90))) << "Orvane3 never looked: " << copy.Text();
        EXPECT_EQ(holder.Line("got "), "0: ") << "the other user's listener was sent something";
        // Its warning, which nobody can answer offscreen, is the last it says.
        EXPECT_NE(copy.WaitEnd(std::chrono::seconds(90)), 0) << "Orvane3 ended without a word";
        EXPECT_NE(copy.Text().find("is in use by another copy of Orvane"), std::string::npos) << copy.Text();
        ::close(fd);
    }
}
