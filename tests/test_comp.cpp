// The Composition Sheet on a recording canvas: Plain Bob Major written out by hand, Cambridge
// Surprise Major against the small models of roll-ups and false course heads, the old and new
// notations, the odd and split-tenor options, seven and sixteen bells, the heading sizes,
// bands, printed pages and copies; and a render to PNG for a person to look at.
//
// Figures by hand from the recording canvas's metric (a character Size x 3/4 pixels wide, a
// text Size x 3/2 + 1 high, at 96 dots an inch): the 14-point heading is 22 high, so the body
// starts at 2 x (22 + 10) + 10 = 74; lines are 16 apart (Courier New 10); on 8 bells a column
// is 7 x 12 = 84 wide.
#include <QDir>
#include <QImage>
#include <QPageSize>
#include <QTemporaryDir>

#include <array>

#include <gtest/gtest.h>

#include "RecordingView.h"
#include "A4Pdf.h"
#include "A_Funcs.h"
#include "C_BellCard.h"
#include "C_BellComp.h"
#include "C_BellFCH.h"
#include "C_BellOptions.h"
#include "C_BellRolls.h"
#include "CanvasRecording.h"
#include "PictureImage.h"
#include "PrinterQt.h"
#include "SheetColumns.h"
#include "StatusLine.h"
#include "TeePrinter.h"
#include "test_comp_model.h"

#ifndef ORVANE_RENDER_DIR
#define ORVANE_RENDER_DIR "."
#endif

namespace {

using SheetModel::Texts;

struct Method {
    int bells;
    const char *name;
    const char *places;
};
const Method PlainBobMajor = {8, "Plain Bob Major", "x18x18x18x18 LH12"};
const Method CambridgeMajor = {8, "Cambridge Surprise Major", "x38x14x1258x36x14x58x16x78 LH12"};
const Method GrandsireTriples = {7, "Grandsire Triples", "3.1.7.1.7.1.7.1.7.1.7.1.7.1"};
const Method CambridgeSixteen = {16, "Cambridge Surprise Sixteen",
                                 "-3D-14-125D-36-147D-58-169D-70-18ED-9T-10AD-EB-1T-AD-1B-CD LH12"};
// Two methods with blocks taller than a landscape page.
const Method Llansteffan = {7, "Llansteffan Treble Place Triples", "5.127.5.1.5.127.5.3.5.127.5.123.5.147 LH127"};
const Method Kalymnos = {8, "Kalymnos Alliance Major", "-58-14.56.38.16.58-36-14.38.16.34.58-14-18 LH18"};

// A text as drawn: where, what and in which style.
struct Drawn {
    int x, y;
    std::string text;
    int style;
    bool operator==(const Drawn &) const = default;
};
std::ostream &operator<<(std::ostream &os, const Drawn &d)
{
    return os << "(" << d.x << "," << d.y << " \"" << d.text << "\" s" << d.style << ")";
}

std::vector<Drawn> DrawnTexts(const TRecordingCanvas &C, int Page = 0)
{
    std::vector<Drawn> out;
    for (const auto &c : C.Calls)
        if (c.Kind == TCanvasCall::ckTextOut && (Page == 0 || c.Page == Page))
            out.push_back({c.X1, c.Y1, c.Text, c.Font.Style});
    return out;
}

// One block of the expected sheet: its titles and each lead's entries.
struct ExpBlock {
    std::string title1, title2;
    std::vector<Texts> perLead; // index lead - 1
    int Max() const
    {
        size_t m = 0;
        for (const auto &e : perLead) m = std::max(m, e.size());
        return static_cast<int>(m);
    }
};

// The texts of one band-free sheet as the layout says they stand: lead label, lead head, then
// each block a blank line below the space of the one before it. Leads FromLead..ToLead.
std::vector<Drawn> ExpectedColumns(const TBellStore &S, const std::vector<ExpBlock> &Blocks, int TopY, int LH, int ColW,
                                   int FromLead, int ToLead, int X0 = 10)
{
    std::vector<Drawn> out;
    int x = X0;
    for (int k = FromLead; k <= ToLead; ++k) {
        out.push_back({x, TopY, "(Lead " + std::to_string(k) + ")", fsBold});
        out.push_back({x, TopY + LH, S.RowText((k - 1) * S.LeadLength), fsBold | fsUnderline});
        int line = 3;
        for (const auto &b : Blocks) {
            int l = line;
            out.push_back({x, TopY + l++ * LH, b.title1, fsUnderline});
            if (!b.title2.empty()) out.push_back({x, TopY + l++ * LH, b.title2, 0});
            for (const auto &e : b.perLead[static_cast<size_t>(k - 1)]) out.push_back({x, TopY + l++ * LH, e, 0});
            line += (b.title2.empty() ? 1 : 2) + b.Max() + 1;
        }
        x += ColW;
    }
    return out;
}

class CompTest : public RecordingCardTest {
protected:
    void SetUp() override
    {
        RecordingCardTest::SetUp();
        Picture.ClientW = 800;
    }

