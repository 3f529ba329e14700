// The second-method dialog: which open methods it offers, and what each way out leaves in
// SecondCard for the Inter-Method Falseness view. The cards sit on the pages of a tab widget
// as on the main window; a card is in use while its tab is shown.
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "A_Funcs.h"
#include "C_BellCard.h"
#include "Messages.h"
#include "RunModal.h"
#include "U_IntMeth.h"

// Called once below while the dialog is up with its list filled, before OK is clicked.
void SaveRender(QWidget &W, const char *File);

namespace {

// Each test starts with a new empty card in every slot from 1 to MaxCards, every tab hidden,
// SecondCard at 0 and a new dialog.
class IntMethDialog : public testing::Test {
protected:
    // Each card's TabSheet is added as a page here, and whether that tab is shown is what the
    // tests use to open or close a card.
    QTabWidget Tabs;
    std::unique_ptr<TfrmIntMeth> Dlg;

    void SetUp() override
    {
        // Slots run from 1, so card k sits on tab k-1; slot 0 of Cards is left empty.
        for (int k = 1; k <= MaxCards; ++k) {
            Cards[static_cast<size_t>(k)] = std::make_unique<TBellCard>();
            TBellCard &card = *Cards[static_cast<size_t>(k)];
            card.CreateParts();
            card.TabSheet = new QWidget;
            Tabs.addTab(card.TabSheet, QString::number(k));
            // Every card starts closed; only Method shows a tab.
            Tabs.setTabVisible(k - 1, false);
        }
        // SecondCard is global, so a choice left by an earlier test must not carry into this one.
        SecondCard = 0;
        // Built after the cards and tabs exist, for the dialog to find them.
        Dlg = std::make_unique<TfrmIntMeth>();
    }
    void TearDown() override
    {
        // The dialog goes before the cards it listed.
        Dlg.reset();
        for (auto &card : Cards) card.reset();
        // Both globals go back to 0 for the next test.
        CurrentCard = 0;
        SecondCard = 0;
    }

    // A method on card k, its tab shown.
    void Method(int k, int bells, const std::string &name)
    {
        // Only the stage and name are set; no notation is given and the store is not built, so the
        // dialog is checked on stage and name alone.
        TBellStore &store = *Cards[static_cast<size_t>(k)]->Store;
        store.Bells = bells;
        store.Name = name;
        Tabs.setTabVisible(k - 1, true);
    }
    // Hides the tab but leaves the store as it was, so a closed card still holds its method.
    void Close(int k) { Tabs.setTabVisible(k - 1, false); }

    std::vector<std::string> Listed() const
    {
        std::vector<std::string> out;
        // Row order, which is the order the tests compare against.
        for (int i = 0; i < Dlg->lstMethods->count(); ++i)
            out.push_back(Dlg->lstMethods->item(i)->text().toStdString());
        return out;
    }

    // Two Major methods either side of a Minor one, and a closed card whose store still holds
    // an eight-bell method.
    void ThreeOpen()
    {
        // Cards 1, 4 and 5 hold eight-bell methods and card 2 a six-bell one; card 3 is never
        // shown.
        Method(1, 8, "Plain Bob Major");
        Method(2, 6, "Plain Bob Minor");
        Method(4, 8, "Cambridge Surprise Major");
        Method(5, 8, "Yorkshire Surprise Major");
        // Card 5 keeps Yorkshire in its store but is closed.
        Close(5);
        // Card 4, Cambridge, is the current method, so eight bells is the stage that counts.
        CurrentCard = 4;
    }
};

TEST_F(IntMethDialog, ListsTheOpenMethodsOfTheSameStageInCardOrder)
{
    ThreeOpen();
    std::vector<std::string> listed;
    int selected = -1;
    EXPECT_EQ(RunModal(*Dlg,
                       [&] {
                           // Captured while the dialog is modal, since the list is only filled
                           // when it opens.
                           listed = Listed();
                           selected = Dlg->lstMethods->currentRow();
                           SaveRender(*Dlg, "intmeth_dialog.png");
                           Dlg->butOk->click();
                       }),
              QDialog::Accepted);
    // Minor is left out by stage and Yorkshire because its tab is hidden, and card 4 is listed
    // though it is the current card.
    EXPECT_EQ(listed, (std::vector<std::string>{"Plain Bob Major", "Cambridge Surprise Major"}));
    EXPECT_EQ(selected, 0);
    // Row 0 is the first entry, Plain Bob Major, on card 1.
    EXPECT_EQ(SecondCard, 1);

    // Each opening lists afresh: with Plain Bob Major closed only the current method is left,
    // which can be compared with itself.
    Close(1);
    // The same dialog object is opened a second time.
    RunModal(*Dlg, [&] {
        listed = Listed();
        Dlg->butOk->click();
    });
    EXPECT_EQ(listed, std::vector<std::string>{"Cambridge Surprise Major"});
    EXPECT_EQ(SecondCard, 4);
}

TEST_F(IntMethDialog, TheCurrentMethodsStageDecides)
{
    ThreeOpen();
    // Card 2 holds the only six-bell method, so it alone is listed.
    CurrentCard = 2;
    std::vector<std::string> listed;
    RunModal(*Dlg, [&] {
        listed = Listed();
        Dlg->butOk->click();
    });
    EXPECT_EQ(listed, std::vector<std::string>{"Plain Bob Minor"});
    EXPECT_EQ(SecondCard, 2);
}

TEST_F(IntMethDialog, OkOrADoubleClickChoosesTheSelectedEntrysCard)
{
    ThreeOpen();
    struct Case {
        const char *how;
        int row;
        int card;
    };
    // Row 0 lists card 1 and row 1 card 4, so each case names the card its row must give.
    for (const Case &c : {Case{"OK", 1, 4}, Case{"OK", 0, 1}, Case{"double-click", 1, 4}, Case{"double-click", 0, 1}}) {
        // Cleared so each case has to set it afresh.
        SecondCard = 0;
        const bool dbl = std::string(c.how) == "double-click";
        const int result = RunModal(*Dlg, [&] {
            QListWidget &list = *Dlg->lstMethods;
            if (dbl) {
                const QRect r = list.visualItemRect(list.item(c.row));
                // The click selects the row the double-click then lands on.
                QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, r.center());
                QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, r.center());
            } else {
                list.setCurrentRow(c.row);
                Dlg->butOk->click();
            }
        });
        EXPECT_EQ(result, QDialog::Accepted) << c.how << " " << c.row;
        EXPECT_EQ(SecondCard, c.card) << c.how << " " << c.row;
    }
}

