// The import methods dialog over a library folder of its own: replacing the Main library from
// a small file (quoted fields, a bad notation, a line too long for its field, a duplicate, the
// group and stage rules), skipped lines told by their line in the file, a build note cut to its
// field, Windows signs in their plain forms as another reader finds them, importing only the
// new methods with the rename question, the personal-library check, files that are refused,
// Cancel in the chooser, closing, the whole Council library, and failures part-way that must
// leave the old library as it was. The text of today's files: a byte-order mark, UTF-8 letters
// in and outside the tables' code page, Windows text, a UTF-8 file with one line of Windows
// text pasted in, tabs at the ends of values, control characters inside them, and a named pipe
// or a device chosen as the file. The dialog opened while another program holds one of its
// tables.
#include "FileSizeLimit.h"
#include "QtTestApp.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "A_Funcs.h"
#include "C_BellCard.h"
#include "C_BellOptions.h"
#include "CommandGuard.h"
#include "CouncilLibrary.h"
#include "G_Funcs.h"
#include "ImportDialog.h"
#include "Text.h"
#include "U_ImportMeths.h"

ORVANE_QT_TEST_APP("test_import");

namespace {

struct Rec {
    std::string bells, name, places, group;
    bool operator==(const Rec &) const = default;
};

void PrintTo(const Rec &r, std::ostream *os)
{
    *os << "{\"" << r.bells << "\", \"" << r.name << "\", \"" << r.places << "\", \"" << r.group << "\"}";
}

const std::string LongName = "Grandsire Bob Major With A Name Far Longer Than Any Library Field";

// The file of the main cases: a header with a quoted build note holding a comma, then one
// line for each rule.
std::string FixtureText()
{
    return "0,OV_Method_Library,\"Test build, 16 Dec 2026\",\r\n"
           "8,Plain Bob Major,x18x18x18x18 LH12,a\r\n"
           "6,\"Cambridge Surprise, Minor\",x36x14x12x36x14x56 LH12,B\r\n"
           "8,Broken Major,x18x19 LH12,Z\r\n"
           "8,\"" + LongName + "\",x18x18x18x18 LH14,A\r\n"
           "8,Plain Bob Again,-18-18-18-18 LH12,A\r\n"
           "08,Double Bob Major,-14-18-14-18 LH12,ax\r\n"
           "7,Stedman Like Triples,3.1.7.1.7.1.7.1.7.1.7.1.7.1,1a\r\n"
           "6,Plain Bob Minor,x16x16x16 LH12,\r\n"
           "6,Cross Group Minor,x16x16x16 LH14,X\r\n"
           "6,Two Fields Only\r\n"
           "17,Too Many Bells,x1x1,A\r\n"
           "4,,x14x14,A\r\n"
           "5,  Lower Zed Doubles  ,5.1.5.1.5 LH125,z\r\n";
}

// What a replace from the fixture leaves, worked out by hand from the tidy-notation rules:
// implied external places dropped, a symmetric lead as its half lead, " LH" and the lead end.
const std::vector<Rec> Replaced = {
    {"0", "OV_Method_Library", "Test build, 16 Dec 2026", ""},
    {"8", "PLAIN BOB MAJOR", "-1-1-1-1 LH2", "A"},
    {"6", "CAMBRIDGE SURPRISE, MINOR", "-3-4-2-3-4-5 LH2", "B"},
    {"8", "DOUBLE BOB MAJOR", "-4-1-4-1 LH2", "A"},
    {"7", "STEDMAN LIKE TRIPLES", "3.1.7.1.7.1.7.1.7.1.7.1.7.1", "Z"},
    {"6", "PLAIN BOB MINOR", "-1-1-1 LH2", "Z"},
    {"6", "CROSS GROUP MINOR", "-1-1-1 LH4", ""},
    {"5", "LOWER ZED DOUBLES", "5.1.5.1.5 LH2", "Z"},
};

const char *const RenameQuestion = "PLAIN BOB AGAIN exists in the Method Library\r\rbut with the name PLAIN BOB MAJOR."
                                   "\r\rDo you want change the name?";

void Append(TDbfTable &t, const Rec &r)
{
    t.ClearRecord();
    t.SetField("bells", r.bells);
    t.SetField("name", r.name);
    t.SetField("places", r.places);
    t.SetField("group", r.group);
    t.AppendRec();
}

class ImportMethods : public ImportDialogTest<TfrmImportMethods> {
protected:
    void SetUp() override
    {
        for (int k = 1; k <= MaxCards; ++k) {
            Cards[static_cast<size_t>(k)] = std::make_unique<TBellCard>();
            Cards[static_cast<size_t>(k)]->CreateParts();
        }
        CurrentCard = 0;
        DefaultOptions = std::make_unique<TBellOptions>();
        HelpFile.clear();
        dlg = std::make_unique<TfrmImportMethods>();
        dlg->ChooseFile = [this] {
            ++chooserRuns;
            return QString::fromStdString(chosen);
        };
    }
    void TearDown() override
    {
        dlg.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (auto &c : Cards) c.reset();
        DefaultOptions.reset();
        EXPECT_EQ(boxes.Unanswered(), 0);
    }

