// Recording doubles of the drawing surfaces, for tests of the views: a canvas that keeps every
// drawing call with its arguments and the font, pen and brush it was made with; a picture and
// a printer built on it. Nothing is drawn and no window system is needed.
//
// Text is measured by a fixed metric, so that a layout can be worked out by hand: at 96 dots
// an inch every character is Size x 3/4 pixels wide and every text Size x 3/2 + 1 pixels high
// (both truncated; a 10-point text is 7 pixels a character and 16 high), whatever the font and
// style. Another resolution scales both by Dpi / 96.
#pragma once

#include <string>
#include <vector>

#include "Canvas.h"
#include "Picture.h"
#include "Printer.h"

struct TCanvasCall {
    enum TKind { ckTextOut, ckMoveTo, ckLineTo, ckRectangle, ckFillRect };
    TKind Kind = ckTextOut;
    // TextOut: the text's box; MoveTo: the point (in X1, Y1); LineTo: from the pen position
    // to the point; Rectangle and FillRect: the corners as given.
    int X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    std::string Text;
    TFont Font;
    TPen Pen;
    TBrush Brush;
    int Job = 0;  // the printer's job (from 1), 0 on a picture
    int Page = 0; // the page of that job (from 1)
};

class TRecordingCanvas : public TCanvas {
public:
    int Dpi = 96;
    int Job = 0;
    int Page = 0;
    std::vector<TCanvasCall> Calls;

    int Resolution() const override { return Dpi; }

    static int CharWidth(int Size, int Dpi = 96) { return Size * 3 * Dpi / (4 * 96); }
    static int LineHeight(int Size, int Dpi = 96) { return Size * 3 * Dpi / (2 * 96) + 1; }

    // The calls of one kind, in order.
    std::vector<TCanvasCall> Of(TCanvasCall::TKind Kind) const;
    // The texts written, in order.
    std::vector<std::string> Texts() const;

protected:
    int MeasureWidth(const std::string &Text) override;
    int MeasureHeight(const std::string &Text) override;
    void PaintText(int X, int Y, int Width, int Height, const std::string &Text) override;
    void PaintMove(int X, int Y) override;
    void PaintLine(int X1, int Y1, int X2, int Y2) override;
    void PaintRectangle(int X1, int Y1, int X2, int Y2) override;
    void PaintFill(int X1, int Y1, int X2, int Y2) override;

private:
    void Record(TCanvasCall::TKind Kind, int X1, int Y1, int X2, int Y2, const std::string &Text = {});
};

class TRecordingPicture : public TPicture {
public:
    TRecordingCanvas Recorder;
    int ShownWidth = 0, ShownHeight = 0;
    int BitmapW = 0, BitmapH = 0;
    int ClientW = 800, ClientH = 600;
    int ScreenW = 1024, ScreenH = 768;
    // A bitmap of more pixels than this cannot be had.
    long long MaxPixels = 1LL << 40;
    int Repaints = 0;

    TCanvas &Canvas() override { return Recorder; }
    int Width() const override { return ShownWidth; }
    int Height() const override { return ShownHeight; }
    void SetWidth(int W) override { ShownWidth = W; }
    void SetHeight(int H) override { ShownHeight = H; }
    int BitmapWidth() const override { return BitmapW; }
    int BitmapHeight() const override { return BitmapH; }
    bool SetBitmapSize(int W, int H) override;
    void Repaint() override { ++Repaints; }
    int ClientWidth() const override { return ClientW; }
    int ClientHeight() const override { return ClientH; }
    int ScreenWidth() const override { return ScreenW; }
    int ScreenHeight() const override { return ScreenH; }
};

class TRecordingPrinter : public TPrinter {
public:
    TRecordingCanvas Recorder;
    std::string JobTitle;
    TPrinterOrientation Orient = TPrinterOrientation::poPortrait;
    int Width = 4800;  // A4 at 600 dots an inch, near enough
    int Height = 6800;
    int JobsAllowed = -1; // jobs it begins before BeginDoc fails (no printer left); -1 no limit
    bool InJob = false;
    // One entry per job begun: its title and how many pages it had.
    std::vector<std::string> JobTitles;
    std::vector<int> JobPages;
    // Whether each job begun was asked for in colour.
    std::vector<bool> JobColours;
    // Every orientation set, in order.
    std::vector<TPrinterOrientation> Orientations;

    TRecordingPrinter() { Recorder.Dpi = 600; }

    TCanvas &Canvas() override { return Recorder; }
    std::string Title() const override { return JobTitle; }
    void SetTitle(const std::string &T) override { JobTitle = T; }
    TPrinterOrientation Orientation() const override { return Orient; }
    void SetOrientation(TPrinterOrientation O) override;
    int PageWidth() const override { return Orient == TPrinterOrientation::poPortrait ? Width : Height; }
    int PageHeight() const override { return Orient == TPrinterOrientation::poPortrait ? Height : Width; }
    bool BeginDoc() override;
    void NewPage() override;
    bool EndDoc() override;
    bool Printing() const override { return InJob; }
};
