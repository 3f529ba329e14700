// The open dialog on a small Main library of two stages and a few groups: the group lists of
// every stage, the listing by name and by places, finding while typing (and stopping at the
// end of a block), "Save Position" across changes of group, find mode and showing, opening,
// refusing a bad or damaged record, deleting, cancelling, the caption and help.
#include "CardSystem.h"
#include "QtTestApp.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

#include <string>
#include <vector>

#include "A_Funcs.h"
#include "C_BellCard.h"
#include "C_BellOptions.h"
#include "G_Funcs.h"
#include "HelpViewer.h"
#include "MethodGrid.h"
#include "Messages.h"
#include "QtTyping.h"
#include "TempLibrary.h"
#include "Text.h"
#include "U_Open.h"

ORVANE_QT_TEST_APP("test_open");

namespace {

struct Method {
    const char *bells;
    const char *name;
    const char *places;
    const char *group;
};

const char *const BuildNote = "Test library, 1 May 2024";

// Appended in this order, after the header (record 1): record numbers 2 to 17.
const std::vector<Method> Fixture = {
    {"6", "Cambridge Surprise Minor", "-36-14-12-36-14-56 LH12", "B"},
    {"6", "Beverley Surprise Minor", "-36-14-12-36.14-34.56 LH12", "B"},
    {"6", "Plain Bob Minor", "-16-16-16 LH12", "A"},
    {"6", "Westminster Surprise Minor", "-34-14-12-36-12-36 LH12", "A"},
    {"6", "Kent Treble Bob Minor", "34-34.16-12-16-12-16 LH16", "M"},
    {"6", "London Surprise Minor", "36-36.14-12-36.14-14.36 LH12", "F"},
    {"6", "Norwich Surprise Minor", "-34-14-12-36-34-16 LH16", "M"},
    {"8", "Yorkshire Surprise Major", "-38-14-58-16-12-38-14-78 LH12", "B"},
    {"8", "Bristol Surprise Major", "-58-14.58-58.36.14-14.58-14-18 LH18", "M"},
    {"8", "Cambridge Surprise Major", "-38-14-1258-36-14-58-16-78 LH12", "B"},
    {"8", "Double Norwich Court Bob Major", "-14-36-58-18 LH18", "K"},
    {"8", "Kent Treble Bob Major", "34-34.18-12-18-12-18-12-18 LH18", "M"},
    {"8", "Plain Bob Major", "-18-18-18-18 LH12", "A"},
    {"8", "Superlative Surprise Major", "-36-14-58-36-14-58-36-78 LH12", "B"},
    {"8", "London Surprise Major", "38-38.14-12-38.14-14.58.16-16.58 LH12", "F"},
    // A record whose notation does not pass the check: 9ths place on eight bells.
    {"8", "Broken Notation Major", "-18-19 LH12", "Z"},
};

void Append(TDbfTable &t, const std::string &bells, const std::string &name, const std::string &places,
            const std::string &group)
{
    t.ClearRecord();
    t.SetField("bells", bells);
    t.SetField("name", name);
    t.SetField("places", places);
    t.SetField("group", group);
    t.AppendRec();
}

class OpenDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int k = 1; k <= MaxCards; ++k) {
            Cards[static_cast<size_t>(k)] = std::make_unique<TBellCard>();
            Cards[static_cast<size_t>(k)]->CreateParts();
        }
        CurrentCard = 1;
        DefaultOptions = std::make_unique<TBellOptions>();
        DefaultOptions->Bells = 6;
        OpenListStale = false;
        HelpFile.clear();
        FillMain(true);
        dlg = std::make_unique<TfrmOpen>();
    }
    void TearDown() override
    {
        dlg.reset();
        ForgetCardSystem();
        EXPECT_EQ(boxes.Unanswered(), 0);
    }

    void FillMain(bool withMethods)
    {
        TDbfTable &t = lib.Data->dbfMethods;
        lib.Data->OpenTables("MAIN");
        t.Zap();
        if (withMethods) {
            Append(t, "0", "OV_Method_Library", BuildNote, "");
            for (const Method &m : Fixture) Append(t, m.bells, m.name, m.places, m.group);
        }
        lib.Data->CloseTables();
    }

    void Show()
    {
        dlg->show();
        QCoreApplication::processEvents();
    }
    void Close()
    {
        dlg->reject();
        QCoreApplication::processEvents();
    }

    // The user picking an item of a drop-down list.
    static void Choose(QComboBox *box, const QString &text)
    {
        const int i = box->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        box->setCurrentIndex(i);
        emit box->activated(i);
    }
    void Stage(int n) { Choose(dlg->cboBells, QString::fromLatin1(StageItems[n - 4])); }
    void Group(const char *g) { Choose(dlg->cboGroup, QString::fromLatin1(g)); }
    void Type(const QString &text) { TypeText(dlg->edtFind, text); }
    void ClearFind()
    {
        // Backspacing is the user's own change of the text, so the list follows it.
        while (!dlg->edtFind->text().isEmpty()) QTest::keyClick(dlg->edtFind, Qt::Key_Backspace);
    }

    // The rows of the grid's second column, top to bottom.
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> r;
        for (int i = 0; i < dlg->Grid->rowCount(); ++i) r.push_back(dlg->Grid->Text(i, 1));
        return r;
    }

    // The method shown as current: the grid's current row, which must be the table's record.
    std::string Current() const
    {
        const int row = dlg->tzgMethods->currentIndex().row();
        if (row < 0) return "(none)";
        const TDbfTable &t = lib.Data->dbfMethods;
        EXPECT_TRUE(t.Active());
        EXPECT_EQ(dlg->Grid->RecNoAt(row), t.RecNo()) << "the grid and the table disagree";
        return RTrim(t.GetField("NAME"));
    }

    void ClickRow(const std::string &name)
    {
        for (int i = 0; i < dlg->Grid->rowCount(); ++i) {
            const QModelIndex at = dlg->Grid->index(i, 1);
            if (dlg->Grid->Text(i, 1) != name) continue;
            dlg->tzgMethods->scrollTo(at);
            QTest::mouseClick(dlg->tzgMethods->viewport(), Qt::LeftButton, {}, dlg->tzgMethods->visualRect(at).center());
            return;
        }
        ADD_FAILURE() << "no row " << name;
    }

    // Whether the Main library still holds a method of that name (read with the dialog closed).
    bool HasMethod(const std::string &name)
    {
        TDbfTable &t = lib.Data->dbfMethods;
        lib.Data->OpenTables("MAIN");
        t.SetOrderToTag("NAME");
        bool found = false;
        for (t.First(); !t.Eof(); t.Skip(1))
            if (RTrim(t.GetField("NAME")) == name) found = true;
        lib.Data->CloseTables();
        return found;
    }

    TempLibrary lib;
    Messages::Catcher boxes;
    std::unique_ptr<TfrmOpen> dlg;
};

