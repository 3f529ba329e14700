// Orvane3's main window: start-up, the cards a method request fills, closing, views, exit.
// The open and edit dialogs are stood in for by dialogs that write a method, or cancel.
#include <gtest/gtest.h>

#include <QDialog>
#include <QTabBar>
#include <QTabWidget>
#include <QLabel>
#include <QComboBox>
#include <QAction>
#include <QStyle>
#include <QStyleOptionTab>
#include <QIcon>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>

#include "C_BellCard.h"
#include "FakeMethodDialog.h"
#include "Messages.h"
#include "PictureWidget.h"
#include "QtTestApp.h"
#include "TempLibrary.h"
#include "U_Main.h"

// Tests drive TfrmMain directly by calling its menu handlers, with fake dialogs in place of its
// open, edit, about, options and second-method dialogs; each fake either writes a method or
// cancels. A message catcher records every message box and hands out yes/no answers queued in
// advance. Each test gets a new temporary library, a new window sized 1024x700 and a Terminate
// hook that only counts. After each action the tests read shared state (CurrentCard, Cards,
// SecondCard, DefaultOptions, HelpFile) to see which card is current, what it holds and which view
// it shows. The later tests check the drawn window: tab captions against the style's text room,
// tool-bar pictures pixel by pixel, and scroll bars once queued events have run.
ORVANE_QT_TEST_APP("test_main");

namespace {

// Fixture that builds a fresh window, library and message catcher for every test and wires the
// fakes in before any handler can run.
class MainWindow : public ::testing::Test {
protected:
    TempLibrary lib;
    // Records each message box shown and replies with the answers queued by Answer, in queue
    // order; Unanswered counts replies still waiting.
    Messages::Catcher boxes;
    // Members are built in declaration order, so the library and catcher exist before the window
    // and outlive it when the fixture is destroyed.
    std::unique_ptr<TfrmMain> main = std::make_unique<TfrmMain>();
    // Runs counts how often a fake was executed; setting Accept false makes it cancel; Name, Bells
    // and Notation are what an accepting fake writes into the card.
    FakeMethodDialog open, edit, about;
    // Counts calls to the window's Terminate hook, which the exit tests read instead of letting
    // the program end.
    int terminated = 0;

    void SetUp() override
    {
        main->frmOpen = &open;
        main->frmEdit = &edit;
        main->frmAbout = &about;
        // Exit would otherwise end the test process; the lambda only counts so exit can be checked
        // and the test carries on.
        main->Terminate = [this] { ++terminated; };
        // A fixed width makes TabWidth predictable: at 1024 pixels it is 1024 * 10 / 52 = 196 by
        // integer division.
        main->resize(1024, 700);
    }

    // The cards in tab order, left to right, as the user sees them.
    std::vector<int> Tabs() const
    {
        std::vector<int> out;
        // Only visible tabs are collected, so a closed card whose page stays in the tab widget is
        // left out; the Tag property gives the card number.
        for (int i = 0; i < main->tbsMain->count(); ++i)
            if (main->tbsMain->isTabVisible(i)) out.push_back(main->tbsMain->widget(i)->property("Tag").toInt());
        return out;
    }
    void Open(const std::string &name)
    {
        // The fake open dialog writes this name, with its current Bells and Notation, into
        // whichever card the Open command picks.
        open.Name = name;
        main->mnuFOpenClick();
    }
    int OptionRecords()
    {
        // Opening the OPTIONS table just for the count and closing it again means 0 shows that
        // nothing was written.
        lib.Data->OpenTables("OPTIONS");
        const int n = lib.Data->dbfOptions.RecordCount();
        lib.Data->CloseTables();
        return n;
    }
};

} // namespace

TEST_F(MainWindow, StartsWithNoCardInUse)
{
    // Before any activation or command the window has no card: only New, Open and Exit are usable.
    EXPECT_EQ(CurrentCard, 0);
    EXPECT_TRUE(main->tbsMain->isHidden());
    EXPECT_TRUE(Tabs().empty());
    EXPECT_TRUE(main->mnuFNew->isEnabled());
    EXPECT_TRUE(main->mnuFOpen->isEnabled());
    EXPECT_TRUE(main->mnuFExit->isEnabled());
    EXPECT_FALSE(main->mnuFClose->isEnabled());
    EXPECT_FALSE(main->mnuFEdit->isEnabled());
    EXPECT_FALSE(main->cboView->isEnabled());
    EXPECT_TRUE(main->lblEdited->isHidden());
    EXPECT_EQ(main->windowTitle(), "Orvane");
}

