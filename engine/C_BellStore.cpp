#include "C_BellStore.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "G_Funcs.h"
#include "Text.h"

namespace {

bool IsPlace(int code) { return code >= 1 && code <= MaxBells; }

int PlaceCode(char symbol)
{
    const int code = NotationCode(symbol);
    return IsPlace(code) ? code : 0;
}

} // namespace

// ---------------------------------------------------------------------------------------
// The notation and row core

int TNotationCore::ParseNotation(const std::string &Text, ChangeList &List) const
{
    for (auto &slot : List) slot.clear();

    thread_local std::string S;
    FrameNotation(Text, S);

    // Slots past the hundredth are never written: a text the check would refuse for its
    // length still leaves the table whole.
    auto inRange = [](int slot) { return slot >= 1 && slot <= MaxChanges; };

    int prev = CodeSeparator;
    int c = 1;
    size_t i = 1;
    bool anyChange = false; // a place or a cross seen
    while (i < S.size()) {
        const int code = NotationCode(S[i]);
        if (IsPlace(code)) {
            anyChange = true;
            if (prev == CodeCross) ++c;
            if (inRange(c)) List[static_cast<size_t>(c)] += BellChars[code - 1];
            prev = code;
        } else if (code == CodeCross) {
            anyChange = true;
            if (IsPlace(prev) || prev == CodeCross) ++c;
            prev = CodeCross;
        } else if (code == CodeSeparator) {
            ++c;
            prev = CodeSeparator;
        } else if (code == CodeLeadEnd) {
            if (prev != CodeSeparator) ++c;
            // The half lead is mirrored; its last change, the half-lead change, is not repeated.
            const int h = c - 1;
            if (h > 0) {
                for (int k = h - 1; k >= 1; --k, ++c)
                    if (inRange(c) && inRange(k)) List[static_cast<size_t>(c)] = List[static_cast<size_t>(k)];
            }
            if (c > MaxChanges + 1) c = MaxChanges + 1;
            prev = CodeLeadEnd;
            // The "E" or "H" and anything up to the lead-end change are passed over.
            i += 2;
            while (i < S.size()) {
                const int next = NotationCode(S[i]);
                if (IsPlace(next) || next == CodeCross) break;
                ++i;
            }
            continue;
        }
        if (c > MaxChanges + 1) c = MaxChanges + 1;
        ++i;
    }

    // A text of no place and no cross (blank, as a table's empty field reads, or separators
    // and other signs only) holds no change: its closing separator closes nothing.
    if (!anyChange) return 0;
    int n = c - 1;
    if (n > MaxChanges) n = MaxChanges;

    // Put back the external places that a notation may leave out: 4 on eight is 14, 3 is 38.
    const int stage = Stage();
    for (int k = 1; k <= n && stage >= 1; ++k) {
        std::string &P = List[static_cast<size_t>(k)];
        if (P.empty()) continue;
        if (PlaceCode(P.front()) % 2 == 0) P.insert(P.begin(), '1');
        const int last = PlaceCode(P.back());
        if (last != stage && last % 2 != stage % 2) P += BellChars[stage - 1];
    }
    return n;
}

void TNotationCore::BuildSwaps()
{
    LeadLength = ParseNotation(Notation, Changes);
    const int stage = Stage();
    for (int i = 1; i <= LeadLength; ++i) {
        bool made[MaxBells + 2] = {};
        for (char symbol : Changes[static_cast<size_t>(i)]) made[PlaceCode(symbol)] = true;

        // Each position that makes no place changes with the one above it; the pair is then
        // done. (The bell at the top with nobody above it is left in place.)
        auto &swap = Swaps[static_cast<size_t>(i)];
        auto &from = From[static_cast<size_t>(i)];
        for (int p = 0; p < MaxBells; ++p) from[static_cast<size_t>(p)] = static_cast<uint8_t>(p);
        for (int p = 1; p <= stage; ++p) {
            if (made[p] || p == stage) {
                swap[static_cast<size_t>(p)] = 0;
                continue;
            }
            swap[static_cast<size_t>(p)] = +1;
            swap[static_cast<size_t>(p + 1)] = -1;
            from[static_cast<size_t>(p - 1)] = static_cast<uint8_t>(p);
            from[static_cast<size_t>(p)] = static_cast<uint8_t>(p - 1);
            ++p;
        }
    }
    Built = true;
}

namespace {

// Rings one whole lead from row `first`: each change moves every bell of the row at once.
using FromTable = std::array<std::array<uint8_t, MaxBells>, MaxChanges + 1>;

void RingLeadPortable(Row *rows, const FromTable &from, int leadLength)
{
    for (int i = 1; i <= leadLength; ++i) {
        const auto &f = from[static_cast<size_t>(i)];
        const Row &cur = rows[i - 1];
        Row &next = rows[i];
        for (size_t p = 0; p < MaxBells; ++p) next.b[p] = cur.b[f[p]];
    }
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("ssse3"))) void RingLeadShuffle(Row *rows, const FromTable &from, int leadLength)
{
    __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rows[0].b.data()));
    for (int i = 1; i <= leadLength; ++i) {
        const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from[static_cast<size_t>(i)].data()));
        row = _mm_shuffle_epi8(row, f);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(rows[i].b.data()), row);
    }
}