std::vector<std::string> Items(const QComboBox *box)
{
    std::vector<std::string> r;
    for (int i = 0; i < box->count(); ++i) r.push_back(box->itemText(i).toStdString());
    return r;
}

std::vector<std::string> Split(const std::string &s)
{
    std::vector<std::string> r;
    std::string w;
    for (char c : s) {
        if (c == ' ') {
            if (!w.empty()) r.push_back(w);
            w.clear();
        } else {
            w += c;
        }
    }
    if (!w.empty()) r.push_back(w);
    return r;
}

TEST_F(OpenDialog, GroupListOfEveryStage)
{
    // Codes of a row are offered from its minimum stage on, with no test of parity.
    const std::vector<std::pair<int, std::string>> cases = {
        {4, "ALL A F G M P R Z"},
        {5, "ALL A F G M P Q R S Z"},
        {6, "ALL A B E F G H L M P Q R S Z"},
        {7, "ALL A B E F G H L M P Q R S Z"},
        {8, "ALL A B C D E F G H J K L M P Q R S Z"},
        {9, "ALL A B C D E F G H J K L M P P1 Q1 Q R R1 S1 S Z"},
        {10, "ALL A B C C1 D1 D E F G H J J1 K1 K L M P P1 Q1 Q R R1 S1 S Z"},
        {11, "ALL A B C C1 D1 D E F G H J J1 K1 K L M P P1 Q1 Q R R1 S1 S Z"},
        {12, "ALL A B C C1 C2 D2 D1 D E F G H J J1 J2 K2 K1 K L M P P1 Q1 Q R R1 S1 S Z"},
        {13, "ALL A B C C1 C2 D2 D1 D E F G H J J1 J2 K2 K1 K L M P P1 P2 Q2 Q1 Q R R1 R2 S2 S1 S Z"},
        {14, "ALL A B C C1 C2 C3 D3 D2 D1 D E F G H J J1 J2 J3 K3 K2 K1 K L M P P1 P2 Q2 Q1 Q R R1 R2 S2 S1 S Z"},
        {15, "ALL A B C C1 C2 C3 D3 D2 D1 D E F G H J J1 J2 J3 K3 K2 K1 K L M P P1 P2 Q2 Q1 Q R R1 R2 S2 S1 S Z"},
        {16, "ALL A B C C1 C2 C3 C4 D4 D3 D2 D1 D E F G H J J1 J2 J3 J4 K4 K3 K2 K1 K L M P P1 P2 Q2 Q1 Q R R1 R2 S2 S1 S Z"},
    };
    Show();
    for (const auto &[stage, list] : cases) {
        Group("A"); // the stage's change must fall back to ALL
        Stage(stage);
        EXPECT_EQ(Items(dlg->cboGroup), Split(list)) << stage << " bells";
        EXPECT_EQ(dlg->cboGroup->currentText(), QStringLiteral("ALL")) << stage << " bells";
        // Only the fixture's two stages have methods; every other block is empty and closed.
        const bool any = stage == 6 || stage == 8;
        EXPECT_EQ(dlg->tzgMethods->isEnabled(), any) << stage;
        EXPECT_EQ(dlg->butOK->isEnabled(), any) << stage;
        EXPECT_EQ(dlg->butDelete->isEnabled(), any) << stage;
        EXPECT_EQ(lib.Data->dbfMethods.Active(), any) << stage;
        EXPECT_EQ(dlg->Grid->rowCount(), stage == 6 ? 7 : stage == 8 ? 9 : 0) << stage;
    }
}

