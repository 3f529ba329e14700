// A printer that hands every job on to a real one (a PDF printer, say) and records on the way
// what was drawn, measured with the real printer's own fonts: the layout of a real printout
// can then be checked call by call, as on the recording printer. And one that only lays the
// jobs out as the real printer would, on its pages and in its fonts, and prints nothing.
#pragma once

#include <string>
#include <vector>

#include "CanvasRecording.h"
#include "PassingPrinter.h"
#include "Printer.h"

// Records every call and measures text with a real canvas's fonts; draws nothing.
class TMeasuringCanvas : public TRecordingCanvas {
public:
    explicit TMeasuringCanvas(TCanvas &Real) : Real(Real) {}
    TCanvas &Real;

    int Resolution() const override { return Real.Resolution(); }

protected:
    void Sync()
    {
        Real.Font = Font;
        Real.Pen = Pen;
        Real.Brush = Brush;
    }
    int MeasureWidth(const std::string &Text) override
    {
        Sync();
        return Real.TextWidth(Text);
    }
    int MeasureHeight(const std::string &Text) override
    {
        Sync();
        return Real.TextHeight(Text);
    }
};

// Records every call, measured as on the real canvas, and draws it there too.
class TTeeCanvas : public TMeasuringCanvas {
public:
    using TMeasuringCanvas::TMeasuringCanvas;

protected:
    void PaintText(int X, int Y, int Width, int Height, const std::string &Text) override
    {
        TRecordingCanvas::PaintText(X, Y, Width, Height, Text);
        Sync();
        Real.TextOut(X, Y, Text);
    }
    void PaintMove(int X, int Y) override
    {
        TRecordingCanvas::PaintMove(X, Y);
        Sync();
        Real.MoveTo(X, Y);
    }
    void PaintLine(int X1, int Y1, int X2, int Y2) override
    {
        TRecordingCanvas::PaintLine(X1, Y1, X2, Y2);
        Sync();
        Real.MoveTo(X1, Y1);
        Real.LineTo(X2, Y2);
    }
    void PaintRectangle(int X1, int Y1, int X2, int Y2) override
    {
        TRecordingCanvas::PaintRectangle(X1, Y1, X2, Y2);
        Sync();
        Real.Rectangle(X1, Y1, X2, Y2);
    }
    void PaintFill(int X1, int Y1, int X2, int Y2) override
    {
        TRecordingCanvas::PaintFill(X1, Y1, X2, Y2);
        Sync();
        Real.FillRect(X1, Y1, X2, Y2);
    }
};

class TTeePrinter : public TPassingPrinter {
public:
    explicit TTeePrinter(TPrinter &Real) : TPassingPrinter(Real), Recorder(Real.Canvas()) {}
    TTeeCanvas Recorder;
    // The pages of each job begun.
    std::vector<int> JobPages;

    TCanvas &Canvas() override { return Recorder; }
    bool BeginDoc() override
    {
        if (!Real.BeginDoc()) return false;
        JobPages.push_back(1);
        Recorder.Job = static_cast<int>(JobPages.size());
        Recorder.Page = 1;
        return true;
    }
    void NewPage() override
    {
        Real.NewPage();
        if (JobPages.empty()) return;
        ++JobPages.back();
        ++Recorder.Page;
    }
};

// Lays each job out on the real printer's pages in its fonts and records it; the real printer
// begins no job, so nothing is printed (its orientation is still set through this one).
class TMeasuringPrinter : public TPassingPrinter {
public:
    explicit TMeasuringPrinter(TPrinter &Real) : TPassingPrinter(Real), Recorder(Real.Canvas()) {}
    TMeasuringCanvas Recorder;
    // The pages of each job begun.
    std::vector<int> JobPages;
    bool InJob = false;

    TCanvas &Canvas() override { return Recorder; }
    bool BeginDoc() override
    {
        InJob = true;
        JobPages.push_back(1);
        Recorder.Job = static_cast<int>(JobPages.size());
        Recorder.Page = 1;
        return true;
    }
    void NewPage() override
    {
        if (!InJob) return;
        ++JobPages.back();
        ++Recorder.Page;
    }
    bool EndDoc() override
    {
        const bool was = InJob;
        InJob = false;
        return was;
    }
    bool Printing() const override { return InJob; }
};
