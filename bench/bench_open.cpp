// The open dialog on the whole Central Council library: showing it, listing a stage's block
// (Major is the largest, about 10,000 methods), changing the group, and moving to a name as
// it is typed, one keystroke at a time. Each figure is the best of a few rounds, in
// milliseconds, on the offscreen platform, and takes in the events the work leaves to be
// handled, the grid's repaint among them.
//   bench_open [data folder]
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "A_Funcs.h"
#include "C_BellCard.h"
#include "C_BellOptions.h"
#include "CardSystem.h"
#include "CouncilLibrary.h"
#include "CouncilMain.h"
#include "G_Funcs.h"
#include "MethodGrid.h"
#include "TempLibrary.h"
#include "U_Open.h"

namespace {

double Millis(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double Best(int rounds, const std::function<void()> &prepare, const std::function<void()> &work)
{
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) {
        if (prepare) prepare();
        best = std::min(best, Millis(work));
    }
    return best;
}

// Lets the dialog handle what the work posted, the grid's repaint among it, so that a figure
// is the time until the user sees the result.
void Settle()
{
    QCoreApplication::processEvents();
}

// Choosing an item as the user does; the timed figures include the repaint that follows.
void Choose(QComboBox *box, int index)
{
    box->setCurrentIndex(index);
    emit box->activated(index);
    Settle();
}

} // namespace

int main(int argc, char **argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const std::string folder = argc > 1 ? argv[1] : ORVANE_DATA_DIR;
    const std::string csv = CouncilLibraryPath(folder);

    TempLibrary lib;
    const int appended = AppendCouncilToMain(lib, csv);
    if (appended < 0) return 1;
    MakeCards();
    CurrentCard = 1;
    DefaultOptions = std::make_unique<TBellOptions>();
    DefaultOptions->Bells = 8;

    TfrmOpen dlg;
    const int rounds = 5;
    std::printf("methods: %d records\n", appended);

    // Showing: the Main library opened for the caption, then again for the list of Major.
    const double show = Best(rounds, [&] { dlg.reject(); }, [&] {
        dlg.show();
        QCoreApplication::processEvents();
    });
    std::printf("show_major: %.2f ms\n", show);
    std::printf("major_block: %d methods\n", dlg.Grid->rowCount());

    // A change of stage lists a new block; Minor and Major are the largest.
    const int majorIndex = 8 - 4;
    const int minorIndex = 6 - 4;
    const double major = Best(rounds, [&] { Choose(dlg.cboBells, minorIndex); }, [&] { Choose(dlg.cboBells, majorIndex); });
    std::printf("list_major: %.2f ms\n", major);
    const double minor = Best(rounds, [&] { Choose(dlg.cboBells, majorIndex); }, [&] { Choose(dlg.cboBells, minorIndex); });
    std::printf("list_minor: %.2f ms\n", minor);
    double slowest = 0;
    for (int stage = 4; stage <= 16; ++stage) {
        const double t = Best(3, [&] { Choose(dlg.cboBells, (stage == 4 ? 5 : 4) - 4); }, [&] { Choose(dlg.cboBells, stage - 4); });
        slowest = std::max(slowest, t);
    }
    std::printf("list_stage_slowest: %.2f ms\n", slowest);

    // A group of Major, then back to all of Major.
    Choose(dlg.cboBells, majorIndex);
    const int groupB = dlg.cboGroup->findText(QStringLiteral("B"));
    const double group = Best(rounds, [&] { Choose(dlg.cboGroup, 0); }, [&] { Choose(dlg.cboGroup, groupB); });
    std::printf("list_major_group_b: %.2f ms\n", group);
    const double all = Best(rounds, [&] { Choose(dlg.cboGroup, groupB); }, [&] { Choose(dlg.cboGroup, 0); });
    std::printf("list_major_all: %.2f ms\n", all);

    // Typing a name into the find box: each keystroke moves the list to the nearest match.
    const QString name = QStringLiteral("YORKSHIRE SURPRISE MAJOR");
    double worstKey = 0, totalKeys = 0;
    for (int round = 0; round < rounds; ++round) {
        dlg.edtFind->clear();
        Choose(dlg.cboGroup, 0);
        Settle();
        double worst = 0, total = 0;
        for (const QChar c : name) {
            const double t = Millis([&] {
                QTest::keyClick(dlg.edtFind, c.toLatin1());
                Settle();
            });
            worst = std::max(worst, t);
            total += t;
        }
        if (round == 0 || total < totalKeys) {
            totalKeys = total;
            worstKey = worst;
        }
    }
    std::printf("keystroke_mean: %.3f ms\n", totalKeys / name.size());
    std::printf("keystroke_worst: %.3f ms\n", worstKey);
    std::printf("typed_to: %s\n", RTrim(lib.Data->dbfMethods.GetField("NAME")).c_str());

    dlg.reject();
    for (auto &c : Cards) c.reset();
    DefaultOptions.reset();
    return 0;
}
