// The main window's library commands: save with its decisions, the uniqueness check, the
// re-index, and the clipboard.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMimeData>

#include <filesystem>
#include <fstream>

#include <sys/wait.h>
#include <unistd.h>

#include "C_BellCard.h"
#include "CommandGuard.h"
#include "FakeMethodDialog.h"
#include "FolderFiles.h"
#include "LockedElsewhere.h"
#include "Messages.h"
#include "PictureWidget.h"
#include "QtTestApp.h"
#include "TempLibrary.h"
#include "U_Main.h"
#include "dbf_support.h"

ORVANE_QT_TEST_APP("test_library_commands");

namespace {

// Every field is held as trimmed text, the stage included.
struct Record {
    std::string bells, name, places, group;
};

// Each test gets its own library folder, a catcher that records every message box and answers it,
// and a main window using edit as its method dialog.
class LibraryCommands : public ::testing::Test {
protected:
    TempLibrary lib;
    Messages::Catcher boxes;
    std::unique_ptr<TfrmMain> main = std::make_unique<TfrmMain>();
    FakeMethodDialog edit;

    void SetUp() override
    {
        main->frmEdit = &edit;
        // A call to Terminate does nothing here, so no close path ends the test run; the exit test
        // counts the calls instead.
        main->Terminate = [] {};
    }
    // A new method on a card of its own, marked edited as typed methods are.
    void Enter(const std::string &name, const std::string &pn, int bells = 8)
    {
        edit.Name = name;
        edit.Notation = pn;
        edit.Bells = bells;
        // File New takes its name, notation and stage from edit and opens them on a card of their
        // own, which becomes CurrentCard.
        main->mnuFNewClick();
        ASSERT_TRUE(Cards[CurrentCard]->Edited);
    }
    void Put(const char *keyword, const std::vector<Record> &records)
    {
        // The keyword picks the library: MAIN, PERSONAL, FIND_LIB or OPTIONS; the records are
        // appended in the order given.
        lib.Data->OpenTables(keyword);
        for (const auto &r : records) {
            // Cleared before each record so no field of the one before carries over.
            lib.Data->dbfMethods.ClearRecord();
            lib.Data->dbfMethods.SetField("bells", r.bells);
            lib.Data->dbfMethods.SetField("name", r.name);
            lib.Data->dbfMethods.SetField("places", r.places);
            lib.Data->dbfMethods.SetField("group", r.group);
            lib.Data->dbfMethods.AppendRec();
        }
        // The tables are closed again, so the command under test opens them itself.
        lib.Data->CloseTables();
    }
    std::vector<Record> All(const char *keyword)
    {
        std::vector<Record> out;
        lib.Data->OpenTables(keyword);
        TDbfTable &t = lib.Data->dbfMethods;
        // An empty tag reads in record order, not index order, which the expected name lists rely
        // on.
        t.SetOrderToTag("");
        for (t.First(); !t.Eof(); t.Skip())
            out.push_back({AllTrim(t.GetField("bells")), AllTrim(t.GetField("name")), AllTrim(t.GetField("places")),
                           AllTrim(t.GetField("group"))});
        lib.Data->CloseTables();
        return out;
    }
    void Save(char library)
    {
        // Answers the "Save to which Library?" box, whose buttons are Main, Personal and Cancel:
        // 'M', 'P' or 'C'.
        boxes.AnswerChoice(library);
        main->mnuFSaveClick();
    }
    // An empty string when no box has been shown.
    std::string LastBox() const { return boxes.Boxes().empty() ? "" : boxes.Boxes().back().text; }
    // Strips spaces only, from both ends.
    static std::string AllTrim(std::string s)
    {
        while (!s.empty() && s.back() == ' ') s.pop_back();
        while (!s.empty() && s.front() == ' ') s.erase(s.begin());
        return s;
    }
};

// PB is the notation as typed; PBTidy is the form the library's places field holds for it, as the
// first test checks.
const std::string PB = "x18x18x18x18 LH12";
const std::string PBTidy = "-1-1-1-1 LH2";

} // namespace

