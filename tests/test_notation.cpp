#include <gtest/gtest.h>

#include <memory>

#include "A_Funcs.h"
#include "BuiltStore.h"
#include "C_BellStore.h"

namespace {

std::string Check(const std::string &pn, int bells)
{
    std::string msg = "unset";
    CheckPlaceNotation(pn, bells, msg);
    return msg;
}

std::string Fault(const std::string &pn, const std::string &marked)
{
    return "Error in the Place Notation:\r\r" + pn + "\r\rError at:\r\r" + marked + " <--";
}

const std::string TooMany = "There are too many rows in a Lead.\r\rOnly 100 rows are allowed.";

std::string Repeat(const std::string &s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// An independent reading of one change: the bells in the places named stay, the others
// change in pairs from the front.
std::string Ring(const std::string &row, const std::string &places)
{
    std::string next = row;
    std::string made(row.size(), '.');
    for (char c : places) made[std::string(BellChars).find(c)] = 'x';
    for (size_t p = 0; p < row.size();) {
        if (made[p] == 'x') {
            ++p;
            continue;
        }
        std::swap(next[p], next[p + 1]);
        p += 2;
    }
    return next;
}

} // namespace

TEST(CheckPlaceNotation, AcceptsWhatRingersWrite)
{
    const std::pair<std::string, int> good[] = {
        {"x18x18x18x18 LH12", 8}, {"X18X18X18X18LE12", 8}, {"x18 x18 x18 x18 lh12", 8},
        {"-1-1-1-1 LH2", 8},      {"3.1.7.1.7.1.7.1.7.1.7.1.7.1", 7}, {"5.1.5.1.5 LH125", 5},
        {"x1O x1O LH12", 10},     {"x1x1 LH2", 8},                  {".LH12", 8},
        {"12345678", 8},          {"x.x", 4},                       {"1T.x", 12},
        {"14.", 8},               {".14", 8},
    };
    for (const auto &[pn, bells] : good) EXPECT_EQ(Check(pn, bells), "") << pn;
}

TEST(CheckPlaceNotation, RefusesEmptyNotation)
{
    EXPECT_EQ(Check("", 8), "No Place Notation Entered.");
    EXPECT_EQ(Check(".", 8), "No Place Notation Entered.");
    // Blanks alone are no empty text: the closing separator follows the opening one.
    EXPECT_EQ(Check("   ", 8), Fault("   ", "   "));
}

TEST(CheckPlaceNotation, MarksTheCharacterAtFault)
{
    struct Case {
        std::string pn;
        int bells;
        std::string marked;
    };
    const Case cases[] = {
        {"14..", 8, "14.."},
        {".14..", 8, ".14.."},
        {"X18", 7, "X"},
        {"41", 8, "41"},
        {"13", 8, "13"},
        {"19", 8, "19"},
        {"x14Q", 8, "x14Q"},
        {"x1x1 LK2", 8, "x1x1 LK"},
        {"x1x1x1x1LH", 8, "x1x1x1x1LH"},
        {"x1x1 L H2", 8, "x1x1 L "}, // the H must follow the L at once
        {"x1x1L", 8, "x1x1L"},      // an L at the very end: the fault lies at the end
        {"x1x1 LH.", 8, "x1x1 LH."},
        {"1O", 8, "1O"},             // O is 10ths place, above the stage
        {"3.1.5 X", 5, "3.1.5 X"},
        {"1ET", 12, "1E"},           // 1sts and 11ths leave an odd number of bells between
    };
    for (const auto &c : cases) EXPECT_EQ(Check(c.pn, c.bells), Fault(c.pn, c.marked)) << c.pn;
}

TEST(CheckPlaceNotation, AllowsExactlyOneHundredChanges)
{
    EXPECT_EQ(Check(Repeat("x", 100), 8), "");
    EXPECT_EQ(Check(Repeat("x", 101), 8), TooMany);
    // Through the mirror: 50 changes to the half lead, 49 back and the lead end make 100.
    EXPECT_EQ(Check(Repeat("x", 50) + " LH12", 8), "");
    EXPECT_EQ(Check(Repeat("x", 51) + " LH12", 8), TooMany);
    EXPECT_EQ(Check(Repeat("x", 50) + " LHx", 8), "");
    EXPECT_EQ(Check(Repeat("x", 50) + " LHx.x", 8), TooMany);
}

TEST(CheckPlaceNotation, AgreesWithTheParserOnTheNumberOfChanges)
{
    // The skip after "LH" reads O and X as the parser does.
    const std::pair<std::string, int> cases[] = {
        {Repeat("x", 50) + " LHO", 10}, {Repeat("x", 50) + " LHX", 10}, {"x1x1 LHo", 10}, {"x1 LEX", 10}};
    for (const auto &[pn, bells] : cases) {
        TBellStore store;
        store.Bells = bells;
        ChangeList list;
        const int n = store.ParseNotation(pn, list);
        EXPECT_EQ(Check(pn, bells), n <= 100 ? "" : TooMany) << pn;
        EXPECT_LE(n, 100);
    }
}

TEST(BellStore, BuildsThePlainCourse)
{
    struct Case {
        std::string pn;
        int bells;
        int leadLength;
        bool symmetric;
        std::string libPlaces;
        int rowCount;
        std::string firstLeadHead;
    };
    const Case cases[] = {
        {"x18x18x18x18 LH12", 8, 16, true, "-1-1-1-1 LH2", 112, "13527486"},
        {"x18x18x18x18 le12", 8, 16, true, "-1-1-1-1 LH2", 112, "13527486"},
        {" x 1 8x18x18 x18 LH 12 ", 8, 16, true, "-1-1-1-1 LH2", 112, "13527486"},
        {"-1-1-1-1 LH2", 8, 16, true, "-1-1-1-1 LH2", 112, "13527486"},
        {"x38x14x1258x36x14x58x16x78 LH12", 8, 32, true, "-3-4-25-36-4-5-6-7 LH2", 224, "15738264"},
        {"3.1.7.1.7.1.7.1.7.1.7.1.7.1", 7, 14, false, "3.1.7.1.7.1.7.1.7.1.7.1.7.1", 70, "1253746"},
        {"5.1.5.1.5 LH125", 5, 10, true, "5.1.5.1.5 LH2", 40, "13524"},
        {"x12", 8, 2, true, "- LH2", 4, "21345678"},
        {"12345678", 8, 1, false, "234567", 1, "12345678"},
        {"x1x1 LH2", 8, 8, true, "-1-1 LH2", 120, "86472513"},
        {".LH12", 8, 1, false, "2", 2, "12436587"},
        {"x1O x1O LH12", 10, 8, true, "-1-1 LH2", 168, "8640291735"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pn);
        auto s = Built(c.pn, c.bells);
        EXPECT_TRUE(s->Built);
        EXPECT_EQ(s->LeadLength, c.leadLength);
        EXPECT_EQ(s->Symmetric, c.symmetric);
        EXPECT_EQ(s->LibPlaces, c.libPlaces);
        EXPECT_EQ(s->RowCount, c.rowCount);
        EXPECT_FALSE(s->Truncated);
        EXPECT_EQ(s->RowText(s->LeadLength), c.firstLeadHead);
        EXPECT_EQ(s->RowText(s->RowCount), std::string(BellChars, static_cast<size_t>(c.bells)));
        EXPECT_EQ(s->LeadsInCourse(), c.rowCount / c.leadLength);

        // Every row follows from the one before by its change, read independently.
        for (int r = 1; r <= s->RowCount; ++r) {
            const int change = (r - 1) % s->LeadLength + 1;
            ASSERT_EQ(s->RowText(r), Ring(s->RowText(r - 1), s->GetChange(change))) << "row " << r;
        }

        // The tidy form is itself accepted and gives the same changes back.
        EXPECT_EQ(Check(s->LibPlaces, c.bells), "");
        auto tidy = Built(s->LibPlaces, c.bells);
        EXPECT_EQ(tidy->LeadLength, s->LeadLength);
        for (int i = 1; i <= s->LeadLength; ++i) EXPECT_EQ(tidy->GetChange(i), s->GetChange(i));
    }
}

TEST(BellStore, ParsesChangesWithTheirExternalPlaces)
{
    auto pb = Built("x18x18x18x18 LH12", 8);
    const std::string want[] = {"", "18", "", "18", "", "18", "", "18", "", "18", "", "18", "", "18", "", "12"};
    for (int i = 1; i <= 16; ++i) EXPECT_EQ(pb->GetChange(i), want[i - 1]) << i;

    auto implied = Built("1.4.3.x.14.12", 8);
    const std::string on8[] = {"18", "14", "38", "", "14", "12"};
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(implied->GetChange(i), on8[i - 1]) << i;

    auto seven = Built("3.1.12", 7);
    EXPECT_EQ(seven->GetChange(1), "3");
    EXPECT_EQ(seven->GetChange(2), "1");
    EXPECT_EQ(seven->GetChange(3), "127");

    // x1x1 LH2: four changes to the half lead, three mirrored, then the lead end.
    auto mirrored = Built("x1x1 LH2", 8);
    const std::string lead[] = {"", "18", "", "18", "", "18", "", "12"};
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(mirrored->GetChange(i), lead[i - 1]) << i;
}

TEST(BellStore, SwapTablePairsEveryBellThatMakesNoPlace)
{
    auto s = Built("x38x14x1258x36x14x58x16x78 LH12", 8);
    const int cross[] = {+1, -1, +1, -1, +1, -1, +1, -1};
    const int p1258[] = {0, 0, +1, -1, 0, +1, -1, 0};
    for (int p = 1; p <= 8; ++p) {
        EXPECT_EQ(s->GetSwap(1, p), cross[p - 1]) << p;
        EXPECT_EQ(s->GetSwap(6, p), p1258[p - 1]) << p;
    }
    Row r;
    s->GetRow(r, 32);
    const int lh[] = {1, 5, 7, 3, 8, 2, 6, 4};
    for (int p = 1; p <= 8; ++p) EXPECT_EQ(r[p], lh[p - 1]);
}

TEST(BellStore, KeepsWholeLeadsUpToTwoThousandRows)
{
    // Hunting on the front five and the back four together comes round after lcm(5, 4) = 20
    // leads; the padding changes cancel in pairs.
    auto twenty = Built("9.145" + Repeat(".1.1", 49), 9);
    EXPECT_EQ(twenty->LeadLength, 100);
    EXPECT_EQ(twenty->RowCount, 2000);
    EXPECT_FALSE(twenty->Truncated);
    EXPECT_EQ(twenty->RowText(2000), "123456789");
    EXPECT_NE(twenty->RowText(1900), "123456789");

    // Five and seven hunting together need 35 leads: only 20 fit.
    auto long35 = Built("5T.16" + Repeat("-", 98), 12);
    EXPECT_EQ(long35->LeadLength, 100);
    EXPECT_EQ(long35->RowCount, 2000);
    EXPECT_TRUE(long35->Truncated);
    EXPECT_EQ(long35->LeadsInCourse(), 20);

    // 35 leads of 60 changes do not fit: the course keeps 33 whole leads.
    auto thirty = Built("5T.16" + Repeat("-", 58), 12);
    EXPECT_EQ(thirty->LeadLength, 60);
    EXPECT_EQ(thirty->RowCount, 1980);
    EXPECT_TRUE(thirty->Truncated);
}

TEST(BellStore, ReparseTidiesWithoutTouchingTheCourse)
{
    auto s = Built("x18x18x18x18 LH12", 8);
    s->Notation = "x38x14x1258x36x14x58x16x78 LH12";
    s->Reparse();
    EXPECT_EQ(s->LeadLength, 32);
    EXPECT_TRUE(s->Symmetric);
    EXPECT_EQ(s->LibPlaces, "-3-4-25-36-4-5-6-7 LH2");
    EXPECT_EQ(s->RowCount, 112);
    EXPECT_EQ(s->RowText(16), "13527486");
    EXPECT_EQ(s->Group, "A");

    auto fresh = Built(s->Notation, 8);
    for (int i = 1; i <= 32; ++i) EXPECT_EQ(s->GetChange(i), fresh->GetChange(i));
}

TEST(BellStore, NewAndUnbuiltStoreIsEmpty)
{
    TBellStore s;
    EXPECT_FALSE(s.Built);
    EXPECT_EQ(s.Bells, 0);
    EXPECT_EQ(s.LeadLength, 0);
    EXPECT_EQ(s.RowCount, 0);
    EXPECT_EQ(s.LeadsInCourse(), 0); // no division by a lead of no changes
    EXPECT_EQ(s.Owner, nullptr);
}

TEST(BellStore, ReusedStoreTakesTheNextMethodWhole)
{
    auto s = Built("x38x14x1258x36x14x58x16x78 LH12", 8);
    s->Bells = 6;
    s->Notation = "x16x16x16 LH12";
    s->Build();
    EXPECT_EQ(s->LeadLength, 12);
    EXPECT_EQ(s->RowCount, 60);
    EXPECT_EQ(s->RowText(12), "135264");
    EXPECT_EQ(s->Group, "A");
    EXPECT_EQ(s->GetChange(13), ""); // all 100 slots are emptied
}
