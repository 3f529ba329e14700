// The Statistics Sheet: the analysis over a table of methods, the classification of lead heads,
// the sheet's lines and their places on a recording canvas, the status texts, printing one job
// per copy, a render to PNG for a person to look at, and a run over the whole council library.
//
// The expected figures were worked out by a small model of the tenor's walk, the roll-ups and
// the false course heads written apart from this code (its own notation parser and course),
// and agree with the figures ringers quote for Plain Bob Major (difficulty 52, CRU positions 4,
// roll-ups 5 each way) and Cambridge Surprise Major (difficulty 260, groups BDEe).
//
// The layouts are worked by hand from the recording canvas's metric: at 96 dots an inch a
// 14-point heading is 22 pixels high, so the line pitch is 32; the body starts at 2 x 32 + 10.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <chrono>
#include <stdexcept>

#include <gtest/gtest.h>

#include "RecordingView.h"
#include "A_Funcs.h"
#include "C_BellCard.h"
#include "C_BellFCH.h"
#include "C_BellOptions.h"
#include "C_BellRolls.h"
#include "C_BellStats.h"
#include "CanvasRecording.h"
#include "CouncilLibrary.h"
#include "Hourglass.h"
#include "PictureImage.h"
#include "PrinterQt.h"
#include "StatusLine.h"

#ifndef ORVANE_RENDER_DIR
#define ORVANE_RENDER_DIR "."
#endif

namespace {

class StatsTest : public RecordingCardTest {
protected:
    TBellStats &Stats() { return *Card.Stats; }

    void Method(int Bells, const std::string &Name, const std::string &Places)
    {
        std::string msg;
        CheckPlaceNotation(Places, Bells, msg);
        ASSERT_EQ(msg, "") << Name;
        Store().Bells = Bells;
        Store().Name = Name;
        Store().Notation = Places;
        Store().Build();
    }

