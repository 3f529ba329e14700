// The Method Diagram on a recording canvas: the layout figures of a few stages and sizes, the
// leads drawn, the blue lines, colour, the bob and single panels, continuous mode, posters and
// pages, the status texts; the printer path into a real PDF file; and two renders to PNG for a
// person to look at.
//
// The expected layouts are worked by hand from the recording canvas's metric (a character is
// Size x 3/4 pixels wide, a text Size x 3/2 + 1 high, at 96 dots an inch), on a picture whose
// scroll box is 1000 x 600 on a 1280 x 1024 screen. For Cambridge Surprise Major at the normal
// size, for instance: 7 leads and the bob make 8 panels of 10 columns, so a column is
// (1000 - 10) / 80 = 12 wide; 10 points is the largest font whose "8" (7 wide) leaves room
// (7 x 1.5 < 12) and whose lead of 33 rows at 14 (16 x 0.9) fits the height; the title ends at
// y 49 (14-point name 22 high, +11, notation 16 high), and the first row sits a gap (40) less a
// row lower, at 75.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <stdexcept>

#include <gtest/gtest.h>

#include "PdfWithNoFile.h"
#include "RecordingView.h"
#include "A_Funcs.h"
#include "C_BellCard.h"
#include "CanvasRecording.h"
#include "DiagramMethod.h"
#include "PassingPrinter.h"
#include "PictureImage.h"
#include "PrinterQt.h"
#include "StatusLine.h"

#ifndef ORVANE_RENDER_DIR
#define ORVANE_RENDER_DIR "."
#endif

namespace {

const MethodDef StedmanTriples = {7, "Stedman Triples", "3.1.7.3.1.3 LH1"};
const MethodDef CambridgeMaximus = {12, "Cambridge Surprise Maximus", "-3T-14-125T-36-147T-58-169T-70-18-9T-10-ET LH12"};
const MethodDef CambridgeSixteen = {16, "Cambridge Surprise Sixteen",
                                    "-3D-14-125D-36-147D-58-169D-70-18ED-9T-10AD-EB-1T-AD-1B-CD LH12"};
const MethodDef PlainBobMinimus = {4, "Plain Bob Minimus", "-14-14 LH12"};
// Sixteen changes whose lead head takes more than 125 leads to come round: the course stops at
// 2000 rows.
const MethodDef Truncated16 = {16, "Long Course Sixteen",
                               "16ETCD.AB.349T.78.38.7B.7TAD.145B.78CD.7B.CD.9D.149B-1D.9TCD"};

std::vector<TCanvasCall> TextsOnly(const std::vector<TCanvasCall> &Calls)
{
    std::vector<TCanvasCall> out;
    for (const auto &c : Calls)
        if (c.Kind == TCanvasCall::ckTextOut) out.push_back(c);
    return out;
}

// The index (among the texts) of the first run of single symbols spelling Row, or -1.
int RowAt(const std::vector<TCanvasCall> &Texts, const std::string &Row, size_t From = 0)
{
    for (size_t i = From; i + Row.size() <= Texts.size(); ++i) {
        bool all = true;
        for (size_t k = 0; k < Row.size() && all; ++k) all = Texts[i + k].Text == std::string(1, Row[k]);
        if (all) return static_cast<int>(i);
    }
    return -1;
}

int IndexOfText(const std::vector<TCanvasCall> &Texts, const std::string &Text)
{
    for (size_t i = 0; i < Texts.size(); ++i)
        if (Texts[i].Text == Text) return static_cast<int>(i);
    return -1;
}

// A plain lead's caption: the blue bell's starting place in brackets (the title's notation is
// bracketed too, but is no number).
bool IsCaption(const std::string &T)
{
    if (T.size() < 3 || T.front() != '(' || T.back() != ')') return false;
    return std::all_of(T.begin() + 1, T.end() - 1, [](char c) { return c >= '0' && c <= '9'; });
}

// A bell's path segment: not level, or a dot. The lead-end rules are the level lines.
bool IsPathSegment(const TCanvasCall &C)
{
    return C.Kind == TCanvasCall::ckLineTo && C.Y1 != C.Y2;
}

std::string ReadFile(const QString &Path)
{
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
}

int PdfPages(const std::string &Pdf)
{
    int n = 0;
    for (size_t i = Pdf.find("/Type /Page"); i != std::string::npos; i = Pdf.find("/Type /Page", i + 1))
        if (i + 11 < Pdf.size() && Pdf[i + 11] != 's') ++n;
    return n;
}

// The document title of a PDF file written by Qt: UTF-16 after a byte-order mark.
std::string PdfTitle(const std::string &Pdf)
{
    const size_t at = Pdf.find("/Title (\xfe\xff");
    if (at == std::string::npos) return {};
    std::string title;
    for (size_t i = at + 10; i + 1 < Pdf.size() && Pdf[i] != ')'; i += 2) title += Pdf[i + 1];
    return title;
}

// Passes a job on to the real printer and counts what the view asks of it.
class CountingPrinter : public TPassingPrinter {
public:
    using TPassingPrinter::TPassingPrinter;
    int Begun = 0, Ended = 0, NewPages = 0;
    std::vector<std::string> Titles;

    bool BeginDoc() override
    {
        const bool ok = Real.BeginDoc();
        if (ok) {
            ++Begun;
            Titles.push_back(Real.Title());
        }
        return ok;
    }
    void NewPage() override
    {
        ++NewPages;
        Real.NewPage();
    }
    bool EndDoc() override
    {
        ++Ended;
        return Real.EndDoc();
    }
};

class DrawTest : public RecordingCardTest {
protected:
    void SetUp() override
    {
        RecordingCardTest::SetUp();
        Picture.ScreenW = 1280;
        Picture.ScreenH = 1024;
    }

