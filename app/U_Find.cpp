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

#include "A_Funcs.h"
#include "C_BellCard.h"
#include "C_BellStore.h"
#include "CommandGuard.h"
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

bool Shares(const std::string &A, const std::string &B)
{
    for (char c : A)
        if (B.find(c) != std::string::npos) return true;
    return false;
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
    rgpType->setGeometry(8, 42, 180, 64);
    rgpTypeAbove = new QRadioButton(QStringLiteral("Above the Treble"), rgpType);
    rgpTypeAbove->setObjectName(QStringLiteral("rgpTypeAbove"));
    rgpTypeAbove->setGeometry(10, 18, 160, 20);
    rgpTypeBelow = new QRadioButton(QStringLiteral("Below the Treble"), rgpType);
    rgpTypeBelow->setObjectName(QStringLiteral("rgpTypeBelow"));
    rgpTypeBelow->setGeometry(10, 38, 160, 20);
    rgpTypeAbove->setChecked(true);

    grpOptions = new QGroupBox(QStringLiteral(" Options "), this);
    grpOptions->setObjectName(QStringLiteral("grpOptions"));
    grpOptions->setGeometry(196, 42, 196, 64);
    lblGroup = new QLabel(QStringLiteral("Required LH Group:"), grpOptions);
    lblGroup->setObjectName(QStringLiteral("lblGroup"));
    lblGroup->setGeometry(8, 18, 110, 20);
    cboGroup = new QComboBox(grpOptions);
    cboGroup->setObjectName(QStringLiteral("cboGroup"));
    cboGroup->setEditable(false);
    cboGroup->setToolTip(QStringLiteral("Find methods of the selected Lead Head Group"));
    cboGroup->setGeometry(120, 16, 66, 22);
    lblGroup->setBuddy(cboGroup);
    chkRightPlaces = new QCheckBox(QStringLiteral("Only use Places made Right"), grpOptions);
    chkRightPlaces->setObjectName(QStringLiteral("chkRightPlaces"));
    chkRightPlaces->setGeometry(8, 40, 184, 20);
    chkRightPlaces->setChecked(true);

    grpResults = new QGroupBox(QStringLiteral(" Results "), this);
    grpResults->setObjectName(QStringLiteral("grpResults"));
    grpResults->setGeometry(8, 112, 384, 56);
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
    lblTotals1 = totals("lblTotals1", "", 176);
    lblTotals2 = totals("lblTotals2", "have been saved in the Method Find Library", 196);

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
    butStop->setDefault(true);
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
        c.TrebleLow = static_cast<int8_t>(MinInt(T, New));
        T = New;
        c.Kept.clear();
        for (char s : Store.GetChange(I)) {
            const int p = PositionOf(s);
            if (p > 0 && (KeepAbove ? p >= New : p <= New)) c.Kept += s;
        }
        c.OptionIndex = 0;
    }
}

void TfrmFind::BuildLeadHeads()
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
    std::array<int, 9> E{};
    for (int p = 1; p <= Bells; ++p)
        for (int q = 1; q <= Bells; ++q)
            if (rowH1[static_cast<size_t>(q - 1)] == p) E[static_cast<size_t>(p)] = rowH[static_cast<size_t>(q - 1)];

    auto digit = [&](int p) { return static_cast<char>('0' + E[static_cast<size_t>(p)]); };
    std::string lh;
    if (Kind == "LH2") {
        lh += digit(1);
        lh += digit(2);
        int k = 3;
        for (; k < Bells; k += 2) {
            lh += digit(k + 1);
            lh += digit(k);
        }
        if (Bells % 2 == 1) lh += digit(Bells);
    } else {
        lh += digit(1);
        int k = 2;
        for (; k < Bells; k += 2) {
            lh += digit(k + 1);
            lh += digit(k);
        }
        if (Bells % 2 == 0) lh += digit(Bells);
    }

    Group = "INVALID";
    if (LeadHeads.find(lh) == std::string::npos) return;

    // An acceptable lead head: its group is the one the method store gives the method, so that
    // a found method opened on a card shows the group it was stored with.
    std::string notation;
    BuildNotation(Kind, notation);
    TBellStore &s = *GroupStore;
    s.Bells = Bells;
    s.Notation = notation;
    s.BuildSwaps();
    s.GenerateRows();
    s.FindGroup();
    Group = s.Group;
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

