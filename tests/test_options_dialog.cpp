// The options dialog over a small calls library: what it shows of a card's options, the lists
// that follow the stage and the course, what either OK button writes (the card, and the default
// set with "All Future Methods"), what Cancel leaves, the call lists and their lines, the bob
// lines a ringer types reaching the store, four-bell methods, and help.
#include "CardSystem.h"
#include "QtTestApp.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <string>
#include <vector>

#include "A_Funcs.h"
#include "C_BellCard.h"
#include "C_BellOptions.h"
#include "HelpViewer.h"
#include "Messages.h"
#include "QtTyping.h"
#include "TempLibrary.h"
#include "U_Options.h"

ORVANE_QT_TEST_APP("test_options_dialog");

namespace {

// Appended out of reference order, with neighbouring stages around the 8-bell calls, so that
// the lists show what the REF order and the stage pick out, not the order of the file.
const std::vector<CallRow> CallsFixture = {
    {"8", "03", "Near Bob", "1456", "67"},
    {"10", "01", "Royal Bob", "14", "4568"},
    {"0", "", "OV_Calls_Library", " 16 Dec 2026 ", ""},
    {"8", "10", "Far Single", "123456", "2345"},
    {"8", "01", "Bob", "14", "456"},
    {"6", "01", "Minor Bob", "14", "45"},
    {"8", "02", "Single", "1234", "23456"},
};

// The notation built on 8 bells by SetUp; its plain course gives the seven lead rows that the lead
// list is checked against.
const char *const PlainBobMajor = "x18x18x18x18 LH12";

// Every field of a set as text, to see that nothing at all moved.
std::vector<std::string> Snapshot(const TBellOptions &o)
{
    // Takes the stored keys plus the fields that are not stored (LeadToShow, Copies and the call
    // references and lines), so two snapshots differ if the dialog touched anything at all.
    std::vector<std::string> s;
    for (const char *key : TBellOptions::StoredKeys) s.push_back(std::string(key) + "=" + o.StoredText(key));
    s.push_back("LeadToShow=" + std::to_string(o.LeadToShow));
    s.push_back("Copies=" + std::to_string(o.Copies));
    s.push_back("BobCallRef=" + o.BobCallRef);
    s.push_back("BobLines=" + o.BobLines);
    s.push_back("SingleCallRef=" + o.SingleCallRef);
    s.push_back("SingleLines=" + o.SingleLines);
    return s;
}

// The texts of all items, in list order.
QStringList Items(const QComboBox *Box)
{
    QStringList items;
    for (int i = 0; i < Box->count(); ++i) items << Box->itemText(i);
    return items;
}

// Pads the name with spaces to 20 characters, the form in which the call lists show call names.
QString Padded(const char *Name) { return QString::fromLatin1(Name).leftJustified(20); }

class OptionsDialog : public ::testing::Test {
protected:
    // The calls table is written and card 1 is built before the dialog is made. Every card from 1
    // to MaxCards gets a fresh card with its parts, the default set is reset, and HelpFile is
    // emptied so only the help test sets one.
    void SetUp() override
    {
        lib.WriteCalls(CallsFixture);
        for (int k = 1; k <= MaxCards; ++k) {
            Cards[static_cast<size_t>(k)] = std::make_unique<TBellCard>();
            Cards[static_cast<size_t>(k)]->CreateParts();
        }
        DefaultOptions = std::make_unique<TBellOptions>();
        HelpFile.clear();
        Open(1, "PLAIN BOB MAJOR", PlainBobMajor, 8);
        dlg = std::make_unique<TfrmOptions>();
    }
    void TearDown() override
    {
        // The dialog goes before the card system is forgotten. Every test must then have answered
        // and closed every message box it raised.
        dlg.reset();
        ForgetCardSystem();
        EXPECT_EQ(boxes.Unanswered(), 0);
        EXPECT_TRUE(boxes.Boxes().empty());
    }

