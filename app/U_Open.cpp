/*
 * Builds the open dialog and keeps three things in step: the method table in the data module, the
 * grid model that shows one block of it (one stage, and optionally one lead-head group), and the
 * two read-only fields that show the current record's other column and group. Showing the dialog
 * runs FormActivate, and every control then calls ShowMethods, which opens the chosen library and
 * hands over to ListBlock to position the table and load the grid. Table moves reach the grid
 * through OnDataChange and DataChange, and grid clicks reach the table through GridRowChanged; the
 * following flag stops each direction from echoing the other. SavedRecNo and SavedRecord remember
 * a method across showings, and LoadedBlock saves rereading a block already in the grid. Closing
 * the dialog, by any route, runs FormClose and closes every table.
 */
#include "U_Open.h"

#include "WindowLook.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

#include "A_Funcs.h"
#include "C_BellCard.h"
#include "C_BellOptions.h"
#include "CommandGuard.h"
#include "G_Funcs.h"
#include "MethodGrid.h"
#include "Messages.h"
#include "Text.h"
#include "U_Data.h"

namespace {

// The lead-head groups the group list offers: each row's two codes from the stage on which
// both can occur. Regular groups come first, then the ones of odd-bell lead ends.
struct TGroupRow {
    const char *First;
    const char *Second;
    // Rows whose MinBells is above the stage shown are left out of the group list: on 8 bells
    // C1/J1 (10) is skipped, but C/J (8) stays.
    int MinBells;
};
// The first RegularRows rows are the regular groups and the last six the odd-bell ones;
// FillGroupList relies on this split and runs its second range up to 20, the array's size.
const TGroupRow GroupRows[20] = {
    {"A", "G", 4},    {"B", "H", 6},    {"C", "J", 8},    {"C1", "J1", 10}, {"C2", "J2", 12},
    {"C3", "J3", 14}, {"C4", "J4", 16}, {"D4", "K4", 16}, {"D3", "K3", 14}, {"D2", "K2", 12},
    {"D1", "K1", 10}, {"D", "K", 8},    {"E", "L", 6},    {"F", "M", 4},    {"P", "R", 4},
    {"P1", "R1", 9},  {"P2", "R2", 13}, {"Q2", "S2", 13}, {"Q1", "S1", 9},  {"Q", "S", 5},
};
constexpr int RegularRows = 14;

const char *const DeleteQuestion = "Delete this Method?";
const char *const DamagedMsg = "The library record of this Method is damaged.\r\rIts Number of Bells is not between 4 and 16.";
// FormActivate appends the trimmed places field of the Main library's first record to this text.
const char *const CaptionStart = "Open an Existing Method - Main Library built ";

// The table layer's error halt off for a move that may fail harmlessly.
class THaltOff {
public:
    // The setting is saved when the object is made and put back when it is destroyed, so an
    // exception inside the scope still restores it; copying is deleted so it is restored only
    // once.
    THaltOff() : was(TDbfTable::ErrorHalt()) { TDbfTable::SetErrorHalt(false); }
    ~THaltOff() { TDbfTable::SetErrorHalt(was); }
    THaltOff(const THaltOff &) = delete;
    THaltOff &operator=(const THaltOff &) = delete;

private:
    bool was;
};

// Sets the Qt object name and returns the same pointer, so a widget can be made, named and stored
// in one expression.
template <class W>
W *Named(W *Widget, const char *Name)
{
    Widget->setObjectName(QString::fromLatin1(Name));
    return Widget;
}

void Colours(QWidget *W, const QColor &Back, const QColor &Fore)
{
    // The palette is copied from the widget first, so only these four roles change: Base and Text
    // for an edit field, Button and ButtonText for button-like parts.
    QPalette p = W->palette();
    p.setColor(QPalette::Base, Back);
    p.setColor(QPalette::Button, Back);
    p.setColor(QPalette::Text, Fore);
    p.setColor(QPalette::ButtonText, Fore);
    W->setPalette(p);
}

// A number of bells as a library record holds it; 0 when the text is not a whole number.
int StageOf(const std::string &Text)
{
    const std::string t = AllTrim(Text);
    // Only one or two digits pass after trimming: "8" gives 8 and " 12" gives 12, while "123",
    // "1a" or an empty field give 0.
    if (t.empty() || t.size() > 2) return 0;
    int n = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

} // namespace

// ---------------------------------------------------------------------------------------------

TRadioGroup::TRadioGroup(const QString &Caption, const QStringList &Items, QWidget *Parent)
    : QGroupBox(Caption, Parent), group(new QButtonGroup(this))
{
    auto *layout = new QVBoxLayout(this);
    for (int i = 0; i < Items.size(); ++i) {
        auto *b = new QRadioButton(Items[i], this);
        // Each button's id is its index in Items, so ItemIndex and SetItemIndex count from 0 in
        // item order, and checkedId gives -1 while nothing is checked.
        group->addButton(b, i);
        layout->addWidget(b);
    }
    // idClicked also fires when the user clicks the button that is already checked; comparing with
    // last drops that click, so OnClick runs only for a new choice.
    connect(group, &QButtonGroup::idClicked, this, [this](int id) {
        if (id == last) return;
        last = id;
        if (OnClick) OnClick();
    });
}

int TRadioGroup::ItemIndex() const { return group->checkedId(); }

void TRadioGroup::SetItemIndex(int Index)
{
    if (QAbstractButton *b = group->button(Index)) b->setChecked(true);
    // last is set even though setChecked emits no click, so a later user click on this same button
    // is not reported as a change.
    last = Index;
}

QRadioButton *TRadioGroup::Button(int Index) const { return static_cast<QRadioButton *>(group->button(Index)); }

// ---------------------------------------------------------------------------------------------

TfrmOpen::TfrmOpen(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmOpen"));
    setWindowFlags(FixedDialogFlags(true, true));
    setModal(true);

    rgpLibrary = Named(new TRadioGroup(QStringLiteral("Method Library "),
                                       {QStringLiteral("Main"), QStringLiteral("Personal"), QStringLiteral("Method Find")}, this),
                       "rgpLibrary");
    rgpLibrary->setToolTip(QStringLiteral("Show Methods from the selected Library"));
    rgpLibrary->SetItemIndex(0);

    lblBells = Named(new QLabel(QStringLiteral("Number of Bells"), this), "lblBells");
    cboBells = Named(new QComboBox(this), "cboBells");
    for (const char *item : StageItems) cboBells->addItem(QString::fromLatin1(item));
    // Nothing is selected until FormActivate sets the stage, so until then StageShown gives
    // MinStage - 1.
    cboBells->setCurrentIndex(-1);
    cboBells->setToolTip(QStringLiteral("Show Methods on the selected number of bells"));
    lblBells->setBuddy(cboBells);

    lblGroup = Named(new QLabel(QStringLiteral("LH Group"), this), "lblGroup");
    cboGroup = Named(new QComboBox(this), "cboGroup");
    cboGroup->setToolTip(QStringLiteral("Show methods from the selected Lead Head Group"));
    lblGroup->setBuddy(cboGroup);

    rgpFindBy = Named(new TRadioGroup(QStringLiteral(" Find By "), {QStringLiteral("Name"), QStringLiteral("Places")}, this),
                      "rgpFindBy");
    rgpFindBy->setToolTip(QStringLiteral("List Methods by Name or by Places"));
    rgpFindBy->SetItemIndex(0);

    lblFind = Named(new QLabel(QStringLiteral("Find:"), this), "lblFind");
    edtFind = Named(new QLineEdit(this), "edtFind");
    edtFind->setValidator(new TLibraryTextValidator(this));
    lblFind->setBuddy(edtFind);
    Colours(edtFind, QColor(255, 255, 0), Qt::black);

    chkSavePos = Named(new QCheckBox(QStringLiteral("Save Position"), this), "chkSavePos");
    chkSavePos->setToolTip(QStringLiteral("Stay on the selected Method"));

    Grid = new TMethodGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    tzgMethods = Named(new QTableView(this), "tzgMethods");
    tzgMethods->setModel(Grid);
    tzgMethods->setSelectionBehavior(QAbstractItemView::SelectRows);
    tzgMethods->setSelectionMode(QAbstractItemView::SingleSelection);
    tzgMethods->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tzgMethods->setTabKeyNavigation(false);
    tzgMethods->horizontalHeader()->setStretchLastSection(true);
    tzgMethods->horizontalHeader()->setSectionsClickable(false);
    tzgMethods->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tzgMethods->verticalHeader()->setDefaultSectionSize(tzgMethods->fontMetrics().height() + 4);
    tzgMethods->verticalHeader()->setFixedWidth(14);
    tzgMethods->setMinimumSize(460, 300);
    tzgMethods->setWordWrap(false);

    lblInfo = Named(new QLabel(QStringLiteral("Places:"), this), "lblInfo");
    dbeInfo = Named(new QLineEdit(this), "dbeInfo");
    lblGroupInfo = Named(new QLabel(QStringLiteral("LH Group:"), this), "lblGroupInfo");
    dbeGroupInfo = Named(new QLineEdit(this), "dbeGroupInfo");
    dbeGroupInfo->setMaximumWidth(50);
    for (QLineEdit *e : {dbeInfo, dbeGroupInfo}) {
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
        Colours(e, QColor(0, 128, 128), Qt::white);
        // The filter turns a press on either read-only field into a move of the focus back to the
        // find box (see eventFilter).
        e->installEventFilter(this);
    }

    butOK = Named(new QPushButton(QStringLiteral("&Open"), this), "butOK");
    butOK->setDefault(true);
    butDelete = Named(new QPushButton(QStringLiteral("&Delete"), this), "butDelete");
    butCancel = Named(new QPushButton(QStringLiteral("&Cancel"), this), "butCancel");
    butHelp = Named(new QPushButton(QStringLiteral("&Help"), this), "butHelp");
    // Only Open is the default button, so Enter typed in the find box opens the selected method
    // rather than pressing whichever button last had focus.
    for (QPushButton *b : {butDelete, butCancel, butHelp}) b->setAutoDefault(false);

    auto *left = new QVBoxLayout;
    left->addWidget(rgpLibrary);
    left->addWidget(lblBells);
    left->addWidget(cboBells);
    left->addWidget(lblGroup);
    left->addWidget(cboGroup);
    left->addWidget(rgpFindBy);
    left->addWidget(chkSavePos);
    left->addStretch();
    auto *find = new QHBoxLayout;
    find->addWidget(lblFind);
    find->addWidget(edtFind);
    auto *info = new QHBoxLayout;
    info->addWidget(lblInfo);
    info->addWidget(dbeInfo, 1);
    info->addWidget(lblGroupInfo);
    info->addWidget(dbeGroupInfo);
    auto *right = new QVBoxLayout;
    right->addLayout(find);
    right->addWidget(tzgMethods, 1);
    right->addLayout(info);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *b : {butOK, butDelete, butCancel, butHelp}) buttons->addWidget(b);
    right->addLayout(buttons);
    auto *top = new QHBoxLayout(this);
    top->addLayout(left);
    top->addLayout(right, 1);
    top->setSizeConstraint(QLayout::SetFixedSize);