    void Use(const Method &M)
    {
        Store().Bells = M.bells;
        Store().Name = M.name;
        Store().Notation = M.places;
        Store().Build();
        ASSERT_GT(Store().LeadLength, 0) << M.name;
    }

    // The blocks of the card's sheet from the models, as the options choose them.
    std::vector<ExpBlock> ModelBlocks(bool old)
    {
        const int leads = Store().LeadsInCourse();
        std::vector<ExpBlock> b(5);
        b[0] = {"Roll Ups", "", {}};
        b[1] = {"Even FCH", "", {}};
        b[2] = {"Odd FCH", "", {}};
        b[3] = {"Split FCH", " (Even)", {}};
        b[4] = {"Split FCH", " (Odd)", {}};
        for (int k = 1; k <= leads; ++k) {
            b[0].perLead.push_back(SheetModel::Rolls(Store(), k));
            const auto f = SheetModel::FalseHeads(Store(), Store(), k, old);
            b[1].perLead.push_back(f.In);
            b[2].perLead.push_back(f.Out);
            b[3].perLead.push_back(f.SplitIn);
            b[4].perLead.push_back(f.SplitOut);
        }
        std::vector<ExpBlock> shown = {b[0], b[1]};
        if (Opt().OddFCH) shown.push_back(b[2]);
        if (Store().Bells == 8 && Opt().SplitTenorFCH) {
            shown.push_back(b[3]);
            if (Opt().OddFCH) shown.push_back(b[4]);
        }
        return shown;
    }
};

const char *const Heading[] = {"Plain Bob Major", "Composition Sheet"};

// ---------------------------------------------------------------------------------------
// Plain Bob Major, every text by hand

TEST_F(CompTest, PlainBobMajorByHand)
{
    Use(PlainBobMajor);
    Card.Comp->Show();

    // Roll-ups: lead 1 the rows in reverse, lead 2 a tenors-home back roll-up and a front one,
    // lead 3 none; three at most (lead 7), so R = 3. The only false course head of each lead is
    // 325476 with split tenors out of course, in the lead of the course that mirrors it.
    const Texts rolls[7] = {{"87654321"},
                            {"32145678", "87654123"},
                            {},
                            {"2345678x", "x8765432"},
                            {},
                            {"87651342", "24315678"},
                            {"87654312", "21345678", "12345678"}};
    const char *heads[7] = {"12345678", "13527486", "15738264", "17856342", "18674523", "16482735", "14263857"};
    const char *mirror[7] = {"L1-", "L7-", "L6-", "L5-", "L4-", "L3-", "L2-"};

    std::vector<Drawn> want = {{10, 10, Heading[0], fsBold}, {10, 32, Heading[1], fsBold}};
    for (int k = 0; k < 7; ++k) {
        const int x = 10 + 84 * k;
        auto at = [&](int line, const std::string &t, int style) { want.push_back({x, 74 + 16 * line, t, style}); };
        at(0, "(Lead " + std::to_string(k + 1) + ")", fsBold);
        at(1, heads[k], fsBold | fsUnderline);
        at(3, "Roll Ups", fsUnderline);
        for (size_t i = 0; i < rolls[k].size(); ++i) at(4 + static_cast<int>(i), rolls[k][i], 0);
        at(8, "Even FCH", fsUnderline);  // 5 + R
        at(10, "Odd FCH", fsUnderline);  // 7 + R + E
        at(12, "Split FCH", fsUnderline); // 9 + R + E + O
        at(13, " (Even)", 0);
        at(15, "Split FCH", fsUnderline); // 12 + R + E + O + SE
        at(16, " (Odd)", 0);
        at(17, std::string(mirror[k]) + "325476", 0);
    }
    EXPECT_EQ(DrawnTexts(Picture.Recorder), want);

    // N = (4 + 3) + 2 + 2 + 3 + (3 + 1) = 18 lines; the picture is one band of N + 1 lines.
    EXPECT_EQ(Picture.Height(), 74 + 19 * 16);
    EXPECT_EQ(Picture.BitmapH, 74 + 19 * 16);
    EXPECT_EQ(Picture.Width(), 800);

    // Heading in Arial bold 14, the body in Courier New 10, everything black.
    for (const auto &c : Picture.Recorder.Of(TCanvasCall::ckTextOut)) {
        EXPECT_EQ(c.Font.Color, clBlack);
        EXPECT_EQ(c.Font.Name, c.Y1 < 74 ? "Arial" : "Courier New") << c.Text;
        EXPECT_EQ(c.Font.Size, c.Y1 < 74 ? 14 : 10) << c.Text;
    }
    // The picture was painted white over the scroll box's size before anything was written.
    const auto rects = Picture.Recorder.Of(TCanvasCall::ckRectangle);
    ASSERT_FALSE(rects.empty());
    EXPECT_EQ(rects[0].X2, 800);
    EXPECT_EQ(rects[0].Y2, 600);
    EXPECT_EQ(rects[0].Brush.Color, clWhite);
    EXPECT_EQ(Status.Shown, (Texts{" Getting Composition Information...", ""}));
}

TEST_F(CompTest, PlainBobMajorInTheOldNotation)
{
    Use(PlainBobMajor);
    Opt().OV2Notation = true;
    Card.Comp->Show();
    // 325476 is its own inverse, so only the label moves behind it.
    const char *leads[7] = {"1", "7", "6", "5", "4", "3", "2"};
    Texts split;
    for (const auto &d : DrawnTexts(Picture.Recorder))
        if (d.y == 74 + 17 * 16) split.push_back(d.text);
    Texts want;
    for (const char *m : leads) want.push_back(std::string("325476 V") + m);
    EXPECT_EQ(split, want);
}

// ---------------------------------------------------------------------------------------
// Cambridge Surprise Major against the models, in each setting of the options

TEST_F(CompTest, CambridgeMajorLeadOneByHand)
{
    Use(CambridgeMajor);
    Card.Comp->Show();
    const auto t = DrawnTexts(Picture.Recorder);
    Texts col;
    for (const auto &d : t)
        if (d.x == 10 && d.y >= 74) col.push_back(d.text);
    // Lead 1: five roll-ups (two back, one of them twice, three front); 2 even, 5 odd, 12
    // split even and 10 split odd false course heads.
    const Texts first = {"(Lead 1)", "12345678", "Roll Ups", "xxxx8735", "4578xxxx", "xx876213", "4578xxxx", "xx876342",
                         "Even FCH", "L5-46253", "L1-43265"};
    ASSERT_GE(col.size(), first.size());
    EXPECT_EQ(Texts(col.begin(), col.begin() + static_cast<long>(first.size())), first);
    EXPECT_EQ(std::count_if(col.begin(), col.end(), [](const std::string &s) { return s.rfind("L", 0) == 0; }),
              2 + 5 + 12 + 10);
}

TEST_F(CompTest, CambridgeMajorAgainstTheModelsInEachSetting)
{
    Use(CambridgeMajor);
    struct Setting {
        bool odd, split, old;
    };
    const Setting settings[] = {
        {true, true, false}, {true, true, true}, {false, true, false}, {true, false, false}, {false, false, true},
    };
    for (const auto &s : settings) {
        SCOPED_TRACE(testing::Message() << "odd " << s.odd << " split " << s.split << " old " << s.old);
        Opt().OddFCH = s.odd;
        Opt().SplitTenorFCH = s.split;
        Opt().OV2Notation = s.old;
        Picture.Recorder.Calls.clear();
        Card.Comp->Show();
        const auto blocks = ModelBlocks(s.old);
        std::vector<Drawn> want = {{10, 10, "Cambridge Surprise Major", fsBold}, {10, 32, "Composition Sheet", fsBold}};
        const auto cols = ExpectedColumns(Store(), blocks, 74, 16, 84, 1, 7);
        want.insert(want.end(), cols.begin(), cols.end());
        EXPECT_EQ(DrawnTexts(Picture.Recorder), want);
        int n = 0;
        for (size_t b = 0; b < blocks.size(); ++b)
            n += (b == 0 ? 4 : 1 + (blocks[b].title2.empty() ? 1 : 2)) + blocks[b].Max();
        EXPECT_EQ(Picture.Height(), 74 + (n + 1) * 16);
    }
}

TEST_F(CompTest, SevenBellsHaveNoSplitBlocksAndSixteenABodyAtEightPoints)
{
    Use(GrandsireTriples);
    Card.Comp->Show();
    Texts titles;
    for (const auto &d : DrawnTexts(Picture.Recorder))
        if (d.x == 10 && d.style == fsUnderline) titles.push_back(d.text);
    EXPECT_EQ(titles, (Texts{"Roll Ups", "Even FCH", "Odd FCH"}));
    // A column of 7 + 4 characters.
    bool second = false;
    for (const auto &d : DrawnTexts(Picture.Recorder)) second = second || (d.text == "(Lead 2)" && d.x == 10 + 77);
    EXPECT_TRUE(second);

    Picture.Recorder.Calls.clear();
    Use(CambridgeSixteen);
    Card.Comp->Show();
    // 8-point body (6 wide), so a column is 6 x 20 = 120, on the 16-pixel pitch of 10 points.
    bool found = false, title = false;
    for (const auto &c : Picture.Recorder.Of(TCanvasCall::ckTextOut)) {
        if (c.Y1 < 74) continue;
        EXPECT_EQ(c.Font.Size, 8) << c.Text;
        if (c.Text == "(Lead 2)") {
            found = true;
            EXPECT_EQ(c.X1, 130);
            EXPECT_EQ(c.Y1, 74);
        }
        if (c.Text == "Roll Ups" && c.X1 == 10 && !title) {
            title = true;
            EXPECT_EQ(c.Y1, 74 + 3 * 16);
        }
    }
    EXPECT_TRUE(found);
    EXPECT_TRUE(title);
}

TEST_F(CompTest, HeadingDropsToTwelveTenThenEight)
{
    Use(PlainBobMajor);
    // Room is 800 - 10 = 790; a text is 10.5, 9, 7.5 and 6 pixels a character at 14, 12, 10
    // and 8 points (truncated once for the whole text).
    const struct {
        size_t length;
        int size, lineTwoY;
    } cases[] = {
        {75, 14, 32},  // 787 < 790
        {76, 12, 29},  // 798 at 14; 684 at 12 (19 high)
        {88, 10, 26},  // 792 at 12; 660 at 10 (16 high)
        {106, 8, 23},  // 795 at 10; 636 at 8 (13 high)
        {200, 8, 23},  // too wide even at 8, drawn at 8 all the same
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.length);
        Store().Name = std::string(c.length, 'M');
        Picture.Recorder.Calls.clear();
        Card.Comp->Show();
        const auto t = Picture.Recorder.Of(TCanvasCall::ckTextOut);
        ASSERT_GE(t.size(), 3u);
        EXPECT_EQ(t[0].Font.Size, c.size);
        EXPECT_EQ(t[1].Y1, c.lineTwoY);
        EXPECT_EQ(t[1].Text, "Composition Sheet");
        EXPECT_EQ(t[2].Text, "(Lead 1)");
        EXPECT_EQ(t[2].Y1, 2 * c.lineTwoY + 10);
    }
}

