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

#include <algorithm>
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
#include "U_ImportMeths.h"

namespace {

const std::string PlaceSymbols = "12345678";

// The place a symbol names (1 to 8), or 0 for anything else ("Z").
int PositionOf(char Symbol)
{
    const auto p = PlaceSymbols.find(Symbol);
    return p == std::string::npos ? 0 : static_cast<int>(p) + 1;
}

QLabel *BlueLabel(QWidget *Parent, const char *Name, const char *Text, int X, int Y, int W)
{
    auto *l = new QLabel(QString::fromLatin1(Text), Parent);
    l->setObjectName(QString::fromLatin1(Name));
    l->setStyleSheet(QStringLiteral("color: blue;"));
    l->setGeometry(X, Y, W, 18);
    return l;
}

} // namespace

TfrmFind::TfrmFind(QWidget *Parent) : QDialog(Parent), GroupStore(std::make_unique<TBellStore>())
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
    if (CurrentCard < 1 || CurrentCard > MaxCards || !Cards[static_cast<size_t>(CurrentCard)]) return;
    const TBellStore &Store = *Cards[static_cast<size_t>(CurrentCard)]->Store;
    const std::string name = Store.Name.size() > 35 ? LeftStr(Store.Name, 35) + "..." : Store.Name;
    pnlMethod->setText(QString::fromLatin1(name));

    const int8_t oldBells = Bells;
    Bells = static_cast<int8_t>(Store.Bells);
    HalfLead = static_cast<int8_t>(MinInt(Store.LeadLength, 40) / 2);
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
    for (auto &row : PlaceOptions) row.fill("Z");
    std::array<int, 8> next{};
    auto add = [&](int r, const char *Set) {
        PlaceOptions[static_cast<size_t>(r - 1)][static_cast<size_t>(next[static_cast<size_t>(r - 1)]++)] = Set;
    };
    auto addAll = [&](int r, std::initializer_list<const char *> Sets) {
        for (const char *s : Sets) add(r, s);
    };
    const int n = Bells;
    if (KeepAbove) {
        // Places below the treble: row r offers sets on places 1 to r - 1.
        add(1, "");
        add(2, "1");
        addAll(3, {"", "12"});
        addAll(4, {"1", "3"});
        if (n > 4) add(4, "123");
        addAll(5, {"", "12", "14", "34"});
        if (n > 5) add(5, "1234");
        addAll(6, {"1", "3", "5", "123", "125", "145", "345"});
        addAll(7, {"", "12", "14", "16", "34", "36", "56", "1234", "1236", "1256", "1456", "3456"});
        addAll(8, {"1", "3", "5", "7", "123", "125", "127", "145", "147", "167", "345", "347", "367", "567"});
    } else if (n % 2 == 0) {
        addAll(1, {"", "34"});
        if (n > 4) addAll(1, {"36", "56", "3456"});
        if (n > 6) addAll(1, {"38", "58", "3458"});
        add(2, "4");
        if (n > 4) add(2, "6");
        if (n > 6) addAll(2, {"8", "456"});
        add(3, "");
        if (n > 6) addAll(3, {"58", "56"});
        add(4, n >= 6 ? "6" : "");
        if (n > 6) add(4, "8");
        add(5, "");
        add(6, n >= 8 ? "8" : "");
        add(7, "");
        add(8, "");
    } else {
        addAll(1, {"3", "5", "345"});
        if (n > 5) add(1, "7");
        addAll(2, {"", "45"});
        if (n > 5) add(2, "47");
        add(3, "5");
        if (n > 5) add(3, "7");
        add(4, "");
        add(5, n >= 7 ? "7" : "");
        add(6, "");
        add(7, "");
    }
}