    // Every handler bound to a user action runs inside CommandGuard::Run. The member pointer is
    // captured by value, so the returned lambda stays valid after this one ends.
    auto guarded = [this](void (TfrmOpen::*Handler)()) {
        return [this, Handler] { CommandGuard::Run([&] { (this->*Handler)(); }); };
    };
    rgpLibrary->OnClick = guarded(&TfrmOpen::rgpLibraryClick);
    rgpFindBy->OnClick = guarded(&TfrmOpen::rgpFindByClick);
    // "activated" and "textEdited" come only from the user, as the handlers expect: the
    // dialog's own setting of the boxes lists nothing.
    connect(cboBells, &QComboBox::activated, this, guarded(&TfrmOpen::cboBellsChange));
    connect(cboGroup, &QComboBox::activated, this, guarded(&TfrmOpen::cboGroupChange));
    connect(edtFind, &QLineEdit::textEdited, this, guarded(&TfrmOpen::edtFindChange));
    connect(chkSavePos, &QCheckBox::clicked, this, guarded(&TfrmOpen::chkSavePosClick));
    connect(tzgMethods->verticalHeader(), &QHeaderView::sectionClicked, this, guarded(&TfrmOpen::tzgMethodsIndicatorClick));
    connect(tzgMethods, &QTableView::clicked, this, guarded(&TfrmOpen::tzgMethodsCellClick));
    connect(tzgMethods, &QTableView::doubleClicked, this, guarded(&TfrmOpen::tzgMethodsDblClick));
    // This also fires when DataChange moves the grid; GridRowChanged ignores those moves while
    // following is set.
    connect(tzgMethods->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &Current) { CommandGuard::Run([&] { GridRowChanged(Current.row()); }); });
    connect(butOK, &QPushButton::clicked, this, guarded(&TfrmOpen::butOKClick));
    connect(butDelete, &QPushButton::clicked, this, guarded(&TfrmOpen::butDeleteClick));
    // Cancel, like Escape and the close box, ends in done, so FormClose still runs.
    connect(butCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(butHelp, &QPushButton::clicked, this, guarded(&TfrmOpen::butHelpClick));

    // The stage column stays in the model for the grid's rows but is hidden; only the name or
    // places column is shown.
    Grid->SetColumns({{"BELLS", QStringLiteral("bells")}, {"NAME", QStringLiteral("name")}});
    tzgMethods->setColumnHidden(0, true);
    // The grid is empty until the first listing, so the commands that act on a record start
    // disabled.
    EnableBlock(false);
}