TEST_F(OpenDialog, ListsTheBlockByNameOrByPlaces)
{
    Show();
    EXPECT_EQ(dlg->cboBells->currentText().toStdString(), "  6 - Minor");
    EXPECT_EQ(dlg->cboGroup->currentText(), QStringLiteral("ALL"));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Beverley Surprise Minor", "Cambridge Surprise Minor", "Kent Treble Bob Minor",
                                                "London Surprise Minor", "Norwich Surprise Minor", "Plain Bob Minor",
                                                "Westminster Surprise Minor"}));
    EXPECT_EQ(dlg->Grid->headerData(1, Qt::Horizontal).toString(), QStringLiteral("name"));
    EXPECT_TRUE(dlg->tzgMethods->isColumnHidden(0));
    EXPECT_EQ(Current(), "Beverley Surprise Minor");
    EXPECT_EQ(dlg->lblInfo->text(), QStringLiteral("Places:"));
    EXPECT_EQ(dlg->dbeInfo->text(), QStringLiteral("-36-14-12-36.14-34.56 LH12"));
    EXPECT_EQ(dlg->dbeGroupInfo->text(), QStringLiteral("B"));
    // A notation wider than the field shows its start (a long one would hide its leading "-3").
    EXPECT_EQ(dlg->dbeInfo->cursorPosition(), 0);

    Group("M");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Kent Treble Bob Minor", "Norwich Surprise Minor"}));

    // By places: the cross sorts before the dot, and both before the digits.
    Group("ALL");
    dlg->rgpFindBy->Button(1)->click();
    EXPECT_EQ(dlg->Grid->headerData(1, Qt::Horizontal).toString(), QStringLiteral("places"));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"-16-16-16 LH12", "-34-14-12-36-12-36 LH12", "-34-14-12-36-34-16 LH16",
                                                "-36-14-12-36-14-56 LH12", "-36-14-12-36.14-34.56 LH12",
                                                "34-34.16-12-16-12-16 LH16", "36-36.14-12-36.14-14.36 LH12"}));
    // "Save Position" keeps the first method of group M, listed last.
    EXPECT_EQ(Current(), "Kent Treble Bob Minor");
    EXPECT_EQ(dlg->lblInfo->text(), QStringLiteral("Name:"));
    EXPECT_EQ(dlg->dbeInfo->text(), QStringLiteral("Kent Treble Bob Minor"));
    EXPECT_EQ(dlg->dbeGroupInfo->text(), QStringLiteral("M"));

    ClickRow("-16-16-16 LH12");
    EXPECT_EQ(Current(), "Plain Bob Minor");
    EXPECT_EQ(dlg->dbeInfo->text(), QStringLiteral("Plain Bob Minor"));
    EXPECT_EQ(dlg->dbeGroupInfo->text(), QStringLiteral("A"));
    EXPECT_EQ(dlg->focusWidget(), dlg->edtFind);
}

