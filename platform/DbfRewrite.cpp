#include "DbfRewrite.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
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

// Copies From over To, holding To from the start: the copy is never an unheld work file,
// and a file of that name that another writer holds is left whole. Its descriptor, still
// holding it, is handed to the work table.
int CopyHeld(const std::string &From, const std::string &To)
{
    const int in = ::open(From.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) RewriteFailed("Copy", From, errno);
    const int out = OpenHeldWorkFile(To);
    if (out < 0) {
        const int err = errno;
        ::close(in);
        if (err == EWOULDBLOCK)
            throw EDbfError(TDbfErrorCode::Write, "Copy " + From + ": " + WorkFileError(To, err));
        RewriteFailed("Copy", To, err);
    }
    int err = ::ftruncate(out, 0) == 0 ? 0 : errno;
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
    if (err != 0) {
        // Ours, and still held: removed before it is let go.
        ::unlink(To.c_str());
        ::close(out);
        RewriteFailed("Copy", From, err);
    }
    return out;
}

} // namespace

std::string TTableRewrite::WorkFileFor(const std::string &TableFile) { return DbfWorkFileName(TableFile, "new"); }

void TTableRewrite::SetStepHook(std::function<void(const char *Step)> Hook) { StepHook = std::move(Hook); }

TTableRewrite::TTableRewrite(TDbfTable &Table, bool FromCopy, TTags Tags) : FTable(Table)
{
    FTableFile = FindFileAnyCase(Table.DbfFileName());
    if (FTableFile.empty()) FTableFile = Table.DbfFileName();
    FWorkFile = WorkFileFor(FTableFile);
    // One left by an earlier failure of this process goes; one that a writer of the same name
    // elsewhere holds (the same process number in another process namespace) stays, and
    // this rewrite is refused.
    RemoveUnheldFile(FWorkFile);
    try {
        Work.FieldList = Table.FieldList;
        if (Tags == TTags::Kept) Work.Tags = Table.Tags;
        Work.SetDbfFileName(FWorkFile);
        // The table's file is current: the table layer writes every change through.
        if (FromCopy) Work.OpenOnFile(CopyHeld(FTableFile, FWorkFile), FWorkFile);
        else Work.SetActive(true);
    } catch (...) {
        Work.SetActive(false);
        RemoveUnheldFile(FWorkFile);
        throw;
    }
}

TTableRewrite::~TTableRewrite()
{
    if (FDone) return;
    if (!Work.Active()) {
        RemoveUnheldFile(FWorkFile);
        return;
    }
    // Removed while the work table still holds it, so that nobody else's file of that name goes.
    ::unlink(FWorkFile.c_str());
    try {
        Work.SetActive(false);
    } catch (...) {
    }
}

void TTableRewrite::PutInPlace()
{
    // The old table stays held until the new one, held by the work table, has its name: a
    // program that opens the table at any moment finds the old one in use, or the new one in
    // use, and never gets hold of the old one once it is replaced.
    Work.RequireOpen("Sync");
    // The new file takes the old one's permissions, as a zap's or a pack's does.
    struct stat st{};
    if (FTable.FFd >= 0 && ::fstat(FTable.FFd, &st) == 0) ::fchmod(Work.FFd, st.st_mode & 07777);

    Step("before the rename");
    if (const char *failed = SyncAndRename(Work.FFd, FWorkFile, FTableFile)) RewriteFailed(failed, FWorkFile, errno);
    FDone = true;
    Step("after the rename");
    // An index file beside the old table no longer describes the new one.
    RemoveIndexFileOf(FTableFile);
    // The table lets the old file go and takes over the new one with its lock, before the
    // folder is made durable: a failure there is reported over a table open on its new file.
    FTable.TakeOverFile(Work, FTableFile);
    SyncFolder(FolderOf(FTableFile));
    Step("in place");
}
