// The Inter-Method Falseness sheet on a recording canvas: Cambridge against Yorkshire Surprise
// Major against the small model and by hand (the two share their first and last rows of every
// lead), a method against itself beside its Composition Sheet, the notation and labels, the
// options, a second method that cannot be used, printing; and a render to PNG.
#include <QDir>
#include <QImage>
#include <QTabWidget>
#include <QWidget>

#include <map>

#include <gtest/gtest.h>

#include "RecordingView.h"
#include "A_Funcs.h"
#include "C_BellCard.h"
#include "C_BellComp.h"
#include "C_BellFCH.h"
#include "C_BellIntMeth.h"
#include "C_BellOptions.h"
#include "C_BellRolls.h"
#include "CanvasRecording.h"
#include "PictureImage.h"
#include "SheetColumns.h"
#include "StatusLine.h"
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
const Method CambridgeMajor = {8, "Cambridge Surprise Major", "x38x14x1258x36x14x58x16x78 LH12"};
const Method YorkshireMajor = {8, "Yorkshire Surprise Major", "x38x14x58x16x12x38x14x78 LH12"};
const Method PlainBobMaximus = {12, "Plain Bob Maximus", "x1Tx1Tx1Tx1Tx1Tx1T LH12"};
const Method PlainBobRoyal = {10, "Plain Bob Royal", "x10x10x10x10x10 LH12"};
const Method Llansteffan = {7, "Llansteffan Treble Place Triples", "5.127.5.1.5.127.5.3.5.127.5.123.5.147 LH127"};
const Method Kalymnos = {8, "Kalymnos Alliance Major", "-58-14.56.38.16.58-36-14.38.16.34.58-14-18 LH18"};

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

std::vector<Drawn> DrawnTexts(const TRecordingCanvas &C, int Job = 0)
{
    std::vector<Drawn> out;
    for (const auto &c : C.Calls)
        if (c.Kind == TCanvasCall::ckTextOut && (Job == 0 || c.Job == Job)) out.push_back({c.X1, c.Y1, c.Text, c.Font.Style});
    return out;
}

// The entries drawn in the column at x, by the block title above them.
std::map<std::string, Texts> Column(const std::vector<Drawn> &T, int x, int bodyY)
{
    std::map<std::string, Texts> out;
    std::string block;
    for (const auto &d : T) {
        if (d.x != x || d.y < bodyY) continue;
        if (d.style == fsUnderline) block = d.text;
        else if (d.text == " (Even)" || d.text == " (Odd)") block += d.text;
        else if (d.style == 0) out[block].push_back(d.text);
    }
    return out;
}

class IntMethTest : public RecordingViewTest {
protected:
    void SetUp() override
    {
        RecordingViewTest::SetUp();
        for (int k = 1; k <= 2; ++k) {
            Cards[static_cast<size_t>(k)] = std::make_unique<TBellCard>();
            Cards[static_cast<size_t>(k)]->CreateParts();
        }
        Card().Image = &Picture;
        Picture.ClientW = 800;
        CurrentCard = 1;
        SecondCard = 2;
    }
    void TearDown() override
    {
        for (auto &c : Cards) c.reset();
        CurrentCard = SecondCard = 0;
        RecordingViewTest::TearDown();
    }

    TBellCard &Card(int k = 1) { return *Cards[static_cast<size_t>(k)]; }

    void Use(int k, const Method &M)
    {
        TBellStore &S = *Card(k).Store;
        S.Bells = M.bells;
        S.Name = M.name;
        S.Notation = M.places;
        S.Build();
        ASSERT_GT(S.LeadLength, 0) << M.name;
    }
};

// ---------------------------------------------------------------------------------------
// Cambridge against Yorkshire