TfrmOpen::~TfrmOpen()
{
    // The table belongs to the data module and outlives the dialog, so its callback into this
    // dialog is cleared.
    if (frmDataMod) frmDataMod->dbfMethods.OnDataChange = nullptr;
}

TDbfTable &TfrmOpen::Methods() const { return frmDataMod->dbfMethods; }

// The stage items run upward from MinStage, one per stage, so index 0 is MinStage.
int TfrmOpen::StageShown() const { return cboBells->currentIndex() + MinStage; }

// ---------------------------------------------------------------------------------------------
// The group list and the listing

void TfrmOpen::FillGroupList()
{
    // The list order is ALL, the regular first codes, the regular second codes, the odd-bell first
    // codes, the odd-bell second codes, then Z. On 6 bells that gives ALL A B E F G H L M P Q R S
    // Z.
    const int n = StageShown();
    cboGroup->clear();
    cboGroup->addItem(QStringLiteral("ALL"));
    auto add = [&](int from, int to, bool second) {
        for (int r = from; r < to; ++r)
            if (GroupRows[r].MinBells <= n) cboGroup->addItem(QString::fromLatin1(second ? GroupRows[r].Second : GroupRows[r].First));
    };
    add(0, RegularRows, false);
    add(0, RegularRows, true);
    add(RegularRows, 20, false);
    add(RegularRows, 20, true);
    cboGroup->addItem(QStringLiteral("Z"));
    cboGroup->setCurrentIndex(0);
}

