#include "C_BellFCH.h"

#include <algorithm>
#include <cstring>

namespace {

// The treble and every bell from this one up stay fixed in a course head: the tenor alone on
// eight bells, where the seventh may be split from it, bells 7 and up on any other stage.
int FirstFixedBell(int bells) { return bells == 8 ? 8 : 7; }

// Places[bell - 1] := the place (0-based) of that bell in R. Bells are masked into the table so
// that a damaged row can spoil only its own answer.
void PlacesOf(const Row &R, int bells, uint8_t *Places)
{
    for (int p = 0; p < bells; ++p) Places[(R.b[static_cast<size_t>(p)] - 1) & 15] = static_cast<uint8_t>(p);
}

// Rows whose fixed bells stand in the same places, and only those, share this key.
uint64_t FixedKey(const uint8_t *Places, int bells)
{
    uint64_t key = Places[0];
    for (int f = FirstFixedBell(bells); f <= bells; ++f) key = (key << 4) | Places[f - 1];
    return key;
}

// 1 when the row is an odd permutation of rounds: the parity of its inversions.
uint8_t OddOf(const Row &R, int bells)
{
    // The inversions of each bell are the heavier bells before it; only their parity is
    // wanted, and parities add as exclusive-or, so one bit count at the end serves.
    unsigned seen = 0;
    unsigned acc = 0;
    for (int p = 0; p < bells; ++p) {
        const unsigned bell = static_cast<unsigned>(R.b[static_cast<size_t>(p)] - 1) & 15;
        acc ^= seen >> bell;
        seen |= 1u << bell;
    }
    return static_cast<uint8_t>(__builtin_parity(acc));
}

uint64_t HashOf(uint64_t key, uint64_t mask) { return ((key * 0x9E3779B97F4A7C15ull) >> 40) & mask; }

int Digits(int n)
{
    int d = 1;
    for (; n >= 10; n /= 10) ++d;
    return d;
}

// Writes n in decimal, with leading zeros to at least width digits; returns the length.
size_t WriteNumber(char *out, int n, int width)
{
    const int digits = std::max(Digits(n), width);
    for (int k = digits - 1; k >= 0; --k, n /= 10) out[k] = static_cast<char>('0' + n % 10);
    return static_cast<size_t>(digits);
}

} // namespace

std::string TBellFCH::Entry(const std::vector<std::string> &List, int I)
{
    if (I < 1 || I > static_cast<int>(List.size())) return std::string();
    return List[static_cast<size_t>(I - 1)];
}

bool TBellFCH::TCourseIndex::Matches(const TBellStore &B) const
{
    if (B.Bells != Bells || B.LeadLength != LeadLength || B.LeadsInCourse() * B.LeadLength != RowsUsed) return false;
    return RowsUsed == 0 || std::memcmp(B.Rows.data(), Rows.data(), sizeof(Row) * static_cast<size_t>(RowsUsed)) == 0;
}

int TBellFCH::TCourseIndex::ClassOfKey(uint64_t key) const
{
    for (uint64_t h = HashOf(key, HashMask);; h = (h + 1) & HashMask) {
        const int c = HashClass[h];
        if (c < 0 || HashKeys[h] == key) return c;
    }
}