TEST_F(MainWindow, FirstActivationShowsTheAboutBoxReindexesAndSetsTheCaption)
{
    // The first activation runs the about box once and, as the options table starts empty,
    // re-indexes the libraries and reports it.
    main->FormActivate();
    EXPECT_EQ(about.Runs, 1);
    // The options table was empty: the first run re-indexes the libraries.
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Re-indexing Complete.");
    EXPECT_EQ(main->windowTitle(), "Orvane 3.3b");
    // With the fixture's width of 1024 this is 196.
    EXPECT_EQ(main->TabWidth(), main->width() * 10 / 52);
    EXPECT_FALSE(HelpFile.empty());

    main->FormActivate(); // later activations repeat nothing
    EXPECT_EQ(about.Runs, 1);
    EXPECT_EQ(boxes.Boxes().size(), 1u);
}

TEST_F(MainWindow, NoReindexWhenTheOptionsAreStored)
{
    // Storing the defaults first leaves the options table non-empty, so activation has no reason
    // to re-index and shows no box.
    DefaultOptions->Save(*lib.Data);
    main->FormActivate();
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(MainWindow, CardsTakeTurnsAndClosingMovesToTheLeftNeighbour)
{
    main->FormActivate();
    struct Step {
        const char *action; // "open" a method, or "close" the current card
        std::vector<int> tabs;
        int current;
    };
    // Each step gives the visible tabs left to right and the expected current card. Trace: closing
    // card 1 with tabs 1, 2, 3 makes card 2 current, as card 1 has no left neighbour; the next
    // open reuses the free card 1 and its tab comes last; closing card 3 from 2, 3, 1 makes its
    // left neighbour 2 current.
    const Step steps[] = {
        {"open", {1}, 1},       {"open", {1, 2}, 2},    {"open", {1, 2, 3}, 3}, {"pick 1", {1, 2, 3}, 1},
        {"close", {2, 3}, 2},   {"open", {2, 3, 1}, 1}, {"pick 3", {2, 3, 1}, 3}, {"close", {2, 1}, 2},
        {"close", {1}, 1},      {"close", {}, 0},
    };
    int n = 0;
    for (const auto &s : steps) {
        const std::string action = s.action;
        // A counter gives each opened method its own name.
        if (action == "open") Open("Method " + std::to_string(++n));
        else if (action == "close") main->mnuFCloseClick();
        else main->tbsMain->setCurrentWidget(main->tbsCard[action.back() - '0']);
        EXPECT_EQ(Tabs(), s.tabs) << action;
        EXPECT_EQ(CurrentCard, s.current) << action;
    }
    EXPECT_TRUE(main->tbsMain->isHidden());
    EXPECT_FALSE(main->mnuFClose->isEnabled());
    // No card was marked edited, so no close asked a question and none of the queued answers was
    // used.
    EXPECT_EQ(boxes.Unanswered(), 0);
}

TEST_F(MainWindow, SixthMethodIsRefusedWithoutADialog)
{
    // Five opens fill every card slot.
    for (int i = 0; i < 5; ++i) Open("M" + std::to_string(i));
    EXPECT_EQ(open.Runs, 5);
    // With all five slots taken, both New and Open give the same message and neither dialog is
    // run.
    main->mnuFNewClick();
    main->mnuFOpenClick();
    EXPECT_EQ(edit.Runs, 0);
    EXPECT_EQ(open.Runs, 5);
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[0].text, "A maximum of five methods can be shown.");
    EXPECT_EQ(boxes.Boxes()[0].kind, Messages::Kind::Information);
}

