/*
 * Tests the text and number helpers of G_Funcs at their edges: counts of zero or below, empty
 * text, positions before or past the text, and the largest and smallest integers. Each test only
 * compares what a helper returns with the text it should give.
 */
#include <gtest/gtest.h>

#include <climits>

#include "G_Funcs.h"

TEST(StringFunctions, CutsAtTheEdgesOfTheText)
{
    struct Case {
        std::string got, want;
    };
    // Every call runs as the array is built, so one loop checks them all. Positions count from 1:
    // MidStr("ABCDEF", 2, 3) starts at B and gives "BCD". A start before 1 still ends where it
    // would, so start -5 with length 2 gives "AB".
    const Case cases[] = {
        {LeftStr("ABCDEF", 3), "ABC"},   {LeftStr("ABCDEF", 0), ""},      {LeftStr("ABCDEF", -2), ""},
        {LeftStr("ABC", 10), "ABC"},     {LeftStr("", 3), ""},            {RightStr("ABCDEF", 2), "EF"},
        {RightStr("ABC", 9), "ABC"},     {RightStr("ABC", 0), ""},        {RightStr("", 4), ""},
        {MidStr("ABCDEF", 2, 3), "BCD"}, {MidStr("ABCDEF", 0, 3), "ABC"}, {MidStr("ABCDEF", -5, 2), "AB"},
        {MidStr("ABCDEF", 5, 9), "EF"},  {MidStr("ABCDEF", 7, 1), ""},    {MidStr("ABCDEF", 2, 0), ""},
        {MidStr("ABCDEF", 2, -1), ""},
    };
    for (const auto &c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(StringFunctions, TrimOnlyBlanks)
{
    EXPECT_EQ(LTrim("  A B "), "A B ");
    EXPECT_EQ(RTrim("  A B "), "  A B");
    EXPECT_EQ(AllTrim(" A B "), "A B");
    EXPECT_EQ(AllTrim("    "), "");
    EXPECT_EQ(LTrim(""), "");
    EXPECT_EQ(RTrim("   "), "");
    EXPECT_EQ(AllTrim("\tA\t"), "\tA\t"); // tabs are not blanks
}

TEST(StringFunctions, PadsAndRepeats)
{
    EXPECT_EQ(PadRight("8", 2), "8 ");
    EXPECT_EQ(PadRight("10", 2), "10");
    // PadRight cuts as well as pads, so the result is always exactly the width asked for.
    EXPECT_EQ(PadRight("123", 2), "12");
    EXPECT_EQ(PadRight("abc", 0), "");
    EXPECT_EQ(PadRight("abc", -1), "");
    EXPECT_EQ(Replicate('x', 3), "xxx");
    EXPECT_EQ(Replicate('x', -3), "");
    EXPECT_EQ(Space(2), "  ");
    EXPECT_EQ(Space(0), "");
}

TEST(StringFunctions, WritesNumbers)
{
    EXPECT_EQ(NumStr(0), "0");
    EXPECT_EQ(NumStr(-42), "-42");
    EXPECT_EQ(NumStr(INT_MAX), "2147483647");
    EXPECT_EQ(StrZero(7, 6), "000007");
    EXPECT_EQ(StrZero(0, 1), "0");
    // StrZero keeps the rightmost digits when the number is wider: 12345 at width 3 gives "345".
    EXPECT_EQ(StrZero(12345, 3), "345");
    EXPECT_EQ(StrZero(5, 0), "");
    const std::pair<int, std::string> commas[] = {{0, "0"},           {999, "999"},         {1000, "1,000"},
                                                  {100000, "100,000"}, {1234567, "1,234,567"}, {-1234, "-1,234"},
                                                  {INT_MIN, "-2,147,483,648"}};
    // The number is streamed after the check, so a failure names it.
    for (const auto &[n, text] : commas) EXPECT_EQ(CommaNumber(n), text) << n;
    // Counters that pass 2^31 - 1 keep their groups.
    const std::pair<int64_t, std::string> wide[] = {{2376088055, "2,376,088,055"},
                                                    {int64_t{INT_MAX} + 1, "2,147,483,648"},
                                                    {INT64_MAX, "9,223,372,036,854,775,807"}};
    // These are 64-bit values, so this loop checks the overload of CommaNumber that takes int64_t.
    for (const auto &[n, text] : wide) EXPECT_EQ(CommaNumber(n), text) << n;
    EXPECT_EQ(MinInt(-5, 3), -5);
    EXPECT_EQ(MinInt(3, -5), -5);
    EXPECT_EQ(MinInt(4, 4), 4);
}