    // A method brought onto card k as the main window does it, and the card made current.
    void Open(int k, const std::string &Name, const std::string &Pn, int Bells)
    {
        // Sets the name, stage and notation before Build, then makes k the current card, which
        // Card(), Options() and the next Show act on.
        TBellCard &card = *Cards[static_cast<size_t>(k)];
        card.Store->Name = Name;
        card.Store->Bells = Bells;
        card.Store->Notation = Pn;
        card.Store->Build();
        CurrentCard = k;
    }
    TBellCard &Card() { return *Cards[static_cast<size_t>(CurrentCard)]; }
    TBellOptions &Options() { return *Card().Options; }

    void Show()
    {
        // processEvents lets the dialog finish showing before the test reads its controls.
        dlg->show();
        QCoreApplication::processEvents();
    }

    TempLibrary lib;
    Messages::Catcher boxes;
    std::unique_ptr<TfrmOptions> dlg;
};

TEST_F(OptionsDialog, OpensOnTheCardsOwnOptions)
{
    // Each shown option is set away from its default, so every control below proves it was filled
    // from this card.
    TBellOptions &o = Options();
    o.Treble = 4;
    o.BlueBell1 = 3;
    o.BlueBell2 = 5;
    o.Numbers = 2;
    o.Size = 2;
    o.Fit2Screen = false;
    o.ShowTitle = false;
    o.ShowGrid = true;
    o.ShowBob = false;
    o.ShowSingle = true;
    o.LeadToShow = 3;
    o.Colour = false;
    o.GreyNumbers = true;
    o.Continuous = true;
    o.TidyPN = false;
    o.Handstrokes = true;
    o.OddFCH = false;
    o.SplitTenorFCH = false;
    o.OV2Notation = true;
    Show();

    // The text of the library's header row, with the spaces trimmed, is carried into the caption.
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Set Options - Calls Library built 16 Dec 2026"));
    EXPECT_EQ(dlg->cboTreble->currentText(), QStringLiteral(" Full Line & Crossing"));
    EXPECT_EQ(dlg->cboBlueLine1->currentText(), QStringLiteral(" 3 - Three"));
    EXPECT_EQ(dlg->cboBlueLine2->currentText(), QStringLiteral(" 5 - Five"));
    EXPECT_EQ(dlg->cboNumbers->currentText(), QStringLiteral(" Framed Lines"));
    EXPECT_EQ(dlg->cboSize->currentText(), QStringLiteral(" Expanded"));
    EXPECT_EQ(dlg->cboLead2Show->currentText(), QStringLiteral("3 - 15738264"));
    const std::vector<std::pair<QCheckBox *, bool>> boxesShown = {
        {dlg->chkFit2Screen, false}, {dlg->chkShowTitle, false}, {dlg->chkShowGrid, true},
        {dlg->chkShowBob, false},    {dlg->chkShowSingle, true}, {dlg->chkColour, false},
        {dlg->chkGreyNumbers, true}, {dlg->chkContinuous, true}, {dlg->chkTidyPN, false},
        {dlg->chkHandstrokes, true}, {dlg->chkOddFCH, false},    {dlg->chkSplitTenor, false},
        {dlg->chkOV2Notation, true}};
    for (const auto &[box, ticked] : boxesShown) EXPECT_EQ(box->isChecked(), ticked) << box->objectName().toStdString();
    EXPECT_TRUE(dlg->chkShowBob->isEnabled());
    EXPECT_TRUE(dlg->tbsOptions->isTabEnabled(1));

    // The lead list: every lead of the plain course by the row it begins with (the lead heads
    // of Plain Bob Major).
    EXPECT_EQ(Items(dlg->cboLead2Show),
              QStringList({" All Leads", "1 - 12345678", "2 - 13527486", "3 - 15738264", "4 - 17856342",
                           "5 - 18674523", "6 - 16482735", "7 - 14263857"}));
    // The default calls of a 2nds-place lead end, with the lines the table gave them.
    EXPECT_EQ(dlg->cboBobType->currentText(), Padded("Bob"));
    EXPECT_EQ(dlg->cboSingleType->currentText(), Padded("Single"));
    EXPECT_EQ(dlg->edtBobLines->text(), QStringLiteral("456"));
    EXPECT_EQ(dlg->edtSingleLines->text(), QStringLiteral("23456"));

    // The dialog opens on the first page with the OK button focused.
    EXPECT_EQ(dlg->tbsOptions->currentIndex(), 0);
    EXPECT_TRUE(dlg->butOk->hasFocus());
}

TEST_F(OptionsDialog, ThisMethodWritesEveryControlIntoTheCardOnly)
{
    // The OK button must leave the default set exactly as it was; only the card changes.
    const auto defaultsBefore = Snapshot(*DefaultOptions);
    Show();
    // Index 0 stores Treble 1, so Treble is the index plus one. Index 8 of the blue line list is
    // the tenor because item 0 is None.
    dlg->cboTreble->setCurrentIndex(0);
    dlg->cboBlueLine1->setCurrentIndex(5);
    dlg->cboBlueLine2->setCurrentIndex(8); // the tenor item
    dlg->cboNumbers->setCurrentIndex(3);
    dlg->cboSize->setCurrentIndex(3);
    for (QCheckBox *box : {dlg->chkFit2Screen, dlg->chkShowTitle, dlg->chkShowGrid, dlg->chkShowBob, dlg->chkShowSingle,
                           dlg->chkColour, dlg->chkGreyNumbers, dlg->chkContinuous, dlg->chkTidyPN, dlg->chkHandstrokes,
                           dlg->chkOddFCH, dlg->chkSplitTenor, dlg->chkOV2Notation})
        box->toggle();
    // Index 7 stores LeadToShow 7, because item 0 is " All Leads".
    dlg->cboLead2Show->setCurrentIndex(7);
    // The call lists are in reference order (01, 02, 03, 10), so index 2 stores "03" and index 3
    // stores "10".
    dlg->cboBobType->setCurrentIndex(2);    // "03"
    dlg->cboSingleType->setCurrentIndex(3); // "10"
    dlg->edtBobLines->setText(QStringLiteral("2468"));
    // An emptied lines box is stored as an empty string.
    dlg->edtSingleLines->clear();
    dlg->butOk->click();

    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_TRUE(Card().Changed);
    const TBellOptions &o = Options();
    EXPECT_EQ(o.Treble, 1);
    EXPECT_EQ(o.BlueBell1, 5);
    EXPECT_EQ(o.BlueBell2, 8);
    EXPECT_EQ(o.Numbers, 3);
    EXPECT_EQ(o.Size, 3);
    // Every box flipped from the defaults.
    EXPECT_FALSE(o.Fit2Screen);
    EXPECT_FALSE(o.ShowTitle);
    EXPECT_TRUE(o.ShowGrid);
    EXPECT_FALSE(o.ShowBob);
    EXPECT_TRUE(o.ShowSingle);
    EXPECT_FALSE(o.Colour);
    EXPECT_TRUE(o.GreyNumbers);
    EXPECT_TRUE(o.Continuous);
    EXPECT_FALSE(o.TidyPN);
    EXPECT_TRUE(o.Handstrokes);
    EXPECT_FALSE(o.OddFCH);
    EXPECT_FALSE(o.SplitTenorFCH);
    EXPECT_TRUE(o.OV2Notation);
    EXPECT_EQ(o.LeadToShow, 7);
    EXPECT_EQ(o.BobCallRef, "03");
    EXPECT_EQ(o.BobLines, "2468");
    EXPECT_EQ(o.SingleCallRef, "10");
    EXPECT_EQ(o.SingleLines, "");
    EXPECT_EQ(Snapshot(*DefaultOptions), defaultsBefore);
}

TEST_F(OptionsDialog, AllFutureMethodsAlsoSetsTheDefaultsButNotTheCallsOrTheLead)
{
    // The default set is given values that the dialog either does not show or does not copy, so
    // the checks below can see that they survive.
    DefaultOptions->LeadToShow = 0;
    DefaultOptions->BobCallRef = "77";
    DefaultOptions->BobLines = "9";
    DefaultOptions->Bells = 10;
    DefaultOptions->PrintPoster = 3;
    Show();
    dlg->cboTreble->setCurrentIndex(1);
    dlg->cboBlueLine1->setCurrentIndex(0);
    dlg->cboSize->setCurrentIndex(0); // Compressed on 8 bells
    dlg->chkShowGrid->setChecked(true);
    dlg->chkOV2Notation->setChecked(true);
    dlg->cboLead2Show->setCurrentIndex(2);
    // Index 3 is Far Single, reference "10", stored as the card's bob call even though it is a
    // single.
    dlg->cboBobType->setCurrentIndex(3);
    dlg->edtBobLines->setText(QStringLiteral("78"));
    dlg->butDefault->click();

    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_TRUE(Card().Changed);
    // The shown options go to both the default set and the card.
    for (const TBellOptions *o : {DefaultOptions.get(), Card().Options.get()}) {
        EXPECT_EQ(o->Treble, 2);
        EXPECT_EQ(o->BlueBell1, 0);
        EXPECT_EQ(o->Size, 0);
        EXPECT_TRUE(o->ShowGrid);
        EXPECT_TRUE(o->OV2Notation);
    }
    // The card's own choices for its method.
    EXPECT_EQ(Options().LeadToShow, 2);
    EXPECT_EQ(Options().BobCallRef, "10");
    EXPECT_EQ(Options().BobLines, "78");
    // Left in the default set as they were, with the fields the dialog does not show.
    EXPECT_EQ(DefaultOptions->LeadToShow, 0);
    EXPECT_EQ(DefaultOptions->BobCallRef, "77");
    EXPECT_EQ(DefaultOptions->BobLines, "9");
    EXPECT_EQ(DefaultOptions->SingleCallRef, "");
    EXPECT_EQ(DefaultOptions->Bells, 10);
    EXPECT_EQ(DefaultOptions->PrintPoster, 3);
}

TEST_F(OptionsDialog, CancelAndTheCloseBoxLeaveEverythingAsItWas)
{
    const auto cardBefore = Snapshot(Options());
    const auto defaultsBefore = Snapshot(*DefaultOptions);
    // Three ways out: the Cancel button, the Escape key and the close box. setResult(Accepted)
    // beforehand makes the Rejected check prove that each way sets the result itself.
    for (int way = 0; way < 3; ++way) {
        Show();
        dlg->cboTreble->setCurrentIndex(0);
        dlg->cboSize->setCurrentIndex(0);
        dlg->chkColour->toggle();
        dlg->cboBobType->setCurrentIndex(2);
        dlg->edtBobLines->setText(QStringLiteral("8"));
        dlg->setResult(QDialog::Accepted);
        if (way == 0) dlg->butCancel->click();
        else if (way == 1) QTest::keyClick(dlg.get(), Qt::Key_Escape);
        else dlg->close();
        QCoreApplication::processEvents();
        EXPECT_FALSE(dlg->isVisible()) << way;
        EXPECT_EQ(dlg->result(), QDialog::Rejected) << way;
        EXPECT_FALSE(Card().Changed) << way;
        // Nothing edited before closing may reach the card or the default set.
        EXPECT_EQ(Snapshot(Options()), cardBefore) << way;
        EXPECT_EQ(Snapshot(*DefaultOptions), defaultsBefore) << way;
    }
}

TEST_F(OptionsDialog, BlueLinesRunToTheStageAndKeepCarriedOverBellsOnIt)
{
    struct Case {
        const char *pn;
        int bells, blue1, blue2;
        QString last, beforeLast; // the list's last two items
        QString shown1, shown2;
        int stored1, stored2;
    };
    // Each list runs from " 0 - None" to the tenor of the stage. A first blue bell above the stage
    // shows and stores the tenor, and a second one above the stage shows and stores the bell below
    // the tenor: on 8 bells, 10 and 12 become 8 and 7. A value equal to the stage is kept.
    const Case cases[] = {
        {PlainBobMajor, 8, 10, 12, " 8 - Tenor", " 7 - Seven", " 8 - Tenor", " 7 - Seven", 8, 7},
        {PlainBobMajor, 8, 8, 8, " 8 - Tenor", " 7 - Seven", " 8 - Tenor", " 8 - Tenor", 8, 8},
        {"x1Tx1Tx1Tx1Tx1Tx1T LH12", 12, 14, 16, " 12 - Tenor", " 11 - Eleven", " 12 - Tenor", " 11 - Eleven", 12, 11},
        {"x1Dx1Dx1Dx1Dx1Dx1Dx1Dx1D LH12", 16, 16, 0, " 16 - Tenor", " 15 - Fifteen", " 16 - Tenor", " 0 - None", 16, 0},
        {"x16x16x16 LH12", 6, 0, 1, " 6 - Tenor", " 5 - Five", " 0 - None", " 1 - One", 0, 1},
    };
    int k = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bells);
        // Each on its own card, one after the other in the same dialog: every opening
        // rebuilds the lists for the card it is on.
        k = k % MaxCards + 1;
        Open(k, "TEST", c.pn, c.bells);
        Options().BlueBell1 = c.blue1;
        Options().BlueBell2 = c.blue2;
        Show();
        for (QComboBox *box : {dlg->cboBlueLine1, dlg->cboBlueLine2}) {
            // One item per bell plus None, so the count is the stage plus one.
            ASSERT_EQ(box->count(), c.bells + 1);
            EXPECT_EQ(box->itemText(0), QStringLiteral(" 0 - None"));
            EXPECT_EQ(box->itemText(c.bells), c.last);
            EXPECT_EQ(box->itemText(c.bells - 1), c.beforeLast);
        }
        EXPECT_EQ(dlg->cboBlueLine1->currentText(), c.shown1);
        EXPECT_EQ(dlg->cboBlueLine2->currentText(), c.shown2);
        dlg->butOk->click();
        EXPECT_EQ(Options().BlueBell1, c.stored1);
        EXPECT_EQ(Options().BlueBell2, c.stored2);
    }
}