TEST_F(CompTest, ColumnsThatDoNotFitContinueInABandBelow)
{
    Use(PlainBobMajor);
    // After four columns x is 346, and 346 + 84 - 21 passes 400: leads 5 to 7 go below.
    Picture.ClientW = 400;
    Card.Comp->Show();
    const int band = 19 * 16; // N + 1 lines
    std::vector<Drawn> labels;
    for (const auto &d : DrawnTexts(Picture.Recorder))
        if (d.text.rfind("(Lead", 0) == 0) labels.push_back(d);
    const std::vector<Drawn> want = {
        {10, 74, "(Lead 1)", fsBold},        {94, 74, "(Lead 2)", fsBold},        {178, 74, "(Lead 3)", fsBold},
        {262, 74, "(Lead 4)", fsBold},       {10, 74 + band, "(Lead 5)", fsBold}, {94, 74 + band, "(Lead 6)", fsBold},
        {178, 74 + band, "(Lead 7)", fsBold},
    };
    EXPECT_EQ(labels, want);
    EXPECT_EQ(Picture.Height(), 74 + 2 * band);
    EXPECT_EQ(Picture.BitmapH, 74 + 2 * band);
}

TEST_F(CompTest, APictureThereIsNoMemoryForIsReported)
{
    Use(PlainBobMajor);
    // A box 120 wide wraps every column: seven bands of 304 below the heading make the
    // picture 2202 high, more than the 1000 there is room for.
    Picture.MaxPixels = 120 * 1000;
    Picture.ClientW = 120;
    EXPECT_THROW(Card.Comp->Show(), std::runtime_error);
    EXPECT_EQ(Status.Text, "");
}

