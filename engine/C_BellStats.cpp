#include "C_BellStats.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "A_Funcs.h"
#include "C_BellCard.h"
#include "C_BellFCH.h"
#include "C_BellOptions.h"
#include "C_BellRolls.h"
#include "C_BellStore.h"
#include "G_Funcs.h"
#include "Hourglass.h"
#include "Picture.h"
#include "Printer.h"

namespace {

struct TGroupRow {
    const char *FCH;
    const char *Letter8;
    const char *Code10;
};

// The known groups of false course heads. Rows 1 to 22 are in-course heads, 23 to 41
// out-of-course ones, 42 to 44 the split-tenor heads that name groups on 8 bells only. The
// lower-case letters are groups of their own, not the capitals written small.
constexpr std::array<TGroupRow, TBellStats::GroupRows> GroupRows = {{
    {"23456", "A", "A"},   {"24365", "B", "B"},   {"25634", "C", "C"},   {"32546", "D", "D"},
    {"32465", "E", "E"},   {"32654", "F", "F"},   {"56423", "G", "G"},   {"53462", "H", "H"},
    {"54632", "I", "I"},   {"53624", "K", "K"},   {"26543", "L", "L1"},  {"42563", "", "L2"},
    {"23564", "M", "M"},   {"34562", "N", "N"},   {"52643", "O", "O"},   {"54326", "P", "P1"},
    {"64523", "", "P2"},   {"45623", "R", "R"},   {"52364", "S", "S"},   {"24536", "T", "T"},
    {"34256", "U", "U1"},  {"42635", "", "U2"},
    {"32456", "", "B"},    {"42365", "", "C"},    {"53426", "", "D"},    {"25364", "", "E"},
    {"26345", "", "F"},    {"36542", "", "H"},    {"34526", "", "K1"},   {"64325", "", "K2"},
    {"53264", "", "N1"},   {"65234", "", "N2"},   {"53642", "", "O"},    {"32564", "", "T"},
    {"23465", "a", "a1"},  {"23546", "", "a2"},   {"26534", "b", "b"},   {"42536", "c", "c"},
    {"54236", "d", "d"},   {"52463", "e", "e"},   {"65342", "f", "f"},
    {"265743", "X", ""},   {"364752", "Y", ""},   {"546732", "Z", ""},
}};

constexpr int LastInCourseRow = 22;
constexpr int LastOutOfCourseRow = 41;

// The nearest whole number, a half going to the even neighbour; worked in extended precision
// so that a quotient such as 62.5 is exact before it is rounded.
long long Nearest(long double X)
{
    return static_cast<long long>(std::nearbyintl(X));
}

} // namespace

TBellStats::TBellStats(TBellCard *Owner) : Owner(Owner)
{
    for (int r = 1; r <= GroupRows; ++r) {
        const TGroupRow &G = ::GroupRows[static_cast<size_t>(r - 1)];
        FCHGroupTable.FCH[static_cast<size_t>(r)] = G.FCH;
        FCHGroupTable.Letter8[static_cast<size_t>(r)] = G.Letter8;
        FCHGroupTable.Code10[static_cast<size_t>(r)] = G.Code10;
    }
}

// ---------------------------------------------------------------------------------------
// The analysis

void TBellStats::Classify()
{
    const TBellStore &Store = *Owner->Store;
    const int n = Store.Bells;
    Group = Store.Group;
    const bool Regular = Group != "Z";

    Row LH;
    Store.GetRow(LH, Store.LeadLength);

    // Cyclic: the working bells at the lead head stand in their natural order round a circle,
    // starting anywhere. Whatever leads is not looked at.
    bool Cyclic = true;
    int v = LH[2];
    for (int p = 3; p <= n && Cyclic; ++p) {
        ++v;
        if (v > n) v = 2;
        Cyclic = LH[p] == v;
    }

    // Differential: the bells that move at the lead head fall into more than one cycle.
    bool Differential = false;
    if (!Regular && !Cyclic) {
        std::array<bool, MaxBells + 1> Marked{};
        for (int p = 1; p <= n; ++p) Marked[static_cast<size_t>(p)] = LH[p] == p;
        int p = 1;
        while (p <= n && Marked[static_cast<size_t>(p)]) ++p;
        while (p >= 1 && p <= n && !Marked[static_cast<size_t>(p)]) {
            Marked[static_cast<size_t>(p)] = true;
            p = LH[p];
        }
        for (int q = 1; q <= n && !Differential; ++q) Differential = !Marked[static_cast<size_t>(q)];
    }

    // The sheet has always spelt these two words this way; they are kept as users know them.
    const std::string Sym = Store.Symmetric ? "Symetric" : "Assymetric";
    if (Regular) ClassLine = "This is a Regular " + Sym + " Method of Lead Head Group " + Group;
    else if (Cyclic) ClassLine = "This is a " + Sym + " Cyclic Method";
    else if (Differential) ClassLine = "This is a " + Sym + " Differential Method";
    else ClassLine = "This is an Irregular " + Sym + " Method";
}