TEST_F(OpenDialog, TypingMovesToTheNearestMethodAndStopsAtTheEndOfTheBlock)
{
    struct Case {
        int stage;
        const char *group;
        int findBy;
        const char *typed;
        const char *expected;
    };
    const std::vector<Case> cases = {
        {6, "ALL", 0, "cam", "Cambridge Surprise Minor"},
        {6, "ALL", 0, "KZ", "London Surprise Minor"},
        // Past the stage's last name: the next record is the first Major.
        {6, "ALL", 0, "ZZ", "Westminster Surprise Minor"},
        // Past the group's last name: the next record is the first of group F.
        {6, "B", 0, "ZZ", "Cambridge Surprise Minor"},
        // Past the last record of the table.
        {8, "ALL", 0, "ZZ", "Yorkshire Surprise Major"},
        {8, "M", 0, "ZZ", "Kent Treble Bob Major"},
        {8, "B", 0, "S", "Superlative Surprise Major"},
        {6, "ALL", 1, "-34", "Westminster Surprise Minor"},
        {6, "ALL", 1, "4", "London Surprise Minor"},
        {6, "A", 1, "9", "Westminster Surprise Minor"},
    };
    Show();
    for (const Case &c : cases) {
        dlg->rgpFindBy->Button(c.findBy)->click();
        Stage(c.stage);
        Group(c.group);
        Type(QString::fromLatin1(c.typed));
        EXPECT_EQ(dlg->edtFind->text(), QString::fromLatin1(c.typed).toUpper());
        EXPECT_EQ(Current(), c.expected) << c.stage << " " << c.group << " " << c.typed;
        ClearFind();
    }
}

TEST_F(OpenDialog, FindBoxRefusesWhatTheLibraryCannotHold)
{
    Show();
    Type(QStringLiteral("n\u20ACo"));
    EXPECT_EQ(dlg->edtFind->text(), QStringLiteral("NO"));
    EXPECT_EQ(Current(), "Norwich Surprise Minor");
}