TEST_F(OptionsDialog, SizeListFollowsTheStage)
{
    struct Case {
        const char *pn;
        int bells;
        QStringList items;
        int size;
        QString shown;
        int stored;
    };
    const QStringList all = {" Compressed", " Normal", " Expanded", " Fixed"};
    const QStringList from12 = {" Normal", " Expanded", " Fixed"};
    const QStringList on4 = {" Compressed", " Normal", " Fixed"};
    const char *const maximus = "x1Tx1Tx1Tx1Tx1Tx1T LH12";
    const char *const minimus = "x14x14 LH12";
    // A Size that the stage does not offer shows " Normal" and is stored as 1. Otherwise the
    // stored value keeps the full list's numbering: on 12 bells " Expanded" is item 1 but is
    // stored as 2.
    const Case cases[] = {
        {PlainBobMajor, 8, all, 0, " Compressed", 0},
        {PlainBobMajor, 8, all, 3, " Fixed", 3},
        {maximus, 12, from12, 2, " Expanded", 2},
        {maximus, 12, from12, 0, " Normal", 1}, // Compressed is not offered from 12 bells
        {maximus, 12, from12, 3, " Fixed", 3},
        {minimus, 4, on4, 3, " Fixed", 3},
        {minimus, 4, on4, 2, " Normal", 1}, // nor Expanded on 4
        {minimus, 4, on4, 0, " Compressed", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.bells) + " bells, Size " + std::to_string(c.size));
        // Every case reuses card 2, so the list is rebuilt from the card's stage on each Show.
        Open(2, "TEST", c.pn, c.bells);
        Options().Size = c.size;
        Show();
        EXPECT_EQ(Items(dlg->cboSize), c.items);
        EXPECT_EQ(dlg->cboSize->currentText(), c.shown);
        dlg->butOk->click();
        EXPECT_EQ(Options().Size, c.stored);
    }
}

