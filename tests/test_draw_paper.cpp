// The Method Diagram on paper, over methods, orientations, poster settings and continuous mode,
// on the recording printer and on a real PDF printer (A4) through a recording tee: the pages
// are filled (no more pages than the panels need, none without a panel), every panel is
// printed, and nothing is drawn outside the printable page. Also the captions of the extra
// panels where a continuous column or page starts them, on paper and on the screen.
#include <QPageSize>
#include <QPrinter>
#include <QTemporaryDir>

#include <algorithm>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "RecordingView.h"
#include "A4Pdf.h"
#include "A_Funcs.h"
#include "C_BellCard.h"
#include "C_BellDraw.h"
#include "C_BellOptions.h"
#include "C_BellStore.h"
#include "CanvasRecording.h"
#include "DiagramMethod.h"
#include "PrintedPanels.h"
#include "PrinterQt.h"
#include "TeePrinter.h"

namespace {

const MethodDef AvonDoubles = {5, "Avon Treble Place Doubles", "5.3.5.1.345.5.1.3.1.345 LH1"};
const MethodDef PlainBobDoubles = {5, "Plain Bob Doubles", "5.1.5.1.5 LH125"};
const MethodDef GrandsireCaters = {9, "Grandsire Caters", "3.1.9.1.9.1.9.1.9.1.9.1.9.1.9.1.9.1"};
const MethodDef PlainBobSextuples = {13, "Plain Bob Sextuples", "A.1.A.1.A.1.A.1.A.1.A.1.A LH12A"};
const MethodDef CambridgeSixteen = {16, "Cambridge Surprise Sixteen",
                                    "-3D-14-125D-36-147D-58-169D-70-18ED-9T-10AD-EB-1T-AD-1B-CD LH12"};

// A lead of a hundred changes, the longest there is: hunting with lie, and a lead end of 12.
const std::string HundredMajor = [] {
    std::string n;
    for (int i = 0; i < 49; ++i) n += "-18";
    return n + "-12";
}();
const std::string HundredSixteen = [] {
    std::string n;
    for (int i = 0; i < 49; ++i) n += "-1D";
    return n + "-12";
}();
const MethodDef HundredLeadMajor = {8, "Hundred Major", HundredMajor.c_str()};
const MethodDef HundredLeadSixteen = {16, "Hundred Sixteen", HundredSixteen.c_str()};

// The smallest and largest sizes of the bells' symbols among the calls from First on.
std::pair<int, int> SymbolSizes(const TRecordingCanvas &C, size_t First)
{
    int least = 1000, most = 0;
    for (size_t i = First; i < C.Calls.size(); ++i) {
        const TCanvasCall &c = C.Calls[i];
        if (c.Kind != TCanvasCall::ckTextOut || c.Text.size() != 1 || std::string(BellChars).find(c.Text[0]) == std::string::npos)
            continue;
        least = std::min(least, c.Font.Size);
        most = std::max(most, c.Font.Size);
    }
    return {least, most};
}

struct PaperCase {
    MethodDef method;
    bool grid, bob, single;
};

const PaperCase Cases[] = {
    {CambridgeMajor, true, true, true},
    {AvonDoubles, false, true, false},
    {PlainBobDoubles, true, true, true},
    {GrandsireCaters, false, true, false},
};

class DrawPaperTest : public RecordingCardTest {
protected:
    void Method(const MethodDef &M)
    {
        BuildWithCalls(Store(), M);
        Store().BobLines = "2";
        Store().SingleLines = "3";
    }

    // Prints the card once on P, whose drawing calls C records, and checks the pages: every
    // panel printed, every page with a panel, no more pages than the panels need, nothing
    // outside the page.
    void CheckPrint(TPrinter &P, const TRecordingCanvas &C, const std::vector<int> &JobPages, int Leads, int Extras)
    {
        const size_t first = C.Calls.size();
        const size_t jobs = JobPages.size();
        Card.Draw->Print();
        ASSERT_EQ(JobPages.size(), jobs + 1);
        const int W = P.PageWidth(), H = P.PageHeight();
        const TPrintedPanels got = ReadPrintedPanels(C.Calls, first, JobPages.back(), Leads, W, H);
        for (const auto &c : got.Outside)
            ADD_FAILURE() << "page " << c.Page << ": call " << c.Kind << " \"" << c.Text << "\" at " << c.X1 << "," << c.Y1
                          << " to " << c.X2 << "," << c.Y2 << " pen " << c.Pen.Width << " outside " << W << " x " << H;
        EXPECT_EQ(got.OutsideCount, 0);
        EXPECT_EQ(got.Panels, Leads + Extras);
        EXPECT_EQ(PageWaste(got, Opt().Continuous), "");
    }

