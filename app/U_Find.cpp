#include "U_Find.h"

#include "WindowLook.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>

#include <chrono>

#include "A_Funcs.h"
#include "C_BellCard.h"
#include "C_BellStore.h"
#include "CommandGuard.h"
#include "DbfRewrite.h"
#include "DbfTable.h"
#include "G_Funcs.h"
#include "Messages.h"
#include "U_Data.h"

namespace {

QLabel *BlueLabel(QWidget *Parent, const char *Name, const char *Text, int X, int Y, int W)
{
    auto *l = new QLabel(QString::fromLatin1(Text), Parent);
    l->setObjectName(QString::fromLatin1(Name));
    l->setStyleSheet(QStringLiteral("color: blue;"));
    l->setGeometry(X, Y, W, 18);
    return l;
}

} // namespace

TfrmFind::TfrmFind(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmFind"));
    setWindowTitle(QStringLiteral("Find Similar Methods"));
    // No title-bar buttons: the dialog closes through Close only, never in the middle of a search.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    setFont(DialogFont(8));
    setFixedSize(400, 300);

    pnlMethod = new QLabel(this);
    pnlMethod->setObjectName(QStringLiteral("pnlMethod"));
    pnlMethod->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pnlMethod->setAlignment(Qt::AlignCenter);
    pnlMethod->setFont(DialogFont(10, true));
    pnlMethod->setGeometry(8, 8, 384, 26);

    rgpType = new QGroupBox(QStringLiteral(" Same Work "), this);
    rgpType->setObjectName(QStringLiteral("rgpType"));
    rgpType->setGeometry(8, 42, 180, 70);
    rgpTypeAbove = new QRadioButton(QStringLiteral("Above the Treble"), rgpType);
    rgpTypeAbove->setObjectName(QStringLiteral("rgpTypeAbove"));
    rgpTypeAbove->setGeometry(10, 22, 160, 20);
    rgpTypeBelow = new QRadioButton(QStringLiteral("Below the Treble"), rgpType);
    rgpTypeBelow->setObjectName(QStringLiteral("rgpTypeBelow"));
    rgpTypeBelow->setGeometry(10, 44, 160, 20);
    rgpTypeAbove->setChecked(true);

    // Each frame's caption takes the top of the frame: its controls start below it.
    grpOptions = new QGroupBox(QStringLiteral(" Options "), this);
    grpOptions->setObjectName(QStringLiteral("grpOptions"));
    grpOptions->setGeometry(196, 42, 196, 70);
    lblGroup = new QLabel(QStringLiteral("Required LH Group:"), grpOptions);
    lblGroup->setObjectName(QStringLiteral("lblGroup"));
    lblGroup->setGeometry(8, 21, 110, 20);
    cboGroup = new QComboBox(grpOptions);
    cboGroup->setObjectName(QStringLiteral("cboGroup"));
    cboGroup->setEditable(false);
    cboGroup->setToolTip(QStringLiteral("Find methods of the selected Lead Head Group"));
    cboGroup->setGeometry(120, 20, 66, 22);
    lblGroup->setBuddy(cboGroup);
    chkRightPlaces = new QCheckBox(QStringLiteral("Only use Places made Right"), grpOptions);
    chkRightPlaces->setObjectName(QStringLiteral("chkRightPlaces"));
    chkRightPlaces->setGeometry(8, 44, 184, 20);
    chkRightPlaces->setChecked(true);

    grpResults = new QGroupBox(QStringLiteral(" Results "), this);
    grpResults->setObjectName(QStringLiteral("grpResults"));
    grpResults->setGeometry(8, 118, 384, 56);
    lblChecked = BlueLabel(grpResults, "lblChecked", "0", 10, 18, 80);
    lblChecked->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblCheckCaption = BlueLabel(grpResults, "lblCheckCaption", "Possibilities Checked", 96, 18, 150);
    lblFound = BlueLabel(grpResults, "lblFound", "0", 10, 34, 80);
    lblFound->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblFoundCaption = BlueLabel(grpResults, "lblFoundCaption", "Methods Found", 96, 34, 150);

    auto totals = [this](const char *Name, const char *Text, int Y) {
        auto *l = new QLabel(QString::fromLatin1(Text), this);
        l->setObjectName(QString::fromLatin1(Name));
        l->setAlignment(Qt::AlignCenter);
        l->setFont(DialogFont(8, true));
        l->setStyleSheet(QStringLiteral("color: yellow; background-color: navy;"));
        l->setGeometry(8, Y, 384, 20);
        l->hide();
        return l;
    };
    lblTotals1 = totals("lblTotals1", "", 182);
    lblTotals2 = totals("lblTotals2", "have been saved in the Method Find Library", 202);

    auto button = [this](const char *Caption, const char *Name, int X) {
        auto *b = new QPushButton(QString::fromLatin1(Caption), this);
        b->setObjectName(QString::fromLatin1(Name));
        b->setGeometry(X, 260, 84, 28);
        return b;
    };
    butOK = button("&Find", "butOK", 12);
    butStop = button("&Stop", "butStop", 108);
    butCancel = button("&Close", "butCancel", 204);
    butHelp = button("&Help", "butHelp", 300);
    butOK->setDefault(true);
    butStop->setEnabled(false);

    connect(butOK, &QPushButton::clicked, this, [this] { CommandGuard::Run([this] { butOKClick(); }); });
    connect(butStop, &QPushButton::clicked, this, [this] { butStopClick(); });
    connect(butCancel, &QPushButton::clicked, this, [this] {
        butCancelClick();
        QDialog::reject();
    });
    connect(butHelp, &QPushButton::clicked, this, [this] { CommandGuard::Run([this] { butHelpClick(); }); });
    connect(rgpTypeAbove, &QRadioButton::clicked, this, [this] { rgpTypeClick(); });
    connect(rgpTypeBelow, &QRadioButton::clicked, this, [this] { rgpTypeClick(); });
    connect(cboGroup, &QComboBox::activated, this, [this] { cboGroupChange(); });

    FormCreate();
}

