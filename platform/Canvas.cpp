/*
 * Keeps the canvas rules that every surface shares: each call measures or paints through the
 * surface's hooks and keeps the pen position up to date.
 */
#include "Canvas.h"

#include "Text.h"

std::string CanvasFontFamily(const std::string &Name)
{
    // Names match in any letter case.
    const std::string key = UpperCase(Name);
    if (key == "ARIAL" || key == "MS SANS SERIF") return "Liberation Sans";
    if (key == "TIMES NEW ROMAN") return "Liberation Serif";
    if (key == "COURIER NEW") return "Liberation Mono";
    return Name;
}

void TCanvas::TextOut(int X, int Y, const std::string &Text)
{
    const int w = MeasureWidth(Text);
    const int h = MeasureHeight(Text);
    PaintText(X, Y, w, h, Text);
    // The pen is left at the text's right end, so PenPos gives where the text ended.
    Pos = {X + w, Y};
}

void TCanvas::MoveTo(int X, int Y)
{
    PaintMove(X, Y);
    Pos = {X, Y};
}

void TCanvas::LineTo(int X, int Y)
{
    PaintLine(Pos.X, Pos.Y, X, Y);
    Pos = {X, Y};
}

void TCanvas::Rectangle(int X1, int Y1, int X2, int Y2)
{
    PaintRectangle(X1, Y1, X2, Y2);
}

void TCanvas::FillRect(int X1, int Y1, int X2, int Y2)
{
    PaintFill(X1, Y1, X2, Y2);
}
