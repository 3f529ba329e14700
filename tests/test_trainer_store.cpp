// Tandrel's ringing store and its 36 built-in methods: every one comes round, with the course
// a ringer knows for it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "C_MethStore.h"

namespace {

// Returns the built-in list filled by LoadMethods; entries are read from index 1 to MethodCount
// throughout, so index 0 is never looked at.
TMethodList Loaded()
{
    TMethodList m;
    LoadMethods(m);
    return m;
}

// Sets the stage and notation before Build, which reads both; one store is rebuilt many times in
// TheCasesRingersCheckFirst, and each call expects the lengths of the new notation, not the old.
void BuildStore(TMethStore &s, int bells, const std::string &notation)
{
    s.Bells = bells;
    s.Notation = notation;
    s.Build();
}

// Writes the lead's changes 1 to LeadLength joined by dots, with an empty change (a cross) shown
// as "-".
std::string Changes(const TMethStore &s)
{
    std::string out;
    for (int i = 1; i <= s.LeadLength; ++i) {
        if (i > 1) out += '.';
        out += s.Changes[static_cast<size_t>(i)].empty() ? "-" : s.Changes[static_cast<size_t>(i)];
    }
    return out;
}

} // namespace

TEST(BuiltInMethods, ThirtySixInStageOrderWithTheOddBellMethodsFirst)
{
    const TMethodList m = Loaded();
    // Stage blocks: 1-4 on 4 bells, then eight each on 6, 8, 10, 12.
    for (int e = 1; e <= MethodCount; ++e) {
        // Entries 1 to 4 are on 4 bells, then blocks of eight: e=5 gives 6+2*0=6, e=12 gives
        // 6+2*(7/8)=6, e=13 gives 8 and e=36 gives 6+2*(31/8)=12.
        const int expected = e <= 4 ? 4 : 6 + 2 * ((e - 5) / 8);
        EXPECT_EQ(m[static_cast<size_t>(e)].Bells, expected) << e;
    }
    EXPECT_EQ(m[1].Name, "Plain Hunt Singles");
    EXPECT_EQ(m[4].Name, "Kent TB Minimus");
    EXPECT_EQ(m[5].Name, "Plain Hunt Doubles");
    EXPECT_EQ(m[12].Name, "Cambridge S Minor");
    EXPECT_EQ(m[20].Notation, "-3-4-25-36-4-5-6-7 LE2");
    EXPECT_EQ(m[30].Notation, "E.1.E.1.E.1.E.1.E.1.E LE2E");
    EXPECT_EQ(m[36].Name, "Cambridge S Maximus");
    EXPECT_EQ(m[36].Notation, "-3-4-25-36-47-58-69-70-8-9-0-E LE2");
    std::set<std::string> names;
    for (int e = 1; e <= MethodCount; ++e) names.insert(m[static_cast<size_t>(e)].Name);
    // Thirty-six distinct names means no entry is duplicated or left blank twice.
    EXPECT_EQ(names.size(), 36u);
    // The Little Bob entries share one notation.
    for (int e : {11, 19, 27, 35}) EXPECT_EQ(m[static_cast<size_t>(e)].Notation, "-1-4 LE2") << e;
}

// The plain courses as ringers know them: lead length and leads in the course.
TEST(BuiltInMethods, EveryOneComesRoundInItsKnownCourse)
{
    // Lead length and number of leads for each entry, in the list's order, so row e-1 of the table
    // belongs to entry e.
    struct Known {
        const char *name;
        int lead, leads;
    } known[] = {
        {"Plain Hunt Singles", 6, 1},   {"Plain Hunt Minimus", 8, 1},   {"Plain Bob Minimus", 8, 3},
        {"Kent TB Minimus", 16, 3},     {"Plain Hunt Doubles", 10, 1},  {"Plain Bob Doubles", 10, 4},
        {"Grandsire Doubles", 10, 3},   {"Stedman Doubles", 12, 5},     {"Plain Hunt Minor", 12, 1},
        {"Plain Bob Minor", 12, 5},     {"Little Bob Minor", 8, 5},     {"Cambridge S Minor", 24, 5},
        {"Plain Hunt Triples", 14, 1},  {"Plain Bob Triples", 14, 6},   {"Grandsire Triples", 14, 5},
        {"Stedman Triples", 12, 7},     {"Plain Hunt Major", 16, 1},    {"Plain Bob Major", 16, 7},
        {"Little Bob Major", 8, 7},     {"Cambridge S Major", 32, 7},   {"Plain Hunt Caters", 18, 1},
        {"Plain Bob Caters", 18, 8},    {"Grandsire Caters", 18, 7},    {"Stedman Caters", 12, 9},
        {"Plain Hunt Royal", 20, 1},    {"Plain Bob Royal", 20, 9},     {"Little Bob Royal", 8, 9},
        {"Cambridge S Royal", 40, 9},   {"Plain Hunt Cinques", 22, 1},  {"Plain Bob Cinques", 22, 10},
        {"Grandsire Cinques", 22, 9},   {"Stedman Cinques", 12, 11},    {"Plain Hunt Maximus", 24, 1},
        {"Plain Bob Maximus", 24, 11},  {"Little Bob Maximus", 8, 11},  {"Cambridge S Maximus", 48, 11},
    };
    const TMethodList m = Loaded();
    for (int e = 1; e <= MethodCount; ++e) {
        const TMethodEntry &entry = m[static_cast<size_t>(e)];
        const Known &k = known[e - 1];
        // Stops here if the order drifts, so a lead length is never checked against the wrong
        // method.
        ASSERT_EQ(entry.Name, k.name);
        TMethStore s;
        BuildStore(s, entry.Bells, entry.Notation);
        SCOPED_TRACE(entry.Name);
        EXPECT_TRUE(s.Built);
        EXPECT_EQ(s.LeadLength, k.lead);
        EXPECT_EQ(s.RowCount, k.lead * k.leads);
        // The last row must be rounds on this stage: the first Bells characters of "1234567890ET",
        // e.g. "123456" on 6.
        EXPECT_EQ(s.RowText(s.RowCount), std::string("1234567890ET").substr(0, static_cast<size_t>(entry.Bells)));
        // Rounds only at the end: no earlier lead head comes round.
        for (int r = s.LeadLength; r < s.RowCount; r += s.LeadLength)
            EXPECT_NE(s.RowText(r), s.RowText(0)) << "lead head " << r;
        // Every change moves each bell at most one place, and every row holds each bell once.
        for (int r = 1; r <= s.RowCount; ++r) {
            Row prev, cur;
            s.GetRow(prev, r - 1);
            s.GetRow(cur, r);
            std::set<int> bells;
            for (int p = 1; p <= entry.Bells; ++p) {
                bells.insert(cur[p]);
                // Stays 0 if the bell is missing from the previous row, which makes the distance
                // check fail for every place above 1.
                int was = 0;
                for (int q = 1; q <= entry.Bells; ++q)
                    if (prev[q] == cur[p]) was = q;
                EXPECT_LE(std::abs(was - p), 1) << "row " << r;
            }
            EXPECT_EQ(static_cast<int>(bells.size()), entry.Bells) << "row " << r;
        }
    }
}