TEST_F(OptionsDialog, CallListsHoldTheStagesCallsInReferenceOrder)
{
    Options().BobCallRef = "03";
    Options().SingleCallRef = "10";
    Show();
    // Only the 8-bell rows appear, both bobs and singles in each list, in reference order, so the
    // 10-bell and 6-bell rows and the header row are left out.
    const QStringList eightBell = {Padded("Bob"), Padded("Single"), Padded("Near Bob"), Padded("Far Single")};
    EXPECT_EQ(Items(dlg->cboBobType), eightBell);
    EXPECT_EQ(Items(dlg->cboSingleType), eightBell);
    EXPECT_EQ(dlg->cboBobType->currentIndex(), 2);
    EXPECT_EQ(dlg->cboSingleType->currentIndex(), 3);

    // A call picked by hand brings its own lines in place of what was there or typed.
    dlg->tbsOptions->setCurrentWidget(dlg->tbsCalls);
    dlg->edtBobLines->setText(QStringLiteral("TYPED"));
    dlg->cboBobType->setFocus();
    // Moving to Far Single replaces the typed text with that call's lines, 2345; Home on the
    // single list moves to Bob and brings 456.
    QTest::keyClick(dlg->cboBobType, Qt::Key_Down);
    EXPECT_EQ(dlg->cboBobType->currentIndex(), 3);
    EXPECT_EQ(dlg->edtBobLines->text(), QStringLiteral("2345"));
    QTest::keyClick(dlg->cboSingleType, Qt::Key_Home);
    EXPECT_EQ(dlg->edtSingleLines->text(), QStringLiteral("456"));
    dlg->butOk->click();
    EXPECT_EQ(Options().BobCallRef, "10");
    EXPECT_EQ(Options().BobLines, "2345");
    EXPECT_EQ(Options().SingleCallRef, "01");
    EXPECT_EQ(Options().SingleLines, "456");
}