    // The texts of the sheet in the order drawn, with their places.
    std::vector<TCanvasCall> Texts() const { return Picture.Recorder.Of(TCanvasCall::ckTextOut); }
};

// ---------------------------------------------------------------------------------------
// The analysis

struct AnalysisCase {
    int bells;
    const char *name;
    const char *places;
    int leadLength, rows;
    const char *classLine;
    const char *rightPlaces, *dirChanges, *avgBlows, *difficulty;
    const char *cru, *rollUps, *rollDowns;
    const char *fchGroups;
};

const AnalysisCase Analyses[] = {
    {8, "Plain Bob Major", "x18x18x18x18x18x18x18x12", 16, 112,
     "This is a Regular Symetric Method of Lead Head Group A",
     "Right Places = 100%", "Changes of Direction = 0", "", "Difficulty Index = 52",
     "CRU Positions = 4", "Four Bell plus Roll Ups (xx78) = 5", "Four Bell plus Roll Downs (87xx) = 5",
     // Its one false course head against its own course has the tenors split, and no group.
     "FCH Groups = CPS"},
    {8, "Cambridge Surprise Major", "x38x14x1258x36x14x58x16x78x16x58x14x36x1258x14x38x12", 32, 224,
     "This is a Regular Symetric Method of Lead Head Group B",
     "Right Places = 100%", "Changes of Direction = 0", "", "Difficulty Index = 260",
     "CRU Positions = 8", "Four Bell plus Roll Ups (xx78) = 15", "Four Bell plus Roll Downs (87xx) = 12",
     "FCH Groups = BDEe"},
    // Treble bob work: wrong-place blows at the dodges, out-of-course heads of the lower-case groups.
    {8, "Kent Treble Bob Major", "34-34.18-12-18-12-18-12-18 LH18", 32, 224,
     "This is a Regular Symetric Method of Lead Head Group M",
     "Right Places = 96%", "Changes of Direction = 0", "", "Difficulty Index = 228",
     "CRU Positions = 8", "Four Bell plus Roll Ups (xx78) = 9", "Four Bell plus Roll Downs (87xx) = 7",
     "FCH Groups = BDa"},
    // Odd stage: the patterns name the seventh alone, and there is no group line.
    {7, "Grandsire Triples", "3.1.7.1.7.1.7.1.7.1.7.1.7.1", 14, 70,
     nullptr, // the store's group decides; checked with the classification table below
     "Right Places = 100%", "Changes of Direction = 0", "", "Difficulty Index = 36",
     "CRU Positions = 8", "Four Bell plus Roll Ups (xxx7) = 21", "Four Bell plus Roll Downs (7xxx) = 21", ""},
    // Stedman: the tenor turns in the slow work, 70 right blows of 84 and 4 changes of direction.
    {7, "Stedman Triples", "3.1.7.3.1.3.1.3.7.1.3.1", 12, 84,
     "This is an Irregular Symetric Method",
     "Right Places = 83%", "Changes of Direction = 4", "Average number of blows between direction changes = 21",
     "Difficulty Index = 160",
     "CRU Positions = 12", "Four Bell plus Roll Ups (xxx7) = 26", "Four Bell plus Roll Downs (7xxx) = 23", ""},
    // Six bells: no CRU or roll-up lines, no group line.
    {6, "Cambridge Surprise Minor", "x36x14x12x36x14x56x14x36x12x14x36x12", 24, 120,
     "This is a Regular Symetric Method of Lead Head Group B",
     "Right Places = 100%", "Changes of Direction = 0", "", "Difficulty Index = 148", "", "", "", ""},
    {10, "Cambridge Surprise Royal", "x30x14x1250x36x1470x58x16x70x18x90x18x70x16x58x1470x36x1250x14x30x12", 40, 360,
     "This is a Regular Symetric Method of Lead Head Group B",
     "Right Places = 100%", "Changes of Direction = 0", "", "Difficulty Index = 404",
     "CRU Positions = 8", "Four Bell plus Roll Ups (7890) = 10", "Four Bell plus Roll Downs (0987) = 1",
     "FCH Groups = B,D (In)  and  B (Out)"},
    // No false course head at all: a clean proof scale on both sides.
    {10, "Plain Bob Royal", "x10x10x10x10x10x10x10x10x10x12", 20, 180,
     "This is a Regular Symetric Method of Lead Head Group A",
     "Right Places = 100%", "Changes of Direction = 0", "", "Difficulty Index = 68",
     "CRU Positions = 4", "Four Bell plus Roll Ups (7890) = 7", "Four Bell plus Roll Downs (0987) = 7",
     "FCH Groups = CPS (In)  and  CPS (Out)"},
    {12, "Cambridge Surprise Maximus",
     "x3Tx14x125Tx36x147Tx58x169Tx70x18x9Tx10xETx10x9Tx18x70x169Tx58x147Tx36x125Tx14x3Tx12", 48, 528,
     "This is a Regular Symetric Method of Lead Head Group B",
     "Right Places = 100%", "Changes of Direction = 0", "", "Difficulty Index = 580",
     "CRU Positions = 8", "Four Bell plus Roll Ups (90ET) = 14", "Four Bell plus Roll Downs (TE09) = 1",
     "FCH Groups = D (In)  and  B (Out)"},
    // Bristol: the tenor's work is mostly wrong places, with 40 changes of direction; the
    // difficulty index is 476 + 476 x 40 / 2 x (1 - 80 / 528), 8553.6.
    {12, "Bristol Surprise Maximus", "-5T-14.5T-5T.36.14-7T.58.16-9T.70.18-18.9T-18-1T LH1T", 48, 528,
     "This is a Regular Symetric Method of Lead Head Group J",
     "Right Places = 42%", "Changes of Direction = 40", "Average number of blows between direction changes = 13",
     "Difficulty Index = 8554",
     "CRU Positions = 8", "Four Bell plus Roll Ups (90ET) = 16", "Four Bell plus Roll Downs (TE09) = 16",
     "FCH Groups = CPS (In)  and  c (Out)"},
    // Split-tenor heads name groups X, Y and Z on 8 bells, after the out-of-course letters;
    // out-of-course head 32456 (and on 8 bells also 23546) has no 8-bell letter and adds none.
    {8, "Acton Surprise Major", "38-58.14.58-58.16-12-58.16-16.78 LH12", 32, 224,
     "This is a Regular Symetric Method of Lead Head Group F",
     "Right Places = 41%", "Changes of Direction = 16", "Average number of blows between direction changes = 14",
     "Difficulty Index = 1470",
     "CRU Positions = 6", "Four Bell plus Roll Ups (xx78) = 14", "Four Bell plus Roll Downs (87xx) = 19",
     "FCH Groups = BcY"},
    {8, "Abaia Surprise Major", "56-56.14-56-36-14-58-16-58 LH12", 32, 224,
     "This is a Regular Symetric Method of Lead Head Group C",
     "Right Places = 92%", "Changes of Direction = 4", "Average number of blows between direction changes = 56",
     "Difficulty Index = 396",
     "CRU Positions = 8", "Four Bell plus Roll Ups (xx78) = 21", "Four Bell plus Roll Downs (87xx) = 12",
     "FCH Groups = acX"},
    {8, "Bulwell Surprise Major", "-38-14-58-1236-34-1258-16-38 LH12", 32, 224,
     "This is a Regular Symetric Method of Lead Head Group D",
     "Right Places = 100%", "Changes of Direction = 0", "", "Difficulty Index = 252",
     "CRU Positions = 8", "Four Bell plus Roll Ups (xx78) = 13", "Four Bell plus Roll Downs (87xx) = 12",
     "FCH Groups = BacZ"},
    // On ten its only false course head is 32456, out of course: B there, nothing in course.
    {10, "Avington Surprise Royal", "-30-1450-1270-38-1478-58-16-1270-18-90 LH12", 40, 360,
     "This is a Regular Symetric Method of Lead Head Group B",
     "Right Places = 100%", "Changes of Direction = 0", "", "Difficulty Index = 372",
     "CRU Positions = 6", "Four Bell plus Roll Ups (7890) = 6", "Four Bell plus Roll Downs (0987) = 1",
     "FCH Groups = CPS (In)  and  B (Out)"},
    // The tenor steps straight down to lead, the others move up one: group Z, cyclic; its false
    // course heads are not looked for after group M.
    {8, "Tenor to the Front", "123456.123458.123478.123678.125678.145678.345678", 7, 56,
     "This is a Assymetric Cyclic Method",
     "Right Places = 55%", "Changes of Direction = 0", "", "Difficulty Index = 16",
     "CRU Positions = 4", "Four Bell plus Roll Ups (xx78) = 24", "Four Bell plus Roll Downs (87xx) = 0", ""},
    // The tenor lies behind at every change: it never comes down, so nothing can be analysed.
    {6, "Tenor Behind", "16.36", 2, 6, nullptr,
     "Unable to analyse Right Places etc.", "", "", "", "", "", "", ""},
};

TEST_F(StatsTest, AnalysisOfATableOfMethods)
{
    for (const auto &c : Analyses) {
        SCOPED_TRACE(c.name);
        Method(c.bells, c.name, c.places);
        ASSERT_EQ(Store().LeadLength, c.leadLength);
        ASSERT_EQ(Store().RowCount, c.rows);
        ASSERT_FALSE(Store().Truncated);
        Stats().Classify();
        Stats().AnalyseRightPlaces();
        Stats().CountRollUps();
        Stats().FindFCHGroups();
        if (c.classLine != nullptr) {
            EXPECT_EQ(Stats().ClassLine, c.classLine);
        }
        EXPECT_EQ(Stats().Group, Store().Group);
        EXPECT_EQ(Stats().RightPlacesLine, c.rightPlaces);
        EXPECT_EQ(Stats().DirChangesLine, c.dirChanges);
        EXPECT_EQ(Stats().AvgBlowsLine, c.avgBlows);
        EXPECT_EQ(Stats().DifficultyLine, c.difficulty);
        EXPECT_EQ(Stats().CRULine, c.cru);
        EXPECT_EQ(Stats().RollUpsLine, c.rollUps);
        EXPECT_EQ(Stats().RollDownsLine, c.rollDowns);
        EXPECT_EQ(Stats().FCHGroupsLine, c.fchGroups);
    }
}

// Halves go to the even neighbour, in each of the three figures.
TEST_F(StatsTest, FiguresHalfwayBetweenTwoWholeNumbersGoToTheEvenOne)
{
    struct Case {
        int bells;
        const char *places;
        const char *rightPlaces, *avgBlows, *difficulty;
    } cases[] = {
        // 30 right blows of 48: 62.5.
        {4, "--34-34.14.12-12--34-14-12", "Right Places = 62%", "Average number of blows between direction changes = 12",
         "Difficulty Index = 160"},
        // 6 of 16: 37.5.
        {4, "14-34.14 LH34", "Right Places = 38%", "Average number of blows between direction changes = 8",
         "Difficulty Index = 21"},
        // 72 blows and 16 changes of direction: 4.5.
        {4, "--34--14--12--14 LH14", "Right Places = 72%", "Average number of blows between direction changes = 4",
         "Difficulty Index = 501"},
        // 120 blows and 16 changes of direction: 7.5.
        {5, "1.3.125.3.1.3.1.3.5.1 LH125", "Right Places = 47%", "Average number of blows between direction changes = 8",
         "Difficulty Index = 948"},
        // 46 + 46 x 6 / 2 x (1 - 8 / 48) = 103.5.
        {4, "34.12-14.34.14--12-12.14-14-12", "Right Places = 79%", "Average number of blows between direction changes = 8",
         "Difficulty Index = 104"},
        // 54 + 54 x (1 - 8 / 48) = 76.5.
        {4, "-34-34-14-14.12-12--14-12", "Right Places = 79%", "Average number of blows between direction changes = 24",
         "Difficulty Index = 76"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.places);
        Method(c.bells, "Test", c.places);
        Stats().AnalyseRightPlaces();
        EXPECT_EQ(Stats().RightPlacesLine, c.rightPlaces);
        EXPECT_EQ(Stats().AvgBlowsLine, c.avgBlows);
        EXPECT_EQ(Stats().DifficultyLine, c.difficulty);
    }
}

TEST_F(StatsTest, TheFoundMarksOfTheGroupTableFollowTheFalseCourseHeads)
{
    Method(8, "Cambridge Surprise Major", "x38x14x1258x36x14x58x16x78x16x58x14x36x1258x14x38x12");
    auto &T = Stats().FCHGroupTable;
    EXPECT_EQ(T.Found[2], ""); // nothing is marked before the groups are first looked for
    EXPECT_EQ(T.FCH[35], "23465");
    EXPECT_EQ(T.Letter8[35], "a");
    EXPECT_EQ(T.Code10[35], "a1");
    EXPECT_EQ(T.Letter8[12], "");
    EXPECT_EQ(T.Code10[12], "L2");
    EXPECT_EQ(T.FCH[44], "546732");
    EXPECT_EQ(T.Code10[44], "");
    Stats().Classify();
    Stats().FindFCHGroups();
    std::string found;
    for (int r = 1; r <= TBellStats::GroupRows; ++r) {
        if (T.Found[static_cast<size_t>(r)] == "Y") found += std::to_string(r) + " ";
        else EXPECT_EQ(T.Found[static_cast<size_t>(r)], "N") << r;
    }
    EXPECT_EQ(found, "2 4 5 23 25 26 40 ");
}

TEST_F(StatsTest, StagesAndGroupsOutsideTheRulesLeaveTheirLinesEmpty)
{
    struct Case {
        int bells;
        const char *places;
        const char *forcedGroup; // nullptr: the store's own
        bool cru, fch;
    } cases[] = {
        {6, "x16x16x16x12", nullptr, false, false},        // Plain Bob Minor
        {9, "3.1.9.1.9.1.9.1.9.1.9.1.9.1.9.1.9.1", nullptr, true, false}, // Grandsire Caters
        {8, "x18x18x18x18x18x18x18x12", "P", true, false},
        {8, "x18x18x18x18x18x18x18x12", "Z", true, false},
        {8, "x18x18x18x18x18x18x18x12", "M", true, true},
        {8, "x18x18x18x18x18x18x18x12", "K4", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.places) + " " + (c.forcedGroup ? c.forcedGroup : ""));
        Method(c.bells, "Test", c.places);
        if (c.forcedGroup != nullptr) Store().Group = c.forcedGroup;
        Stats().Classify();
        Stats().CountRollUps();
        Stats().FindFCHGroups();
        EXPECT_EQ(!Stats().CRULine.empty(), c.cru);
        EXPECT_EQ(!Stats().RollUpsLine.empty(), c.cru);
        EXPECT_EQ(!Stats().FCHGroupsLine.empty(), c.fch);
    }
}

