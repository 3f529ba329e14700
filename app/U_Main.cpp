/*
 * Builds the main window and runs its commands on the method cards. Every menu item runs its
 * handler through Guarded, and each tool button just triggers its menu item and follows that
 * item's enabled state. The cards share CurrentCard, where 0 means no method is shown, and each
 * card's page keeps its card number in a "Tag" property because pages are moved among the tabs.
 * FOwnTabChange is raised around every page change the window makes itself, so tbsMainChange
 * follows only the user's clicks. A method comes onto a card through MethodRequest, which picks a
 * hidden page, runs a dialog, and shows and builds the card only if that dialog set its Changed
 * flag.
 */
#include "U_Main.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QMimeData>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMenuBar>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "C_BellCard.h"
#include "C_BellFCH.h"
#include "C_BellRolls.h"
#include "C_BellComp.h"
#include "C_BellIntMeth.h"
#include "C_BellStats.h"
#include "CommandGuard.h"
#include "G_Funcs.h"
#include "HelpViewer.h"
#include "Hourglass.h"
#include "Messages.h"
#include "PictureWidget.h"
#include "Text.h"
#include "ToolPictures.h"
#include "U_Data.h"
#include "WindowLook.h"
#include "WindowOwner.h"

// Set by the constructor and cleared by the destructor only while it still points at this window.
TfrmMain *frmMain = nullptr;

namespace {

const char *const EditedQuestion = "The Current Method has been edited.\r\rDo you still want to close it?";

// Each command runs under the guard, so no error escapes into the window system.
template <class F>
void Guarded(F &&Command)
{
    CommandGuard::Run(std::forward<F>(Command));
}

} // namespace

// Sets only the application's name; the window's caption is set separately, in the constructor and
// again in FormActivate.
void SetApplicationTitle() { QApplication::setApplicationName(QString::fromLatin1(ApplicationTitle)); }

// The order matters: the tool buttons bind to menu actions made by BuildMenus, and FormCreate
// hands the cards the pages and pictures made by BuildCards and sets the view box made by
// BuildToolBar.
TfrmMain::TfrmMain()
{
    frmMain = this;
    WindowOwner::SetMainWindow(this);
    setWindowTitle(QStringLiteral("Orvane"));
    setFont(DialogFont(8));
    Terminate = [] { QApplication::quit(); };
    BuildMenus();
    BuildToolBar();
    BuildCards();
    FormCreate();
}

// The cards' Image and TabSheet pointers are cleared, and the status line and frmMain are released
// only if they still refer to this window.
TfrmMain::~TfrmMain()
{
    if (StatusLine == this) StatusLine = nullptr;
    for (int k = 1; k <= MaxCards; ++k)
        if (Cards[k]) Cards[k]->Image = nullptr, Cards[k]->TabSheet = nullptr;
    if (frmMain == this) frmMain = nullptr;
}

// ---------------------------------------------------------------------------------------
// The window's parts

