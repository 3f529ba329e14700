#include <gtest/gtest.h>

#include <memory>

#include "BuiltStore.h"
#include "C_BellStore.h"

namespace {

std::string GroupOf(const std::string &pn, int bells)
{
    return Built(pn, bells)->Group;
}

} // namespace

TEST(LeadHeadGroup, NamesTheFirstLeadHead)
{
    struct Case {
        std::string pn;
        int bells;
        std::string group;
    };
    const Case cases[] = {
        {"x18x18x18x18 LH12", 8, "A"},                   // Plain Bob Major
        {"x38x14x1258x36x14x58x16x78 LH12", 8, "B"},     // Cambridge Surprise Major
        {"x18x14 LH12", 8, "E"},
        {"x14x36x58x18 LH18", 8, "K"},
        {"x58x14.58x58.36.14x14.58x14x18 LH18", 8, "M"},
        {"x16x16x16 LH12", 6, "A"},                      // Plain Bob Minor
        {"3.1.7.1.7.1.7.1.7.1.7.1.7.1", 7, "A"},         // Grandsire Triples
        {"3.1.5.1.5.1.5.1.5.1", 5, "A"},                 // Grandsire Doubles
        {"5.1.5.1.5 LH125", 5, "P"},                     // Plain Bob Doubles
        {"3.1.7.3.1.3", 7, "Z"},                         // the treble does not lead
        {"x.x.56.x LH36", 6, "Z"},                       // 3rds at a Plain Bob lead end
        {"12345678", 8, "Z"},                            // the course is one lead: rounds is no lead head
        {"x12", 8, "Z"},                                 // the treble is not leading
        {"x14x14 LH12", 4, "A"},                         // Plain Bob Minimus
        {"x1x1x1x1x1 LH12", 10, "A"},                    // Plain Bob Royal
        {"x1Tx1Tx1Tx1Tx1Tx1T LH12", 12, "A"},            // Plain Bob Maximus
        {"x3Tx14x125Tx36x147Tx58x169Tx70x18x9Tx10xET LH12", 12, "B"}, // Cambridge Maximus
    };
    for (const auto &c : cases) EXPECT_EQ(GroupOf(c.pn, c.bells), c.group) << c.pn << " on " << c.bells;
}

TEST(LeadHeadGroup, LeadEndKindsSwapTheirPairs)
{
    TBellStore s;
    s.Bells = 8;
    std::string row = "12345678";
    s.ApplyLeadEnd("PB", row);
    EXPECT_EQ(row, "13527486");
    row = "12345678";
    s.ApplyLeadEnd("GRANDSIRE", row);
    EXPECT_EQ(row, "12537486");
    row = "12345678";
    s.ApplyLeadEnd("anything else", row);
    EXPECT_EQ(row, "12537486");
    s.Bells = 7;
    row = "1234567";
    s.ApplyLeadEnd("PB", row);
    EXPECT_EQ(row, "1352746");
}
