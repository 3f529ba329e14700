// Prints the Method Diagram of every method of the Central Council library as on an A4 PDF
// printer (Qt's, at its own resolution, text measured with its real fonts), in portrait and
// landscape, as a normal print and as posters of 2, 3 and 4, each plain and continuous, with
// the card's default options; and counts, for each setting, the methods whose printout wastes
// pages (more pages than the panels need, or a page without a panel; the rule of the paper
// tests) and those with anything drawn outside the printable page. Nothing is drawn; the
// figure of time is the whole run.
//   bench_print_pages [data folder] [every nth method] [list]   ("list" names each method found)
#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "A4Pdf.h"
#include "A_Funcs.h"
#include "C_BellCard.h"
#include "C_BellDraw.h"
#include "C_BellOptions.h"
#include "C_BellStore.h"
#include "CouncilLibrary.h"
#include "PrintedPanels.h"
#include "PrinterQt.h"
#include "TeePrinter.h"

namespace {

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
    QApplication app(argc, argv);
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

    // The real printer gives the pages and the fonts; it never begins a job, so the file it
    // would print into is never written.
    QTemporaryDir dir;
    TQtPrinter pdf;
    PrintToA4Pdf(pdf, dir.filePath("diagram.pdf"));
    TMeasuringPrinter printer(pdf);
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
            printer.SetOrientation(st.orient);
            printer.Recorder.Calls.clear();
            card.Draw->Print();
            const auto got = ReadPrintedPanels(printer.Recorder.Calls, 0, printer.JobPages.back(), leads, printer.PageWidth(),
                                               printer.PageHeight());
            st.pages += got.Pages;
            const bool wasted = !PageWaste(got, st.continuous).empty();
            const bool outside = got.OutsideCount > 0;
            st.wasted += wasted;
            st.outside += outside;
            if (list && (wasted || outside))
                std::printf("# %s: %s (%d bells, lead %d, %d leads): %d pages%s%s\n", st.label.c_str(), m.name.c_str(), s.Bells,
                            s.LeadLength, leads, got.Pages, wasted ? ", wasting pages" : "", outside ? ", outside the page" : "");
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