TEST_F(OptionsDialog, ACallTheTableDoesNotHoldIsStoredAsNone)
{
    // A reference missing from the stage, and a stage with no calls at all.
    Options().BobCallRef = "99";
    Options().SingleCallRef = "02";
    Show();
    // "99" is not among the stage's calls, so the bob list shows no selection, while "02" is found
    // at index 1.
    EXPECT_EQ(dlg->cboBobType->currentIndex(), -1);
    EXPECT_EQ(dlg->cboSingleType->currentIndex(), 1);
    dlg->butOk->click();
    // With no selection, OK stores an empty reference.
    EXPECT_EQ(Options().BobCallRef, "");
    EXPECT_EQ(Options().SingleCallRef, "02");

    // The fixture has no 14-bell calls, so both lists are empty and both references are stored
    // empty.
    Open(3, "TEST", "x1Bx1Bx1Bx1Bx1Bx1Bx1B LH12", 14);
    Show();
    EXPECT_EQ(dlg->cboBobType->count(), 0);
    EXPECT_EQ(dlg->cboSingleType->count(), 0);
    dlg->butOk->click();
    EXPECT_EQ(Options().BobCallRef, "");
    EXPECT_EQ(Options().SingleCallRef, "");
}

TEST_F(OptionsDialog, CaptionWithoutAnImportHeader)
{
    // Each Show reads the calls table again: with no header row the caption is plain, and with an
    // empty table the call list is empty too.
    lib.WriteCalls({{"8", "01", "Bob", "14", "456"}});
    Show();
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Set Options"));
    EXPECT_EQ(dlg->cboBobType->currentText(), Padded("Bob"));
    dlg->reject();
    lib.WriteCalls({});
    Show();
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Set Options"));
    EXPECT_EQ(dlg->cboBobType->count(), 0);
    dlg->reject();
}