void TfrmMain::BuildMenus()
{
    // Adds one item to a menu and connects it to its handler through Guarded; the action is
    // returned so that the caller can keep it in a member.
    auto item = [this](QMenu *menu, const char *caption, void (TfrmMain::*handler)()) {
        QAction *a = menu->addAction(QString::fromLatin1(caption));
        connect(a, &QAction::triggered, this, [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
        return a;
    };

    mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
    mnuFNew = item(mnuFile, "&New Method...", &TfrmMain::mnuFNewClick);
    mnuFOpen = item(mnuFile, "&Open an Existing Method...", &TfrmMain::mnuFOpenClick);
    mnuFClose = item(mnuFile, "&Close the Current Method", &TfrmMain::mnuFCloseClick);
    mnuFCloseAll = item(mnuFile, "Close &All Methods", &TfrmMain::mnuFCloseAllClick);
    mnuFile->addSeparator();
    mnuFEdit = item(mnuFile, "&Edit the Current Method...", &TfrmMain::mnuFEditClick);
    mnuFSave = item(mnuFile, "&Save the Current Method...", &TfrmMain::mnuFSaveClick);
    mnuFPrint = item(mnuFile, "&Print the Current Method...", &TfrmMain::mnuFPrintClick);
    mnuFile->addSeparator();
    mnuFExit = item(mnuFile, "E&xit", &TfrmMain::mnuFExitClick);

    mnuView = menuBar()->addMenu(QStringLiteral("&View"));
    // Exclusive, so checking one view item unchecks the others; MarkView depends on this because
    // it checks just one item.
    FViewGroup = new QActionGroup(this);
    FViewGroup->setExclusive(true);
    mnuVDiagram = item(mnuView, "&Method Diagram", &TfrmMain::mnuVDiagramClick);
    mnuVStatistics = item(mnuView, "&Statistics Sheet", &TfrmMain::mnuVStatisticsClick);
    mnuVComposition = item(mnuView, "&Composition Sheet", &TfrmMain::mnuVCompositionClick);
    mnuVInterMethod = item(mnuView, "&Inter-Method Falseness", &TfrmMain::mnuVInterMethodClick);
    for (QAction *a : {mnuVDiagram, mnuVStatistics, mnuVComposition, mnuVInterMethod}) {
        a->setCheckable(true);
        FViewGroup->addAction(a);
    }
    mnuVDiagram->setChecked(true);
    mnuView->addSeparator();
    mnuVOptions = item(mnuView, "Set &Options...", &TfrmMain::mnuVOptionsClick);

    mnuTools = menuBar()->addMenu(QStringLiteral("&Tools"));
    // Runs each time the menu opens, so the clipboard and import items show the state of that
    // moment.
    connect(mnuTools, &QMenu::aboutToShow, this, [this] { Guarded([this] { mnuToolsClick(); }); });
    mnuTUnique = item(mnuTools, "Check the Method is &Unique", &TfrmMain::mnuTUniqueClick);
    mnuTFind = item(mnuTools, "&Find Similar Methods...", &TfrmMain::mnuTFindClick);
    mnuTools->addSeparator();
    mnuTClipboard = item(mnuTools, "&Copy to the Clipboard", &TfrmMain::mnuTClipboardClick);
    mnuTClearClipboard = item(mnuTools, "C&lear the Clipboard", &TfrmMain::mnuTClearClipboardClick);
    mnuTools->addSeparator();
    mnuTImportMethods = item(mnuTools, "&Import Extra Methods...", &TfrmMain::mnuTImportMethodsClick);
    mnuTImportCalls = item(mnuTools, "Import Extra Calls...", &TfrmMain::mnuTImportCallsClick);
    // An import closes every card first, so it is offered only once its dialog is there.
    mnuTImportMethods->setEnabled(false);
    mnuTImportCalls->setEnabled(false);
    // Reindexing needs no open method, so it is not in EnableCardControls' list and stays enabled
    // with no cards.
    mnuTReindex = item(mnuTools, "Reinde&x the Method Libraries", &TfrmMain::mnuTReindexClick);

    mnuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
    mnuHContents = item(mnuHelp, "&Contents...", &TfrmMain::mnuHContentsClick);
    mnuHContents->setShortcut(QKeySequence(Qt::Key_F1));
    mnuHelp->addSeparator();
    mnuHWhatsNew = item(mnuHelp, "What's New...", &TfrmMain::mnuHWhatsNewClick);
    mnuHTutorial = item(mnuHelp, "Tutorial...", &TfrmMain::mnuHTutorialClick);
    mnuHelp->addSeparator();
    mnuHAbout = item(mnuHelp, "&About Orvane...", &TfrmMain::mnuHAboutClick);
}

void TfrmMain::BuildToolBar()
{
    tbrMain = addToolBar(QStringLiteral("tbrMain"));
    tbrMain->setMovable(false);
    tbrMain->setIconSize(QSize(16, 16));
    tbrMain->setFixedHeight(29);

    // Each button does exactly what its menu item does.
    // Each picture is drawn for its command, with a pale grey picture of its own for the
    // button that cannot be pressed.
    auto button = [this](const char *hint, TToolPicture picture, QAction *item) {
        auto *b = new QToolButton(tbrMain);
        b->setAutoRaise(true);
        b->setFixedSize(25, 23);
        b->setIcon(ToolPicture(picture));
        b->setToolTip(QString::fromLatin1(hint));
        connect(b, &QToolButton::clicked, item, &QAction::trigger);
        // Keeps the button in step with later enable changes of its item, such as those made by
        // EnableCardControls.
        connect(item, &QAction::changed, b, [b, item] { b->setEnabled(item->isEnabled()); });
        // The changed signal reports only later changes, so the item's present state is copied
        // once here.
        b->setEnabled(item->isEnabled());
        tbrMain->addWidget(b);
        return b;
    };
    // A blank widget of fixed width that spaces out the tool bar.
    auto gap = [this](int width) {
        auto *w = new QWidget(tbrMain);
        w->setFixedWidth(width);
        tbrMain->addWidget(w);
    };

    gap(5);
    butNew = button("Enter a New Method", TToolPicture::New, mnuFNew);
    butOpen = button("Open a Method", TToolPicture::Open, mnuFOpen);
    butClose = button("Close the Current Method", TToolPicture::Close, mnuFClose);
    butCloseAll = button("Close all Methods", TToolPicture::CloseAll, mnuFCloseAll);
    tbrMain->addSeparator();
    butEdit = button("Edit the Current Method", TToolPicture::Edit, mnuFEdit);
    butSave = button("Save the Current Method", TToolPicture::Save, mnuFSave);
    butPrint = button("Print the Current Method", TToolPicture::Print, mnuFPrint);
    tbrMain->addSeparator();

    cboView = new QComboBox(tbrMain);
    cboView->setFixedWidth(170);
    QFont bold = cboView->font();
    bold.setBold(true);
    cboView->setFont(bold);
    cboView->setMaxVisibleItems(4);
    cboView->setToolTip(QStringLiteral("Set View of the Current Method"));
    // The order of ViewNames must match the view numbers: cboViewChange and MarkView both take the
    // box's index as the view, 0 diagram, 1 statistics, 2 composition, 3 inter-method.
    for (const char *name : ViewNames) cboView->addItem(QString::fromLatin1(name));
    // Only a choice the user makes runs the view command, not our own setting of the box.
    connect(cboView, &QComboBox::activated, this, [this] { Guarded([this] { cboViewChange(); }); });
    tbrMain->addWidget(cboView);

    gap(9);
    butOptions = button("Set Options", TToolPicture::Options, mnuVOptions);
    tbrMain->addSeparator();
    butUnique = button("Check the Method is Unique", TToolPicture::Unique, mnuTUnique);
    butFind = button("Find Similar Methods", TToolPicture::Find, mnuTFind);
    tbrMain->addSeparator();
    butClipboard = button("Copy to the Clipboard", TToolPicture::Clipboard, mnuTClipboard);
    tbrMain->addSeparator();
}

void TfrmMain::BuildCards()
{
    auto *client = new QWidget(this);
    // With no method open the page control is hidden and the workspace colour shows.
    client->setAutoFillBackground(true);
    QPalette workspace = client->palette();
    workspace.setColor(QPalette::Window, workspace.color(QPalette::Dark));
    client->setPalette(workspace);
    auto *layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);

    tbsMain = new QTabWidget(client);
    tbsMain->setTabPosition(QTabWidget::South);
    tbsMain->setDocumentMode(true);
    layout->addWidget(tbsMain);
    setCentralWidget(client);

    // The page's Tag holds its card number because MethodRequest moves pages, so a page's tab
    // index need not match its card. For example, after card 1's page is moved last, it sits at
    // index MaxCards - 1 while its Tag is still 1.
    for (int k = 1; k <= MaxCards; ++k) {
        auto *page = new QWidget;
        page->setProperty("Tag", k);
        page->setObjectName(QStringLiteral("tbsCard%1").arg(k));
        auto *pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        auto *box = new QScrollArea(page);
        box->setObjectName(QStringLiteral("sbxCard%1").arg(k));
        box->setFrameShape(QFrame::NoFrame);
        box->setBackgroundRole(QPalette::Base);
        pageLayout->addWidget(box);
        auto *picture = new TPictureWidget(box);
        picture->setObjectName(QStringLiteral("imgCard%1").arg(k));
        tbsCard[k] = page;
        sbxCard[k] = box;
        imgCard[k] = picture;
        tbsMain->addTab(page, QStringLiteral("Card%1").arg(k));
    }
    // Skipped while FOwnTabChange is above zero, so only tab changes the user makes reach
    // tbsMainChange.
    connect(tbsMain, &QTabWidget::currentChanged, this, [this] {
        if (FOwnTabChange == 0) Guarded([this] { tbsMainChange(); });
    });

    pnlStatus = new QLabel(this);
    pnlStatus->setFont(DialogFont(10, true));
    pnlStatus->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pnlStatus->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    pnlStatus->setFixedHeight(22);
    lblEdited = new QLabel(QStringLiteral("EDITED"), this);
    lblEdited->setObjectName(QStringLiteral("lblEdited"));
    lblEdited->setFixedWidth(81);
    lblEdited->setAlignment(Qt::AlignCenter);
    lblEdited->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    lblEdited->setFont(DialogFont(8, true));
    lblEdited->setStyleSheet(QStringLiteral("QLabel { color: white; background: red; }"));
    // Hidden until SetEdited finds the current card edited.
    lblEdited->setVisible(false);
    statusBar()->setSizeGripEnabled(false);
    statusBar()->addWidget(pnlStatus, 1);
    statusBar()->addPermanentWidget(lblEdited);
}

void TfrmMain::FormCreate()
{
    // A card whose tab is hidden counts as free (see FindFreeCard), so every card starts hidden.
    // EnableCardControls(false) then clears the cards, sets CurrentCard to 0 and marks the diagram
    // view.
    Activated = false;
    for (int k = 1; k <= MaxCards; ++k) {
        Cards[k] = std::make_unique<TBellCard>();
        Cards[k]->CreateParts();
        Cards[k]->TabSheet = tbsCard[k];
        Cards[k]->Image = imgCard[k];
        SetTabVisible(k, false);
    }
    // The window serves as the status line that the views write into, through SetText and Repaint.
    StatusLine = this;
    EnableCardControls(false);
    DefaultOptions = std::make_unique<TBellOptions>();
    DefaultOptions->Load(*frmDataMod);
    BellFCH = std::make_unique<TBellFCH>();
    BellRolls = std::make_unique<TBellRolls>();
    OpenListStale = true;
    cboView->setCurrentIndex(0);
}

// ---------------------------------------------------------------------------------------
// Start-up and the card state

void TfrmMain::changeEvent(QEvent *Event)
{
    QMainWindow::changeEvent(Event);
    // Only the first activation runs FormActivate; after that, Activated stops it.
    if (Event->type() == QEvent::ActivationChange && isActiveWindow() && !Activated)
        Guarded([this] { FormActivate(); });
}

void TfrmMain::FormActivate()
{
    if (Activated) return;
    // Set before the about box opens: its closing activates the window again.
    Activated = true;
    HelpCommand("OPEN", HelpViewer::ProgramFile("Orvane3.chm"), "");
    if (frmAbout) frmAbout->exec();
    frmDataMod->OpenTables("OPTIONS");
    // An empty options table is taken as the program's first run, and the method libraries are
    // then reindexed.
    const bool firstRun = frmDataMod->dbfOptions.RecordCount() == 0;
    frmDataMod->CloseTables();
    if (firstRun) mnuTReindexClick();
    frmDataMod->CloseTables();
    setWindowTitle(QStringLiteral("Orvane 3.3b"));
    // The tab width is fixed once, from the maximised window: a fifth of it, less a little.
    FTabWidth = static_cast<int>(static_cast<long long>(width()) * 10 / 52);
    tbsMain->setStyleSheet(QStringLiteral("QTabBar::tab { width: %1px; }").arg(FTabWidth));
    // The captions are fitted to the tab here; the tab bar is not to cut them again.
    tbsMain->tabBar()->setElideMode(Qt::ElideNone);
}

// Turning the cards off also clears every card, sets CurrentCard to 0 and marks the diagram view.
// The exit, reindex and import items are not in the list, so they are left as they are.
void TfrmMain::EnableCardControls(bool Active)
{
    tbsMain->setVisible(Active);
    if (!Active) {
        for (int k = 1; k <= MaxCards; ++k) Cards[k]->Clear();
        CurrentCard = 0;
        MarkView(0);
    }
    for (QAction *a : {mnuFClose, mnuFCloseAll, mnuFEdit, mnuFSave, mnuFPrint, mnuVDiagram, mnuVStatistics,
                       mnuVComposition, mnuVInterMethod, mnuVOptions, mnuTUnique, mnuTFind, mnuTClipboard})
        a->setEnabled(Active);
    mnuView->menuAction()->setEnabled(Active);
    cboView->setEnabled(Active);
}

// The card comes from the page's Tag, not from the tab index. A hidden page or an out-of-range Tag
// leaves CurrentCard unchanged. "SHOW" only refreshes the EDITED label for the new card.
void TfrmMain::tbsMainChange()
{
    QWidget *page = tbsMain->currentWidget();
    if (!page) return;
    const int k = page->property("Tag").toInt();
    if (k < 1 || k > MaxCards || !TabVisible(k)) return;
    CurrentCard = k;
    MarkView(Cards[k]->View);
    SetEdited("SHOW");
}

void TfrmMain::cboViewChange()
{
    tbrMain->setFocus();
    // The index is the view number, as in MarkView.
    switch (cboView->currentIndex()) {
    case 0: mnuVDiagramClick(); break;
    case 1: mnuVStatisticsClick(); break;
    case 2: mnuVCompositionClick(); break;
    case 3: mnuVInterMethodClick(); break;
    default: break;
    }
}

void TfrmMain::mnuFExitClick()
{
    close();
}

void TfrmMain::mnuHAboutClick()
{
    if (frmAbout) frmAbout->exec();
}

void TfrmMain::closeEvent(QCloseEvent *Event)
{
    // The window never closes itself: the program ends only by the confirmed exit.
    Event->ignore();
    Guarded([this] {
        if (FormCloseQuery()) FormClose();
    });
}

// Closes the help viewer and never refuses the close; the confirmation comes in FormClose.
bool TfrmMain::FormCloseQuery()
{
    HelpCommand("CLOSE", HelpFile, "");
    return true;
}

// Confirm first, then close the cards, where keeping an edited method stops the exit, and only
// then save the options. An InUse error keeps the program running, and any other database error
// goes on to the guard.
void TfrmMain::FormClose()
{
    if (!Messages::Confirm("Exit from Orvane?")) return;
    if (!CloseAllCards()) return;
    try {
        DefaultOptions->Save(*frmDataMod);
    } catch (const EDbfError &e) {
        if (e.Code != TDbfErrorCode::InUse) throw;
        // The options are not lost unseen: the program stays, to be left again once the
        // other program has let the table go.
        frmDataMod->CloseTables();
        Messages::Warning("The options cannot be saved: their table is in use by another program.\r\r" + e.Context +
                          "\r\rOrvane stays open; exit again once the other program has closed it.");
        return;
    }
    HelpFile.clear();
    if (Terminate) Terminate();
}

// ---------------------------------------------------------------------------------------
// Pages and tabs

bool TfrmMain::TabVisible(int Card) const
{
    // Goes through the card's page, since the tab index and the card number can differ.
    return tbsMain->isTabVisible(tbsMain->indexOf(tbsCard[Card]));
}

void TfrmMain::SetTabVisible(int Card, bool Visible)
{
    // A counter, not a flag, so these calls may nest inside another change of the window's own
    // making.
    ++FOwnTabChange;
    tbsMain->setTabVisible(tbsMain->indexOf(tbsCard[Card]), Visible);
    --FOwnTabChange;
}

int TfrmMain::PageIndex(int Card) const
{
    return tbsMain->indexOf(tbsCard[Card]);
}

void TfrmMain::SetActivePage(int Card)
{
    ++FOwnTabChange;
    tbsMain->setCurrentWidget(tbsCard[Card]);
    --FOwnTabChange;
}

// View must be 0 to 3, the size of items. Setting the box's index does not emit activated, so this
// does not run the view command again.
void TfrmMain::MarkView(int View)
{
    FMarkedView = View;
    QAction *items[4] = {mnuVDiagram, mnuVStatistics, mnuVComposition, mnuVInterMethod};
    items[View]->setChecked(true);
    cboView->setCurrentIndex(View);
}

// ---------------------------------------------------------------------------------------
// Methods onto cards

int TfrmMain::FindFreeCard() const
{
    for (int k = 1; k <= MaxCards; ++k)
        if (!TabVisible(k)) return k;
    return 0;
}

int TfrmMain::TabTextRoom() const
{
    // FTabWidth is set only by FormActivate, so before then there is no room and captions are cut
    // down to "...".
    if (FTabWidth <= 0) return 0;
    // The room inside a tab of the fixed width, less the tab's own padding and frame, as the
    // tab bar's style lays out a tab's text.
    const QTabBar *bar = tbsMain->tabBar();
    QStyleOptionTab tab;
    tab.initFrom(bar);
    tab.shape = bar->shape();
    tab.documentMode = tbsMain->documentMode();
    tab.text = QStringLiteral("8");
    // The style is asked for a tab of the fixed width and the tab bar's font height, then for the
    // text rectangle inside that tab; the result never exceeds FTabWidth.
    tab.rect = QRect(QPoint(0, 0), bar->style()->sizeFromContents(QStyle::CT_TabBarTab, &tab,
                                                                  QSize(FTabWidth, bar->fontMetrics().height()), bar));
    const QRect text = bar->style()->subElementRect(QStyle::SE_TabBarTabText, &tab, bar);
    return std::min(FTabWidth, text.width());
}

std::string TfrmMain::FitTabCaption(const std::string &Name) const
{
    // Measured in the font the tab draws its caption with, against the room the tab leaves for it.
    const QFontMetrics metrics(tbsMain->tabBar()->font());
    auto width = [&](const std::string &text) { return metrics.horizontalAdvance(QString::fromLatin1(text)); };
    const int room = TabTextRoom();
    std::string T = Name;
    // The extra "8" keeps one digit's width to spare. For example, with room 100 and a name that
    // is 120 wide with the "8", characters are dropped from the end until the name plus "...8"
    // fits, and "..." is then added.
    if (width(T + "8") <= room) return T;
    while (!T.empty() && width(T + "...8") > room) T.pop_back();
    return T + "...";
}

void TfrmMain::CopyDisplayOptions(TBellCard &Card)
{
    // Store->Bells must already be set by the method's dialog, since the size and the call
    // markings depend on it.
    const TBellOptions &d = *DefaultOptions;
    TBellOptions &o = *Card.Options;
    const int bells = Card.Store->Bells;
    o.Treble = d.Treble;
    o.BlueBell1 = d.BlueBell1;
    o.BlueBell2 = d.BlueBell2;
    o.Numbers = d.Numbers;
    // Compressed is too tight from 12 bells, Expanded too loose on 4.
    o.Size = d.Size;
    // Size 0 is compressed and 2 is expanded: 12 bells with Size 0 become 1, and 4 bells with Size
    // 2 become 1.
    if (bells >= 12 && o.Size == 0) o.Size = 1;
    if (bells == 4 && o.Size == 2) o.Size = 1;
    o.Fit2Screen = d.Fit2Screen;
    o.ShowTitle = d.ShowTitle;
    o.ShowGrid = d.ShowGrid;
    // Bobs and singles are never marked on 4 bells, whatever the defaults say.
    o.ShowBob = bells == 4 ? false : d.ShowBob;
    o.ShowSingle = bells == 4 ? false : d.ShowSingle;
    o.Colour = d.Colour;
    o.GreyNumbers = d.GreyNumbers;
    o.Continuous = d.Continuous;
    o.TidyPN = d.TidyPN;
    o.Handstrokes = d.Handstrokes;
    o.OddFCH = d.OddFCH;
    o.SplitTenorFCH = d.SplitTenorFCH;
    o.OV2Notation = d.OV2Notation;
}

void TfrmMain::MethodRequest(const std::string &Request)
{
    // Restored if the dialog leaves the card unchanged, so a cancelled dialog leaves the same card
    // current.
    const int noted = CurrentCard;
    if (Request != "EDIT") {
        const int k = FindFreeCard();
        if (k == 0) {
            Messages::Information("A maximum of five methods can be shown.");
            return;
        }
        CurrentCard = k;
    }

    if (Request == "NEW") {
        TBellStore &store = *Cards[CurrentCard]->Store;
        // For example, a default of 20 bells gives 16 and a default of 2 gives 4.
        store.Bells = std::clamp(DefaultOptions->Bells, 4, 16);
        store.Name = "UNTITLED METHOD";
        store.Notation.clear();
        if (frmEdit) frmEdit->exec();
    } else if (Request == "OPEN") {
        if (frmOpen) frmOpen->exec();
    } else {
        if (CurrentCard == 0) {
            Messages::Warning("There is no method to edit!");
            return;
        }
        if (frmEdit) frmEdit->exec();
    }

    TBellCard &card = *Cards[CurrentCard];
    // The dialogs report a change only through card.Changed; without it, nothing is shown or
    // built.
    if (!card.Changed) {
        CurrentCard = noted;
        return;
    }
    // An opened method starts as unedited, while a new or edited one is marked as edited.
    SetEdited(Request == "OPEN" ? "RESET" : "SET");

    THourglass hourglass;
    if (Request == "NEW" || Request == "OPEN") {
        // The page of the newest method goes last.
        ++FOwnTabChange;
        // The move is a change of the window's own making, so FOwnTabChange is raised around it as
        // well.
        tbsMain->tabBar()->moveTab(PageIndex(CurrentCard), MaxCards - 1);
        --FOwnTabChange;
        // The tab is made visible before the page becomes current, and the controls are enabled
        // afterwards.
        SetTabVisible(CurrentCard, true);
        SetActivePage(CurrentCard);
        EnableCardControls(true);
        CopyDisplayOptions(card);
    }
    tbsMain->setTabText(PageIndex(CurrentCard), QString::fromLatin1(FitTabCaption(card.Store->Name)));
    repaint();
    // The card is rebuilt from its first lead, always shown in the diagram view, and its Changed
    // flag is cleared last.
    card.Options->LeadToShow = 0;
    card.Store->Build();
    ShowView(0);
    card.Changed = false;
}

void TfrmMain::ShowView(int View)
{
    // CurrentCard must be 1 or above. The card keeps its view, so that switching tabs or changing
    // options shows the same view again.
    TBellCard &card = *Cards[CurrentCard];
    card.View = View;
    MarkView(View);
    if (card.Image) card.Image->Repaint();
    switch (View) {
    case 0: card.Draw->Show(); break;
    case 1: card.Stats->Show(); break;
    case 2: card.Comp->Show(); break;
    case 3: card.IntMeth->Show(); break;
    default: break;
    }
    // Warns only in the diagram view, where the truncated course is drawn.
    if (View == 0 && card.Store->Truncated)
        Messages::Message("This method has more than 2000 rows in the Plain Course.\r\rOnly the first " +
                          NumStr(card.Store->RowCount) + " changes are shown.");
}

void TfrmMain::SetEdited(const std::string &Mode)
{
    // "SET" and "RESET" change the current card's flag; any other mode, such as "SHOW", only
    // refreshes the label. With no current card, the label is hidden.
    if (CurrentCard >= 1) {
        if (Mode == "SET") Cards[CurrentCard]->Edited = true;
        else if (Mode == "RESET") Cards[CurrentCard]->Edited = false;
    }
    lblEdited->setVisible(CurrentCard >= 1 && Cards[CurrentCard]->Edited);
}

void TfrmMain::CloseCard(int Card)
{
    SetTabVisible(Card, false);
    Cards[Card]->Clear();
}

// Each edited card is brought forward before the user is asked about it. A declined card stays
// open and all others are closed. tbsMainChange is called directly because SetActivePage does not
// trigger it. For example, if cards 2 and 4 are edited and both are kept, card 4 is shown and
// false is returned.
bool TfrmMain::CloseAllCards()
{
    int kept = 0;
    for (int k = 1; k <= MaxCards; ++k) {
        if (Cards[k]->Edited) {
            SetActivePage(k);
            tbsMainChange();
            if (!Messages::Confirm(EditedQuestion)) {
                kept = k;
                continue;
            }
        }
        CloseCard(k);
    }
    if (kept > 0) {
        SetActivePage(kept);
        tbsMainChange();
        return false;
    }
    EnableCardControls(false);
    lblEdited->setVisible(false);
    return true;
}

void TfrmMain::mnuFCloseClick()
{
    if (CurrentCard == 0) return;
    if (Cards[CurrentCard]->Edited && !Messages::Confirm(EditedQuestion)) return;
    SetEdited("RESET");

    // The next card is the visible one nearest on the left in tab order, or failing that the
    // nearest on the right. For example, with pages ordered as cards 3, 1, 5 and card 1 closing,
    // card 3 becomes current.
    const int P = PageIndex(CurrentCard);
    int left = 0, right = 0;
    for (int k = 1; k <= MaxCards; ++k) {
        if (k == CurrentCard || !TabVisible(k)) continue;
        const int i = PageIndex(k);
        if (i < P && (left == 0 || i > PageIndex(left))) left = k;
        if (i > P && (right == 0 || i < PageIndex(right))) right = k;
    }
    CloseCard(CurrentCard);
    const int next = left ? left : right;
    if (next) {
        SetActivePage(next);
        tbsMainChange();
        SetEdited("SHOW");
    } else {
        EnableCardControls(false);
    }
}

// ---------------------------------------------------------------------------------------
// Views and options

void TfrmMain::mnuVDiagramClick()
{
    // When this view is already marked, it is only marked again and the picture is not redrawn.
    if (FMarkedView == 0) return MarkView(0);
    ShowView(0);
}

void TfrmMain::mnuVStatisticsClick()
{
    if (FMarkedView == 1) return MarkView(1);
    ShowView(1);
}

void TfrmMain::mnuVCompositionClick()
{
    if (FMarkedView == 2) return MarkView(2);
    const TBellStore &store = *Cards[CurrentCard]->Store;
    // Refusals mark the card's own view again, because the action group or the box has already
    // moved to the view that was refused.
    if (store.Bells < 7) {
        Messages::Message("Composition Sheets are only available for methods with 7 or more bells.");
        return MarkView(Cards[CurrentCard]->View);
    }
    if (store.Truncated) {
        Messages::Message("Composition Sheets are not available for methods \rwith more than 2000 rows in the Plain Course.");
        return MarkView(Cards[CurrentCard]->View);
    }
    ShowView(2);
}

void TfrmMain::mnuVInterMethodClick()
{
    // This view is not skipped when already marked, so each choice opens the dialog and a new
    // second method can be picked.
    if (Cards[CurrentCard]->Store->Bells < 7) {
        Messages::Message("Inter-Method Falseness Sheets are only available for methods with 7 or more bells.");
        return MarkView(Cards[CurrentCard]->View);
    }
    if (!frmIntMeth) return MarkView(Cards[CurrentCard]->View);
    frmIntMeth->exec();
    // The dialog leaves SecondCard at 0 on any way out but OK, and the view then stays as it was.
    if (SecondCard <= 0) return MarkView(Cards[CurrentCard]->View);
    ShowView(3);
}

void TfrmMain::mnuVOptionsClick()
{
    if (!frmOptions || CurrentCard == 0) return;
    frmOptions->exec();
    TBellCard &card = *Cards[CurrentCard];
    // Only a change made in the options dialog rebuilds the calls and redraws the same view.
    if (!card.Changed) return;
    THourglass hourglass;
    card.Store->RebuildCalls();
    ShowView(card.View);
    card.Changed = false;
}

// ---------------------------------------------------------------------------------------
// Print, tools and help (the library commands are in U_Main_Library.cpp)

void TfrmMain::mnuFPrintClick()
{
    if (CurrentCard == 0 || !frmPrint) return;
    // Prints only when the dialog is accepted, and prints the view the card is showing.
    if (frmPrint->exec() != QDialog::Accepted) return;
    TBellCard &card = *Cards[CurrentCard];
    switch (card.View) {
    case 0: card.Draw->Print(); break;
    case 1: card.Stats->Print(); break;
    case 2: card.Comp->Print(); break;
    case 3: card.IntMeth->Print(); break;
    default: break;
    }
}

void TfrmMain::mnuToolsClick()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    // Clearing is offered only while the clipboard holds data in at least one format.
    mnuTClearClipboard->setEnabled(data && !data->formats().isEmpty());
    mnuTImportMethods->setEnabled(frmImportMethods != nullptr);
    mnuTImportCalls->setEnabled(frmImportCalls != nullptr);
}