void TBellFCH::TCourseIndex::Make(const TBellStore &B)
{
    Bells = B.Bells;
    LeadLength = B.LeadLength;
    RowsUsed = LeadLength > 0 ? std::min(B.LeadsInCourse() * LeadLength, MaxRows) : 0;
    const auto n = static_cast<size_t>(RowsUsed);
    Rows.assign(B.Rows.begin(), B.Rows.begin() + static_cast<std::ptrdiff_t>(n));
    Places.resize(n);
    Odd.resize(n);
    Lead.resize(n);
    ClassOf.resize(n);
    Members.resize(n);

    size_t tableSize = 16;
    while (tableSize < 2 * n) tableSize *= 2;
    HashKeys.assign(tableSize, 0);
    HashClass.assign(tableSize, -1);
    HashMask = tableSize - 1;

    int classes = 0;
    for (size_t r = 0; r < n; ++r) {
        Places[r].fill(0);
        PlacesOf(Rows[r], Bells, Places[r].data());
        Odd[r] = OddOf(Rows[r], Bells);
        Lead[r] = static_cast<uint16_t>(static_cast<int>(r) / LeadLength + 1);
        const uint64_t key = FixedKey(Places[r].data(), Bells);
        uint64_t h = HashOf(key, HashMask);
        while (HashClass[h] >= 0 && HashKeys[h] != key) h = (h + 1) & HashMask;
        if (HashClass[h] < 0) {
            HashKeys[h] = key;
            HashClass[h] = classes++;
        }
        ClassOf[r] = static_cast<uint16_t>(HashClass[h]);
    }

    // Each class's rows in course order, so that the search meets them as a scan of the
    // course would.
    ClassStart.assign(static_cast<size_t>(classes) + 1, 0);
    for (size_t r = 0; r < n; ++r) ++ClassStart[ClassOf[r] + 1u];
    for (int c = 0; c < classes; ++c) ClassStart[static_cast<size_t>(c) + 1] += ClassStart[static_cast<size_t>(c)];
    std::vector<uint16_t> next(ClassStart.begin(), ClassStart.end() - 1);
    for (size_t r = 0; r < n; ++r) Members[next[ClassOf[r]]++] = static_cast<uint16_t>(r);
}

void TBellFCH::TFoundSet::Clear()
{
    if (++Stamp == 0) {
        Stamps.fill(0);
        Stamp = 1;
    }
}

bool TBellFCH::TFoundSet::Seen(uint64_t Key)
{
    for (size_t h = (Key * 0x9E3779B97F4A7C15ull) >> 55;; h = (h + 1) & (Size - 1)) {
        if (Stamps[h] != Stamp) {
            Stamps[h] = Stamp;
            Keys[h] = Key;
            return false;
        }
        if (Keys[h] == Key) return true;
    }
}

// What one call has found so far: per list (in, out, split in, split out) its finds in the
// order met, and whether it has gone past its limit.
struct TBellFCH::TSearch {
    std::array<std::array<uint64_t, MaxEntries>, 4> Found{};
    std::array<int, 4> Count{};
    std::array<bool, 4> Overflow{};
    bool WithLead = false;
};

// Each find as a number: the course head's bells 2 to F-1 a byte each, and the lead of B's
// course above them when the entries carry labels. Equal numbers are equal entry texts, so
// the repeat test needs no text. A find always falls in the same list, and a list past its
// limit is left alone, as nothing more can change it.
template <int F, bool Old> void TBellFCH::Search(TSearch &S, const TBellStore &A, int LeadNo, bool Same)
{
    const int bells = A.Bells;
    const int first = (LeadNo - 1) * A.LeadLength;
    for (int i = first; i < first + A.LeadLength; ++i) {
        const Row &a = A.Rows[static_cast<size_t>(i)];
        std::array<uint8_t, MaxBells> own{};
        const uint8_t *aPlaces;
        int cls;
        unsigned aOdd;
        if (Same) {
            aPlaces = Course.Places[static_cast<size_t>(i)].data();
            cls = Course.ClassOf[static_cast<size_t>(i)];
            aOdd = Course.Odd[static_cast<size_t>(i)];
        } else {
            PlacesOf(a, bells, own.data());
            aPlaces = own.data();
            cls = Course.ClassOfKey(FixedKey(aPlaces, bells));
            if (cls < 0) continue;
            aOdd = OddOf(a, bells);
        }

        const size_t end = Course.ClassStart[static_cast<size_t>(cls) + 1];
        for (size_t k = Course.ClassStart[static_cast<size_t>(cls)]; k < end; ++k) {
            const int b = Course.Members[k];
            if (Same && b == i) continue;

            // New notation: the course head c with row a = row b, each bell y read as c(y).
            // Old notation: the other way about.
            uint64_t code = 0;
            if constexpr (Old) {
                const Row &rb = Course.Rows[static_cast<size_t>(b)];
                for (int x = 2; x < F; ++x) code |= static_cast<uint64_t>(static_cast<uint8_t>(rb.b[aPlaces[x - 1]])) << (8 * (x - 2));
            } else {
                const uint8_t *bPlaces = Course.Places[static_cast<size_t>(b)].data();
                for (int x = 2; x < F; ++x) code |= static_cast<uint64_t>(static_cast<uint8_t>(a.b[bPlaces[x - 1]])) << (8 * (x - 2));
            }
            // The course head's parity is that of the two rows together.
            const bool split = F == 8 && (code >> 40) != 7;
            const auto list = static_cast<size_t>((split ? 2 : 0) + static_cast<int>(aOdd ^ Course.Odd[static_cast<size_t>(b)]));
            if (S.Overflow[list]) continue;
            if (S.WithLead) code |= static_cast<uint64_t>(Course.Lead[static_cast<size_t>(b)]) << 48;
            if (Found.Seen(code)) continue;
            int &n = S.Count[list];
            if (n == MaxEntries) S.Overflow[list] = true;
            else S.Found[list][static_cast<size_t>(n++)] = code;
        }
    }
}