    std::string MainFile() const { return lib.Folder + "/Methods.dbf"; }

    // The records of a method table in file order, trimmed; deleted ones left out.
    std::vector<Rec> Records(const char *keyword)
    {
        lib.Data->OpenTables(keyword);
        TDbfTable &t = std::string(keyword) == "MYLIB_CHECK" ? lib.Data->dbfTemp : lib.Data->dbfMethods;
        std::vector<Rec> out;
        for (t.First(); !t.Eof(); t.Skip(1))
            out.push_back({AllTrim(t.GetField("bells")), AllTrim(t.GetField("name")), AllTrim(t.GetField("places")),
                           AllTrim(t.GetField("group"))});
        lib.Data->CloseTables();
        return out;
    }
    void Fill(const char *keyword, const std::vector<Rec> &recs)
    {
        lib.Data->OpenTables(keyword);
        TDbfTable &t = std::string(keyword) == "MYLIB_CHECK" ? lib.Data->dbfTemp : lib.Data->dbfMethods;
        t.Zap();
        for (const Rec &r : recs) Append(t, r);
        lib.Data->CloseTables();
    }

    // A Main library as a replace from the fixture leaves it, with the rename refused.
    void ReplaceFromFixture()
    {
        Show();
        Select(File("methods.csv", FixtureText()));
        boxes.Answer(false);
        dlg->butReplace->click();
        Close();
        boxes.Clear();
    }

    // dbfread, an independent reader of code page 850, on the Main library: whether it finds
    // the records given (code 0), or cannot run (77).
    DbfReadCheck DbfReadFinds(const std::vector<Rec> &expected)
    {
        std::vector<std::vector<std::string>> records;
        for (const Rec &r : expected) records.push_back({r.bells, r.name, r.places, r.group});
        return DbfReadFindsIn(MainFile(), {{"bells", 2}, {"name", 60}, {"places", 98}, {"group", 2}}, records);
    }

    std::string Buttons() const override
    {
        std::string s;
        for (QWidget *w : std::initializer_list<QWidget *>{dlg->butSelect, dlg->butReplace, dlg->butImport, dlg->butClose,
                                                           dlg->chkCheckMyLib, dlg->butHelp})
            s += w->isEnabled() ? '1' : '0';
        return s;
    }
    std::vector<std::string> Asked() const
    {
        std::vector<std::string> out;
        for (const auto &b : boxes.Boxes()) out.push_back(b.text);
        return out;
    }

    // The dialog opened while another program holds, with a lock of the kind Kind, each of its
    // tables in turn: the Main and personal libraries, and a work table of the same name (the
    // other program's own). Each time the message, the dialog closed unseen, the program going
    // on and every table as it was; once the table is free, the dialog opens as ever.
    void OpenedWhileATableIsHeld(TLockKind Kind)
    {
        ReplaceFromFixture();
        Fill("MYLIB_CHECK", {{"8", "PERSONAL BOB", "-1-1-1-1 LH2", "A"}});
        lib.Data->OpenTables("IMPORTMETHS");
        Append(lib.Data->dbfImportMeths, {"0", "OV_Method_Library", "another program's", ""});
        lib.Data->CloseTables();
        const std::string import = File("methods.csv", FixtureText());
        for (const char *held : {"Methods.dbf", "My_Lib.dbf", "ImpMeths.dbf"})
            ASSERT_NO_FATAL_FAILURE(RunWhileHeld(held, Kind, import));
        Show();
        EXPECT_EQ(Buttons(), "100111");
        EXPECT_TRUE(lib.Data->dbfImportMeths.Active());
        Close();
        EXPECT_EQ(Records("MAIN"), Replaced);
    }

