#include "DbfRewrite.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

[[noreturn]] void RewriteFailed(const char *Op, const std::string &File, int Err)
{
    throw EDbfError(TDbfErrorCode::Write, std::string(Op) + " " + File + ": " + std::strerror(Err));
}

std::function<void(const char *)> StepHook;

void Step(const char *Name)
{
    if (StepHook) StepHook(Name);
}

// Copies From over To while holding To's lock, so that the copy is never an unheld work file.
void CopyHeld(const std::string &From, const std::string &To)
{
    const int in = ::open(From.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) RewriteFailed("Copy", From, errno);
    const int out = ::open(To.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        const int err = errno;
        ::close(in);
        RewriteFailed("Copy", To, err);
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
    if (err != 0) RewriteFailed("Copy", From, err);
}

} // namespace

std::string TTableRewrite::WorkFileFor(const std::string &TableFile) { return DbfWorkFileName(TableFile, "new"); }

void TTableRewrite::SetStepHook(std::function<void(const char *Step)> Hook) { StepHook = std::move(Hook); }

TTableRewrite::TTableRewrite(TDbfTable &Table, bool FromCopy, TTags Tags) : FTable(Table)
{
    FTableFile = FindFileAnyCase(Table.DbfFileName());
    if (FTableFile.empty()) FTableFile = Table.DbfFileName();
    FWorkFile = WorkFileFor(FTableFile);
    ::unlink(FWorkFile.c_str()); // one left by an earlier failure of this process
    try {
        // The table's file is current: the table layer writes every change through.
        if (FromCopy) CopyHeld(FTableFile, FWorkFile);
        Work.FieldList = Table.FieldList;
        if (Tags == TTags::Kept) Work.Tags = Table.Tags;
        Work.SetDbfFileName(FWorkFile);
        Work.SetActive(true);
    } catch (...) {
        Work.SetActive(false);
        ::unlink(FWorkFile.c_str());
        throw;
    }
}

TTableRewrite::~TTableRewrite()
{
    if (FDone) return;
    try {
        Work.SetActive(false);
    } catch (...) {
    }
    ::unlink(FWorkFile.c_str());
}

void TTableRewrite::PutInPlace()
{
    // The old table stays held until the new one, held by the work table, has its name: a
    // program that opens the table at any moment finds the old one in use, or the new one in
    // use, and never gets hold of the old one once it is replaced.
    Work.RequireOpen("Sync");
    std::error_code ec;
    const auto perms = std::filesystem::status(FTableFile, ec).permissions();
    if (!ec) std::filesystem::permissions(FWorkFile, perms, ec);

    Step("before the rename");
    if (const char *failed = SyncAndRename(Work.FFd, FWorkFile, FTableFile)) RewriteFailed(failed, FWorkFile, errno);
    FDone = true;
    Step("after the rename");
    SyncFolder(FolderOf(FTableFile));
    // An index file beside the old table no longer describes the new one.
    const auto dot = FTableFile.find_last_of('.');
    const auto slash = FTableFile.find_last_of('/');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        RemoveFileAnyCase(FTableFile.substr(0, dot) + ".mdx");
    // The table lets the old file go and takes over the new one with its lock.
    FTable.TakeOverFile(Work, FTableFile);
    Step("in place");
}
