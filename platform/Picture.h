// The card's picture as the views see it: a bitmap with its canvas, the size the picture is
// shown at (which may be less than the bitmap), the scroll box around it and the screen.
// The views size the picture themselves: they set the shown size and the bitmap's size
// separately, draw, and ask for a repaint whenever the user should see the drawing grow.
#pragma once

#include "Canvas.h"

class QImage;

class TPicture {
public:
    virtual ~TPicture() = default;

    virtual TCanvas &Canvas() = 0;

    // The shown size.
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual void SetWidth(int W) = 0;
    virtual void SetHeight(int H) = 0;

    // The bitmap behind the picture. A new size keeps the drawing at the top left and is white
    // where new; false (and the bitmap as it was) when a bitmap of that size cannot be had.
    virtual int BitmapWidth() const = 0;
    virtual int BitmapHeight() const = 0;
    virtual bool SetBitmapSize(int W, int H) = 0;

    // Shows the drawing now, without waiting for the window's next turn.
    virtual void Repaint() = 0;

    // The client area of the scroll box that holds the picture, and the whole screen.
    virtual int ClientWidth() const = 0;
    virtual int ClientHeight() const = 0;
    virtual int ScreenWidth() const = 0;
    virtual int ScreenHeight() const = 0;

    // The bitmap itself (for the clipboard), drawing finished; nullptr for a picture that
    // only records.
    virtual const QImage *Bitmap() { return nullptr; }
};

// Paints the whole shown picture white, as every view does before it draws, and leaves the
// canvas with a white pen and a solid white brush.
inline void PaintWhite(TPicture &P)
{
    TCanvas &C = P.Canvas();
    C.Pen.Color = clWhite;
    C.Brush.Color = clWhite;
    C.Brush.Style = TBrushStyle::bsSolid;
    C.Rectangle(0, 0, P.Width(), P.Height());
}