    int chooserRuns = 0;
};

TEST_F(ImportMethods, ShowsTheSelectStateAndChoosingAFileOffersTheImport)
{
    Show();
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Import Methods"));
    EXPECT_EQ(dlg->lblFile->text(), QStringLiteral("Select the File from which to Import Methods"));
    EXPECT_EQ(Progress(), "Progress");
    EXPECT_EQ(dlg->barProgress->value(), 0);
    EXPECT_EQ(Buttons(), "100111");
    EXPECT_TRUE(dlg->butSelect->isDefault());
    EXPECT_TRUE(lib.Data->dbfMethods.Active());
    EXPECT_TRUE(lib.Data->dbfTemp.Active());
    EXPECT_TRUE(lib.Data->dbfImportMeths.Active());

    Select(File("methods.csv", FixtureText()));
    EXPECT_EQ(dlg->lblFile->text(), QStringLiteral("Import Methods from the file methods.csv"));
    EXPECT_EQ(Progress(), "Ready to Import");
    EXPECT_EQ(Buttons(), "011111");
    EXPECT_TRUE(dlg->butImport->isDefault());
    EXPECT_TRUE(boxes.Boxes().empty());
    // Every line is in the work table, the header first; the Main library is not touched yet.
    EXPECT_EQ(lib.Data->dbfImportMeths.RecordCount(), 14);
    EXPECT_EQ(lib.Data->dbfMethods.RecordCount(), 0);
}

TEST_F(ImportMethods, ReplaceBuildsTheLibraryFromTheFileInTidyForm)
{
    Fill("MAIN", {{"0", "OV_Method_Library", "old build", ""}, {"8", "OLD METHOD MAJOR", "-5-4.5-5.36.4-4.5-4-1 LH8", "M"}});
    Show();
    Select(File("methods.csv", FixtureText()));
    boxes.Answer(false);
    dlg->butReplace->click();

    // Only the second line of a method already met asks; the line cut short, the bad
    // notation, the two-field line, the stage of 17 and the empty name are skipped, and told.
    EXPECT_EQ(Asked(), std::vector<std::string>{RenameQuestion});
    EXPECT_EQ(Progress(), "7 Methods Imported, 5 Lines Skipped (the first is line 4)");
    EXPECT_EQ(Buttons(), "011111");
    // The header line is one step too: the bar ends full, as the calls import's does.
    EXPECT_EQ(dlg->barProgress->maximum(), 14);
    EXPECT_EQ(dlg->barProgress->value(), 14);
    Close();

    EXPECT_EQ(Records("MAIN"), Replaced);
    // The stage of a file's "08" is stored as every library key writes it.
    lib.Data->OpenTables("MAIN");
    lib.Data->dbfMethods.Go(4);
    EXPECT_EQ(lib.Data->dbfMethods.GetField("bells"), "8 ");
    lib.Data->CloseTables();
    EXPECT_FALSE(std::filesystem::exists(TTableRewrite::WorkFileFor(MainFile())));
}

TEST_F(ImportMethods, ImportAddsOnlyNewMethodsAndRenamesOnYes)
{
    ReplaceFromFixture();
    Show();
    Select(File("methods.csv", FixtureText()));
    boxes.Answer(true);
    dlg->butImport->click();
    EXPECT_EQ(Asked(), std::vector<std::string>{RenameQuestion});
    EXPECT_EQ(Progress(), "13 Methods Checked, 0 Imported, 1 Renamed, 5 Lines Skipped (the first is line 4).");
    EXPECT_EQ(Buttons(), "011111");
    Close();

    std::vector<Rec> expected = Replaced;
    expected[1].name = "PLAIN BOB AGAIN"; // stage, notation and group stay
    EXPECT_EQ(Records("MAIN"), expected);
}

TEST_F(ImportMethods, ImportWritesTheNewHeaderAndAppendsNewMethodsThenChecksThePersonalLibrary)
{
    ReplaceFromFixture();
    Fill("MYLIB_CHECK", {{"6", "My Cambridge", "-3-4-2-3-4-5 LH2", "B"},
                         {"8", "Mine Alone Major", "-1-4-1-4 LH2", "A"},
                         {"8", "Superlative Too", "-36-4-5-36-4-5-36-7 LH2", "B"}});
    DefaultOptions->CheckMyLib = true;
    Show();
    EXPECT_TRUE(dlg->chkCheckMyLib->isChecked());
    Select(File("more.csv", "0 , OV_Method_Library ,Second build\n"
                            "8,Superlative Surprise Major,x36x14x58x36x14x58x36x78 LH12,B\n"
                            "6,Cambridge S Minor,x36x14x12x36x14x56 LH12,B\n"));
    boxes.Answer(true);  // rename CAMBRIDGE SURPRISE, MINOR
    boxes.Answer(false); // keep My Cambridge
    boxes.Answer(true);  // delete Superlative Too
    dlg->butImport->click();
    EXPECT_EQ(Asked(), (std::vector<std::string>{
                           "CAMBRIDGE S MINOR exists in the Method Library\r\rbut with the name CAMBRIDGE SURPRISE, "
                           "MINOR.\r\rDo you want change the name?",
                           "MY CAMBRIDGE in your Personal Library\r\ris in the Main Library as CAMBRIDGE S MINOR."
                           "\r\rDo you want to Delete it from your Personal Library?",
                           "SUPERLATIVE TOO in your Personal Library\r\ris in the Main Library as SUPERLATIVE SURPRISE "
                           "MAJOR.\r\rDo you want to Delete it from your Personal Library?"}));
    EXPECT_EQ(Progress(), "2 Methods Checked, 1 Imported, 1 Renamed.");
    dlg->chkCheckMyLib->setChecked(false);
    Close();
    EXPECT_FALSE(DefaultOptions->CheckMyLib);

    std::vector<Rec> expected = Replaced;
    expected[0].places = "Second build";
    expected[2].name = "CAMBRIDGE S MINOR";
    expected.push_back({"8", "SUPERLATIVE SURPRISE MAJOR", "-36-4-5-36-4-5-36-7 LH2", "B"});
    EXPECT_EQ(Records("MAIN"), expected);
    EXPECT_EQ(Records("MYLIB_CHECK"), (std::vector<Rec>{{"6", "My Cambridge", "-3-4-2-3-4-5 LH2", "B"},
                                                        {"8", "Mine Alone Major", "-1-4-1-4 LH2", "A"}}));
}

TEST_F(ImportMethods, ImportIntoALibraryStartedWithoutAHeaderAddsOne)
{
    Fill("MAIN", {{"8", "SAVED BEFORE MAJOR", "-1-4-1-4 LH2", "A"}});
    Show();
    Select(File("one.csv", "0,OV_Method_Library,First build\n6,Plain Bob Minor,x16x16x16 LH12,A\n"));
    dlg->butImport->click();
    EXPECT_EQ(Progress(), "1 Methods Checked, 1 Imported, 0 Renamed.");
    Close();
    EXPECT_EQ(Records("MAIN"), (std::vector<Rec>{{"8", "SAVED BEFORE MAJOR", "-1-4-1-4 LH2", "A"},
                                                 {"0", "OV_Method_Library", "First build", ""},
                                                 {"6", "PLAIN BOB MINOR", "-1-1-1 LH2", "A"}}));
}

TEST_F(ImportMethods, ATidyFormLongerThanTheFieldIsSkipped)
{
    // A half lead mirrored by LH and then carried on is no symmetric lead, so its tidy form
    // writes every change out: 98 changes of one character each but the last, "36".
    std::string half;
    for (int i = 0; i < 24; ++i) half += "-1";
    std::string tidy98;
    for (int i = 0; i < 47; ++i) tidy98 += "-1";
    const std::string tidy99 = tidy98 + "-2-36";
    tidy98 += "-2-1";
    ASSERT_EQ(tidy98.size(), 98u);
    ASSERT_EQ(tidy99.size(), 99u);

    Show();
    Select(File("long.csv", "0,OV_Method_Library,note\n"
                            "8,Fits Major," + half + " LH2-1,A\n"
                            "8,Too Long Major," + half + " LH2-36,A\n"));
    dlg->butReplace->click();
    EXPECT_EQ(Progress(), "1 Methods Imported, 1 Line Skipped (line 3)");
    Close();
    EXPECT_EQ(Records("MAIN"), (std::vector<Rec>{{"0", "OV_Method_Library", "note", ""}, {"8", "FITS MAJOR", tidy98, "A"}}));
}

TEST_F(ImportMethods, ABuildNoteTooLongIsCutAndSkippedLinesAreToldByTheirLineInTheFile)
{
    const std::string note = "Built 16 Dec 2026 from the Central Council collections, " + std::string(60, '=') + " end";
    Show();
    Select(File("note.csv", "0,OV_Method_Library,\"" + note + "\"\r\n"
                            "\r\n"
                            "6,Plain Bob Minor,x16x16x16 LH12,A\r\n"
                            "\r\n"
                            "\r\n"
                            "8,\"" + LongName + "\",x18x18x18x18 LH14,A\r\n"
                            "8,Broken Major,x18x19 LH12,Z\r\n"));
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(Progress(), "Ready to Import");
    dlg->butReplace->click();
    EXPECT_EQ(Progress(), "1 Methods Imported, 2 Lines Skipped (the first is line 6)");
    Close();
    EXPECT_EQ(Records("MAIN"), (std::vector<Rec>{{"0", "OV_Method_Library", AllTrim(note.substr(0, 98)), ""},
                                                 {"6", "PLAIN BOB MINOR", "-1-1-1 LH2", "A"}}));
}

TEST_F(ImportMethods, WindowsSignsAreStoredInTheirPlainFormsAndOtherToolsReadThemSo)
{
    // Every byte of the Windows row 0x80 to 0x9F in the build note, each after a blank, and
    // the signs a method collection holds in its names.
    const char *const plain[32] = {"EUR", "?", "'", "f", "\"", "...", "+", "+", "^", "%0", "S", "<", "OE", "?", "Z", "?",
                                   "?", "'", "'", "\"", "\"", "*", "-", "-", "~", "TM", "s", ">", "oe", "?", "z", "Y"};
    std::string row, note;
    for (int b = 0x80; b <= 0x9F; ++b) {
        row += std::string(" ") + static_cast<char>(b);
        note += std::string(note.empty() ? "" : " ") + plain[b - 0x80];
    }
    ASSERT_LE(note.size(), 98u);
    Show();
    Select(File("windows.csv", "0,OV_Method_Library," + row + "\r\n"
                               "12,\"Nu.Q\x99 Alliance Maximus\",-3T-14-5T-16-7T-18-9T-10-ET-1T-9T LH12,B\r\n"
                               "8,Caf\xE9 \x93Smart\x94 Bob \x96 Major\x85,x18x18x18x18 LH12,A\r\n"));
    dlg->butReplace->click();
    EXPECT_EQ(Progress(), "2 Methods Imported");
    Close();

    const std::vector<Rec> recs = Records("MAIN");
    ASSERT_EQ(recs.size(), 3u);
    // A letter Latin-1 has is stored as itself.
    const std::vector<Rec> expected = {{"0", "OV_Method_Library", note, ""},
                                       {"12", "NU.QTM ALLIANCE MAXIMUS", recs[1].places, "B"},
                                       {"8", "CAF\xE9 \"SMART\" BOB - MAJOR...", "-1-1-1-1 LH2", "A"}};
    EXPECT_EQ(recs, expected);

    // dbfread, an independent reader of code page 850, finds the same texts.
    const DbfReadCheck check = DbfReadFinds(expected);
    if (check.Code == 77) GTEST_SKIP() << check.Output;
    EXPECT_EQ(check.Code, 0) << check.Output;
}

// A collection kept in a spreadsheet and saved from LibreOffice Calc as UTF-8 (no mark, LF
// line ends, a name with a comma quoted), with one line pasted in from an old Windows file.
// Every line keeps its own letters and signs, the pasted one too, as dbfread finds them.
TEST_F(ImportMethods, AUtf8FileWithOneLineOfWindowsTextStoresEveryLineRight)
{
    struct Line {
        const char *bells;
        std::string name;   // as the file holds it
        std::string stored; // in the library, Latin-1
        const char *places, *group;
    };
    const std::vector<Line> lines = {
        {"6", "Zo\xC3\xAB Delight Minor", "ZO\xEB DELIGHT MINOR", "-1-1-1 LH2", "A"},
        {"6", "Caf\xC3\xA9 \xE2\x82\xAC" "uro Surprise Minor", "CAF\xE9 EURURO SURPRISE MINOR", "-3-4-2-3-4-5 LH2", "B"},
        {"6", "St Mary\xE2\x80\x99s Bob Minor", "ST MARY'S BOB MINOR", "-1-1-5 LH2", "B"},
        {"6", "No\xC3\xAB" "l Alliance Minor", "NO\xEBL ALLIANCE MINOR", "-4-3-5 LH2", "F"},
        {"6", "\"Chlo\xC3\xA9, Treble Bob Minor\"", "CHLO\xE9, TREBLE BOB MINOR", "-4-1-1 LH2", "B"},
        {"6", "M\xC3\xA9ni\xC3\xA8re Surprise Minor", "M\xE9NI\xE8RE SURPRISE MINOR", "-1-3-3 LH2", "F"},
        {"6", "Bront\xC3\xAB Delight Minor", "BRONT\xEB DELIGHT MINOR", "-3-4-5-3-4-5 LH2", "F"},
        {"6", "Ren\xC3\xA9" "e\xE2\x80\x99s Little Bob Minor", "REN\xE9" "E'S LITTLE BOB MINOR", "-3-4-2-3-4-1 LH2", "F"},
        {"8", "\xE2\x82\xAC Europe Place Major", "EUR EUROPE PLACE MAJOR", "-1-1-1-1 LH2", "A"},
        {"8", "\xC3\x89" "clair Surprise Major", "\xC9" "CLAIR SURPRISE MAJOR", "-1-1-1-7 LH2", "B"},
        {"8", "H\xC3\xA9l\xC3\xA8ne Bob Major", "H\xE9L\xE8NE BOB MAJOR", "-4-3-5-7 LH2", "F"},
        // Pasted from a Windows file: é as the one byte E9.
        {"8", "M\xE9thode Pasted Major", "M\xE9THODE PASTED MAJOR", "-1-1-1-1 LH4", "A"},
        {"8", "Dani\xC3\xAB" "l\xE2\x80\x99s Delight Major", "DANI\xEBL'S DELIGHT MAJOR", "-36-4-5-36-4-5-36-7 LH2", "B"},
        {"8", "Jos\xC3\xA9 \xE2\x80\x99t Hooft Major", "JOS\xE9 'T HOOFT MAJOR", "-4-1-4-1 LH2", "B"},
        {"10", "Citro\xC3\xABn Bob Royal", "CITRO\xEBN BOB ROYAL", "-1-1-1-1-1 LH2", "A"},
        {"10", "Andr\xC3\xA9\xE2\x80\x99s Double Royal", "ANDR\xE9'S DOUBLE ROYAL", "-1-1-1-1-9 LH2", "B"},
        {"10", "\xE2\x82\xAC" "10 Note Royal", "EUR10 NOTE ROYAL", "-4-3-5-7-9 LH2", "F"},
        {"12", "Ga\xC3\xABl Bob Maximus", "GA\xEBL BOB MAXIMUS", "-1-1-1-1-1-1 LH2", "A"},
        {"12", "Beno\xC3\xAEt \xE2\x80\x99s-Gravenhage Maximus", "BENO\xEET 'S-GRAVENHAGE MAXIMUS", "-1-1-1-1-1-E LH2", "B"},
        {"4", "Ch\xC3\xA9rie Minimus", "CH\xE9RIE MINIMUS", "-1-1 LH2", "A"},
    };
    std::string text = "0,OV_Method_Library,Stra\xC3\x9F" "e \xE2\x80\x93 Caf\xC3\xA9 list\n";
    std::vector<Rec> expected = {{"0", "OV_Method_Library", "Stra\xDF" "e - Caf\xE9 list", ""}};
    for (const Line &l : lines) {
        text += std::string(l.bells) + "," + l.name + "," + l.places + "," + l.group + "\n";
        expected.push_back({l.bells, l.stored, l.places, l.group});
    }
    Show();
    Select(File("calc.csv", text));
    dlg->butReplace->click();
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(Progress(), "20 Methods Imported");
    Close();
    EXPECT_EQ(Records("MAIN"), expected);

    const DbfReadCheck check = DbfReadFinds(expected);
    if (check.Code == 77) GTEST_SKIP() << check.Output;
    EXPECT_EQ(check.Code, 0) << check.Output;
}

// The text of today's files, each case a file replacing the Main library: what is stored, and
// what dbfread finds. A refused file leaves the library as the case before left it.
TEST_F(ImportMethods, TheTextOfEachKindOfFileIsStoredAsAnotherReaderFindsIt)
{
    using namespace std::string_literals;
    const std::string header = "0,OV_Method_Library,note\r\n";
    const Rec note = {"0", "OV_Method_Library", "note", ""};
    TPipeNobodyWrites pipe(files + "/pipe.csv");
    ASSERT_TRUE(pipe.Made());
    const std::string device = files + "/zero.csv";
    std::filesystem::create_symlink("/dev/zero", device);

    struct Case {
        const char *what;
        std::string path;
        std::string progress; // empty for a file refused
        std::vector<Rec> library;
    };
    const std::vector<Case> cases = {
        {"a UTF-8 byte-order mark is passed over",
         File("mark.csv", "\xEF\xBB\xBF" + header + "6,Plain Bob Minor,x16x16x16 LH12,A\r\n"), "1 Methods Imported",
         {note, {"6", "PLAIN BOB MINOR", "-1-1-1 LH2", "A"}}},
        {"UTF-8 letters that the code page holds, after a mark",
         File("letters.csv", "\xEF\xBB\xBF" "0,OV_Method_Library,Gebaut f\xC3\xBCr M\xC3\xBCnchen\r\n"
                             "8,Z\xC3\xBCrich Surprise Major,x18x18x18x18 LH12,A\r\n"
                             "6,C\xC3\xB4te d\xE2\x80\x99\xC3\x89t\xC3\xA9 Minor,x16x16x16 LH12,B\r\n"),
         "2 Methods Imported",
         {{"0", "OV_Method_Library", "Gebaut f\xFCr M\xFCnchen", ""},
          {"8", "Z\xFCRICH SURPRISE MAJOR", "-1-1-1-1 LH2", "A"},
          {"6", "C\xF4TE D'\xC9T\xE9 MINOR", "-1-1-1 LH2", "B"}}},
        {"UTF-8 without a mark: signs in their plain forms, a letter the code page lacks as ?",
         File("signs.csv", header + "6,Bob \xE2\x80\x93 St Mary\xE2\x80\x99s \xE2\x80\x9CMajor\xE2\x80\x9D,x16x16x16 LH12,A\r\n"
                                    "8,\xC5\x81\xC3\xB3" "d\xC5\xBA Delight \xE2\x80\x94 \xE2\x84\xA2 \xE2\x82\xAC \xE2\x80\xA6,"
                                    "x18x18x18x18 LH12,B\r\n"),
         "2 Methods Imported",
         {note, {"6", "BOB - ST MARY'S \"MAJOR\"", "-1-1-1 LH2", "A"},
          {"8", "?\xF3" "D? DELIGHT - TM EUR ...", "-1-1-1-1 LH2", "B"}}},
        {"Windows text whose editor wrote a mark at its start",
         File("markedwindows.csv", "\xEF\xBB\xBF" + header + "6,Zo\xEB \x80uro Minor,x16x16x16 LH12,A\r\n"
                                                       "8,Caf\xE9\x92s Major,x18x18x18x18 LH12,A\r\n"),
         "2 Methods Imported",
         {note, {"6", "ZO\xEB EURURO MINOR", "-1-1-1 LH2", "A"}, {"8", "CAF\xE9'S MAJOR", "-1-1-1-1 LH2", "A"}}},
        {"Windows text reads as before",
         File("windows.csv", header + "8,Z\xFCrich \x93Smart\x94 Bob \x96 Major\x85,x18x18x18x18 LH12,A\r\n"
                                      "6,Caf\xE9 \x91" "Bob\x92 Minor,x16x16x16 LH12,A\r\n"),
         "2 Methods Imported",
         {note, {"8", "Z\xFCRICH \"SMART\" BOB - MAJOR...", "-1-1-1-1 LH2", "A"}, {"6", "CAF\xE9 'BOB' MINOR", "-1-1-1 LH2", "A"}}},
        {"tabs at either end of a value are trimmed",
         File("tabs.csv", "0\t,OV_Method_Library\t,\tnote\t\r\n"
                          "\t8\t,\tPlain Bob Major\t,x18x18x18x18 LH12\t,A\t\r\n"
                          "6,\"\tPlain Bob Minor\t\",\"\tx16x16x16 LH12\t\",\"B\t\"\r\n"),
         "2 Methods Imported",
         {note, {"8", "PLAIN BOB MAJOR", "-1-1-1-1 LH2", "A"}, {"6", "PLAIN BOB MINOR", "-1-1-1 LH2", "B"}}},
        {"a control character inside a value skips its line, counted",
         File("control.csv", header + "8,Plain\0Bob Major,x18x18x18x18 LH12,A\r\n"s
                                      "8,CAM\x01" "BRIDGE,-14-18-14-18 LH12,A\r\n"
                                      "6,BELL\x07,x16x16x16 LH12,A\r\n"
                                      "6,DEL\x7F,x16x16x16 LH14,A\r\n"
                                      "5,Bristol Doubles,5.1.5.1.5 LH125,M\0\r\n"s
                                      "8,Plain\tBob Major,x18x18x18x18 LH12,A\r\n"
                                      "8,Bell In Places Major,x18x18\x07x18x18 LH12,A\r\n"
                                      "6,Plain Bob Minor,x16x16x16 LH12,A\r\n"),
         "1 Methods Imported, 7 Lines Skipped (the first is line 2)",
         {note, {"6", "PLAIN BOB MINOR", "-1-1-1 LH2", "A"}}},
        {"a header with a control character is no header", File("header.csv", "0,OV_Method_Library,no\x01te\r\n"), "",
         {note, {"6", "PLAIN BOB MINOR", "-1-1-1 LH2", "A"}}},
        {"a named pipe is refused at once", pipe.Path(), "", {note, {"6", "PLAIN BOB MINOR", "-1-1-1 LH2", "A"}}},
        {"a link to a device is refused at once", device, "", {note, {"6", "PLAIN BOB MINOR", "-1-1-1 LH2", "A"}}},
    };
    std::string dbfreadMissing;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(ReplaceOrRefused(pipe, device, c.path, c.progress, MainFile(), "Methods", "100111"));
        EXPECT_EQ(Records("MAIN"), c.library);
        const DbfReadCheck check = DbfReadFinds(c.library);
        if (check.Code == 77) dbfreadMissing = check.Output;
        else EXPECT_EQ(check.Code, 0) << check.Output;
    }
    if (!dbfreadMissing.empty()) GTEST_SKIP() << dbfreadMissing;
}