    void Method(const MethodDef &M)
    {
        BuildWithCalls(Store(), M);
    }

    std::vector<TCanvasCall> ScreenTexts() const { return TextsOnly(Picture.Recorder.Calls); }
    const std::vector<TCanvasCall> &ScreenCalls() const { return Picture.Recorder.Calls; }
};

// ---------------------------------------------------------------------------------------
// Layout

struct LayoutCase {
    const char *what;
    MethodDef method;
    int size;
    bool fit, title, bob, single;
    // Expected: font of the symbols, column width, row height, first panel's lead-head x and
    // first row y (centres), the first symbol's top-left, the line width, the panels in the
    // first band and the picture's final size.
    int font;
    const char *face;
    int colW, rowH, leftX, topY, symX, symY, lineW, firstBand, finalW, finalH;
};

const LayoutCase Layouts[] = {
    {"Cambridge Major, normal", CambridgeMajor, 1, true, true, true, false,
     10, "Times New Roman", 12, 14, 10, 75, 19, 67, 2, 8, 970, 551},
    // Expanded: half the panels share the width; a second band makes the picture grow by a
    // screen's height.
    {"Stedman Triples, expanded", StedmanTriples, 2, true, true, true, false,
     18, "Times New Roman", 27, 25, 10, 94, 31, 80, 4, 4, 982, 814},
    // Sixteen panels of 18 columns, half of them across: 6 wide, the smallest font, and rows
    // of eight tenths of its height on so many bells.
    {"Cambridge Sixteen, normal", CambridgeSixteen, 1, true, true, true, false,
     6, "Arial", 6, 8, 10, 81, 14, 76, 2, 9, 982, 1161},
    // Fixed on twelve: six panels of 14 across; 9 points would not fit the lead in the height.
    {"Cambridge Maximus, fixed", CambridgeMaximus, 3, true, true, true, false,
     8, "Arial", 11, 11, 10, 78, 18, 72, 2, 6, 934, 1196},
    // On four bells the bob and single take their place in the width but are not drawn.
    {"Plain Bob Minimus, bob and single asked for", PlainBobMinimus, 1, true, true, true, true,
     24, "Times New Roman", 33, 33, 10, 108, 34, 90, 6, 3, 604, 438},
    // No title: the panels start from (10, 10). Not fitted to the screen, the font is limited
    // by the width only.
    {"Cambridge Major, compressed, no title, not fitted", CambridgeMajor, 0, false, false, true, false,
     7, "Arial", 8, 9, 10, 41, 16, 36, 2, 8, 650, 347},
};

TEST_F(DrawTest, LayoutFiguresForStagesAndSizes)
{
    for (const auto &L : Layouts) {
        SCOPED_TRACE(L.what);
        Picture = TRecordingPicture();
        Picture.ClientW = 1000;
        Picture.ClientH = 600;
        Picture.ScreenW = 1280;
        Picture.ScreenH = 1024;
        Method(L.method);
        Opt().Size = L.size;
        Opt().Fit2Screen = L.fit;
        Opt().ShowTitle = L.title;
        Opt().ShowBob = L.bob;
        Opt().ShowSingle = L.single;
        Card.Draw->Show();

        const auto texts = ScreenTexts();
        const int bells = L.method.bells;
        const int first = RowAt(texts, Store().RowText(0));
        ASSERT_GE(first, 0);
        const TCanvasCall &s1 = texts[static_cast<size_t>(first)];
        EXPECT_EQ(s1.Font.Size, L.font);
        EXPECT_EQ(s1.Font.Name, L.face);
        EXPECT_EQ(texts[static_cast<size_t>(first + 1)].X1 - s1.X1, L.colW);
        EXPECT_EQ(texts[static_cast<size_t>(first + bells)].Y1 - s1.Y1, L.rowH);
        EXPECT_EQ(s1.X1, L.symX);
        EXPECT_EQ(s1.Y1, L.symY);

        // The panels of the first band all have their lead heads on that row.
        const auto onRow = std::count_if(texts.begin(), texts.end(), [&](const TCanvasCall &c) { return c.Y1 == s1.Y1; });
        EXPECT_EQ(onRow, L.firstBand * bells);

        // Bell 2's first segment starts at its place in the lead head, a line wide.
        const auto &calls = ScreenCalls();
        const auto seg = std::find_if(calls.begin(), calls.end(), [&](const TCanvasCall &c) {
            return IsPathSegment(c) && c.X1 == L.leftX + 2 * L.colW && c.Y1 == L.topY;
        });
        ASSERT_NE(seg, calls.end());
        EXPECT_EQ(seg->Pen.Width, L.lineW);
        EXPECT_EQ(seg->Y2 - seg->Y1, L.rowH);

        EXPECT_EQ(Picture.Width(), L.finalW);
        EXPECT_EQ(Picture.Height(), L.finalH);

        const bool anyCaption = std::any_of(texts.begin(), texts.end(), [](const TCanvasCall &c) { return IsCaption(c.Text); });
        EXPECT_EQ(anyCaption, L.title);
        EXPECT_EQ(IndexOfText(texts, L.method.name) >= 0, L.title);
        EXPECT_EQ(IndexOfText(texts, "Bob") >= 0, L.bob && bells > 4);
        EXPECT_EQ(IndexOfText(texts, "Single") >= 0, L.single && bells > 4);
    }
}

TEST_F(DrawTest, TheLeadToShowIsDrawnAloneAtTheWholeCoursesColumnWidth)
{
    Method(CambridgeMajor);
    Opt().LeadToShow = 3;
    Card.Draw->Show();
    auto texts = ScreenTexts();
    std::vector<std::string> captions;
    for (const auto &c : texts)
        if (IsCaption(c.Text)) captions.push_back(c.Text);
    // The caption is the place the blue bell (2) starts lead 3 in.
    const std::string head = Store().RowText(2 * Store().LeadLength);
    ASSERT_EQ(captions.size(), 1u);
    EXPECT_EQ(captions[0], "(" + std::to_string(head.find('2') + 1) + ")");
    const int at = RowAt(texts, head);
    ASSERT_GE(at, 0);
    EXPECT_EQ(texts[static_cast<size_t>(at)].X1, 19); // the first panel's place
    EXPECT_EQ(texts[static_cast<size_t>(at + 1)].X1 - texts[static_cast<size_t>(at)].X1, 12);
    EXPECT_LT(RowAt(texts, Store().RowText(0)), 0); // lead 1 is not drawn
    EXPECT_GE(IndexOfText(texts, "Bob"), 0);

    // A lead beyond the course: no plain lead, the extra panels still drawn, from the left.
    Picture.Recorder.Calls.clear();
    Opt().LeadToShow = 8;
    Opt().ShowGrid = true;
    Card.Draw->Show();
    texts = ScreenTexts();
    EXPECT_TRUE(std::none_of(texts.begin(), texts.end(), [](const TCanvasCall &c) { return IsCaption(c.Text); }));
    const int grid = IndexOfText(texts, "Grid");
    ASSERT_GE(grid, 0);
    EXPECT_GE(IndexOfText(texts, "Bob"), 0);
    // The grid heads the picture, where lead 1 would have stood; with the grid nine panels
    // share the width, so a column is 990 / 90 = 11.
    EXPECT_EQ(texts[static_cast<size_t>(grid + 1)].X1, 10 + 11 - 3);
}

TEST_F(DrawTest, BlueBellsAreKeptToTheStageInTheCardsOptions)
{
    const struct {
        int bells, blue1, blue2, wantBlue1, wantBlue2;
    } cases[] = {
        {8, 2, 10, 2, 7}, // the second line stops one below the tenor
        {8, 2, 8, 2, 8},  // the tenor itself is kept
        {8, 12, 0, 8, 0},
        {6, 7, 7, 6, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.bells) + " bells, " + std::to_string(c.blue1) + "/" + std::to_string(c.blue2));
        Method(c.bells == 8 ? CambridgeMajor : MethodDef{6, "Plain Bob Minor", "-16-16-16 LH12"});
        Opt().BlueBell1 = c.blue1;
        Opt().BlueBell2 = c.blue2;
        Card.Draw->Show();
        EXPECT_EQ(Opt().BlueBell1, c.wantBlue1);
        EXPECT_EQ(Opt().BlueBell2, c.wantBlue2);
    }
}