TEST_F(MainWindow, CancelledDialogLeavesTheCardsAsTheyWere)
{
    Open("A");
    Open("B");
    main->tbsMain->setCurrentWidget(main->tbsCard[1]);
    // Closing card 1 leaves it free, so a new method would land in slot 1.
    main->mnuFCloseClick(); // card 1 free, card 2 current
    ASSERT_EQ(CurrentCard, 2);
    // A cancelled open or new must not show card 1's tab or move the current card away from card
    // 2.
    open.Accept = false;
    main->mnuFOpenClick();
    EXPECT_EQ(CurrentCard, 2);
    EXPECT_EQ(Tabs(), std::vector<int>{2});
    edit.Accept = false;
    main->mnuFNewClick();
    EXPECT_EQ(CurrentCard, 2);
    EXPECT_EQ(Tabs(), std::vector<int>{2});
    EXPECT_EQ(Cards[2]->Store->Name, "B");
}

TEST_F(MainWindow, EditedMarkFollowsNewOpenAndEdit)
{
    // A method made by New counts as edited from the start, and the mark shows for the current
    // card.
    main->mnuFNewClick();
    EXPECT_TRUE(Cards[1]->Edited);
    EXPECT_FALSE(main->lblEdited->isHidden());
    EXPECT_EQ(Cards[1]->Store->Name, "Plain Bob Major");
    // An opened method starts unedited, so switching to it hides the mark.
    Open("Opened");
    EXPECT_FALSE(Cards[2]->Edited);
    EXPECT_TRUE(main->lblEdited->isHidden());
    main->mnuFEditClick(); // OK without a change still marks the card
    EXPECT_TRUE(Cards[2]->Edited);
    EXPECT_EQ(Tabs(), (std::vector<int>{1, 2}));
    // The edited mark follows whichever card becomes current.
    main->tbsMain->setCurrentWidget(main->tbsCard[1]);
    EXPECT_FALSE(main->lblEdited->isHidden());
}

TEST_F(MainWindow, NewMethodStartsOnTheDefaultStage)
{
    DefaultOptions->Bells = 10;
    // The store of the chosen card is read after the edit dialog was cancelled, and it holds the
    // default stage with an untitled, empty method.
    edit.Accept = false;
    main->mnuFNewClick();
    EXPECT_EQ(Cards[1]->Store->Bells, 10);
    EXPECT_EQ(Cards[1]->Store->Name, "UNTITLED METHOD");
    EXPECT_EQ(Cards[1]->Store->Notation, "");
}

TEST_F(MainWindow, EditWithoutACardWarns)
{
    main->mnuFEditClick();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "There is no method to edit!");
    EXPECT_EQ(boxes.Boxes()[0].kind, Messages::Kind::Warning);
    EXPECT_EQ(edit.Runs, 0);
}

TEST_F(MainWindow, CloseAllKeepsTheRefusedCardCurrent)
{
    // Only cards 2 and 4 are edited, so only they ask before closing; cards 1 and 3 close without
    // a question.
    for (const char *name : {"1", "2", "3", "4"}) Open(name);
    Cards[2]->Edited = true;
    Cards[4]->Edited = true;
    boxes.Answer(false); // keep card 2
    boxes.Answer(true);  // close card 4
    // CloseAllCards returns false if any card stays open; the card the user kept becomes current
    // and its edited mark shows.
    EXPECT_FALSE(main->CloseAllCards());
    EXPECT_EQ(Tabs(), std::vector<int>{2});
    EXPECT_EQ(CurrentCard, 2);
    EXPECT_FALSE(main->lblEdited->isHidden());
    EXPECT_EQ(boxes.Boxes().size(), 2u);
    // The question text uses two carriage returns as its paragraph break.
    EXPECT_EQ(boxes.Boxes()[0].text, "The Current Method has been edited.\r\rDo you still want to close it?");

    // With one yes queued, the remaining edited card closes, leaving no card and the tabs hidden.
    boxes.Answer(true);
    EXPECT_TRUE(main->CloseAllCards());
    EXPECT_EQ(CurrentCard, 0);
    EXPECT_TRUE(main->tbsMain->isHidden());
}

