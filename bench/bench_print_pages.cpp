// Prints the Method Diagram of every method of the Central Council library on an A4 printer
// at 600 dots an inch (text measured as on the recording canvas of the tests), in portrait and
// landscape, as a normal print and as posters of 2, 3 and 4, each plain and continuous, with
// the card's default options; and counts, for each setting, the methods whose printout wastes
// pages (more pages than the panels need, or a page without a panel) and those with anything
// drawn outside the printable page. Nothing is drawn; the figure of time is the whole run.
//   bench_print_pages [data folder] [every nth method] [list]   ("list" names each method found)
#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "A_Funcs.h"
#include "C_BellCard.h"
#include "C_BellDraw.h"
#include "C_BellOptions.h"
#include "C_BellStore.h"
#include "Canvas.h"
#include "CouncilLibrary.h"
#include "Printer.h"

namespace {

// Keeps, per page, the panels drawn (a lead by its lead-end rule, the one level line of a
// plain panel; the grid, bob and single by their captions) and whether anything went outside
// Width x Height.
class TCountingCanvas : public TCanvas {
public:
    int Width = 0, Height = 0;
    int Page = 0;
    std::vector<int> LeadsOn, ExtrasOn; // by page, from 0
    int Panels = 0, Leads = 0, LastLeadPage = 0;
    bool Outside = false;

    int Resolution() const override { return 600; }

    void Start(int W, int H, int L)
    {
        Width = W, Height = H, Leads = L;
        Page = 0, Panels = 0, LastLeadPage = 0, Outside = false;
        LeadsOn.assign(1, 0);
        ExtrasOn.assign(1, 0);
    }
    void NextPage()
    {
        ++Page;
        LeadsOn.push_back(0);
        ExtrasOn.push_back(0);
    }

protected:
    int MeasureWidth(const std::string &Text) override { return static_cast<int>(Text.size()) * Font.Size * 3 * 600 / (4 * 96); }
    int MeasureHeight(const std::string &) override { return Font.Size * 3 * 600 / (2 * 96) + 1; }
    void Check(int X1, int Y1, int X2, int Y2)
    {
        if (std::min(X1, X2) < 0 || std::min(Y1, Y2) < 0 || std::max(X1, X2) > Width || std::max(Y1, Y2) > Height) Outside = true;
    }
    void PaintText(int X, int Y, int W, int H, const std::string &Text) override
    {
        Check(X, Y, X + W, Y + H);
        // The grid, bob and single each have a caption; a call panel of an odd lead has no rule.
        if (Panels >= Leads && (Text == "Grid" || Text == "Bob" || Text == "Single")) {
            ++Panels;
            ++ExtrasOn[static_cast<size_t>(Page)];
        }
    }
    void PaintLine(int X1, int Y1, int X2, int Y2) override
    {
        const int half = Pen.Width / 2;
        Check(std::min(X1, X2) - half, std::min(Y1, Y2) - half, std::max(X1, X2) + half, std::max(Y1, Y2) + half);
        if (Y1 == Y2 && X1 != X2 && Panels < Leads) {
            ++Panels;
            ++LeadsOn[static_cast<size_t>(Page)];
            LastLeadPage = Page;
        }
    }
    void PaintRectangle(int X1, int Y1, int X2, int Y2) override { Check(X1, Y1, X2, Y2); }
    void PaintFill(int X1, int Y1, int X2, int Y2) override { Check(X1, Y1, X2, Y2); }
};

class TCountingPrinter : public TPrinter {
public:
    TCountingCanvas Counter;
    TPrinterOrientation Orient = TPrinterOrientation::poPortrait;
    std::string JobTitle;
    bool InJob = false;

