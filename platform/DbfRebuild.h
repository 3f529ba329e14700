// Tables written whole beside themselves and put in place in one rename, and the work files
// that this leaves while it runs.
//
// A work file is hidden beside its table and carries the number of the process that writes
// it (".Methods.dbf.1234.new"), so that one left by a crash or a halt can be told from one in
// use: it is dead once that process no longer runs and nobody holds its lock.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "DbfTable.h"

// The work file of the given kind ("new", "tmp") beside Path, named by this process.
std::string DbfWorkFileName(const std::string &path, const std::string &kind);

// Removes from Folder every dead work file: one whose writing process no longer runs on this
// machine and that nobody holds locked (a work file is held while it is written), and each of
// the work tables named in WorkTables (file names, found in any letter case) that no process
// holds open. Returns the names of the files removed.
std::vector<std::string> RemoveDeadWorkFiles(const std::string &folder, const std::vector<std::string> &workTables = {});
// The same for the work files of one table (its zaps, packs and rebuilds).
void RemoveDeadWorkFilesOf(const std::string &table);

// A table rebuilt beside itself and put in its place whole: after a crash, a full disk or any
// other failure before PutInPlace the table is as it was, byte for byte; after it, the new
// table is there complete. The work file is removed again unless PutInPlace ran. The
// table's component stays open on the old table until PutInPlace.
class TLibraryRebuild {
public:
    // FromCopy: the work table starts as a copy of the table's file (deleted records and
    // all); otherwise it starts empty, made from the table's field list.
    TLibraryRebuild(TDbfTable &Library, bool FromCopy);
    ~TLibraryRebuild();
    TLibraryRebuild(const TLibraryRebuild &) = delete;
    TLibraryRebuild &operator=(const TLibraryRebuild &) = delete;

    // The new table, open, with the table's tags.
    TDbfTable Work;

    // Makes the work file durable and renames it over the table while both are held, makes
    // the folder durable, and leaves the table open on the new file (the work table closed).
    // A failure here is a table error.
    void PutInPlace();

    // Called at each step of PutInPlace with its name ("before the rename", "after the
    // rename", "in place"), for tests that look at the table from outside at that moment.
    static void SetStepHook(std::function<void(const char *Step)> Hook);

    // This process's work file beside a table file.
    static std::string WorkFileFor(const std::string &LibraryFile);

private:
    TDbfTable &FLibrary;
    std::string FLibraryFile;
    std::string FWorkFile;
    bool FDone = false;
};
