// False course heads: where a row of one lead of a method is rung again in some course of a
// second method (or of the same one), that course is named by its course head. The finds of
// one lead are kept in four lists: in course, out of course, and the same two for split tenors
// (eight bells only).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "C_BellStore.h"

class TBellFCH {
public:
    // A list never holds more than this many different entries; one more find turns it into
    // the single entry OverflowText.
    static constexpr int MaxEntries = 60;
    static inline const std::string OverflowText = "60+ FCHs";

    // Each list holds exactly the entries of the last Compute, in the order they were found;
    // the counts are the lists' sizes.
    int InCount = 0;
    int OutCount = 0;
    int SplitInCount = 0;
    int SplitOutCount = 0;
    std::vector<std::string> InCourse;
    std::vector<std::string> OutCourse;
    std::vector<std::string> SplitIn;
    std::vector<std::string> SplitOut;

    // The false course heads of lead LeadNo of A against the plain course of B. WithLead adds
    // the lead of B's course to each entry, "L3-34256" or, in the old notation, "42356 V3".
    // A and B must have the same stage, 7 to 16 bells, and be built; anything else leaves the
    // four lists empty.
    void Compute(const TBellStore &A, const TBellStore &B, int LeadNo, bool WithLead, bool OldNotation);

    // Entry I (from 1) of a list; the empty text outside 1 to the list's count.
    std::string GetInCourse(int I) const { return Entry(InCourse, I); }
    std::string GetOutOfCourse(int I) const { return Entry(OutCourse, I); }
    std::string GetSplitInCourse(int I) const { return Entry(SplitIn, I); }
    std::string GetSplitOutOfCourse(int I) const { return Entry(SplitOut, I); }

private:
    static std::string Entry(const std::vector<std::string> &List, int I);

    // What B's plain course looks like to the search, kept from one call to the next: a sheet
    // asks for every lead of one course in turn. It is used only while B's stage, lead length,
    // leads and rows are exactly those it was made from.
    struct TCourseIndex {
        int Bells = 0;
        int LeadLength = 0;
        int RowsUsed = 0; // LeadsInCourse x LeadLength
        std::vector<Row> Rows;
        // Per row: the place of each bell (0-based, indexed by bell - 1), its parity (1 odd)
        // and the lead of the course it lies in.
        std::vector<std::array<uint8_t, MaxBells>> Places;
        std::vector<uint8_t> Odd;
        std::vector<uint16_t> Lead;
        // Rows that have the treble and the fixed back bells in the same places form a class;
        // Members lists each class's rows in course order, from ClassStart[c] on.
        std::vector<uint16_t> ClassOf;
        std::vector<uint16_t> ClassStart;
        std::vector<uint16_t> Members;
        // Open-addressed table from the fixed bells' places to the class.
        std::vector<uint64_t> HashKeys;
        std::vector<int32_t> HashClass;
        uint64_t HashMask = 0;

        bool Matches(const TBellStore &B) const;
        void Make(const TBellStore &B);
        int ClassOfKey(uint64_t key) const;
    };
    TCourseIndex Course;

    // The finds already met in this call, as numbers (see Compute): an open-addressed set
    // whose slots count as empty unless stamped with the current call.
    struct TFoundSet {
        static constexpr size_t Size = 512; // over twice the 4 x 60 finds a call can keep
        std::array<uint64_t, Size> Keys{};
        std::array<uint32_t, Size> Stamps{};
        uint32_t Stamp = 0;
        void Clear();
        // True when Key was in the set already; otherwise it is added.
        bool Seen(uint64_t Key);
    };
    TFoundSet Found;
    struct TSearch;
    template <int F, bool Old> void Search(TSearch &S, const TBellStore &A, int LeadNo, bool Same);
};