TEST_F(OpenDialog, SavePositionAcrossGroupFindModeAndShowings)
{
    Show();
    ASSERT_TRUE(dlg->chkSavePos->isChecked());
    ClickRow("Westminster Surprise Minor");
    EXPECT_EQ(Current(), "Westminster Surprise Minor");

    Group("A"); // Westminster belongs to the new block: it stays
    EXPECT_EQ(Current(), "Westminster Surprise Minor");
    dlg->rgpFindBy->Button(1)->click(); // and by places it is not the block's first
    EXPECT_EQ(Rows().front(), "-16-16-16 LH12");
    EXPECT_EQ(Current(), "Westminster Surprise Minor");
    Group("B"); // not in the new block: its first by places
    EXPECT_EQ(Current(), "Cambridge Surprise Minor");
    Group("ALL"); // the listing remembered Cambridge
    EXPECT_EQ(Current(), "Cambridge Surprise Minor");
    dlg->rgpFindBy->Button(0)->click();
    EXPECT_EQ(Current(), "Cambridge Surprise Minor");

    // Between showings the library, find mode, group and method are kept.
    ClickRow("Norwich Surprise Minor");
    Group("M");
    Close();
    EXPECT_FALSE(lib.Data->dbfMethods.Active());
    Show();
    EXPECT_EQ(dlg->cboGroup->currentText(), QStringLiteral("M"));
    EXPECT_EQ(Current(), "Norwich Surprise Minor");

    // Without "Save Position" a change of group goes to the block's first method.
    dlg->chkSavePos->click();
    EXPECT_EQ(dlg->focusWidget(), dlg->edtFind);
    Group("ALL");
    EXPECT_EQ(Current(), "Beverley Surprise Minor");
    dlg->chkSavePos->click();
    ClickRow("Plain Bob Minor");
    Close();

    // After a similar-methods search the list starts again at the stage's first method.
    OpenListStale = true;
    Show();
    EXPECT_FALSE(OpenListStale);
    EXPECT_EQ(Current(), "Beverley Surprise Minor");
    ClickRow("Plain Bob Minor");
    Group("A");
    Close();

    // So it does when the default stage has changed (the edit dialog's OK).
    DefaultOptions->Bells = 8;
    Show();
    EXPECT_EQ(dlg->cboGroup->currentText(), QStringLiteral("ALL"));
    EXPECT_EQ(Current(), "Bristol Surprise Major");
}

TEST_F(OpenDialog, RememberedRecordRenumberedByAPackIsNotTakenForAnother)
{
    Show();
    ClickRow("Westminster Surprise Minor"); // record 5
    Close();

    // Beverley (record 3) deleted and packed away: record 5 is now Kent, in the same block.
    TDbfTable &t = lib.Data->dbfMethods;
    lib.Data->OpenTables("MAIN");
    t.Go(3);
    ASSERT_EQ(RTrim(t.GetField("NAME")), "Beverley Surprise Minor");
    t.DeleteRec();
    t.Pack();
    t.Go(5);
    ASSERT_EQ(RTrim(t.GetField("NAME")), "Kent Treble Bob Minor");
    lib.Data->CloseTables();

    Show();
    EXPECT_EQ(Current(), "Cambridge Surprise Minor");
}

TEST_F(OpenDialog, OpenWritesTheCardAndTheDefaults)
{
    DefaultOptions->SaveOpenPos = true;
    Show();
    Stage(8);
    Type(QStringLiteral("york"));
    dlg->chkSavePos->click();
    dlg->butOK->click();

    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_FALSE(dlg->isVisible());
    const TBellCard &card = *Cards[1];
    EXPECT_TRUE(card.Changed);
    EXPECT_EQ(card.Store->Bells, 8);
    EXPECT_EQ(card.Store->Name, "Yorkshire Surprise Major");
    EXPECT_EQ(card.Store->Notation, "-38-14-58-16-12-38-14-78 LH12");
    EXPECT_EQ(DefaultOptions->Bells, 8);
    EXPECT_FALSE(DefaultOptions->SaveOpenPos);
    EXPECT_FALSE(lib.Data->dbfMethods.Active());
    EXPECT_FALSE(Cards[2]->Changed);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(OpenDialog, DoubleClickOpensTheMethodClicked)
{
    CurrentCard = 3;
    Show();
    dlg->rgpFindBy->Button(1)->click();
    const QModelIndex at = dlg->Grid->index(0, 1); // by places, Plain Bob first
    // A double click as the window system delivers it: press, release, double click, release.
    QWidget *port = dlg->tzgMethods->viewport();
    const QPoint where = dlg->tzgMethods->visualRect(at).center();
    QTest::mouseClick(port, Qt::LeftButton, {}, where);
    QTest::mouseDClick(port, Qt::LeftButton, {}, where);
    if (dlg->isVisible()) QTest::mouseRelease(port, Qt::LeftButton, {}, where);
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(Cards[3]->Store->Name, "Plain Bob Minor");
    EXPECT_EQ(Cards[3]->Store->Bells, 6);
    EXPECT_TRUE(Cards[3]->Changed);
    EXPECT_FALSE(Cards[1]->Changed);
}

TEST_F(OpenDialog, RefusedNotationLeavesTheCardUntouched)
{
    Cards[1]->Store->Name = "BEFORE";
    Show();
    Stage(8);
    Type(QStringLiteral("BRO"));
    ASSERT_EQ(Current(), "Broken Notation Major");
    dlg->butOK->click();

    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].kind, Messages::Kind::Warning);
    EXPECT_EQ(boxes.Boxes()[0].text, "Error in the Place Notation:\r\r-18-19 LH12\r\rError at:\r\r-18-19 <--");
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_FALSE(Cards[1]->Changed);
    EXPECT_EQ(Cards[1]->Store->Name, "BEFORE");
    EXPECT_EQ(DefaultOptions->Bells, 6);
    EXPECT_EQ(Current(), "Broken Notation Major");
}

