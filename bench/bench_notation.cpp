// Builds every method of the Central Council library as a card does (swaps, tidy notation,
// plain course, group) and prints the rate; file reading is left out of the figures. Each
// figure is given for the best pass and for the median pass, and says which it is.
//   bench_notation [data folder] [passes]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "A_Funcs.h"
#include "C_BellStore.h"
#include "CouncilLibrary.h"

namespace {

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Takes the times by value, so sorting here leaves the caller's order alone. With an even count it
// averages the two middle values: {1, 2, 3, 4} gives 2.5.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string folder = argc > 1 ? argv[1] : ORVANE_DATA_DIR;
    // The pass count is at least 1, even when the argument is 0 or not a number, so the time lists
    // below are never empty when their minimum and median are taken.
    const int passes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    const auto methods = ReadCouncilLibrary(folder);
    if (methods.empty()) {
        std::fprintf(stderr, "no library at %s\n", CouncilLibraryPath(folder).c_str());
        return 1;
    }

    auto store = std::make_unique<TBellStore>();
    std::vector<double> times;
    long long rows = 0;
    // The first characters of each Group, summed over every pass and never reset; the sum is only
    // tested for zero at the end.
    unsigned groups = 0;
    for (int pass = 0; pass < passes; ++pass) {
        // Reset on each pass so that rows holds one pass's count, matching the single pass time it
        // is divided by.
        rows = 0;
        const auto start = std::chrono::steady_clock::now();
        for (const auto &m : methods) {
            // One store is reused for every method: Bells and Notation are overwritten before the
            // four steps build on them.
            store->Bells = m.bells;
            store->Notation = m.places;
            store->BuildSwaps();
            store->FormatNotation();
            store->GenerateRows();
            store->FindGroup();
            rows += store->RowCount;
            groups += static_cast<unsigned char>(store->Group[0]);
        }
        times.push_back(Seconds(std::chrono::steady_clock::now() - start));
    }
    const double best = *std::min_element(times.begin(), times.end());
    const double median = Median(times);

    std::vector<double> checkTimes;
    size_t refused = 0;
    std::string msg;
    for (int pass = 0; pass < passes; ++pass) {
        const auto start = std::chrono::steady_clock::now();
        for (const auto &m : methods) {
            CheckPlaceNotation(m.places, m.bells, msg);
            // A non-empty message counts as refused. The count runs over all passes, so with 10
            // passes one refused notation adds 10.
            refused += !msg.empty();
        }
        checkTimes.push_back(Seconds(std::chrono::steady_clock::now() - start));
    }
    const double bestCheck = *std::min_element(checkTimes.begin(), checkTimes.end());

    const double n = static_cast<double>(methods.size());
    std::printf("methods: %zu\n", methods.size());
    std::printf("build_total: %.2f ms (best of %d passes)\n", best * 1e3, passes);
    std::printf("build_total_median: %.2f ms (median of the %d passes)\n", median * 1e3, passes);
    std::printf("build_rate: %.0f methods/s (best pass)\n", n / best);
    std::printf("build_rate_median: %.0f methods/s (median pass)\n", n / median);
    std::printf("rows_rate: %.0f rows/s (best pass)\n", static_cast<double>(rows) / best);
    std::printf("rows_total: %lld rows\n", rows);
    std::printf("check_total: %.2f ms (best of %d passes)\n", bestCheck * 1e3, passes);
    std::printf("check_total_median: %.2f ms (median of the %d passes)\n", Median(checkTimes) * 1e3, passes);
    std::printf("check_rate: %.0f notations/s\n", n / bestCheck);
    // The best pass's rate over 600,000: a rate of 300,000 methods/s prints 0.50.
    std::printf("target_ratio: %.2f (best pass's build rate over 600,000 methods/s)\n", n / best / 600000.0);
    // Printed only when a notation was refused or the Group sum is zero.
    if (refused != 0 || groups == 0) std::printf("refused: %zu\n", refused);
    return 0;
}
