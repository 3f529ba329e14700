/*
 * Builds the options dialog's three pages once, then on each opening fills them from the current
 * card and writes them back on either of its two accepting buttons. The constructor makes every
 * control and routes each handler through CommandGuard::Run. A non-spontaneous show centres the
 * dialog and runs FormActivate, which rebuilds the stage-dependent lists before selecting from the
 * card's option set and ends with FillCallLists. FillCallLists keeps CallRefs and CallLines in
 * step with the items of both call lists, so a list index finds a call's reference and lines.
 * butOKClick and butDefaultClick write back through WriteDisplay, and every step that reads the
 * card goes through Card(), which returns null unless the card, its store and its options all
 * exist.
 */
#include "U_Options.h"

#include "WindowLook.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QValidator>
#include <QVBoxLayout>

#include "A_Funcs.h"
#include "C_BellCard.h"
#include "C_BellOptions.h"
#include "C_BellStore.h"
#include "CommandGuard.h"
#include "G_Funcs.h"
#include "U_Data.h"

namespace {

// The Treble option is stored one higher than its item here (item 0, No Line, is stored as 1),
// while the Numbers option is stored as the item itself.
const char *const TrebleItems[] = {" No Line", " Crossing Only", " Full Line", " Full Line & Crossing"};
const char *const NumbersItems[] = {" Numbers and Lines", " Dots and Lines", " Framed Lines", " Just Lines"};
// Item i of the blue-line lists is bell i; the stage's own tenor is added after the last.
const char *const BlueLineItems[MaxBells] = {
    " 0 - None",   " 1 - One",    " 2 - Two",       " 3 - Three",     " 4 - Four",     " 5 - Five",
    " 6 - Six",    " 7 - Seven",  " 8 - Eight",     " 9 - Nine",      " 10 - Ten",     " 11 - Eleven",
    " 12 - Twelve", " 13 - Thirteen", " 14 - Fourteen", " 15 - Fifteen"};

// The caption goes back to this when the calls table has no import header; otherwise it is
// BuiltCaption followed by that header's trimmed "places" field.
const char *const BaseCaption = "Set Options";
const char *const BuiltCaption = "Set Options - Calls Library built ";

// The size list leaves out Compressed from 12 bells, where the rows no longer fit squeezed,
// and Expanded on 4, where there is nothing to spread. These two map a Size (0 Compressed,
// 1 Normal, 2 Expanded, 3 Fixed) to the item that shows it on this stage and back.
int SizeItem(int Size, int Bells)
{
    // On 12 bells the list is Normal, Expanded, Fixed, so Expanded (2) is item 1 and Fixed (3) is
    // item 2; Compressed (0) falls through to item 0, which there is Normal.
    if (Bells >= 12 && Size > 0) return Size - 1;
    // On 4 bells the list is Compressed, Normal, Fixed: Fixed (3) is item 2, and Expanded (2)
    // becomes item 1, Normal.
    if (Bells == 4 && Size > 1) return Size - 1;
    return Size;
}

// The inverse of SizeItem for the same stage: on 12 bells item 0 is stored as 1 (Normal); on 4
// bells item 2 is stored as 3 (Fixed); every other stage stores the item unchanged.
int SizeOfItem(int Item, int Bells)
{
    if (Bells >= 12) return Item + 1;
    if (Bells == 4 && Item == 2) return 3;
    return Item;
}

// Selects Item, or Fallback when the list has no such item (an option set from a hand-edited
// table, or from a longer course), so that OK never stores "nothing selected".
void Select(QComboBox *Box, int Item, int Fallback)
{
    // Fallback must itself be an item of the list; for example a stored Treble of 0 gives item -1
    // and selects Fallback 2, Full Line.
    Box->setCurrentIndex(Item >= 0 && Item < Box->count() ? Item : Fallback);
}

// Text reads each byte as the Latin-1 character of the same code, taking the length from the
// string rather than from a terminating zero.
QString Text(const std::string &S) { return QString::fromLatin1(S.data(), static_cast<qsizetype>(S.size())); }
std::string Latin1(const QString &S) { return S.toLatin1().toStdString(); }

// The "Bell Lines to Draw" boxes take bell symbols in upper case, as the lines of the calls
// library are written; a character the program cannot keep as Latin-1 is refused, the whole
// paste with it, rather than turned into something else.
class TLinesValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Characters are checked and upper-cased in place as they are typed or pasted; control codes
    // below 0x20 and from 0x7F to 0x9F are refused as well as anything past 0xFF. Any other input,
    // the empty one included, is Acceptable, so every character that reaches the box has a Latin-1
    // code.
    State validate(QString &Input, int &) const override
    {
        for (QChar &c : Input) {
            if (c.unicode() < 0x20 || c.unicode() > 0xFF || (c.unicode() >= 0x7F && c.unicode() < 0xA0))
                return Invalid;
            if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = c.toUpper();
        }
        return Acceptable;
    }
};

