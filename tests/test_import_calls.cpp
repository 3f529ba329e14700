// The import calls dialog over a library folder of its own: the calls library replaced by a
// file's lines, header included (references padded, quoted names, a name too long for its
// field cut), values too long for their fields cut or the line skipped and told, a
// header-only file, refused files, Cancel, closing, and a write failing part-way that must
// leave the old calls as they were; the text of today's files (a byte-order mark, UTF-8, a line
// of Windows text among UTF-8 ones, tabs at the ends, control characters) and a pipe or a
// device chosen as the file; the dialog opened while another program holds one of its tables.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "CommandGuard.h"
#include "G_Funcs.h"
#include "ImportDialog.h"
#include "U_ImportCalls.h"

namespace {

struct Call {
    std::string bells, ref, name, places, lines;
    bool operator==(const Call &) const = default;
};

void PrintTo(const Call &c, std::ostream *os)
{
    *os << "{\"" << c.bells << "\", \"" << c.ref << "\", \"" << c.name << "\", \"" << c.places << "\", \"" << c.lines
        << "\"}";
}

const char *const CallsFixture = "0,,OV_Calls_Library,Calls build 2026\r\n"
                                 "8,1,Bob,14,\r\n"
                                 "8,2,Single,1234,\r\n"
                                 "6,,\"Bob, Near\",16,12\r\n"
                                 "6,10, Single ,1234,2\r\n"
                                 "8,3,A Call Name Longer Than Twenty,16,\r\n"
                                 "12,05,Bob,1T,2345\r\n";

// In REF order ("Bells + Call_Ref"): the header first, the stages as text.
const std::vector<Call> CallsReplaced = {
    {"0", "00", "OV_Calls_Library", "Calls build 2026", ""},
    {"12", "05", "Bob", "1T", "2345"},
    {"6", "00", "Bob, Near", "16", "12"},
    {"6", "10", "Single", "1234", "2"},
    {"8", "01", "Bob", "14", ""},
    {"8", "02", "Single", "1234", ""},
    {"8", "03", "A Call Name Longer T", "16", ""},
};

class ImportCalls : public ImportDialogTest<TfrmImportCalls> {
protected:
    void SetUp() override
    {
        // The calls library as an earlier import left it.
        lib.Data->OpenTables("CALLS");
        TDbfTable &t = lib.Data->dbfCalls;
        t.Zap();
        for (const Call &c : std::vector<Call>{{"0", "00", "OV_Calls_Library", "old", ""},
                                               {"8", "01", "Old Bob", "14", ""},
                                               {"7", "01", "Old Bob", "3", ""}}) {
            t.ClearRecord();
            t.SetField("bells", c.bells);
            t.SetField("call_ref", c.ref);
            t.SetField("name", c.name);
            t.SetField("places", c.places);
            t.SetField("lines", c.lines);
            t.AppendRec();
        }
        lib.Data->CloseTables();
        dlg = std::make_unique<TfrmImportCalls>();
        dlg->ChooseFile = [this] { return QString::fromStdString(chosen); };
    }
    void TearDown() override
    {
        dlg.reset();
        EXPECT_EQ(boxes.Unanswered(), 0);
    }

    std::string CallsFile() const { return lib.Folder + "/Calls.dbf"; }
    std::string Buttons() const override
    {
        std::string s;
        for (QWidget *w : std::initializer_list<QWidget *>{dlg->butSelect, dlg->butReplace, dlg->butClose, dlg->butHelp})
            s += w->isEnabled() ? '1' : '0';
        return s;
    }
    std::vector<Call> Calls()
    {
        lib.Data->OpenTables("CALLS");
        TDbfTable &t = lib.Data->dbfCalls;
        t.SetOrderToTag("REF");
        std::vector<Call> out;
        for (t.First(); !t.Eof(); t.Skip(1))
            out.push_back({AllTrim(t.GetField("bells")), t.GetField("call_ref"), AllTrim(t.GetField("name")),
                           AllTrim(t.GetField("places")), AllTrim(t.GetField("lines"))});
        lib.Data->CloseTables();
        return out;
    }
    // What dbfread finds in the calls table: Calls in the file's order.
    DbfReadCheck DbfReadFinds(const std::vector<Call> &calls)
    {
        std::vector<std::vector<std::string>> records;
        for (const Call &r : calls) records.push_back({r.bells, r.ref, r.name, r.places, r.lines});
        return DbfReadFindsIn(CallsFile(), {{"bells", 2}, {"call_ref", 2}, {"name", 20}, {"places", 20}, {"lines", 10}},
                              records);
    }

