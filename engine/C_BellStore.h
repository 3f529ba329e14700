// A method store: the changes of a method's lead, its swap table, plain course, tidy
// library notation and lead-head group, with the bob and single leads beside them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "A_Funcs.h"

class TBellCard;

// Change slots 1 to 100 (slot 0 is unused). An empty text is a cross.
using ChangeList = std::array<std::string, MaxChanges + 1>;

// The notation and row core, the one piece of code that turns place notation into rows.
// Orvane3's method store and Tandrel's ringing store both build on it.
class TNotationCore {
public:
    bool Built = false;
    int Bells = 0;
    std::string Notation;
    int LeadLength = 0;
    ChangeList Changes;
    // Swaps[change][position]: 0 where the bell makes a place, +1 where it changes with the
    // bell above, -1 with the bell below. Positions from 1; one spare slot above the stage.
    std::array<std::array<int8_t, MaxBells + 2>, MaxChanges + 1> Swaps{};
    std::array<Row, MaxRows + 1> Rows{};
    int RowCount = 0;

    // Fills List with the changes of Text on this stage and returns how many there are; 0 for
    // a text with neither a place nor a cross (empty, blank, or signs of no change only).
    int ParseNotation(const std::string &Text, ChangeList &List) const;
    void BuildSwaps();
    // Rings whole leads from rounds until the course comes round or 2000 rows would be
    // passed; returns false when it did not come round.
    bool GenerateRows();
    void GetRow(Row &R, int i) const;
    std::string RowText(int i) const;

protected:
    // The stage kept to what the fixed tables hold, whatever a caller left in Bells.
    int Stage() const { return Bells < 0 ? 0 : (Bells > MaxBells ? MaxBells : Bells); }

private:
    // Per change, the place each position takes its bell from (0-based, identity above the
    // stage), so that each new row is one lookup per position.
    std::array<std::array<uint8_t, MaxBells>, MaxChanges + 1> From{};
};

class TBellStore : public TNotationCore {
public:
    explicit TBellStore(TBellCard *owner = nullptr) : Owner(owner) {}

    std::string Name;
    bool Symmetric = false;
    std::string Group;
    std::string LibPlaces;
    bool Truncated = false;
    TBellCard *Owner = nullptr;
    ChangeList BobChanges;
    ChangeList SingleChanges;
    std::string BobLines;
    std::string SingleLines;

    void Build();
    void Reparse();
    void FormatNotation();
    void GenerateRows();
    void FindGroup();
    // Replaces Row (one bell symbol a position) by the row after the lead-end kind's two
    // changes: "PB" for the Plain Bob lead end, any other text for the Grandsire one.
    void ApplyLeadEnd(const std::string &Kind, std::string &Row) const;

    // The bob and single: default calls chosen for the method, then read from the calls table.
    void ChooseCalls();
    void LoadCalls();
    void RebuildCalls() { LoadCalls(); }
    // Lays the call's changes centred over the lead end of the plain lead rotated by half a
    // lead; "BOB" fills BobChanges, any other kind SingleChanges. Places of no change (empty or
    // blank, as an empty field of the calls table reads) leave the plain lead end.
    void BuildCallLead(const std::string &Places, const std::string &Kind);

    int GetSwap(int change, int position) const { return Swaps[static_cast<size_t>(change)][static_cast<size_t>(position)]; }
    int LeadsInCourse() const { return LeadLength > 0 ? RowCount / LeadLength : 0; }
    const std::string &GetChange(int i) const { return Changes[static_cast<size_t>(i)]; }
    const std::string &GetBobChange(int i) const { return BobChanges[static_cast<size_t>(i)]; }
    const std::string &GetSingleChange(int i) const { return SingleChanges[static_cast<size_t>(i)]; }
};