// ---------------------------------------------------------------------------------------
// Printing

TEST_F(CompTest, PrintsOneJobPerCopyInTheOrientationItHad)
{
    Use(PlainBobMajor);
    Paper.Orient = TPrinterOrientation::poLandscape;
    Opt().Copies = 2;
    Card.Comp->Print();
    EXPECT_EQ(Paper.JobTitles, (Texts{"Plain Bob Major", "Plain Bob Major"}));
    EXPECT_EQ(Paper.JobPages, (std::vector<int>{1, 1}));
    EXPECT_FALSE(Paper.InJob);
    const std::vector<TPrinterOrientation> o = {TPrinterOrientation::poPortrait, TPrinterOrientation::poLandscape,
                                                TPrinterOrientation::poLandscape};
    std::vector<TPrinterOrientation> twice = o;
    twice.insert(twice.end(), o.begin(), o.end());
    EXPECT_EQ(Paper.Orientations, twice);
    EXPECT_EQ(Paper.Orient, TPrinterOrientation::poLandscape);
    // Each job has the whole sheet: 2 heading lines and 7 columns of 13 texts each.
    for (int job = 1; job <= 2; ++job) {
        int n = 0;
        for (const auto &c : Paper.Recorder.Calls)
            if (c.Kind == TCanvasCall::ckTextOut && c.Job == job) ++n;
        EXPECT_EQ(n, 2 + 7 * 10 + 10) << job; // 10 fixed texts a column, 10 roll-ups in all
    }
    EXPECT_TRUE(Picture.Recorder.Calls.empty());
}