void TBellStats::AnalyseRightPlaces()
{
    RightPlacesLine.clear();
    DirChangesLine.clear();
    AvgBlowsLine.clear();
    DifficultyLine.clear();

    const TBellStore &Store = *Owner->Store;
    const int n = Store.Bells;
    const int LL = Store.LeadLength;
    const int R = Store.RowCount;
    const std::string Unable = "Unable to analyse Right Places etc.";
    if (n < 2 || n > MaxBells || LL < 1 || LL > MaxChanges || R < 1) {
        RightPlacesLine = Unable;
        return;
    }

    // The tenor's walk runs on the swap table alone, lead after lead, so it may go past the
    // rows the store keeps. Row k is the row the next change makes.
    int p = n;
    int c = 1;
    int m = Store.GetSwap(1, n);
    int m0 = 0;
    long long k = 1;
    bool Lost = false;
    auto Advance = [&] {
        m0 = m;
        p += m;
        c = c == LL ? 1 : c + 1;
        ++k;
        // A swap table that walked the tenor off the stage is no method: stop the walk.
        if (p < 1 || p > n) {
            Lost = true;
            m = 0;
            return;
        }
        m = Store.GetSwap(c, p);
    };

    // Start where the tenor has just come down and is not turning straight back up.
    bool Started = false;
    for (int i = 0; i < R && !Started && !Lost; ++i) {
        Advance();
        Started = m0 == -1 && m != 1;
    }
    if (!Started || Lost) {
        RightPlacesLine = Unable;
        return;
    }

    bool Up = false;
    long long S = 0; // right-place blows less wrong-place turns
    long long D = 0; // changes of direction
    long long M = 0; // total movement
    bool F = false;  // the last move was straight back
    for (int i = 0; i < R && !Lost; ++i) {
        // A move straight back is no turn yet: the turn counts one change later, if the tenor
        // carries on the new way.
        bool Turn = false;
        if (Up && m == -1 && m0 != 1) {
            Up = false;
            Turn = true;
        } else if (!Up && m == 1 && m0 != -1) {
            Up = true;
            Turn = true;
        }
        const int q = p + m;
        // Right places: going up into the odd-row-even-place kind of blow, down into the other.
        if ((k + q) % 2 != 0) {
            if (Up) S += Turn ? 2 : 1;
            else if (Turn) S -= 1;
        } else {
            if (!Up) S += Turn ? 2 : 1;
            else if (Turn) S -= 1;
        }
        const int Jump = std::abs(m - m0);
        M += Jump;
        // Of several moves straight back in a row, a dodge (two) counts nothing and a single
        // reversal one.
        if (Jump == 2) {
            F = !F;
            D += F ? 1 : -1;
        } else {
            F = false;
        }
        Advance();
    }
    if (Lost) {
        RightPlacesLine = Unable;
        return;
    }

    const long double Rx = static_cast<long double>(R);
    RightPlacesLine = "Right Places = " + std::to_string(Nearest(static_cast<long double>(S * 100) / Rx)) + "%";
    DirChangesLine = "Changes of Direction = " + std::to_string(D);
    if (D > 0) AvgBlowsLine = "Average number of blows between direction changes = " + std::to_string(Nearest(Rx / static_cast<long double>(D)));
    const long double Mx = static_cast<long double>(M);
    const long double V = Mx + Mx * static_cast<long double>(D) * 0.5L *
                                   (1.0L - std::fabs(Rx - 2.0L * static_cast<long double>(S)) / Rx);
    // The index was always kept in single precision before rounding; the stored value decides.
    const float Stored = static_cast<float>(V);
    DifficultyLine = "Difficulty Index = " + std::to_string(Nearest(static_cast<long double>(Stored)));
}

