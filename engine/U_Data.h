// The data module: the one owner of the table components, pointed at the files of the
// Library folder by keyword. Every command opens what it needs with OpenTables and ends with
// CloseTables; no table stays open from one command to the next.
#pragma once

#include <string>
#include <vector>

#include "DbfTable.h"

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

class TfrmDataMod {
public:
    // Library is the folder of the tables; it is created when missing, so that the first run
    // on a fresh machine finds its tables made empty instead of halting. Work files left in it
    // by a process that no longer runs are removed, live ones left alone.
    explicit TfrmDataMod(const std::string &Library = DefaultLibraryFolder());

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