TEST_F(CompTest, PrintingWithTheSplitBlocksOnASecondPage)
{
    Use(CambridgeMajor);
    // At 600 dots: 14-point heading 132 high, so the body starts at 2 x 142 + 10 = 294; lines
    // 94 apart; a column 46 x 12 = 552 wide, so all seven fit across 4800.
    const auto blocks = ModelBlocks(false);
    ASSERT_EQ(blocks.size(), 5u);
    const int R = blocks[0].Max(), E = blocks[1].Max(), O = blocks[2].Max(), SE = blocks[3].Max(), SO = blocks[4].Max();
    // A page just tall enough for the roll-ups, even and odd blocks; the split-even block then
    // passes the bottom and opens page 2, where the split-odd block follows it if it fits.
    const int firstCount = (4 + R) + (2 + E) + (2 + O);
    Paper.Height = 294 + (firstCount + 1) * 94;
    const bool splitOddFits = 294 + (4 + SE + 3 + SO + 1) * 94 <= Paper.Height;
    Opt().Copies = 1;
    Card.Comp->Print();
    ASSERT_EQ(Paper.JobPages.size(), 1u);
    EXPECT_EQ(Paper.JobPages[0], splitOddFits ? 2 : 3);

    // Page 1: the roll-ups, even and odd blocks of every lead.
    std::vector<Drawn> want1 = {{10, 10, "Cambridge Surprise Major", fsBold}, {10, 142, "Composition Sheet", fsBold}};
    auto c1 = ExpectedColumns(Store(), {blocks[0], blocks[1], blocks[2]}, 294, 94, 552, 1, 7);
    want1.insert(want1.end(), c1.begin(), c1.end());
    EXPECT_EQ(DrawnTexts(Paper.Recorder, 1), want1);

    // Page 2 repeats the heading, the labels and lead heads; its first block stands on line 3.
    std::vector<Drawn> want2 = {{10, 10, "Cambridge Surprise Major", fsBold}, {10, 142, "Composition Sheet", fsBold}};
    std::vector<ExpBlock> second = {blocks[3]};
    if (splitOddFits) second.push_back(blocks[4]);
    auto c2 = ExpectedColumns(Store(), second, 294, 94, 552, 1, 7);
    want2.insert(want2.end(), c2.begin(), c2.end());
    EXPECT_EQ(DrawnTexts(Paper.Recorder, 2), want2);
}

