// A picture whose bitmap is a QImage at 96 dots an inch, the resolution the diagram layouts
// are made for. On its own it serves the tests and benchmarks (the client and screen sizes are
// plain fields); the window's picture builds on it.
#pragma once

#include <QImage>

#include "CanvasPainter.h"
#include "Picture.h"

class TImagePicture : public TPicture {
public:
    // No bitmap larger than this many pixels is made (a gigabyte at four bytes a pixel): the
    // views report a picture that would need more instead of failing somewhere later.
    static constexpr long long MaxPixels = 256LL * 1024 * 1024;

    TImagePicture();

    TCanvas &Canvas() override { return PictureCanvas; }
    int Width() const override { return ShownWidth; }
    int Height() const override { return ShownHeight; }
    void SetWidth(int W) override { ShownWidth = W < 0 ? 0 : W; }
    void SetHeight(int H) override { ShownHeight = H < 0 ? 0 : H; }
    int BitmapWidth() const override { return Image.width(); }
    int BitmapHeight() const override { return Image.height(); }
    bool SetBitmapSize(int W, int H) override;
    void Repaint() override { ++Repaints; }
    int ClientWidth() const override { return ClientW; }
    int ClientHeight() const override { return ClientH; }
    int ScreenWidth() const override { return ScreenW; }
    int ScreenHeight() const override { return ScreenH; }
    const QImage *Bitmap() override;

    // The shown part of the bitmap, as a copy (what the clipboard gets).
    QImage ShownImage();

    int ClientW = 800;
    int ClientH = 600;
    int ScreenW = 1024;
    int ScreenH = 768;
    int Repaints = 0;

protected:
    QImage Image;
    TPainterCanvas PictureCanvas;
    int ShownWidth = 0;
    int ShownHeight = 0;
};