// The colour of the first segment of each bell's path in the first lead (from its place in
// rounds, at the first row).
std::vector<TColor> FirstSegmentColours(const std::vector<TCanvasCall> &Calls, int Bells, int LeftX, int ColW, int TopY)
{
    std::vector<TColor> out(static_cast<size_t>(Bells + 1), 0xFFFFFFFF);
    for (const auto &c : Calls) {
        if (!IsPathSegment(c) || c.Y1 != TopY) continue;
        for (int b = 1; b <= Bells; ++b)
            if (c.X1 == LeftX + b * ColW && out[static_cast<size_t>(b)] == 0xFFFFFFFF) out[static_cast<size_t>(b)] = c.Pen.Color;
    }
    return out;
}

TEST_F(DrawTest, LineColoursOfThePlainLeads)
{
    const TColor none = 0xFFFFFFFF;
    const struct {
        const char *what;
        int blue1, blue2;
        bool colour;
        TColor treble, bell2, bell3, bell7;
        int trebleWidth;
    } cases[] = {
        {"treble red, first blue line blue, second green", 2, 7, true, clRed, clBlue, none, clGreen, 1},
        {"a blue line on the treble is blue and full width", 1, 0, true, clBlue, none, none, none, 2},
        {"two blue lines on one bell are green", 3, 3, true, clRed, none, clGreen, none, 1},
        {"without colour every line is black", 2, 7, false, clBlack, clBlack, none, clBlack, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Picture.Recorder.Calls.clear();
        Method(CambridgeMajor);
        Opt().BlueBell1 = c.blue1;
        Opt().BlueBell2 = c.blue2;
        Opt().Colour = c.colour;
        Card.Draw->Show();
        const auto col = FirstSegmentColours(ScreenCalls(), 8, 10, 12, 75);
        EXPECT_EQ(col[1], c.treble);
        EXPECT_EQ(col[2], c.bell2);
        EXPECT_EQ(col[3], c.bell3);
        EXPECT_EQ(col[7], c.bell7);
        for (const auto &k : ScreenCalls())
            if (IsPathSegment(k) && k.Y1 == 75 && k.X1 == 22) {
                EXPECT_EQ(k.Pen.Width, c.trebleWidth);
            }
    }
}

TEST_F(DrawTest, ColourOffDrawsEveryLineBlackOnTheScreenAndOnPaper)
{
    const struct {
        const char *what;
        bool print, colour, printColour, anyColour;
    } cases[] = {
        {"screen in colour", false, true, true, true},
        {"screen, colour off", false, false, true, false},
        {"paper, colour printer off", true, true, false, false},
        {"paper, colour off", true, false, true, false},
        {"paper in colour", true, true, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Picture.Recorder.Calls.clear();
        Paper.Recorder.Calls.clear();
        Method(CambridgeMajor);
        Opt().ShowGrid = true;
        Opt().ShowSingle = true;
        Opt().BlueBell2 = 5;
        Opt().Colour = c.colour;
        Opt().PrintColour = c.printColour;
        if (c.print) Card.Draw->Print();
        else Card.Draw->Show();
        const auto &calls = c.print ? Paper.Recorder.Calls : Picture.Recorder.Calls;
        int lines = 0, coloured = 0;
        for (const auto &k : calls) {
            if (k.Kind != TCanvasCall::ckLineTo) continue;
            ++lines;
            if (k.Pen.Color != clBlack) ++coloured;
        }
        EXPECT_GT(lines, 500);
        EXPECT_EQ(coloured > 0, c.anyColour);
    }
}

TEST_F(DrawTest, TheGridBobAndSinglePanelsUseTheFixedColoursAndStartHalfALeadFromTheEnd)
{
    for (const MethodDef &M : {CambridgeMajor, Truncated16}) {
        SCOPED_TRACE(M.name);
        Picture.Recorder.Calls.clear();
        Method(M);
        Opt().ShowSingle = true;
        Opt().ShowGrid = M.bells == 8;
        Store().BobLines = "2";
        Store().SingleLines = "9"; // a bell above the stage on eight draws nothing
        Card.Draw->Show();
        const int leadLen = Store().LeadLength;
        const int rows = Store().RowCount;
        EXPECT_EQ(Store().Truncated, M.bells == 16);
        const auto texts = ScreenTexts();

        // Every whole lead generated is drawn, then the extras.
        const auto captions = std::count_if(texts.begin(), texts.end(), [](const TCanvasCall &c) { return IsCaption(c.Text); });
        EXPECT_EQ(captions, rows / leadLen);
        for (const char *extra : {"Bob", "Single"}) {
            const int at = IndexOfText(texts, extra);
            ASSERT_GE(at, 0) << extra;
            EXPECT_EQ(RowAt(texts, Store().RowText(rows - leadLen / 2), static_cast<size_t>(at)), at + 1) << extra;
        }

        // The paths of the extra panels: the treble and the bob's line in their fixed colours;
        // the single's "9" on eight bells adds nothing to its treble.
        const auto &calls = ScreenCalls();
        const auto bobAt = std::find_if(calls.begin(), calls.end(), [](const TCanvasCall &c) { return c.Text == "Bob"; });
        const auto singleAt = std::find_if(calls.begin(), calls.end(), [](const TCanvasCall &c) { return c.Text == "Single"; });
        int bobRed = 0, bobBlue = 0, singleSegments = 0;
        for (auto k = bobAt; k != singleAt; ++k) {
            if (!IsPathSegment(*k)) continue;
            if (k->Pen.Color == clRed) ++bobRed;
            if (k->Pen.Color == clBlue) ++bobBlue;
        }
        for (auto k = singleAt; k != calls.end(); ++k)
            if (IsPathSegment(*k)) ++singleSegments;
        EXPECT_EQ(bobRed, leadLen);
        EXPECT_EQ(bobBlue, leadLen);
        EXPECT_EQ(singleSegments, M.bells == 8 ? leadLen : 2 * leadLen);

        if (M.bells == 8) {
            // The grid draws every bell's path in its colour from the table, e.g. 5 maroon, 8 navy.
            const auto gridAt = std::find_if(calls.begin(), calls.end(), [](const TCanvasCall &c) { return c.Text == "Grid"; });
            std::vector<TColor> gridColours;
            for (auto k = gridAt; k != bobAt && gridColours.size() < 8; ++k)
                if (IsPathSegment(*k)) gridColours.push_back(k->Pen.Color);
            const std::vector<TColor> want = {clRed, clBlue, clGreen, clFuchsia, clMaroon, clBlack, clTeal, clNavy};
            EXPECT_EQ(gridColours, want);
        }
    }
}

TEST_F(DrawTest, StatusTextsAreShownAsTheyAreSetAndClearedAtTheEnd)
{
    Method(StedmanTriples);
    Opt().ShowGrid = true;
    Opt().ShowSingle = true;
    Card.Draw->Show();
    std::vector<std::string> want;
    for (int k = 1; k <= 7; ++k) want.push_back(" Drawing Lead " + std::to_string(k) + "...");
    for (const char *t : {" Drawing method grid ...", " Drawing Bob ...", " Drawing Single ...", ""}) want.push_back(t);
    EXPECT_EQ(Status.Texts, want);
    EXPECT_EQ(Status.Shown, want);
    // The picture is shown after the white, the title and every panel.
    EXPECT_EQ(Picture.Repaints, 2 + 7 + 3);
}

TEST_F(DrawTest, ContinuousPanelsRunDownColumnsAndShareTheirJoiningRows)
{
    Method(CambridgeMajor);
    Picture.ScreenH = 768; // columns 1920 high
    Opt().Continuous = true;
    Opt().ShowTitle = false;
    Card.Draw->Show();
    // Worked as in the normal layout: 10 points, columns 12, rows 14, a lead 32 x 14 = 448
    // high; the first row's centre at 10 + 14 / 2 = 17. Four leads to a column, then leads 5
    // to 7 from x 130; the bob heads a third column one gap (40) less a row below the top.
    const auto texts = ScreenTexts();
    EXPECT_TRUE(std::none_of(texts.begin(), texts.end(), [](const TCanvasCall &c) { return IsCaption(c.Text); }));
    EXPECT_LT(IndexOfText(texts, CambridgeMajor.name), 0);
    const int first = RowAt(texts, Store().RowText(0));
    ASSERT_GE(first, 0);
    EXPECT_EQ(texts[static_cast<size_t>(first)].X1, 19);
    EXPECT_EQ(texts[static_cast<size_t>(first)].Y1, 17 - 8);

    // Only the lead at the top of a column writes its lead head; the lead ends below are
    // written once, by the lead above.
    auto onRow = [&](int y) { return std::count_if(texts.begin(), texts.end(), [&](const TCanvasCall &c) { return c.Y1 == y; }); };
    EXPECT_EQ(onRow(17 - 8), 2 * 8);             // leads 1 and 5
    EXPECT_EQ(onRow(17 + 448 - 8), 2 * 8);       // lead 1's last row, lead 5's last row
    // Lead 4 ends on lead 5's lead head; lead 5 writes it again at the top of its column.
    const int lead4End = RowAt(texts, Store().RowText(4 * 32));
    ASSERT_GE(lead4End, 0);
    const int lead5 = RowAt(texts, Store().RowText(4 * 32), static_cast<size_t>(lead4End + 1));
    ASSERT_GE(lead5, 0);
    EXPECT_EQ(texts[static_cast<size_t>(lead5)].X1, 130 + 12 - 3);
    const int bob = IndexOfText(texts, "Bob");
    ASSERT_GE(bob, 0);
    EXPECT_EQ(texts[static_cast<size_t>(bob + 1)].X1, 250 + 12 - 3);
    EXPECT_EQ(texts[static_cast<size_t>(bob + 1)].Y1, 17 - 14 + 40 - 8);

    EXPECT_EQ(Picture.Width(), 370);
    EXPECT_EQ(Picture.Height(), 17 + 4 * 448 + 14);
    EXPECT_EQ(Picture.BitmapHeight(), 1920);
}

TEST_F(DrawTest, AContinuousTitleRunsDownTheLeftEdge)
{
    Method(StedmanTriples);
    Opt().Continuous = true;
    Card.Draw->Show();
    // 8 points: "W" 6 wide and 13 high, so the letters stand at x 9, one a line.
    const auto texts = ScreenTexts();
    ASSERT_GE(texts.size(), 15u);
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(texts[static_cast<size_t>(i)].Text, std::string(1, StedmanTriples.name[i]));
        EXPECT_EQ(texts[static_cast<size_t>(i)].X1, 9);
        EXPECT_EQ(texts[static_cast<size_t>(i)].Y1, 13 * (i + 1));
    }
    EXPECT_TRUE(std::none_of(texts.begin(), texts.end(), [](const TCanvasCall &c) { return c.Text.find("3.1") != std::string::npos; }));
    // The panels start right of the name, from x 18.
    const int first = RowAt(texts, Store().RowText(0));
    ASSERT_GE(first, 0);
    const int colW = texts[static_cast<size_t>(first + 1)].X1 - texts[static_cast<size_t>(first)].X1;
    EXPECT_EQ(texts[static_cast<size_t>(first)].X1 + texts[static_cast<size_t>(first)].Font.Size * 3 / 4 / 2, 18 + colW);
}

// ---------------------------------------------------------------------------------------
// Drawing a panel

TEST_F(DrawTest, ApplyChangeKeepsPlacesAndSwapsTheRestFromTheFront)
{
    const struct {
        int bells;
        const char *change, *from, *to;
    } cases[] = {
        {5, "", "12345", "21435"},      // a cross on five leaves the fifth
        {6, "14", "123456", "132465"},
        {8, "18", "12345678", "13254768"},
        {8, "", "12345678", "21436587"},
        {7, "7", "1234567", "2143657"},
        {6, "9", "123456", "214365"},   // a symbol above the stage makes no place
    };
    for (const auto &c : cases) {
        Row r{};
        for (int p = 1; p <= c.bells; ++p) r[p] = static_cast<int8_t>(c.from[p - 1] - '0');
        TDrawRec rec;
        rec.Bells = c.bells;
        Card.Draw->ApplyChange(r, c.change, rec);
        std::string got;
        for (int p = 1; p <= c.bells; ++p) got += static_cast<char>('0' + r[p]);
        EXPECT_EQ(got, c.to) << c.bells << " bells, change \"" << c.change << "\"";
    }
}

TEST_F(DrawTest, PanelStylesWriteSymbolsDotsOrOnlyTheLeadHead)
{
    const struct {
        const char *what;
        int style;
        int symbolsPerPanel, dotsPerPanel;
    } cases[] = {
        {"numbers and lines", 0, 8 * 33, 0},
        {"dots and lines", 1, 8, 8 * 32},
        {"framed lines", 2, 8, 0},
        {"just lines", 3, 8, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Picture.Recorder.Calls.clear();
        Method(CambridgeMajor);
        Opt().Numbers = c.style;
        Opt().LeadToShow = 1;
        Opt().ShowBob = false;
        Opt().ShowTitle = false;
        Card.Draw->Show();
        int symbols = 0, dots = 0;
        for (const auto &k : ScreenCalls()) {
            if (k.Kind == TCanvasCall::ckTextOut) ++symbols;
            if (k.Kind == TCanvasCall::ckLineTo && k.X1 == k.X2 && k.Y1 == k.Y2) {
                ++dots;
                // Seven leads, no title: 12 points, so twice the line width (9 - 6) / 3 + 2.
                EXPECT_EQ(k.Pen.Width, 6);
            }
        }
        EXPECT_EQ(symbols, c.symbolsPerPanel);
        EXPECT_EQ(dots, c.dotsPerPanel);
    }
}

TEST_F(DrawTest, TheFramesShadingStaysInsideTheFrame)
{
    const struct {
        int bells;
        const char *places;
        int shaded;
    } cases[] = {
        {7, "1.7", 1}, {8, "-18", 2}, {11, "1.E", 2}, {12, "-1T", 3}, {15, "1.C", 3}, {16, "-1D", 4},
    };
    bool silver = false, gray = false;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.bells) + " bells");
        Picture.Recorder.Calls.clear();
        Method({c.bells, "Plain Hunt", c.places});
        Opt().Numbers = 2;
        Opt().LeadToShow = 1;
        Opt().ShowBob = false;
        Card.Draw->Show();
        const auto &calls = ScreenCalls();
        // The frame is drawn before the panel's first symbol.
        std::vector<TCanvasCall> rules, fills;
        for (const auto &k : calls) {
            if (k.Kind == TCanvasCall::ckTextOut && k.Text.size() == 1) break;
            if (k.Kind == TCanvasCall::ckLineTo) rules.push_back(k);
            if (k.Kind == TCanvasCall::ckFillRect) fills.push_back(k);
        }
        ASSERT_EQ(rules.size(), static_cast<size_t>(c.bells + 1));
        EXPECT_EQ(rules.front().Pen.Color, clBlack);
        EXPECT_EQ(rules.back().Pen.Color, clBlack);
        EXPECT_EQ(rules[1].Pen.Color, clGray);
        ASSERT_EQ(fills.size(), static_cast<size_t>(c.shaded));
        const int colW = rules[1].X1 - rules[0].X1;
        for (size_t i = 0; i < fills.size(); ++i) {
            // Places 4, 8, 12, 16: from the rule on their left, one column wide, inside the frame.
            EXPECT_EQ(fills[i].X1, rules[4 * i + 3].X1);
            EXPECT_EQ(fills[i].X2, fills[i].X1 + colW);
            EXPECT_LE(fills[i].X2, rules.back().X1);
            EXPECT_EQ(fills[i].Brush.Color, fills[i].Font.Size == 6 ? clGray : clSilver);
            (fills[i].Font.Size == 6 ? gray : silver) = true;
        }
        // The brush is left white for the texts that follow.
        EXPECT_EQ(calls.back().Brush.Color, clWhite);
    }
    EXPECT_TRUE(silver);
    EXPECT_TRUE(gray);
}