TEST_F(ImportMethods, RefusedFilesSayWhichAndChangeNothing)
{
    ReplaceFromFixture();
    const std::string before = ReadBytes(MainFile());
    struct Case {
        const char *what;
        std::string path;
    };
    const std::vector<Case> cases = {
        {"missing", files + "/missing.csv"},
        {"empty", File("empty.csv", "")},
        {"no header", File("noheader.csv", "8,Plain Bob Major,x18x18x18x18 LH12,A\n")},
        {"header name in another case", File("case.csv", "0,ov_method_library,note\n")},
        {"header of the calls", File("calls.csv", "0,OV_Calls_Library,note\n")},
        {"header name cut short", File("cut.csv", "0,OV_Method_Library" + std::string(43, ' ') + "junk,note\n")},
    };
    Show();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        boxes.Clear();
        Select(c.path);
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].kind, Messages::Kind::Plain);
        EXPECT_EQ(boxes.Boxes()[0].text, "Unable to import Methods from file:\r\r" + c.path);
        EXPECT_EQ(Progress(), "Progress");
        EXPECT_EQ(dlg->lblFile->text(), QStringLiteral("Select the File from which to Import Methods"));
        EXPECT_EQ(Buttons(), "100111");
    }
    Close();
    EXPECT_EQ(ReadBytes(MainFile()), before);
}

