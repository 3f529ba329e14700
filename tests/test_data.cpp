// The data module: the first run on an empty machine, opening by keyword, closing, and the
// layouts and tags of the Library tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "U_Data.h"
#include "dbf_support.h"

namespace {

bool Exists(const std::string &path) { return std::filesystem::exists(path); }

std::vector<std::pair<std::string, int>> Layout(const TDbfTable &t)
{
    std::vector<std::pair<std::string, int>> out;
    for (const auto &f : t.Fields()) out.push_back({f.Name, f.Width});
    return out;
}

} // namespace

TEST(DataModule, FirstRunMakesTheFolderAndTheCallsAndOptionsTables)
{
    TempFolder dir;
    const std::string library = dir / "Library";
    TfrmDataMod dm(library);
    EXPECT_TRUE(dm.FolderCreated);
    EXPECT_EQ(dm.Folder, library + "/");
    EXPECT_TRUE(dm.dbfCalls.Active());
    EXPECT_TRUE(dm.dbfOptions.Active());
    EXPECT_TRUE(Exists(library + "/Calls.dbf"));
    EXPECT_TRUE(Exists(library + "/Options.dbf"));
    EXPECT_EQ(dm.dbfCalls.RecordCount(), 0);
    // The import work tables are pointed at their files but left closed and uncreated.
    EXPECT_FALSE(dm.dbfImportMeths.Active());
    EXPECT_FALSE(dm.dbfImportCalls.Active());
    EXPECT_EQ(dm.dbfImportMeths.DbfFileName(), library + "/ImpMeths.dbf");
    EXPECT_EQ(dm.dbfImportCalls.DbfFileName(), library + "/ImpCalls.dbf");
    EXPECT_FALSE(Exists(library + "/ImpMeths.dbf"));
    EXPECT_EQ(dm.dbfMethods.DbfFileName(), "");
    EXPECT_EQ(dm.dbfTemp.DbfFileName(), "");
    EXPECT_FALSE(dm.dbfCalls.ControlsDisabled());

    dm.CloseTables();
    EXPECT_FALSE(dm.dbfCalls.Active());
    EXPECT_FALSE(dm.dbfOptions.Active());
    dm.CloseTables(); // closing closed tables does nothing
    // No index file is ever written.
    for (const auto &e : std::filesystem::directory_iterator(library)) EXPECT_NE(e.path().extension(), ".mdx") << e.path();
}

TEST(DataModule, AnExistingFolderIsUsedAsItIs)
{
    TempFolder dir;
    TfrmDataMod dm(dir.Path + "/");
    EXPECT_FALSE(dm.FolderCreated);
    EXPECT_EQ(dm.Folder, dir.Path + "/");
}

