// Random texts of notation symbols (and anything else), on random stages including ones
// outside 4 to 16, through the checker, the parser and the whole build. Run under the
// address and undefined-behaviour sanitizers: any write outside the fixed tables, or a row
// generation that does not end, fails the run.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "A_Funcs.h"
#include "C_BellStore.h"

namespace {

std::string RandomText(std::mt19937 &rng)
{
    static const std::string likely = "1234567890ETABCDxX-.LHEOo lh";
    std::uniform_int_distribution<int> length(0, 420);
    std::uniform_int_distribution<int> pick(0, 99);
    std::uniform_int_distribution<int> symbol(0, static_cast<int>(likely.size()) - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string s(static_cast<size_t>(length(rng)), ' ');
    for (char &c : s) c = pick(rng) < 90 ? likely[static_cast<size_t>(symbol(rng))] : static_cast<char>(byte(rng));
    return s;
}

} // namespace

TEST(NotationFuzz, AnyTextOnAnyStageStaysInsideTheTables)
{
    std::mt19937 rng(20261216);
    std::uniform_int_distribution<int> stage(-3, 20);
    auto store = std::make_unique<TBellStore>();
    for (int n = 0; n < 60000; ++n) {
        const std::string text = RandomText(rng);
        const int bells = stage(rng);
        std::string msg;
        CheckPlaceNotation(text, bells, msg);

        store->Bells = bells;
        store->Notation = text;
        // The whole build but the calls, which come from a table and a card.
        store->BuildSwaps();
        store->FormatNotation();
        store->GenerateRows();
        store->FindGroup();
        ASSERT_GE(store->LeadLength, 0);
        ASSERT_LE(store->LeadLength, 100);
        ASSERT_LE(store->RowCount, 2000);
        store->Reparse();
        (void)store->LeadsInCourse();
        if (store->RowCount > 0) (void)store->RowText(store->RowCount);

        // A text the check accepts parses to as many changes as the check counted, within 100.
        if (msg.empty() && bells >= 4 && bells <= 16) {
            ASSERT_GE(store->LeadLength, 1) << text;
            if (!store->Truncated) {
                ASSERT_EQ(store->RowText(store->RowCount), std::string(BellChars, static_cast<size_t>(bells))) << text;
            }
        }
    }
}

TEST(NotationFuzz, CallNotationsUncheckedStayInside)
{
    // Call texts from a table reach the parser unchecked: long runs of places, mirrors and crosses.
    auto store = std::make_unique<TBellStore>();
    store->Bells = 16;
    ChangeList list;
    const std::string hostile[] = {std::string(5000, '1'), std::string(500, 'x'),
                                   std::string(300, 'x') + "LH" + std::string(300, 'x'),
                                   "LHLHLHLH" + std::string(200, '.'), std::string(250, '.') + "LH1"};
    for (const auto &t : hostile) {
        const int n = store->ParseNotation(t, list);
        EXPECT_LE(n, 100);
        EXPECT_GE(n, 0);
    }
}
