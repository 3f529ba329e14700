/*
 * Paints the tool-bar pictures with QPainter on a 16-unit square, which Drawn scales to the
 * requested pixel size, so one set of coordinates serves both 16 and 32 pixels. Helpers draw the
 * recurring pieces: a sheet with a folded corner, lines of writing, and a red cross with a white
 * rim. Each Draw function builds its picture from these and from paths of its own, and later
 * shapes cover earlier ones. ToolPicture renders each picture at both sizes and adds a normal
 * pixmap plus a DisabledLook pixmap made from the same image, so the two modes always share one
 * shape.
 */
#include "ToolPictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Colours shared by several pictures, so that sheets, outlines and crosses look alike across the
// buttons.
const QColor Outline(40, 40, 40);
const QColor PaperWhite(255, 255, 255);
const QColor Ink(40, 90, 200);
const QColor CrossRed(215, 25, 25);

// A sheet of paper with its top right corner folded over.
void Page(QPainter &P, qreal X, qreal Y, qreal W, qreal H, qreal Fold = 3)
{
    // The outline cuts the top right corner on a diagonal Fold units long; the grey triangle drawn
    // afterwards fills that cut as the turned-down flap.
    QPainterPath sheet;
    sheet.moveTo(X, Y);
    sheet.lineTo(X + W - Fold, Y);
    sheet.lineTo(X + W, Y + Fold);
    sheet.lineTo(X + W, Y + H);
    sheet.lineTo(X, Y + H);
    sheet.closeSubpath();
    P.setPen(QPen(Outline, 1));
    P.setBrush(PaperWhite);
    P.drawPath(sheet);
    QPainterPath corner;
    corner.moveTo(X + W - Fold, Y);
    corner.lineTo(X + W - Fold, Y + Fold);
    corner.lineTo(X + W, Y + Fold);
    // The corner path is left open, and filling closes it back to its start, which yields the
    // triangle.
    P.setBrush(QColor(210, 210, 210));
    P.drawPath(corner);
}

// Lines of writing across a sheet.
void Lines(QPainter &P, qreal X1, qreal X2, qreal Y, int Count, qreal Gap = 2)
{
    P.setPen(QPen(Ink, 1));
    // Lines are Gap units apart, starting at Y; for example Count 3 from Y 4.5 gives lines at 4.5,
    // 6.5 and 8.5.
    for (int i = 0; i < Count; ++i) P.drawLine(QPointF(X1, Y + i * Gap), QPointF(X2, Y + i * Gap));
}

// The red cross of "close": drawn over a white edge so that it stands off what lies below.
void Cross(QPainter &P, qreal CX, qreal CY, qreal R)
{
    // The white stroke, 4.2 wide, goes down first and the red stroke, 2.4 wide, on top of it,
    // leaving a white rim of 0.9 on each side of both arms.
    for (const auto &[colour, width] : {std::pair{PaperWhite, 4.2}, std::pair{CrossRed, 2.4}}) {
        P.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
        P.drawLine(QPointF(CX - R, CY - R), QPointF(CX + R, CY + R));
        P.drawLine(QPointF(CX - R, CY + R), QPointF(CX + R, CY - R));
    }
}

void DrawNew(QPainter &P)
{
    Page(P, 3.5, 1.5, 10, 13);
    // A new sheet shines.
    QPainterPath star;
    const QPointF c(4.5, 4.5);
    // Eight points taken at 45-degree steps around c, alternating between radius 4 and radius 1.3,
    // make a four-pointed star; i = 0 starts right of the centre at (8.5, 4.5).
    for (int i = 0; i < 8; ++i) {
        const qreal r = i % 2 == 0 ? 4.0 : 1.3;
        const qreal a = i * 3.14159265358979 / 4;
        const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        if (i == 0) star.moveTo(pt);
        else star.lineTo(pt);
    }
    star.closeSubpath();
    P.setPen(QPen(QColor(190, 120, 0), 0.8));
    P.setBrush(QColor(255, 205, 0));
    P.drawPath(star);
}

