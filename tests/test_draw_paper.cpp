// The Method Diagram on paper, over methods, orientations, poster settings and continuous mode,
// on the recording printer and on a real PDF printer (A4) through a recording tee: the pages
// are filled (no more pages than the panels need, none without a panel), every panel is
// printed, and nothing is drawn outside the printable page. Also the captions of the extra
// panels where a continuous column or page starts them, on paper and on the screen.
#include <QPageSize>
#include <QPrinter>
#include <QTemporaryDir>

#include <algorithm>
#include <map>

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
#include "PrinterQt.h"
#include "TeePrinter.h"

namespace {

const MethodDef AvonDoubles = {5, "Avon Treble Place Doubles", "5.3.5.1.345.5.1.3.1.345 LH1"};
const MethodDef PlainBobDoubles = {5, "Plain Bob Doubles", "5.1.5.1.5 LH125"};
const MethodDef GrandsireCaters = {9, "Grandsire Caters", "3.1.9.1.9.1.9.1.9.1.9.1.9.1.9.1.9.1"};

// A panel's lead-end rule (across the middle of a call panel) is the one level line it draws;
// the paths of the bells always go from one row to the next.
bool IsRule(const TCanvasCall &C)
{
    return C.Kind == TCanvasCall::ckLineTo && C.Y1 == C.Y2 && C.X1 != C.X2;
}

// Whether a call stays on the page, a line with half its pen's width around it.
bool Inside(const TCanvasCall &C, int W, int H)
{
    int x1 = std::min(C.X1, C.X2), x2 = std::max(C.X1, C.X2), y1 = std::min(C.Y1, C.Y2), y2 = std::max(C.Y1, C.Y2);
    if (C.Kind == TCanvasCall::ckLineTo) {
        const int half = C.Pen.Width / 2;
        x1 -= half, y1 -= half, x2 += half, y2 += half;
    }
    if (C.Kind == TCanvasCall::ckMoveTo) return true; // draws nothing
    return x1 >= 0 && y1 >= 0 && x2 <= W && y2 <= H;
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
    // outside the page. The panels of a page are all alike, so a page holds as many as the
    // fullest one; only in continuous mode do the grid, bob and single (a gap and a caption
    // each) take more room than a lead, and they are counted on their own from the page that
    // the last lead is on.
    void CheckPrint(TPrinter &P, const TRecordingCanvas &C, const std::vector<int> &JobPages, int Leads, int Extras)
    {
        const size_t first = C.Calls.size();
        const size_t jobs = JobPages.size();
        Card.Draw->Print();
        ASSERT_EQ(JobPages.size(), jobs + 1);
        const int pages = JobPages.back();
        const int W = P.PageWidth(), H = P.PageHeight();
        std::map<int, int> leadsOn, extrasOn;
        int panels = 0, outside = 0, lastLeadPage = 0;
        for (size_t i = first; i < C.Calls.size(); ++i) {
            const TCanvasCall &c = C.Calls[i];
            if (IsRule(c)) {
                if (++panels <= Leads) {
                    ++leadsOn[c.Page];
                    lastLeadPage = c.Page;
                } else {
                    ++extrasOn[c.Page];
                }
            }
            if (!Inside(c, W, H) && outside++ < 3)
                ADD_FAILURE() << "page " << c.Page << ": call " << c.Kind << " \"" << c.Text << "\" at " << c.X1 << ","
                              << c.Y1 << " to " << c.X2 << "," << c.Y2 << " pen " << c.Pen.Width << " outside " << W
                              << " x " << H;
        }
        EXPECT_EQ(outside, 0);
        EXPECT_EQ(panels, Leads + Extras);
        int mostLeads = 0, mostExtras = 0, mostPanels = 0;
        for (int page = 1; page <= pages; ++page) {
            EXPECT_GT(leadsOn[page] + extrasOn[page], 0) << "page " << page << " of " << pages << " has no panel";
            mostLeads = std::max(mostLeads, leadsOn[page]);
            mostExtras = std::max(mostExtras, extrasOn[page]);
            mostPanels = std::max(mostPanels, leadsOn[page] + extrasOn[page]);
        }
        ASSERT_GT(mostPanels, 0);
        auto need = [](int n, int most) { return n == 0 ? 0 : (n + most - 1) / most; };
        if (!Opt().Continuous || Extras == 0) {
            EXPECT_LE(pages, need(Leads + Extras, mostPanels)) << Leads + Extras << " panels, at most " << mostPanels << " a page";
        } else {
            ASSERT_GT(mostLeads, 0);
            EXPECT_LE(lastLeadPage, need(Leads, mostLeads)) << Leads << " leads, at most " << mostLeads << " a page";
            if (mostExtras > 0) {
                EXPECT_LE(pages - lastLeadPage, need(Extras, mostExtras));
            }
        }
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