void TfrmFind::LoadBaseMethod(bool KeepAbove)
{
    TFindChange &rounds = Changes[0];
    rounds.TrebleLow = 1;
    rounds.Kept = "Z";
    rounds.Option = "Z";
    rounds.Places = "ZZ";
    for (int p = 0; p < 8; ++p) rounds.Row[static_cast<size_t>(p)] = static_cast<int8_t>(p + 1);
    rounds.OptionIndex = 0;

    const TBellStore &Store = *Cards[static_cast<size_t>(CurrentCard)]->Store;
    int T = 1;
    for (int I = 1; I <= HalfLead; ++I) {
        TFindChange &c = Changes[static_cast<size_t>(I)];
        const int New = T + Store.GetSwap(I, T);
        const bool treblePlace = New == T;
        c.TrebleLow = static_cast<int8_t>(MinInt(T, New));
        T = New;
        c.Kept.clear();
        c.Own.clear();
        for (char s : Store.GetChange(I)) {
            const int p = PositionOf(s);
            if (p == 0) continue;
            if (KeepAbove ? p >= New : p <= New) c.Kept += s;
            else c.Own += s;
        }
        // The rows of the table for places above the treble leave the two places of the
        // treble's dodge to the treble; a treble making a place leaves the place above it free
        // as well, which is the free side of the row below.
        c.OptionRow = c.TrebleLow;
        if (!KeepAbove && treblePlace) c.OptionRow = static_cast<int8_t>(New - 1);
        c.OptionIndex = 0;
    }
}

void TfrmFind::BuildLeadHeads()
{
    FillLeadHeads();
    // The same list as numbers, one hexadecimal digit a bell, for LeadHeadGroup.
    LeadHeadCodes.clear();
    GroupCache.clear();
    uint32_t code = 0;
    for (char c : LeadHeads + ",") {
        if (c == ',') {
            LeadHeadCodes.push_back(code);
            code = 0;
        } else {
            code = code << 4 | static_cast<uint32_t>(PositionOf(c));
        }
    }
}

