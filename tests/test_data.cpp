// The data module: the first run on an empty machine, opening by keyword, closing, and the
// layouts and tags of the Library tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "DbfRewrite.h"
#include "U_Data.h"
#include "LockedElsewhere.h"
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

// ---------------------------------------------------------------------------------------------
// After a crash

namespace {

// A table of the Library holding Count records, written through the data module.
void Fill(TfrmDataMod &dm, const std::string &keyword, TDbfTable &t, int count)
{
    dm.OpenTables(keyword);
    for (int i = 0; i < count; ++i) {
        t.ClearRecord();
        t.SetField(t.Fields()[0].Name, std::to_string(i % 100));
        t.SetField(t.Fields()[1].Name, std::to_string(i));
        t.AppendRec();
    }
    dm.CloseTables();
}

// The number of a process that has ended, as a work file left by a crash carries it.
pid_t AnEndedProcess()
{
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    return gone;
}

// A Library whose Main library holds five records.
void MainOfFive(const TempFolder &dir)
{
    TfrmDataMod dm(dir.Path);
    dm.CloseTables();
    Fill(dm, "MAIN", dm.dbfMethods, 5);
}

} // namespace

// Appends that a power failure took back leave a header that counts more records than the file
// holds. The table opens repaired to the records it holds, wherever it is opened, and the user
// is told once which table it was and what it holds now.
TEST(DataModule, ATableThatLostAppendsIsRepairedAndToldOnce)
{
    struct Case {
        const char *file, *keyword;
        TDbfTable TfrmDataMod::*table;
        uint32_t ahead;
        bool torn;
    } cases[] = {
        {"Options.dbf", "OPTIONS", &TfrmDataMod::dbfOptions, 1, false},
        {"Options.dbf", "OPTIONS", &TfrmDataMod::dbfOptions, 1, true},
        {"Options.dbf", "OPTIONS", &TfrmDataMod::dbfOptions, 30, true},
        {"Calls.dbf", "CALLS", &TfrmDataMod::dbfCalls, 1, false},
        {"Calls.dbf", "CALLS", &TfrmDataMod::dbfCalls, 500, false},
        {"Calls.dbf", "CALLS", &TfrmDataMod::dbfCalls, 2, true},
        {"Methods.dbf", "MAIN", &TfrmDataMod::dbfMethods, 1, true},
        {"Methods.dbf", "MAIN", &TfrmDataMod::dbfMethods, 1000, false},
        {"Methods.dbf", "MAIN", &TfrmDataMod::dbfMethods, 7, true},
    };
    std::vector<std::string> told;
    TDbfTable::SetRepairNotice([&](const std::string &text) { told.push_back(text); });
    for (const auto &c : cases) {
        const std::string what = std::string(c.file) + " ahead by " + std::to_string(c.ahead) + (c.torn ? ", torn" : "");
        TempFolder dir;
        const std::string path = dir / c.file;
        {
            TfrmDataMod dm(dir.Path);
            dm.CloseTables();
            Fill(dm, c.keyword, dm.*c.table, 20);
        }
        const RawDbf good = ReadRawDbf(path);
        ASSERT_EQ(good.Count, 20u);
        // The header counts records past the end; a torn one has half its bytes and no end mark.
        std::string bytes = ReadBytes(path);
        PutCount(bytes, 20 + c.ahead);
        if (c.torn) {
            bytes.pop_back();
            bytes += std::string(good.RecLen / 2, ' ');
        }
        WriteBytes(path, bytes);

        told.clear();
        for (int start = 0; start < 2; ++start) {
            TfrmDataMod dm(dir.Path);
            dm.OpenTables(c.keyword);
            EXPECT_EQ((dm.*c.table).RecordCount(), 20) << what;
            dm.CloseTables();
        }
        ASSERT_EQ(told.size(), 1u) << what;
        EXPECT_NE(told[0].find("The table " + path + " was damaged"), std::string::npos) << told[0];
        EXPECT_NE(told[0].find("counted " + std::to_string(20 + c.ahead) + " records"), std::string::npos) << told[0];
        EXPECT_NE(told[0].find("now holds 20 records."), std::string::npos) << told[0];
        const RawDbf now = ReadRawDbf(path);
        EXPECT_EQ(now.Count, 20u) << what;
        EXPECT_EQ(now.Records, good.Records) << what;
        EXPECT_EQ(now.FileSize, good.FileSize) << what;
    }
    TDbfTable::SetRepairNotice(nullptr);
}