TEST_F(StatsTest, ClassificationOfLeadHeads)
{
    struct Case {
        int bells;
        const char *places;
        const char *group; // the store's group, as the lead-head rules give it
        const char *classLine;
    } cases[] = {
        // Plain Bob Minimus passes the cyclic test too, but a group code comes first.
        {4, "x14x14x14x12", "A", "This is a Regular Symetric Method of Lead Head Group A"},
        // Two crosses come round at once: a one-lead course, group Z, cyclic.
        {4, "x.x", "Z", nullptr},
        // 132546: bells 2-3 and 4-5 change over at the lead head, two cycles.
        {6, "1456.1236", "Z", nullptr},
        // 6347251: one cycle through all seven, the treble too.
        {7, "3.1.7.3.1.3.1.3.7.1.3.1", "Z", "This is an Irregular Symetric Method"},
    };
    const char *kinds[] = {nullptr, "Cyclic", "Differential", nullptr};
    int i = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.places);
        Method(c.bells, "Test", c.places);
        ASSERT_EQ(Store().Group, c.group);
        Stats().Classify();
        if (c.classLine != nullptr) {
            EXPECT_EQ(Stats().ClassLine, c.classLine);
        } else {
            const std::string sym = Store().Symmetric ? "Symetric" : "Assymetric";
            EXPECT_EQ(Stats().ClassLine, "This is a " + sym + " " + kinds[i] + " Method");
        }
        ++i;
    }
    // Grandsire Triples' lead head 1253746 has a group of its own kind.
    Method(7, "Grandsire Triples", "3.1.7.1.7.1.7.1.7.1.7.1.7.1");
    Stats().Classify();
    EXPECT_NE(Store().Group, "Z");
    EXPECT_EQ(Stats().ClassLine, "This is a Regular " + std::string(Store().Symmetric ? "Symetric" : "Assymetric") +
                                     " Method of Lead Head Group " + Store().Group);
}