void TfrmOpen::ShowMethods(const std::string &Mode)
{
    const int library = rgpLibrary->ItemIndex();
    const char *keyword = library == 1 ? "PERSONAL" : library == 2 ? "FIND_LIB" : "MAIN";
    TDbfTable &t = Methods();
    const bool wasOpen = t.Active();
    const std::string before = t.DbfFileName();
    frmDataMod->OpenTables(keyword);
    // A table that was closed, or a different library file, means the grid's block no longer
    // matches, so it must be reloaded.
    if (!wasOpen || t.DbfFileName() != before) LoadedBlock.clear();
    {
        THaltOff off;
        t.DisableControls();
        t.SetWhileTo(TDbfScope());
    }
    // Controls stay disabled through the listing so that record moves do not each run DataChange;
    // the catch enables them again before rethrowing.
    try {
        ListBlock(Mode);
    } catch (...) {
        t.EnableControls();
        throw;
    }
    t.EnableControls();
    FindFocus();
}

void TfrmOpen::ListBlock(const std::string &Mode)
{
    TDbfTable &t = Methods();
    const std::string chosen = UpperCase(ToLatin1(cboGroup->currentText()));
    const bool all = chosen == "ALL";
    const bool byName = rgpFindBy->ItemIndex() != 1;

    // With ALL, the plain tags' keys begin with the two-character stage; with a group, the GRP
    // tags' keys begin with the stage followed by the two-character group, which matches prefix
    // below.
    t.SetOrderToTag(byName ? (all ? "NAME" : "GRPNAME") : (all ? "PLACES" : "GRPPLACES"));
    const std::string column = byName ? "NAME" : "PLACES";
    // The info field shows whichever column the grid does not show.
    InfoField = byName ? "PLACES" : "NAME";
    lblInfo->setText(byName ? QStringLiteral("Places:") : QStringLiteral("Name:"));
    if (Grid->Columns().size() != 2 || Grid->Columns()[1].Field != column) {
        Grid->SetColumns({{"BELLS", QStringLiteral("bells")}, {column, byName ? QStringLiteral("name") : QStringLiteral("places")}});
        LoadedBlock.clear();
    }

    // The stage is padded to two characters, so 8 becomes "8 ", the same form the library's keys
    // use; g pads a one-letter group the same way ("A" becomes "A ", "C1" stays as it is).
    const std::string b = PadRight(NumStr(StageShown()), 2);
    const std::string g = chosen.size() < 2 ? PadRight(chosen, 2) : chosen;
    auto inBlock = [&] { return !t.Eof() && t.GetField("BELLS") == b && (all || t.GetField("GROUP") == g); };

    t.First();
    const std::string prefix = all ? b : b + g;
    // The seek is done from the first record, so it succeeds only when the block holds at least
    // one method.
    const bool found = t.Find(prefix);
    if (found) {
        if (Mode == "SAVE" && chkSavePos->isChecked()) {
            // If the remembered method has gone or lies outside this block, the listing falls back
            // to the block's first method.
            if (!GoToSaved() || !inBlock()) t.Find(prefix);
        } else {
            // Typing past the last method of the block stays on that method rather than the
            // first of the next group or stage.
            t.FindNear(prefix + ToLatin1(edtFind->text()));
            if (!inBlock()) t.Skip(-1);
        }
        TDbfScope scope("Bells", b);
        if (!all) scope.And("Group", g);
        // Limits the table to the block, so moves and the grid stay on one stage and group.
        t.SetWhileTo(scope);
    }

    if (found) {
        Remember();
        // Typing more letters leaves file, tag, prefix and column the same, so the grid is not
        // reloaded and only the current row moves.
        const std::string block = t.DbfFileName() + "|" + t.OrderTag() + "|" + prefix + "|" + column;
        if (block != LoadedBlock) {
            Grid->Load(t, prefix);
            LoadedBlock = block;
        }
    } else {
        Forget();
        // An empty block closes the table, so the commands that check Active() do nothing.
        t.SetActive(false);
        Grid->Clear();
        LoadedBlock.clear();
    }
    tzgMethods->setColumnHidden(0, true); // the stage column is bound but never shown
    EnableBlock(found);
}