// A Methods.dbf that another program made with a shorter name field would store every name
// cut: it is refused with the table and the field named, and left as it was.
TEST(DataModule, ALibraryOfAnotherLayoutIsRefused)
{
    TempFolder dir;
    {
        TDbfTable other;
        other.FieldList = {"bells, C, 2, 0", "name, C, 20, 0", "places, C, 98, 0", "group, C, 2, 0"};
        other.SetDbfFileName(dir / "Methods.dbf");
        other.SetActive(true);
    }
    const std::string bytes = ReadBytes(dir / "Methods.dbf");
    TfrmDataMod dm(dir.Path);
    try {
        dm.OpenTables("MAIN");
        ADD_FAILURE() << "opened";
    } catch (const EDbfError &e) {
        EXPECT_EQ(e.Code, TDbfErrorCode::Layout);
        EXPECT_NE(e.HaltText().find("Table has another field layout\rOpen " + dir / "Methods.dbf" + ": the field NAME is C 20"),
                  std::string::npos)
            << e.HaltText();
    }
    EXPECT_FALSE(dm.dbfMethods.Active());
    EXPECT_EQ(ReadBytes(dir / "Methods.dbf"), bytes);
}

// What a killed import or save leaves behind goes at the next start; what a running process is
// writing stays.
TEST(DataModule, DeadWorkFilesGoAtStartAndLiveOnesStay)
{
    TempFolder dir;
    {
        TfrmDataMod dm(dir.Path);
        dm.CloseTables();
        Fill(dm, "MAIN", dm.dbfMethods, 5);
    }
    // Another process rebuilding the Main library, and holding the calls import's work table.
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        ::close(ready[0]);
        ::close(go[1]);
        int code = 0;
        try {
            TDbfTable main, work;
            main.FieldList = MethodFields;
            main.SetDbfFileName(dir / "Methods.dbf");
            main.SetActive(true);
            TTableRewrite rebuild(main, true);
            work.FieldList = CallFields;
            work.SetDbfFileName(dir / "ImpCalls.dbf");
            work.SetActive(true);
            char c = 1;
            if (::write(ready[1], &c, 1) != 1) code = 3;
            (void)::read(go[0], &c, 1); // until the parent closes its end
        } catch (...) {
            code = 2;
        }
        ::_exit(code);
    }
    ::close(ready[1]);
    ::close(go[0]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    const std::string live = "." + std::string("Methods.dbf.") + std::to_string(writer) + ".new";
    ASSERT_TRUE(Exists(dir / live));

    // What processes that have ended left: an import's and a zap's work files, the import work
    // table, and a work file named the way older versions named it.
    const pid_t gone = AnEndedProcess();
    const std::vector<std::string> dead = {"." + std::string("Methods.dbf.") + std::to_string(gone) + ".new",
                                           ".Options.dbf." + std::to_string(gone) + ".tmp", "ImpMeths.dbf",
                                           ".Calls.dbf.import"};
    for (const auto &n : dead) WriteBytes(dir / n, std::string(3000, 'x'));

    {
        TfrmDataMod dm(dir.Path);
        for (const auto &n : dead) EXPECT_FALSE(Exists(dir / n)) << n;
        EXPECT_TRUE(Exists(dir / live));
        EXPECT_TRUE(Exists(dir / "ImpCalls.dbf"));
        dm.CloseTables();
    }
    // Once the writer has been killed, its files are dead too.
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    ::close(go[1]);
    ::close(ready[0]);
    TfrmDataMod dm(dir.Path);
    EXPECT_EQ(FilesIn(dir.Path), (std::vector<std::string>{"Calls.dbf", "Methods.dbf", "Options.dbf"}));
}