TEST_F(IntMethTest, CambridgeAgainstYorkshireFollowsTheModel)
{
    Use(1, CambridgeMajor);
    Use(2, YorkshireMajor);
    Card().IntMeth->Show();
    const TBellStore &A = *Card(1).Store, &B = *Card(2).Store;

    // Blocks with the maxima over the leads; no roll-ups, the even block on line 3.
    std::vector<SheetModel::Fch> f;
    size_t E = 0, O = 0, SE = 0;
    for (int k = 1; k <= 7; ++k) {
        f.push_back(SheetModel::FalseHeads(A, B, k, false));
        E = std::max(E, f.back().In.size());
        O = std::max(O, f.back().Out.size());
        SE = std::max(SE, f.back().SplitIn.size());
    }
    std::vector<Drawn> want = {{10, 10, "Plain Course of Cambridge Surprise Major", fsBold},
                               {10, 32, "Against FCH's of Yorkshire Surprise Major", fsBold}};
    for (int k = 1; k <= 7; ++k) {
        const int x = 10 + 84 * (k - 1);
        const auto &l = f[static_cast<size_t>(k - 1)];
        auto block = [&](int line, const char *t1, const char *t2, const Texts &e) {
            want.push_back({x, 74 + 16 * line++, t1, fsUnderline});
            if (t2) want.push_back({x, 74 + 16 * line++, t2, 0});
            for (const auto &s : e) want.push_back({x, 74 + 16 * line++, s, 0});
        };
        want.push_back({x, 74, "(Lead " + std::to_string(k) + ")", fsBold});
        want.push_back({x, 90, A.RowText((k - 1) * 32), fsBold | fsUnderline});
        const int e = static_cast<int>(E), o = static_cast<int>(O), se = static_cast<int>(SE);
        block(3, "Even FCH", nullptr, l.In);
        block(5 + e, "Odd FCH", nullptr, l.Out);
        block(7 + e + o, "Split FCH", " (Even)", l.SplitIn);
        block(10 + e + o + se, "Split FCH", " (Odd)", l.SplitOut);
    }
    EXPECT_EQ(DrawnTexts(Picture.Recorder), want);
    EXPECT_EQ(Status.Shown, (Texts{" Getting Inter-method Falseness...", ""}));
}

TEST_F(IntMethTest, CambridgeAndYorkshireShareTheRowsRoundEachLeadHead)
{
    // Both start every lead with -38-14- and end it with -14-38- and the same lead head, so
    // each lead of Cambridge is false against the same lead of Yorkshire in the plain course
    // itself: course head 23456 in that lead.
    Use(1, CambridgeMajor);
    Use(2, YorkshireMajor);
    Card().IntMeth->Show();
    const auto t = DrawnTexts(Picture.Recorder);
    for (int k = 1; k <= 7; ++k) {
        const auto col = Column(t, 10 + 84 * (k - 1), 74);
        const Texts &even = col.count("Even FCH") ? col.at("Even FCH") : Texts{};
        EXPECT_NE(std::find(even.begin(), even.end(), "L" + std::to_string(k) + "-23456"), even.end()) << k;
    }
    // No roll-ups, and the shared roll-up finder is left alone.
    for (const auto &d : t) EXPECT_NE(d.text, "Roll Ups");
    EXPECT_EQ(BellRolls->RollCount, 0);
}

// ---------------------------------------------------------------------------------------
// A method against itself

TEST_F(IntMethTest, AgainstItselfItIsTheCompositionSheetWithoutRollUps)
{
    Use(1, CambridgeMajor);
    SecondCard = 1;
    for (bool old : {false, true}) {
        SCOPED_TRACE(old);
        // The card's old-notation option changes the Composition Sheet only.
        Card().Options->OV2Notation = old;
        Picture.Recorder.Calls.clear();
        Card().IntMeth->Show();
        const auto sheet = DrawnTexts(Picture.Recorder);
        Card().Options->OV2Notation = false;
        Picture.Recorder.Calls.clear();
        Card().Comp->Show();
        const auto comp = DrawnTexts(Picture.Recorder);
        for (int k = 1; k <= 7; ++k) {
            const int x = 10 + 84 * (k - 1);
            auto a = Column(sheet, x, 74), b = Column(comp, x, 74);
            b.erase("Roll Ups");
            EXPECT_EQ(a, b) << k;
            EXPECT_FALSE(a.empty());
            for (const auto &[block, entries] : a)
                for (const auto &e : entries) EXPECT_EQ(e.rfind("L", 0), 0u) << e;
        }
    }
}