    // The dialog opened while another program holds, with a lock of the kind Kind, the calls
    // library, then a work table of the same name (the other program's own): each time the
    // message, the dialog closed unseen, the program going on and every table as it was; once
    // the table is free, the dialog opens as ever.
    void OpenedWhileATableIsHeld(TLockKind Kind)
    {
        const std::vector<Call> old = Calls();
        lib.Data->OpenTables("IMPORTCALLS");
        TDbfTable &work = lib.Data->dbfImportCalls;
        work.ClearRecord();
        work.SetField("bells", "0");
        work.SetField("name", "OV_Calls_Library");
        work.SetField("places", "another program's");
        work.AppendRec();
        lib.Data->CloseTables();
        const std::string import = File("calls.csv", CallsFixture);
        for (const char *held : {"Calls.dbf", "ImpCalls.dbf"}) ASSERT_NO_FATAL_FAILURE(RunWhileHeld(held, Kind, import));
        Show();
        EXPECT_EQ(Buttons(), "1011");
        EXPECT_TRUE(lib.Data->dbfImportCalls.Active());
        Close();
        EXPECT_EQ(Calls(), old);
    }
};

TEST_F(ImportCalls, ReplaceLoadsEveryWholeLineOfTheFileHeaderIncluded)
{
    Show();
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Import Calls"));
    EXPECT_EQ(dlg->lblFile->text(), QStringLiteral("Select the File from which to Import Calls"));
    EXPECT_EQ(Buttons(), "1011");
    Select(File("calls.csv", CallsFixture));
    EXPECT_EQ(dlg->lblFile->text(), QStringLiteral("Import Calls from the file calls.csv"));
    EXPECT_EQ(Progress(), "Ready to Import");
    EXPECT_EQ(Buttons(), "0111");

    dlg->butReplace->click();
    EXPECT_TRUE(boxes.Boxes().empty());
    // A name is only a label: one longer than its 20 characters is cut.
    EXPECT_EQ(Progress(), "7 Calls Imported");
    EXPECT_EQ(Buttons(), "0111");
    EXPECT_EQ(dlg->barProgress->maximum(), 7);
    EXPECT_EQ(dlg->barProgress->value(), 7);
    Close();
    EXPECT_EQ(Calls(), CallsReplaced);
    EXPECT_FALSE(std::filesystem::exists(TTableRewrite::WorkFileFor(CallsFile())));
}

TEST_F(ImportCalls, LabelsTooLongAreCutAndCallsTooLongAreSkippedAndTold)
{
    Show();
    Select(File("long.csv", "0,,OV_Calls_Library,A build note longer than twenty\r\n"
                            "8,1,A Bob Name Far Longer Than Twenty,14,\r\n"
                            "\r\n"
                            "8,2,Single,1234,2345678901234\r\n"
                            "8,3,Extreme,1234567890123456789012,\r\n"
                            "8,4,Also Fine,16,\r\n"
                            "100,1,Stage Cut,14,\r\n"
                            "8,123,Reference Cut,14,\r\n"
                            "8,5,Bob \x96 Near\x92s,\x93" "14\x94,\r\n"));
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(Progress(), "Ready to Import");
    dlg->butReplace->click();
    // The places, the stage and the reference make the call: cut, they would store another.
    EXPECT_EQ(Progress(), "5 Calls Imported, 3 Lines Skipped (the first is line 5)");
    Close();
    EXPECT_EQ(Calls(), (std::vector<Call>{
                           {"0", "00", "OV_Calls_Library", "A build note longer", ""},
                           {"8", "01", "A Bob Name Far Longe", "14", ""},
                           {"8", "02", "Single", "1234", "2345678901"},
                           {"8", "04", "Also Fine", "16", ""},
                           // Windows signs in their plain forms, a smart quote no delimiter.
                           {"8", "05", "Bob - Near's", "\"14\"", ""},
                       }));

    // One line skipped is told with its number.
    Show();
    Select(File("one.csv", "0,,OV_Calls_Library,note\n8,1,Bob,14.14.14.14.14.14.14.14,\n"));
    dlg->butReplace->click();
    EXPECT_EQ(Progress(), "1 Calls Imported, 1 Line Skipped (line 2)");
    Close();
}

// The text of today's files, as the methods import reads it: each case a file replacing the
// calls library, read back by the table layer and by dbfread. A refused file leaves the calls
// as the case before left them.
TEST_F(ImportCalls, TheTextOfEachKindOfFileIsStoredAndAControlCharacterSkipsItsLine)
{
    using namespace std::string_literals;
    TPipeNobodyWrites pipe(files + "/pipe.csv");
    ASSERT_TRUE(pipe.Made());
    const std::string device = files + "/zero.csv";
    std::filesystem::create_symlink("/dev/zero", device);
    const Call header = {"0", "00", "OV_Calls_Library", "note", ""};

    struct Case {
        const char *what;
        std::string path;
        std::string progress; // empty for a file refused
        std::vector<Call> calls;
    };
    const std::vector<Case> cases = {
        {"a byte-order mark, UTF-8 letters and signs",
         File("utf8.csv", "\xEF\xBB\xBF" "0,,OV_Calls_Library,Calls f\xC3\xBCr 2026\r\n"
                          "8,1,Bob \xE2\x80\x93 Near\xE2\x80\x99s,14,\r\n"),
         "2 Calls Imported", {{"0", "00", "OV_Calls_Library", "Calls f\xFCr 2026", ""}, {"8", "01", "Bob - Near's", "14", ""}}},
        {"UTF-8 with one line of Windows text pasted in",
         File("mixed.csv", "0,,OV_Calls_Library,Calls f\xC3\xBCr 2026\n"
                           "8,1,Bob \xE2\x80\x93 Ren\xC3\xA9" "e,14,\n"
                           "8,2,Single M\xE9thode\x92s,1234,\n"
                           "8,3,No\xC3\xAB" "l \xE2\x82\xAC,1256,\n"),
         "4 Calls Imported",
         {{"0", "00", "OV_Calls_Library", "Calls f\xFCr 2026", ""},
          {"8", "01", "Bob - Ren\xE9" "e", "14", ""},
          {"8", "02", "Single M\xE9thode's", "1234", ""},
          {"8", "03", "No\xEBl EUR", "1256", ""}}},
        {"tabs at either end of a value are trimmed",
         File("tabs.csv", "0,,OV_Calls_Library\t,note\t\r\n"
                          "8\t,\t1,\tBob\t,14\t,\t234\t\r\n"),
         "2 Calls Imported", {header, {"8", "01", "Bob", "14", "234"}}},
        {"a control character in any value skips its line, counted",
         File("control.csv", "0,,OV_Calls_Library,note\r\n"
                             "8,1,Bo\x01" "b,14,\r\n"
                             "8,2,Single,12\x7F" "34,\r\n"
                             "8,3,Bob,14,2\0\r\n"s
                             "8,4,Bob\tNear,14,\r\n"
                             "8,5,Bob,14,\r\n"),
         "2 Calls Imported, 4 Lines Skipped (the first is line 2)", {header, {"8", "05", "Bob", "14", ""}}},
        {"a named pipe is refused at once", pipe.Path(), "", {header, {"8", "05", "Bob", "14", ""}}},
        {"a link to a device is refused at once", device, "", {header, {"8", "05", "Bob", "14", ""}}},
    };
    std::string dbfreadMissing;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(ReplaceOrRefused(pipe, device, c.path, c.progress, CallsFile(), "Calls", "1011"));
        EXPECT_EQ(Calls(), c.calls);

        // dbfread finds the same, in the file's order (here also the REF order).
        const DbfReadCheck check = DbfReadFinds(c.calls);
        if (check.Code == 77) dbfreadMissing = check.Output;
        else EXPECT_EQ(check.Code, 0) << check.Output;
    }
    if (!dbfreadMissing.empty()) GTEST_SKIP() << dbfreadMissing;
}