TEST_F(MainWindow, DisplayOptionsCopiedWithTheSizeRules)
{
    struct Case {
        int bells, defaultSize, size;
        bool showBob;
    };
    // Each case gives bells, the default size, the size the card must get and whether ShowBob and
    // ShowSingle stay on. For example, default size 0 gives 1 on 12 bells but 0 on 11, default 2
    // gives 1 on 4 bells but 2 on 5, and default 3 stays 3.
    const Case cases[] = {{12, 0, 1, true}, {11, 0, 0, true}, {4, 2, 1, false}, {5, 2, 2, true},
                          {4, 3, 3, false}, {16, 3, 3, true}};
    // A notation for each stage in the cases, looked up with at so that a case with no entry
    // throws.
    const std::map<int, std::string> pn = {{4, "x14x14 LH12"}, {5, "5.1.5.1.5 LH125"}, {11, "3.1.E.1.E.1.E.1.E.1.E.1.E.1.E.1.E.1.E.1"},
                                           {12, "x1Tx1Tx1Tx1Tx1Tx1T LH12"}, {16, "x1Dx1Dx1Dx1Dx1Dx1Dx1Dx1D LH12"}};
    for (const auto &c : cases) {
        DefaultOptions->Size = c.defaultSize;
        DefaultOptions->ShowBob = true;
        DefaultOptions->ShowSingle = true;
        DefaultOptions->Treble = 2;
        open.Bells = c.bells;
        open.Notation = pn.at(c.bells);
        Open("Test");
        const TBellOptions &o = *Cards[CurrentCard]->Options;
        EXPECT_EQ(o.Size, c.size) << c.bells << " bells, size " << c.defaultSize;
        EXPECT_EQ(o.ShowBob, c.showBob) << c.bells;
        EXPECT_EQ(o.ShowSingle, c.showBob) << c.bells;
        EXPECT_EQ(o.Treble, 2);
        EXPECT_EQ(o.LeadToShow, 0);
        // Closing after each case means every case opens into an empty window.
        main->mnuFCloseClick();
    }
}

TEST_F(MainWindow, TabCaptionFitsTheTab)
{
    main->FormActivate();
    // Caption widths are measured with the window's own font, the one FitTabCaption is checked
    // against.
    const QFontMetrics m(main->font());
    auto width = [&](const std::string &t) { return m.horizontalAdvance(QString::fromStdString(t)); };
    const std::string shortName = "Bristol";
    EXPECT_EQ(main->FitTabCaption(shortName), shortName);
    const std::string longName(200, 'W');
    const std::string fitted = main->FitTabCaption(longName);
    ASSERT_GE(fitted.size(), 3u);
    EXPECT_EQ(fitted.substr(fitted.size() - 3), "...");
    // The fitted caption with one more character appended still fits the room for text, and that
    // room is narrower than the tab.
    EXPECT_LE(width(fitted + "8"), main->TabTextRoom());
    EXPECT_LT(main->TabTextRoom(), main->TabWidth());
    // One letter more before the dots would overflow: a 20-character fitted caption keeps 17
    // letters, and 18 letters plus "...8" no longer fit, so the cut is the longest that fits.
    EXPECT_GT(width(longName.substr(0, fitted.size() - 2) + "...8"), main->TabTextRoom());
    Open(longName);
    EXPECT_EQ(main->tbsMain->tabText(main->tbsMain->indexOf(main->tbsCard[1])).toStdString(), fitted);
}

TEST_F(MainWindow, ALongNamesCaptionFitsInsideItsTabAndEndsInDots)
{
    // As the window shows it: the tab bar lays out the tab, and its style says where the
    // caption may go once the tab's padding is taken off.
    main->show();
    main->FormActivate();
    const std::string name = "CAMBRIDGE SURPRISE SIXTEEN WITH A VERY LONG NAME OF SIXTY CH";
    // Guards the test's premise that the name is 60 characters long.
    ASSERT_EQ(name.size(), 60u);
    Open(name);
    QTabBar *bar = main->tbsMain->tabBar();
    const int index = main->tbsMain->indexOf(main->tbsCard[1]);
    const QString caption = bar->tabText(index);
    EXPECT_TRUE(caption.endsWith(QStringLiteral("..."))) << caption.toStdString();
    EXPECT_GT(caption.size(), 10);

    // The style option is filled as the tab bar would fill it, so the style computes the text
    // rectangle for this tab.
    QStyleOptionTab tab;
    tab.initFrom(bar);
    tab.shape = bar->shape();
    tab.documentMode = true;
    tab.text = caption;
    tab.rect = bar->tabRect(index);
    ASSERT_GT(tab.rect.width(), 0);
    const QRect room = bar->style()->subElementRect(QStyle::SE_TabBarTabText, &tab, bar);
    EXPECT_LE(QFontMetrics(bar->font()).horizontalAdvance(caption), room.width())
        << "tab " << tab.rect.width() << ", room for text " << room.width();
    // The text room is narrower than the tab, so padding is taken off before the caption is
    // fitted.
    EXPECT_LT(room.width(), tab.rect.width());
}

