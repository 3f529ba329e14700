// The option set's defaults and its round trip through the options table.
#include <gtest/gtest.h>

#include <vector>

#include "C_BellOptions.h"
#include "TempLibrary.h"

namespace {

void WriteOptions(TfrmDataMod &data, const std::vector<std::pair<std::string, std::string>> &records)
{
    data.OpenTables("OPTIONS");
    data.dbfOptions.Zap();
    for (const auto &[key, value] : records) {
        data.dbfOptions.ClearRecord();
        data.dbfOptions.SetField("option", key);
        data.dbfOptions.SetField("value", value);
        data.dbfOptions.AppendRec();
    }
    data.CloseTables();
}

std::vector<std::pair<std::string, std::string>> ReadOptions(TfrmDataMod &data)
{
    std::vector<std::pair<std::string, std::string>> out;
    data.OpenTables("OPTIONS");
    for (data.dbfOptions.First(); !data.dbfOptions.Eof(); data.dbfOptions.Skip())
        out.emplace_back(data.dbfOptions.GetField("option"), data.dbfOptions.GetField("value"));
    data.CloseTables();
    return out;
}

std::string Trimmed(std::string s)
{
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

} // namespace

TEST(Options, EmptyTableLeavesTheDefaults)
{
    TempLibrary lib;
    TBellOptions o;
    o.Load(*lib.Data);
    const TBellOptions d;
    for (const char *key : TBellOptions::StoredKeys) EXPECT_EQ(o.StoredText(key), d.StoredText(key)) << key;
    EXPECT_EQ(o.Bells, 8);
    EXPECT_EQ(o.Treble, 3);
    EXPECT_EQ(o.BlueBell1, 2);
    EXPECT_TRUE(o.ShowBob);
    EXPECT_FALSE(o.ShowSingle);
    EXPECT_EQ(o.PrintOrient, "Portrait");
    EXPECT_EQ(o.Copies, 1);
}

TEST(Options, SaveWritesTheTwentyFourKeysInOrderAndLoadReadsThemBack)
{
    TempLibrary lib;
    WriteOptions(*lib.Data, {{"Stray", "1"}, {"Bells", "6"}});
    TBellOptions o;
    o.Bells = 12;
    o.Treble = 4;
    o.BlueBell2 = 16;
    o.Size = 3;
    o.ShowGrid = true;
    o.Colour = false;
    o.PrintPoster = 3;
    o.PrintOrient = "Landscape";
    o.CheckMyLib = true;
    o.LeadToShow = 5; // not stored
    o.Save(*lib.Data);

    const auto records = ReadOptions(*lib.Data);
    ASSERT_EQ(records.size(), 24u);
    for (size_t i = 0; i < 24; ++i) EXPECT_EQ(Trimmed(records[i].first), TBellOptions::StoredKeys[i]);
    EXPECT_EQ(Trimmed(records[0].second), "12");
    EXPECT_EQ(Trimmed(records[11].second), "False"); // Colour
    EXPECT_EQ(Trimmed(records[21].second), "Landscape");

    TBellOptions back;
    back.Load(*lib.Data);
    for (const char *key : TBellOptions::StoredKeys) EXPECT_EQ(back.StoredText(key), o.StoredText(key)) << key;
    EXPECT_EQ(back.LeadToShow, 0);
}

TEST(Options, HandEditedValues)
{
    struct Case {
        std::string key, value;
        std::string want; // the field's stored text after loading
    };
    const Case cases[] = {
        {"ShowGrid", "true", "True"},      {"ShowGrid", " TRUE ", "True"},   {"ShowGrid", "True", "True"},
        {"ShowBob", "Yes", "False"},       {"ShowBob", "1", "False"},        {"ShowBob", "", "False"},
        {"Bells", "12", "12"},             {"Bells", " 10 ", "10"},          {"Bells", "3", "8"},
        {"Bells", "17", "8"},              {"Bells", "eight", "8"},          {"Bells", "-6", "8"},
        {"Bells", "6x", "8"},              {"Bells", "", "8"},               {"Treble", "0", "3"},
        {"Treble", "4", "4"},              {"BlueBell1", "16", "16"},        {"BlueBell2", "99999999", "0"},
        {"Numbers", "4", "0"},             {"Size", "3", "3"},               {"PrintPoster", "1", "0"},
        {"PrintPoster", "4", "4"},         {"PrintPoster", "5", "0"},        {"PrintOrient", "Sideways", "Sideways"},
    };
    for (const auto &c : cases) {
        TempLibrary lib;
        WriteOptions(*lib.Data, {{c.key, c.value}});
        TBellOptions o;
        o.Load(*lib.Data);
        EXPECT_EQ(o.StoredText(c.key), c.want) << c.key << "=" << c.value;
    }
}

TEST(Options, KeysMatchExactlyAndTheLaterRecordWins)
{
    TempLibrary lib;
    WriteOptions(*lib.Data, {{"bells", "10"}, {"BELLS", "10"}, {"Unknown", "x"}, {"Bells", "6"}, {"Bells", "10"},
                             {"Colour", "False"}, {"Colour", "True"}});
    TBellOptions o;
    o.Load(*lib.Data);
    EXPECT_EQ(o.Bells, 10);
    EXPECT_TRUE(o.Colour);

    WriteOptions(*lib.Data, {{"bells", "10"}});
    TBellOptions lower;
    lower.Load(*lib.Data);
    EXPECT_EQ(lower.Bells, 8);
}

TEST(Options, BooleanTexts)
{
    EXPECT_TRUE(TBellOptions::StrToBool("TRUE"));
    EXPECT_TRUE(TBellOptions::StrToBool("tRuE"));
    EXPECT_FALSE(TBellOptions::StrToBool("T"));
    EXPECT_FALSE(TBellOptions::StrToBool(""));
    EXPECT_EQ(TBellOptions::BoolToStr(true), "True");
    EXPECT_EQ(TBellOptions::BoolToStr(false), "False");
}
