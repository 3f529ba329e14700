// The bob and single leads: which calls a method gets by default, and where a call's
// changes go in the lead.
#include <gtest/gtest.h>

#include <memory>

#include "BuiltStore.h"
#include "C_BellStore.h"

namespace {

} // namespace

TEST(CallLead, BobOverTheLeadEndOfASixteenChangeLead)
{
    auto s = Built("x18x18x18x18 LH12", 8);
    s->BuildCallLead("14", "BOB");
    // Changes 9 to 15, the bob, then changes 1 to 8.
    for (int j = 1; j <= 7; ++j) EXPECT_EQ(s->GetBobChange(j), s->GetChange(j + 8)) << j;
    EXPECT_EQ(s->GetBobChange(8), "14");
    for (int j = 9; j <= 16; ++j) EXPECT_EQ(s->GetBobChange(j), s->GetChange(j - 8)) << j;
}

TEST(CallLead, OddLeadKeepsTheLeadEndInTheMiddleSlot)
{
    auto s = Built("3.1.7.1.7.1.7.1.7.1.7.1.7.1.5", 7); // 15 changes, H = 7
    ASSERT_EQ(s->LeadLength, 15);
    s->BuildCallLead("", "SINGLE");
    for (int j = 1; j <= 7; ++j) EXPECT_EQ(s->GetSingleChange(j), s->GetChange(j + 8)) << j;
    EXPECT_EQ(s->GetSingleChange(7), s->GetChange(15));
    for (int j = 8; j <= 15; ++j) EXPECT_EQ(s->GetSingleChange(j), s->GetChange(j - 7)) << j;
}

TEST(CallLead, CallsOfOneToFourChangesAreCentredOnTheLeadEnd)
{
    auto s = Built("x18x18x18x18 LH12", 8); // H = 8
    struct Case {
        std::string call;
        int first; // slot of the call's first change
    };
    const Case cases[] = {{"16", 8}, {"16.36", 7}, {"16.36.56", 7}, {"16.36.56.78", 6}};
    for (const auto &c : cases) {
        s->BuildCallLead(c.call, "BOB");
        ChangeList call;
        const int n = s->ParseNotation(c.call, call);
        for (int j = 1; j <= 16; ++j) {
            const bool inCall = j >= c.first && j < c.first + n;
            const std::string want = inCall ? call[static_cast<size_t>(j - c.first + 1)]
                                            : (j <= 8 ? s->GetChange(j + 8) : s->GetChange(j - 8));
            EXPECT_EQ(s->GetBobChange(j), want) << c.call << " slot " << j;
        }
    }
}

TEST(CallLead, CallLongerThanTheLeadKeepsItsMiddle)
{
    // Six changes over a lead of four (H = 2) would start at slot -1: changes 3 to 6 remain.
    auto s = Built("x14x14", 4);
    ASSERT_EQ(s->LeadLength, 4);
    s->BuildCallLead("12.14.34.12.14.34", "BOB");
    const std::string want[] = {"34", "12", "14", "34"};
    for (int j = 1; j <= 4; ++j) EXPECT_EQ(s->GetBobChange(j), want[j - 1]) << j;
}

TEST(CallLead, LeadOfOneChange)
{
    auto s = Built("12", 6); // H = 0: the call would sit before the lead
    s->BuildCallLead("14", "BOB");
    EXPECT_EQ(s->GetBobChange(1), "12");
    s->BuildCallLead("14.16", "BOB"); // slots -1 and 0
    EXPECT_EQ(s->GetBobChange(1), "12");
    s->BuildCallLead("14.16.36", "BOB"); // slots -1, 0 and 1
    EXPECT_EQ(s->GetBobChange(1), "36");
}

TEST(CallLead, PlacesOfNoChangeLeaveThePlainLeadEnd)
{
    // A calls record's empty places read as 20 blanks; none of these texts holds a place or a
    // cross, so the lead end stays plain, also on an odd stage where a cross cannot be rung.
    const std::string noChange[] = {"", std::string(20, ' '), " ", "??", "* / *", ".", ". .", "\t"};
    struct Lead {
        std::string pn;
        int bells;
    };
    for (const Lead &m : {Lead{"x18x18x18x18 LH12", 8}, Lead{"3.1.7.1.7.1.7.1.7.1.7.1.7.1", 7}}) {
        auto s = Built(m.pn, m.bells);
        const int L = s->LeadLength, H = L / 2;
        for (const std::string &places : noChange) {
            s->BuildCallLead(places, "BOB");
            s->BuildCallLead(places, "SINGLE");
            for (int j = 1; j <= L; ++j) {
                const std::string &plain = j <= H ? s->GetChange(L - H + j) : s->GetChange(j - H);
                EXPECT_EQ(s->GetBobChange(j), plain) << m.pn << " \"" << places << "\" slot " << j;
                EXPECT_EQ(s->GetSingleChange(j), plain) << m.pn << " \"" << places << "\" slot " << j;
            }
            ChangeList call;
            EXPECT_EQ(s->ParseNotation(places, call), 0) << "\"" << places << "\"";
        }
        // A single cross is still a call of one change.
        if (m.bells % 2 == 0) {
            s->BuildCallLead(" - ", "BOB");
            EXPECT_EQ(s->GetBobChange(H), "");
        }
    }
}

// ---------------------------------------------------------------------------------------
// Default calls and the calls table

#include "C_BellCard.h"
#include "TempLibrary.h"