TEST_F(StatsTest, ACourseCutAt2000RowsShowsNoRollUpOrGroupLines)
{
    // Sixteen changes whose lead head takes more than 125 leads to come round.
    Method(16, "Long Course Sixteen", "16ETCD.AB.349T.78.38.7B.7TAD.145B.78CD.7B.CD.9D.149B-1D.9TCD");
    ASSERT_TRUE(Store().Truncated);
    // Lines a previous method left behind are not shown for this one.
    Stats().CRULine = "CRU Positions = 99";
    Stats().FCHGroupsLine = "FCH Groups = old";
    Stats().Show();
    EXPECT_EQ(Stats().CRULine, "");
    EXPECT_EQ(Stats().FCHGroupsLine, "");
    const auto T = Texts();
    std::vector<std::string> texts;
    for (const auto &t : T) texts.push_back(t.Text);
    const std::string only = "Only the first " + std::to_string(Store().RowCount) + " have been used to calculate the following figures:";
    // Title, heading, class, lead, the two bold lines, right places, direction changes, the
    // average (the cut course of this method turns) and difficulty: nothing after it.
    ASSERT_EQ(texts.size(), 10u);
    EXPECT_EQ(texts[9].rfind("Difficulty Index = ", 0), 0u);
    EXPECT_EQ(texts[4], "This method has over 2000 rows in the Plain Course.");
    EXPECT_EQ(texts[5], only);
    EXPECT_EQ(T[4].Font.Style, fsBold);
    EXPECT_EQ(T[5].Font.Style, fsBold);
    EXPECT_EQ(T[6].Font.Style, 0);
    EXPECT_EQ(texts[6].rfind("Right Places = ", 0), 0u);
    EXPECT_EQ(Store().RowCount, 2000 / Store().LeadLength * Store().LeadLength);
}