TEST_F(ImportMethods, CancelInTheChooserChangesNothing)
{
    Show();
    Select(File("methods.csv", FixtureText()));
    Close();
    Show();
    Select("");
    EXPECT_EQ(chooserRuns, 2);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(Progress(), "Progress");
    EXPECT_EQ(dlg->lblFile->text(), QStringLiteral("Select the File from which to Import Methods"));
    EXPECT_EQ(Buttons(), "100111");
}

TEST_F(ImportMethods, ClosingClosesTheTablesDeletesTheWorkTableAndKeepsTheCheckBox)
{
    Show();
    Select(File("methods.csv", FixtureText()));
    const std::string work = lib.Data->dbfImportMeths.DbfFileName();
    EXPECT_TRUE(std::filesystem::exists(work));
    dlg->chkCheckMyLib->setChecked(true);
    dlg->butClose->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_FALSE(std::filesystem::exists(work));
    EXPECT_FALSE(lib.Data->dbfMethods.Active());
    EXPECT_FALSE(lib.Data->dbfTemp.Active());
    EXPECT_TRUE(DefaultOptions->CheckMyLib);
    // The next showing starts again on the select state, with the work table made again.
    Show();
    EXPECT_EQ(Buttons(), "100111");
    EXPECT_TRUE(std::filesystem::exists(work));
}

