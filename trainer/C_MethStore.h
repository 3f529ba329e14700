// Tandrel's ringing store: the method being rung and its plain course as rows, on the
// engine's notation and row core. The built-in list of methods lives here too.
#pragma once

#include <array>
#include <string>

#include "C_BellStore.h"

class TMethStore : public TNotationCore {
public:
    std::string Name;

    // The swap table (which parses the notation) and the plain course; nothing else. A course
    // that would pass 2000 rows keeps the whole leads that fit; none of the built-in methods
    // comes near that.
    void Build();
};

struct TMethodEntry {
    // The number of bells it is rung on: a method on an odd number has a cover added, which
    // the parser's implied places put in last place in every change.
    int Bells = 0;
    std::string Name;
    std::string Notation;
};

inline constexpr int MethodCount = 36;
// Entries 1 to 36; entry 0 is unused.
using TMethodList = std::array<TMethodEntry, MethodCount + 1>;

// The 36 built-in methods, by stage: four on 4 bells, then eight on each of 6, 8, 10 and 12
// bells, the odd-bell methods (with a cover) before the even-bell ones.
void LoadMethods(TMethodList &Methods);

// Rounds on a stage: every bell making its place, a one-row course.
std::string RoundsNotation(int Bells);