void (*const RingLead)(Row *, const FromTable &, int) =
    __builtin_cpu_supports("ssse3") ? RingLeadShuffle : RingLeadPortable;
#else
void (*const RingLead)(Row *, const FromTable &, int) = RingLeadPortable;
#endif

} // namespace

bool TNotationCore::GenerateRows()
{
    static const Row rounds = Row::Rounds();
    Rows[0] = rounds;
    RowCount = 0;
    if (LeadLength <= 0) return true; // nothing to ring: the course is rounds
    for (;;) {
        if (RowCount + LeadLength > MaxRows) return false;
        RingLead(&Rows[static_cast<size_t>(RowCount)], From, LeadLength);
        RowCount += LeadLength;
        if (Rows[static_cast<size_t>(RowCount)] == rounds) return true;
    }
}

void TNotationCore::GetRow(Row &R, int i) const
{
    const Row &src = Rows[static_cast<size_t>(i)];
    for (int p = 1; p <= Stage(); ++p) R[p] = src[p];
}

std::string TNotationCore::RowText(int i) const
{
    const Row &src = Rows[static_cast<size_t>(i)];
    std::string text(static_cast<size_t>(Stage()), ' ');
    for (int p = 1; p <= Stage(); ++p) {
        const int bell = src[p];
        text[static_cast<size_t>(p - 1)] = bell >= 1 && bell <= MaxBells ? BellChars[bell - 1] : '?';
    }
    return text;
}

// ---------------------------------------------------------------------------------------
// The method store

void TBellStore::Reparse()
{
    LeadLength = ParseNotation(Notation, Changes);
    FormatNotation();
}

void TBellStore::GenerateRows()
{
    Truncated = !TNotationCore::GenerateRows();
}

void TBellStore::FormatNotation()
{
    // Symmetric about the half-lead change: the lead without its lead end reads the same
    // backwards. The half-lead and lead-end changes themselves are never compared.
    Symmetric = LeadLength >= 2 && LeadLength % 2 == 0;
    for (int i = 1; Symmetric && i <= LeadLength / 2 - 1; ++i)
        if (Changes[static_cast<size_t>(i)] != Changes[static_cast<size_t>(LeadLength - i)]) Symmetric = false;

    const int stage = Stage();
    const char top = stage >= 1 ? BellChars[stage - 1] : '\0';
    LibPlaces.clear();
    bool afterPlaces = false;
    for (int i = 1; i <= LeadLength; ++i) {
        const std::string &change = Changes[static_cast<size_t>(i)];
        if (change.empty()) {
            LibPlaces += '-';
            afterPlaces = false;
        } else {
            // Leave out exactly the external places that the parser puts back.
            std::string P = change;
            if (P.size() > 1 && P.back() == top) P.pop_back();
            if (P.size() > 1 && P[0] == '1' && PlaceCode(P[1]) % 2 == 0) P.erase(0, 1);
            if (afterPlaces) LibPlaces += '.';
            LibPlaces += P;
            afterPlaces = true;
        }
        if (Symmetric && i == LeadLength / 2) {
            LibPlaces += " LH";
            afterPlaces = false;
            i = LeadLength - 1; // the lead-end change follows at once
        }
    }
}

