#include "DbfRebuild.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "Text.h"

namespace {

[[noreturn]] void RebuildFailed(const char *Op, const std::string &File, int Err)
{
    throw EDbfError(TDbfErrorCode::Write, std::string(Op) + " " + File + ": " + std::strerror(Err));
}

void SyncPath(const char *Op, const std::string &Path, bool Folder)
{
    const int fd = ::open(Path.c_str(), (Folder ? O_RDONLY | O_DIRECTORY : O_RDWR) | O_CLOEXEC);
    if (fd < 0) RebuildFailed(Op, Path, errno);
    const bool ok = ::fsync(fd) == 0;
    const int err = errno;
    ::close(fd);
    if (!ok) RebuildFailed(Op, Path, err);
}

bool EndsWithAnyCase(const std::string &Name, const std::string &Tail)
{
    return Name.size() > Tail.size() && UpperCase(Name.substr(Name.size() - Tail.size())) == UpperCase(Tail);
}

// The process that writes a work file, from its name ("." table "." process "." kind); 0 when
// the name is no work file's.
long WriterOf(const std::string &Name)
{
    if (Name.size() < 2 || Name[0] != '.') return 0;
    const auto dot = Name.find_last_of('.');
    if (dot == 0 || dot == std::string::npos) return 0;
    const std::string kind = UpperCase(Name.substr(dot + 1));
    if (kind != "NEW" && kind != "TMP") return 0;
    const auto before = Name.find_last_of('.', dot - 1);
    if (before == 0 || before == std::string::npos) return 0;
    const std::string digits = Name.substr(before + 1, dot - before - 1);
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::strtol(digits.c_str(), nullptr, 10);
}

bool Runs(long Pid) { return ::kill(static_cast<pid_t>(Pid), 0) == 0 || errno != ESRCH; }

// A work file is held under an exclusive lock while it is written, and a table while it is
// open: a file that nobody holds is removed under our own lock.
bool RemoveUnheld(const std::string &Path)
{
    const int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    bool removed = false;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) removed = ::unlink(Path.c_str()) == 0;
    ::close(fd);
    return removed;
}

// The one rule for work files: one named by its writer is dead when that process no longer
// runs here AND nobody holds it (its writer may run in another process namespace, or on
// another host sharing the folder); one of the older names, when nobody holds it.
bool RemoveIfDead(const std::string &Folder, const std::string &Name)
{
    if (const long pid = WriterOf(Name); pid > 0) return !Runs(pid) && RemoveUnheld(Folder + "/" + Name);
    if (Name.size() > 1 && Name[0] == '.' && EndsWithAnyCase(Name, ".import")) return RemoveUnheld(Folder + "/" + Name);
    return false;
}

std::vector<std::string> NamesIn(const std::string &Folder)
{
    std::vector<std::string> names;
    if (DIR *dir = ::opendir(Folder.c_str())) {
        while (const dirent *e = ::readdir(dir)) names.emplace_back(e->d_name);
        ::closedir(dir);
    }
    return names;
}

} // namespace

std::string DbfWorkFileName(const std::string &path, const std::string &kind)
{
    return FolderOf(path) + "/." + NameOf(path) + "." + std::to_string(::getpid()) + "." + kind;
}

std::vector<std::string> RemoveDeadWorkFiles(const std::string &folder, const std::vector<std::string> &workTables)
{
    std::vector<std::string> removed;
    for (const auto &n : NamesIn(folder)) {
        bool gone = RemoveIfDead(folder, n);
        if (!gone && WriterOf(n) == 0)
            for (const auto &w : workTables)
                if (UpperCase(n) == UpperCase(w)) gone = RemoveUnheld(folder + "/" + n);
        if (gone) removed.push_back(n);
    }
    return removed;
}

void RemoveDeadWorkFilesOf(const std::string &table)
{
    const std::string folder = FolderOf(table);
    const std::string prefix = UpperCase("." + NameOf(table) + ".");
    for (const auto &n : NamesIn(folder))
        if (UpperCase(n).compare(0, prefix.size(), prefix) == 0 && WriterOf(n) > 0) RemoveIfDead(folder, n);
}

// ---------------------------------------------------------------------------------------------
// Rebuilding a table beside itself

std::string TLibraryRebuild::WorkFileFor(const std::string &LibraryFile) { return DbfWorkFileName(LibraryFile, "new"); }

namespace {

std::function<void(const char *)> StepHook;

void Step(const char *Name)
{
    if (StepHook) StepHook(Name);
}

// Copies From over To while holding To's lock, so that the copy is never an unheld work file.
void CopyHeld(const std::string &From, const std::string &To)
{
    const int in = ::open(From.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) RebuildFailed("Copy", From, errno);
    const int out = ::open(To.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        const int err = errno;
        ::close(in);
        RebuildFailed("Copy", To, err);
    }
    int err = ::flock(out, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
    char buf[1 << 16];
    while (err == 0) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) err = errno;
        if (n <= 0) break;
        for (ssize_t done = 0; done < n && err == 0;) {
            const ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
            if (w < 0 && errno != EINTR) err = errno;
            if (w > 0) done += w;
        }
    }
    ::close(in);
    // The lock goes with the descriptor; the work table takes its own as it opens.
    ::close(out);
    if (err != 0) RebuildFailed("Copy", From, err);
}

} // namespace

void TLibraryRebuild::SetStepHook(std::function<void(const char *Step)> Hook) { StepHook = std::move(Hook); }

TLibraryRebuild::TLibraryRebuild(TDbfTable &Library, bool FromCopy) : FLibrary(Library)
{
    FLibraryFile = FindFileAnyCase(Library.DbfFileName());
    if (FLibraryFile.empty()) FLibraryFile = Library.DbfFileName();
    FWorkFile = WorkFileFor(FLibraryFile);
    ::unlink(FWorkFile.c_str()); // one left by an earlier failure of this process
    try {
        // The table's file is current: the table layer writes every change through.
        if (FromCopy) CopyHeld(FLibraryFile, FWorkFile);
        Work.FieldList = Library.FieldList;
        Work.Tags = Library.Tags;
        Work.SetDbfFileName(FWorkFile);
        Work.SetActive(true);
    } catch (...) {
        Work.SetActive(false);
        ::unlink(FWorkFile.c_str());
        throw;
    }
}

TLibraryRebuild::~TLibraryRebuild()
{
    if (FDone) return;
    try {
        Work.SetActive(false);
    } catch (...) {
    }
    ::unlink(FWorkFile.c_str());
}

void TLibraryRebuild::PutInPlace()
{
    // The old table stays held until the new one, held by the work table, has its name: a
    // program that opens the table at any moment finds the old one in use, or the new one in
    // use, and never gets hold of the old one once it is replaced.
    Work.SyncFile("Sync");
    std::error_code ec;
    const auto perms = std::filesystem::status(FLibraryFile, ec).permissions();
    if (!ec) std::filesystem::permissions(FWorkFile, perms, ec);

    Step("before the rename");
    if (::rename(FWorkFile.c_str(), FLibraryFile.c_str()) != 0) RebuildFailed("Rename", FWorkFile, errno);
    FDone = true;
    Step("after the rename");
    SyncPath("Sync", FolderOf(FLibraryFile), true);
    // An index file beside the old table no longer describes the new one.
    const auto dot = FLibraryFile.find_last_of('.');
    const auto slash = FLibraryFile.find_last_of('/');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        RemoveFileAnyCase(FLibraryFile.substr(0, dot) + ".mdx");
    // The table lets the old file go and takes over the new one with its lock.
    FLibrary.TakeOverFile(Work, FLibraryFile);
    Step("in place");
}