TfrmFind::~TfrmFind() = default;

int TfrmFind::TypeIndex() const { return rgpTypeBelow->isChecked() ? 1 : 0; }

void TfrmFind::SetTypeIndex(int Index) { (Index == 1 ? rgpTypeBelow : rgpTypeAbove)->setChecked(true); }

void TfrmFind::FormCreate()
{
    SavedType = 0;
    SavedGroup = 0;
    SavedRightPlaces = true;
    Bells = 0;
}

void TfrmFind::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    if (Event->spontaneous()) return;
    CentreOnScreen(this);
    CommandGuard::Run([this] { FormActivate(); });
}

void TfrmFind::ClearCounts()
{
    lblChecked->setText(QStringLiteral("0"));
    lblFound->setText(QStringLiteral("0"));
    lblTotals1->hide();
    lblTotals2->hide();
}

void TfrmFind::FormActivate()
{
    ClearCounts();
    // Each showing starts on Find, wherever the focus was when the dialog last closed.
    butOK->setFocus(Qt::OtherFocusReason);
    if (CurrentCard < 1 || CurrentCard > MaxCards || !Cards[static_cast<size_t>(CurrentCard)]) return;
    const TBellStore &Store = *Cards[static_cast<size_t>(CurrentCard)]->Store;
    const std::string name = Store.Name.size() > 35 ? LeftStr(Store.Name, 35) + "..." : Store.Name;
    pnlMethod->setText(QString::fromLatin1(name));

    const int8_t oldBells = Bells;
    Bells = static_cast<int8_t>(Store.Bells);
    HalfLead = static_cast<int8_t>(MinInt(Store.LeadLength, 40) / 2);
    Finder.SetStage(Bells, HalfLead);
    FillGroupList();
    if (Bells == oldBells) {
        SetTypeIndex(SavedType);
        cboGroup->setCurrentIndex(SavedGroup < cboGroup->count() ? SavedGroup : 0);
        chkRightPlaces->setChecked(SavedRightPlaces);
    } else {
        SetTypeIndex(0);
        cboGroup->setCurrentIndex(0);
        chkRightPlaces->setChecked(true);
    }
}