TEST_F(OpenDialog, DamagedRecordGivesAWarning)
{
    TDbfTable &t = lib.Data->dbfMethods;
    lib.Data->OpenTables("MAIN");
    Append(t, "3", "Damaged Record", "-12-12", "A");
    const int damaged = t.RecNo();
    Append(t, "X", "Another Damaged Record", "-12-12", "A");
    lib.Data->CloseTables();

    Show();
    for (int rec : {damaged, damaged + 1}) {
        // No block holds such a record; the table is moved onto it as a grid row would move it.
        t.Go(rec);
        dlg->butOK->click();
        ASSERT_EQ(boxes.Boxes().size(), 1u) << rec;
        EXPECT_EQ(boxes.Boxes()[0].kind, Messages::Kind::Warning);
        EXPECT_EQ(boxes.Boxes()[0].text,
                  "The library record of this Method is damaged.\r\rIts Number of Bells is not between 4 and 16.");
        boxes.Clear();
    }
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_FALSE(Cards[1]->Changed);
}

TEST_F(OpenDialog, DeleteAsksAndMovesOn)
{
    Show();
    ClickRow("Kent Treble Bob Minor");

    boxes.Answer(false);
    dlg->butDelete->click();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].kind, Messages::Kind::Confirmation);
    EXPECT_EQ(boxes.Boxes()[0].text, PadRight("Kent Treble Bob Minor", 60) + "\r\rDelete this Method?");
    EXPECT_EQ(dlg->Grid->rowCount(), 7);
    EXPECT_EQ(Current(), "Kent Treble Bob Minor");

    // Yes: gone from the list, which goes on at the next method.
    boxes.Answer(true);
    dlg->butDelete->click();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Beverley Surprise Minor", "Cambridge Surprise Minor", "London Surprise Minor",
                                                "Norwich Surprise Minor", "Plain Bob Minor", "Westminster Surprise Minor"}));
    EXPECT_EQ(Current(), "London Surprise Minor");
    EXPECT_EQ(dlg->dbeInfo->text(), QStringLiteral("36-36.14-12-36.14-14.36 LH12"));

    // The block's last method: the list goes back to the one before.
    ClickRow("Westminster Surprise Minor");
    boxes.Answer(true);
    dlg->butDelete->click();
    EXPECT_EQ(Current(), "Plain Bob Minor");
    EXPECT_EQ(dlg->Grid->rowCount(), 5);

    // The only method of a block: nothing left to open or delete.
    Stage(8);
    Group("K");
    ASSERT_EQ(Rows(), std::vector<std::string>{"Double Norwich Court Bob Major"});
    boxes.Answer(true);
    dlg->butDelete->click();
    EXPECT_EQ(dlg->Grid->rowCount(), 0);
    EXPECT_FALSE(dlg->tzgMethods->isEnabled());
    EXPECT_FALSE(dlg->butOK->isEnabled());
    EXPECT_FALSE(dlg->butDelete->isEnabled());
    EXPECT_TRUE(dlg->dbeInfo->text().isEmpty());
    EXPECT_EQ(Current(), "(none)");
    EXPECT_EQ(boxes.Unanswered(), 0);

    // Opening after the deletes reaches a live method.
    Stage(6);
    dlg->butOK->click();
    EXPECT_EQ(Cards[1]->Store->Name, "Beverley Surprise Minor");

    for (const char *gone : {"Kent Treble Bob Minor", "Westminster Surprise Minor", "Double Norwich Court Bob Major"})
        EXPECT_FALSE(HasMethod(gone)) << gone;
    for (const char *kept : {"London Surprise Minor", "Plain Bob Minor", "Kent Treble Bob Major"}) EXPECT_TRUE(HasMethod(kept)) << kept;
}

