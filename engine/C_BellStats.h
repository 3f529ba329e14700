// The Statistics Sheet: a page of text lines about a card's method. What kind of method it is,
// how much of the tenor's work is right-place work, how often the tenor turns, a difficulty
// index, the CRU positions and four-bell roll-ups of the plain course, and the groups of false
// course heads the method has against its own plain course. Drawn on the card's picture (Show)
// or on the printer (Print).
#pragma once

#include <array>
#include <string>

class TBellCard;
class TCanvas;
class TPicture;

class TBellStats {
public:
    explicit TBellStats(TBellCard *Owner);

    TBellCard *Owner;
    TPicture *Image = nullptr;

    std::string Group;
    std::string ClassLine;
    std::string RightPlacesLine;
    std::string DirChangesLine;
    std::string AvgBlowsLine; // empty when the tenor never turns
    std::string DifficultyLine;
    std::string CRULine;      // empty when not worked out
    std::string RollUpsLine;
    std::string RollDownsLine;
    std::string FCHGroupsLine; // may be empty

    // The known false-course-head groups, rows 1 to 44 (entry 0 unused). Rows 1 to 22 are met
    // in course, 23 to 41 out of course, 42 to 44 are the split-tenor heads of 8 bells. Found is
    // "Y" or "N" after FindFCHGroups has run, empty before.
    static constexpr int GroupRows = 44;
    struct TFCHGroupTable {
        std::array<std::string, GroupRows + 1> FCH;
        std::array<std::string, GroupRows + 1> Letter8;
        std::array<std::string, GroupRows + 1> Code10;
        std::array<std::string, GroupRows + 1> Found;
    } FCHGroupTable;

    // Works every line out afresh and draws the sheet on the card's picture.
    void Show();
    // Prints the lines of the last Show, one job per copy, each titled with the method's name.
    // A job that cannot begin or finish throws a std::runtime_error saying how many copies were
    // printed; it is never reported as done.
    void Print();
    // The worker: "DRAW" on the picture, any other mode one print job. False when printing and
    // the job could not begin or finish.
    bool Render(const std::string &Mode);

    // The analysis, in the order Show runs it; each writes only its own lines.
    void Classify();
    void AnalyseRightPlaces();
    void CountRollUps();
    void FindFCHGroups(); // relies on Group from Classify
};
