#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BuiltStore.h"
#include "C_BellRolls.h"
#include "C_BellStore.h"
#include "CouncilLibrary.h"

namespace {

struct Finds {
    int home = 0, back = 0, front = 0;
    std::vector<std::string> rolls;
    bool operator==(const Finds &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Finds &f)
{
    os << "home " << f.home << " back " << f.back << " front " << f.front << " {";
    for (const auto &r : f.rolls) os << " " << r;
    return os << " }";
}

Finds Computed(TBellRolls &r, const TBellStore &s, int lead)
{
    r.Compute(s, lead);
    Finds f{r.HomeCount, r.BackRollCount, r.FrontRollCount, {}};
    for (int i = 1; i <= r.RollCount; ++i) f.rolls.push_back(r.GetRoll(i));
    return f;
}

// The rows of the lead looked at one by one, each as text: where the tenor stands, and the
// four-bell window behind it or in front of it.
Finds Model(const TBellStore &s, int lead)
{
    const int n = s.Bells;
    const std::string back = std::string(BellChars).substr(static_cast<size_t>(n - 4), 4); // e.g. 5678
    const std::string front(back.rbegin(), back.rend());                                   // 8765
    const int L = n < 10 ? n - 6 : 4;
    Finds f;
    for (int r = (lead - 1) * s.LeadLength + 1; r <= lead * s.LeadLength; ++r) {
        const std::string row = s.RowText(r);
        const size_t t = row.find(BellChars[n - 1]); // 0-based
        bool home = row[4] != '1' && row[5] != '1';
        for (int p = 7; p <= n; ++p) home = home && row[static_cast<size_t>(p - 1)] == BellChars[p - 1];
        // The window of four ending (or starting) at the tenor: its last (first) L bells are
        // the heaviest in order, the others anything but the treble.
        bool isBack = t >= 3;
        if (isBack) {
            const std::string w = row.substr(t - 3, 4);
            isBack = w.substr(static_cast<size_t>(4 - L)) == back.substr(static_cast<size_t>(4 - L)) &&
                     w.find('1') == std::string::npos;
        }
        bool isFront = t + 3 < static_cast<size_t>(n);
        if (isFront) {
            const std::string w = row.substr(t, 4);
            isFront = w.substr(0, static_cast<size_t>(L)) == front.substr(0, static_cast<size_t>(L)) &&
                      w.find('1') == std::string::npos;
        }
        f.home += home;
        f.back += isBack;
        f.front += isFront;
        if (home || isBack) f.rolls.push_back(row.substr(0, t + 1) + std::string(n - t - 1, 'x'));
        if (isFront) f.rolls.push_back(std::string(t, 'x') + row.substr(t));
    }
    return f;
}

} // namespace

TEST(RollUps, KnownLeads)
{
    struct Case {
        std::string pn;
        int bells, lead;
        Finds want;
    };
    const Case cases[] = {
        // Plain Bob Major: the reversed row; then a row both home and a back roll-up, one entry.
        {"x18x18x18x18 LH12", 8, 1, {0, 0, 1, {"87654321"}}},
        {"x18x18x18x18 LH12", 8, 2, {1, 1, 1, {"32145678", "87654123"}}},
        {"x18x18x18x18 LH12", 8, 3, {0, 0, 0, {}}},
        // Cambridge Surprise Major: two rows give the same text.
        {"x38x14x1258x36x14x58x16x78 LH12", 8, 1,
         {0, 2, 3, {"xxxx8735", "4578xxxx", "xx876213", "4578xxxx", "xx876342"}}},
        // Plain Bob Triples: the tenor alone is the pattern, the treble kept out of the window.
        {"7.1.7.1.7.1.7 LH127", 7, 1,
         {1, 4, 4, {"2143657", "4627xxx", "x745231", "7654321", "7563412", "xxx7264", "132547x", "13527xx"}}},
        {"7.1.7.1.7.1.7 LH127", 7, 6,
         {3, 4, 4, {"xxx7253", "7654312", "7563421", "x736241", "3527xxx", "2134567", "1243657", "1234567"}}},
        // Plain Bob Caters: three bells in order, the fourth place free of the treble.
        {"9.1.9.1.9.1.9.1.9 LH129", 9, 5, {0, 1, 0, {"23456789x"}}},
        {"9.1.9.1.9.1.9.1.9 LH129", 9, 8, {2, 2, 1, {"987654312", "213456789", "123456789"}}},
        // Plain Bob Royal: four fixed bells, no treble test; the half-lead row reversed.
        {"x1x1x1x1x1 LH12", 10, 1, {0, 0, 1, {"0987654321"}}},
        {"x1x1x1x1x1 LH12", 10, 5, {0, 1, 1, {"234567890x", "x098765432"}}},
        {"x1x1x1x1x1 LH12", 10, 9, {2, 2, 1, {"0987654312", "2134567890", "1234567890"}}},
        // Plain Bob Maximus.
        {"x1Tx1Tx1Tx1Tx1Tx1T LH12", 12, 6, {0, 1, 1, {"234567890ETx", "xTE098765432"}}},
    };
    TBellRolls r;
    for (const auto &c : cases) EXPECT_EQ(Computed(r, *Built(c.pn, c.bells), c.lead), c.want) << c.pn << " lead " << c.lead;
}

TEST(RollUps, OutsideThePreconditionsNothingIsFound)
{
    auto minor = Built("x16x16x16 LH12", 6);
    auto pb = Built("x18x18x18x18 LH12", 8);
    TBellRolls r;
    r.Compute(*pb, 1);
    ASSERT_EQ(r.RollCount, 1);
    for (auto [store, lead] : {std::pair{minor.get(), 1}, {pb.get(), 0}, {pb.get(), 8}}) {
        EXPECT_EQ(Computed(r, *store, lead), Finds{}) << store->Bells << " lead " << lead;
        EXPECT_EQ(r.RollCount, 0);
    }
    EXPECT_EQ(r.GetRoll(1), "");
    EXPECT_EQ(r.GetRoll(0), "");
}

TEST(RollUps, AgreesWithThePlainModelAcrossTheLibrary)
{
    const auto methods = ReadCouncilLibrary(ORVANE_DATA_DIR);
    if (methods.empty()) GTEST_SKIP() << "no method library at " << CouncilLibraryPath(ORVANE_DATA_DIR);
    auto s = std::make_unique<TBellStore>();
    TBellRolls r;
    int leads = 0, finds = 0;
    for (size_t i = 0; i < methods.size(); i += 7) {
        if (methods[i].bells < 7) continue;
        s->Bells = methods[i].bells;
        s->Notation = methods[i].places;
        s->Build();
        for (int lead = 1; lead <= s->LeadsInCourse(); ++lead) {
            const Finds want = Model(*s, lead);
            ASSERT_EQ(Computed(r, *s, lead), want) << methods[i].name << " lead " << lead;
            finds += static_cast<int>(want.rolls.size());
            ++leads;
        }
    }
    EXPECT_GT(leads, 10000);
    EXPECT_GT(finds, 1000);
}