// Before the first activation the tab has no width, so shortening must end at the bare dots rather
// than loop.
TEST_F(MainWindow, TabCaptionShorteningEndsOnATinyTab)
{
    // Before the first activation the tab has no width: the loop must still end.
    EXPECT_EQ(main->FitTabCaption("Cambridge Surprise Major"), "...");
}

TEST_F(MainWindow, TruncatedCourseIsReportedAfterEveryDrawing)
{
    open.Bells = 12;
    // This notation gives a plain course longer than the 2000 rows that get drawn, which triggers
    // the message asserted below.
    open.Notation = "5T.16" + std::string(98, '-');
    Open("Long");
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text,
              "This method has more than 2000 rows in the Plain Course.\r\rOnly the first 2000 changes are shown.");
    EXPECT_EQ(boxes.Boxes()[0].kind, Messages::Kind::Plain);
    // Redrawing the same view reports the cut again, so the count rises to two.
    main->ShowView(0);
    EXPECT_EQ(boxes.Boxes().size(), 2u);
}

TEST_F(MainWindow, RefusedViewLeavesTheMarkOnTheViewShown)
{
    open.Bells = 6;
    open.Notation = "x16x16x16 LH12";
    Open("Plain Bob Minor");
    // Index 2 asks for the Composition Sheet, which a 6-bell method is refused; the combo, the
    // menu check and the card's view all go back to the diagram.
    main->cboView->setCurrentIndex(2);
    main->cboViewChange();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Composition Sheets are only available for methods with 7 or more bells.");
    EXPECT_EQ(main->cboView->currentIndex(), 0);
    EXPECT_TRUE(main->mnuVDiagram->isChecked());
    EXPECT_EQ(Cards[CurrentCard]->View, 0);

    // The Inter-Method menu item is refused the same way and leaves the diagram checked.
    main->mnuVInterMethod->trigger();
    EXPECT_EQ(boxes.Boxes().back().text,
              "Inter-Method Falseness Sheets are only available for methods with 7 or more bells.");
    EXPECT_TRUE(main->mnuVDiagram->isChecked());
}

TEST_F(MainWindow, ExitWithNoCardsWritesTheOptionsAndEnds)
{
    DefaultOptions->Bells = 12;
    // One yes answers the exit question; with no cards, no close question follows.
    boxes.Answer(true);
    main->mnuFExitClick();
    EXPECT_EQ(terminated, 1);
    // Exit writes the options table, 24 records, and loading it back gives the changed stage.
    EXPECT_EQ(OptionRecords(), 24);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Exit from Orvane?");
    TBellOptions back;
    back.Load(*lib.Data);
    EXPECT_EQ(back.Bells, 12);
}

TEST_F(MainWindow, ExitRefusedKeepsTheProgramAndTheOptions)
{
    Open("One");
    main->mnuFNewClick();
    ASSERT_TRUE(Cards[2]->Edited);
    Cards[1]->Edited = true;
    // The answers are used in order: the exit question first, then card 1, then card 2.
    boxes.Answer(true);  // exit
    boxes.Answer(true);  // close card 1
    boxes.Answer(false); // keep card 2
    // Refusing to close card 2 stops the exit: Terminate is not called and no options are written.
    main->mnuFExitClick();
    EXPECT_EQ(terminated, 0);
    EXPECT_EQ(OptionRecords(), 0);
    EXPECT_EQ(Tabs(), std::vector<int>{2});
    EXPECT_EQ(CurrentCard, 2);

    // Answering no to the exit question ends the command before any card is asked about.
    boxes.Answer(false); // exit? No
    main->mnuFExitClick();
    EXPECT_EQ(terminated, 0);
    EXPECT_EQ(Tabs(), std::vector<int>{2});
    EXPECT_EQ(boxes.Unanswered(), 0);
}