bool TfrmOpen::GoToSaved()
{
    // -99 (forgotten) and 0 both count as no remembered method.
    if (SavedRecNo < 1) return false;
    TDbfTable &t = Methods();
    {
        // A record number past the end of a smaller or packed file may make Go fail; with the halt
        // off, the checks below then report false.
        THaltOff off;
        t.Go(SavedRecNo);
    }
    // The record number must be reached and its contents must match as well, so a number now used
    // by another record is rejected.
    return !t.Eof() && t.RecNo() == SavedRecNo && RecordText() == SavedRecord;
}

std::string TfrmOpen::RecordText() const
{
    const TDbfTable &t = Methods();
    // The four fields joined as read; it is compared only with an earlier value from this same
    // function.
    return t.GetField("BELLS") + t.GetField("NAME") + t.GetField("PLACES") + t.GetField("GROUP");
}

void TfrmOpen::Remember()
{
    const TDbfTable &t = Methods();
    // Off a record, the previous memory is kept rather than cleared.
    if (!t.Active() || t.Eof()) return;
    SavedRecNo = t.RecNo();
    SavedRecord = RecordText();
}

void TfrmOpen::Forget()
{
    SavedRecNo = -99;
    SavedRecord.clear();
}

void TfrmOpen::EnableBlock(bool Found)
{
    tzgMethods->setEnabled(Found);
    butOK->setEnabled(Found);
    butDelete->setEnabled(Found);
}

void TfrmOpen::FindFocus() { edtFind->setFocus(); }

// ---------------------------------------------------------------------------------------------
// The grid and the two info fields follow the table