// A work file whose process number runs no process here may still be written: by a process
// in another process namespace, or on another host sharing the folder. It goes only once
// nobody holds it as well, at the start and when its table opens.
TEST(DataModule, AWorkFileOfAProcessNotRunningHereStaysWhileItIsHeld)
{
    TempFolder dir;
    MainOfFive(dir);
    const pid_t gone = AnEndedProcess();
    const std::vector<std::string> names = {".Methods.dbf." + std::to_string(gone) + ".new",
                                            ".Methods.dbf." + std::to_string(gone) + ".tmp",
                                            ".Options.dbf." + std::to_string(gone) + ".tmp"};
    std::vector<int> held;
    for (const auto &n : names) {
        WriteBytes(dir / n, std::string(3000, 'x'));
        const int fd = ::open((dir / n).c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        held.push_back(fd);
    }
    {
        TfrmDataMod dm(dir.Path);
        dm.OpenTables("MAIN");
        for (const auto &n : names) EXPECT_TRUE(Exists(dir / n)) << n;
        dm.CloseTables();
    }
    // Let go by its writer, each goes when its table opens, or at the next start.
    ::close(held[0]);
    ::close(held[1]);
    {
        TfrmDataMod dm(dir.Path);
        dm.CloseTables();
        EXPECT_FALSE(Exists(dir / names[0]));
        EXPECT_FALSE(Exists(dir / names[1]));
        EXPECT_TRUE(Exists(dir / names[2]));
        ::close(held[2]);
        dm.OpenTables("OPTIONS");
        EXPECT_FALSE(Exists(dir / names[2]));
        dm.CloseTables();
    }
    EXPECT_EQ(FilesIn(dir.Path), (std::vector<std::string>{"Calls.dbf", "Methods.dbf", "Options.dbf"}));
}

// The import dialog's tables, held while it is shown, are held against another program's
// lock of any kind, and free again once they are closed.
TEST(DataModule, TheImportTablesAreHeldAgainstEveryKindOfLock)
{
    TempFolder dir;
    TfrmDataMod dm(dir.Path);
    dm.CloseTables();
    dm.OpenTables("MAIN,MYLIB_CHECK,IMPORTMETHS");
    const std::initializer_list<std::string> held = {dir / "Methods.dbf", dir / "My_Lib.dbf", dir / "ImpMeths.dbf"};
    EXPECT_TRUE(EveryKindOfLockIs(TLockTry::Refused, held));
    dm.CloseTables();
    EXPECT_TRUE(EveryKindOfLockIs(TLockTry::Granted, held));
}

// A work file, or an import work table, that another program holds with a record lock (fcntl,
// lockf) is as alive as one held with flock: it stays at the start and when its table opens,
// and goes once it is let go.
TEST(DataModule, AWorkFileHeldWithARecordLockStays)
{
    for (const TLockKind kind : {TLockKind::Lockf, TLockKind::Fcntl}) {
        TempFolder dir;
        MainOfFive(dir);
        const pid_t gone = AnEndedProcess();
        const std::vector<std::string> names = {".Methods.dbf." + std::to_string(gone) + ".new",
                                                ".Methods.dbf." + std::to_string(gone) + ".tmp", "ImpMeths.dbf"};
        std::vector<std::unique_ptr<TLockedElsewhere>> holders;
        for (const auto &n : names) {
            WriteBytes(dir / n, std::string(3000, 'x'));
            holders.push_back(std::make_unique<TLockedElsewhere>(dir / n, kind));
            ASSERT_TRUE(holders.back()->Holding()) << holders.back()->Why();
        }
        {
            TfrmDataMod dm(dir.Path);
            dm.OpenTables("MAIN");
            for (const auto &n : names) EXPECT_TRUE(Exists(dir / n)) << n << ", " << LockKindName(kind);
            dm.CloseTables();
        }
        holders.clear();
        TfrmDataMod dm(dir.Path);
        dm.CloseTables();
        EXPECT_EQ(FilesIn(dir.Path), (std::vector<std::string>{"Calls.dbf", "Methods.dbf", "Options.dbf"})) << LockKindName(kind);
    }
}

// ---------------------------------------------------------------------------------------------
// Two copies on one Library folder

namespace {

// A process of its own, with a temporary folder of its own, running Body; its exit code.
struct Child {
    pid_t Pid = -1;
    int Ready[2] = {-1, -1};
    int Go[2] = {-1, -1};

    // Body runs in the child and gives its exit code; it may call the Stay it is given, which
    // tells the parent it is ready and waits until told to end (or killed).
    template <class F>
    void Start(const std::string &tmp, F &&body)
    {
        ASSERT_EQ(::pipe(Ready), 0);
        ASSERT_EQ(::pipe(Go), 0);
        Pid = ::fork();
        ASSERT_GE(Pid, 0);
        if (Pid == 0) {
            ::close(Ready[0]);
            ::close(Go[1]);
            std::filesystem::create_directories(tmp);
            ::setenv("TMPDIR", tmp.c_str(), 1);
            auto stay = [this] {
                char c = 1;
                if (::write(Ready[1], &c, 1) == 1) (void)::read(Go[0], &c, 1);
            };
            ::_exit(body(stay));
        }
        ::close(Ready[1]);
        ::close(Go[0]);
    }
    bool WaitReady()
    {
        char c = 0;
        return ::read(Ready[0], &c, 1) == 1;
    }
    int End(bool kill = false)
    {
        if (kill) ::kill(Pid, SIGKILL);
        ::close(Go[1]);
        ::close(Ready[0]);
        int status = 0;
        ::waitpid(Pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

} // namespace

// The program's data module holds the Library folder itself, so that a second copy on it (of
// any user, with any temporary folder, which has a single-copy guard of its own) is refused
// before it touches anything, and learns how to reach the copy that holds it. A copy that
// ends, however, lets it go.
TEST(DataModule, ASecondCopyOnAHeldLibraryFolderIsRefusedWhateverItsTemporaryFolder)
{
    TempFolder dir;
    const std::string library = dir / "Library";
    Child first;
    first.Start(dir / "tmp-first", [&](auto &&stay) {
        try {
            TfrmDataMod dm(library, true, "the first copy");
            stay(); // holding it, until killed
            return 0;
        } catch (...) {
            return 2;
        }
    });
    ASSERT_TRUE(first.WaitReady());
    // Something for the second to leave alone: a work file of a process that has ended.
    const pid_t gone = AnEndedProcess();
    const std::string dead = ".Methods.dbf." + std::to_string(gone) + ".new";
    WriteBytes(library + "/" + dead, "x");
    const auto files = FilesIn(library);

    Child second;
    second.Start(dir / "tmp-second", [&](auto &&) {
        try {
            TfrmDataMod dm(library, true, "the second copy");
            return 1;
        } catch (const ELibraryInUse &e) {
            return e.Holder == "the first copy" && e.Folder == library ? 0 : 3;
        } catch (...) {
            return 2;
        }
    });
    EXPECT_EQ(second.End(), 0);
    EXPECT_EQ(FilesIn(library), files);
    EXPECT_TRUE(Exists(library + "/" + dead));

    // The first copy dies: the next start holds the folder and clears up.
    EXPECT_EQ(first.End(true), -1);
    TfrmDataMod next(library, true, "the next copy");
    EXPECT_TRUE(next.Hold.Held());
    EXPECT_FALSE(Exists(library + "/" + dead));
    EXPECT_EQ(ReadBytes(library + "/" + LibraryLockFile), "the next copy");
    next.CloseTables();
}
