/*
 * Records drawing calls instead of painting them. Each hook of the base canvas becomes one
 * TCanvasCall that carries the font, pen and brush in force and the job and page set by the
 * recording printer. The printer's BeginDoc, NewPage and EndDoc keep counts for each job. The
 * picture double stores what is set on it, refusing only bitmaps that are too large.
 */
#include "CanvasRecording.h"

int TRecordingCanvas::MeasureWidth(const std::string &Text)
{
    // The whole text is scaled at once and then truncated: three 10-point characters at 96 dpi
    // give 3*10*3*96/384 = 22.
    return static_cast<int>(Text.size()) * Font.Size * 3 * Dpi / (4 * 96);
}

int TRecordingCanvas::MeasureHeight(const std::string &)
{
    return LineHeight(Font.Size, Dpi);
}

void TRecordingCanvas::Record(TCanvasCall::TKind Kind, int X1, int Y1, int X2, int Y2, const std::string &Text)
{
    TCanvasCall c;
    c.Kind = Kind;
    c.X1 = X1;
    c.Y1 = Y1;
    c.X2 = X2;
    c.Y2 = Y2;
    c.Text = Text;
    // The font, pen and brush are copied as they are now, so a test sees what each call was made
    // with.
    c.Font = Font;
    c.Pen = Pen;
    c.Brush = Brush;
    c.Job = Job;
    c.Page = Page;
    Calls.push_back(std::move(c));
}

void TRecordingCanvas::PaintText(int X, int Y, int Width, int Height, const std::string &Text)
{
    Record(TCanvasCall::ckTextOut, X, Y, X + Width, Y + Height, Text);
}

void TRecordingCanvas::PaintMove(int X, int Y)
{
    Record(TCanvasCall::ckMoveTo, X, Y, X, Y);
}

void TRecordingCanvas::PaintLine(int X1, int Y1, int X2, int Y2)
{
    Record(TCanvasCall::ckLineTo, X1, Y1, X2, Y2);
}

void TRecordingCanvas::PaintRectangle(int X1, int Y1, int X2, int Y2)
{
    Record(TCanvasCall::ckRectangle, X1, Y1, X2, Y2);
}

void TRecordingCanvas::PaintFill(int X1, int Y1, int X2, int Y2)
{
    Record(TCanvasCall::ckFillRect, X1, Y1, X2, Y2);
}

std::vector<TCanvasCall> TRecordingCanvas::Of(TCanvasCall::TKind Kind) const
{
    std::vector<TCanvasCall> out;
    for (const auto &c : Calls)
        if (c.Kind == Kind) out.push_back(c);
    return out;
}

std::vector<std::string> TRecordingCanvas::Texts() const
{
    std::vector<std::string> out;
    for (const auto &c : Calls)
        if (c.Kind == TCanvasCall::ckTextOut) out.push_back(c.Text);
    return out;
}

bool TRecordingPicture::SetBitmapSize(int W, int H)
{
    // Multiplied in long long so that large sizes do not overflow int; a refused size leaves the
    // bitmap as it was.
    if (static_cast<long long>(W) * H > MaxPixels) return false;
    BitmapW = W;
    BitmapH = H;
    return true;
}

void TRecordingPrinter::SetOrientation(TPrinterOrientation O)
{
    Orient = O;
    Orientations.push_back(O);
}

bool TRecordingPrinter::BeginDoc()
{
    // With JobsAllowed at 2, a third BeginDoc fails and records nothing.
    if (JobsAllowed >= 0 && static_cast<int>(JobTitles.size()) >= JobsAllowed) return false;
    InJob = true;
    JobTitles.push_back(JobTitle);
    JobPages.push_back(1);
    JobColours.push_back(Colour());
    Recorder.Job = static_cast<int>(JobTitles.size());
    Recorder.Page = 1;
    return true;
}

void TRecordingPrinter::NewPage()
{
    // Outside a job there is no page to count.
    if (!InJob) return;
    ++JobPages.back();
    ++Recorder.Page;
}

bool TRecordingPrinter::EndDoc()
{
    const bool was = InJob;
    InJob = false;
    return was;
}