TEST_F(IntMethTest, SplitTenorBlocksWithoutTheOddOnes)
{
    Use(1, CambridgeMajor);
    Use(2, YorkshireMajor);
    Card().Options->OddFCH = false;
    Card().Options->SplitTenorFCH = true;
    // The options of the card that shows the sheet decide, not those of the second card.
    Card(2).Options->OddFCH = true;
    Card().IntMeth->Show();
    Texts titles;
    for (const auto &d : DrawnTexts(Picture.Recorder))
        if (d.x == 10 && d.y >= 74 && d.style != fsBold && d.style != (fsBold | fsUnderline) &&
            (d.style == fsUnderline || d.text[0] == ' '))
            titles.push_back(d.text);
    EXPECT_EQ(titles, (Texts{"Even FCH", "Split FCH", " (Even)"}));
}

TEST_F(IntMethTest, TheSecondMethodsCourseDecidesTheLabelWidth)
{
    // Plain Bob Royal has 9 leads, Plain Bob Maximus 11: against a Maximus method the labels
    // have two figures; against the Royal itself one.
    const Method OneLead = {12, "Little Twelve", "x"};
    Use(1, OneLead);
    Use(2, PlainBobMaximus);
    ASSERT_LT(Card(1).Store->LeadsInCourse(), 10);
    Card().IntMeth->Show();
    auto entries = Column(DrawnTexts(Picture.Recorder), 10, 74);
    ASSERT_FALSE(entries["Even FCH"].empty());
    EXPECT_EQ(entries["Even FCH"][0], "L01-23456"); // rounds is the first row of both
    for (const auto &[block, list] : entries)
        for (const auto &e : list) EXPECT_EQ(e[3], '-') << e;

    Use(1, PlainBobRoyal);
    SecondCard = 1;
    Picture.Recorder.Calls.clear();
    Card().IntMeth->Show();
    for (const auto &d : DrawnTexts(Picture.Recorder)) {
        if (d.style == 0 && d.text.rfind("L", 0) == 0) {
            EXPECT_EQ(d.text[2], '-') << d.text;
        }
    }
}

// ---------------------------------------------------------------------------------------
// A second method that cannot be used

TEST_F(IntMethTest, ASecondCardThatCannotBeUsedDrawsOnlyANote)
{
    Use(1, CambridgeMajor);
    Use(2, PlainBobRoyal);
    Cards[3] = std::make_unique<TBellCard>();
    Cards[3]->CreateParts(); // never built
    const struct {
        const char *what;
        int second;
    } cases[] = {
        {"none chosen", 0}, {"above the cards", 6}, {"below the cards", -1},
        {"another stage", 2}, {"not built", 3}, {"no card", 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SecondCard = c.second;
        Picture.Recorder.Calls.clear();
        Card().IntMeth->Show();
        const auto t = DrawnTexts(Picture.Recorder);
        ASSERT_EQ(t.size(), 1u);
        EXPECT_EQ(t[0].text, TBellIntMeth::NoSecondMethodText);
        EXPECT_EQ(Picture.Height(), 600);
        // Printing it prints nothing and says why.
        const size_t jobs = Paper.JobTitles.size();
        EXPECT_THROW(Card().IntMeth->Print(), std::runtime_error);
        EXPECT_EQ(Paper.JobTitles.size(), jobs);
    }
}

TEST_F(IntMethTest, ACardWhosePageIsClosedIsNotUsed)
{
    Use(1, CambridgeMajor);
    Use(2, YorkshireMajor);
    QTabWidget tabs;
    QWidget page1, page2;
    tabs.addTab(&page1, "one");
    tabs.addTab(&page2, "two");
    Card(1).TabSheet = &page1;
    Card(2).TabSheet = &page2;
    // A closed card keeps its method until another comes onto it; only its tab says.
    tabs.setTabVisible(1, false);
    Card().IntMeth->Show();
    auto t = DrawnTexts(Picture.Recorder);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].text, TBellIntMeth::NoSecondMethodText);

    tabs.setTabVisible(1, true);
    Picture.Recorder.Calls.clear();
    Card().IntMeth->Show();
    t = DrawnTexts(Picture.Recorder);
    ASSERT_GT(t.size(), 2u);
    EXPECT_EQ(t[1].text, "Against FCH's of Yorkshire Surprise Major");
    Card(1).TabSheet = Card(2).TabSheet = nullptr;
}