TEST_F(LibraryCommands, NewMethodIsAppendedThenKnown)
{
    Enter("Plain Bob Major", PB);
    Save('M');
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    // The first save shows only the library choice box.
    EXPECT_EQ(boxes.Boxes()[0].kind, Messages::Kind::Choice);
    EXPECT_EQ(boxes.Boxes()[0].title, "Save the Current Method");
    EXPECT_EQ(boxes.Boxes()[0].text, "Save to which Library?");
    EXPECT_EQ(boxes.Boxes()[0].buttons, "Main Personal Cancel");
    const auto main1 = All("MAIN");
    ASSERT_EQ(main1.size(), 1u);
    EXPECT_EQ(main1[0].bells, "8");
    EXPECT_EQ(main1[0].name, "Plain Bob Major");
    EXPECT_EQ(main1[0].places, PBTidy);
    // A new method is stored with group A.
    EXPECT_EQ(main1[0].group, "A");
    // A successful save clears the card's edited mark.
    EXPECT_FALSE(Cards[CurrentCard]->Edited);

    // The same method saved again to Main is found, and no second record is added.
    Save('M');
    EXPECT_EQ(LastBox(), "This Method is already in the Method Library");
    EXPECT_EQ(All("MAIN").size(), 1u);

    // The same method goes once into each library.
    Save('P');
    EXPECT_EQ(All("PERSONAL").size(), 1u);
    EXPECT_EQ(All("MAIN").size(), 1u);
}

