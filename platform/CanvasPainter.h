// The canvas over QPainter, for the card's picture (a QImage) and for the printer (a QPrinter).
// Painting begins by itself at the first drawing and lasts until End(); a printer's job runs
// from Begin() to End(). Text is measured with the device's own font metrics, so that a size
// in points gives the same layout on the picture and on paper, each at its own resolution.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <array>
#include <memory>
#include <vector>

#include "Canvas.h"

class QPaintDevice;

class TPainterCanvas : public TCanvas {
public:
    explicit TPainterCanvas(QPaintDevice *Device = nullptr);
    ~TPainterCanvas() override;
    TPainterCanvas(const TPainterCanvas &) = delete;
    TPainterCanvas &operator=(const TPainterCanvas &) = delete;

    // Painting on the old device ends first.
    void SetDevice(QPaintDevice *Device);
    QPaintDevice *Device() const { return Dev; }

    // Starts painting now; false when the device refuses (a printer that cannot start a job,
    // an empty picture). Already painting is fine.
    bool Begin();
    // Ends painting (and a printer's job); false when the device reports a failure.
    bool End();
    bool Active() const { return Painter.isActive(); }
    // Whether drawing begins painting by itself (a picture); a printer's canvas draws only
    // inside a job that Begin() started.
    bool AutoBegin = true;
    // Forgets the measured fonts: the device's resolution has changed (another printer).
    void ResolutionChanged();

    int Resolution() const override;

protected:
    int MeasureWidth(const std::string &Text) override;
    int MeasureHeight(const std::string &Text) override;
    void PaintText(int X, int Y, int Width, int Height, const std::string &Text) override;
    void PaintLine(int X1, int Y1, int X2, int Y2) override;
    void PaintRectangle(int X1, int Y1, int X2, int Y2) override;
    void PaintFill(int X1, int Y1, int X2, int Y2) override;

private:
    struct TFontEntry {
        std::string Name;
        int Size = 0;
        int Style = 0;
        QFont Font;
        std::unique_ptr<QFontMetrics> Metrics;
        int Ascent = 0;
        int Height = 0;
        std::array<int, 256> CharWidth{}; // -1 until measured
    };

    TFontEntry &CurrentFont();
    QPaintDevice *MetricsDevice() const;
    // True when painting can go on; begins painting when it has not yet.
    bool Ready();
    void UsePen(const QPen &P);
    void UseFont(TFontEntry &F);
    void UseAntialiasing(bool On);

    QPaintDevice *Dev = nullptr;
    QPainter Painter;
    std::vector<std::unique_ptr<TFontEntry>> Fonts;
    TFontEntry *LastFont = nullptr;
    // What the painter holds now, so that unchanged settings are not handed over again.
    QPen PainterPen;
    TFontEntry *PainterFont = nullptr;
    bool PainterAntialiased = false;
    bool PainterFresh = true;
};