void DrawOpen(QPainter &P)
{
    // Both parts of the folder share this pen; the front is drawn last so it covers the lower part
    // of the back.
    P.setPen(QPen(QColor(120, 80, 0), 1));
    // The back of the folder with its tab.
    QPainterPath back;
    back.moveTo(1.5, 3.5);
    back.lineTo(5.5, 3.5);
    back.lineTo(6.5, 5);
    back.lineTo(12.5, 5);
    back.lineTo(12.5, 13.5);
    back.lineTo(1.5, 13.5);
    back.closeSubpath();
    P.setBrush(QColor(220, 160, 30));
    P.drawPath(back);
    // Its front, opened towards the viewer.
    QPainterPath front;
    // The front's top edge reaches past the back to 15.5 and slants in to 12.5 at the bottom,
    // which shows the folder as opened.
    front.moveTo(4, 7.5);
    front.lineTo(15.5, 7.5);
    front.lineTo(12.5, 13.5);
    front.lineTo(1.5, 13.5);
    front.closeSubpath();
    P.setBrush(QColor(255, 210, 70));
    P.drawPath(front);
}

void DrawClose(QPainter &P)
{
    Page(P, 1.5, 0.5, 10, 13);
    Lines(P, 3.5, 8.5, 4.5, 3);
    // The cross is centred at (11, 11.5) with arms reaching 3.2 units each way, so it overhangs
    // the sheet's lower right corner.
    Cross(P, 11, 11.5, 3.2);
}

void DrawCloseAll(QPainter &P)
{
    // Every method: a stack of sheets, each closed by the one cross.
    Page(P, 5.5, 0.5, 9, 10, 2.5);
    // Each later sheet sits 2 units further left and further down, so it covers the one before it;
    // the front sheet comes last and carries the lines and the cross.
    Page(P, 3.5, 2.5, 9, 10, 2.5);
    Page(P, 1.5, 4.5, 9, 10, 2.5);
    Lines(P, 3, 7.5, 8.5, 2);
    Cross(P, 11.5, 12, 3.2);
}

void DrawEdit(QPainter &P)
{
    Page(P, 1.5, 1.5, 10, 13);
    Lines(P, 3.5, 8.5, 5.5, 4);
    // A pencil across the sheet, writing at its lower left.
    P.save();
    P.translate(8.5, 9.5);
    P.rotate(-45);
    P.setPen(QPen(Outline, 0.8));
    P.setBrush(QColor(255, 200, 0));
    P.drawRect(QRectF(0, -1.5, 7.5, 3));
    P.setBrush(QColor(240, 130, 150));
    P.drawRect(QRectF(7.5, -1.5, 1.8, 3));
    QPainterPath tip;
    tip.moveTo(0, -1.5);
    tip.lineTo(-3, 0);
    tip.lineTo(0, 1.5);
    tip.closeSubpath();
    P.setBrush(QColor(235, 195, 150));
    P.drawPath(tip);
    P.setBrush(Outline);
    // The small dark dot just behind the point at -3 is the lead.
    P.drawEllipse(QPointF(-2.5, 0), 0.6, 0.6);
    P.restore();
}

void DrawSave(QPainter &P)
{
    // A disk.
    QPainterPath body;
    body.moveTo(1.5, 1.5);
    body.lineTo(12.5, 1.5);
    body.lineTo(14.5, 3.5);
    body.lineTo(14.5, 14.5);
    body.lineTo(1.5, 14.5);
    body.closeSubpath();
    P.setPen(QPen(QColor(10, 30, 90), 1));
    P.setBrush(QColor(40, 80, 190));
    P.drawPath(body);
    P.setBrush(QColor(205, 210, 220));
    // The light shutter along the top, with a blue slot cut into it; the slot is drawn without a
    // pen so it has no outline.
    P.drawRect(QRectF(4.5, 1.5, 7, 4.5));
    P.setBrush(QColor(40, 80, 190));
    P.setPen(Qt::NoPen);
    P.drawRect(QRectF(8.5, 2.5, 2, 2.5));
    P.setPen(QPen(QColor(10, 30, 90), 1));
    P.setBrush(PaperWhite);
    // The white label at the bottom, with a red line of writing across it.
    P.drawRect(QRectF(3.5, 8.5, 9, 6));
    P.setPen(QPen(CrossRed, 1));
    P.drawLine(QPointF(4.5, 10.5), QPointF(11.5, 10.5));
}

