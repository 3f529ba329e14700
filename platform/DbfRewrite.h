// A table rewritten whole beside itself and put in its place in one rename: the imports'
// libraries, the options save and the Method Find library of the search.
#pragma once

#include <functional>
#include <string>

#include "DbfDurable.h"
#include "DbfTable.h"

// After a crash, a full disk or any other failure before PutInPlace the table is as it was,
// byte for byte; after it, the new table is there complete. The work file is removed again
// unless PutInPlace ran. The table's component stays open on the old table until PutInPlace.
class TTableRewrite {
public:
    enum class TTags {
        Kept, // the work table has the table's tags, kept up as it is written
        None, // it has none (a table only appended to): the tags are built once it is in place
    };

    // FromCopy: the work table starts as a copy of the table's file (deleted records and
    // all); otherwise it starts empty, made from the table's field list.
    TTableRewrite(TDbfTable &Table, bool FromCopy, TTags Tags = TTags::Kept);
    ~TTableRewrite();
    TTableRewrite(const TTableRewrite &) = delete;
    TTableRewrite &operator=(const TTableRewrite &) = delete;

    // The new table, open.
    TDbfTable Work;

    // Makes the work file durable and renames it over the table while both are held, leaves
    // the table open on the new file (the work table closed), with the table's own tags, and
    // makes the folder durable. A failure here is a table error; one of the folder's sync
    // comes with the table already open on its new file.
    void PutInPlace();

    // This process's work file beside a table file.
    static std::string WorkFileFor(const std::string &TableFile);

    // Called at each step of PutInPlace with its name ("before the rename", "after the
    // rename", "in place"), for tests that look at the table from outside at that moment.
    static void SetStepHook(std::function<void(const char *Step)> Hook);

private:
    TDbfTable &FTable;
    std::string FTableFile;
    std::string FWorkFile;
    bool FDone = false;
};