TEST_F(DrawTest, HandstrokeMarksAndGreyNumbers)
{
    Method(CambridgeMajor);
    Opt().Handstrokes = true;
    Opt().GreyNumbers = true;
    Opt().LeadToShow = 1;
    Card.Draw->Show();
    const auto texts = ScreenTexts();
    int marks = 0;
    for (const auto &t : texts) {
        if (t.Text == "H") {
            ++marks;
            EXPECT_EQ(t.X1, 10 + 9 * 12 - 3);     // in position Bells + 1
            EXPECT_EQ((t.Y1 + 8 - 75) / 14 % 2, 1); // on odd rows
            EXPECT_EQ(t.Font.Color, clGray);
        } else if (IsCaption(t.Text) || t.Text == "Bob" || t.Text == CambridgeMajor.name) {
            EXPECT_EQ(t.Font.Color, clBlack);
        } else if (t.Text.size() == 1 && t.Font.Size == 10) {
            EXPECT_EQ(t.Font.Color, clGray);
        }
    }
    EXPECT_EQ(marks, 16);                       // in the plain lead only, not the bob
    const auto col = FirstSegmentColours(ScreenCalls(), 8, 10, 12, 75);
    EXPECT_EQ(col[1], clRed);
    EXPECT_EQ(col[2], clBlue);
}

