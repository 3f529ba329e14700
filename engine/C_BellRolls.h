// Roll-ups: the rows of one lead with the back bells in their own places, and the rows with a
// four-bell run at the tenor, ending with it (a back roll-up) or starting with it (a front one).
#pragma once

#include <string>
#include <vector>

#include "C_BellStore.h"

class TBellRolls {
public:
    // Rows with bells 7 and up at home and the treble neither in 5ths nor in 6ths.
    int HomeCount = 0;
    int RollCount = 0;
    int BackRollCount = 0;
    int FrontRollCount = 0;
    // One text per find, in row order, exactly the finds of the last Compute: the row's bells
    // with "x" wherever the find does not reach.
    std::vector<std::string> Rolls;

    // The finds in lead LeadNo of the store's plain course, its next lead head included and
    // its own lead head not. Fewer than 7 bells, an unbuilt store or a lead outside the
    // course leave everything empty.
    void Compute(const TBellStore &Store, int LeadNo);

    // Entry I (from 1) of Rolls; the empty text outside 1 to RollCount.
    std::string GetRoll(int I) const;
};