namespace {

std::unique_ptr<TBellCard> CardWith(const std::string &name, const std::string &pn, int bells)
{
    auto card = std::make_unique<TBellCard>();
    card->CreateParts();
    card->Store->Name = name;
    card->Store->Bells = bells;
    card->Store->Notation = pn;
    card->Store->Build();
    return card;
}

} // namespace

TEST(DefaultCalls, ChosenByNameThenByTheLeadEnd)
{
    TempLibrary lib; // no calls in the table: only the choice is looked at
    struct Case {
        std::string name, pn;
        int bells;
        std::string bob, single, bobLines, singleLines;
    };
    const Case cases[] = {
        {"stedman triples", "3.1.7.3.1.3", 7, "07", "08", "", ""},
        {"STEDMAN", "3.1.5.3.1.3", 5, "01", "08", "", ""},
        {"Cinques", "3.1.E.3.1.3", 11, "07", "08", "", ""},
        {"DOUBLE NORWICH COURT BOB", "x14x36x58x18 LH18", 9 - 1, "03", "04", "", ""}, // 8 bells: name not used
        {"Double Norwich Court Bob Caters", "1.9.1.9.1.9.1.9 LH9", 9, "09", "10", "", ""},
        {"Plain Bob", "x18x18x18x18 LH12", 8, "01", "02", "", ""},
        {"Grandsire", "3.1.7.1.7.1.7.1.7.1.7.1.7.1", 7, "05", "06", "", ""},
        {"", "x58x14.58x58.36.14x14.58x14x18 LH18", 8, "01", "02", "456", "23456"},
        {"", "x14x36x58x18 LH18", 8, "03", "04", "", ""},
        {"", "x14x14", 4, "01", "02", "", ""},
    };
    for (const auto &c : cases) {
        auto card = CardWith(c.name, c.pn, c.bells);
        const TBellOptions &o = *card->Options;
        EXPECT_EQ(o.BobCallRef, c.bob) << c.name << " " << c.pn;
        EXPECT_EQ(o.SingleCallRef, c.single) << c.name << " " << c.pn;
        EXPECT_EQ(o.BobLines, c.bobLines) << c.pn;
        EXPECT_EQ(o.SingleLines, c.singleLines) << c.pn;
    }
}

TEST(DefaultCalls, TheCallsTableGivesTheLeadsAndTheLines)
{
    TempLibrary lib;
    lib.WriteCalls({{"0", "00", "OV_Calls_Library", "test calls", ""},
                           {"8", "01", "Bob", "14", "2345"},
                           {"8", "02", "Single", "1234", "23"},
                           {"6", "01", "Bob", "14", "99"}});
    auto card = CardWith("Plain Bob Major", "x18x18x18x18 LH12", 8);
    TBellStore &s = *card->Store;
    EXPECT_EQ(s.GetBobChange(8), "14");
    EXPECT_EQ(s.GetSingleChange(8), "1234");
    EXPECT_EQ(s.BobLines, "2345");
    EXPECT_EQ(s.SingleLines, "23");
    EXPECT_EQ(card->Options->BobLines, "2345");

    // Lines typed in the options win over the table's, across a rebuild of the calls.
    card->Options->BobLines = "78";
    card->Options->SingleCallRef = "99"; // not in the table: a plain lead end
    s.RebuildCalls();
    EXPECT_EQ(s.BobLines, "78");
    EXPECT_EQ(s.SingleLines, "23"); // the card kept the lines it took from the table
    EXPECT_EQ(s.GetSingleChange(8), s.GetChange(16));
    EXPECT_EQ(card->Options->BobCallRef, "01");

    // A build chooses again: the card's lines and references go back to the method's own.
    s.Build();
    EXPECT_EQ(card->Options->SingleCallRef, "02");
    EXPECT_EQ(s.BobLines, "2345");
}

TEST(DefaultCalls, CaseFiveLinesWinOverTheTable)
{
    TempLibrary lib;
    lib.WriteCalls({{"8", "01", "Bob", "14", "2"}, {"8", "02", "Single", "1234", "3"}});
    auto card = CardWith("", "x58x14.58x58.36.14x14.58x14x18 LH18", 8);
    EXPECT_EQ(card->Store->BobLines, "456");
    EXPECT_EQ(card->Store->SingleLines, "23456");
    EXPECT_EQ(card->Store->GetBobChange(card->Store->LeadLength / 2), "14");
}

TEST(DefaultCalls, BlankPlacesInTheTableGiveThePlainLeadEnd)
{
    TempLibrary lib;
    lib.WriteCalls({{"8", "01", "Bob", "", "2"},
                    {"8", "02", "Single", "??", "3"},
                    {"7", "05", "Bob", "", "2"},
                    {"7", "06", "Single", "? / ?", "3"}});
    struct Case {
        std::string pn;
        int bells;
    };
    for (const Case &c : {Case{"x18x18x18x18 LH12", 8}, Case{"3.1.7.1.7.1.7.1.7.1.7.1.7.1", 7}}) {
        auto card = CardWith("", c.pn, c.bells);
        const TBellStore &s = *card->Store;
        const int L = s.LeadLength, H = L / 2;
        ASSERT_GT(L, 0);
        for (int j = 1; j <= L; ++j) {
            const std::string &plain = j <= H ? s.GetChange(L - H + j) : s.GetChange(j - H);
            EXPECT_EQ(s.GetBobChange(j), plain) << c.pn << " slot " << j;
            EXPECT_EQ(s.GetSingleChange(j), plain) << c.pn << " slot " << j;
        }
        // The calls were found: their lines came with them.
        EXPECT_EQ(s.BobLines, "2");
        EXPECT_EQ(s.SingleLines, "3");
    }
}