TEST_F(DrawTest, TrebleLinesCrossingOnlyAndTheLeadEndRules)
{
    Method(CambridgeMajor);
    Opt().ShowBob = false;
    Opt().Treble = 2;    // crossing only
    Opt().BlueBell1 = 0; // ... but of no bell
    Card.Draw->Show();
    EXPECT_TRUE(std::none_of(ScreenCalls().begin(), ScreenCalls().end(), IsPathSegment));

    // With bell 2, the treble is drawn only where the two change places with each other.
    Picture.Recorder.Calls.clear();
    Opt().BlueBell1 = 2;
    Opt().Treble = 2;
    Opt().LeadToShow = 1;
    Opt().ShowBob = true; // the layout of the normal case: columns 12, rows 14 from y 75
    Card.Draw->Show();
    const auto &calls = ScreenCalls();
    const auto bob = std::find_if(calls.begin(), calls.end(), [](const TCanvasCall &c) { return c.Text == "Bob"; });
    int crossings = 0;
    for (int r = 1; r <= 32; ++r) {
        const std::string a = Store().RowText(r - 1), b = Store().RowText(r);
        const auto t0 = a.find('1'), b0 = a.find('2'), t1 = b.find('1'), b1 = b.find('2');
        if ((t0 + 1 == b0 && t1 == b1 + 1) || (b0 + 1 == t0 && b1 == t1 + 1)) ++crossings;
    }
    int red = 0;
    for (auto k = calls.begin(); k != bob; ++k)
        if (IsPathSegment(*k) && k->Pen.Color == clRed) ++red;
    EXPECT_GT(crossings, 0);
    EXPECT_EQ(red, crossings);

    // The rule under the lead end: between rows 31 and 32, across the eight places (the bob
    // panel has its own at its middle).
    std::vector<TCanvasCall> rules;
    for (const auto &k : calls)
        if (k.Kind == TCanvasCall::ckLineTo && k.Y1 == k.Y2 && k.X1 != k.X2) rules.push_back(k);
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0].Y1, 75 + 31 * 14 + 8 - 1);
    EXPECT_EQ(rules[0].X1, 16);
    EXPECT_EQ(rules[0].X2, 16 + 8 * 12);
    EXPECT_EQ(rules[0].Pen.Width, 1);
    EXPECT_EQ(rules[0].Pen.Color, clBlack);
}