TEST_F(OptionsDialog, LinesTypedWinOverTheTablesWhenTheCallsAreReadAgain)
{
    Show();
    dlg->tbsOptions->setCurrentWidget(dlg->tbsCalls);
    dlg->cboBobType->setCurrentIndex(2); // Near Bob, 1456
    dlg->edtBobLines->clear();
    // Typed bell symbols are turned to upper case as they are typed.
    TypeText(dlg->edtBobLines, QStringLiteral("5e0t"));
    EXPECT_EQ(dlg->edtBobLines->text(), QStringLiteral("5E0T")); // bell symbols in upper case
    dlg->edtBobLines->setText(QStringLiteral("78"));
    dlg->edtSingleLines->clear(); // the table's lines come back
    dlg->butOk->click();
    ASSERT_TRUE(Card().Changed);

    // What the main window does next.
    TBellStore &store = *Card().Store;
    // RebuildCalls keeps the typed bob lines but fills the emptied single lines from the table,
    // and writes both back into the card's options.
    store.RebuildCalls();
    EXPECT_EQ(store.BobLines, "78");
    EXPECT_EQ(Options().BobLines, "78");
    EXPECT_EQ(store.SingleLines, "23456");
    EXPECT_EQ(Options().SingleLines, "23456");
    // The chosen call lies over the lead end: slot 8 of a 16-change lead.
    EXPECT_EQ(store.GetBobChange(8), "1456");
    EXPECT_EQ(store.GetSingleChange(8), "1234");
}