TEST_F(LibraryCommands, TheSaveDecisions)
{
    struct Case {
        const char *what;
        std::vector<Record> stored;
        std::string name;
        std::vector<bool> answers;
        std::string box;      // the last box shown
        bool editedAfter;
        std::vector<std::string> namesAfter; // the library's names afterwards, in record order
    };
    // A different method in group B, used where a name must be taken by another method.
    const Record other{"8", "Other", "-3-4-25-36-4-5-6-7 LH2", "B"};
    // Each case gives Main's contents before the save, the name typed, the answers to the Yes/No
    // boxes, the last box expected, whether the card is still edited and the names Main holds
    // after.
    const Case cases[] = {
        {"stored under another name, rename Yes", {other, {"8", "Old Name", PBTidy, "A"}}, "Plain Bob Major", {true},
         "This Method already exists as:\r\rOld Name\r\rDo you want to rename it?", false, {"Other", "Plain Bob Major"}},
        {"stored under another name, rename No", {{"8", "Old Name", PBTidy, "A"}}, "Plain Bob Major", {false},
         "This Method already exists as:\r\rOld Name\r\rDo you want to rename it?", true, {"Old Name"}},
        {"name taken", {{"8", "Plain Bob Major", "-3-4-25-36-4-5-6-7 LH2", "B"}}, "Plain Bob Major", {},
         "A Method already exists with the name\r\rPlain Bob Major\r\rso this Method must be renamed before saving.", true,
         {"Plain Bob Major"}},
        {"cannot be saved", {{"8", "Plain Bob Major", "-3-4-25-36-4-5-6-7 LH2", "B"}, {"8", "Old Name", PBTidy, "A"}},
         "Plain Bob Major", {},
         "This Method already exists as:\r\rOld Name\r\rand a different method exists with the name\r\rPlain Bob "
         "Major\r\rso the Method cannot be saved.",
         false, {"Plain Bob Major", "Old Name"}},
        {"stored with another letter case", {{"8", "PLAIN BOB MAJOR", PBTidy, "A"}}, "Plain Bob Major", {true},
         "This Method already exists as:\r\rPLAIN BOB MAJOR\r\rDo you want to rename it?", false, {"Plain Bob Major"}},
        {"a trailing blank is no other name", {{"8", "Plain Bob Major", PBTidy, "A"}}, "Plain Bob Major ", {},
         "This Method is already in the Method Library", false, {"Plain Bob Major"}},
        {"another stage is another method", {{"6", "Plain Bob Major", PBTidy, "A"}}, "Plain Bob Major", {}, "Save to which Library?",
         false, {"Plain Bob Major", "Plain Bob Major"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Main is emptied before each case so only that case's records are in it.
        lib.Data->OpenTables("MAIN");
        lib.Data->dbfMethods.Zap();
        lib.Data->CloseTables();
        Put("MAIN", c.stored);
        Enter(c.name, PB);
        // Queued before the save, for the rename question it may ask.
        for (bool a : c.answers) boxes.Answer(a);
        Save('M');
        EXPECT_EQ(LastBox(), c.box);
        EXPECT_EQ(Cards[CurrentCard]->Edited, c.editedAfter);
        std::vector<std::string> names;
        for (const auto &r : All("MAIN")) names.push_back(r.name);
        EXPECT_EQ(names, c.namesAfter);
        // Every card is closed and the recorded boxes cleared, so the next case starts with none
        // of either.
        main->CloseAllCards();
        boxes.Clear();
    }
}

TEST_F(LibraryCommands, CancelTouchesNoFile)
{
    Enter("Plain Bob Major", PB);
    Save('C');
    EXPECT_TRUE(All("MAIN").empty());
    // Personal is read only if its file exists; && stops All from opening it otherwise.
    EXPECT_FALSE(std::filesystem::exists(lib.Folder + "/My_Lib.dbf") && !All("PERSONAL").empty());
    EXPECT_TRUE(Cards[CurrentCard]->Edited);
}

TEST_F(LibraryCommands, TidyNotationOfNinetyEightCharactersFitsAndNinetyNineDoesNot)
{
    // 12ths on 12 bells keeps its 2 characters in the tidy form; crosses take one each.
    auto notation = [](int crosses) { return std::string(static_cast<size_t>(crosses), 'x') + ".1T"; };
    Enter("Fits", notation(95), 12); // 95 crosses, "." is dropped next to a cross, "1T" gives "1T": 97
    const std::string tidy = Cards[CurrentCard]->Store->LibPlaces;
    // The largest tidy form the library holds is 98 characters.
    ASSERT_LE(tidy.size(), 98u);
    Save('M');
    EXPECT_EQ(All("MAIN").size(), 1u);

    // 99 crosses with nothing else tidy to 99 characters, one too many.
    Enter("Too long", std::string(99, 'x'), 12);
    ASSERT_EQ(Cards[CurrentCard]->Store->LibPlaces.size(), 99u);
    Save('M');
    EXPECT_EQ(LastBox(), "The Place Notation of this Method is too long \rto store in the Method Library.");
    // A refused save leaves the card edited.
    EXPECT_TRUE(Cards[CurrentCard]->Edited); // nothing was saved
    EXPECT_EQ(All("MAIN").size(), 1u);

    // Nor is a notation the library cannot hold "found" under a cut key.
    main->mnuTUniqueClick();
    EXPECT_EQ(LastBox(), "This method is not in either Library\rand so it is probably unique.");
}

TEST_F(LibraryCommands, UniquenessReportsTheMainLibraryFirst)
{
    Enter("Mine", PB);
    main->mnuTUniqueClick();
    EXPECT_EQ(LastBox(), "This method is not in either Library\rand so it is probably unique.");
    Put("PERSONAL", {{"8", "Personal Bob", PBTidy, "A"}});
    main->mnuTUniqueClick();
    EXPECT_EQ(LastBox(), "This method is not in the Main Library and so it is probably unique.\r\rIt exists in your "
                         "Personal Library as:\r\rPersonal Bob");
    Put("MAIN", {{"8", "Plain Bob Major", PBTidy, "A"}});
    main->mnuTUniqueClick();
    // Once Main holds it, Main's name is given, shown as a warning.
    EXPECT_EQ(LastBox(), "This method exists in the Main Library as:\r\rPlain Bob Major");
    EXPECT_EQ(boxes.Boxes().back().kind, Messages::Kind::Warning);
}

TEST_F(LibraryCommands, ReindexPacksAwayDeletedRecordsAndPassesOverMissingIndexFiles)
{
    // Three records, the middle one then marked deleted.
    Put("MAIN", {{"8", "A", "-1", "Z"}, {"8", "B", "-2", "Z"}, {"8", "C", "-3", "Z"}});
    lib.Data->OpenTables("MAIN");
    lib.Data->dbfMethods.SetOrderToTag("");
    lib.Data->dbfMethods.Go(2);
    lib.Data->dbfMethods.DeleteRec();
    lib.Data->CloseTables();
    // An index file in upper case, with content that is not an index.
    std::ofstream(lib.Folder + "/METHODS.MDX") << "stale";
    const auto before = std::filesystem::file_size(lib.Folder + "/Methods.dbf");

    main->mnuTReindexClick();
    EXPECT_EQ(LastBox(), "Re-indexing Complete.");
    EXPECT_FALSE(std::filesystem::exists(lib.Folder + "/METHODS.MDX"));
    const auto after = All("MAIN");
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].name, "A");
    EXPECT_EQ(after[1].name, "C");
    // Packing removes the deleted record, so the table file shrinks.
    EXPECT_LT(std::filesystem::file_size(lib.Folder + "/Methods.dbf"), before);

    // Run again after the first re-index has left no index file.
    main->mnuTReindexClick(); // again, with no index file at all
    EXPECT_EQ(LastBox(), "Re-indexing Complete.");
    EXPECT_EQ(All("MAIN").size(), 2u);
}

