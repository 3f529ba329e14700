// Every method of the Central Council library, built as a card would build it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "A_Funcs.h"
#include "C_BellStore.h"
#include "CouncilLibrary.h"

TEST(CouncilLibrary, EveryMethodBuildsAndComesRound)
{
    const auto methods = ReadCouncilLibrary(ORVANE_DATA_DIR);
    if (methods.empty()) GTEST_SKIP() << "no council library at " << CouncilLibraryPath(ORVANE_DATA_DIR);
    EXPECT_EQ(methods.size(), 23665u);

    auto store = std::make_unique<TBellStore>();
    auto tidy = std::make_unique<TBellStore>();
    int failures = 0;
    std::map<std::string, int> groupDisagreements;
    for (const auto &m : methods) {
        SCOPED_TRACE(m.name + " " + m.places);
        std::string msg;
        CheckPlaceNotation(m.places, m.bells, msg);
        ASSERT_EQ(msg, "");

        store->Bells = m.bells;
        store->Notation = m.places;
        store->Build();
        ASSERT_GE(store->LeadLength, 1);

        // The tidy form passes the check and parses back to the same changes.
        CheckPlaceNotation(store->LibPlaces, m.bells, msg);
        ASSERT_EQ(msg, "") << store->LibPlaces;
        tidy->Bells = m.bells;
        tidy->Notation = store->LibPlaces;
        tidy->Reparse();
        ASSERT_EQ(tidy->LeadLength, store->LeadLength);
        for (int i = 1; i <= store->LeadLength; ++i) ASSERT_EQ(tidy->GetChange(i), store->GetChange(i));
        ASSERT_EQ(tidy->LibPlaces, store->LibPlaces);

        // Every row is a permutation of the bells; a complete course ends in rounds.
        for (int r = 0; r <= store->RowCount; ++r) {
            std::string row = store->RowText(r);
            std::sort(row.begin(), row.end());
            std::string bells(BellChars, static_cast<size_t>(m.bells));
            std::sort(bells.begin(), bells.end());
            if (row != bells) {
                ++failures;
                break;
            }
        }
        ASSERT_EQ(store->RowCount % store->LeadLength, 0);
        if (!store->Truncated) {
            ASSERT_EQ(store->RowText(store->RowCount), std::string(BellChars, static_cast<size_t>(m.bells)));
        } else {
            ASSERT_GT(store->RowCount + store->LeadLength, 2000);
        }
        if (store->Group != m.group) ++groupDisagreements[m.group + "->" + store->Group];
    }
    EXPECT_EQ(failures, 0);
    // The library's group column comes from another reading of the rules; where the two
    // readings differ the list below says how.
    for (const auto &[what, n] : groupDisagreements) ADD_FAILURE() << "group " << what << ": " << n;
}