void TBellStats::CountRollUps()
{
    CRULine.clear();
    RollUpsLine.clear();
    RollDownsLine.clear();

    const TBellStore &Store = *Owner->Store;
    const int n = Store.Bells;
    if (n < 7 || n > MaxBells || BellRolls == nullptr) return;

    long long C = 0, U = 0, W = 0;
    for (int k = 1; k <= Store.LeadsInCourse(); ++k) {
        BellRolls->Compute(Store, k);
        C += BellRolls->HomeCount;
        U += BellRolls->BackRollCount;
        W += BellRolls->FrontRollCount;
    }

    std::string Up, Down;
    for (int b = n - 3; b <= n; ++b) Up += BellChars[b - 1];
    for (int b = n; b >= n - 3; --b) Down += BellChars[b - 1];
    // Below 10 bells only the bells from 7 up are named in the run; the rest may be any bells.
    if (n < 10) {
        Up = LeftStr("xxx", 10 - n) + RightStr(Up, n - 6);
        Down = LeftStr(Down, n - 6) + RightStr("xxx", 10 - n);
    }

    CRULine = "CRU Positions = " + std::to_string(C);
    RollUpsLine = "Four Bell plus Roll Ups (" + Up + ") = " + std::to_string(U);
    RollDownsLine = "Four Bell plus Roll Downs (" + Down + ") = " + std::to_string(W);
}

void TBellStats::FindFCHGroups()
{
    FCHGroupsLine.clear();

    const TBellStore &Store = *Owner->Store;
    const int n = Store.Bells;
    // The groups are named for the even stages from Major up, and only for the lead-head groups
    // A to M with their variants.
    if (n % 2 != 0 || n < 8 || n > MaxBells || !(Group <= "M") || BellFCH == nullptr) return;

    auto &T = FCHGroupTable;
    for (int r = 1; r <= GroupRows; ++r) T.Found[static_cast<size_t>(r)] = "N";

    auto Mark = [&T](const std::string &Entry, int First, int Last) {
        for (int r = First; r <= Last; ++r)
            if (T.FCH[static_cast<size_t>(r)] == Entry) {
                T.Found[static_cast<size_t>(r)] = "Y";
                return;
            }
    };

    bool Overflow = false;
    for (int k = 1; k <= Store.LeadsInCourse() && !Overflow; ++k) {
        BellFCH->Compute(Store, Store, k, false, false);
        if (BellFCH->GetInCourse(1) == TBellFCH::OverflowText || BellFCH->GetOutOfCourse(1) == TBellFCH::OverflowText) {
            Overflow = true;
            break;
        }
        for (int i = 1; i <= BellFCH->InCount; ++i) Mark(BellFCH->GetInCourse(i), 1, LastInCourseRow);
        for (int i = 1; i <= BellFCH->OutCount; ++i) Mark(BellFCH->GetOutOfCourse(i), LastInCourseRow + 1, LastOutOfCourseRow);
        if (n == 8) {
            for (int i = 1; i <= BellFCH->SplitInCount; ++i) Mark(BellFCH->GetSplitInCourse(i), LastOutOfCourseRow + 1, GroupRows);
            for (int i = 1; i <= BellFCH->SplitOutCount; ++i) Mark(BellFCH->GetSplitOutOfCourse(i), LastOutOfCourseRow + 1, GroupRows);
        }
    }

    auto Text = [&](int First, int Last) {
        std::string s;
        for (int r = First; r <= Last; ++r) {
            if (T.Found[static_cast<size_t>(r)] != "Y") continue;
            if (n == 8) s += T.Letter8[static_cast<size_t>(r)];
            else s += T.Code10[static_cast<size_t>(r)] + ",";
        }
        // Higher stages say "CPS" (clean proof scale) for a side with no group at all.
        if (n > 8 && s.empty()) s = "CPS,";
        return s;
    };
    std::string In = Text(1, LastInCourseRow);
    const std::string Out = Text(LastInCourseRow + 1, GroupRows);

    if (Overflow) {
        FCHGroupsLine = "Unable to derive the FCH Groups";
    } else if (n == 8) {
        if (In.empty() && Out.empty()) In = "CPS";
        FCHGroupsLine = "FCH Groups = " + In + Out;
    } else {
        FCHGroupsLine = "FCH Groups = " + In.substr(0, In.size() - 1) + " (In)" + "  and  " + Out.substr(0, Out.size() - 1) + " (Out)";
    }
}