void TfrmOpen::DataChange()
{
    const TDbfTable &t = Methods();
    const bool onRecord = t.Active() && !t.Eof();
    // Records outside the grid's rows give -1 and clear the selection.
    const int row = onRecord ? Grid->RowOf(t.RecNo()) : -1;
    // Set around the grid moves so that GridRowChanged does not move the table back.
    following = true;
    if (row >= 0) {
        const QModelIndex at = Grid->index(row, 1);
        tzgMethods->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        tzgMethods->scrollTo(at);
    } else {
        tzgMethods->selectionModel()->clearSelection();
        tzgMethods->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
    }
    following = false;
    dbeInfo->setText(onRecord ? FromLatin1(RTrim(t.GetField(InfoField))) : QString());
    dbeGroupInfo->setText(onRecord ? FromLatin1(RTrim(t.GetField("GROUP"))) : QString());
    // A notation longer than the field shows its start, where a ringer reads it from.
    dbeInfo->setCursorPosition(0);
    dbeGroupInfo->setCursorPosition(0);
}

void TfrmOpen::GridRowChanged(int Row)
{
    // Rows outside the model can arrive from a cleared or reloading grid.
    if (following || Row < 0 || Row >= Grid->rowCount()) return;
    TDbfTable &t = Methods();
    if (!t.Active()) return;
    t.Go(Grid->RecNoAt(Row));
}

// ---------------------------------------------------------------------------------------------
// Showing and closing

void TfrmOpen::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // Spontaneous show events come from the window system (such as restoring a minimised window),
    // so the setup runs only when the program shows the dialog.
    if (Event->spontaneous()) return;
    CentreOnScreen(this);
    CommandGuard::Run([this] { FormActivate(); });
}

void TfrmOpen::FormActivate()
{
    const int stage = ListStage(DefaultOptions->Bells);
    // The remembered method no longer applies once the list is stale or the default stage has
    // changed.
    if (OpenListStale || StageShown() != stage) Forget();
    OpenListStale = false;

    cboBells->setCurrentIndex(stage - MinStage);
    chkSavePos->setChecked(DefaultOptions->SaveOpenPos);
    // The group list is rebuilt only when there is no remembered method, so the group chosen last
    // time stays with it.
    if (SavedRecNo < 1) FillGroupList();

    // The caption names the Main library's build, whichever library is shown.
    TDbfTable &t = Methods();
    // The callback is off while the caption is read, so moving to the first Main record does not
    // run DataChange.
    t.OnDataChange = nullptr;
    frmDataMod->OpenTables("MAIN");
    t.First();
    setWindowTitle(FromLatin1(CaptionStart + AllTrim(t.GetField("PLACES"))));
    // When the Main library is the one shown, the listing below reads the same table: it
    // stays open for it rather than being read and indexed twice.
    if (rgpLibrary->ItemIndex() != 0) frmDataMod->CloseTables();
    // The table has just been reopened or closed, so the grid's block must be read again.
    LoadedBlock.clear();

    edtFind->clear();
    repaint();
    t.OnDataChange = [this] { DataChange(); };
    // "SAVE" returns to the remembered method when Save Position is ticked.
    ShowMethods("SAVE");
}

void TfrmOpen::FormClose()
{
    if (frmDataMod == nullptr) return;
    TDbfTable &t = Methods();
    t.OnDataChange = nullptr;
    // The scope is cleared before closing, so the next opening of the table starts unrestricted.
    if (t.Active()) t.SetWhileTo(TDbfScope());
    frmDataMod->CloseTables();
    Grid->Clear();
    LoadedBlock.clear();
}

void TfrmOpen::done(int Result)
{
    // FormClose runs before the base done, so tables are closed whichever way the dialog ends.
    CommandGuard::Run([this] { FormClose(); });
    QDialog::done(Result);
}

// ---------------------------------------------------------------------------------------------
// The controls

void TfrmOpen::rgpLibraryClick()
{
    // Record numbers belong to one library file, so changing the library drops the memory.
    Forget();
    edtFind->clear();
    ShowMethods("NOSAVE");
}

void TfrmOpen::cboBellsChange()
{
    FillGroupList();
    ShowMethods("NOSAVE");
    // Moves the cursor to the end of the find text.
    edtFind->end(false);
}