// ---------------------------------------------------------------------------------------
// The sheet

TEST_F(StatsTest, PlainBobMajorSheetLinesAndPlaces)
{
    Method(8, "Plain Bob Major", "x18x18x18x18x18x18x18x12");
    Stats().Show();
    const auto T = Texts();
    const struct {
        int x, y;
        const char *text;
        int size, style;
    } expected[] = {
        {10, 10, "Plain Bob Major", 14, fsBold},
        {10, 32, "Statistics Sheet", 14, fsBold},
        {50, 74, "This is a Regular Symetric Method of Lead Head Group A", 10, 0},
        {50, 106, "Changes in One Lead = 16", 10, 0},
        {50, 138, "Changes in the Plain Course = 112", 10, 0},
        {50, 170, "Right Places = 100%", 10, 0},
        {50, 202, "Changes of Direction = 0", 10, 0},
        {50, 234, "Difficulty Index = 52", 10, 0},
        {50, 266, "CRU Positions = 4", 10, 0},
        {50, 298, "Four Bell plus Roll Ups (xx78) = 5", 10, 0},
        {50, 330, "Four Bell plus Roll Downs (87xx) = 5", 10, 0},
        {50, 362, "FCH Groups = CPS", 10, 0},
    };
    ASSERT_EQ(T.size(), std::size(expected));
    for (size_t i = 0; i < T.size(); ++i) {
        SCOPED_TRACE(expected[i].text);
        EXPECT_EQ(T[i].Text, expected[i].text);
        EXPECT_EQ(T[i].X1, expected[i].x);
        EXPECT_EQ(T[i].Y1, expected[i].y);
        EXPECT_EQ(T[i].Font.Name, "Arial");
        EXPECT_EQ(T[i].Font.Size, expected[i].size);
        EXPECT_EQ(T[i].Font.Style, expected[i].style);
        EXPECT_EQ(T[i].Font.Color, clBlack);
    }
    // The picture ends one pitch below the last line: 12 x 32 + 10.
    EXPECT_EQ(Picture.Height(), 394);
    EXPECT_EQ(Picture.BitmapH, 394);
    EXPECT_EQ(Picture.Width(), 1000);
    EXPECT_EQ(Picture.BitmapW, 1000);
    // First the page was made white over twice the scroll box's height.
    const auto R = Picture.Recorder.Of(TCanvasCall::ckRectangle);
    ASSERT_FALSE(R.empty());
    EXPECT_EQ(R[0].X2, 1000);
    EXPECT_EQ(R[0].Y2, 1200);
    EXPECT_EQ(R[0].Brush.Color, clWhite);
    EXPECT_EQ(R[0].Pen.Color, clWhite);
    EXPECT_GE(Picture.Repaints, 1);
}