void TfrmFind::butCancelClick()
{
    SavedType = static_cast<int8_t>(TypeIndex());
    SavedGroup = static_cast<int8_t>(cboGroup->currentIndex());
    SavedRightPlaces = chkRightPlaces->isChecked();
}

void TfrmFind::reject()
{
    // Esc closes the dialog as Close does, but never while a search runs inside it.
    if (FSearching || !butCancel->isEnabled()) return;
    butCancelClick();
    QDialog::reject();
}

void TfrmFind::butHelpClick() { HelpCommand("SHOW", HelpFile, "similar_meths.htm"); }

// ---------------------------------------------------------------------------------------------
// Tables

void TfrmFind::FillGroupList()
{
    cboGroup->clear();
    cboGroup->addItem(QStringLiteral("ALL"));
    const char *letters = Bells == 4   ? "AFGM"
                          : Bells == 6 ? "ABEFGHLM"
                          : Bells == 8 ? "ABCDEFGHJKLM"
                                       : "PQRS";
    for (const char *c = letters; *c; ++c) cboGroup->addItem(QString(QChar::fromLatin1(*c)));
    cboGroup->setCurrentIndex(0);
}

void TfrmFind::BuildPlaceOptions(bool KeepAbove)
{
    Finder.BuildPlaceOptions(KeepAbove);
}

void TfrmFind::BuildLeadHeads()
{
    Finder.BuildLeadHeads(cboGroup->currentText().toStdString());
}

// ---------------------------------------------------------------------------------------------
// The found methods

std::string TfrmFind::UnknownMethodName(int64_t N)
{
    const std::string digits = N <= 999999 ? StrZero(static_cast<int>(N), 6) : std::to_string(N);
    return "#" + digits + " Unknown Method";
}

bool TfrmFind::SaveFoundMethod(const std::string &Notation, const std::string &Group)
{
    if (Notation.size() > 98) return false;
    TDbfTable &Main = frmDataMod->dbfMethods;
    std::string Name;
    if (Main.FindExact(PadRight(NumStr(Bells), 2) + Notation)) {
        Name = AllTrim(Main.GetField("name"));
    } else {
        ++UnknownCount;
        Name = UnknownMethodName(UnknownCount);
    }
    TDbfTable &Find = Output ? *Output : frmDataMod->dbfTemp;
    Find.ClearRecord();
    Find.SetField("bells", NumStr(Bells));
    Find.SetField("name", Name);
    Find.SetField("places", Notation);
    Find.SetField("group", Group);
    Find.AppendRec();
    return true;
}

// ---------------------------------------------------------------------------------------------
// The search

void TfrmFind::SetIdle(bool Idle)
{
    // Enter presses whichever of Find and Stop can be pressed, and the focus goes with it: to
    // Stop when a search starts, back to Find when it ends, unless the user has moved it on
    // from Stop in the meantime (a button with the focus takes Enter itself). The one to be
    // enabled is enabled first, so that it can take the focus from the other one.
    QPushButton *on = Idle ? butOK : butStop;
    QPushButton *off = Idle ? butStop : butOK;
    const QWidget *focus = focusWidget();
    const bool moveFocus = !Idle || focus == nullptr || focus == butStop || !focus->isEnabled();
    on->setEnabled(true);
    on->setDefault(true);
    off->setDefault(false);
    if (moveFocus) on->setFocus(Qt::OtherFocusReason);
    off->setEnabled(false);
    butCancel->setEnabled(Idle);
}