void TfrmOpen::cboGroupChange()
{
    edtFind->clear();
    ShowMethods("SAVE");
    edtFind->end(false);
}

void TfrmOpen::rgpFindByClick()
{
    edtFind->clear();
    ShowMethods("SAVE");
}

// Each keystroke relists; the block is usually cached, so only the position moves.
void TfrmOpen::edtFindChange() { ShowMethods("NOSAVE"); }

void TfrmOpen::chkSavePosClick() { FindFocus(); }

void TfrmOpen::tzgMethodsIndicatorClick() { FindFocus(); }

void TfrmOpen::tzgMethodsCellClick()
{
    {
        THaltOff off;
        // The halt is off so that a failed read while remembering does not stop the click.
        Remember();
    }
    FindFocus();
}

void TfrmOpen::tzgMethodsDblClick() { butOKClick(); }

void TfrmOpen::dbeInfoClick() { FindFocus(); }

void TfrmOpen::dbeGroupInfo11Click() { FindFocus(); }

bool TfrmOpen::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::MouseButtonPress) {
        if (Watched == dbeInfo) CommandGuard::Run([this] { dbeInfoClick(); });
        else if (Watched == dbeGroupInfo) CommandGuard::Run([this] { dbeGroupInfo11Click(); });
    }
    // The base result is returned, so the press still reaches the field.
    return QDialog::eventFilter(Watched, Event);
}

void TfrmOpen::butOKClick()
{
    TDbfTable &t = Methods();
    if (!t.Active() || t.Eof()) return;
    Remember();
    const int bells = StageOf(t.GetField("BELLS"));
    const std::string name = AllTrim(t.GetField("NAME"));
    const std::string places = AllTrim(t.GetField("PLACES"));

    std::string msg;
    // A stage that StageOf could not read (0) also counts as out of range, so the record is
    // reported as damaged.
    if (bells < MinStage || bells > MaxStage) msg = DamagedMsg;
    else CheckPlaceNotation(places, bells, msg);
    if (!msg.empty()) {
        Messages::Warning(msg);
        return;
    }

    // With no valid current card, the dialog stays open and nothing is loaded.
    if (CurrentCard < 1 || CurrentCard > MaxCards || !Cards[static_cast<size_t>(CurrentCard)]) return;
    // These become the defaults that FormActivate reads at the next showing.
    DefaultOptions->Bells = StageShown();
    DefaultOptions->SaveOpenPos = chkSavePos->isChecked();
    TBellCard &card = *Cards[static_cast<size_t>(CurrentCard)];
    card.Store->Bells = bells;
    card.Store->Name = name;
    card.Store->Notation = places;
    // Nothing else is set on the card; Changed is what tells the caller that a method was loaded.
    card.Changed = true;
    accept();
}

void TfrmOpen::butDeleteClick()
{
    TDbfTable &t = Methods();
    if (!t.Active() || t.Eof()) return;
    if (!Messages::Confirm(t.GetField("NAME") + "\r\r" + DeleteQuestion)) return;

    // The list goes on at the next method of the block, else the one before; a block left
    // empty is shown as empty, with nothing to open or delete.
    t.DisableControls();
    try {
        const int rec = t.RecNo();
        // The row is taken before the delete. Deleting the last of six rows (row 5) leaves five,
        // so the row is clamped to 4, the method before; a record not in the grid gives -1, which
        // becomes row 0.
        int row = Grid->RowOf(rec);
        t.DeleteRec();
        Grid->RemoveRecord(rec);
        if (row < 0) row = 0;
        if (row >= Grid->rowCount()) row = Grid->rowCount() - 1;
        if (row >= 0) {
            t.Go(Grid->RecNoAt(row));
            Remember();
        } else {
            // The block is now empty: the table is closed and the grid's block is marked for
            // rereading, as in ListBlock's empty case.
            Forget();
            t.SetWhileTo(TDbfScope());
            t.SetActive(false);
            LoadedBlock.clear();
            EnableBlock(false);
        }
    } catch (...) {
        t.EnableControls();
        throw;
    }
    t.EnableControls();
    FindFocus();
}

void TfrmOpen::butHelpClick() { HelpCommand("SHOW", HelpFile, "opening_method.htm"); }