// Re-index while another program holds one of the tables, with flock or with a POSIX lock
// (lockf, fcntl): the
// "in use" message, and every index file beside the tables stays as it was, the other
// program's among them; no table is packed, and the program goes on. Once the table is free
// the re-index runs and the stale index files go.
class ReindexWhileHeld : public LibraryCommands {
protected:
    void Run(TLockKind Kind)
    {
        int ended = 0;
        // Counts every call to end the program; none may happen here.
        CommandGuard::SetEndProgram([&] { ++ended; });
        struct TEndRestored {
            // Restores the default on every way out of Run, an ASSERT's early return included.
            ~TEndRestored() { CommandGuard::SetEndProgram(nullptr); }
        } restored;
        // A deleted record in each library, which a pack would remove.
        for (const char *keyword : {"MAIN", "PERSONAL", "FIND_LIB"}) {
            lib.Data->OpenTables(keyword);
            lib.Data->dbfMethods.Zap();
            lib.Data->CloseTables();
            Put(keyword, {{"8", "A", "-1", "Z"}, {"8", "B", "-2", "Z"}});
            lib.Data->OpenTables(keyword);
            lib.Data->dbfMethods.SetOrderToTag("");
            lib.Data->dbfMethods.Go(1);
            lib.Data->dbfMethods.DeleteRec();
            lib.Data->CloseTables();
        }
        // A calls table, so Calls.dbf exists to be held.
        lib.WriteCalls({{"0", "00", "OV_Calls_Library", "note", ""}});
        const char *const indexes[] = {"Methods.mdx", "My_Lib.mdx", "Find_Lib.mdx", "Calls.mdx"};
        // Given known content, so the check after each refusal shows whether any was rewritten or
        // removed.
        for (const char *name : indexes) std::ofstream(lib.Folder + "/" + name) << "the other program's index " << name;

        // Each table is held in turn while the others are free.
        for (const char *held : {"Methods.dbf", "My_Lib.dbf", "Find_Lib.dbf", "Calls.dbf"}) {
            SCOPED_TRACE(std::string(held) + " held with " + LockKindName(Kind));
            // The folder as it is before the lock.
            const auto before = FilesOf(lib.Folder);
            TLockedElsewhere other(lib.Folder + "/" + held, Kind);
            ASSERT_TRUE(other.Holding()) << other.Why();
            boxes.Clear();
            // The guarded command is expected to return false when a table is held.
            EXPECT_FALSE(CommandGuard::Run([&] { main->mnuTReindexClick(); }));
            EXPECT_EQ(ended, 0) << "the program was ended";
            ASSERT_EQ(boxes.Boxes().size(), 1u) << LastBox();
            EXPECT_EQ(boxes.Boxes()[0].kind, Messages::Kind::Warning);
            EXPECT_EQ(LastBox().rfind("Table is in use\r", 0), 0u) << LastBox();
            EXPECT_NE(LastBox().find(held), std::string::npos) << LastBox();
            // After the refusal no table is left open.
            EXPECT_FALSE(lib.Data->dbfMethods.Active());
            EXPECT_FALSE(lib.Data->dbfCalls.Active());
            // The files are compared only after the lock is released.
            other.Release();
            EXPECT_TRUE(FilesAsTheyWere(lib.Folder, before));
        }

        // Once nothing is held the re-index runs: every index file goes and each library is packed
        // down to B.
        boxes.Clear();
        main->mnuTReindexClick();
        EXPECT_EQ(LastBox(), "Re-indexing Complete.");
        for (const char *name : indexes) EXPECT_FALSE(std::filesystem::exists(lib.Folder + "/" + name)) << name;
        for (const char *keyword : {"MAIN", "PERSONAL", "FIND_LIB"}) {
            const auto left = All(keyword);
            ASSERT_EQ(left.size(), 1u) << keyword;
            EXPECT_EQ(left[0].name, "B") << keyword;
        }
        EXPECT_EQ(ended, 0);
    }
};

TEST_F(ReindexWhileHeld, ATableHeldWithFlockLeavesEveryIndexFile) { Run(TLockKind::Flock); }

