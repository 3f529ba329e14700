// The Composition Sheet: one column for each lead of the plain course, with the lead's number,
// its lead head, the rows of the lead that roll up or bring the back bells home, and the false
// course heads the lead gives against the plain course: in course, out of course and, on eight
// bells, the same two with split tenors. Drawn on the card's picture (Show) or printed (Print).
//
// The Inter-Method Falseness sheet has the same columns against a second method's course and
// without roll-ups; both are drawn by the worker below.
//
// Positions are pixels of the surface drawn on, font sizes points; every figure of the layout
// is a whole number: lines stand on a pitch of the height of "8" in the body font, columns are
// as wide as bells + 4 of its "8"s.
#pragma once

#include <functional>
#include <string>

class TBellCard;
class TBellStore;
class TCanvas;
class TPicture;

class TBellComp {
public:
    explicit TBellComp(TBellCard *Owner);

    TBellCard *Owner;
    TPicture *Image = nullptr;

    // Draws the sheet afresh on the card's picture, under the hourglass, with its progress on
    // the status line. A picture too large for the memory there is throws a std::runtime_error.
    void Show();
    // Prints the sheet once per copy of the card's options, each copy its own job titled with
    // the method's name. A job that cannot begin or finish throws a std::runtime_error saying
    // how many copies were printed; it is never reported as done.
    void Print();

    // The worker: "DRAW" on the picture, any other mode one print job. False when printing and
    // the job could not begin or finish.
    bool Render(const std::string &Mode);
    // The two heading lines; leaves the canvas in the body font with the pen's y where the
    // body starts.
    void DrawHeader(const std::string &Mode, TCanvas &Canvas, const std::string &Line1, const std::string &Line2);
};

// What both falseness sheets share.
namespace FalsenessSheet {

struct TSheet {
    std::string Line1, Line2;             // the heading
    const TBellStore *Against = nullptr;  // the course the false course heads are found in
    bool RollUps = true;                  // the roll-ups block, first on the first page
    bool OldNotation = false;             // "42356 V3" in place of "L3-34256"
    std::string What;                     // the sheet's name, for messages
};

// Heading in Arial bold, the largest of 14, 12 and 10 points at which both lines are narrower
// than the surface less 10 pixels, else 8; then Courier New 10 for the body, pen at the body.
void DrawHeader(TPicture *Image, const std::string &Mode, TCanvas &Canvas, const std::string &Line1,
                const std::string &Line2);

// The sheet of Card's plain course: "DRAW" on Image, any other mode one print job on the
// printer. False when printing and the job could not begin or finish.
bool Render(TBellCard &Card, TPicture *Image, const std::string &Mode, const TSheet &Sheet);

} // namespace FalsenessSheet
