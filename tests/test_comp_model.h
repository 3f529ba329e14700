// Small models for the tests of the falseness sheets, worked from what a ringer means by the
// words and not from the engine's finders: the roll-ups of a lead row by row, and the false
// course heads of a lead by comparing every row of it with every row of a plain course.
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "C_BellStore.h"

namespace SheetModel {

using Texts = std::vector<std::string>;

inline std::string Sym(int Bell) { return std::string(1, BellChars[Bell - 1]); }

// Rows (LeadNo - 1) x LL + 1 to LeadNo x LL: tenors home (bells 7 up in their places, the
// treble not in 5ths or 6ths) or the heaviest bells running in to the tenor (a back roll-up)
// kept up to the tenor; the tenor leading the heaviest bells down (a front roll-up) kept from
// the tenor on. Below 10 bells fewer bells are fixed, and the rest of the four-bell window
// must only be free of the treble.
inline Texts Rolls(const TBellStore &S, int LeadNo)
{
    const int n = S.Bells, LL = S.LeadLength, L = n < 10 ? n - 6 : 4;
    Texts out;
    for (int r = (LeadNo - 1) * LL + 1; r <= LeadNo * LL; ++r) {
        Row row;
        S.GetRow(row, r);
        int t = 1;
        while (row[t] != n) ++t;
        auto treble = [&](int p) { return p >= 1 && p <= n && row[p] == 1; };
        auto part = [&](int a, int b) {
            std::string s;
            for (int p = a; p <= b; ++p) s += Sym(row[p]);
            return s;
        };
        bool home = row[5] != 1 && row[6] != 1;
        for (int b = 7; b <= n; ++b) home = home && row[b] == b;
        bool back = t >= 4;
        for (int i = 0; i < L && back; ++i) back = row[t - i] == n - i;
        if (back && ((n < 10 && treble(t - 3)) || (n < 9 && treble(t - 2)) || (n < 8 && treble(t - 1)))) back = false;
        if (home || back) out.push_back(part(1, t) + std::string(static_cast<size_t>(n - t), 'x'));
        bool front = t <= n - 3;
        for (int i = 0; i < L && front; ++i) front = row[t + i] == n - i;
        if (front && ((n < 10 && treble(t + 3)) || (n < 9 && treble(t + 2)) || (n < 8 && treble(t + 1)))) front = false;
        if (front) out.push_back(std::string(static_cast<size_t>(t - 1), 'x') + part(t, n));
    }
    return out;
}

struct Fch {
    Texts In, Out, SplitIn, SplitOut;
};

// Every row a of lead LeadNo of A against every row b of B's plain course (a row against
// itself skipped when A is B): where the treble and the fixed back bells (the tenor on 8, 7 and
// up otherwise) stand alike, the course head that turns b into a names a course of B in which
// a is rung too. Written bell by bell for 2 to 7, "7" dropped when the seventh is at home
// (tenors together) and six figures kept when it is not (split tenors); labelled with b's
// lead; sorted by the parity of the course head; each text kept once.
inline Fch FalseHeads(const TBellStore &A, const TBellStore &B, int LeadNo, bool Old)
{
    const int n = A.Bells, F = n == 8 ? 8 : 7, leads = B.LeadsInCourse();
    std::array<Texts, 4> lists;
    for (int a = (LeadNo - 1) * A.LeadLength; a < LeadNo * A.LeadLength; ++a) {
        Row ra;
        A.GetRow(ra, a);
        for (int b = 0; b < leads * B.LeadLength; ++b) {
            if (&A == &B && a == b) continue;
            Row rb;
            B.GetRow(rb, b);
            bool alike = true;
            for (int p = 1; p <= n; ++p)
                if ((ra[p] == 1 || ra[p] >= F) && ra[p] != rb[p]) alike = false;
            if (!alike) continue;
            // Head[x] = the bell that stands in the course head where bell x stands in rounds.
            int head[17] = {};
            for (int p = 1; p <= n; ++p) {
                if (Old) head[ra[p]] = rb[p];
                else head[rb[p]] = ra[p];
            }
            std::string t;
            for (int x = 2; x < F; ++x) t += Sym(head[x]);
            if (F == 8 && head[7] == 7) t.pop_back();
            const bool split = F == 8 && head[7] != 7;
            const int m = b / B.LeadLength + 1;
            std::string label = std::to_string(m);
            if (leads >= 10 && m < 10) label = "0" + label;
            t = Old ? t + " V" + std::to_string(m) : "L" + label + "-" + t;
            auto has = [&](int i) { return std::find(lists[i].begin(), lists[i].end(), t) != lists[i].end(); };
            if (has(0) || has(1) || has(2) || has(3)) continue;
            int inversions = 0;
            for (int x = 2; x < F; ++x)
                for (int y = x + 1; y < F; ++y)
                    if (head[y] < head[x]) ++inversions;
            lists[(split ? 2 : 0) + inversions % 2].push_back(t);
        }
    }
    return {lists[0], lists[1], lists[2], lists[3]};
}

} // namespace SheetModel