TEST_F(StatsTest, EmptyLinesStillTakeTheirRoom)
{
    // Failed analysis: two empty pitches (direction changes and difficulty) follow the message.
    Method(6, "Tenor Behind", "16.36");
    Stats().Show();
    auto T = Texts();
    ASSERT_EQ(T.size(), 8u);
    EXPECT_EQ(T[5].Text, "Unable to analyse Right Places etc.");
    EXPECT_EQ(T[5].Y1, 170);
    EXPECT_EQ(T[6].Text, "");
    EXPECT_EQ(T[6].Y1, 202);
    EXPECT_EQ(T[7].Text, "");
    EXPECT_EQ(T[7].Y1, 234);
    // A six-bell sheet ends with the difficulty line and two pitches after it.
    EXPECT_EQ(Picture.Height(), 234 + 2 * 32);

    // Stedman: the average line sits between direction changes and difficulty.
    Picture.Recorder.Calls.clear();
    Method(7, "Stedman Triples", "3.1.7.3.1.3.1.3.7.1.3.1");
    Stats().Show();
    T = Texts();
    ASSERT_EQ(T.size(), 12u);
    EXPECT_EQ(T[7].Text, "Average number of blows between direction changes = 21");
    EXPECT_EQ(T[7].Y1, 234);
    EXPECT_EQ(T[8].Text, "Difficulty Index = 160");
    EXPECT_EQ(T[8].Y1, 266);
    // No group line on an odd stage: the picture ends a pitch below the roll-downs' pitch.
    EXPECT_EQ(T[11].Text, "Four Bell plus Roll Downs (7xxx) = 23");
    EXPECT_EQ(Picture.Height(), T[11].Y1 + 2 * 32);
}

