#include "C_BellFind.h"

#include <algorithm>

#include "A_Funcs.h"
#include "C_BellStore.h"
#include "G_Funcs.h"

namespace {

const std::string PlaceSymbols = "12345678";

// The place a symbol names (1 to 8), or 0 for anything else ("Z").
int PositionOf(char Symbol)
{
    const auto p = PlaceSymbols.find(Symbol);
    return p == std::string::npos ? 0 : static_cast<int>(p) + 1;
}

} // namespace

TBellFind::TBellFind() : GroupStore(std::make_unique<TBellStore>()) {}

TBellFind::~TBellFind() = default;

void TBellFind::SetStage(int NewBells, int NewHalfLead)
{
    // A row holds 8 bells and the half lead 40 changes at most.
    Bells = static_cast<int8_t>(std::clamp(NewBells, 0, 8));
    HalfLead = static_cast<int8_t>(std::clamp(NewHalfLead, 0, 40));
}

// ---------------------------------------------------------------------------------------------
// Tables

void TBellFind::BuildPlaceOptions(bool KeepAbove)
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

void TBellFind::LoadBaseMethod(const TBellStore &Store, bool KeepAbove)
{
    TFindChange &rounds = Changes[0];
    rounds.TrebleLow = 1;
    rounds.Kept = "Z";
    rounds.Option = "Z";
    rounds.Places = "ZZ";
    for (int p = 0; p < 8; ++p) rounds.Row[static_cast<size_t>(p)] = static_cast<int8_t>(p + 1);
    rounds.OptionIndex = 0;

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

void TBellFind::BuildLeadHeads(const std::string &Group)
{
    FillLeadHeads(Group);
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

void TBellFind::FillLeadHeads(const std::string &G)
{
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

void TBellFind::LeadHeadGroup(const std::string &Kind, std::string &Group)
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

void TBellFind::BuildNotation(const std::string &Kind, std::string &Notation) const
{
    Notation.clear();
    bool placeBefore = false;
    const char top = Bells >= 1 ? PlaceSymbols[static_cast<size_t>(Bells - 1)] : 'Z';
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

// ---------------------------------------------------------------------------------------------
// The search

void TBellFind::Search(const TBellStore &Base, bool KeepAbove, const std::string &G, const TGoOn &GoOn,
                       const TFound &Save)
{
    SetStage(Base.Bells, MinInt(Base.LeadLength, 40) / 2);
    BuildPlaceOptions(KeepAbove);
    LoadBaseMethod(Base, KeepAbove);
    BuildLeadHeads(G);
    Tried = 0;
    Found = 0;
    StepCount = 0;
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
    // For each such set, where each place's bell comes from: a place keeps its bell and the
    // other bells change in pairs, from the front.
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
        if (!Save || Save(notation, group)) ++Found;
    };

    bool rightPlaces = RightPlaces;
    const unsigned oddTop = n % 2 == 1 ? 1u << n : 0xFFFFu;
    const char top = n >= 1 ? PlaceSymbols[static_cast<size_t>(n - 1)] : 'Z';

    while (I > 0) {
        if ((++StepCount & 255) == 0) {
            if (GoOn && !GoOn()) break;
            rightPlaces = RightPlaces;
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
            // The row after change I, from the table.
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
}