// The lead labels of a job: page, x and y of each.
std::vector<std::array<int, 4>> LabelsOnPaper(const TRecordingCanvas &C)
{
    std::vector<std::array<int, 4>> out;
    for (const auto &c : C.Calls)
        if (c.Kind == TCanvasCall::ckTextOut && c.Text.rfind("(Lead ", 0) == 0)
            out.push_back({c.Page, c.X1, c.Y1, std::stoi(c.Text.substr(6))});
    return out;
}

TEST_F(CompTest, APrintedBandThatWouldRunOffThePaperStartsANewSheet)
{
    Use(PlainBobMajor);
    // 2500 wide: after four columns x is 2218, and 2218 + 552 - 138 passes it. One band is
    // N + 1 = 19 lines of 94 below 294, so the plan fits one page of 3000 or 4000; a second band
    // would end at 294 + 2 x 1786 = 3866, inside 4000 but past 3000.
    Paper.Width = 2500;
    const struct {
        int height, pages, lead5Page, lead5Y;
    } cases[] = {{4000, 1, 1, 294 + 1786}, {3000, 2, 2, 294}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.height);
        Paper.Height = c.height;
        Paper.Recorder.Calls.clear();
        Paper.JobPages.clear();
        Card.Comp->Print();
        ASSERT_EQ(Paper.JobPages.size(), 1u);
        EXPECT_EQ(Paper.JobPages[0], c.pages);
        const auto labels = LabelsOnPaper(Paper.Recorder);
        ASSERT_EQ(labels.size(), 7u);
        EXPECT_EQ(labels[3], (std::array<int, 4>{1, 10 + 3 * 552, 294, 4}));
        EXPECT_EQ(labels[4], (std::array<int, 4>{c.lead5Page, 10, c.lead5Y, 5}));
        // A new sheet repeats the heading.
        int headings = 0;
        for (const auto &d : Paper.Recorder.Calls)
            if (d.Text == "Composition Sheet") ++headings;
        EXPECT_EQ(headings, c.pages);
    }
}