void TBellFCH::Compute(const TBellStore &A, const TBellStore &B, int LeadNo, bool WithLead, bool OldNotation)
{
    InCourse.clear();
    OutCourse.clear();
    SplitIn.clear();
    SplitOut.clear();
    InCount = OutCount = SplitInCount = SplitOutCount = 0;

    const int bells = A.Bells;
    if (bells != B.Bells || bells < 7 || bells > MaxBells) return;
    if (A.LeadLength < 1 || B.LeadLength < 1 || LeadNo < 1 || LeadNo > A.LeadsInCourse()) return;
    if (!Course.Matches(B)) Course.Make(B);
    if (Course.RowsUsed == 0) return;

    const bool same = &A == &B;
    const int F = FirstFixedBell(bells);
    TSearch S;
    S.WithLead = WithLead;
    Found.Clear();
    if (F == 8) {
        if (OldNotation) Search<8, true>(S, A, LeadNo, same);
        else Search<8, false>(S, A, LeadNo, same);
    } else {
        if (OldNotation) Search<7, true>(S, A, LeadNo, same);
        else Search<7, false>(S, A, LeadNo, same);
    }

    // Lead numbers in the new notation are all as wide as the last lead of B's course, so
    // that labels sort and line up however long the course.
    const int width = Digits(B.LeadsInCourse());
    std::vector<std::string> *lists[4] = {&InCourse, &OutCourse, &SplitIn, &SplitOut};
    for (size_t l = 0; l < 4; ++l) {
        auto &out = *lists[l];
        if (S.Overflow[l]) {
            out.push_back(OverflowText);
            continue;
        }
        for (int e = 0; e < S.Count[l]; ++e) {
            const uint64_t code = S.Found[l][static_cast<size_t>(e)];
            char text[24];
            size_t len = 0;
            if (WithLead && !OldNotation) {
                text[len++] = 'L';
                len += WriteNumber(text + len, static_cast<int>(code >> 48), width);
                text[len++] = '-';
            }
            for (int x = 2; x < F; ++x) {
                const auto bell = static_cast<int>((code >> (8 * (x - 2))) & 255);
                if (x == 7 && bell == 7) break; // tenors together on eight bells
                text[len++] = BellChars[(bell - 1) & 15];
            }
            if (WithLead && OldNotation) {
                text[len++] = ' ';
                text[len++] = 'V';
                len += WriteNumber(text + len, static_cast<int>(code >> 48), 1);
            }
            out.emplace_back(text, len);
        }
    }
    InCount = static_cast<int>(InCourse.size());
    OutCount = static_cast<int>(OutCourse.size());
    SplitInCount = static_cast<int>(SplitIn.size());
    SplitOutCount = static_cast<int>(SplitOut.size());
}