TEST_F(MainWindow, StatisticsSheetIsShownAndPickingTheTabShowsItsMark)
{
    Open("Plain Bob Major");
    // The index is set and then the change handler is called, which switches card 1 to the
    // statistics view.
    main->cboView->setCurrentIndex(1);
    main->cboViewChange();
    EXPECT_EQ(Cards[1]->View, 1);
    EXPECT_TRUE(main->mnuVStatistics->isChecked());
    Open("Second");
    // A newly opened card starts on the diagram, and the combo shows the current card's view.
    EXPECT_EQ(main->cboView->currentIndex(), 0);
    main->tbsMain->setCurrentWidget(main->tbsCard[1]);
    EXPECT_EQ(CurrentCard, 1);
    // Going back to card 1 puts its stored view back into the combo and the menu check.
    EXPECT_EQ(main->cboView->currentIndex(), 1);
    EXPECT_TRUE(main->mnuVStatistics->isChecked());
    main->mnuVStatistics->trigger(); // already shown: nothing happens
    EXPECT_EQ(Cards[1]->View, 1);
}

TEST_F(MainWindow, OptionsCommandRedrawsOnlyWhenTheDialogChangedTheCard)
{
    open.Bells = 12;
    // The cut-course message counts redraws: one more box means the card was drawn again.
    open.Notation = "5T.16" + std::string(98, '-'); // a course cut at 2000 rows: every drawing says so
    Open("Long");
    FakeMethodDialog options;
    options.Accept = false;
    main->frmOptions = &options;
    const size_t shown = boxes.Boxes().size();
    // The options dialog is cancelled, so nothing is redrawn and no message is added.
    main->mnuVOptionsClick();
    EXPECT_EQ(boxes.Boxes().size(), shown); // cancelled: nothing redrawn

    options.Accept = true; // writes the same method and raises the changed flag
    options.Bells = 12;
    options.Notation = open.Notation;
    main->mnuVOptionsClick();
    EXPECT_EQ(boxes.Boxes().size(), shown + 1);
    // After an accepted options dialog the card is redrawn once and its Changed flag is cleared.
    EXPECT_FALSE(Cards[CurrentCard]->Changed);
}

namespace {
// Chooses a second method for the inter-method view, or none.
class FakeSecondMethod : public QDialog {
public:
    int Choice = 0;
    // exec writes the choice into the shared SecondCard; 0 counts as cancelled and any other value
    // as accepted.
    int exec() override
    {
        SecondCard = Choice;
        return Choice ? QDialog::Accepted : QDialog::Rejected;
    }
};
} // namespace

TEST_F(MainWindow, CompositionAndInterMethodSheets)
{
    open.Notation = "x38x14x1258x36x14x58x16x78 LH12";
    Open("Cambridge Surprise Major");
    open.Notation = "x38x14x5x16x12x38x14x78 LH12";
    Open("Yorkshire Surprise Major");
    main->mnuVComposition->trigger();
    EXPECT_EQ(Cards[2]->View, 2);
    EXPECT_TRUE(main->mnuVComposition->isChecked());

    FakeSecondMethod second;
    main->frmIntMeth = &second;
    main->mnuVInterMethod->trigger(); // no choice: back on the Composition Sheet
    EXPECT_EQ(Cards[2]->View, 2);
    EXPECT_TRUE(main->mnuVComposition->isChecked());
    second.Choice = 1;
    // With card 1 chosen, card 2 shows the inter-method view and the combo follows to index 3.
    main->mnuVInterMethod->trigger();
    EXPECT_EQ(Cards[2]->View, 3);
    EXPECT_EQ(main->cboView->currentIndex(), 3);
    EXPECT_EQ(boxes.Unanswered(), 0);
    // SecondCard is shared, so it is reset so that later tests start without a second method.
    SecondCard = 0;
}

namespace {

// Whether a picture has colour in it: a pixel, not too faint, whose channels differ clearly.
bool HasColour(const QImage &Picture)
{
    // Converting to ARGB32 gives every picture the same layout, so pixelColor reads alpha alike
    // for every source format.
    const QImage img = Picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // Pixels under half opacity are skipped, so faint anti-aliased edges do not count.
            if (c.alpha() < 128) continue;
            // A spread of more than 60 between the highest and lowest channel counts as colour:
            // (200,120,40) has 160 and counts, while grey (128,128,128) has 0.
            if (std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 60) return true;
        }
    return false;
}

