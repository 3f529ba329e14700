// The find-similar-methods search on the whole Central Council library as the Main library, as
// the dialog runs it (window messages, painting and the writing of the Method Find library
// included), on the offscreen platform unless another is set. For each base method: the steps
// of the search loop, the possibilities checked, the methods found, the wall time and steps a
// second; then the wall time and rate of the engine's search alone, with no dialog and nothing
// stored. Each time is the best of a few rounds.
//   bench_find [data folder]
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "A_Funcs.h"
#include "C_BellCard.h"
#include "C_BellFind.h"
#include "C_BellOptions.h"
#include "CardSystem.h"
#include "CouncilLibrary.h"
#include "CouncilMain.h"
#include "G_Funcs.h"
#include "TempLibrary.h"
#include "U_Find.h"

namespace {

struct Search {
    const char *label;
    const char *name;
    bool keepAbove;
    bool rightPlaces;
    const char *group;
    int rounds;
};

} // namespace

int main(int argc, char **argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const std::string folder = argc > 1 ? argv[1] : ORVANE_DATA_DIR;
    const std::string csv = CouncilLibraryPath(folder);
    const auto council = ReadCouncilLibrary(folder);

    TempLibrary lib;
    const int appended = AppendCouncilToMain(lib, csv);
    if (appended < 0) return 1;
    std::printf("methods: %d records\n", appended);
    MakeCards();
    CurrentCard = 1;
    DefaultOptions = std::make_unique<TBellOptions>();

    const Search searches[] = {
        {"cambridge_major", "Cambridge Surprise Major", true, false, "ALL", 5},
        {"wingrave_major", "Wingrave Alliance Major", true, false, "ALL", 3},
    };
    TfrmFind dlg;
    int status = 0;
    for (const Search &s : searches) {
        const auto m = std::find_if(council.begin(), council.end(), [&](const CouncilMethod &c) { return c.name == s.name; });
        if (m == council.end()) {
            std::fprintf(stderr, "no %s in the library\n", s.name);
            status = 1;
            continue;
        }
        TBellStore &store = *Cards[1]->Store;
        store.Bells = m->bells;
        store.Name = m->name;
        store.Notation = m->places;
        store.Build();
        dlg.show();
        QCoreApplication::processEvents();
        dlg.SetTypeIndex(s.keepAbove ? 0 : 1);
        dlg.chkRightPlaces->setChecked(s.rightPlaces);
        dlg.cboGroup->setCurrentText(QString::fromLatin1(s.group));

        double best = 1e30;
        for (int r = 0; r < s.rounds; ++r) {
            const auto start = std::chrono::steady_clock::now();
            dlg.butOK->click();
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        std::printf("%s_steps: %lld steps\n", s.label, static_cast<long long>(dlg.Steps()));
        std::printf("%s_checked: %s possibilities\n", s.label, CommaNumber(dlg.Checked()).c_str());
        std::printf("%s_found: %s methods\n", s.label, CommaNumber(dlg.FoundCount()).c_str());
        std::printf("%s_wall: %.3f s\n", s.label, best);
        std::printf("%s_rate: %.2f Msteps/s\n", s.label, static_cast<double>(dlg.Steps()) / best / 1e6);
        dlg.butCancel->click();

        TBellFind finder;
        double bestEngine = 1e30;
        for (int r = 0; r < s.rounds; ++r) {
            finder.RightPlaces = s.rightPlaces;
            const auto start = std::chrono::steady_clock::now();
            finder.Search(store, s.keepAbove, s.group, nullptr, nullptr);
            bestEngine = std::min(bestEngine, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        if (finder.Steps() != dlg.Steps() || finder.Checked() != dlg.Checked() || finder.FoundCount() != dlg.FoundCount()) {
            std::fprintf(stderr, "%s: the engine alone counts otherwise than the dialog\n", s.label);
            status = 1;
        }
        std::printf("%s_engine_wall: %.3f s\n", s.label, bestEngine);
        std::printf("%s_engine_rate: %.2f Msteps/s\n", s.label, static_cast<double>(finder.Steps()) / bestEngine / 1e6);
    }
    for (auto &c : Cards) c.reset();
    DefaultOptions.reset();
    return status;
}