// Blocks taller than a landscape page go on in the next column, on a sheet of one page (only
// the even block) and of several: every entry of the screen's sheet is on paper once.
TEST_F(IntMethTest, BlocksTallerThanALandscapePageGoOnInTheNextColumn)
{
    const struct {
        Method m;
        bool odd;
    } cases[] = {{Llansteffan, false}, {Llansteffan, true}, {Kalymnos, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.m.name) + (c.odd ? "" : ", even only"));
        Use(1, c.m);
        Use(2, c.m);
        Card().Options->OddFCH = c.odd;
        Picture.Recorder.Calls.clear();
        Card().IntMeth->Show();
        const auto shown = SheetEntries(Picture.Recorder);
        ASSERT_GT(shown.size(), 200u);
        Paper.Orient = TPrinterOrientation::poLandscape;
        Paper.Recorder.Calls.clear();
        Card().IntMeth->Print();
        EXPECT_EQ(SheetEntries(Paper.Recorder, Paper.PageWidth(), Paper.PageHeight()), shown);
        EXPECT_EQ(TextsOffThePage(Paper.Recorder, Paper.PageWidth(), Paper.PageHeight()), 0);
        EXPECT_GT(RepeatedLabels(Paper.Recorder), 0);
    }
}

// ---------------------------------------------------------------------------------------
// Printing and a render

TEST_F(IntMethTest, PrintsOneJobPerCopy)
{
    Use(1, CambridgeMajor);
    Use(2, YorkshireMajor);
    Card().Options->Copies = 2;
    Card().IntMeth->Print();
    EXPECT_EQ(Paper.JobTitles, (Texts{"Cambridge Surprise Major", "Cambridge Surprise Major"}));
    const auto one = DrawnTexts(Paper.Recorder, 1);
    EXPECT_EQ(one.size(), DrawnTexts(Paper.Recorder, 2).size());
    ASSERT_GT(one.size(), 2u);
    EXPECT_EQ(one[0].text, "Plain Course of Cambridge Surprise Major");
    EXPECT_EQ(one[2].text, "(Lead 1)");
    EXPECT_EQ(one[2].y, 294);
    EXPECT_TRUE(Picture.Recorder.Calls.empty());
}

TEST_F(IntMethTest, RenderOfCambridgeAgainstYorkshire)
{
    Use(1, CambridgeMajor);
    Use(2, YorkshireMajor);
    TImagePicture pic;
    pic.ClientW = 1000;
    pic.ClientH = 700;
    Card().Image = &pic;
    Card().IntMeth->Show();
    const QImage shown = pic.ShownImage();
    ASSERT_EQ(shown.width(), 1000);
    ASSERT_GT(shown.height(), 200);
    EXPECT_TRUE(shown.save(QDir(ORVANE_RENDER_DIR).filePath("intmeth-cambridge-against-yorkshire.png")));
    Card().Image = &Picture;
}

} // namespace
