// The edit dialog: the form for a new method and for an existing one, the copy buttons, the
// checks on OK in their order (with the field widths of the library), what OK writes and
// what Cancel leaves, the characters a ringer may type, and help.
#include "CardSystem.h"
#include "QtTestApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <string>
#include <vector>

#include "A_Funcs.h"
#include "C_BellCard.h"
#include "C_BellOptions.h"
#include "HelpViewer.h"
#include "MethodGrid.h"
#include "Messages.h"
#include "QtTyping.h"
#include "U_Edit.h"

ORVANE_QT_TEST_APP("test_edit");

namespace {

const std::string NoNameMsg = "No Method Name Entered.";
const std::string NoNotationMsg = "No Place Notation Entered.";

// Each test starts from fresh cards, card 2 current, fresh default options, no help file and a new
// dialog; message boxes are caught by boxes rather than shown.
class EditDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Cards are indexed 1 to MaxCards, and each needs its parts created before a store can be
        // read through it.
        for (int k = 1; k <= MaxCards; ++k) {
            Cards[static_cast<size_t>(k)] = std::make_unique<TBellCard>();
            Cards[static_cast<size_t>(k)]->CreateParts();
        }
        // The dialog works on the current card, so Store() reads card 2; card 1 is left alone so a
        // test can check that only the current card is marked changed.
        CurrentCard = 2;
        DefaultOptions = std::make_unique<TBellOptions>();
        HelpFile.clear();
        dlg = std::make_unique<TfrmEdit>();
    }
    // The dialog goes before the card system is forgotten, so it never outlives the cards it
    // edits; then every caught box must have been answered.
    void TearDown() override
    {
        dlg.reset();
        ForgetCardSystem();
        EXPECT_EQ(boxes.Unanswered(), 0);
    }

    TBellStore &Store() { return *Cards[2]->Store; }
    // Writes straight into the store rather than through the dialog; the dialog reads these values
    // again each time it is shown.
    void Prime(int bells, const std::string &name, const std::string &notation)
    {
        Store().Bells = bells;
        Store().Name = name;
        Store().Notation = notation;
    }
    // Runs the events the show queued, so focus, visibility and the filled form are settled before
    // a test checks them.
    void Show()
    {
        dlg->show();
        QCoreApplication::processEvents();
    }

    Messages::Catcher boxes;
    std::unique_ptr<TfrmEdit> dlg;
};

TEST_F(EditDialog, NewMethodForm)
{
    Prime(8, "UNTITLED METHOD", "");
    Show();
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("New Method"));
    EXPECT_EQ(dlg->cboBells->currentText(), QStringLiteral("  8 - Major"));
    // The list runs from 4 to 16 bells, so the index of a stage is the stage less 4; for example,
    // 8 is index 4.
    EXPECT_EQ(dlg->cboBells->count(), 13);
    EXPECT_EQ(dlg->edtName->text(), QStringLiteral("UNTITLED METHOD"));
    EXPECT_TRUE(dlg->edtPlaces->text().isEmpty());
    EXPECT_FALSE(dlg->butCopyName->isVisible());
    EXPECT_FALSE(dlg->butCopyPlaces->isVisible());
    EXPECT_EQ(dlg->focusWidget(), dlg->edtName);
}

TEST_F(EditDialog, EditFormAndCopyButtons)
{
    Prime(6, "Plain Bob Minor", "-16-16-16 LH12");
    Show();
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Edit a Method"));
    EXPECT_EQ(dlg->cboBells->currentText(), QStringLiteral("  6 - Minor"));
    // The name is shown in upper case, although the store holds "Plain Bob Minor".
    EXPECT_EQ(dlg->edtName->text(), QStringLiteral("PLAIN BOB MINOR"));
    EXPECT_EQ(dlg->edtPlaces->text(), QStringLiteral("-16-16-16 LH12"));
    ASSERT_TRUE(dlg->butCopyName->isVisible());
    ASSERT_TRUE(dlg->butCopyPlaces->isVisible());
    EXPECT_EQ(dlg->butCopyName->toolTip(), QStringLiteral("Copy Name to Clipboard"));

    dlg->butCopyName->click();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("PLAIN BOB MINOR"));
    dlg->butCopyPlaces->click();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("-16-16-16 LH12"));
    EXPECT_TRUE(dlg->isVisible());
    // Copying to the clipboard neither closes the dialog nor marks the card changed.
    EXPECT_FALSE(Cards[2]->Changed);

    // Each showing reads the store again: a new method now.
    dlg->reject();
    Prime(12, "UNTITLED METHOD", "");
    Show();
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("New Method"));
    EXPECT_EQ(dlg->cboBells->currentText(), QStringLiteral("12 - Maximus"));
    EXPECT_FALSE(dlg->butCopyName->isVisible());
}