TEST_F(DrawTest, ACallPanelIsRuledAtItsMiddleOnlyWhenItsLeadIsEven)
{
    const struct {
        MethodDef method;
        int rules;
    } cases[] = {
        {CambridgeMajor, 1},
        {{7, "Five Change Triples", "3.1.7.1.5"}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.method.name);
        Picture.Recorder.Calls.clear();
        Method(c.method);
        Opt().LeadToShow = 30000; // beyond any course: no plain lead, only the bob
        Card.Draw->Show();
        const auto &calls = ScreenCalls();
        const auto n = std::count_if(calls.begin(), calls.end(), [](const TCanvasCall &k) {
            return k.Kind == TCanvasCall::ckLineTo && k.Y1 == k.Y2 && k.X1 != k.X2;
        });
        EXPECT_EQ(n, c.rules);
    }
}

// ---------------------------------------------------------------------------------------
// Pictures too large, printing

TEST_F(DrawTest, APictureTooLargeToHaveIsReportedAndWhatWasDrawnIsShown)
{
    Method(StedmanTriples);
    Opt().Size = 2; // two bands: the picture must grow for the second
    Picture.MaxPixels = 1000LL * 1000;
    try {
        Card.Draw->Show();
        FAIL() << "no report";
    } catch (const std::runtime_error &e) {
        EXPECT_NE(std::string(e.what()).find("more than there is memory for"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("1000 by 1624"), std::string::npos) << e.what();
    }
    // The first band (4 leads) stands; the status line is clear.
    EXPECT_EQ(Picture.Width(), 10 + 4 * 243);
    EXPECT_EQ(Picture.Height(), 94 + 325 + 25);
    EXPECT_EQ(Status.Text, "");
    EXPECT_EQ(Status.Shown.back(), "");

    // Not even the first picture: nothing drawn, the picture empty.
    Picture = TRecordingPicture();
    Picture.MaxPixels = 1000;
    EXPECT_THROW(Card.Draw->Show(), std::runtime_error);
    EXPECT_EQ(Picture.Width(), 0);
    EXPECT_TRUE(Picture.Recorder.Of(TCanvasCall::ckTextOut).empty());
}

TEST_F(DrawTest, PrintingMakesOneJobPerCopyWithTheCardsOwnOptions)
{
    Method(CambridgeMajor);
    // Never shown: the view has no options of its own yet, and must take the card's.
    Opt().ShowTitle = false;
    Opt().Copies = 3;
    Paper.Orient = TPrinterOrientation::poLandscape;
    Card.Draw->Print();
    EXPECT_EQ(Paper.JobTitles, std::vector<std::string>(3, CambridgeMajor.name));
    EXPECT_FALSE(Paper.InJob);
    EXPECT_LT(IndexOfText(TextsOnly(Paper.Recorder.Calls), CambridgeMajor.name), 0);
    // Each job sets the orientation afresh and leaves it as it was.
    const std::vector<TPrinterOrientation> toggle = {TPrinterOrientation::poPortrait, TPrinterOrientation::poLandscape,
                                                     TPrinterOrientation::poLandscape};
    ASSERT_EQ(Paper.Orientations.size(), 9u);
    EXPECT_TRUE(std::equal(toggle.begin(), toggle.end(), Paper.Orientations.begin()));
    EXPECT_EQ(Paper.Orient, TPrinterOrientation::poLandscape);
    EXPECT_TRUE(Picture.Recorder.Calls.empty());
    EXPECT_EQ(Status.Text, "");

    Opt().Copies = 0;
    Card.Draw->Print();
    EXPECT_EQ(Paper.JobTitles.size(), 3u);
}

TEST_F(DrawTest, APrintThatCannotBeginIsAFailureNeverDone)
{
    Method(CambridgeMajor);
    Opt().Copies = 3;
    Paper.JobsAllowed = 0;
    try {
        Card.Draw->Print();
        FAIL() << "reported as done";
    } catch (const std::runtime_error &e) {
        EXPECT_NE(std::string(e.what()).find("could not be printed"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("Check the printer"), std::string::npos);
    }
    EXPECT_TRUE(Paper.JobTitles.empty());

    Paper.JobsAllowed = 2; // the third copy fails
    try {
        Card.Draw->Print();
        FAIL() << "reported as done";
    } catch (const std::runtime_error &e) {
        EXPECT_NE(std::string(e.what()).find("Only 2 of the 3 copies were printed."), std::string::npos) << e.what();
    }
    EXPECT_EQ(Paper.JobTitles.size(), 2u);

    SetPrinter(nullptr);
    EXPECT_THROW(Card.Draw->Print(), std::runtime_error);
}

TEST_F(DrawTest, PostersNameTheMethodOnPageOneAndStartEveryPageAlike)
{
    Method(CambridgeMajor);
    Opt().PrintPoster = 2;
    Card.Draw->Print();
    // On 4800 x 6800 at 600 dots an inch: two columns of 228, a lead at 11 points (9 when
    // printed) 93 a row, half a page high, so four panels to a page and two pages. The title
    // at 14 points is written at the width of two blanks (131), y 10.
    ASSERT_EQ(Paper.JobPages, std::vector<int>{2});
    const auto texts = TextsOnly(Paper.Recorder.Calls);
    int names = 0, blanks = 0;
    for (const auto &t : texts) {
        if (t.Text == CambridgeMajor.name) {
            ++names;
            EXPECT_EQ(t.Page, 1);
            EXPECT_EQ(t.X1, 131);
            EXPECT_EQ(t.Y1, 10);
            EXPECT_EQ(t.Font.Style, fsBold);
        }
        if (t.Text == " ") {
            ++blanks;
            EXPECT_EQ(t.Page, 2);
            EXPECT_EQ(t.X1, 131);
        }
    }
    EXPECT_EQ(names, 1);
    EXPECT_EQ(blanks, 1);
    for (int page = 1; page <= 2; ++page) {
        int minX = 1 << 30, minY = 1 << 30, symbols = 0;
        for (const auto &t : texts) {
            if (t.Page != page || t.Text.size() != 1 || t.Font.Size != 9) continue;
            ++symbols;
            minX = std::min(minX, t.X1);
            minY = std::min(minY, t.Y1);
        }
        SCOPED_TRACE(page);
        EXPECT_EQ(symbols, 4 * 8 * 33);
        EXPECT_EQ(minX, 10 + 228 - 21);
        EXPECT_EQ(minY, 376 - 42);
    }
}

TEST_F(DrawTest, PrintingIntoAPdfFileGivesItsPagesTitleAndAJobPerCopy)
{
    QTemporaryDir dir;
    TQtPrinter pdf;
    pdf.Device().setOutputFormat(QPrinter::PdfFormat);
    pdf.Device().setOutputFileName(dir.filePath("diagram.pdf"));
    pdf.SetOrientation(TPrinterOrientation::poPortrait);
    CountingPrinter counting(pdf);
    SetPrinter(&counting);

    Method(CambridgeMajor);
    Opt().PrintPoster = 2;
    Opt().Copies = 2;
    Card.Draw->Print();
    EXPECT_EQ(counting.Begun, 2);
    EXPECT_EQ(counting.Ended, 2);
    EXPECT_EQ(counting.Titles, std::vector<std::string>(2, CambridgeMajor.name));
    // Each copy's job writes the file afresh; it holds the pages of one copy.
    const std::string file = ReadFile(dir.filePath("diagram.pdf"));
    EXPECT_EQ(PdfTitle(file), CambridgeMajor.name);
    EXPECT_GT(counting.NewPages, 0);
    EXPECT_EQ(PdfPages(file), counting.NewPages / 2 + 1);

    // No file to print into: a failure, and the printer is fit for the next job.
    SetPdfWithNoFile(pdf.Device());
    Opt().Copies = 1;
    EXPECT_THROW(Card.Draw->Print(), std::runtime_error);
    pdf.Device().setOutputFileName(dir.filePath("again.pdf"));
    Opt().PrintPoster = 0;
    Card.Draw->Print();
    EXPECT_EQ(PdfPages(ReadFile(dir.filePath("again.pdf"))), 1);
}

// ---------------------------------------------------------------------------------------
// Renders for a person to look at

TEST_F(DrawTest, RendersOfCambridgeMajorAndStedmanTriples)
{
    const struct {
        MethodDef method;
        const char *file;
        int style;
        bool grid;
    } renders[] = {
        {CambridgeMajor, "diagram-cambridge-surprise-major.png", 0, true},
        {StedmanTriples, "diagram-stedman-triples.png", 0, false},
        {CambridgeMajor, "diagram-cambridge-surprise-major-framed.png", 2, false},
    };
    for (const auto &r : renders) {
        SCOPED_TRACE(r.file);
        TImagePicture pic;
        pic.ClientW = 1200;
        pic.ClientH = 800;
        pic.ScreenW = 1920;
        pic.ScreenH = 1080;
        Card.Image = &pic;
        Method(r.method);
        Store().BobLines = r.method.bells == 8 ? "2" : "35";
        Opt().Numbers = r.style;
        Opt().ShowGrid = r.grid;
        Opt().ShowSingle = r.grid;
        Opt().Handstrokes = r.style == 2;
        Card.Draw->Show();
        const QImage shown = pic.ShownImage();
        ASSERT_GT(shown.width(), 300);
        ASSERT_GT(shown.height(), 200);
        int ink = 0;
        for (int y = 0; y < shown.height(); y += 3)
            for (int x = 0; x < shown.width(); x += 3)
                if ((shown.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) ++ink;
        EXPECT_GT(ink, 500);
        EXPECT_TRUE(shown.save(QDir(ORVANE_RENDER_DIR).filePath(r.file)));
    }
    Card.Image = &Picture;
}

} // namespace