// Sets the object name and hands back the same pointer with its own type, so a widget can be
// created, named and stored in one expression.
template <class W>
W *Named(W *Widget, const char *Name)
{
    Widget->setObjectName(QString::fromLatin1(Name));
    return Widget;
}

// Every list gets a minimum width of 170; the two call lists are raised to 220 where they are
// made.
QComboBox *List(const char *Name, QWidget *Parent)
{
    auto *box = Named(new QComboBox(Parent), Name);
    box->setMinimumWidth(170);
    return box;
}

QLabel *Caption(const char *Text, QWidget *Buddy, QWidget *Parent)
{
    auto *label = new QLabel(QString::fromLatin1(Text), Parent);
    label->setBuddy(Buddy);
    return label;
}

QLabel *Note(const char *Text, QWidget *Parent)
{
    auto *label = new QLabel(QString::fromLatin1(Text), Parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

TfrmOptions::TfrmOptions(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QString::fromLatin1(BaseCaption));
    // The flags give only a title bar and a close box, with no minimise or maximise buttons, and
    // keep the dialog above other windows.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    setModal(true);
    setFont(DialogFont(8));

    // Each page widget below is made without a parent; addTab at the end of construction hands it
    // to this tab widget, which then owns it.
    tbsOptions = Named(new QTabWidget(this), "tbsOptions");

    // ---- Diagram
    tbsDiagram = Named(new QWidget, "tbsDiagram");
    grpLines = Named(new QGroupBox(QStringLiteral(" Lines"), tbsDiagram), "grpLines");
    cboTreble = List("cboTreble", grpLines);
    for (const char *item : TrebleItems) cboTreble->addItem(QString::fromLatin1(item));
    cboBlueLine1 = List("cboBlueLine1", grpLines);
    cboBlueLine2 = List("cboBlueLine2", grpLines);
    {
        auto *g = new QVBoxLayout(grpLines);
        g->addWidget(Caption("Treble Line", cboTreble, grpLines));
        g->addWidget(cboTreble);
        g->addWidget(Caption("First Blue Line", cboBlueLine1, grpLines));
        g->addWidget(cboBlueLine1);
        g->addWidget(Caption("Second Blue Line", cboBlueLine2, grpLines));
        g->addWidget(cboBlueLine2);
        g->addStretch();
    }

    grpLayout = Named(new QGroupBox(QStringLiteral(" Layout "), tbsDiagram), "grpLayout");
    cboNumbers = List("cboNumbers", grpLayout);
    for (const char *item : NumbersItems) cboNumbers->addItem(QString::fromLatin1(item));
    cboSize = List("cboSize", grpLayout);
    chkFit2Screen = Named(new QCheckBox(QStringLiteral("Try to fit Lead to Screen"), grpLayout), "chkFit2Screen");
    {
        auto *g = new QVBoxLayout(grpLayout);
        g->addWidget(Caption("Style", cboNumbers, grpLayout));
        g->addWidget(cboNumbers);
        g->addWidget(Caption("Size", cboSize, grpLayout));
        g->addWidget(cboSize);
        g->addWidget(chkFit2Screen);
        g->addStretch();
    }

    grpContents = Named(new QGroupBox(QStringLiteral(" Contents"), tbsDiagram), "grpContents");
    chkShowTitle = Named(new QCheckBox(QStringLiteral("Show Method Name"), grpContents), "chkShowTitle");
    chkShowGrid = Named(new QCheckBox(QStringLiteral("Show Method Grid"), grpContents), "chkShowGrid");
    chkShowBob = Named(new QCheckBox(QStringLiteral("Show Bob"), grpContents), "chkShowBob");
    chkShowSingle = Named(new QCheckBox(QStringLiteral("Show Single"), grpContents), "chkShowSingle");
    cboLead2Show = List("cboLead2Show", grpContents);
    // A course of many leads would otherwise open a list taller than the screen.
    cboLead2Show->setMaxVisibleItems(20);
    {
        auto *g = new QVBoxLayout(grpContents);
        g->addWidget(chkShowTitle);
        g->addWidget(chkShowGrid);
        g->addWidget(chkShowBob);
        g->addWidget(chkShowSingle);
        g->addWidget(Caption("Leads to Show", cboLead2Show, grpContents));
        g->addWidget(cboLead2Show);
        g->addStretch();
    }

    grpDisplay = Named(new QGroupBox(QStringLiteral(" Display/Print Options"), tbsDiagram), "grpDisplay");
    chkColour = Named(new QCheckBox(QStringLiteral("Display in Colour"), grpDisplay), "chkColour");
    chkGreyNumbers = Named(new QCheckBox(QStringLiteral("Light Grey Numbers"), grpDisplay), "chkGreyNumbers");
    chkContinuous = Named(new QCheckBox(QStringLiteral("Continuous Line"), grpDisplay), "chkContinuous");
    chkTidyPN = Named(new QCheckBox(QStringLiteral("Tidy up the Place Notation"), grpDisplay), "chkTidyPN");
    chkHandstrokes = Named(new QCheckBox(QStringLiteral("Indicate Handstrokes"), grpDisplay), "chkHandstrokes");
    {
        auto *g = new QVBoxLayout(grpDisplay);
        for (QCheckBox *c : {chkColour, chkGreyNumbers, chkContinuous, chkTidyPN, chkHandstrokes}) g->addWidget(c);
        g->addStretch();
    }
    {
        // The four groups fill a two-by-two grid: Lines and Layout above, Contents and Display
        // below.
        auto *page = new QGridLayout(tbsDiagram);
        page->addWidget(grpLines, 0, 0);
        page->addWidget(grpLayout, 0, 1);
        page->addWidget(grpContents, 1, 0);
        page->addWidget(grpDisplay, 1, 1);
    }

    // ---- Calls
    tbsCalls = Named(new QWidget, "tbsCalls");
    // One validator, owned by the dialog, serves both Lines boxes.
    auto *linesValidator = new TLinesValidator(this);
    // Type and Lines are references to the dialog's own member pointers, so the members are set
    // before the group is returned; the lambda is only called within the constructor, while
    // linesValidator still exists.
    auto callGroup = [&](const char *Title, const char *GroupName, const char *ListName, const char *ListCaption,
                         const char *EditName, QComboBox *&Type, QLineEdit *&Lines) {
        auto *group = Named(new QGroupBox(QString::fromLatin1(Title), tbsCalls), GroupName);
        Type = List(ListName, group);
        Type->setMinimumWidth(220);
        Lines = Named(new QLineEdit(group), EditName);
        Lines->setValidator(linesValidator);
        auto *g = new QGridLayout(group);
        g->addWidget(Caption(ListCaption, Type, group), 0, 0);
        g->addWidget(Type, 1, 0);
        g->addWidget(Caption("Bell Lines to Draw", Lines, group), 0, 1);
        g->addWidget(Lines, 1, 1);
        g->addWidget(Note("(Treble will always be drawn)", group), 2, 1);
        return group;
    };
    grpBob = callGroup("  Bob", "grpBob", "cboBobType", "Call to use for Bob", "edtBobLines", cboBobType, edtBobLines);
    grpSingle = callGroup("  Single", "grpSingle", "cboSingleType", "Call to use for Single", "edtSingleLines",
                          cboSingleType, edtSingleLines);
    {
        auto *page = new QVBoxLayout(tbsCalls);
        page->addWidget(grpBob);
        page->addWidget(grpSingle);
        page->addWidget(Note("The Treble line will always be drawn, so it is not necessary to include it in the "
                             "Lines to Draw boxes.",
                             tbsCalls));
        page->addStretch();
    }

    // ---- FCH Display
    tbsFCH = Named(new QWidget, "tbsFCH");
    grpGeneral = Named(new QGroupBox(QStringLiteral("  General"), tbsFCH), "grpGeneral");
    chkOddFCH = Named(new QCheckBox(QStringLiteral("Show Odd FCHs"), grpGeneral), "chkOddFCH");
    chkSplitTenor = Named(new QCheckBox(QStringLiteral("Show Split Tenor FCHs for eight-bell methods"), grpGeneral),
                          "chkSplitTenor");
    {
        auto *g = new QVBoxLayout(grpGeneral);
        g->addWidget(chkOddFCH);
        g->addWidget(chkSplitTenor);
    }
    grpComposition = Named(new QGroupBox(QStringLiteral("  Composition Sheet"), tbsFCH), "grpComposition");
    chkOV2Notation = Named(new QCheckBox(QStringLiteral("Use Orvane 2  Falseness Notation"), grpComposition),
                           "chkOV2Notation");
    {
        auto *g = new QVBoxLayout(grpComposition);
        g->addWidget(chkOV2Notation);
        g->addWidget(Note("Orvane 2 used 42356 V3 under a lead to show that this lead in course 142356... is false "
                          "against lead 3 of the plain course.",
                          grpComposition));
        g->addWidget(Note("Orvane 3 uses L3-34256 under a lead to show that this lead of the plain course is false "
                          "against lead 3 of course 134256...",
                          grpComposition));
    }
    {
        auto *page = new QVBoxLayout(tbsFCH);
        page->addWidget(Note("False Course Heads (FCHs) are shown on the Composition Sheet and the Inter-Method "
                             "Falseness sheet.",
                             tbsFCH));
        page->addWidget(grpGeneral);
        page->addWidget(grpComposition);
        page->addStretch();
    }

    tbsOptions->addTab(tbsDiagram, QStringLiteral("Diagram"));
    tbsOptions->addTab(tbsCalls, QStringLiteral("Calls"));
    tbsOptions->addTab(tbsFCH, QStringLiteral("FCH Display"));

    butOk = Named(new QPushButton(QStringLiteral("&This Method"), this), "butOk");
    butOk->setDefault(true);
    butDefault = Named(new QPushButton(QStringLiteral("This and &All Future Methods"), this), "butDefault");
    butCancel = Named(new QPushButton(QStringLiteral("&Cancel"), this), "butCancel");
    butHelp = Named(new QPushButton(QStringLiteral("&Help"), this), "butHelp");
    // With auto-default off on the other buttons, Enter in any control presses "This Method" only.
    for (QPushButton *b : {butDefault, butCancel, butHelp}) b->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(butOk);
    buttons->addWidget(butDefault);
    buttons->addStretch();
    buttons->addWidget(butCancel);
    buttons->addWidget(butHelp);
    auto *top = new QVBoxLayout(this);
    top->addWidget(tbsOptions);
    top->addLayout(buttons);
    // The dialog is held at the size its layout asks for and cannot be resized by hand; it follows
    // the layout when an opening refills the lists with longer items.
    top->setSizeConstraint(QLayout::SetFixedSize);

    // Turns a handler member pointer into a slot that calls it on this dialog inside
    // CommandGuard::Run, as showEvent does for FormActivate.
    auto guarded = [this](void (TfrmOptions::*Handler)()) {
        return [this, Handler] { CommandGuard::Run([&] { (this->*Handler)(); }); };
    };
    // Only a call the ringer picks replaces the lines: "activated" is not raised when the
    // dialog itself selects the card's calls on opening.
    connect(cboBobType, &QComboBox::activated, this, guarded(&TfrmOptions::cboBobTypeChange));
    connect(cboSingleType, &QComboBox::activated, this, guarded(&TfrmOptions::cboSingleTypeChange));
    // butOk and butDefault leave the dialog through accept() in butOKClick; when Card() is null
    // they return and the dialog stays open.
    connect(butOk, &QPushButton::clicked, this, guarded(&TfrmOptions::butOKClick));
    connect(butDefault, &QPushButton::clicked, this, guarded(&TfrmOptions::butDefaultClick));
    // Esc and the close box reject as Cancel does; none of them writes anything.
    connect(butCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(butHelp, &QPushButton::clicked, this, guarded(&TfrmOptions::butHelpClick));
}

// Slot 0 of Cards is never used: valid card numbers run from 1 to MaxCards. A card without a store
// or without options counts as no card, so callers can dereference both without further checks.
TBellCard *TfrmOptions::Card() const
{
    if (CurrentCard < 1 || CurrentCard > MaxCards || !Cards[static_cast<size_t>(CurrentCard)]) return nullptr;
    TBellCard *card = Cards[static_cast<size_t>(CurrentCard)].get();
    return card->Store && card->Options ? card : nullptr;
}

void TfrmOptions::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    if (Event->spontaneous()) return; // the window system showing it again is no new opening
    // Centring runs on each opening, before the controls are filled.
    CentreOnScreen(this);
    CommandGuard::Run([this] { FormActivate(); });
}

void TfrmOptions::FormActivate()
{
    const TBellCard *card = Card();
    if (card == nullptr) return;
    const TBellStore &store = *card->Store;
    const TBellOptions &options = *card->Options;
    const int n = store.Bells;

    // Both lists get n items, bell 0 (None) to bell n-1, then the tenor as item n, so an item's
    // index is the bell number stored. On 8 bells, items 0 to 7 come from the table, then " 8 -
    // Tenor" as item 8.
    for (QComboBox *box : {cboBlueLine1, cboBlueLine2}) {
        box->clear();
        for (int i = 0; i < n && i < MaxBells; ++i) box->addItem(QString::fromLatin1(BlueLineItems[i]));
        box->addItem(Text(" " + NumStr(n) + " - Tenor"));
    }

    cboSize->clear();
    // The result matches SizeItem: 8 bells list Compressed, Normal, Expanded, Fixed; 12 list
    // Normal, Expanded, Fixed; 4 list Compressed, Normal, Fixed.
    if (n < 12) cboSize->addItem(QStringLiteral(" Compressed"));
    cboSize->addItem(QStringLiteral(" Normal"));
    if (n > 4) cboSize->addItem(QStringLiteral(" Expanded"));
    cboSize->addItem(QStringLiteral(" Fixed"));

    // One item for each lead of the course as built, named by the row it begins with. The
    // whole course is listed, however many leads it has, so any lead can be drawn alone.
    cboLead2Show->clear();
    cboLead2Show->addItem(QStringLiteral(" All Leads"));
    // Item 0 is All Leads, so item k is lead k and a stored LeadToShow is the item itself; lead
    // k's text is the row at (k-1) times the lead length, the first row of that lead.
    const int leads = store.LeadsInCourse();
    for (int k = 1; k <= leads; ++k)
        cboLead2Show->addItem(Text(NumStr(k) + " - " + store.RowText((k - 1) * store.LeadLength)));

    Select(cboTreble, options.Treble - 1, 2);
    Select(cboNumbers, options.Numbers, 0);
    // Options carried over from a higher stage keep a blue line on the tenor, and the second
    // line on the bell next to it, rather than on a bell the method does not have.
    Select(cboBlueLine1, options.BlueBell1 > n ? n : options.BlueBell1, 0);
    Select(cboBlueLine2, options.BlueBell2 > n ? n - 1 : options.BlueBell2, 0);
    // A size this stage does not offer comes out of SizeItem as Normal.
    Select(cboSize, SizeItem(options.Size, n), n >= 12 ? 0 : 1);

    chkFit2Screen->setChecked(options.Fit2Screen);
    chkShowTitle->setChecked(options.ShowTitle);
    chkShowGrid->setChecked(options.ShowGrid);
    // Four bells have no calls to show: the call panels and the Calls page are off.
    const bool calls = n > 4;
    chkShowBob->setEnabled(calls);
    chkShowSingle->setEnabled(calls);
    // Unticked while disabled, so OK on four bells stores false for both.
    chkShowBob->setChecked(calls && options.ShowBob);
    chkShowSingle->setChecked(calls && options.ShowSingle);
    tbsOptions->setTabEnabled(tbsOptions->indexOf(tbsCalls), calls);
    // A LeadToShow past the leads of this course falls back to All Leads.
    Select(cboLead2Show, options.LeadToShow, 0);
    chkColour->setChecked(options.Colour);
    chkGreyNumbers->setChecked(options.GreyNumbers);
    chkContinuous->setChecked(options.Continuous);
    chkTidyPN->setChecked(options.TidyPN);
    chkHandstrokes->setChecked(options.Handstrokes);
    chkOddFCH->setChecked(options.OddFCH);
    chkSplitTenor->setChecked(options.SplitTenorFCH);
    chkOV2Notation->setChecked(options.OV2Notation);

    // Runs last: it also resets the window caption and the Lines boxes, from the same option set.
    FillCallLists();

    tbsOptions->setCurrentWidget(tbsDiagram);
    butOk->setFocus();
}

void TfrmOptions::FillCallLists()
{
    // Emptied before any early return, so with no card or no data module both lists and both
    // vectors are empty together and no call from an earlier opening can be picked or stored.
    cboBobType->clear();
    cboSingleType->clear();
    CallRefs.clear();
    CallLines.clear();
    const TBellCard *card = Card();
    if (card == nullptr || frmDataMod == nullptr) return;
    const TBellOptions &options = *card->Options;

    // Every path after this point reaches CloseTables at the end of the method.
    frmDataMod->OpenTables("CALLS");
    TDbfTable &calls = frmDataMod->dbfCalls;
    // Ordered by the REF tag, Find lands on the first record of the stage and that stage's calls
    // follow one after another.
    calls.SetOrderToTag("REF");
    calls.First();
    // The import header sorts first; a table without one (never imported) names no build.
    if (!calls.Eof() && AllTrim(calls.GetField("bells")) == HeaderBells)
        setWindowTitle(Text(BuiltCaption + AllTrim(calls.GetField("places"))));
    else setWindowTitle(QString::fromLatin1(BaseCaption));

    // The key is compared untrimmed with the bells field below, so the stage number is padded to
    // two characters to match it.
    const std::string stage = PadRight(NumStr(card->Store->Bells), 2);
    // These stay -1 when the stored call is not among the stage's calls; setCurrentIndex(-1) then
    // shows no call, and OK stores an empty reference.
    int bobItem = -1, singleItem = -1;
    // Every call of the stage is listed, in call-reference order, however many there are.
    if (calls.Find(stage)) {
        // The loop ends at the first record of another stage, or at the end of the table.
        while (!calls.Eof() && calls.GetField("bells") == stage) {
            const QString name = Text(calls.GetField("name"));
            cboBobType->addItem(name);
            cboSingleType->addItem(name);
            CallRefs.push_back(calls.GetField("call_ref"));
            CallLines.push_back(AllTrim(calls.GetField("lines")));
            // The item just added has the same index as the entries just pushed, keeping the list
            // items and the two vectors in step; if a reference occurs twice, the later item is
            // selected.
            const int item = static_cast<int>(CallRefs.size()) - 1;
            if (CallRefs.back() == options.BobCallRef) bobItem = item;
            if (CallRefs.back() == options.SingleCallRef) singleItem = item;
            calls.Skip();
        }
    }
    cboBobType->setCurrentIndex(bobItem);
    cboSingleType->setCurrentIndex(singleItem);
    // The Lines boxes show the lines stored with the options, not the listed call's lines, so
    // lines typed for a call are kept from one opening to the next.
    edtBobLines->setText(Text(options.BobLines));
    edtSingleLines->setText(Text(options.SingleLines));
    frmDataMod->CloseTables();
}

void TfrmOptions::cboBobTypeChange()
{
    // The index is checked against CallLines since the list can be empty; -1 leaves the box
    // unchanged.
    const int i = cboBobType->currentIndex();
    if (i >= 0 && i < static_cast<int>(CallLines.size())) edtBobLines->setText(Text(CallLines[static_cast<size_t>(i)]));
}

void TfrmOptions::cboSingleTypeChange()
{
    const int i = cboSingleType->currentIndex();
    if (i >= 0 && i < static_cast<int>(CallLines.size()))
        edtSingleLines->setText(Text(CallLines[static_cast<size_t>(i)]));
}

// The inverse of FormActivate's selection: Treble is stored one above its item, the blue lines as
// the bell numbers their items stand for, and the size through SizeOfItem for the card's stage,
// for the default set too. The lead to show and the calls are not written here.
void TfrmOptions::WriteDisplay(TBellOptions &Options, int Bells) const
{
    Options.Treble = cboTreble->currentIndex() + 1;
    Options.BlueBell1 = cboBlueLine1->currentIndex();
    Options.BlueBell2 = cboBlueLine2->currentIndex();
    Options.Numbers = cboNumbers->currentIndex();
    Options.Size = SizeOfItem(cboSize->currentIndex(), Bells);
    Options.Fit2Screen = chkFit2Screen->isChecked();
    Options.ShowTitle = chkShowTitle->isChecked();
    Options.ShowGrid = chkShowGrid->isChecked();
    Options.ShowBob = chkShowBob->isChecked();
    Options.ShowSingle = chkShowSingle->isChecked();
    Options.Colour = chkColour->isChecked();
    Options.GreyNumbers = chkGreyNumbers->isChecked();
    Options.Continuous = chkContinuous->isChecked();
    Options.TidyPN = chkTidyPN->isChecked();
    Options.Handstrokes = chkHandstrokes->isChecked();
    Options.OddFCH = chkOddFCH->isChecked();
    Options.SplitTenorFCH = chkSplitTenor->isChecked();
    Options.OV2Notation = chkOV2Notation->isChecked();
}

void TfrmOptions::butOKClick()
{
    TBellCard *card = Card();
    if (card == nullptr) return;
    TBellOptions &options = *card->Options;
    WriteDisplay(options, card->Store->Bells);
    // Item 0, All Leads, stores 0; item k stores lead k.
    options.LeadToShow = cboLead2Show->currentIndex();
    // An index with no listed call, such as -1 when nothing is selected, gives an empty reference.
    auto callRef = [this](const QComboBox *Box) {
        const int i = Box->currentIndex();
        return i >= 0 && i < static_cast<int>(CallRefs.size()) ? CallRefs[static_cast<size_t>(i)] : std::string();
    };
    options.BobCallRef = callRef(cboBobType);
    options.BobLines = Latin1(edtBobLines->text());
    options.SingleCallRef = callRef(cboSingleType);
    options.SingleLines = Latin1(edtSingleLines->text());
    // Set after every write, whether or not any value differs from before.
    card->Changed = true;
    accept();
}

void TfrmOptions::butDefaultClick()
{
    TBellCard *card = Card();
    if (card == nullptr) return;
    // The lead to show and the calls belong to this card's method, so the default set keeps
    // its own.
    if (DefaultOptions) WriteDisplay(*DefaultOptions, card->Store->Bells);
    // butOKClick fetches the card again, writes its options and accepts.
    butOKClick();
}

void TfrmOptions::butHelpClick() { HelpCommand("SHOW", HelpFile, "options.htm"); }