TEST_F(IntMethDialog, EveryOtherWayOutLeavesNoSecondMethod)
{
    ThreeOpen();
    const std::vector<std::pair<const char *, std::function<void(TfrmIntMeth &)>>> ways = {
        {"Cancel", [](TfrmIntMeth &d) { d.butCancel->click(); }},
        {"Esc", [](TfrmIntMeth &d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"close box", [](TfrmIntMeth &d) { d.close(); }},
    };
    for (const auto &[name, leave] : ways) {
        // Each way out must clear an earlier choice, not merely leave it as it was.
        SecondCard = 1; // an earlier choice
        const int result = RunModal(*Dlg, [&] { leave(*Dlg); });
        EXPECT_EQ(result, QDialog::Rejected) << name;
        EXPECT_EQ(SecondCard, 0) << name;
    }
}

TEST_F(IntMethDialog, OkWithNothingSelectedDoesNothing)
{
    ThreeOpen();
    SecondCard = 0;
    bool stillOpen = false;
    const int result = RunModal(*Dlg, [&] {
        // No current row and no selection, so OK has no card to give.
        Dlg->lstMethods->clearSelection();
        Dlg->lstMethods->setCurrentRow(-1);
        Dlg->butOk->click();
        // A double-click below the last entry hits no method either.
        QListWidget &list = *Dlg->lstMethods;
        // With two entries the list ends above this point, 4 pixels up from the foot of the
        // viewport.
        const QPoint below(10, list.viewport()->height() - 4);
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, below);
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, below);
        list.clearSelection();
        Dlg->butOk->click();
        // Read after both attempts, just before Cancel ends the dialog.
        stillOpen = Dlg->isVisible();
        Dlg->butCancel->click();
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(SecondCard, 0);
}

TEST_F(IntMethDialog, HelpKeepsTheDialogOpen)
{
    ThreeOpen();
    Messages::Catcher boxes;
    const std::string before = HelpFile;
    // With HelpFile set to NONE the help command shows a message box instead of help.
    HelpFile = "NONE"; // no help on this system: the help command says so
    bool stillOpen = false;
    RunModal(*Dlg, [&] {
        Dlg->butHelp->click();
        stillOpen = Dlg->isVisible();
        Dlg->butOk->click();
    });
    // Restored before any assertion, since a failed ASSERT_EQ returns and would skip it.
    HelpFile = before;
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(boxes.Boxes().size(), 1U);
    EXPECT_EQ(boxes.Boxes()[0].text, "No online help is available because \ryour system does not support HTML Help.");
    // OK after help still takes row 0, card 1.
    EXPECT_EQ(SecondCard, 1);
}

// ThreeOpen is not called: only the dialog's fixed text, size and controls are checked.
TEST_F(IntMethDialog, ShowsItsCaptionAndControls)
{
    EXPECT_EQ(Dlg->windowTitle(), "Inter-Method Falseness");
    EXPECT_EQ(Dlg->Label1->text(), "Select the Second Method:");
    EXPECT_EQ(Dlg->butOk->text(), "&OK");
    EXPECT_EQ(Dlg->butCancel->text(), "&Cancel");
    EXPECT_EQ(Dlg->lstMethods->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(Dlg->size(), QSize(561, 190));
    // The controls are looked up by object name.
    for (const char *name : {"Label1", "lstMethods", "butOk", "butCancel", "butHelp"})
        EXPECT_NE(Dlg->findChild<QWidget *>(QString::fromLatin1(name)), nullptr) << name;
}

} // namespace
