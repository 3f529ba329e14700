// The Method Diagram: the plain course drawn lead by lead, each lead a panel of rows with the
// paths of the treble and the chosen bells as lines, then optionally the method grid, the bob
// lead and the single lead. Drawn on the card's picture (Show) or on the printer (Print).
//
// All positions are pixels of the surface drawn on; font sizes are points. The cell of the
// layout is the symbol "8": TW and TH below are its width and height in the font of the
// moment. Every factor of the layout is worked in whole numbers, so a layout is the same on
// every machine that measures its fonts the same.
#pragma once

#include <array>
#include <string>

#include "A_Funcs.h"
#include "Canvas.h"

class TBellCard;
class TBellOptions;
class TPicture;

// The layout and drawing state of one drawing, from the first panel to the last.
struct TDrawRec {
    bool IsDraw = true; // on the card's picture, not the printer
    int Bells = 0;
    int Rows = 0;    // rows of the plain course after rounds
    int LeadLen = 0; // changes in a lead
    std::string Caption; // centred above the next panel; empty for none
    ::Row Row{};         // the next panel's first row
    std::string LeadType; // "PLAIN", "BOB" or "SINGLE": whose changes the panel rings
    int Style = 0; // 0 numbers and lines, 1 dots and lines, 2 framed lines, 3 just lines, 4 the grid
    std::string LineBells; // bells whose paths are lines; "/" the treble's crossings of BlueBell
    int BlueBell = 0;
    std::array<TColor, MaxBells + 1> Colours{}; // line colour of each bell; entry 0 never drawn
    bool ShowLeadHead = true;
    bool Handstrokes = false;
    int CurX = 0; // position p's centre is at CurX + p x ColW
    int CurY = 0; // row r's centre is at CurY + r x RowH (row 0 the panel's first row)
    int ColW = 0;
    int RowH = 0;
    int LeftX = 0; // where each band (or, continuous, the first column) starts
    int MaxX = 0;  // the rightmost x used so far
    int TopY = 0;  // CurY of the first band or of the top of each column
    int MaxY = 0;  // the lowest y used so far
    int Gap = 0;   // between bands, and between the extra panels of a continuous diagram
    int LeadW = 0; // (Bells + 2) x ColW
    int LeadH = 0; // LeadLen x RowH, and one row more unless continuous
    // Printing a continuous diagram: how far the symbols of a panel's last row reach below its
    // centre, so that a column ends with that row whole on the paper. 0 on the screen.
    int RowBelow = 0;
    bool TrebleIsBlue = false;
    bool Continuous = false;
    bool AfterCourse = false; // continuous: the course is done, the extra panels are placed
    int LineW = 0; // pen width unit of the lines
    int Page = 1;  // printed page, from 1
};

class TBellDraw {
public:
    explicit TBellDraw(TBellCard *Owner);

    TBellCard *Owner;
    TPicture *Image = nullptr;
    TBellOptions *Options = nullptr;

    // Draws the diagram afresh on the card's picture. A picture too large for the memory
    // available is shown as far as it was drawn, and then a std::runtime_error says so.
    void Show();
    // Prints the diagram with the card's own options, one job per copy, each titled with the
    // method's name, under the hourglass. A job that cannot begin (or finish) throws a
    // std::runtime_error saying how many copies were printed; it is never reported as done.
    void Print();

    // The worker: "DRAW" on the picture, any other mode one print job. False when printing
    // and the job could not begin (nothing was printed); a picture too large throws.
    bool DrawDiagram(const std::string &Mode);
    // The title; leaves the pen where the panels start.
    void DrawTitle(TCanvas &Canvas, TDrawRec &Rec);
    // Moves CurX, CurY to where the next panel goes: a new band or column, a larger picture,
    // a new printed page.
    void PlaceLead(TDrawRec &Rec);
    // One panel at CurX, CurY, in the canvas font the caller set; the font's name and size are
    // as they were afterwards.
    void DrawLead(TCanvas &Canvas, TDrawRec &Rec);
    // Places made keep their bells; every other position changes with the next from the front,
    // so on an odd stage a cross leaves the last bell where it is.
    void ApplyChange(::Row &Row, const std::string &Change, const TDrawRec &Rec);
    // Past the panel just drawn, extending the area used.
    void NextLead(TDrawRec &Rec);

private:
    // Grows the picture's bitmap; a picture that cannot be had ends the drawing.
    void GrowPicture(int Width, int Height);
};