void DrawPrint(QPainter &P)
{
    P.setPen(QPen(Outline, 1));
    // The sheet going in at the back.
    P.setBrush(PaperWhite);
    P.drawRect(QRectF(4.5, 0.5, 7, 6));
    // The printer.
    P.setBrush(QColor(70, 110, 170));
    // The body is drawn after the back sheet, hiding its lower part, and before the front sheet,
    // which lies over it.
    P.drawRoundedRect(QRectF(0.5, 5.5, 15, 6.5), 1.5, 1.5);
    // The printed sheet coming out at the front.
    P.setBrush(PaperWhite);
    P.drawRect(QRectF(3.5, 9.5, 9, 6));
    Lines(P, 5, 11, 11.5, 2);
    P.setPen(QPen(QColor(0, 90, 0), 0.6));
    P.setBrush(QColor(60, 220, 60));
    P.drawEllipse(QPointF(13, 7.5), 1, 1);
}

void DrawOptions(QPainter &P)
{
    // Three settings on their sliders.
    const qreal rows[3] = {3, 8, 13};
    // knobs holds each slider's x position; each knob is a 3.4 by 4.6 rounded rectangle centred on
    // its x and on its row.
    const qreal knobs[3] = {5, 10.5, 7.5};
    const QColor colours[3] = {QColor(215, 40, 40), QColor(30, 160, 40), QColor(40, 90, 210)};
    for (int i = 0; i < 3; ++i) {
        P.setPen(QPen(Outline, 1.4, Qt::SolidLine, Qt::RoundCap));
        P.drawLine(QPointF(1.5, rows[i]), QPointF(14.5, rows[i]));
        P.setPen(QPen(Outline, 0.9));
        P.setBrush(colours[i]);
        P.drawRoundedRect(QRectF(knobs[i] - 1.7, rows[i] - 2.3, 3.4, 4.6), 0.8, 0.8);
    }
}

void DrawBell(QPainter &P, qreal CX, qreal Top, qreal Bottom, qreal HalfMouth)
{
    QPainterPath bell;
    // Heights are fractions of h and widths are fractions of HalfMouth, so the shape scales with
    // its box: the crown spans 0.45 of the half mouth and flares to the full half mouth at Bottom.
    const qreal h = Bottom - Top;
    bell.moveTo(CX - HalfMouth * 0.45, Top + h * 0.12);
    bell.cubicTo(CX - HalfMouth * 0.45, Top - h * 0.08, CX + HalfMouth * 0.45, Top - h * 0.08, CX + HalfMouth * 0.45,
                 Top + h * 0.12);
    bell.cubicTo(CX + HalfMouth * 0.5, Top + h * 0.6, CX + HalfMouth * 0.7, Top + h * 0.8, CX + HalfMouth, Bottom);
    bell.lineTo(CX - HalfMouth, Bottom);
    bell.cubicTo(CX - HalfMouth * 0.7, Top + h * 0.8, CX - HalfMouth * 0.5, Top + h * 0.6, CX - HalfMouth * 0.45,
                 Top + h * 0.12);
    bell.closeSubpath();
    P.setPen(QPen(QColor(120, 80, 0), 1));
    P.setBrush(QColor(235, 175, 30));
    P.drawPath(bell);
    P.setBrush(QColor(120, 80, 0));
    // The clapper hangs 1 unit below the mouth.
    P.drawEllipse(QPointF(CX, Bottom + 1), 1.1, 1.1);
}

void DrawUnique(QPainter &P)
{
    // The one bell, and the tick of a method found to stand alone.
    DrawBell(P, 6.5, 1.5, 11.5, 5);
    // The same white-then-colour stroking used for the cross gives the green tick a white rim of 1
    // unit where it crosses the bell.
    for (const auto &[colour, width] : {std::pair{PaperWhite, 4.4}, std::pair{QColor(20, 150, 30), 2.4}}) {
        P.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        P.drawPolyline(QPolygonF({QPointF(8.5, 10.5), QPointF(11, 13.5), QPointF(15, 6.5)}));
    }
}

