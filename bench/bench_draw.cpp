// Draws the Method Diagram of the longest plain courses on sixteen bells in the Central
// Council library, and of a 2000-row course (the longest a card holds), on a screen-sized
// picture and on a PDF printer; prints the milliseconds per diagram.
//   bench_draw [data folder] [repeats]
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "A_Funcs.h"
#include "C_BellCard.h"
#include "CouncilLibrary.h"
#include "PictureImage.h"
#include "PrinterQt.h"

namespace {

struct Course {
    std::string label;
    std::string name;
    std::string places;
};

// Sixteen changes whose lead head needs more than 125 leads to come round: the course is cut
// at 2000 rows.
const Course Longest = {"Long_Course_Sixteen", "Long Course Sixteen", "16ETCD.AB.349T.78.38.7B.7TAD.145B.78CD.7B.CD.9D.149B-1D.9TCD"};

double Millis(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// The best of Repeats runs, in milliseconds.
template <class F>
double Best(int Repeats, F &&Work)
{
    double best = 1e300;
    for (int i = 0; i < Repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        Work();
        best = std::min(best, Millis(std::chrono::steady_clock::now() - start));
    }
    return best;
}

std::string Label(const std::string &Name)
{
    std::string s;
    for (char c : Name) s += (c == ' ' || c == '.') ? '_' : c;
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    const std::string folder = argc > 1 ? argv[1] : ORVANE_DATA_DIR;
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 5;

    // The three longest sixteen-bell courses of the library, then the 2000-row one.
    std::vector<Course> courses;
    {
        std::vector<std::pair<int, Course>> found;
        TBellStore s;
        for (const auto &m : ReadCouncilLibrary(folder)) {
            if (m.bells != 16) continue;
            s.Bells = 16;
            s.Notation = m.places;
            s.Build();
            found.push_back({s.RowCount, {Label(m.name), m.name, m.places}});
        }
        std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        for (size_t i = 0; i < found.size() && i < 3; ++i) courses.push_back(found[i].second);
        if (found.empty()) std::fprintf(stderr, "no library at %s: the 2000-row course only\n", CouncilLibraryPath(folder).c_str());
    }
    courses.push_back(Longest);

    TBellCard card;
    card.CreateParts();
    TImagePicture picture;
    picture.ClientW = 1900;
    picture.ClientH = 960;
    picture.ScreenW = 1920;
    picture.ScreenH = 1080;
    card.Image = &picture;

    QTemporaryDir dir;
    TQtPrinter printer;
    printer.Device().setOutputFormat(QPrinter::PdfFormat);
    printer.Device().setOutputFileName(dir.filePath("bench.pdf"));
    SetPrinter(&printer);

    for (const auto &c : courses) {
        TBellStore &s = *card.Store;
        s.Bells = 16;
        s.Name = c.name;
        s.Notation = c.places;
        s.Build();
        std::printf("%s_rows: %d rows\n", c.label.c_str(), s.RowCount);

        *card.Options = TBellOptions();
        const double screen = Best(repeats, [&] { card.Draw->Show(); });
        std::printf("%s_screen: %.1f ms\n", c.label.c_str(), screen);

        card.Options->Continuous = true;
        const double continuous = Best(repeats, [&] { card.Draw->Show(); });
        std::printf("%s_screen_continuous: %.1f ms\n", c.label.c_str(), continuous);

        *card.Options = TBellOptions();
        const double paper = Best(repeats, [&] { card.Draw->Print(); });
        std::printf("%s_pdf: %.1f ms\n", c.label.c_str(), paper);
    }
    SetPrinter(nullptr);
    return 0;
}
