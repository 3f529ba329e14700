// The data module: the one owner of the table components, pointed at the files of the
// Library folder by keyword. Every command opens what it needs with OpenTables and ends with
// CloseTables; no table stays open from one command to the next.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "DbfTable.h"
#include "FolderHold.h"

// The caption of the box in which the top of the program shows a table error
// (EDbfError::HaltText) before it closes the tables and ends.
inline constexpr const char *HaltedCaption = "Program halted.";

// The header records: the Main library's first record, and the calls library's import line.
inline constexpr const char *HeaderBells = "0";
inline constexpr const char *MethodLibraryHeader = "OV_Method_Library";
inline constexpr const char *CallsLibraryHeader = "OV_Calls_Library";

// The record layouts, in the table layer's form, and the tags of the tables that have them.
extern const std::vector<std::string> MethodFields;
extern const std::vector<std::string> CallFields;
extern const std::vector<std::string> OptionFields;
extern const std::vector<TDbfTag> MethodTags;
extern const std::vector<TDbfTag> CallTags;

// The folder of the running program, without a trailing separator.
std::string ProgramFolder();
// The Library folder beside the program: "Library", or an existing folder of that name in
// any letter case.
std::string DefaultLibraryFolder();

// The Library folder is held by another running copy of the program (of any user, with any
// temporary folder): this start must not touch it.
class ELibraryInUse : public std::runtime_error {
public:
    ELibraryInUse(const std::string &Folder, const std::string &Holder);
    std::string Folder;
    // What the copy that holds it wrote into the lock file (its HolderNote).
    std::string Holder;
};

// The lock file by which a running copy holds its Library folder.
inline constexpr const char *LibraryLockFile = ".Orvane3.lock";

class TfrmDataMod {
public:
    // Library is the folder of the tables; it is created when missing, so that the first run
    // on a fresh machine finds its tables made empty instead of halting. Work files left in it
    // by a process that no longer runs are removed, live ones left alone.
    //
    // HoldLibrary: the program's own data module holds the Library folder for its whole life,
    // before any table is touched, so that no other copy works on it meanwhile; HolderNote
    // goes into the lock file for such a copy to read. A folder held already throws
    // ELibraryInUse, with nothing touched.
    explicit TfrmDataMod(const std::string &Library = DefaultLibraryFolder(), bool HoldLibrary = false,
                         const std::string &HolderNote = "");

    // The hold on the Library folder, where one was asked for; first, so that it is let go
    // only after every table has closed.
    TFolderHold Hold;

    // In the order of declaration of the original module; the import work tables and the
    // second method library have no controls of their own.
    TDbfTable dbfMethods;
    TDbfTable dbfCalls;
    TDbfTable dbfOptions;
    TDbfTable dbfImportMeths;
    TDbfTable dbfTemp;
    TDbfTable dbfImportCalls;

    // The Library folder followed by a separator.
    std::string Folder;
    // Whether this start had to make the Library folder.
    bool FolderCreated = false;

    // Opens the table of every keyword that occurs in Tables ("MAIN,FIND_BUILD").
    void OpenTables(const std::string &Tables);
    void CloseTables();
    // The creation steps: the calls and options tables opened (created on a first run), the
    // import work tables pointed at their files and left closed.
    void frmDataModCreate();
};

extern TfrmDataMod *frmDataMod;