namespace {

void ApplyLeadEndTo(const std::string &Kind, std::string &Row, int bells)
{
    const int n = static_cast<int>(Row.size()) < bells ? static_cast<int>(Row.size()) : bells;
    for (int s = Kind == "PB" ? 2 : 4; s < n; s += 2) std::swap(Row[static_cast<size_t>(s - 1)], Row[static_cast<size_t>(s)]);
    for (int s = 3; s < n; s += 2) std::swap(Row[static_cast<size_t>(s - 1)], Row[static_cast<size_t>(s)]);
}

// The candidate lead heads of the twenty group slots on a stage, as row texts (empty where a
// slot has none on that stage). They depend only on the stage, so each stage is worked out once.
using Candidates = std::array<std::string, 21>;

Candidates MakeCandidates(int bells)
{
    Candidates LH;
    const std::string rounds(BellChars, static_cast<size_t>(bells));
    const std::string firstKind = bells % 2 == 0 ? "PB" : "GRANDSIRE";
    const std::string secondKind = bells % 2 == 0 ? "GRANDSIRE" : "PB";

    // First family: every lead head of the stage's own kind but rounds, the first half from
    // slot 1 up and the second half in the slots ending at 14.
    std::string row = rounds;
    int k = 1;
    while (k <= 14) {
        ApplyLeadEndTo(firstKind, row, bells);
        LH[static_cast<size_t>(k)] = row;
        ++k;
        if (k == 2 && (bells == 4 || bells == 5)) k = 14;
        if (k == 3 && (bells == 6 || bells == 7)) k = 13;
        if (k == 4 && (bells == 8 || bells == 9)) k = 12;
        if (k == 5 && (bells == 10 || bells == 11)) k = 11;
        if (k == 6 && (bells == 12 || bells == 13)) k = 10;
        if (k == 7 && (bells == 14 || bells == 15)) k = 9;
    }

    // Second family: every other lead head of the other kind, in slots 15 to 20.
    row = rounds;
    k = 15;
    while (k <= 20) {
        ApplyLeadEndTo(secondKind, row, bells);
        LH[static_cast<size_t>(k)] = row;
        ApplyLeadEndTo(secondKind, row, bells);
        ++k;
        if (k == 16 && bells == 4) k = 21;
        if (k == 16 && (bells == 5 || bells == 6)) k = 20;
        if (k == 16 && (bells == 7 || bells == 8)) {
            ApplyLeadEndTo(secondKind, row, bells);
            ApplyLeadEndTo(secondKind, row, bells);
            k = 20;
        }
        if (k == 17 && (bells == 9 || bells == 10)) k = 19;
        if (k == 17 && (bells == 11 || bells == 12)) {
            ApplyLeadEndTo(secondKind, row, bells);
            ApplyLeadEndTo(secondKind, row, bells);
            k = 19;
        }
        if (k == 18 && (bells == 15 || bells == 16)) {
            ApplyLeadEndTo(secondKind, row, bells);
            ApplyLeadEndTo(secondKind, row, bells);
        }
    }
    return LH;
}

const Candidates &CandidatesFor(int bells)
{
    static const std::array<Candidates, MaxBells + 1> all = [] {
        std::array<Candidates, MaxBells + 1> table{};
        for (int b = 4; b <= MaxBells; ++b) table[static_cast<size_t>(b)] = MakeCandidates(b);
        return table;
    }();
    return all[static_cast<size_t>(bells)];
}

struct GroupCodes {
    const char *withPlace;
    const char *without;
};

constexpr std::array<GroupCodes, 21> SlotCodes = {{
    {"", ""},     {"A", "G"},   {"B", "H"},   {"C", "J"},   {"C1", "J1"}, {"C2", "J2"}, {"C3", "J3"},
    {"C4", "J4"}, {"D4", "K4"}, {"D3", "K3"}, {"D2", "K2"}, {"D1", "K1"}, {"D", "K"},   {"E", "L"},
    {"F", "M"},   {"P", "R"},   {"P1", "R1"}, {"P2", "R2"}, {"Q2", "S2"}, {"Q1", "S1"}, {"Q", "S"},
}};

} // namespace

void TBellStore::ApplyLeadEnd(const std::string &Kind, std::string &Row) const
{
    ApplyLeadEndTo(Kind, Row, Stage());
}

void TBellStore::FindGroup()
{
    Group = "Z";
    const int stage = Stage();
    if (stage < 4 || LeadLength < 1) return;
    if (Rows[static_cast<size_t>(LeadLength)][1] != 1) return; // the treble does not lead

    const std::string FirstLH = RowText(LeadLength);
    const bool grandsire =
        Rows[static_cast<size_t>(LeadLength - 1)][3] == 2 && Rows[static_cast<size_t>(LeadLength)][2] == 2;

    // The internal places made at the lead end (Plain Bob kind) or at the first change
    // (Grandsire kind, whose lead end is split across the lead head).
    const auto &swap = Swaps[static_cast<size_t>(grandsire ? 1 : LeadLength)];
    std::string Extra;
    for (int p = 2; p <= stage - 1; ++p)
        if (swap[static_cast<size_t>(p)] == 0) Extra += BellChars[p - 1];

    const Candidates &LH = CandidatesFor(stage);
    for (size_t k = 1; k <= 20; ++k) {
        if (LH[k].empty() || LH[k] != FirstLH) continue;
        if (Extra == (grandsire ? "3" : "2")) Group = SlotCodes[k].withPlace;
        else if (Extra.empty()) Group = SlotCodes[k].without;
        return;
    }
}

void TBellStore::BuildCallLead(const std::string &Places, const std::string &Kind)
{
    ChangeList &target = Kind == "BOB" ? BobChanges : SingleChanges;
    if (LeadLength < 1) return;
    const int H = LeadLength / 2;

    // The second half of one lead, the lead end in slot H, then the first half of the next.
    ChangeList lead;
    for (int j = 1; j <= H; ++j) lead[static_cast<size_t>(j)] = Changes[static_cast<size_t>(LeadLength - H + j)];
    for (int j = H + 1; j <= LeadLength; ++j) lead[static_cast<size_t>(j)] = Changes[static_cast<size_t>(j - H)];

    // The call centred over the lead end; what falls outside the lead is dropped.
    ChangeList call;
    const int N = ParseNotation(Places, call);
    for (int j = 1; j <= N; ++j) {
        const int slot = H - N / 2 + j - 1;
        if (slot >= 1 && slot <= LeadLength) lead[static_cast<size_t>(slot)] = call[static_cast<size_t>(j)];
    }
    for (int j = 1; j <= LeadLength; ++j) target[static_cast<size_t>(j)] = lead[static_cast<size_t>(j)];
}