// The darkest pixel of a picture that is not all but clear.
int Darkest(const QImage &Picture)
{
    const QImage img = Picture.convertToFormat(QImage::Format_ARGB32);
    // Starting at 255 means a picture with no opaque pixel reports white.
    int darkest = 255;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (const QColor c = img.pixelColor(x, y); c.alpha() >= 128) darkest = std::min(darkest, qGray(c.rgb()));
    return darkest;
}

// Pairs a tool-bar button with the menu action it mirrors, plus a name for failure messages.
struct ToolButton {
    const char *name;
    QToolButton *button;
    QAction *item;
};

std::vector<ToolButton> ToolButtons(TfrmMain &M)
{
    return {{"New", M.butNew, M.mnuFNew},          {"Open", M.butOpen, M.mnuFOpen},
            {"Close", M.butClose, M.mnuFClose},    {"Close All", M.butCloseAll, M.mnuFCloseAll},
            {"Edit", M.butEdit, M.mnuFEdit},       {"Save", M.butSave, M.mnuFSave},
            {"Print", M.butPrint, M.mnuFPrint},    {"Options", M.butOptions, M.mnuVOptions},
            {"Unique", M.butUnique, M.mnuTUnique}, {"Find", M.butFind, M.mnuTFind},
            {"Clipboard", M.butClipboard, M.mnuTClipboard}};
}

} // namespace

// Each button's picture says its own command: no two alike; in colour, with dark outlines, for
// the button that can be pressed, and pale grey without colour for the one that cannot.
TEST_F(MainWindow, EveryToolBarButtonHasAPictureOfItsOwnInColourAndAGreyOneWhenDisabled)
{
    const auto buttons = ToolButtons(*main);
    std::vector<QImage> normals;
    for (const ToolButton &t : buttons) {
        const QIcon icon = t.button->icon();
        // Both 16x16 pictures come from the same icon, one in normal mode and one in disabled
        // mode.
        const QImage normal = icon.pixmap(QSize(16, 16), QIcon::Normal).toImage();
        const QImage disabled = icon.pixmap(QSize(16, 16), QIcon::Disabled).toImage();
        EXPECT_TRUE(HasColour(normal)) << t.name;
        EXPECT_LT(Darkest(normal), 90) << t.name << ": an enabled picture is drawn in clear outlines";
        EXPECT_FALSE(HasColour(disabled)) << t.name;
        EXPECT_GT(Darkest(disabled), 130) << t.name << ": a disabled picture is pale";
        EXPECT_NE(normal, disabled) << t.name;
        // Each picture is compared with every earlier button's picture, so any pair that matches
        // is reported by name.
        for (size_t i = 0; i < normals.size(); ++i) EXPECT_NE(normal, normals[i]) << t.name << " like " << buttons[i].name;
        normals.push_back(normal);
    }
}

// With no method, with one, and in every view, each tool-bar button is enabled exactly when its
// menu item is, and the button as drawn shows it: its colour picture when it can be pressed,
// the grey one when not.
TEST_F(MainWindow, ToolBarButtonsLookEnabledExactlyWhenTheyAre)
{
    main->show();
    FakeSecondMethod second;
    second.Choice = 1;
    main->frmIntMeth = &second;
    auto check = [&](const std::string &State, bool CardOpen) {
        for (const ToolButton &t : ToolButtons(*main)) {
            // New and Open are the only commands usable without a card; every other one needs a
            // method open.
            const bool always = t.button == main->butNew || t.button == main->butOpen;
            EXPECT_EQ(t.item->isEnabled(), always || CardOpen) << State << ": " << t.name;
            EXPECT_EQ(t.button->isEnabled(), t.item->isEnabled()) << State << ": " << t.name;
            // grab renders the button as drawn, so the colour check sees the picture actually
            // shown in its current state.
            EXPECT_EQ(HasColour(t.button->grab().toImage()), t.button->isEnabled()) << State << ": " << t.name;
        }
        EXPECT_EQ(main->cboView->isEnabled(), CardOpen) << State;
    };
    check("no method", false);
    open.Notation = "x38x14x1258x36x14x58x16x78 LH12";
    Open("Cambridge Surprise Major");
    check("one method", true);
    QAction *const views[4] = {main->mnuVDiagram, main->mnuVStatistics, main->mnuVComposition, main->mnuVInterMethod};
    // Views 1, 2 and 3 are visited and the run ends on the diagram; Choice 1 lets the inter-method
    // view be accepted.
    for (int view : {1, 2, 3, 0}) {
        views[view]->trigger();
        ASSERT_EQ(Cards[CurrentCard]->View, view);
        check("view " + std::to_string(view), true);
    }
    // Closing the only card returns every card command and the view combo to disabled.
    main->mnuFCloseClick();
    check("the method closed", false);
    EXPECT_EQ(boxes.Unanswered(), 0);
    SecondCard = 0;
}