TEST_F(EditDialog, StageOutsideTheListIsKeptToIt)
{
    // A stage below the list shows the first entry (4 bells), and one above it shows the last (16
    // bells): 3 and 0 give index 0, while 17 and 40 give index 12.
    for (const auto &[stored, shown] : std::vector<std::pair<int, int>>{{3, 0}, {0, 0}, {17, 12}, {40, 12}}) {
        Prime(stored, "X", "");
        Show();
        EXPECT_EQ(dlg->cboBells->currentIndex(), shown) << stored;
        dlg->reject();
    }
}

TEST_F(EditDialog, OkChecksInOrder)
{
    // This is valid on 8 bells but not on 6, where the first "-18" names a place beyond the stage;
    // the error mark stops there.
    const std::string valid8 = "-18-18-18-18 LH12";
    // 32 repeats of "18." make 96 characters, and the final "18" brings the total to 98, the full
    // width of the notation box.
    std::string places98;
    for (int i = 0; i < 32; ++i) places98 += "18.";
    places98 += "18";
    ASSERT_EQ(places98.size(), 98u);
    struct Case {
        std::string name;
        std::string places;
        int stage;
        std::string msg; // empty: accepted
    };
    // The order is the rule: with both fields empty, the name message comes first; "." counts as
    // no notation. A 60-character name and a name of only spaces are both accepted, since the name
    // is not trimmed.
    const std::vector<Case> cases = {
        {"", "", 8, NoNameMsg},
        {"", valid8, 8, NoNameMsg},
        {"X", "", 8, NoNotationMsg},
        {"X", ".", 8, NoNotationMsg},
        {"X", "-16-17", 6, "Error in the Place Notation:\r\r-16-17\r\rError at:\r\r-16-17 <--"},
        {"X", valid8, 6, "Error in the Place Notation:\r\r-18-18-18-18 LH12\r\rError at:\r\r-18 <--"},
        {std::string(60, 'N'), valid8, 8, ""},
        {"   ", valid8, 8, ""},
        {"X", places98, 8, ""},
    };
    for (const Case &c : cases) {
        // Every case starts from the same store with Changed cleared and a default of 10 bells, so
        // a refused OK can be seen to have left all of them as they were.
        Prime(10, "BEFORE", "-1O-1O LH12");
        Cards[2]->Changed = false;
        DefaultOptions->Bells = 10;
        boxes.Clear();
        Show();
        // Maps a stage to its list index, for example 6 to index 2.
        dlg->cboBells->setCurrentIndex(c.stage - 4);
        dlg->edtName->setText(QString::fromLatin1(c.name));
        dlg->edtPlaces->setText(QString::fromLatin1(c.places));
        dlg->butOK->click();
        const std::string what = "[" + c.name + "] [" + c.places + "] on " + std::to_string(c.stage);
        if (c.msg.empty()) {
            EXPECT_TRUE(boxes.Boxes().empty()) << what;
            EXPECT_EQ(dlg->result(), QDialog::Accepted) << what;
            EXPECT_TRUE(Cards[2]->Changed) << what;
            EXPECT_EQ(Store().Name, c.name) << what;
            EXPECT_EQ(Store().Notation, c.places) << what;
            // An accepted OK also makes the chosen stage the default for new methods.
            EXPECT_EQ(DefaultOptions->Bells, c.stage) << what;
        } else {
            ASSERT_EQ(boxes.Boxes().size(), 1u) << what;
            EXPECT_EQ(boxes.Boxes()[0].kind, Messages::Kind::Warning) << what;
            EXPECT_EQ(boxes.Boxes()[0].text, c.msg) << what;
            EXPECT_TRUE(dlg->isVisible()) << what;
            EXPECT_FALSE(Cards[2]->Changed) << what;
            EXPECT_EQ(Store().Name, "BEFORE") << what;
            EXPECT_EQ(Store().Notation, "-1O-1O LH12") << what;
            EXPECT_EQ(Store().Bells, 10) << what;
            EXPECT_EQ(DefaultOptions->Bells, 10) << what;
            // The typed values stay for the ringer to mend.
            EXPECT_EQ(dlg->edtName->text(), QString::fromLatin1(c.name)) << what;
            dlg->reject();
        }
    }
}