TEST(BuiltInMethods, OddBellMethodsHaveTheCoverBehindThroughout)
{
    const TMethodList m = Loaded();
    // The entries whose stage is one more than the bells that change, where the highest bell
    // should stay in last place in every row.
    for (int e : {1, 5, 6, 7, 8, 13, 14, 15, 16, 21, 22, 23, 24, 29, 30, 31, 32}) {
        const TMethodEntry &entry = m[static_cast<size_t>(e)];
        TMethStore s;
        BuildStore(s, entry.Bells, entry.Notation);
        for (int r = 0; r <= s.RowCount; ++r) {
            Row row;
            s.GetRow(row, r);
            // Row positions run from 1 to Bells, so row[entry.Bells] is the last place.
            ASSERT_EQ(row[entry.Bells], entry.Bells) << entry.Name << " row " << r;
        }
    }
}

TEST(RingingStore, TheCasesRingersCheckFirst)
{
    TMethStore s;
    // Three changes on 4 bells, mirrored around the last and then the lead end, give 3+2+1=6.
    BuildStore(s, 4, "3.1.3 LE1");
    EXPECT_EQ(s.LeadLength, 6);
    // Without "LE" the changes stand as written: ten of them.
    BuildStore(s, 6, "3.1.5.1.5.1.5.1.5.1");
    EXPECT_EQ(s.LeadLength, 10);
    BuildStore(s, 6, "3.1.5.3.1.3 LE1");
    // The six changes expand to 36.16.56.36.16.36, the first five follow reversed, and LE1 adds 16
    // on 6 bells: twelve in all.
    EXPECT_EQ(Changes(s), "36.16.56.36.16.36.16.36.56.16.36.16");
    BuildStore(s, 6, "5.1.5.1.5 LE25");
    // The lead end "25" is written with the outer places 1 and 6 added, as the last of ten
    // changes.
    EXPECT_EQ(s.Changes[static_cast<size_t>(s.LeadLength)], "1256");
    for (int bells : {8, 10, 12}) {
        // Four changes, mirrored to seven plus the lead end, give a lead of 8 whatever the stage.
        BuildStore(s, bells, "-1-4 LE2");
        EXPECT_EQ(s.LeadLength, 8) << bells;
    }
    BuildStore(s, 8, "-1-1-1-1 LE2");
    // The cross swaps every pair; the next change "1" keeps places 1 and 8 and swaps the rest.
    EXPECT_EQ(s.RowText(1), "21436587");
    EXPECT_EQ(s.RowText(2), "24163857");
    // Row 16 is the first lead head, where the lead of 16 ends.
    EXPECT_EQ(s.RowText(16), "13527486");
}

TEST(RingingStore, RoundsIsOneRowOnEveryStage)
{
    EXPECT_EQ(RoundsNotation(12), "1234567890ET");
    EXPECT_EQ(RoundsNotation(6), "123456");
    for (int bells : {4, 6, 8, 10, 12}) {
        TMethStore s;
        s.Name = "Rounds";
        // Rounds as a notation keeps every bell in place, so its one change already returns to
        // rounds: one row, one lead.
        BuildStore(s, bells, RoundsNotation(bells));
        EXPECT_EQ(s.LeadLength, 1);
        EXPECT_EQ(s.RowCount, 1);
        EXPECT_EQ(s.RowText(1), RoundsNotation(bells));
    }
}