    void RunTable(TPrinter &P, const TRecordingCanvas &C, const std::vector<int> &JobPages)
    {
        for (const auto &c : Cases) {
            Method(c.method);
            Opt().ShowGrid = c.grid;
            Opt().ShowBob = c.bob;
            Opt().ShowSingle = c.single;
            const int leads = Store().RowCount / Store().LeadLength;
            const int extras = c.grid + c.bob + c.single;
            for (const auto orient : {TPrinterOrientation::poPortrait, TPrinterOrientation::poLandscape})
                for (const int poster : {0, 2, 3, 4})
                    for (const bool continuous : {false, true}) {
                        SCOPED_TRACE(std::string(c.method.name) + (orient == TPrinterOrientation::poPortrait ? ", portrait" : ", landscape") +
                                     ", poster " + std::to_string(poster) + (continuous ? ", continuous" : ""));
                        P.SetOrientation(orient);
                        Opt().PrintPoster = poster;
                        Opt().Continuous = continuous;
                        CheckPrint(P, C, JobPages, leads, extras);
                    }
        }
    }
};

TEST_F(DrawPaperTest, PagesAreFilledAndEveryCallIsOnTheRecordingPrinter)
{
    RunTable(Paper, Paper.Recorder, Paper.JobPages);
}

TEST_F(DrawPaperTest, PagesAreFilledAndEveryCallIsOnAnA4PdfPrinter)
{
    QTemporaryDir dir;
    TQtPrinter pdf;
    PrintToA4Pdf(pdf, dir.filePath("diagram.pdf"));
    TTeePrinter tee(pdf);
    SetPrinter(&tee);
    RunTable(tee, tee.Recorder, tee.JobPages);
}

// The prints that wasted pages: Cambridge Surprise Major with the grid, bob and single as a
// landscape poster of four took 11 pages with the first one empty, Avon Treble Place Doubles
// 6 in landscape for what one page holds.
TEST_F(DrawPaperTest, LandscapePrintsOnA4TakeThePagesTheyNeed)
{
    QTemporaryDir dir;
    TQtPrinter pdf;
    PrintToA4Pdf(pdf, dir.filePath("diagram.pdf"));
    TTeePrinter tee(pdf);
    SetPrinter(&tee);
    pdf.SetOrientation(TPrinterOrientation::poLandscape);
    const struct {
        PaperCase c;
        int poster, pages;
    } prints[] = {{Cases[0], 4, 3}, {Cases[1], 0, 1}};
    for (const auto &p : prints) {
        SCOPED_TRACE(p.c.method.name);
        Method(p.c.method);
        Opt().ShowGrid = p.c.grid;
        Opt().ShowBob = p.c.bob;
        Opt().ShowSingle = p.c.single;
        Opt().PrintPoster = p.poster;
        Card.Draw->Print();
        ASSERT_FALSE(tee.JobPages.empty());
        EXPECT_EQ(tee.JobPages.back(), p.pages);
    }
}

// Continuous prints on 13 bells and more below 8 points, whose rows are eight tenths of the
// font's height: the first row of each column stood partly above the page (its symbols from
// y = -2 on an A4 PDF).
TEST_F(DrawPaperTest, ContinuousPrintsOfManyBellsAtTheSmallestSizesStayOnAnA4Page)
{
    QTemporaryDir dir;
    TQtPrinter pdf;
    PrintToA4Pdf(pdf, dir.filePath("diagram.pdf"));
    TTeePrinter tee(pdf);
    SetPrinter(&tee);
    for (const MethodDef &m : {PlainBobSextuples, CambridgeSixteen}) {
        Method(m);
        Opt().Continuous = true;
        Opt().ShowGrid = true;
        Opt().ShowBob = true;
        Opt().ShowSingle = true;
        const int leads = Store().RowCount / Store().LeadLength;
        int least = 1000;
        for (const int size : {0, 1, 2, 3})
            for (const auto orient : {TPrinterOrientation::poPortrait, TPrinterOrientation::poLandscape})
                for (const int poster : {0, 2}) {
                    SCOPED_TRACE(std::string(m.name) + (orient == TPrinterOrientation::poPortrait ? ", portrait" : ", landscape") +
                                 ", size " + std::to_string(size) + ", poster " + std::to_string(poster));
                    Opt().Size = size;
                    Opt().PrintPoster = poster;
                    tee.SetOrientation(orient);
                    const size_t first = tee.Recorder.Calls.size();
                    CheckPrint(tee, tee.Recorder, tee.JobPages, leads, 3);
                    least = std::min(least, SymbolSizes(tee.Recorder, first).first);
                }
        // The smallest sizes were printed.
        EXPECT_EQ(least, 6) << m.name;
    }
}

// A lead of a hundred changes is too tall for a landscape A4 page at 6 points, and ran off it
// (641 calls below the page on 8 bells): on paper it is printed smaller, down to 3 points, and
// stays on the page. Where a page holds it at 6 points (a continuous column of 16 bells, whose
// rows are eight tenths of the font; any of them in portrait) it keeps 6; the screen never goes
// below 6.
TEST_F(DrawPaperTest, AHundredChangeLeadStaysOnTheA4Page)
{
    QTemporaryDir dir;
    TQtPrinter pdf;
    PrintToA4Pdf(pdf, dir.filePath("diagram.pdf"));
    TTeePrinter tee(pdf);
    SetPrinter(&tee);
    const struct {
        const MethodDef &method;
        bool continuous;
        bool smaller; // in landscape, below 6 points
    } prints[] = {
        {HundredLeadMajor, false, true},
        {HundredLeadMajor, true, true},
        {HundredLeadSixteen, false, true},
        {HundredLeadSixteen, true, false},
    };
    for (const auto &p : prints) {
        SCOPED_TRACE(std::string(p.method.name) + (p.continuous ? ", continuous" : ""));
        Method(p.method);
        ASSERT_EQ(Store().LeadLength, 100);
        Opt().Continuous = p.continuous;
        const int leads = Store().RowCount / Store().LeadLength;
        const int extras = Opt().ShowGrid + Opt().ShowBob + Opt().ShowSingle;

        tee.SetOrientation(TPrinterOrientation::poLandscape);
        size_t first = tee.Recorder.Calls.size();
        CheckPrint(tee, tee.Recorder, tee.JobPages, leads, extras);
        const auto landscape = SymbolSizes(tee.Recorder, first);
        if (p.smaller) {
            EXPECT_LT(landscape.second, 6);
            EXPECT_GE(landscape.first, 3);
        } else {
            EXPECT_EQ(landscape, std::make_pair(6, 6));
        }

        tee.SetOrientation(TPrinterOrientation::poPortrait);
        first = tee.Recorder.Calls.size();
        CheckPrint(tee, tee.Recorder, tee.JobPages, leads, extras);
        EXPECT_EQ(SymbolSizes(tee.Recorder, first), std::make_pair(6, 6));

        first = Picture.Recorder.Calls.size();
        Card.Draw->Show();
        EXPECT_GE(SymbolSizes(Picture.Recorder, first).first, 6);
    }
}

// A continuous diagram's grid, bob and single stand a gap below the top of a column, their
// captions above them, also when they open a page or when no lead is drawn before them.
TEST_F(DrawPaperTest, CaptionsOfTheExtraPanelsStandInsideTheColumn)
{
    Method(CambridgeMajor);
    Opt().Continuous = true;
    Opt().ShowGrid = true;
    Opt().ShowSingle = true;
    auto captions = [](const TRecordingCanvas &C) {
        std::vector<TCanvasCall> out;
        for (const auto &c : C.Calls)
            if (c.Kind == TCanvasCall::ckTextOut && (c.Text == "Grid" || c.Text == "Bob" || c.Text == "Single")) out.push_back(c);
        return out;
    };

    // On the screen, a lead to show beyond the course: the grid opens the first column.
    Opt().LeadToShow = 9;
    Card.Draw->Show();
    auto shown = captions(Picture.Recorder);
    ASSERT_EQ(shown.size(), 3u);
    for (const auto &c : shown) EXPECT_GE(c.Y1, 0) << c.Text;
    // Every column with a caption has it below the title's top (10).
    EXPECT_GE(shown[0].Y1, 10);

    // On paper, landscape: the single opens the second page.
    Opt().LeadToShow = 0;
    Paper.Orient = TPrinterOrientation::poLandscape;
    Card.Draw->Print();
    ASSERT_EQ(Paper.JobPages.size(), 1u);
    EXPECT_GT(Paper.JobPages[0], 1);
    const auto printed = captions(Paper.Recorder);
    ASSERT_EQ(printed.size(), 3u);
    for (const auto &c : printed) EXPECT_GE(c.Y1, 0) << c.Text << " on page " << c.Page;
}

} // namespace