    TCanvas &Canvas() override { return Counter; }
    std::string Title() const override { return JobTitle; }
    void SetTitle(const std::string &T) override { JobTitle = T; }
    TPrinterOrientation Orientation() const override { return Orient; }
    void SetOrientation(TPrinterOrientation O) override { Orient = O; }
    int PageWidth() const override { return Orient == TPrinterOrientation::poPortrait ? 4800 : 6800; }
    int PageHeight() const override { return Orient == TPrinterOrientation::poPortrait ? 6800 : 4800; }
    bool BeginDoc() override { return InJob = true; }
    void NewPage() override { Counter.NextPage(); }
    bool EndDoc() override
    {
        InJob = false;
        return true;
    }
    bool Printing() const override { return InJob; }
};

int Need(int n, int most) { return n == 0 ? 0 : (n + most - 1) / most; }

// Whether the printout just counted wastes a page: a page without a panel, or more pages than
// the panels need at as many a page as the fullest page holds. In continuous mode the grid,
// bob and single take more room than a lead and are counted on their own.
bool Wasted(const TCountingCanvas &C, bool Continuous, int Extras)
{
    const int pages = C.Page + 1;
    int mostLeads = 0, mostExtras = 0, most = 0;
    for (int p = 0; p < pages; ++p) {
        const int l = C.LeadsOn[static_cast<size_t>(p)], e = C.ExtrasOn[static_cast<size_t>(p)];
        if (l + e == 0) return true;
        mostLeads = std::max(mostLeads, l);
        mostExtras = std::max(mostExtras, e);
        most = std::max(most, l + e);
    }
    if (!Continuous || Extras == 0) return pages > Need(C.Panels, most);
    if (C.LastLeadPage + 1 > Need(C.Leads, std::max(1, mostLeads))) return true;
    return mostExtras > 0 && pages - (C.LastLeadPage + 1) > Need(C.Panels - C.Leads, mostExtras);
}

struct Setting {
    std::string label;
    TPrinterOrientation orient;
    int poster;
    bool continuous;
    long long wasted = 0, outside = 0, pages = 0;
};

} // namespace

int main(int argc, char **argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    const std::string folder = argc > 1 ? argv[1] : ORVANE_DATA_DIR;
    const size_t step = argc > 2 ? static_cast<size_t>(std::max(1, std::atoi(argv[2]))) : 1;
    const bool list = argc > 3 && std::string(argv[3]) == "list";
    const auto methods = ReadCouncilLibrary(folder);
    if (methods.empty()) {
        std::fprintf(stderr, "no library at %s\n", CouncilLibraryPath(folder).c_str());
        return 1;
    }

    std::vector<Setting> settings;
    for (const auto orient : {TPrinterOrientation::poPortrait, TPrinterOrientation::poLandscape})
        for (const int poster : {0, 2, 3, 4})
            for (const bool continuous : {false, true}) {
                std::string label = orient == TPrinterOrientation::poPortrait ? "portrait" : "landscape";
                label += poster == 0 ? "" : "_poster" + std::to_string(poster);
                if (continuous) label += "_continuous";
                settings.push_back({label, orient, poster, continuous});
            }

    TCountingPrinter printer;
    SetPrinter(&printer);
    TBellCard card;
    card.CreateParts();
    const auto start = std::chrono::steady_clock::now();
    size_t printed = 0;
    for (size_t i = 0; i < methods.size(); i += step) {
        const auto &m = methods[i];
        TBellStore &s = *card.Store;
        s.Bells = m.bells;
        s.Name = m.name;
        s.Notation = m.places;
        s.Build();
        if (s.LeadLength < 1) continue;
        ++printed;
        const int leads = s.RowCount / s.LeadLength;
        for (auto &st : settings) {
            *card.Options = TBellOptions();
            TBellOptions &o = *card.Options;
            o.PrintPoster = st.poster;
            o.Continuous = st.continuous;
            const int extras = (o.ShowGrid ? 1 : 0) + (s.Bells > 4 ? (o.ShowBob ? 1 : 0) + (o.ShowSingle ? 1 : 0) : 0);
            printer.Orient = st.orient;
            printer.Counter.Start(printer.PageWidth(), printer.PageHeight(), leads);
            card.Draw->Print();
            st.pages += printer.Counter.Page + 1;
            const bool wasted = Wasted(printer.Counter, st.continuous, extras);
            st.wasted += wasted;
            st.outside += printer.Counter.Outside;
            if (list && (wasted || printer.Counter.Outside))
                std::printf("# %s: %s (%d bells, lead %d, %d leads): %d pages%s%s\n", st.label.c_str(), m.name.c_str(), s.Bells,
                            s.LeadLength, leads, printer.Counter.Page + 1, wasted ? ", wasting pages" : "",
                            printer.Counter.Outside ? ", outside the page" : "");
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    SetPrinter(nullptr);

    std::printf("methods: %zu\n", printed);
    for (const auto &st : settings) {
        std::printf("%s_wasting_pages: %lld methods\n", st.label.c_str(), st.wasted);
        std::printf("%s_outside_page: %lld methods\n", st.label.c_str(), st.outside);
        std::printf("%s_pages: %lld pages\n", st.label.c_str(), st.pages);
    }
    std::printf("run_total: %.1f s\n", seconds);
    return 0;
}