TEST_F(ReindexWhileHeld, ATableHeldWithAPosixLockLeavesEveryIndexFile)
{
    for (const TLockKind kind : {TLockKind::Lockf, TLockKind::Fcntl}) {
        Run(kind);
        // A fatal failure with lockf stops the loop so fcntl does not run on a library left half
        // done.
        if (HasFatalFailure()) return;
    }
}

TEST_F(LibraryCommands, CopyAndClearTheClipboard)
{
    QGuiApplication::clipboard()->clear();
    // Opening the Tools menu sets which of its items are enabled; with an empty clipboard, Clear
    // Clipboard is not.
    main->mnuToolsClick();
    EXPECT_FALSE(main->mnuTClearClipboard->isEnabled());

    Enter("Plain Bob Major", PB);
    const QSize shown(main->imgCard[CurrentCard]->Width(), main->imgCard[CurrentCard]->Height());
    const QSize bitmap(main->imgCard[CurrentCard]->BitmapWidth(), main->imgCard[CurrentCard]->BitmapHeight());
    main->mnuTClipboardClick();
    const QImage copied = QGuiApplication::clipboard()->image();
    // The copy takes the size of the card as shown, not the size of its bitmap.
    EXPECT_EQ(copied.size(), shown);
    // The card keeps its own bitmap as it was.
    EXPECT_EQ(QSize(main->imgCard[CurrentCard]->BitmapWidth(), main->imgCard[CurrentCard]->BitmapHeight()), bitmap);

    main->mnuToolsClick();
    EXPECT_TRUE(main->mnuTClearClipboard->isEnabled());
    main->mnuTClearClipboardClick();
    main->mnuToolsClick();
    EXPECT_FALSE(main->mnuTClearClipboard->isEnabled());
}

TEST_F(LibraryCommands, FindSimilarMethodsOnlyForShortSymmetricMethodsOnEightOrFewer)
{
    FakeMethodDialog find;
    main->frmFind = &find;
    // The refusal box text, word for word.
    const std::string refusal = "To use Find Similar Methods, the method must be:\r\r    Symetric\r    On a maximum of 8 "
                                "Bells\r    Have 40 or less Changes in a lead";
    struct Case {
        std::string pn;
        int bells;
        bool opens;
    };
    // Each case gives notation, stage, and whether the dialog opens.
    const Case cases[] = {
        {"x18x18x18x18x18x18x18x18x18x18 LH12", 8, true},   // 40 changes
        {"x18x18x18x18x18x18x18x18x18x18x LH12", 8, false}, // 42
        {"x1x1x1x1 LH12", 9 - 1, true},
        {"3.1.9.1.9.1.9.1.9.1.9.1.9.1.9.1.9.1", 9, false}, // 9 bells, and not symmetric
        {"3.1.7.1.7.1.7.1.7.1.7.1.7.1", 7, false},          // not symmetric
    };
    for (const auto &c : cases) {
        Enter("Test", c.pn, c.bells);
        // Runs counts how often the find dialog has been opened.
        const int before = find.Runs;
        boxes.Clear();
        main->mnuTFindClick();
        EXPECT_EQ(find.Runs - before, c.opens ? 1 : 0) << c.pn;
        // An empty LastBox means no refusal was shown.
        EXPECT_EQ(LastBox(), c.opens ? "" : refusal) << c.pn;
        main->CloseAllCards();
    }
}

TEST_F(LibraryCommands, ImportClosesEveryCardFirst)
{
    FakeMethodDialog import;
    import.Accept = false;
    main->frmImportMethods = &import;
    Enter("Edited", PB);
    // The answer to the question about the edited card: No keeps it, and the import does not run.
    boxes.Answer(false); // keep the edited card
    main->mnuTImportMethodsClick();
    EXPECT_EQ(import.Runs, 0);
    EXPECT_EQ(CurrentCard, 1);

    // Yes lets every card close, so the import runs and no card is left current.
    boxes.Answer(true);
    main->mnuTImportMethodsClick();
    EXPECT_EQ(import.Runs, 1);
    EXPECT_EQ(CurrentCard, 0);

    main->mnuToolsClick();
    EXPECT_TRUE(main->mnuTImportMethods->isEnabled());
    // No calls import dialog is set on the main window, so its item is disabled.
    EXPECT_FALSE(main->mnuTImportCalls->isEnabled()); // no calls import dialog here
}

