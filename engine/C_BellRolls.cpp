#include "C_BellRolls.h"

void TBellRolls::Compute(const TBellStore &Store, int LeadNo)
{
    HomeCount = RollCount = BackRollCount = FrontRollCount = 0;
    Rolls.clear();

    const int n = Store.Bells;
    const int LL = Store.LeadLength;
    if (n < 7 || n > MaxBells || LL < 1 || LeadNo < 1 || LeadNo > Store.LeadsInCourse()) return;

    // The heaviest bells that must stand in order: the tenor alone on 7, the four bells of the
    // run themselves from 10 on. The rest of the four-bell window need only be free of the
    // treble.
    const int L = n < 10 ? n - 6 : 4;

    for (int r = (LeadNo - 1) * LL + 1; r <= LeadNo * LL; ++r) {
        const Row &row = Store.Rows[static_cast<size_t>(r)];
        int t = 1;
        while (t < n && row[t] != n) ++t;
        // Only the treble may not stand where a row of the window has no fixed bell.
        auto trebleAt = [&](int p) { return p >= 1 && p <= n && row[p] == 1; };
        auto symbols = [&](int from, int to) {
            std::string s;
            for (int p = from; p <= to; ++p) s += BellChars[row[p] - 1];
            return s;
        };

        bool home = row[5] != 1 && row[6] != 1;
        for (int bell = 7; bell <= n && home; ++bell) home = row[bell] == bell;
        if (home) ++HomeCount;

        bool back = false;
        if (t >= 4) {
            back = true;
            for (int k = 0; k < L && back; ++k) back = row[t - L + 1 + k] == n - L + 1 + k;
            if (n < 10 && trebleAt(t - 3)) back = false;
            if (n < 9 && trebleAt(t - 2)) back = false;
            if (n < 8 && trebleAt(t - 1)) back = false;
            if (back) ++BackRollCount;
        }

        if (home || back) Rolls.push_back(symbols(1, t) + std::string(static_cast<size_t>(n - t), 'x'));

        if (t <= n - 3) {
            bool front = true;
            for (int k = 0; k < L && front; ++k) front = row[t + k] == n - k;
            if (n < 10 && trebleAt(t + 3)) front = false;
            if (n < 9 && trebleAt(t + 2)) front = false;
            if (n < 8 && trebleAt(t + 1)) front = false;
            if (front) {
                ++FrontRollCount;
                Rolls.push_back(std::string(static_cast<size_t>(t - 1), 'x') + symbols(t, n));
            }
        }
    }
    RollCount = static_cast<int>(Rolls.size());
}

std::string TBellRolls::GetRoll(int I) const
{
    if (I < 1 || I > RollCount) return std::string();
    return Rolls[static_cast<size_t>(I - 1)];
}
