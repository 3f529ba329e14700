/*
 * Draws the canvas operations with a QPainter on a picture or a printer, and begins painting at
 * the first drawing when AutoBegin allows. A font is built once for each name, size and style and
 * kept with its metrics and a width cache by byte. The painter's pen, font and antialiasing are
 * tracked so that unchanged settings are not set again; PainterFresh makes every one of them go
 * over after each Begin. SetDevice and ResolutionChanged drop the font cache, whose metrics belong
 * to one resolution.
 */
#include "CanvasPainter.h"

#include <QImage>
#include <QPaintDevice>

#include <algorithm>

namespace {

QColor ToQColor(TColor C)
{
    return QColor((C >> 16) & 0xFF, (C >> 8) & 0xFF, C & 0xFF);
}

// Text is measured before anything is drawn, sometimes on a picture that has no pixels yet:
// such a device has no resolution, so it is measured as a screen picture would be.
QPaintDevice *ScreenMetricsDevice()
{
    // Made once and kept for the whole run; only its resolution is used.
    static QImage image = [] {
        QImage i(1, 1, QImage::Format_RGB32);
        i.setDotsPerMeterX(3780); // 96 dots an inch
        i.setDotsPerMeterY(3780);
        return i;
    }();
    return &image;
}

} // namespace

TPainterCanvas::TPainterCanvas(QPaintDevice *Device) : Dev(Device) {}

TPainterCanvas::~TPainterCanvas()
{
    End();
}

void TPainterCanvas::SetDevice(QPaintDevice *Device)
{
    End();
    Dev = Device;
    ResolutionChanged();
}

bool TPainterCanvas::Begin()
{
    if (Painter.isActive()) return true;
    // A device of no size is refused before QPainter is asked, so an empty picture draws nothing.
    if (!Dev || Dev->width() <= 0 || Dev->height() <= 0) return false;
    if (!Painter.begin(Dev)) return false;
    // A freshly begun QPainter has default settings, so the next drawing must hand over pen, font
    // and antialiasing whatever the tracked values say.
    PainterFresh = true;
    PainterFont = nullptr;
    return true;
}

bool TPainterCanvas::End()
{
    if (!Painter.isActive()) return true;
    return Painter.end();
}

void TPainterCanvas::ResolutionChanged()
{
    Fonts.clear();
    LastFont = nullptr;
    PainterFont = nullptr;
}

int TPainterCanvas::Resolution() const
{
    return MetricsDevice()->logicalDpiY();
}

QPaintDevice *TPainterCanvas::MetricsDevice() const
{
    if (Dev && Dev->width() > 0 && Dev->logicalDpiY() > 0) return Dev;
    return ScreenMetricsDevice();
}

TPainterCanvas::TFontEntry &TPainterCanvas::CurrentFont()
{
    const TFont &F = Font;
    // Colour is not part of the key: it goes to the pen when text is painted.
    if (LastFont && LastFont->Size == F.Size && LastFont->Style == F.Style && LastFont->Name == F.Name) return *LastFont;
    for (auto &e : Fonts) {
        if (e->Size == F.Size && e->Style == F.Style && e->Name == F.Name) {
            LastFont = e.get();
            return *e;
        }
    }
    // Entries are held by unique_ptr so that LastFont and PainterFont stay valid while the vector
    // grows.
    auto e = std::make_unique<TFontEntry>();
    e->Name = F.Name;
    e->Size = F.Size;
    e->Style = F.Style;
    e->Font = QFont(QString::fromLatin1(CanvasFontFamily(F.Name)));
    e->Font.setPointSize(std::max(1, F.Size));
    e->Font.setBold((F.Style & fsBold) != 0);
    e->Font.setItalic((F.Style & fsItalic) != 0);
    e->Font.setUnderline((F.Style & fsUnderline) != 0);
    e->Font.setStrikeOut((F.Style & fsStrikeOut) != 0);
    // Metrics are taken on the measuring device, so widths and heights are in its pixels.
    e->Metrics = std::make_unique<QFontMetrics>(e->Font, MetricsDevice());
    e->Ascent = e->Metrics->ascent();
    e->Height = e->Metrics->height();
    e->CharWidth.fill(-1);
    LastFont = e.get();
    Fonts.push_back(std::move(e));
    return *LastFont;
}

int TPainterCanvas::MeasureWidth(const std::string &Text)
{
    TFontEntry &F = CurrentFont();
    if (Text.size() == 1) {
        // Widths of single characters are cached by byte value; -1 marks one not yet measured.
        int &w = F.CharWidth[static_cast<unsigned char>(Text[0])];
        if (w < 0) w = F.Metrics->horizontalAdvance(QChar(static_cast<unsigned char>(Text[0])));
        return w;
    }
    return F.Metrics->horizontalAdvance(QString::fromLatin1(Text.data(), static_cast<qsizetype>(Text.size())));
}