// ---------------------------------------------------------------------------------------
// Showing and printing

void TBellStats::Show()
{
    Image = Owner->Image;
    if (Image == nullptr || Owner->Store == nullptr) return;
    THourglass Hourglass;
    TStatusText Status(" Getting Statistics...");
    Classify();
    AnalyseRightPlaces();
    CRULine.clear();
    FCHGroupsLine.clear();
    // A course cut short has no whole course to find roll-ups and false course heads in.
    if (!Owner->Store->Truncated) {
        CountRollUps();
        FindFCHGroups();
    }
    Render("DRAW");
}

void TBellStats::Print()
{
    PrintCopies(*Owner, "Statistics Sheet", [this] { return Render("PRINT"); });
}

bool TBellStats::Render(const std::string &Mode)
{
    const TBellStore &Store = *Owner->Store;
    const bool IsDraw = Mode == "DRAW";
    TPrinter *P = IsDraw ? nullptr : Printer();
    if (IsDraw ? Image == nullptr : P == nullptr) return IsDraw;

    int W = 0;
    if (IsDraw) {
        // Room for a sheet of any length; cut to the lines drawn at the end.
        Image->SetHeight(Image->ClientHeight() * 2);
        Image->SetWidth(Image->ClientWidth());
        if (!Image->SetBitmapSize(Image->Width(), Image->Height()))
            throw std::runtime_error("The Statistics Sheet needs a picture of " + std::to_string(Image->Width()) + " by " +
                                     std::to_string(Image->Height()) + " pixels, more than there is memory for.");
        PaintWhite(*Image);
        Image->Repaint();
        W = Image->Width();
    } else {
        // Setting the orientation afresh makes the printer take up the page size it stands for.
        const TPrinterOrientation Was = P->Orientation();
        P->SetOrientation(TPrinterOrientation::poPortrait);
        P->SetOrientation(TPrinterOrientation::poLandscape);
        P->SetOrientation(Was);
        W = P->PageWidth();
        if (!P->BeginDoc()) return false;
    }
    TCanvas &Canvas = IsDraw ? Image->Canvas() : P->Canvas();
    // Texts are written on the white the brush gives them.
    Canvas.Brush.Color = clWhite;
    Canvas.Brush.Style = TBrushStyle::bsSolid;

    const std::string Title = Store.Name;
    const std::string One = "Changes in One Lead = " + std::to_string(Store.LeadLength);
    const std::string Course = "Changes in the Plain Course = " + std::to_string(Store.RowCount);

    // A long name takes a smaller heading, down to 8 points; past that it runs off the edge.
    Canvas.Font.Name = "Arial";
    Canvas.Font.Style = fsBold;
    Canvas.Font.Color = clBlack;
    Canvas.Font.Size = 14;
    while (Canvas.TextWidth(Title) >= W && Canvas.Font.Size > 8) Canvas.Font.Size -= 2;
    const int LH = Canvas.TextHeight(Title) + 10;
    Canvas.TextOut(10, 10, Title);
    Canvas.TextOut(10, LH, "Statistics Sheet");

    Canvas.Font.Size = 10;
    Canvas.Font.Style = 0;
    const int x = 50;
    int y = 2 * LH + 10;
    auto Line = [&](const std::string &Text) {
        Canvas.TextOut(x, y, Text);
        y += LH;
    };

    Line(ClassLine);
    Line(One);
    if (Store.Truncated) {
        Canvas.Font.Style = fsBold;
        Line("This method has over 2000 rows in the Plain Course.");
        Line("Only the first " + std::to_string(Store.RowCount) + " have been used to calculate the following figures:");
        Canvas.Font.Style = 0;
    } else {
        Line(Course);
    }
    Line(RightPlacesLine);
    Line(DirChangesLine);
    if (!AvgBlowsLine.empty()) Line(AvgBlowsLine);
    Line(DifficultyLine);
    if (!CRULine.empty()) {
        Line(CRULine);
        Line(RollUpsLine);
        Line(RollDownsLine);
    }
    if (!FCHGroupsLine.empty()) Canvas.TextOut(x, y, FCHGroupsLine);

    if (IsDraw) {
        Image->SetHeight(y + LH);
        Image->SetBitmapSize(Image->Width(), y + LH);
        return true;
    }
    return P->EndDoc();
}