TEST_F(ImportCalls, AHeaderOnlyFileLeavesOneRecord)
{
    Show();
    Select(File("header.csv", "0,1,OV_Calls_Library,Empty build\n"));
    dlg->butReplace->click();
    EXPECT_EQ(Progress(), "1 Calls Imported");
    Close();
    EXPECT_EQ(Calls(), (std::vector<Call>{{"0", "01", "OV_Calls_Library", "Empty build", ""}}));
}

TEST_F(ImportCalls, RefusedFilesAndCancelChangeNothing)
{
    const std::string before = ReadBytes(CallsFile());
    const std::vector<std::string> refused = {
        files + "/missing.csv",
        File("empty.csv", ""),
        File("methods.csv", "0,OV_Method_Library,note\n"),
        // The calls header names itself in the third field.
        File("second.csv", "0,OV_Calls_Library,note\n"),
        // The marker cut short from a longer text is no marker.
        File("cut.csv", "0,,OV_Calls_Library    header\n"),
    };
    Show();
    for (const std::string &path : refused) {
        SCOPED_TRACE(path);
        boxes.Clear();
        Select(path);
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].kind, Messages::Kind::Plain);
        EXPECT_EQ(boxes.Boxes()[0].text, "Unable to import Calls from file:\r\r" + path);
        EXPECT_EQ(Progress(), "Progress");
        EXPECT_EQ(Buttons(), "1011");
    }
    boxes.Clear();
    Select("");
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(Buttons(), "1011");
    Close();
    EXPECT_EQ(ReadBytes(CallsFile()), before);
}