TEST_F(OptionsDialog, FourBellsHaveNoCallPanels)
{
    Open(4, "PLAIN BOB MINIMUS", "x14x14 LH12", 4);
    Options().ShowBob = true;
    Options().ShowSingle = true;
    Show();
    // On 4 bells both boxes show unticked and disabled, whatever the card's options say, and the
    // calls page is disabled too.
    EXPECT_FALSE(dlg->chkShowBob->isChecked());
    EXPECT_FALSE(dlg->chkShowSingle->isChecked());
    EXPECT_FALSE(dlg->chkShowBob->isEnabled());
    EXPECT_FALSE(dlg->chkShowSingle->isEnabled());
    EXPECT_FALSE(dlg->tbsOptions->isTabEnabled(dlg->tbsOptions->indexOf(dlg->tbsCalls)));
    // The plain course has three leads, listed after " All Leads".
    EXPECT_EQ(Items(dlg->cboLead2Show), QStringList({" All Leads", "1 - 1234", "2 - 1342", "3 - 1423"}));
    DefaultOptions->ShowBob = true;
    DefaultOptions->ShowSingle = true;
    // The default button stores both as false in the card and in the default set, even though the
    // default set had them true.
    dlg->butDefault->click();
    EXPECT_FALSE(Options().ShowBob);
    EXPECT_FALSE(Options().ShowSingle);
    EXPECT_FALSE(DefaultOptions->ShowBob);
    EXPECT_FALSE(DefaultOptions->ShowSingle);

    // Back on a higher stage the boxes and the page are offered again.
    Open(1, "PLAIN BOB MAJOR", PlainBobMajor, 8);
    // On 8 bells the boxes again show the card's own values and are enabled.
    Options().ShowSingle = true;
    Show();
    EXPECT_TRUE(dlg->chkShowBob->isEnabled());
    EXPECT_TRUE(dlg->chkShowSingle->isChecked());
    EXPECT_TRUE(dlg->tbsOptions->isTabEnabled(dlg->tbsOptions->indexOf(dlg->tbsCalls)));
    dlg->reject();
}

TEST_F(OptionsDialog, HelpShowsTheOptionsPageAndLeavesTheDialogOpen)
{
    // With a help file set, the help button opens a viewer window on the options page and neither
    // closes the dialog nor changes the card.
    HelpFile = HelpViewer::ProgramFile("Orvane3.chm");
    Show();
    dlg->butHelp->click();
    ASSERT_FALSE(HelpViewer::Windows().empty());
    EXPECT_EQ(HelpViewer::Windows().back()->Browser()->source().toString(), QStringLiteral("chm:/options.htm"));
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_FALSE(Card().Changed);
    dlg->reject();
}

// Pictures of the three pages in the build folder, for a person to look over.
TEST_F(OptionsDialog, RendersEachPage)
{
    Show();
    const char *const files[] = {"options_diagram.png", "options_calls.png", "options_fch.png"};
    for (int page = 0; page < 3; ++page) {
        dlg->tbsOptions->setCurrentIndex(page);
        // processEvents lets the new page paint before grab takes the picture that is saved into
        // ORVANE_RENDER_DIR.
        QCoreApplication::processEvents();
        EXPECT_TRUE(dlg->grab().save(QStringLiteral(ORVANE_RENDER_DIR "/") + QString::fromLatin1(files[page])));
    }
    dlg->reject();
}

} // namespace