// ---------------------------------------------------------------------------------------------
// A library table that another program holds

namespace {

// Another process holding a table of the Library open (creating it if missing) until End.
class HeldElsewhere {
public:
    // Forks a child that opens File with the given fields and keeps it open until End; the
    // constructor waits for the child's byte on the ready pipe, 1 if the open worked and 0 if it
    // threw.
    explicit HeldElsewhere(const std::string &File, const std::vector<std::string> &Fields)
    {
        int ready[2];
        // If a pipe cannot be made, pid stays -1, Holding reports false and End does nothing.
        if (::pipe(ready) != 0 || ::pipe(go) != 0) return;
        pid = ::fork();
        // Child process: it uses only the ready pipe's write end and the go pipe's read end.
        if (pid == 0) {
            ::close(ready[0]);
            ::close(go[1]);
            TDbfTable t;
            t.FieldList = Fields;
            t.SetDbfFileName(File);
            char c = 0;
            try {
                t.SetActive(true);
                c = 1;
            } catch (...) {
            }
            // The child exits with status 3 if it cannot report.
            if (::write(ready[1], &c, 1) != 1) ::_exit(3);
            (void)::read(go[0], &c, 1); // until the parent closes its end
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(go[0]);
        char c = 0;
        // Holding only if the child read back a 1; a 0 or a closed pipe leaves it false.
        holding = ::read(ready[0], &c, 1) == 1 && c == 1;
        ::close(ready[0]);
    }
    ~HeldElsewhere() { End(); }
    bool Holding() const { return holding; }
    void End()
    {
        // Safe to call twice: pid is -1 after the first call, or if the fork failed.
        if (pid <= 0) return;
        ::close(go[1]);
        ::waitpid(pid, nullptr, 0);
        // Closing go's write end gives the child end of file, so it exits, and waitpid reaps it
        // before the next holder starts.
        pid = -1;
    }

private:
    pid_t pid = -1;
    int go[2] = {-1, -1};
    bool holding = false;
};

} // namespace

// The save while another program (another copy of Orvane3 of another user, say) holds the
// library: it says so, the method stays on its card, still edited, and nothing ends. Once the
// library is free, the same card saves.
TEST_F(LibraryCommands, ASaveWhileAnotherProgramHoldsTheLibraryKeepsTheCardAndEndsNothing)
{
    int ended = 0;
    // Any call to end the program is counted; the test expects none.
    CommandGuard::SetEndProgram([&] { ++ended; });
    Enter("Plain Bob Major", PB);
    struct Case {
        char answer;
        const char *file, *library;
    } cases[] = {{'M', "Methods.dbf", "Main"}, {'P', "My_Lib.dbf", "Personal"}};
    for (const auto &c : cases) {
        // Made anew in each pass and ended at its close, so each library is held in turn.
        HeldElsewhere other(lib.Data->Folder + c.file, MethodFields);
        ASSERT_TRUE(other.Holding()) << c.file;
        boxes.Clear();
        boxes.AnswerChoice(c.answer);
        // The guarded command is expected to return true here.
        EXPECT_TRUE(CommandGuard::Run([&] { main->mnuFSaveClick(); })) << c.file;
        EXPECT_EQ(ended, 0) << c.file;
        // Two boxes: the library choice, then the warning.
        ASSERT_EQ(boxes.Boxes().size(), 2u) << c.file;
        EXPECT_EQ(boxes.Boxes()[1].kind, Messages::Kind::Warning) << c.file;
        EXPECT_EQ(boxes.Boxes()[1].text.rfind(std::string("The ") + c.library +
                                                  " Library is in use by another program,\rso the Method has not been saved.",
                                              0),
                  0u)
            << boxes.Boxes()[1].text;
        EXPECT_NE(boxes.Boxes()[1].text.find(c.file), std::string::npos) << boxes.Boxes()[1].text;
        EXPECT_EQ(CurrentCard, 1);
        EXPECT_TRUE(Cards[CurrentCard]->Edited) << c.file;
        // The refused save leaves the methods table closed.
        EXPECT_FALSE(lib.Data->dbfMethods.Active());
    }
    // With nothing held the same card now saves to Main.
    Save('M');
    EXPECT_EQ(All("MAIN").size(), 1u);
    EXPECT_FALSE(Cards[CurrentCard]->Edited);
    EXPECT_EQ(ended, 0);
    // Restored only at the end; an ASSERT failure above returns before this line.
    CommandGuard::SetEndProgram(nullptr);
}

// The same with the library held by a program that locks with fcntl or lockf, as most xBase
// programs do (one that counts the records, waits, and appends at its count would write over
// a method saved meanwhile): the library is in use, the card stays edited, and the table is
// as it was, byte for byte.
TEST_F(LibraryCommands, ASaveWhileAnotherProgramHoldsTheLibraryWithARecordLockSavesNothing)
{
    // Both tables are written first so their files exist to be locked and read.
    Put("MAIN", {{"8", "Plain Bob Major", PBTidy, "A"}});
    Put("PERSONAL", {});
    Enter("Test Save Major", "x38x14x1258x36x14x58x16x78 LH12");
    struct Case {
        char answer;
        const char *file, *library;
    } cases[] = {{'M', "Methods.dbf", "Main"}, {'P', "My_Lib.dbf", "Personal"}};
    for (const TLockKind kind : {TLockKind::Lockf, TLockKind::Fcntl})
        for (const auto &c : cases) {
            const std::string what = std::string(c.file) + ", " + LockKindName(kind);
            const std::string path = lib.Data->Folder + c.file;
            // The table's bytes before the lock, compared again once it is released.
            const std::string bytes = ReadBytes(path);
            TLockedElsewhere other(path, kind);
            ASSERT_TRUE(other.Holding()) << other.Why();
            boxes.Clear();
            Save(c.answer);
            ASSERT_EQ(boxes.Boxes().size(), 2u) << what;
            EXPECT_EQ(boxes.Boxes()[1].kind, Messages::Kind::Warning) << what;
            EXPECT_EQ(boxes.Boxes()[1].text.rfind(std::string("The ") + c.library +
                                                      " Library is in use by another program,\rso the Method has not been saved.",
                                                  0),
                      0u)
                << boxes.Boxes()[1].text;
            EXPECT_TRUE(Cards[CurrentCard]->Edited) << what;
            EXPECT_FALSE(lib.Data->dbfMethods.Active()) << what;
            other.Release();
            // The refused save has not written any byte of the table.
            EXPECT_EQ(ReadBytes(path), bytes) << what;
        }
    Save('M');
    // The method already stored plus the new one.
    EXPECT_EQ(All("MAIN").size(), 2u);
    EXPECT_FALSE(Cards[CurrentCard]->Edited);
}

// The exit while another program holds the options table: the options are not lost unseen,
// and the program stays; the next exit saves them and ends.
TEST_F(LibraryCommands, AnExitWhileAnotherProgramHoldsTheOptionsSaysSoAndStays)
{
    int ended = 0, terminated = 0;
    CommandGuard::SetEndProgram([&] { ++ended; });
    // Counts calls to Terminate, which the second exit must make once.
    main->Terminate = [&] { ++terminated; };
    {
        // Held only until the closing brace, when End lets the child go.
        HeldElsewhere other(lib.Data->Folder + "Options.dbf", OptionFields);
        ASSERT_TRUE(other.Holding());
        // Yes to the exit question.
        boxes.Answer(true); // Exit from Orvane?
        EXPECT_TRUE(CommandGuard::Run([&] { main->FormClose(); }));
        // The program stays: neither Terminate nor the end of the program is called.
        EXPECT_EQ(terminated, 0);
        EXPECT_EQ(ended, 0);
        ASSERT_FALSE(boxes.Boxes().empty());
        EXPECT_EQ(boxes.Boxes().back().kind, Messages::Kind::Warning);
        EXPECT_EQ(LastBox().rfind("The options cannot be saved: their table is in use by another program.", 0), 0u)
            << LastBox();
    }
    // The table is free now, so this exit saves the options and terminates.
    boxes.Answer(true);
    EXPECT_TRUE(CommandGuard::Run([&] { main->FormClose(); }));
    EXPECT_EQ(terminated, 1);
    EXPECT_EQ(ended, 0);
    // Every queued answer was used.
    EXPECT_EQ(boxes.Unanswered(), 0);
    lib.Data->OpenTables("OPTIONS");
    // The options table holds the saved options.
    EXPECT_GT(lib.Data->dbfOptions.RecordCount(), 0);
    lib.Data->CloseTables();
    CommandGuard::SetEndProgram(nullptr);
}