void TfrmFind::ShowCounts()
{
    // Painted with the next window messages, which come within a few milliseconds.
    lblChecked->setText(QString::fromLatin1(CommaNumber(Finder.Checked())));
    lblFound->setText(QString::fromLatin1(CommaNumber(Finder.FoundCount())));
}

void TfrmFind::butOKClick()
{
    if (FSearching) return;
    SetIdle(false);
    ClearCounts();
    repaint();
    FSearching = true;
    // Whatever happens, the dialog is ready for another search or to close.
    struct Idle {
        TfrmFind *f;
        ~Idle()
        {
            f->FSearching = false;
            f->Output = nullptr;
            f->SetIdle(true);
        }
    } idle{this};

    StopRequested = false;
    OpenListStale = true;
    Search();
}

void TfrmFind::Search()
{
    if (CurrentCard < 1 || CurrentCard > MaxCards || !Cards[static_cast<size_t>(CurrentCard)]) return;
    bool failed = false;
    try {
        frmDataMod->OpenTables("MAIN,FIND_BUILD");
        frmDataMod->dbfMethods.SetOrderToTag("PLACES");
        TDbfTable &Find = frmDataMod->dbfTemp;
        if (Find.RecordCount() > 0) Find.SetWhileTo(TDbfScope());
        // The search's methods go into a library of their own beside the last search's, which
        // the open dialog can still list until this one is complete.
        // The search only appends to the new library, whose tags are made when it opens in
        // place of the old one: the work table keeps none, which saves a key a tag a method.
        TTableRewrite rewrite(Find, false, TTableRewrite::TTags::None);
        Output = &rewrite.Work;
        try {
            Generate();
        } catch (const EDbfError &) {
            throw;
        } catch (...) {
            // The methods found so far are sound and are kept.
            failed = true;
        }
        Output = nullptr;
        rewrite.PutInPlace();
        frmDataMod->CloseTables();
    } catch (const EDbfError &) {
        Output = nullptr;
        throw;
    } catch (...) {
        failed = true;
    }
    Output = nullptr;
    if (failed) {
        try {
            frmDataMod->CloseTables();
        } catch (const EDbfError &) {
            throw;
        } catch (...) {
        }
        Messages::Message("Problem generating methods.");
    }
}

void TfrmFind::Generate()
{
    const bool KeepAbove = TypeIndex() == 0;
    const std::string G = cboGroup->currentText().toStdString();
    UnknownCount = 0;

    // The window system is let in every few milliseconds (Stop is seen at once then) and the
    // counts are painted a few times a second; the search asks every few hundred steps.
    using Clock = std::chrono::steady_clock;
    constexpr auto EventsEvery = std::chrono::milliseconds(10);
    constexpr auto PaintEvery = std::chrono::milliseconds(40);
    auto lastEvents = Clock::now();
    auto lastPaint = lastEvents;
    Finder.RightPlaces = chkRightPlaces->isChecked();
    auto goOn = [&] {
        const auto now = Clock::now();
        if (now - lastPaint >= PaintEvery) {
            ShowCounts();
            lastPaint = now;
        }
        if (now - lastEvents >= EventsEvery) {
            QCoreApplication::processEvents();
            lastEvents = Clock::now();
            // The check box is read as it stands: it can change only while events run.
            Finder.RightPlaces = chkRightPlaces->isChecked();
        }
        return !StopRequested;
    };
    auto save = [this](const std::string &Notation, const std::string &Group) { return SaveFoundMethod(Notation, Group); };
    Finder.Search(*Cards[static_cast<size_t>(CurrentCard)]->Store, KeepAbove, G, goOn, save);

    ShowCounts();
    lblTotals1->setText(QString::fromLatin1(CommaNumber(UnknownCount) + " New Methods and " +
                                            CommaNumber(Finder.FoundCount() - UnknownCount) + " Existing Methods"));
    lblTotals1->show();
    lblTotals2->show();
}