TEST(DataModule, EachKeywordOpensItsTable)
{
    TempFolder dir;
    TfrmDataMod dm(dir.Path);
    dm.CloseTables();
    struct Case {
        const char *keyword;
        TDbfTable TfrmDataMod::*component;
        const char *file;
    } cases[] = {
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
    for (const auto &c : cases) {
        dm.OpenTables(c.keyword);
        const TDbfTable &t = dm.*c.component;
        EXPECT_TRUE(t.Active()) << c.keyword;
        EXPECT_EQ(t.DbfFileName(), dm.Folder + c.file) << c.keyword;
        EXPECT_TRUE(Exists(dm.Folder + c.file)) << c.keyword;
        dm.CloseTables();
    }
}

TEST(DataModule, KeywordsCombineAndALaterOneRepointsItsComponent)
{
    TempFolder dir;
    TfrmDataMod dm(dir.Path);
    dm.CloseTables();

    dm.OpenTables("");
    for (const TDbfTable *t : {&dm.dbfMethods, &dm.dbfCalls, &dm.dbfOptions, &dm.dbfTemp, &dm.dbfImportMeths, &dm.dbfImportCalls})
        EXPECT_FALSE(t->Active());

    dm.OpenTables("MAIN,FIND_BUILD");
    EXPECT_EQ(dm.dbfMethods.DbfFileName(), dm.Folder + "Methods.dbf");
    EXPECT_EQ(dm.dbfTemp.DbfFileName(), dm.Folder + "Find_Lib.dbf");
    EXPECT_TRUE(dm.dbfMethods.Active());
    EXPECT_TRUE(dm.dbfTemp.Active());

    // Put a record in Find_Lib so that keeping it open is visible.
    dm.dbfTemp.ClearRecord();
    dm.dbfTemp.SetField("bells", "8");
    dm.dbfTemp.SetField("name", "Found");
    dm.dbfTemp.AppendRec();

    dm.OpenTables("PERSONAL");
    EXPECT_EQ(dm.dbfMethods.DbfFileName(), dm.Folder + "My_Lib.dbf");
    EXPECT_TRUE(dm.dbfMethods.Active());
    EXPECT_TRUE(dm.dbfTemp.Active());
    EXPECT_EQ(dm.dbfTemp.RecNo(), 1);
    EXPECT_EQ(dm.dbfTemp.DbfFileName(), dm.Folder + "Find_Lib.dbf");
    dm.CloseTables();

    // "IMPORTCALLS" holds "CALLS": both the calls table and its work table open.
    dm.OpenTables("IMPORTCALLS");
    EXPECT_TRUE(dm.dbfCalls.Active());
    EXPECT_TRUE(dm.dbfImportCalls.Active());
    EXPECT_FALSE(dm.dbfOptions.Active());
    dm.CloseTables();

    dm.OpenTables("MAIN,MYLIB_CHECK,IMPORTMETHS");
    EXPECT_EQ(dm.dbfMethods.DbfFileName(), dm.Folder + "Methods.dbf");
    EXPECT_EQ(dm.dbfTemp.DbfFileName(), dm.Folder + "My_Lib.dbf");
    EXPECT_TRUE(dm.dbfImportMeths.Active());
    EXPECT_FALSE(dm.dbfCalls.Active());
    dm.CloseTables();
}

TEST(DataModule, TablesHaveTheLibraryLayoutsAndTags)
{
    TempFolder dir;
    TfrmDataMod dm(dir.Path);
    dm.OpenTables("MAIN,CALLS,OPTIONS,IMPORTMETHS,IMPORTCALLS");
    const std::vector<std::pair<std::string, int>> method = {{"BELLS", 2}, {"NAME", 60}, {"PLACES", 98}, {"GROUP", 2}};
    const std::vector<std::pair<std::string, int>> call = {{"BELLS", 2}, {"CALL_REF", 2}, {"NAME", 20}, {"PLACES", 20}, {"LINES", 10}};
    EXPECT_EQ(Layout(dm.dbfMethods), method);
    EXPECT_EQ(Layout(dm.dbfImportMeths), method);
    EXPECT_EQ(Layout(dm.dbfCalls), call);
    EXPECT_EQ(Layout(dm.dbfImportCalls), call);
    EXPECT_EQ(Layout(dm.dbfOptions), (std::vector<std::pair<std::string, int>>{{"OPTION", 15}, {"VALUE", 30}}));

    const std::pair<const char *, int> methodTags[] = {{"NAME", 62}, {"PLACES", 100}, {"GRPNAME", 64}, {"GRPPLACES", 100}};
    for (const auto &[tag, length] : methodTags) {
        dm.dbfMethods.SetOrderToTag(tag);
        EXPECT_EQ(dm.dbfMethods.KeyLength(), length) << tag;
    }
    dm.dbfCalls.SetOrderToTag("REF");
    EXPECT_EQ(dm.dbfCalls.KeyLength(), 4);
    dm.dbfCalls.SetOrderToTag("NAME");
    EXPECT_EQ(dm.dbfCalls.KeyLength(), 22);
    for (TDbfTable *t : {&dm.dbfOptions, &dm.dbfImportMeths, &dm.dbfImportCalls})
        EXPECT_THROW(t->SetOrderToTag("NAME"), EDbfError);

    // The calls header line comes first in REF order.
    for (const auto &row : std::vector<std::vector<std::string>>{{"8 ", "01", "Bob"}, {HeaderBells, "", CallsLibraryHeader}}) {
        dm.dbfCalls.ClearRecord();
        dm.dbfCalls.SetField("Bells", row[0]);
        dm.dbfCalls.SetField("Call_Ref", row[1]);
        dm.dbfCalls.SetField("Name", row[2]);
        dm.dbfCalls.AppendRec();
    }
    dm.dbfCalls.SetOrderToTag("REF");
    dm.dbfCalls.First();
    EXPECT_EQ(dm.dbfCalls.RecNo(), 2);
    dm.CloseTables();
}

TEST(DataModule, TablesAreFoundInAnyLetterCaseAndMissingIndexFilesDoNotMatter)
{
    TempFolder dir;
    {
        TDbfTable t;
        t.FieldList = MethodFields;
        t.SetDbfFileName(dir / "METHODS.DBF");
        t.SetActive(true);
        t.ClearRecord();
        t.SetField("bells", HeaderBells);
        t.SetField("name", MethodLibraryHeader);
        t.AppendRec();
    }
    TfrmDataMod dm(dir.Path);
    // The re-index command deletes the index files first; that none is there is no matter.
    EXPECT_FALSE(RemoveFileAnyCase(dm.Folder + "Methods.mdx"));
    dm.OpenTables("MAIN");
    EXPECT_EQ(dm.dbfMethods.RecordCount(), 1);
    dm.dbfMethods.SetOrderToTag("NAME");
    EXPECT_TRUE(dm.dbfMethods.FindExact("0 OV_METHOD_LIBRARY"));
    dm.dbfMethods.Pack();
    dm.CloseTables();
    EXPECT_FALSE(Exists(dm.Folder + "Methods.dbf"));
}

TEST(DataModule, ASecondCopyOnTheSameLibraryGetsATableError)
{
    TempFolder dir;
    TfrmDataMod first(dir.Path);
    try {
        TfrmDataMod second(dir.Path);
        ADD_FAILURE() << "a second data module opened the tables";
    } catch (const EDbfError &e) {
        EXPECT_EQ(e.Code, TDbfErrorCode::InUse);
        EXPECT_NE(e.Context.find("Calls.dbf"), std::string::npos) << e.Context;
    }
    // The first is untouched.
    EXPECT_TRUE(first.dbfCalls.Active());
}

TEST(DataModule, AFolderThatCannotBeMadeGivesATableError)
{
    TempFolder dir;
    WriteBytes(dir / "file", "not a folder");
    EXPECT_THROW(TfrmDataMod(dir / "file/Library"), EDbfError);
}

TEST(DataModule, DefaultFolderIsBesideTheProgram)
{
    EXPECT_EQ(DefaultLibraryFolder(), ProgramFolder() + "/Library");
    EXPECT_TRUE(std::filesystem::exists(ProgramFolder() + "/test_data"));
}
