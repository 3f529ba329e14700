/*
 * Keeps the picture's bitmap in a QImage that its canvas paints on. A resize ends the painting,
 * makes a white image of the new size, copies the kept top-left part across and points the canvas
 * at the new image. Bitmap and ShownImage also end the painting before handing the image out.
 */
#include "PictureImage.h"

#include <cstring>

namespace {

constexpr int ScreenDotsPerMeter = 3780; // 96 dots an inch

} // namespace

TImagePicture::TImagePicture() : PictureCanvas(&Image) {}

bool TImagePicture::SetBitmapSize(int W, int H)
{
    if (W < 0) W = 0;
    if (H < 0) H = 0;
    if (W == Image.width() && H == Image.height()) return true;
    // Multiplied in 64 bits so a large width times height cannot overflow int.
    if (static_cast<long long>(W) * H > MaxPixels) return false;

    QImage next;
    if (W > 0 && H > 0) {
        next = QImage(W, H, QImage::Format_RGB32);
        if (next.isNull()) return false;
        next.setDotsPerMeterX(ScreenDotsPerMeter);
        next.setDotsPerMeterY(ScreenDotsPerMeter);
        next.fill(Qt::white);
    }
    PictureCanvas.End();
    // The drawing so far stays where it is; only the new edges are white.
    const int keepW = W < Image.width() ? W : Image.width();
    const int keepH = H < Image.height() ? H : Image.height();
    for (int y = 0; y < keepH; ++y)
        std::memcpy(next.scanLine(y), Image.constScanLine(y), static_cast<size_t>(keepW) * 4);
    Image = std::move(next);
    PictureCanvas.SetDevice(&Image);
    return true;
}

const QImage *TImagePicture::Bitmap()
{
    PictureCanvas.End();
    return &Image;
}

QImage TImagePicture::ShownImage()
{
    PictureCanvas.End();
    // Cropped to whichever is smaller, the shown size or the bitmap.
    const int w = ShownWidth < Image.width() ? ShownWidth : Image.width();
    const int h = ShownHeight < Image.height() ? ShownHeight : Image.height();
    return Image.copy(0, 0, w, h);
}