TEST_F(StatsTest, ALongNameTakesASmallerHeadingDownTo8Points)
{
    struct Case {
        int length, size, pitch;
    } cases[] = {
        {71, 14, 32},  // 710 pixels at 14 points fits 1000
        {100, 12, 29}, // 1000 is not less than 1000
        {150, 8, 23},  // 10 points gives 1050, 8 points 900
        {200, 8, 23},  // 1200 even at 8 points: drawn anyway, over the edge
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.length);
        Method(8, "Plain Bob Major", "x18x18x18x18x18x18x18x12");
        Store().Name = std::string(static_cast<size_t>(c.length), 'N');
        Picture.Recorder.Calls.clear();
        Stats().Show();
        const auto T = Texts();
        ASSERT_GE(T.size(), 3u);
        EXPECT_EQ(T[0].Font.Size, c.size);
        EXPECT_EQ(T[1].Font.Size, c.size);
        EXPECT_EQ(T[1].Y1, c.pitch);
        EXPECT_EQ(T[2].Y1, 2 * c.pitch + 10);
        EXPECT_EQ(T[2].Font.Size, 10);
    }
}

TEST_F(StatsTest, ShowWritesItsProgressTextAndClearsItUnderTheHourglass)
{
    Method(8, "Plain Bob Major", "x18x18x18x18x18x18x18x12");
    Stats().Show();
    EXPECT_EQ(Status.Texts, (std::vector<std::string>{" Getting Statistics...", ""}));
    EXPECT_EQ(Status.Shown, (std::vector<std::string>{" Getting Statistics...", ""}));
    EXPECT_EQ(THourglass::Depth(), 0);
    EXPECT_EQ(Stats().Image, &Picture);
}

// ---------------------------------------------------------------------------------------
// Printing

TEST_F(StatsTest, PrintingMakesOneJobPerCopyWithTheLinesOfTheLastShow)
{
    Method(8, "Cambridge Surprise Major", "x38x14x1258x36x14x58x16x78x16x58x14x36x1258x14x38x12");
    Stats().Show();
    Card.Options->Copies = 3;
    Paper.Orient = TPrinterOrientation::poLandscape;
    Stats().Print();
    EXPECT_EQ(Paper.JobTitles, (std::vector<std::string>(3, "Cambridge Surprise Major")));
    EXPECT_EQ(Paper.JobPages, (std::vector<int>(3, 1)));
    EXPECT_FALSE(Paper.InJob);
    // Each job toggles the orientation once and leaves it as it was.
    using O = TPrinterOrientation;
    EXPECT_EQ(Paper.Orientations, (std::vector<O>{O::poPortrait, O::poLandscape, O::poLandscape, O::poPortrait,
                                                   O::poLandscape, O::poLandscape, O::poPortrait, O::poLandscape,
                                                   O::poLandscape}));
    const auto T = Paper.Recorder.Of(TCanvasCall::ckTextOut);
    ASSERT_EQ(T.size(), 36u);
    // At 600 dots an inch the 14-point heading is 132 dots high: a pitch of 142.
    for (int job = 1; job <= 3; ++job) {
        const auto &first = T[static_cast<size_t>((job - 1) * 12)];
        EXPECT_EQ(first.Job, job);
        EXPECT_EQ(first.Text, "Cambridge Surprise Major");
        const auto &last = T[static_cast<size_t>(job * 12 - 1)];
        EXPECT_EQ(last.Text, "FCH Groups = BDEe");
        EXPECT_EQ(last.X1, 50);
        EXPECT_EQ(last.Y1, 2 * 142 + 10 + 9 * 142);
    }
    // The lines printed are those of the last Show, not worked out again.
    Stats().DifficultyLine = "Difficulty Index = changed";
    Card.Options->Copies = 1;
    Stats().Print();
    EXPECT_EQ(Paper.Recorder.Of(TCanvasCall::ckTextOut)[36 + 7].Text, "Difficulty Index = changed");
    EXPECT_EQ(Status.Texts.size(), 2u); // printing writes no progress text
}

TEST_F(StatsTest, NoCopiesPrintsNothingAndAFailedJobIsReportedNotPassedOver)
{
    Method(8, "Plain Bob Major", "x18x18x18x18x18x18x18x12");
    Stats().Show();
    Card.Options->Copies = 0;
    Stats().Print();
    EXPECT_TRUE(Paper.JobTitles.empty());

    Card.Options->Copies = 3;
    Paper.JobsAllowed = 2;
    try {
        Stats().Print();
        FAIL() << "a copy that could not be printed passed as printed";
    } catch (const std::runtime_error &e) {
        EXPECT_EQ(std::string(e.what()), "The Statistics Sheet could not be printed.\r\rOnly 2 of the 3 copies were printed.");
    }
    EXPECT_EQ(Paper.JobTitles.size(), 2u);
    EXPECT_EQ(THourglass::Depth(), 0);

    SetPrinter(nullptr);
    Card.Options->Copies = 1;
    EXPECT_THROW(Stats().Print(), std::runtime_error);
}