bool TfrmFind::SaveFoundMethod(const std::string &Notation, const std::string &Group)
{
    if (Notation.size() > 98) return false;
    TDbfTable &Main = frmDataMod->dbfMethods;
    std::string Name;
    if (Main.FindExact(PadRight(NumStr(Bells), 2) + Notation)) {
        Name = AllTrim(Main.GetField("name"));
    } else {
        ++UnknownCount;
        Name = "#" + StrZero(UnknownCount, 6) + " Unknown Method";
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
    butOK->setEnabled(Idle);
    butStop->setEnabled(!Idle);
    butCancel->setEnabled(Idle);
}

void TfrmFind::ShowCount(QLabel *Label, int N)
{
    Label->setText(QString::fromLatin1(CommaNumber(N)));
    Label->repaint();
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
        TLibraryRebuild rebuild(Find, false);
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
    const std::string G = cboGroup->currentText().toStdString();
    const bool tryLH2 = G == "ALL" || (G.size() == 1 && std::string("ABCDEFPQ").find(G) != std::string::npos);
    const bool tryLH1 = G == "ALL" || (G.size() == 1 && std::string("GHJKLMRS").find(G) != std::string::npos);
    const char top = PlaceSymbols[static_cast<size_t>(Bells - 1)];

    int I = HalfLead > 0 ? 1 : 0;
    int Tried = 0, Found = 0;

    auto endsWith = [](const std::string &S, char c) { return !S.empty() && S.back() == c; };
    auto leadEnd = [&](const std::string &Kind, bool invalid) {
        ++Tried;
        std::string group = "INVALID";
        if (!invalid) LeadHeadGroup(Kind, group);
        if (group == "INVALID") return;
        std::string notation;
        BuildNotation(Kind, notation);
        if (SaveFoundMethod(notation, group)) {
            ShowCount(lblChecked, Tried);
            ++Found;
            ShowCount(lblFound, Found);
        }
    };

    while (I > 0) {
        QCoreApplication::processEvents();
        if (StopRequested) break;
        TFindChange &c = Changes[static_cast<size_t>(I)];
        ++c.OptionIndex;
        const int row = c.TrebleLow;
        const std::string O = row >= 1 && row <= 8 && c.OptionIndex <= 15 ? PlaceOption(row, c.OptionIndex) : "Z";
        if (O == "Z") {
            c.OptionIndex = 0;
            --I;
            continue;
        }
        c.Option = O;
        c.Places = KeepAbove ? O + c.Kept : c.Kept + O;

        const TFindChange &prev = Changes[static_cast<size_t>(I - 1)];
        bool accepted = c.Places != prev.Places;
        if (accepted && chkRightPlaces->isChecked() && I % 2 == 1)
            accepted = O.empty() || (Bells % 2 == 1 && O == NumStr(Bells));
        if (accepted) {
            if (Bells >= 6) {
                accepted = !Shares(O, prev.Option);
            } else if (I == HalfLead) {
                if (I > 2)
                    for (char s : O)
                        if (prev.Option.find(s) != std::string::npos &&
                            Changes[static_cast<size_t>(I - 2)].Option.find(s) != std::string::npos)
                            accepted = false;
            } else if (I > 3) {
                for (char s : O)
                    if (prev.Option.find(s) != std::string::npos &&
                        Changes[static_cast<size_t>(I - 2)].Option.find(s) != std::string::npos &&
                        Changes[static_cast<size_t>(I - 3)].Option.find(s) != std::string::npos)
                        accepted = false;
            }
        }
        if (!accepted) {
            ++Tried;
            continue;
        }

        ApplyChange(I);
        if (I < HalfLead) {
            ++I;
            continue;
        }
        if (tryLH2)
            leadEnd("LH2", Bells == 5 && endsWith(Changes[1].Places, '5') && endsWith(Changes[2].Places, '5'));
        if (tryLH1) leadEnd("LH1", Bells % 2 == 0 && Bells > 4 && endsWith(Changes[1].Places, top));
        if (Tried % 99 == 0 || Tried % 99 == 1) ShowCount(lblChecked, Tried);
    }

    lblChecked->setText(QString::fromLatin1(CommaNumber(Tried)));
    lblTotals1->setText(QString::fromLatin1(CommaNumber(UnknownCount) + " New Methods and " +
                                            CommaNumber(Found - UnknownCount) + " Existing Methods"));
    lblTotals1->show();
    lblTotals2->show();
}
