#include "DbfDurable.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "DbfTable.h"
#include "Text.h"

namespace {

std::vector<std::string> NamesIn(const std::string &Folder)
{
    std::vector<std::string> names;
    if (DIR *dir = ::opendir(Folder.c_str())) {
        while (const dirent *e = ::readdir(dir)) names.emplace_back(e->d_name);
        ::closedir(dir);
    }
    return names;
}

// The names of a folder's files that match Name in any letter case.
std::vector<std::string> MatchesAnyCase(const std::string &folder, const std::string &name)
{
    std::vector<std::string> out;
    for (const auto &n : NamesIn(folder))
        if (SameName(n, name)) out.push_back(n);
    std::sort(out.begin(), out.end());
    return out;
}

bool EndsWithAnyCase(const std::string &Name, const std::string &Tail)
{
    return Name.size() > Tail.size() && SameName(Name.substr(Name.size() - Tail.size()), Tail);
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

// The one rule for work files: one named by its writer is dead when that process no longer
// runs here AND nobody holds it (its writer may run in another process namespace, or on
// another host sharing the folder); one of the older names, when nobody holds it.
bool RemoveIfDead(const std::string &Folder, const std::string &Name)
{
    if (const long pid = WriterOf(Name); pid > 0) return !Runs(pid) && RemoveUnheldFile(Folder + "/" + Name);
    if (Name.size() > 1 && Name[0] == '.' && EndsWithAnyCase(Name, ".import")) return RemoveUnheldFile(Folder + "/" + Name);
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Holding a file

bool StillNamed(int fd, const std::string &path)
{
    struct stat held{}, named{};
    return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
           held.st_dev == named.st_dev;
}

TNamedHold HoldNamed(int fd, const std::string &path)
{
    switch (HoldFile(fd)) {
    case THold::Held: break;
    case THold::InUse: return TNamedHold::InUse;
    case THold::Failed: return TNamedHold::Failed;
    }
    return StillNamed(fd, path) ? TNamedHold::Held : TNamedHold::Replaced;
}

std::string WorkFileError(const std::string &Work, int err)
{
    if (err == EWOULDBLOCK) return "its work file " + Work + " is in use by another program";
    return std::strerror(err);
}

THold HoldFile(int fd)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK ? THold::InUse : THold::Failed;
    const int access = ::fcntl(fd, F_GETFL);
    if (access < 0) {
        const int err = errno;
        ::flock(fd, LOCK_UN);
        errno = err;
        return THold::Failed;
    }
    struct flock whole{};
    // A write lock needs a file open for writing; a read lock conflicts with every other
    // program's write lock all the same.
    whole.l_type = (access & O_ACCMODE) == O_RDONLY ? F_RDLCK : F_WRLCK;
    whole.l_whence = SEEK_SET;
    whole.l_start = 0;
    whole.l_len = 0; // to the end of the file, however far it grows
    whole.l_pid = 0;
    if (::fcntl(fd, F_OFD_SETLK, &whole) == 0) return THold::Held;
    const int err = errno;
    // No record locks here (a kernel or file system that keeps none): nobody can hold the
    // file by one either, and the flock holds it as it always has.
    if (err == EINVAL || err == ENOLCK || err == EOPNOTSUPP || err == ENOTSUP) return THold::Held;
    ::flock(fd, LOCK_UN);
    errno = err;
    return err == EAGAIN || err == EACCES || err == EWOULDBLOCK ? THold::InUse : THold::Failed;
}

// ---------------------------------------------------------------------------------------------
// Files found in any letter case

std::string FolderOf(const std::string &path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string &path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FindFileAnyCase(const std::string &path)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0) return path;
    const auto names = MatchesAnyCase(FolderOf(path), NameOf(path));
    return names.empty() ? std::string() : FolderOf(path) + "/" + names.front();
}

bool RemoveFileAnyCase(const std::string &path)
{
    bool removed = false;
    for (const auto &n : MatchesAnyCase(FolderOf(path), NameOf(path)))
        if (::unlink((FolderOf(path) + "/" + n).c_str()) == 0) removed = true;
    return removed;
}

void RemoveIndexFileOf(const std::string &table)
{
    const auto dot = table.find_last_of('.');
    const auto slash = table.find_last_of('/');
    const bool extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    RemoveFileAnyCase((extension ? table.substr(0, dot) : table) + ".mdx");
}

// ---------------------------------------------------------------------------------------------
// Work files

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
                if (SameName(n, w)) gone = RemoveUnheldFile(folder + "/" + n);
        if (gone) removed.push_back(n);
    }
    return removed;
}

bool RemoveUnheldFile(const std::string &path)
{
    // Opened for writing where it may be, so that a reader's lock holds it too; never through
    // a link, and never waiting on a pipe.
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    // Once held, it must still be the file of that name: a writer may have replaced it.
    const bool removed = HoldNamed(fd, path) == TNamedHold::Held && ::unlink(path.c_str()) == 0;
    ::close(fd);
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
// Writing durably

bool WriteFully(int fd, const char *p, size_t size, uint64_t offset)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, p, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

int OpenHeldWorkFile(const std::string &path)
{
    // Nothing is truncated before the file is held: a writer of the same name elsewhere (the
    // same process number in another process namespace, on a folder both share) keeps its file.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) return -1;
        const TNamedHold hold = HoldNamed(fd, path);
        if (hold == TNamedHold::Held) return fd;
        const int err = errno;
        ::close(fd);
        if (hold == TNamedHold::InUse) {
            errno = EWOULDBLOCK;
            return -1;
        }
        if (hold == TNamedHold::Failed) {
            errno = err;
            return -1;
        }
        // Removed or replaced between our opening and our hold: open the file it names now.
    }
    errno = EWOULDBLOCK;
    return -1;
}

int WriteWorkFile(const std::string &path, const char *data, size_t size, const mode_t *mode)
{
    const int fd = OpenHeldWorkFile(path);
    if (fd < 0) return -1;
    if (mode) ::fchmod(fd, *mode);
    if (::ftruncate(fd, 0) == 0 && WriteFully(fd, data, size, 0) && ::fsync(fd) == 0) return fd;
    const int err = errno;
    // Ours, and still held: removed before it is let go.
    ::unlink(path.c_str());
    ::close(fd);
    errno = err;
    return -1;
}

const char *SyncAndRename(int fd, const std::string &work, const std::string &target)
{
    if (::fsync(fd) != 0) return "Sync";
    if (::rename(work.c_str(), target.c_str()) != 0) return "Rename";
    return nullptr;
}

void SyncFolder(const std::string &folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw EDbfError(TDbfErrorCode::Write, "Sync " + folder + ": " + std::strerror(errno));
    const bool ok = ::fsync(fd) == 0;
    const int err = errno;
    ::close(fd);
    if (!ok) throw EDbfError(TDbfErrorCode::Write, "Sync " + folder + ": " + std::strerror(err));
}