namespace {
// Lets the window finish what it queued (the scroll box shows or hides its bars a turn after
// the picture changes size).
void Settle()
{
    // Twenty rounds give events posted while handling earlier ones, such as the scroll box's bar
    // changes, time to run.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}
} // namespace

// The sheets are drawn to the width the window leaves them: no horizontal scroll bar, whether
// the sheet fits the window's height or needs the vertical bar, and whatever view was shown
// before (the vertical bar then comes and goes with the sheet).
TEST_F(MainWindow, TheSheetsNeedNoHorizontalScrollBarAndTheVerticalOneOnlyWhenTall)
{
    main->show();
    FakeSecondMethod second;
    main->frmIntMeth = &second;
    open.Notation = "x38x14x1258x36x14x58x16x78 LH12";
    Open("Cambridge Surprise Major");
    open.Notation = "x38x14x5x16x12x38x14x78 LH12";
    Open("Yorkshire Surprise Major");
    struct Case {
        int height;  // of the window
        int before;  // the view shown first
        int sheet;   // 3 the Inter-Method Falseness sheet, 2 the Composition Sheet
        int against; // the second card
        bool odd;    // odd false course heads too: a taller sheet
        bool tall;   // taller than the window
    };
    // Each case sets the window height, the view shown first, the sheet shown next, the card it is
    // compared with, whether odd false course heads are drawn, and whether the result must be
    // taller than the viewport.
    const Case cases[] = {{700, 0, 3, 1, false, true},  {700, 2, 3, 2, false, false}, {300, 0, 3, 1, true, true},
                          {300, 2, 3, 2, true, true},   {900, 1, 3, 1, true, true},   {250, 3, 3, 1, true, true},
                          {900, 3, 3, 2, false, false}, {700, 0, 2, 0, true, true},   {900, 3, 2, 0, false, false}};
    for (const Case &c : cases) {
        const std::string name = "window " + std::to_string(c.height) + ", view " + std::to_string(c.before) +
                                 " then " + std::to_string(c.sheet) + " against card " + std::to_string(c.against) +
                                 (c.odd ? ", odd" : "");
        main->resize(1024, c.height);
        // Settling after the resize lets the viewport take its new size before the sheet is drawn
        // to it.
        Settle();
        Cards[CurrentCard]->Options->OddFCH = c.odd;
        // Choice 1 makes a first inter-method view accepted when the case starts there.
        second.Choice = 1;
        if (c.before == 3) main->mnuVInterMethod->trigger();
        else main->ShowView(c.before);
        Settle();
        // The second card for the sheet under test; for the Composition Sheet it is never asked
        // for.
        second.Choice = c.against;
        if (c.sheet == 3) main->mnuVInterMethod->trigger();
        else main->ShowView(c.sheet);
        ASSERT_EQ(Cards[CurrentCard]->View, c.sheet) << name;
        Settle();
        QScrollArea *box = main->sbxCard[CurrentCard];
        TPictureWidget *picture = main->imgCard[CurrentCard];
        // The picture's height against the viewport decides whether the vertical bar must show,
        // checked next against c.tall.
        EXPECT_EQ(picture->height() > box->viewport()->height(), c.tall) << name;
        EXPECT_FALSE(box->horizontalScrollBar()->isVisible()) << name;
        EXPECT_LE(picture->width(), box->viewport()->width()) << name;
        EXPECT_EQ(box->verticalScrollBar()->isVisible(), c.tall) << name;
    }
    EXPECT_EQ(boxes.Unanswered(), 0);
    SecondCard = 0;
}