void TfrmFind::FillLeadHeads()
{
    const std::string G = cboGroup->currentText().toStdString();
    LeadHeads.clear();
    if (G == "ALL" && Bells % 2 == 1) {
        if (Bells == 5) LeadHeads = "13524,14253,13452,15234,14532,15423,12453,12534,13425,14235";
        else if (Bells == 7) LeadHeads = "1352746,1426375";
        return;
    }
    std::string row = LeftStr(PlaceSymbols, Bells);
    const std::string rounds = row;
    for (;;) {
        for (int s = 2; s < Bells; s += 2) std::swap(row[static_cast<size_t>(s - 1)], row[static_cast<size_t>(s)]);
        for (int s = 3; s < Bells; s += 2) std::swap(row[static_cast<size_t>(s - 1)], row[static_cast<size_t>(s)]);
        if (G == "ALL") {
            if (row == rounds) {
                if (!LeadHeads.empty()) LeadHeads.pop_back();
                return;
            }
            LeadHeads += row + ",";
        } else {
            LeadHeads = row;
            if (row == rounds) return;
            const char b = row[1];
            const char *letters = b == '3'   ? "AGPR"
                                  : b == '5' ? "BH"
                                  : b == '7' ? "CJ"
                                  : b == '8' ? "DKG"
                                  : b == '6' ? "EL"
                                  : b == '4' ? "FMQS"
                                             : "";
            if (G.size() == 1 && std::string(letters).find(G[0]) != std::string::npos) return;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The generated method

void TfrmFind::ApplyChange(int I)
{
    TFindChange &c = Changes[static_cast<size_t>(I)];
    const auto &before = Changes[static_cast<size_t>(I - 1)].Row;
    c.Row.fill(0);
    for (char s : c.Places) {
        const int p = PositionOf(s);
        if (p > 0) c.Row[static_cast<size_t>(p - 1)] = before[static_cast<size_t>(p - 1)];
    }
    int k = 1;
    while (k < Bells) {
        if (c.Row[static_cast<size_t>(k - 1)] == 0) {
            c.Row[static_cast<size_t>(k - 1)] = before[static_cast<size_t>(k)];
            c.Row[static_cast<size_t>(k)] = before[static_cast<size_t>(k - 1)];
            k += 2;
        } else {
            k += 1;
        }
    }
}

void TfrmFind::LeadHeadGroup(const std::string &Kind, std::string &Group)
{
    // The row before the lead-end change mirrors the row before the half-lead change about
    // the half lead.
    const auto &rowH = Changes[static_cast<size_t>(HalfLead)].Row;
    const auto &rowH1 = Changes[static_cast<size_t>(HalfLead - 1)].Row;
    std::array<int, 9> where{}; // where[b]: the place of bell b in row H - 1
    for (int q = 1; q <= Bells; ++q) {
        const int b = rowH1[static_cast<size_t>(q - 1)];
        if (b >= 1 && b <= 8) where[static_cast<size_t>(b)] = q;
    }
    std::array<int, 9> E{};
    for (int p = 1; p <= Bells; ++p) {
        const int q = where[static_cast<size_t>(p)];
        E[static_cast<size_t>(p)] = q > 0 ? rowH[static_cast<size_t>(q - 1)] : 0;
    }

    // The lead head, one bell a hexadecimal digit, as the acceptable ones are kept.
    const bool lh2 = Kind == "LH2";
    uint32_t code = 0;
    auto digit = [&](int p) { code = code << 4 | static_cast<uint32_t>(E[static_cast<size_t>(p)]); };
    digit(1);
    int k = 2;
    if (lh2) {
        digit(2);
        k = 3;
    }
    for (; k < Bells; k += 2) {
        digit(k + 1);
        digit(k);
    }
    if (k == Bells) digit(Bells);

    Group = "INVALID";
    if (std::find(LeadHeadCodes.begin(), LeadHeadCodes.end(), code) == LeadHeadCodes.end()) return;

    // An acceptable lead head: its group is the one the method store gives the method, so that
    // a found method opened on a card shows the group it was stored with. That group follows
    // from the lead head, the lead end and the first change's places alone, so each is worked
    // out once a search.
    uint32_t first = 0;
    for (char s : Changes[1].Places)
        if (const int p = PositionOf(s)) first |= 1u << p;
    const uint64_t key = code | uint64_t{lh2} << 32 | uint64_t{first} << 33 | uint64_t(HalfLead & 63) << 42 |
                         uint64_t(Bells & 15) << 48;
    if (const auto known = GroupCache.find(key); known != GroupCache.end()) {
        Group = known->second;
        return;
    }
    std::string notation;
    BuildNotation(Kind, notation);
    TBellStore &s = *GroupStore;
    s.Bells = Bells;
    s.Notation = notation;
    s.BuildSwaps();
    s.GenerateRows();
    s.FindGroup();
    Group = s.Group;
    GroupCache.emplace(key, Group);
}

void TfrmFind::BuildNotation(const std::string &Kind, std::string &Notation) const
{
    Notation.clear();
    bool placeBefore = false;
    const char top = PlaceSymbols[static_cast<size_t>(Bells - 1)];
    for (int I = 1; I <= HalfLead; ++I) {
        std::string S = Changes[static_cast<size_t>(I)].Places;
        if (S.empty()) {
            Notation += "-";
            placeBefore = false;
            continue;
        }
        if (S.size() > 1 && S.back() == top) S.pop_back();
        if (S.size() > 1 && S.front() == '1') S.erase(0, 1);
        if (placeBefore) Notation += ".";
        Notation += S;
        placeBefore = true;
    }
    Notation += Kind == "LH2" ? " LH2" : " LH1";
}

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
    // Enter presses whichever of Find and Stop can be pressed. The one to be enabled is
    // enabled first, so that the focus leaving the other one has somewhere to go.
    QPushButton *on = Idle ? butOK : butStop;
    QPushButton *off = Idle ? butStop : butOK;
    on->setEnabled(true);
    on->setDefault(true);
    off->setDefault(false);
    off->setEnabled(false);
    butCancel->setEnabled(Idle);
}

void TfrmFind::ShowCounts()
{
    // Painted with the next window messages, which come within a few milliseconds.
    lblChecked->setText(QString::fromLatin1(CommaNumber(Tried)));
    lblFound->setText(QString::fromLatin1(CommaNumber(Found)));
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
        TTableRewrite rebuild(Find, false, TTableRewrite::TTags::None);
        Output = &rebuild.Work;
        try {
            Generate();
        } catch (const EDbfError &) {
            throw;
        } catch (...) {
            // The methods found so far are sound and are kept.
            failed = true;
        }
        Output = nullptr;
        rebuild.PutInPlace();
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
    BuildPlaceOptions(KeepAbove);
    LoadBaseMethod(KeepAbove);
    BuildLeadHeads();
    UnknownCount = 0;
    Tried = 0;
    Found = 0;
    StepCount = 0;
    const std::string G = cboGroup->currentText().toStdString();
    const bool tryLH2 = G == "ALL" || (G.size() == 1 && std::string("ABCDEFPQ").find(G) != std::string::npos);
    const bool tryLH1 = G == "ALL" || (G.size() == 1 && std::string("GHJKLMRS").find(G) != std::string::npos);
    const int n = Bells;

    // A set of places as bits: bit p for place p.
    auto maskOf = [](const std::string &Places) {
        unsigned m = 0;
        for (char s : Places)
            if (const int p = PositionOf(s)) m |= 1u << p;
        return m;
    };
    // Which sets of places make a change on this stage: every other bell has a neighbour to
    // swap with, and at least one pair swaps.
    std::array<bool, 512> sound{};
    for (unsigned m = 0; m < 512; ++m) {
        if (m & ~(((1u << n) - 1) << 1)) continue;
        bool ok = true, swaps = false;
        for (int k = 1; k <= n && ok;) {
            if (m & (1u << k)) {
                ++k;
            } else if (k < n && !(m & (1u << (k + 1)))) {
                swaps = true;
                k += 2;
            } else {
                ok = false;
            }
        }
        sound[m] = ok && swaps;
    }
    // For each such set, where each place's bell comes from: the change as ApplyChange makes it.
    std::array<std::array<int8_t, 8>, 512> from{};
    for (unsigned m = 0; m < 512; ++m) {
        if (!sound[m]) continue;
        for (int k = 1; k <= n;) {
            if (m & (1u << k)) {
                from[m][static_cast<size_t>(k - 1)] = static_cast<int8_t>(k - 1);
                ++k;
            } else {
                from[m][static_cast<size_t>(k - 1)] = static_cast<int8_t>(k);
                from[m][static_cast<size_t>(k)] = static_cast<int8_t>(k - 1);
                k += 2;
            }
        }
    }

    // Each change's place sets for its varied side, as text and as bits, and its kept places.
    struct Choices {
        int Count = 0;
        std::array<const std::string *, 15> Text{};
        std::array<uint16_t, 15> Mask{};
    };
    std::array<Choices, 41> choices{};
    std::array<uint16_t, 41> kept{}, option{}, places{};
    for (int I = 1; I <= HalfLead; ++I) {
        const TFindChange &c = Changes[static_cast<size_t>(I)];
        Choices &ch = choices[static_cast<size_t>(I)];
        kept[static_cast<size_t>(I)] = static_cast<uint16_t>(maskOf(c.Kept));
        auto add = [&](const std::string &O) {
            ch.Text[static_cast<size_t>(ch.Count)] = &O;
            ch.Mask[static_cast<size_t>(ch.Count++)] = static_cast<uint16_t>(maskOf(O));
        };
        if (c.OptionRow == 0) {
            add(c.Own);
        } else if (c.OptionRow >= 1 && c.OptionRow <= 8) {
            for (const std::string &O : PlaceOptions[static_cast<size_t>(c.OptionRow - 1)]) {
                if (O == "Z") break;
                add(O);
            }
        }
    }
    // Entry 0 stands for rounds: its places match no change, its option shares no place.
    places[0] = 0xFFFF;
    option[0] = 0;

    int I = HalfLead > 0 ? 1 : 0;

    auto endsWith = [](const std::string &S, char c) { return !S.empty() && S.back() == c; };
    static const std::string LH1 = "LH1", LH2 = "LH2";
    std::string group;
    auto leadEnd = [&](const std::string &Kind, bool invalid) {
        ++Tried;
        if (invalid) return;
        LeadHeadGroup(Kind, group);
        if (group == "INVALID") return;
        std::string notation;
        BuildNotation(Kind, notation);
        if (SaveFoundMethod(notation, group)) ++Found;
    };

    // The window system is let in every few milliseconds (Stop is seen at once then) and the
    // counts are painted a few times a second; the clock is read every few hundred steps.
    using Clock = std::chrono::steady_clock;
    constexpr auto EventsEvery = std::chrono::milliseconds(10);
    constexpr auto PaintEvery = std::chrono::milliseconds(40);
    auto lastEvents = Clock::now();
    auto lastPaint = lastEvents;
    bool rightPlaces = chkRightPlaces->isChecked();
    const unsigned oddTop = n % 2 == 1 ? 1u << n : 0xFFFFu;
    const char top = n >= 1 ? PlaceSymbols[static_cast<size_t>(n - 1)] : 'Z';

    while (I > 0) {
        if ((++StepCount & 255) == 0) {
            const auto now = Clock::now();
            if (now - lastPaint >= PaintEvery) {
                ShowCounts();
                lastPaint = now;
            }
            if (now - lastEvents >= EventsEvery) {
                QCoreApplication::processEvents();
                lastEvents = Clock::now();
                // The check box is read as it stands: it can change only while events run.
                rightPlaces = chkRightPlaces->isChecked();
            }
            if (StopRequested) break;
        }
        TFindChange &c = Changes[static_cast<size_t>(I)];
        const Choices &ch = choices[static_cast<size_t>(I)];
        const int col = ++c.OptionIndex;
        if (col > ch.Count) {
            c.OptionIndex = 0;
            --I;
            continue;
        }
        const unsigned O = ch.Mask[static_cast<size_t>(col - 1)];
        const unsigned P = O | kept[static_cast<size_t>(I)];
        const unsigned prev = option[static_cast<size_t>(I - 1)];

        bool accepted = sound[P] && P != places[static_cast<size_t>(I - 1)];
        if (accepted && rightPlaces && I % 2 == 1) accepted = O == 0 || O == oddTop;
        if (accepted) {
            if (n >= 6) {
                accepted = (O & prev) == 0;
            } else if (I == HalfLead) {
                if (I > 2) accepted = (O & prev & option[static_cast<size_t>(I - 2)]) == 0;
            } else if (I > 3) {
                accepted = (O & prev & option[static_cast<size_t>(I - 2)] & option[static_cast<size_t>(I - 3)]) == 0;
            }
        }
        if (!accepted) {
            ++Tried;
            continue;
        }

        const std::string &text = *ch.Text[static_cast<size_t>(col - 1)];
        c.Option = text;
        if (KeepAbove) {
            c.Places = text;
            c.Places += c.Kept;
        } else {
            c.Places = c.Kept;
            c.Places += text;
        }
        option[static_cast<size_t>(I)] = static_cast<uint16_t>(O);
        places[static_cast<size_t>(I)] = static_cast<uint16_t>(P);
        {
            // ApplyChange (I), from the table.
            const auto &before = Changes[static_cast<size_t>(I - 1)].Row;
            const auto &src = from[P];
            for (int p = 0; p < n; ++p) c.Row[static_cast<size_t>(p)] = before[static_cast<size_t>(src[static_cast<size_t>(p)])];
        }
        if (I < HalfLead) {
            ++I;
            continue;
        }
        if (tryLH2) leadEnd(LH2, n == 5 && endsWith(Changes[1].Places, '5') && endsWith(Changes[2].Places, '5'));
        if (tryLH1) leadEnd(LH1, n % 2 == 0 && n > 4 && endsWith(Changes[1].Places, top));
    }

    ShowCounts();
    lblTotals1->setText(QString::fromLatin1(CommaNumber(UnknownCount) + " New Methods and " +
                                            CommaNumber(Found - UnknownCount) + " Existing Methods"));
    lblTotals1->show();
    lblTotals2->show();
}