TEST_F(StatsTest, PrintingIntoAPdfFileGivesOnePageTitledWithTheMethod)
{
    QTemporaryDir dir;
    TQtPrinter pdf;
    pdf.Device().setOutputFormat(QPrinter::PdfFormat);
    pdf.Device().setOutputFileName(dir.filePath("sheet.pdf"));
    SetPrinter(&pdf);
    Method(8, "Cambridge Surprise Major", "x38x14x1258x36x14x58x16x78x16x58x14x36x1258x14x38x12");
    Stats().Show();
    Card.Options->Copies = 1;
    Stats().Print();
    QFile f(dir.filePath("sheet.pdf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const std::string file = f.readAll().toStdString();
    int pages = 0;
    for (size_t i = file.find("/Type /Page"); i != std::string::npos; i = file.find("/Type /Page", i + 1))
        if (i + 11 < file.size() && file[i + 11] != 's') ++pages;
    EXPECT_EQ(pages, 1);
    // Qt writes the title as UTF-16 after a byte-order mark.
    std::string title;
    const size_t at = file.find("/Title (\xfe\xff");
    ASSERT_NE(at, std::string::npos);
    for (size_t i = at + 10; i + 1 < file.size() && file[i] != ')'; i += 2) title += file[i + 1];
    EXPECT_EQ(title, "Cambridge Surprise Major");
    EXPECT_FALSE(pdf.Printing());
}

// ---------------------------------------------------------------------------------------
// A render for a person to look at

TEST_F(StatsTest, RenderOfCambridgeSurpriseMajor)
{
    TImagePicture pic;
    pic.ClientW = 900;
    pic.ClientH = 500;
    Card.Image = &pic;
    Method(8, "Cambridge Surprise Major", "x38x14x1258x36x14x58x16x78x16x58x14x36x1258x14x38x12");
    Stats().Show();
    const QImage shown = pic.ShownImage();
    EXPECT_EQ(shown.width(), 900);
    EXPECT_GT(shown.height(), 250);
    EXPECT_LT(shown.height(), 1000);
    int ink = 0;
    for (int y = 0; y < shown.height(); y += 2)
        for (int x = 0; x < shown.width(); x += 2)
            if ((shown.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) ++ink;
    EXPECT_GT(ink, 300);
    EXPECT_TRUE(shown.save(QDir(ORVANE_RENDER_DIR).filePath("stats-cambridge-surprise-major.png")));
    Card.Image = &Picture;
}

// ---------------------------------------------------------------------------------------
// The whole council library

TEST_F(StatsTest, EveryMethodOfTheCouncilLibraryIsAnalysedWithoutFault)
{
    const auto methods = ReadCouncilLibrary(ORVANE_DATA_DIR);
    if (methods.empty()) GTEST_SKIP() << "no council library at " << CouncilLibraryPath(ORVANE_DATA_DIR);
    int analysed = 0, unable = 0, overflow = 0;
    for (const auto &m : methods) {
        std::string msg;
        CheckPlaceNotation(m.places, m.bells, msg);
        if (!msg.empty()) continue;
        Store().Bells = m.bells;
        Store().Name = m.name;
        Store().Notation = m.places;
        Store().Build();
        Stats().Classify();
        Stats().AnalyseRightPlaces();
        if (!Store().Truncated) {
            Stats().CountRollUps();
            Stats().FindFCHGroups();
        }
        ++analysed;
        if (Stats().RightPlacesLine == "Unable to analyse Right Places etc.") ++unable;
        else ASSERT_EQ(Stats().RightPlacesLine.rfind("Right Places = ", 0), 0u) << m.name;
        if (Stats().FCHGroupsLine == "Unable to derive the FCH Groups") ++overflow;
        ASSERT_EQ(Stats().ClassLine.rfind("This is ", 0), 0u) << m.name;
    }
    EXPECT_GT(analysed, 20000);
    RecordProperty("unable", unable);
    RecordProperty("overflow", overflow);
}

} // namespace