TEST_F(ImportMethods, TheWholeCouncilLibraryReplacesTheMainLibrary)
{
    const std::string path = CouncilLibraryPath(ORVANE_DATA_DIR);
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no Council library at " << path;
    const auto methods = ReadCouncilLibrary(ORVANE_DATA_DIR);
    ASSERT_EQ(methods.size(), 23665u);

    Show();
    Select(path);
    const auto start = std::chrono::steady_clock::now();
    dlg->butReplace->click();
    const auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("council replace: %.2f s\n", took);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(Progress(), "23665 Methods Imported");
    Close();

    const auto recs = Records("MAIN");
    ASSERT_EQ(recs.size(), 23666u);
    EXPECT_EQ(recs[0].bells, "0");
    EXPECT_EQ(recs[0].name, "OV_Method_Library");
    // Each method keeps its stage, its name (in capitals) and its group, in the file's order.
    for (size_t i = 0; i < methods.size(); i += 997) {
        SCOPED_TRACE(methods[i].name);
        EXPECT_EQ(recs[i + 1].bells, std::to_string(methods[i].bells));
        EXPECT_EQ(recs[i + 1].name, UpperCase(methods[i].name));
        EXPECT_EQ(recs[i + 1].group, methods[i].group);
    }
}

TEST_F(ImportMethods, AWriteFailingPartWayLeavesTheOldLibrary)
{
    ReplaceFromFixture();
    const std::string before = ReadBytes(MainFile());
    std::vector<std::string> order;
    CommandGuard::SetCloseTables([&] {
        order.push_back("close");
        lib.Data->CloseTables();
    });
    CommandGuard::SetEndProgram([&] { order.push_back("end"); });

    Show();
    Select(File("methods.csv", FixtureText()));
    {
        // Room for the new table's header and three records, so the fourth method fails.
        TFileSizeLimit limit(161 + 4 * 163);
        boxes.Answer(false);
        dlg->butReplace->click();
    }
    ASSERT_FALSE(boxes.Boxes().empty());
    EXPECT_EQ(boxes.Boxes().back().kind, Messages::Kind::Halted);
    EXPECT_EQ(order, (std::vector<std::string>{"close", "end"}));
    CommandGuard::SetCloseTables(nullptr);
    CommandGuard::SetEndProgram(nullptr);
    Close();

    EXPECT_EQ(ReadBytes(MainFile()), before);
    EXPECT_FALSE(std::filesystem::exists(TTableRewrite::WorkFileFor(MainFile())));
    EXPECT_EQ(Records("MAIN"), Replaced);
}

