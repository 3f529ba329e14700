// The similar-methods search: from a symmetric base method of at most 8 bells and 40 changes,
// keeps the base method's work on one side of the treble, tries every allowed set of places on
// the other side change by change (depth first over the half lead), and hands each symmetric
// method whose lead head is acceptable, with its lead-head group, to the caller to store.
//
// Only real changes are tried: a candidate whose places leave a bell without a partner, or
// make no change at all on the stage, is rejected (and counted). Where the treble makes a place
// and the varied side is above it, the options are those for the side the treble leaves free.
//
// The search runs on the caller's thread and calls back every 256 steps, so that a caller can
// show its progress, let its window system in and end the search; it knows nothing of windows
// or tables.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class TBellStore;

// One change of the generated half lead.
struct TFindChange {
    int8_t TrebleLow = 1;   // the lower of the treble's places before and after the change
    std::string Kept;       // the base method's places on the kept side of the treble
    std::string Option;     // the place set tried on the varied side
    std::string Places;     // the whole change, ascending
    std::array<int8_t, 8> Row{}; // the row after the change: Row[p - 1] is the bell in place p
    int8_t OptionIndex = 0; // the column of the place options tried last
    // The row of the place options whose varied side is the one this change leaves free: TrebleLow,
    // except where the treble makes a place with the varied side above it (the row below, whose
    // free side starts just above the treble); 0 when no row fits (the treble lying at lead), and
    // then only the base method's own places on that side (Own) are tried.
    int8_t OptionRow = 1;
    std::string Own;
};

class TBellFind {
public:
    // Every 256 steps of the search; false ends it there, before another step.
    using TGoOn = std::function<bool()>;
    // Each method found: its notation in library form and its group; true when it was stored,
    // which counts it as found.
    using TFound = std::function<bool(const std::string &Notation, const std::string &Group)>;

    TBellFind();
    ~TBellFind();

    // Whether places on the varied side are made right only. The search reads it at its start
    // and again after each call of GoOn, which may change it.
    bool RightPlaces = true;

    // The whole search from Base: the place options, the base method's half lead and the
    // acceptable lead heads for the group ("ALL" or a group letter), then every candidate.
    // KeepAbove keeps the work above the treble and varies the places below it. Without GoOn
    // the search runs to its end; without Save every method found counts as stored.
    void Search(const TBellStore &Base, bool KeepAbove, const std::string &Group, const TGoOn &GoOn,
                const TFound &Save);

    // The search's working steps, in the order a search runs them; each uses the stage set
    // last (by SetStage or Search).
    void SetStage(int Bells, int HalfLead);
    void BuildPlaceOptions(bool KeepAbove);
    void LoadBaseMethod(const TBellStore &Base, bool KeepAbove);
    void BuildLeadHeads(const std::string &Group);
    // The group of the generated half lead with the lead end Kind ("LH1" or "LH2"): the
    // method store's group letter, or "INVALID" for a lead head that is not acceptable.
    void LeadHeadGroup(const std::string &Kind, std::string &Group);
    void BuildNotation(const std::string &Kind, std::string &Notation) const;

    // Read-only views of the working data.
    const std::string &PlaceOption(int Row, int Column) const { return PlaceOptions[Row - 1][Column - 1]; }
    const std::string &GetLeadHeads() const { return LeadHeads; }
    int GetBells() const { return Bells; }
    int GetHalfLead() const { return HalfLead; }
    TFindChange &Change(int I) { return Changes[static_cast<size_t>(I)]; }
    // The last search's figures: steps of the search loop, possibilities checked, methods found.
    int64_t Steps() const { return StepCount; }
    int64_t Checked() const { return Tried; }
    int64_t FoundCount() const { return Found; }

private:
    void FillLeadHeads(const std::string &Group);

    int8_t Bells = 0;
    int8_t HalfLead = 0;
    std::string LeadHeads;
    std::vector<uint32_t> LeadHeadCodes;
    std::unordered_map<uint64_t, std::string> GroupCache;
    std::array<std::array<std::string, 15>, 8> PlaceOptions;
    std::array<TFindChange, 41> Changes;
    int64_t Tried = 0;
    int64_t Found = 0;
    int64_t StepCount = 0;
    // A store of the system's own for each found method, so that its lead-head group is the
    // one the card would give it.
    std::unique_ptr<TBellStore> GroupStore;
};