TEST_F(EditDialog, OkWritesWhatWasTypedInUpperCase)
{
    Prime(8, "PLAIN BOB MAJOR", "-18-18-18-18 LH12");
    Show();
    dlg->cboBells->setCurrentIndex(10 - 4);
    dlg->edtName->clear();
    // Typed key by key, so the box's upper-casing applies to each character as it goes in.
    TypeText(dlg->edtName, QStringLiteral("my method "));
    dlg->edtPlaces->clear();
    TypeText(dlg->edtPlaces, QStringLiteral("x10x10x10x10x10 lh12"));
    EXPECT_EQ(dlg->edtName->text(), QStringLiteral("MY METHOD "));
    dlg->butOK->click();

    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_TRUE(Cards[2]->Changed);
    EXPECT_EQ(Store().Bells, 10);
    EXPECT_EQ(Store().Name, "MY METHOD ");       // no trimming
    // The lower-case "x" and "lh" come out upper case, but the notation is stored as typed, not
    // rewritten.
    EXPECT_EQ(Store().Notation, "X10X10X10X10X10 LH12"); // no tidying
    EXPECT_EQ(DefaultOptions->Bells, 10);
    EXPECT_FALSE(Cards[1]->Changed);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(EditDialog, OkWithOnlyTheStageChangedSetsTheDefaultStage)
{
    Prime(6, "PLAIN BOB", "-16-16-16 LH12");
    DefaultOptions->Bells = 6;
    Show();
    // Only the stage changes; the 6-bell notation stays and is accepted on 8 bells, because every
    // place it names is within the new stage.
    dlg->cboBells->setCurrentIndex(8 - 4);
    dlg->butOK->click();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(DefaultOptions->Bells, 8);
    EXPECT_EQ(Store().Bells, 8);
    EXPECT_EQ(Store().Notation, "-16-16-16 LH12");
}

TEST_F(EditDialog, CancelChangesNothing)
{
    Prime(6, "PLAIN BOB MINOR", "-16-16-16 LH12");
    DefaultOptions->Bells = 6;
    Show();
    dlg->cboBells->setCurrentIndex(8 - 4);
    dlg->edtName->setText(QStringLiteral("OTHER"));
    dlg->edtPlaces->setText(QStringLiteral("-18-18-18-18 LH12"));
    dlg->butCancel->click();
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    EXPECT_FALSE(Cards[2]->Changed);
    EXPECT_EQ(Store().Bells, 6);
    EXPECT_EQ(Store().Name, "PLAIN BOB MINOR");
    EXPECT_EQ(Store().Notation, "-16-16-16 LH12");
    EXPECT_EQ(DefaultOptions->Bells, 6);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(EditDialog, OnlyWhatTheLibraryCanHoldIsTyped)
{
    Prime(8, "", "");
    Show();
    // The euro sign and the Polish l are outside Latin-1: refused. The accented e is kept as it
    // is, not upper-cased, as the library's keys keep it.
    TypeText(dlg->edtName, QStringLiteral("st \u00e9\u20ac\u0142tienne"));
    // The accented e is kept in lower case, the two characters outside Latin-1 are dropped, and
    // the rest is upper-cased.
    EXPECT_EQ(dlg->edtName->text(), QStringLiteral("ST \u00e9TIENNE"));

    // A paste is refused whole rather than cut.
    QApplication::clipboard()->setText(QStringLiteral("A\u20acB"));
    // The paste contains a character the box refuses, so none of it goes in, not even the A and B.
    dlg->edtName->paste();
    EXPECT_EQ(dlg->edtName->text(), QStringLiteral("ST \u00e9TIENNE"));

    dlg->edtName->setText(QStringLiteral("ST \u00e9TIENNE"));
    dlg->edtPlaces->setText(QStringLiteral("-18-18-18-18 LH12"));
    dlg->butOK->click();
    EXPECT_TRUE(Cards[2]->Changed);
    // The store holds the name as Latin-1 bytes, so the accented e is the single byte 0xE9.
    EXPECT_EQ(Store().Name, "ST \xe9TIENNE");
}

TEST_F(EditDialog, TheBoxesTakeNoMoreThanTheLibraryFieldsHold)
{
    Prime(8, "", "");
    Show();
    struct Case {
        TLibraryEdit *box;
        int width;
    };
    for (const Case &c : {Case{dlg->edtName, 60}, Case{dlg->edtPlaces, 98}}) {
        const std::string what = c.box->objectName().toStdString();
        // These widths are the field widths of the library: 60 for the name and 98 for the
        // notation.
        EXPECT_EQ(c.box->maxLength(), c.width) << what;
        // Typing stops at the width.
        c.box->clear();
        c.box->setFocus();
        // Five more keys than the width are sent; only the first width characters are kept,
        // upper-cased.
        QTest::keyClicks(c.box, QString(c.width + 5, QLatin1Char('x')));
        EXPECT_EQ(c.box->text(), QString(c.width, QLatin1Char('X'))) << what;

        // A paste that would be cut is refused whole, by every road a person takes.
        c.box->setText(QStringLiteral("AB"));
        // "AB" plus width-1 more characters would come to width+1, one over the limit, so each of
        // the three pastes must leave "AB" unchanged.
        QApplication::clipboard()->setText(QString(c.width - 1, QLatin1Char('y')));
        c.box->paste();
        EXPECT_EQ(c.box->text(), QStringLiteral("AB")) << what;
        QTest::keyClick(c.box, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(c.box->text(), QStringLiteral("AB")) << what;
        QTest::keyClick(c.box, Qt::Key_Insert, Qt::ShiftModifier);
        EXPECT_EQ(c.box->text(), QStringLiteral("AB")) << what;

        // One that fits goes in whole, also over a selection it replaces.
        c.box->selectAll();
        QTest::keyClick(c.box, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(c.box->text(), QString(c.width - 1, QLatin1Char('Y'))) << what;
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(EditDialog, IsCentredOnceItsFormIsFilled)
{
    // A new method has no copy buttons and an edited one has: the widths differ, and each is
    // centred as it is shown.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const std::string &notation : {std::string(), std::string("-16-16-16 LH12")}) {
        Prime(6, "PLAIN BOB MINOR", notation);
        // Moved to the corner first, so a centred result must come from the showing itself and not
        // from where the dialog was before.
        dlg->move(0, 0);
        Show();
        const QPoint centre = dlg->frameGeometry().center();
        EXPECT_LE(std::abs(centre.x() - screen.center().x()), 1) << notation;
        EXPECT_LE(std::abs(centre.y() - screen.center().y()), 1) << notation;
        dlg->reject();
        // Lets the hide finish before the next showing.
        QCoreApplication::processEvents();
    }
}

TEST_F(EditDialog, HelpShowsTheEditingPage)
{
    // With a help file set, the help button opens a viewer window, and the newest window must be
    // showing the page on editing a method.
    HelpFile = HelpViewer::ProgramFile("Orvane3.chm");
    Prime(8, "UNTITLED METHOD", "");
    Show();
    dlg->butHelp->click();
    ASSERT_FALSE(HelpViewer::Windows().empty());
    EXPECT_EQ(HelpViewer::Windows().back()->Browser()->source().toString(), QStringLiteral("chm:/editing_method.htm"));
    EXPECT_TRUE(boxes.Boxes().empty());
}

} // namespace