void TfrmMain::mnuTFindClick()
{
    if (CurrentCard == 0) return;
    const TBellStore &store = *Cards[CurrentCard]->Store;
    // The search varies the places of a symmetric half lead; beyond 8 bells and 40 changes the
    // number of candidates is out of reach.
    if (store.Symmetric && store.Bells <= 8 && store.LeadLength <= 40) {
        if (frmFind) frmFind->exec();
        return;
    }
    Messages::Information("To use Find Similar Methods, the method must be:\r\r    Symetric\r    On a maximum of 8 "
                          "Bells\r    Have 40 or less Changes in a lead");
}

void TfrmMain::mnuTImportMethodsClick()
{
    // The methods import works in the first card's store: no card may hold a method meanwhile.
    if (!CloseAllCards()) return;
    if (frmImportMethods) frmImportMethods->exec();
}

void TfrmMain::mnuTImportCallsClick()
{
    // As with the methods import, every card must be closed first, and keeping an edited method
    // stops the import.
    if (!CloseAllCards()) return;
    if (frmImportCalls) frmImportCalls->exec();
}

void TfrmMain::mnuTClipboardClick()
{
    if (CurrentCard == 0) return;
    THourglass hourglass;
    // A copy of what the picture shows; the card's own bitmap keeps its size.
    QGuiApplication::clipboard()->setImage(imgCard[CurrentCard]->ShownImage());
}

void TfrmMain::mnuTClearClipboardClick()
{
    THourglass hourglass;
    QGuiApplication::clipboard()->clear();
}

// With an empty topic the help file opens at its contents; the other two commands open their own
// pages.
void TfrmMain::mnuHContentsClick() { HelpCommand("SHOW", HelpFile, ""); }
void TfrmMain::mnuHWhatsNewClick() { HelpCommand("SHOW", HelpFile, "whats_new.htm"); }
void TfrmMain::mnuHTutorialClick() { HelpCommand("SHOW", HelpFile, "tutorial.htm"); }

// ---------------------------------------------------------------------------------------
// The status line

void TfrmMain::SetText(const std::string &Text)
{
    // The text is read as Latin-1, as every string passed to Qt here is.
    pnlStatus->setText(QString::fromLatin1(Text));
}

void TfrmMain::Repaint()
{
    // Paints the line at once, so that the text shows while long work runs before control returns
    // to the event loop.
    pnlStatus->repaint();
}
