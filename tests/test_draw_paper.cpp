// The Method Diagram on paper, over methods, orientations, poster settings and continuous mode,
// on the recording printer and on a real PDF printer (A4) through a recording tee: the pages
// are filled (no more pages than the panels need, none without a panel), every panel is
// printed, and nothing is drawn outside the printable page. Also the captions of the extra
// panels where a continuous column or page starts them, on paper and on the screen.
#include <QPageSize>
#include <QPrinter>
#include <QTemporaryDir>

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