void DrawFind(QPainter &P)
{
    // A glass over the lines of a method.
    P.setPen(QPen(QColor(110, 60, 20), 3, Qt::SolidLine, Qt::RoundCap));
    // The handle is drawn first so that the filled glass covers its inner end.
    P.drawLine(QPointF(10, 10), QPointF(14.5, 14.5));
    P.setPen(QPen(Outline, 1.5));
    P.setBrush(QColor(200, 230, 255));
    P.drawEllipse(QPointF(6.5, 6.5), 5, 5);
    P.setPen(QPen(QColor(210, 20, 20), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    P.drawPolyline(QPolygonF({QPointF(4, 3.5), QPointF(6, 5.5), QPointF(4, 7.5), QPointF(6, 9.5)}));
    P.setPen(QPen(QColor(20, 60, 220), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    P.drawPolyline(QPolygonF({QPointF(9, 3.5), QPointF(7, 5.5), QPointF(9, 7.5), QPointF(7, 9.5)}));
}

void DrawClipboard(QPainter &P)
{
    P.setPen(QPen(QColor(90, 50, 10), 1));
    P.setBrush(QColor(185, 120, 50));
    P.drawRoundedRect(QRectF(2.5, 2, 11, 13.5), 1.2, 1.2);
    P.setPen(QPen(Outline, 0.8));
    P.setBrush(PaperWhite);
    P.drawRect(QRectF(4.5, 4.5, 7, 9.5));
    Lines(P, 5.5, 10.5, 7, 3);
    P.setPen(QPen(Outline, 0.9));
    P.setBrush(QColor(200, 205, 215));
    // The clip is drawn last so that it sits over the top edge of the board.
    P.drawRoundedRect(QRectF(5.5, 0.5, 5, 3.5), 1, 1);
}

QImage Drawn(TToolPicture Which, int Size)
{
    // The image is cleared to transparent first, so only the painted shapes are opaque.
    QImage image(Size, Size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // One unit becomes Size / 16 pixels: one pixel at 16 and two pixels at 32.
    p.scale(Size / 16.0, Size / 16.0);
    switch (Which) {
    case TToolPicture::New: DrawNew(p); break;
    case TToolPicture::Open: DrawOpen(p); break;
    case TToolPicture::Close: DrawClose(p); break;
    case TToolPicture::CloseAll: DrawCloseAll(p); break;
    case TToolPicture::Edit: DrawEdit(p); break;
    case TToolPicture::Save: DrawSave(p); break;
    case TToolPicture::Print: DrawPrint(p); break;
    case TToolPicture::Options: DrawOptions(p); break;
    case TToolPicture::Unique: DrawUnique(p); break;
    case TToolPicture::Find: DrawFind(p); break;
    case TToolPicture::Clipboard: DrawClipboard(p); break;
    }
    // Painting is ended before the image is returned.
    p.end();
    return image;
}

} // namespace

QImage DisabledLook(const QImage &Picture)
{
    // Converted to ARGB32 without premultiplication, so each pixel's colour can be rewritten
    // without touching its alpha.
    QImage out = Picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb c = line[x];
            const int a = qAlpha(c);
            // Fully transparent pixels are left alone, so the background stays clear.
            if (a == 0) continue;
            // Dark outlines become a mid grey, white stays near white: flat, pale and colourless.
            const int grey = 150 + qGray(c) * 90 / 255;
            // Grey runs from 150 for black to 240 for white; for example, a qGray of 128 gives 150
            // + 45 = 195. Alpha falls to three quarters, so 255 becomes 191.
            line[x] = qRgba(grey, grey, grey, a * 3 / 4);
        }
    }
    return out;
}

QIcon ToolPicture(TToolPicture Which)
{
    QIcon icon;
    // Both sizes go into the icon so that small and large buttons each get a drawn pixmap, and
    // each disabled image is derived from its own normal image.
    for (const int size : {16, 32}) {
        const QImage normal = Drawn(Which, size);
        icon.addPixmap(QPixmap::fromImage(normal), QIcon::Normal);
        icon.addPixmap(QPixmap::fromImage(DisabledLook(normal)), QIcon::Disabled);
    }
    return icon;
}
