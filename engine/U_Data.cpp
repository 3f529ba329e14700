#include "U_Data.h"

#include <filesystem>
#include <system_error>

#include "DbfDurable.h"

TfrmDataMod *frmDataMod = nullptr;

const std::vector<std::string> MethodFields = {"bells, C, 2, 0", "name, C, 60, 0", "places, C, 98, 0", "group, C, 2, 0"};
const std::vector<std::string> CallFields = {"bells, C, 2, 0", "call_ref, C, 2, 0", "name, C, 20, 0", "places, C, 20, 0",
                                             "lines, C, 10, 0"};
const std::vector<std::string> OptionFields = {"option, C, 15, 0", "value, C, 30, 0"};
// Names and places upper-cased in the method tags, so that seeks ignore letter case; the
// calls tags keep the case as stored.
const std::vector<TDbfTag> MethodTags = {
    {"NAME", "bells + Upper(name)"},
    {"PLACES", "bells + Upper(places)"},
    {"GRPNAME", "bells + Upper(group + name)"},
    {"GRPPLACES", "bells + Upper(left(group + places,98))"},
};
const std::vector<TDbfTag> CallTags = {
    {"REF", "Bells + Call_Ref"},
    {"NAME", "Bells + Name"},
};

std::string ProgramFolder()
{
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return ".";
    return exe.parent_path().string();
}

std::string DefaultLibraryFolder()
{
    const std::string beside = ProgramFolder() + "/Library";
    const std::string found = FindFileAnyCase(beside);
    return found.empty() ? beside : found;
}

namespace {

struct Keyword {
    const char *Word;
    TDbfTable TfrmDataMod::*Component;
    const char *File;
};

// In this order: a component named by two keywords ends on the later one's file.
const Keyword Keywords[] = {
    {"MAIN", &TfrmDataMod::dbfMethods, "Methods.dbf"},
    {"PERSONAL", &TfrmDataMod::dbfMethods, "My_Lib.dbf"},
    {"FIND_LIB", &TfrmDataMod::dbfMethods, "Find_Lib.dbf"},
    {"CALLS", &TfrmDataMod::dbfCalls, "Calls.dbf"},
    {"OPTIONS", &TfrmDataMod::dbfOptions, "Options.dbf"},
    {"FIND_BUILD", &TfrmDataMod::dbfTemp, "Find_Lib.dbf"},
    {"MYLIB_CHECK", &TfrmDataMod::dbfTemp, "My_Lib.dbf"},
    {"IMPORTMETHS", &TfrmDataMod::dbfImportMeths, "ImpMeths.dbf"},
    {"IMPORTCALLS", &TfrmDataMod::dbfImportCalls, "ImpCalls.dbf"},
};

void Layout(TDbfTable &t, const std::vector<std::string> &fields, const std::vector<TDbfTag> &tags)
{
    t.FieldList = fields;
    t.Tags = tags;
}

} // namespace

ELibraryInUse::ELibraryInUse(const std::string &Folder, const std::string &Holder)
    : std::runtime_error("The Library folder " + Folder + " is in use by another copy of the program"), Folder(Folder),
      Holder(Holder)
{
}

TfrmDataMod::TfrmDataMod(const std::string &Library, bool HoldLibrary, const std::string &HolderNote)
{
    std::string folder = Library;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    std::error_code ec;
    if (!std::filesystem::exists(folder, ec)) {
        // A failure here shows as the table error of the first opening, which names the file.
        FolderCreated = std::filesystem::create_directories(folder, ec);
    }
    Folder = folder + "/";
    // Where no lock file can be made (a read-only folder), the tables' own locks still keep
    // two programs off one table, and the first write says what is wrong.
    if (HoldLibrary && Hold.Take(folder, LibraryLockFile, HolderNote) == TFolderHold::TResult::InUse)
        throw ELibraryInUse(folder, Hold.Holder());
    // What a crash or a halt left half-written: the work files of a rewrite or a zap whose
    // process has gone, and import work tables that no dialog holds open.
    RemoveDeadWorkFiles(folder, {"ImpMeths.dbf", "ImpCalls.dbf"});

    Layout(dbfMethods, MethodFields, MethodTags);
    Layout(dbfCalls, CallFields, CallTags);
    Layout(dbfOptions, OptionFields, {});
    Layout(dbfImportMeths, MethodFields, {});
    Layout(dbfTemp, MethodFields, MethodTags);
    Layout(dbfImportCalls, CallFields, {});

    frmDataModCreate();
}

void TfrmDataMod::frmDataModCreate()
{
    auto point = [&](TDbfTable &t, const char *file, bool open) {
        t.DisableControls();
        t.SetActive(false);
        t.SetDbfFileName(Folder + file);
        if (open) t.SetActive(true);
        t.EnableControls();
    };
    point(dbfCalls, "Calls.dbf", true);
    point(dbfOptions, "Options.dbf", true);
    point(dbfImportMeths, "ImpMeths.dbf", false);
    point(dbfImportCalls, "ImpCalls.dbf", false);
}

void TfrmDataMod::OpenTables(const std::string &Tables)
{
    for (const auto &k : Keywords) {
        if (Tables.find(k.Word) == std::string::npos) continue;
        TDbfTable &t = this->*k.Component;
        const std::string path = Folder + k.File;
        if (t.DbfFileName() != path) {
            t.SetActive(false);
            t.SetDbfFileName(path);
        }
        t.SetActive(true);
    }
}

void TfrmDataMod::CloseTables()
{
    dbfMethods.SetActive(false);
    dbfCalls.SetActive(false);
    dbfOptions.SetActive(false);
    dbfTemp.SetActive(false);
    dbfImportMeths.SetActive(false);
    dbfImportCalls.SetActive(false);
}
