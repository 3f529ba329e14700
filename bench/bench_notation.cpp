// Builds every method of the Central Council library as a card does (swaps, tidy notation,
// plain course, group) and prints the rate; file reading is left out of the figures.
//   bench_notation [data folder] [passes]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "A_Funcs.h"
#include "C_BellStore.h"
#include "CouncilLibrary.h"

namespace {

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

} // namespace

int main(int argc, char **argv)
{
    const std::string folder = argc > 1 ? argv[1] : ORVANE_DATA_DIR;
    const int passes = argc > 2 ? std::atoi(argv[2]) : 10;
    const auto methods = ReadCouncilLibrary(folder);
    if (methods.empty()) {
        std::fprintf(stderr, "no library at %s\n", CouncilLibraryPath(folder).c_str());
        return 1;
    }

    auto store = std::make_unique<TBellStore>();
    double best = 1e9;
    long long rows = 0;
    unsigned groups = 0;
    for (int pass = 0; pass < passes; ++pass) {
        rows = 0;
        const auto start = std::chrono::steady_clock::now();
        for (const auto &m : methods) {
            store->Bells = m.bells;
            store->Notation = m.places;
            store->BuildSwaps();
            store->FormatNotation();
            store->GenerateRows();
            store->FindGroup();
            rows += store->RowCount;
            groups += static_cast<unsigned char>(store->Group[0]);
        }
        best = std::min(best, Seconds(std::chrono::steady_clock::now() - start));
    }

    double bestCheck = 1e9;
    size_t refused = 0;
    std::string msg;
    for (int pass = 0; pass < passes; ++pass) {
        const auto start = std::chrono::steady_clock::now();
        for (const auto &m : methods) {
            CheckPlaceNotation(m.places, m.bells, msg);
            refused += !msg.empty();
        }
        bestCheck = std::min(bestCheck, Seconds(std::chrono::steady_clock::now() - start));
    }

    const double n = static_cast<double>(methods.size());
    std::printf("methods: %zu\n", methods.size());
    std::printf("build_total: %.2f ms\n", best * 1e3);
    std::printf("build_rate: %.0f methods/s\n", n / best);
    std::printf("rows_rate: %.0f rows/s\n", static_cast<double>(rows) / best);
    std::printf("rows_total: %lld rows\n", rows);
    std::printf("check_total: %.2f ms\n", bestCheck * 1e3);
    std::printf("check_rate: %.0f notations/s\n", n / bestCheck);
    std::printf("target_ratio: %.2f (build rate over 600,000 methods/s)\n", n / best / 600000.0);
    if (refused != 0 || groups == 0) std::printf("refused: %zu\n", refused);
    return 0;
}