TEST_F(CompTest, PagesOfBlocksWithColumnsThatDoNotFitAcross)
{
    Use(CambridgeMajor);
    Paper.Width = 2500; // four columns a sheet
    const auto blocks = ModelBlocks(false);
    const int R = blocks[0].Max(), E = blocks[1].Max(), O = blocks[2].Max();
    Paper.Height = 294 + ((4 + R) + (2 + E) + (2 + O) + 1) * 94;
    Card.Comp->Print();
    // Page 1 of the plan on two sheets (leads 1-4, 5-7), then page 2 the same way.
    const auto labels = LabelsOnPaper(Paper.Recorder);
    ASSERT_GE(labels.size(), 14u);
    for (size_t i = 0; i < labels.size(); ++i) {
        const int lead = static_cast<int>(i % 7) + 1;
        const int sheet = static_cast<int>(i / 7) * 2 + (lead <= 4 ? 1 : 2);
        EXPECT_EQ(labels[i], (std::array<int, 4>{sheet, 10 + ((lead - 1) % 4) * 552, 294, lead})) << i;
    }
    // The split blocks are never on the sheets of the first page of the plan.
    for (const auto &c : Paper.Recorder.Calls) {
        if (c.Text == "Split FCH") {
            EXPECT_GE(c.Page, 3);
        } else if (c.Text == "Roll Ups") {
            EXPECT_LE(c.Page, 2);
        }
    }
}

TEST_F(CompTest, AFailedJobIsReportedWithTheCopiesPrinted)
{
    Use(PlainBobMajor);
    Opt().Copies = 3;
    Paper.JobsAllowed = 1;
    try {
        Card.Comp->Print();
        FAIL() << "no error";
    } catch (const std::runtime_error &e) {
        EXPECT_NE(std::string(e.what()).find("Only 1 of the 3 copies were printed."), std::string::npos) << e.what();
    }
    EXPECT_FALSE(Paper.InJob);
}

// A block taller than the page goes on in the next column, its lead's label and head and its
// own titles repeated, and on further sheets when the columns reach the edge: every entry of
// the screen's sheet is on paper once, and nothing runs off the page. On the recording
// printer and on an A4 PDF printer, in landscape.
TEST_F(CompTest, BlocksTallerThanALandscapePageGoOnInTheNextColumn)
{
    QTemporaryDir dir;
    TQtPrinter pdf;
    PrintToA4Pdf(pdf, dir.filePath("sheet.pdf"));
    TTeePrinter tee(pdf);
    for (const Method &m : {Llansteffan, Kalymnos}) {
        SCOPED_TRACE(m.name);
        Use(m);
        Picture.Recorder.Calls.clear();
        Card.Comp->Show();
        const auto shown = SheetEntries(Picture.Recorder);
        ASSERT_GT(shown.size(), 400u);

        for (TPrinter *P : std::initializer_list<TPrinter *>{&Paper, &tee}) {
            const bool isPdf = P == &tee;
            SCOPED_TRACE(isPdf ? "A4 PDF" : "recording printer");
            SetPrinter(P);
            P->SetOrientation(TPrinterOrientation::poLandscape);
            TRecordingCanvas &C = isPdf ? static_cast<TRecordingCanvas &>(tee.Recorder) : Paper.Recorder;
            C.Calls.clear();
            Card.Comp->Print();
            EXPECT_EQ(SheetEntries(C, P->PageWidth(), P->PageHeight()), shown);
            EXPECT_EQ(TextsOffThePage(C, P->PageWidth(), P->PageHeight()), 0);
            // Some column goes on in the next: a lead's label more than once on a sheet.
            EXPECT_GT(RepeatedLabels(C), 0);
        }
        SetPrinter(&Paper);
    }
}

// ---------------------------------------------------------------------------------------
// A render for a person to look at

TEST_F(CompTest, RenderOfCambridgeMajor)
{
    Use(CambridgeMajor);
    TImagePicture pic;
    pic.ClientW = 1000;
    pic.ClientH = 700;
    Card.Image = &pic;
    Card.Comp->Show();
    const QImage shown = pic.ShownImage();
    ASSERT_EQ(shown.width(), 1000);
    ASSERT_GT(shown.height(), 300);
    int ink = 0;
    for (int y = 0; y < shown.height(); y += 2)
        for (int x = 0; x < shown.width(); x += 2)
            if ((shown.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) ++ink;
    EXPECT_GT(ink, 1000);
    EXPECT_TRUE(shown.save(QDir(ORVANE_RENDER_DIR).filePath("comp-cambridge-surprise-major.png")));
    Card.Image = &Picture;
}

} // namespace