TEST_F(OpenDialog, DeletedRememberedMethodIsNotComeBackTo)
{
    Show();
    ClickRow("Westminster Surprise Minor");
    boxes.Answer(true);
    dlg->butDelete->click();
    Close();
    Show();
    EXPECT_EQ(Current(), "Plain Bob Minor");
}

TEST_F(OpenDialog, CancelChangesNothing)
{
    DefaultOptions->SaveOpenPos = true;
    Cards[1]->Store->Name = "BEFORE";
    Show();
    Stage(8);
    Type(QStringLiteral("CAM"));
    dlg->chkSavePos->click();
    dlg->butCancel->click();

    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_FALSE(Cards[1]->Changed);
    EXPECT_EQ(Cards[1]->Store->Name, "BEFORE");
    EXPECT_EQ(DefaultOptions->Bells, 6);
    EXPECT_TRUE(DefaultOptions->SaveOpenPos);
    EXPECT_FALSE(lib.Data->dbfMethods.Active());
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(OpenDialog, OtherLibrariesAndTheCaption)
{
    const std::string caption = std::string("Open an Existing Method - Main Library built ") + BuildNote;
    Show();
    EXPECT_EQ(dlg->windowTitle().toStdString(), caption);

    // The personal library is empty: nothing to list, the table closed at once.
    dlg->rgpLibrary->Button(1)->click();
    EXPECT_EQ(dlg->Grid->rowCount(), 0);
    EXPECT_FALSE(dlg->tzgMethods->isEnabled());
    EXPECT_FALSE(dlg->butOK->isEnabled());
    EXPECT_FALSE(lib.Data->dbfMethods.Active());
    Close();

    // The caption names the Main library even while another is shown.
    lib.Data->OpenTables("PERSONAL");
    Append(lib.Data->dbfMethods, "6", "My Own Minor", "-16-16-16 LH12", "A");
    lib.Data->CloseTables();
    Show();
    EXPECT_EQ(dlg->windowTitle().toStdString(), caption);
    EXPECT_EQ(Rows(), std::vector<std::string>{"My Own Minor"});
    dlg->rgpLibrary->Button(0)->click();
    EXPECT_EQ(dlg->Grid->rowCount(), 7);
    Close();

    FillMain(false);
    Show();
    EXPECT_EQ(dlg->windowTitle().toStdString(), "Open an Existing Method - Main Library built ");
    EXPECT_FALSE(dlg->butOK->isEnabled());
}

TEST_F(OpenDialog, StageFromTheOptionsIsKeptToTheList)
{
    for (const auto &[stored, shown] : std::vector<std::pair<int, int>>{{20, 16}, {2, 4}, {-1, 4}, {16, 16}, {4, 4}}) {
        DefaultOptions->Bells = stored;
        Show();
        EXPECT_EQ(dlg->cboBells->currentIndex(), shown - 4) << stored;
        EXPECT_EQ(Items(dlg->cboGroup).size(), shown == 16 ? 42u : 8u) << stored;
        Close();
    }
}

TEST_F(OpenDialog, HelpShowsTheOpeningPage)
{
    HelpFile = HelpViewer::ProgramFile("Orvane3.chm");
    Show();
    dlg->butHelp->click();
    ASSERT_FALSE(HelpViewer::Windows().empty());
    EXPECT_EQ(HelpViewer::Windows().back()->Browser()->source().toString(), QStringLiteral("chm:/opening_method.htm"));
    EXPECT_TRUE(boxes.Boxes().empty());
}

} // namespace
