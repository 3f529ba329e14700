// A drawing surface with the habits of the canvas the views were designed on, so that a view
// reads as plain drawing code and behaves the same on the card's picture, on the printer and
// on the recording canvas of the tests:
//
// - Font, Pen and Brush are plain fields; a view sets them and the next operation uses them.
// - Font sizes are in points on the surface's own resolution; TextWidth and TextHeight measure
//   in the surface's pixels. TextHeight is the font's height, whatever the text.
// - TextOut(x, y) puts the text's top-left corner at (x, y), fills the text's box with the
//   brush first (unless the brush is clear), and leaves the pen at the text's right end.
// - MoveTo/LineTo keep a pen position; a line of no length draws a round dot as wide as the pen.
// - Rectangle (outlined with the pen, filled with the brush) and FillRect (brush only) cover
//   x1 to x2 - 1 and y1 to y2 - 1: the right and bottom edges are left out.
#pragma once

#include <cstdint>
#include <string>

// A colour as 0xRRGGBB.
using TColor = uint32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x800000;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clNavy = 0x000080;
inline constexpr TColor clTeal = 0x008080;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0xFF0000;
inline constexpr TColor clBlue = 0x0000FF;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clWhite = 0xFFFFFF;

// Font style bits, combined with |.
enum TFontStyle : int { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

struct TFont {
    std::string Name = "Arial";
    int Size = 10;  // points
    int Style = 0;  // TFontStyle bits
    TColor Color = clBlack;
    bool operator==(const TFont &) const = default;
};

struct TPen {
    TColor Color = clBlack;
    int Width = 1;  // pixels
    bool operator==(const TPen &) const = default;
};

enum class TBrushStyle { bsSolid, bsClear };

struct TBrush {
    TColor Color = clWhite;
    TBrushStyle Style = TBrushStyle::bsSolid;
    bool operator==(const TBrush &) const = default;
};

struct TPoint {
    int X = 0;
    int Y = 0;
    bool operator==(const TPoint &) const = default;
};

// The font family that stands in for a font name the views ask for: the Liberation fonts have
// the metrics of the three common Windows faces, and the old dialog face becomes the sans one.
std::string CanvasFontFamily(const std::string &Name);

class TCanvas {
public:
    TFont Font;
    TPen Pen;
    TBrush Brush;

    virtual ~TCanvas() = default;

    int TextWidth(const std::string &Text) { return MeasureWidth(Text); }
    int TextHeight(const std::string &Text) { return MeasureHeight(Text); }
    void TextOut(int X, int Y, const std::string &Text);

    void MoveTo(int X, int Y);
    void LineTo(int X, int Y);
    TPoint PenPos() const { return Pos; }

    void Rectangle(int X1, int Y1, int X2, int Y2);
    void FillRect(int X1, int Y1, int X2, int Y2);

    // Dots per inch of the surface, which turns points into pixels.
    virtual int Resolution() const = 0;

protected:
    // The surface's own work; the shared rules above are kept here, in the base.
    virtual int MeasureWidth(const std::string &Text) = 0;
    virtual int MeasureHeight(const std::string &Text) = 0;
    // Width and Height are the text's measured box.
    virtual void PaintText(int X, int Y, int Width, int Height, const std::string &Text) = 0;
    virtual void PaintMove(int X, int Y) { (void)X, (void)Y; }
    virtual void PaintLine(int X1, int Y1, int X2, int Y2) = 0;
    virtual void PaintRectangle(int X1, int Y1, int X2, int Y2) = 0;
    virtual void PaintFill(int X1, int Y1, int X2, int Y2) = 0;

    TPoint Pos;
};
