// What keeps a table whole on disk, for the table layer and the rewrite beside a table: the
// files of a folder found in any letter case, the work files written beside a table (their
// names, and the one rule by which a dead one is removed), the fsync-and-rename that puts a
// work file in place, and the sync of a folder.
//
// A work file is hidden beside its table and carries the number of the process that writes
// it (".Methods.dbf.1234.new"), and it is held (HoldFile) while it is written, so that one
// left by a crash or a halt can be told from one in use: it is dead once that process no
// longer runs and nobody holds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

// How a table or a work file is held for exclusive use: with flock, and with an
// open-file-description lock (fcntl F_OFD_SETLK, a write lock on the whole file, or a read
// lock where the file is open for reading only). On Linux flock and POSIX record locks do not
// see each other, and other programs use either: most dBase and xBase programs, and Samba for
// a shared folder, lock with fcntl or lockf. Held both ways, the file is seen as held by
// every kind of locker, and a file that another program holds by either kind is in use.
// Both locks belong to the open file, so they pass with its descriptor and end when it is
// closed. Where the file system keeps no record locks at all, the flock alone holds it.
enum class THold {
    Held,   // this descriptor holds the file
    InUse,  // another open of the file (here or in another program) holds it; nothing taken
    Failed, // neither; errno set
};
THold HoldFile(int fd);
// Whether the descriptor is open on the file that Path names now: not on one unlinked, or
// renamed over (a zap or pack elsewhere), since it was opened.
bool StillNamed(int fd, const std::string &path);
// Holds the file (HoldFile) and makes sure it is still the file that Path names (a zap or
// pack elsewhere may have renamed a new file over the one opened); Replaced where it is not,
// in which case the file it names now is the one to open. errno is set where it Failed.
enum class TNamedHold { Held, InUse, Replaced, Failed };
TNamedHold HoldNamed(int fd, const std::string &path);
// Why the work file Work could not be written (err from its opening), for an error's detail.
std::string WorkFileError(const std::string &Work, int err);

// Removes every file in Path's folder whose name matches Path's name in any letter case
// (an index or a work table left by another tool); true when one was removed. A file that
// is not there is passed over.
bool RemoveFileAnyCase(const std::string &path);
// Path itself when it exists, else the file of that name in any letter case in its folder,
// else empty.
std::string FindFileAnyCase(const std::string &path);
// Removes the index file beside a table (its name with ".mdx" for its extension, in any
// letter case), which no longer describes the table once it is changed or replaced.
void RemoveIndexFileOf(const std::string &table);
// The folder a file's path names ("." for a bare name) and the file's name in it.
std::string FolderOf(const std::string &path);
std::string NameOf(const std::string &path);

// The work file of the given kind ("new", "tmp") beside Path, named by this process.
std::string DbfWorkFileName(const std::string &path, const std::string &kind);

// Removes from Folder every dead work file, and each of the work tables named in WorkTables
// (file names, found in any letter case) that no process holds open. Returns the names of the
// files removed.
std::vector<std::string> RemoveDeadWorkFiles(const std::string &folder, const std::vector<std::string> &workTables = {});
// The same for the work files of one table (its zaps, packs and rewrites).
void RemoveDeadWorkFilesOf(const std::string &table);
// Removes Path when nobody holds it, under a hold of our own so that no writer takes it
// meanwhile; true when it was removed. A file held by anyone, or one that cannot be opened,
// stays as it is.
bool RemoveUnheldFile(const std::string &path);
// Opens the work file at Path (making it where it is missing) and holds it, before anything
// is changed in it: a file of that name that another writer holds is left whole, and -1 is
// returned with errno EWOULDBLOCK. Its descriptor, or -1 (errno set).
int OpenHeldWorkFile(const std::string &path);

// Writes Size bytes at Offset whole, through interruptions; false (errno set) when it fails.
bool WriteFully(int fd, const char *p, size_t size, uint64_t offset);
// Makes a work file at Path holding Data, held (OpenHeldWorkFile) and durable: its
// descriptor, or -1 (errno set, nothing of ours left behind; a file of that name that another
// writer holds is left as it was, errno EWOULDBLOCK). Mode, where given, is its permissions
// exactly; otherwise it is made as any new file (0644 within the umask).
int WriteWorkFile(const std::string &path, const char *data, size_t size, const mode_t *mode = nullptr);
// The fsync-and-rename sequence: the work file open as Fd made durable and renamed over
// Target; null when it is done, else the step that failed ("Sync", "Rename"), errno set. The
// folder is then made durable with SyncFolder.
const char *SyncAndRename(int fd, const std::string &work, const std::string &target);
// Makes a folder's entries (a rename, a new link) durable; a failure is a table error (Write),
// for the change may not last.
void SyncFolder(const std::string &folder);