TEST_F(ImportMethods, AnErrorAtTheRenameQuestionLeavesTheOldLibrary)
{
    ReplaceFromFixture();
    const std::string before = ReadBytes(MainFile());
    Show();
    Select(File("methods.csv", "0,OV_Method_Library,Other build\n"
                               "4,Plain Bob Minimus,x14x14 LH12,A\n"
                               "8,Plain Bob Again,-18-18-18-18 LH12,A\n"));
    std::vector<Messages::Box> seen;
    Messages::SetHook([&](const Messages::Box &b) -> bool {
        seen.push_back(b);
        if (b.kind == Messages::Kind::Confirmation) throw std::runtime_error("no answer");
        return false;
    });
    dlg->butImport->click();
    Messages::SetHook(nullptr);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text, RenameQuestion);
    EXPECT_EQ(seen[1].kind, Messages::Kind::Warning);
    // The same file can be tried again.
    EXPECT_EQ(Buttons(), "011111");
    Close();

    EXPECT_EQ(ReadBytes(MainFile()), before);
    EXPECT_EQ(Records("MAIN"), Replaced);
}

// Tools > Import Extra Methods while another program holds a table with flock, or with a POSIX
// lock as most other dBase programs on Linux take: no dialog to choose a file in, and so no
// halt when one is chosen.
TEST_F(ImportMethods, ATableHeldByAnotherProgramWithFlockClosesTheDialogAfterItsMessage)
{
    OpenedWhileATableIsHeld(TLockKind::Flock);
}

TEST_F(ImportMethods, ATableHeldByAnotherProgramWithAPosixLockClosesTheDialogAfterItsMessage)
{
    OpenedWhileATableIsHeld(TLockKind::Lockf);
    if (HasFatalFailure()) return;
    OpenedWhileATableIsHeld(TLockKind::Fcntl);
}

} // namespace
