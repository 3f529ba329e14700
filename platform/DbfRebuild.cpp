#include "DbfRebuild.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>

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

// A table is open under an exclusive lock; a file that nobody holds is removed under ours.
bool RemoveUnheld(const std::string &Path)
{
    const int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    bool removed = false;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) removed = ::unlink(Path.c_str()) == 0;
    ::close(fd);
    return removed;
}

} // namespace

std::string DbfWorkFileName(const std::string &path, const std::string &kind)
{
    return FolderOf(path) + "/." + NameOf(path) + "." + std::to_string(::getpid()) + "." + kind;
}

std::vector<std::string> RemoveDeadWorkFiles(const std::string &folder, const std::vector<std::string> &workTables)
{
    std::vector<std::string> names;
    if (DIR *dir = ::opendir(folder.c_str())) {
        while (const dirent *e = ::readdir(dir)) names.emplace_back(e->d_name);
        ::closedir(dir);
    }
    std::vector<std::string> removed;
    for (const auto &n : names) {
        const std::string path = folder + "/" + n;
        bool gone = false;
        if (const long pid = WriterOf(n); pid > 0) {
            gone = !Runs(pid) && ::unlink(path.c_str()) == 0;
        } else if (n.size() > 1 && n[0] == '.' && EndsWithAnyCase(n, ".import")) {
            // The name of a library's work file before it carried its writer: held open
            // while in use.
            gone = RemoveUnheld(path);
        } else {
            for (const auto &w : workTables)
                if (UpperCase(n) == UpperCase(w)) gone = RemoveUnheld(path);
        }
        if (gone) removed.push_back(n);
    }
    return removed;
}

// ---------------------------------------------------------------------------------------------
// Rebuilding a table beside itself

std::string TLibraryRebuild::WorkFileFor(const std::string &LibraryFile) { return DbfWorkFileName(LibraryFile, "new"); }

TLibraryRebuild::TLibraryRebuild(TDbfTable &Library, bool FromCopy) : FLibrary(Library)
{
    FLibraryFile = FindFileAnyCase(Library.DbfFileName());
    if (FLibraryFile.empty()) FLibraryFile = Library.DbfFileName();
    FWorkFile = WorkFileFor(FLibraryFile);
    ::unlink(FWorkFile.c_str()); // one left by an earlier failure of this process
    try {
        if (FromCopy) {
            // The table's file is current: the table layer writes every change through.
            std::error_code ec;
            std::filesystem::copy_file(FLibraryFile, FWorkFile, std::filesystem::copy_options::overwrite_existing, ec);
            if (ec) RebuildFailed("Copy", FLibraryFile, ec.value());
        }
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
    Work.SetActive(false);
    SyncPath("Sync", FWorkFile, false);
    std::error_code ec;
    const auto perms = std::filesystem::status(FLibraryFile, ec).permissions();
    if (!ec) std::filesystem::permissions(FWorkFile, perms, ec);

    FLibrary.SetActive(false);
    if (::rename(FWorkFile.c_str(), FLibraryFile.c_str()) != 0) {
        const int err = errno;
        FLibrary.SetActive(true);
        RebuildFailed("Rename", FWorkFile, err);
    }
    FDone = true;
    SyncPath("Sync", FolderOf(FLibraryFile), true);
    // An index file beside the old table no longer describes the new one.
    const auto dot = FLibraryFile.find_last_of('.');
    const auto slash = FLibraryFile.find_last_of('/');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        RemoveFileAnyCase(FLibraryFile.substr(0, dot) + ".mdx");
    FLibrary.SetActive(true);
}