TEST_F(ImportCalls, ClosingDeletesTheWorkTable)
{
    Show();
    Select(File("calls.csv", CallsFixture));
    const std::string work = lib.Data->dbfImportCalls.DbfFileName();
    EXPECT_TRUE(std::filesystem::exists(work));
    dlg->butClose->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_FALSE(std::filesystem::exists(work));
    EXPECT_FALSE(lib.Data->dbfCalls.Active());
}

TEST_F(ImportCalls, AWriteFailingPartWayLeavesTheOldCalls)
{
    const std::string before = ReadBytes(CallsFile());
    std::vector<std::string> order;
    CommandGuard::SetCloseTables([&] {
        order.push_back("close");
        lib.Data->CloseTables();
    });
    CommandGuard::SetEndProgram([&] { order.push_back("end"); });
    Show();
    Select(File("calls.csv", CallsFixture));
    {
        // Room for the new table's header (five fields) and two calls of 55 bytes.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit lower = old;
        lower.rlim_cur = 32 + 5 * 32 + 1 + 2 * 55 + 20;
        setrlimit(RLIMIT_FSIZE, &lower);
        dlg->butReplace->click();
        setrlimit(RLIMIT_FSIZE, &old);
    }
    ASSERT_FALSE(boxes.Boxes().empty());
    EXPECT_EQ(boxes.Boxes().back().kind, Messages::Kind::Halted);
    EXPECT_EQ(order, (std::vector<std::string>{"close", "end"}));
    CommandGuard::SetCloseTables(nullptr);
    CommandGuard::SetEndProgram(nullptr);
    Close();
    EXPECT_EQ(ReadBytes(CallsFile()), before);
    EXPECT_FALSE(std::filesystem::exists(TTableRewrite::WorkFileFor(CallsFile())));
}

// Tools > Import Extra Calls while another program holds a table with flock, or with a POSIX
// lock as most other dBase programs on Linux take: no dialog to choose a file in, and so no
// halt when one is chosen.
TEST_F(ImportCalls, ATableHeldByAnotherProgramWithFlockClosesTheDialogAfterItsMessage)
{
    OpenedWhileATableIsHeld(TLockKind::Flock);
}

TEST_F(ImportCalls, ATableHeldByAnotherProgramWithAPosixLockClosesTheDialogAfterItsMessage)
{
    OpenedWhileATableIsHeld(TLockKind::Lockf);
    if (HasFatalFailure()) return;
    OpenedWhileATableIsHeld(TLockKind::Fcntl);
}

} // namespace