int TPainterCanvas::MeasureHeight(const std::string &)
{
    return CurrentFont().Height;
}

bool TPainterCanvas::Ready()
{
    return Painter.isActive() || (AutoBegin && Begin());
}

void TPainterCanvas::UsePen(const QPen &P)
{
    if (PainterFresh || P != PainterPen) {
        Painter.setPen(P);
        PainterPen = P;
    }
}

void TPainterCanvas::UseFont(TFontEntry &F)
{
    if (PainterFresh || PainterFont != &F) {
        Painter.setFont(F.Font);
        PainterFont = &F;
    }
}

void TPainterCanvas::UseAntialiasing(bool On)
{
    if (PainterFresh || On != PainterAntialiased) {
        Painter.setRenderHint(QPainter::Antialiasing, On);
        Painter.setRenderHint(QPainter::TextAntialiasing, true);
        PainterAntialiased = On;
    }
}

void TPainterCanvas::PaintText(int X, int Y, int Width, int Height, const std::string &Text)
{
    if (!Ready()) return;
    TFontEntry &F = CurrentFont();
    // The brush fills the measured box before the text is drawn, so the text sits on it.
    if (Brush.Style == TBrushStyle::bsSolid && Width > 0 && Height > 0)
        Painter.fillRect(QRect(X, Y, Width, Height), ToQColor(Brush.Color));
    UseAntialiasing(false);
    UseFont(F);
    UsePen(QPen(ToQColor(Font.Color)));
    PainterFresh = false;
    // The baseline is put at Y plus the ascent, so Y is the top of the text.
    if (Text.size() == 1)
        Painter.drawText(QPoint(X, Y + F.Ascent), QString(QChar(static_cast<unsigned char>(Text[0]))));
    else
        Painter.drawText(QPoint(X, Y + F.Ascent), QString::fromLatin1(Text.data(), static_cast<qsizetype>(Text.size())));
}

void TPainterCanvas::PaintLine(int X1, int Y1, int X2, int Y2)
{
    if (!Ready()) return;
    const int w = std::max(1, Pen.Width);
    if (X1 == X2 && Y1 == Y2) {
        // A dot: a line of no length with a round end is a disc as wide as the pen.
        if (w == 1) {
            Painter.fillRect(QRect(X1, Y1, 1, 1), ToQColor(Pen.Color));
            return;
        }
        UseAntialiasing(true);
        PainterFresh = false;
        // save and restore give the painter back the pen that PainterPen records, after the pen is
        // taken off to draw the disc.
        Painter.save();
        Painter.setPen(Qt::NoPen);
        Painter.setBrush(ToQColor(Pen.Color));
        Painter.drawEllipse(QPointF(X1 + 0.5, Y1 + 0.5), w / 2.0, w / 2.0);
        Painter.restore();
        return;
    }
    UseAntialiasing(true);
    UsePen(QPen(QBrush(ToQColor(Pen.Color)), w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    PainterFresh = false;
    // Pixel centres sit half a pixel in, so a thin upright line covers one column exactly.
    Painter.drawLine(QPointF(X1 + 0.5, Y1 + 0.5), QPointF(X2 + 0.5, Y2 + 0.5));
}

void TPainterCanvas::PaintRectangle(int X1, int Y1, int X2, int Y2)
{
    // Corners may come in any order, and a rectangle of no width or height draws nothing.
    if (X2 < X1) std::swap(X1, X2);
    if (Y2 < Y1) std::swap(Y1, Y2);
    if (X2 == X1 || Y2 == Y1 || !Ready()) return;
    if (Brush.Style == TBrushStyle::bsSolid) Painter.fillRect(QRect(X1, Y1, X2 - X1, Y2 - Y1), ToQColor(Brush.Color));
    UseAntialiasing(false);
    UsePen(QPen(QBrush(ToQColor(Pen.Color)), std::max(1, Pen.Width), Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    PainterFresh = false;
    Painter.save();
    Painter.setBrush(Qt::NoBrush);
    // QPainter's outline of a w by h rectangle with a 1-pixel pen covers w + 1 pixels, hence the -
    // 1. Corners 0 and 10 outline columns 0 to 9, the same columns as the fill.
    Painter.drawRect(QRect(X1, Y1, X2 - X1 - 1, Y2 - Y1 - 1));
    Painter.restore();
}

void TPainterCanvas::PaintFill(int X1, int Y1, int X2, int Y2)
{
    if (X2 < X1) std::swap(X1, X2);
    if (Y2 < Y1) std::swap(Y1, Y2);
    // A clear brush makes FillRect draw nothing.
    if (Brush.Style != TBrushStyle::bsSolid || X2 == X1 || Y2 == Y1 || !Ready()) return;
    Painter.fillRect(QRect(X1, Y1, X2 - X1, Y2 - Y1), ToQColor(Brush.Color));
}
