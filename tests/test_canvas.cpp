// The drawing surfaces: the canvas habits the views rely on, on a real picture and on paper
// (a PDF file), the recording canvas's metric, the picture's bitmap, the picture in its scroll
// box, and the hourglass.
#include <QFile>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QScrollArea>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "PdfWithNoFile.h"
#include "CanvasPainter.h"
#include "CanvasRecording.h"
#include "Hourglass.h"
#include "PictureImage.h"
#include "PictureWidget.h"
#include "PrinterQt.h"

namespace {

QImage WhiteImage(int W, int H, int Dpi = 96)
{
    QImage img(W, H, QImage::Format_RGB32);
    const int dpm = static_cast<int>(Dpi / 0.0254 + 0.5);
    img.setDotsPerMeterX(dpm);
    img.setDotsPerMeterY(dpm);
    img.fill(Qt::white);
    return img;
}

TColor At(const QImage &Img, int X, int Y)
{
    return Img.pixel(X, Y) & 0xFFFFFF;
}

// Pages of a PDF file: each page object carries "/Type /Page" (the page tree "/Type /Pages").
int PdfPages(const QByteArray &Pdf)
{
    int n = 0;
    for (qsizetype i = Pdf.indexOf("/Type /Page"); i >= 0; i = Pdf.indexOf("/Type /Page", i + 1))
        if (i + 11 < Pdf.size() && Pdf[i + 11] != 's') ++n;
    return n;
}

} // namespace

TEST(Canvas, FontNamesBecomeTheLiberationFaces)
{
    const struct {
        const char *asked;
        const char *family;
    } cases[] = {
        {"Arial", "Liberation Sans"},        {"Times New Roman", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},  {"MS Sans Serif", "Liberation Sans"},
        {"arial", "Liberation Sans"},        {"Liberation Serif", "Liberation Serif"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(CanvasFontFamily(c.asked), c.family) << c.asked;
        // The face must really be there, or layouts would differ between machines.
        QFont f(QString::fromLatin1(CanvasFontFamily(c.asked)));
        EXPECT_EQ(QFontInfo(f).family().toStdString(), c.family) << c.asked;
    }
}

TEST(Canvas, TextIsAnchoredTopLeftOnItsBrushAndLeavesThePenAtItsEnd)
{
    QImage img = WhiteImage(120, 60);
    TPainterCanvas c(&img);
    c.Font = {"Arial", 12, 0, clBlack};
    c.Brush.Color = clRed;
    const int w = c.TextWidth("8");
    const int h = c.TextHeight("8");
    ASSERT_GT(w, 4);
    ASSERT_GT(h, w);
    c.TextOut(10, 20, "8");
    EXPECT_EQ(c.PenPos(), (TPoint{10 + w, 20}));
    c.End();

    // The box is the brush's colour where there is no ink, and nothing is drawn outside it.
    EXPECT_EQ(At(img, 10, 20), clRed);
    EXPECT_EQ(At(img, 10 + w - 1, 20 + h - 1), clRed);
    EXPECT_EQ(At(img, 10 + w, 20), clWhite);
    EXPECT_EQ(At(img, 10, 20 + h), clWhite);
    EXPECT_EQ(At(img, 9, 20), clWhite);
    EXPECT_EQ(At(img, 10, 19), clWhite);
    int ink = 0;
    for (int y = 20; y < 20 + h; ++y)
        for (int x = 10; x < 10 + w; ++x)
            if (At(img, x, y) != clRed) ++ink;
    EXPECT_GT(ink, 5);

    // A clear brush leaves the background alone.
    QImage img2 = WhiteImage(60, 40);
    TPainterCanvas c2(&img2);
    c2.Brush.Style = TBrushStyle::bsClear;
    c2.Brush.Color = clRed;
    c2.TextOut(5, 5, "8");
    c2.End();
    EXPECT_EQ(At(img2, 5, 5), clWhite);
}

TEST(Canvas, RectanglesLeaveOutTheirRightAndBottomEdges)
{
    QImage img = WhiteImage(20, 20);
    TPainterCanvas c(&img);
    c.Pen = {clBlue, 1};
    c.Brush.Color = clRed;
    c.Rectangle(2, 2, 6, 5);
    c.Brush.Color = clGreen;
    c.FillRect(10, 10, 13, 12);
    c.End();

    EXPECT_EQ(At(img, 2, 2), clBlue);  // the outline, with the pen
    EXPECT_EQ(At(img, 5, 4), clBlue);  // its last column and row are x2 - 1, y2 - 1
    EXPECT_EQ(At(img, 3, 3), clRed);   // filled with the brush
    EXPECT_EQ(At(img, 6, 2), clWhite);
    EXPECT_EQ(At(img, 2, 5), clWhite);

    EXPECT_EQ(At(img, 10, 10), clGreen);
    EXPECT_EQ(At(img, 12, 11), clGreen);
    EXPECT_EQ(At(img, 13, 10), clWhite);
    EXPECT_EQ(At(img, 10, 12), clWhite);
}

TEST(Canvas, LinesKeepAPenPositionAndALineOfNoLengthIsADot)
{
    QImage img = WhiteImage(40, 40);
    TPainterCanvas c(&img);
    c.Pen = {clBlack, 1};
    c.MoveTo(5, 0);
    c.LineTo(5, 9);
    EXPECT_EQ(c.PenPos(), (TPoint{5, 9}));
    c.LineTo(15, 9);
    EXPECT_EQ(c.PenPos(), (TPoint{15, 9}));

    c.Pen = {clRed, 6};
    c.MoveTo(25, 25);
    c.LineTo(25, 25);
    c.End();

    // A thin upright line covers its own column only.
    EXPECT_EQ(At(img, 5, 5), clBlack);
    EXPECT_EQ(At(img, 4, 5), clWhite);
    EXPECT_EQ(At(img, 6, 5), clWhite);
    EXPECT_EQ(At(img, 10, 9), clBlack); // the second line started where the first ended

    // The dot is about as wide as the pen, round, and red.
    EXPECT_EQ(At(img, 25, 25), clRed);
    EXPECT_NE(At(img, 23, 25), clWhite);
    EXPECT_NE(At(img, 27, 25), clWhite);
    EXPECT_EQ(At(img, 30, 25), clWhite);
    EXPECT_EQ(At(img, 20, 25), clWhite);
}

TEST(Canvas, FontSizesArePointsOnTheDevicesOwnResolution)
{
    QImage screen = WhiteImage(10, 10, 96);
    QImage fine = WhiteImage(10, 10, 192);
    TPainterCanvas a(&screen);
    TPainterCanvas b(&fine);
    a.Font.Size = b.Font.Size = 20;
    EXPECT_EQ(a.Resolution(), 96);
    EXPECT_EQ(b.Resolution(), 192);
    const double hr = static_cast<double>(b.TextHeight("8")) / a.TextHeight("8");
    const double wr = static_cast<double>(b.TextWidth("88888888")) / a.TextWidth("88888888");
    EXPECT_NEAR(hr, 2.0, 0.15);
    EXPECT_NEAR(wr, 2.0, 0.15);

    // A picture with no pixels yet still measures as a screen picture does.
    QImage none;
    TPainterCanvas n(&none);
    n.Font.Size = 20;
    EXPECT_EQ(n.TextHeight("8"), a.TextHeight("8"));
}

TEST(Canvas, RecordingCanvasMeasuresByItsFixedMetricAndKeepsEachCallsSettings)
{
    TRecordingCanvas c;
    const struct {
        int size, dpi;
        const char *text;
        int width, height;
    } cases[] = {
        {10, 96, "8", 7, 16}, {6, 96, "8", 4, 10}, {14, 96, "Bob", 31, 22}, {10, 600, "8", 46, 94}, {8, 96, "", 0, 13},
    };
    for (const auto &k : cases) {
        c.Dpi = k.dpi;
        c.Font.Size = k.size;
        EXPECT_EQ(c.TextWidth(k.text), k.width) << k.size << "pt at " << k.dpi;
        EXPECT_EQ(c.TextHeight(k.text), k.height) << k.size << "pt at " << k.dpi;
    }
    c.Dpi = 96;
    c.Font = {"Times New Roman", 12, fsBold, clGray};
    c.Pen = {clTeal, 3};
    c.TextOut(4, 5, "12");
    c.MoveTo(1, 2);
    c.LineTo(7, 8);
    ASSERT_EQ(c.Calls.size(), 3u);
    EXPECT_EQ(c.Calls[0].Kind, TCanvasCall::ckTextOut);
    EXPECT_EQ(c.Calls[0].X2, 4 + 18);
    EXPECT_EQ(c.Calls[0].Font, c.Font);
    EXPECT_EQ(c.PenPos(), (TPoint{7, 8}));
    EXPECT_EQ(c.Calls[2].X1, 1);
    EXPECT_EQ(c.Calls[2].Y2, 8);
    EXPECT_EQ(c.Calls[2].Pen, (TPen{clTeal, 3}));
}

TEST(Picture, ANewBitmapSizeKeepsTheDrawingAndIsWhiteWhereNew)
{
    TImagePicture pic;
    ASSERT_TRUE(pic.SetBitmapSize(20, 10));
    pic.Canvas().Brush.Color = clBlue;
    pic.Canvas().FillRect(0, 0, 20, 10);
    ASSERT_TRUE(pic.SetBitmapSize(30, 25));
    const QImage *img = pic.Bitmap();
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->width(), 30);
    EXPECT_EQ(img->height(), 25);
    EXPECT_EQ(img->logicalDpiY(), 96);
    EXPECT_EQ(At(*img, 19, 9), clBlue);
    EXPECT_EQ(At(*img, 20, 9), clWhite);
    EXPECT_EQ(At(*img, 19, 10), clWhite);
    EXPECT_EQ(At(*img, 29, 24), clWhite);

    // A bitmap too large to have is refused and the old one kept.
    EXPECT_FALSE(pic.SetBitmapSize(1 << 20, 1 << 12));
    EXPECT_EQ(pic.BitmapWidth(), 30);
    EXPECT_EQ(At(*pic.Bitmap(), 0, 0), clBlue);

    // The clipboard's copy is the shown part only.
    pic.SetWidth(12);
    pic.SetHeight(7);
    EXPECT_EQ(pic.ShownImage().size(), QSize(12, 7));
}

TEST(Picture, TheWidgetShowsTheTopLeftOfTheBitmapInsideItsScrollBox)
{
    QScrollArea box;
    box.resize(300, 200);
    auto *pic = new TPictureWidget(&box);
    box.show();
    EXPECT_EQ(pic->ClientWidth(), box.viewport()->width());
    EXPECT_EQ(pic->ClientHeight(), box.viewport()->height());
    EXPECT_GT(pic->ScreenWidth(), 0);
    EXPECT_GT(pic->ScreenHeight(), 0);

    ASSERT_TRUE(pic->SetBitmapSize(100, 100));
    pic->Canvas().Brush.Color = clRed;
    pic->Canvas().FillRect(0, 0, 10, 10);
    pic->SetWidth(40);
    pic->SetHeight(30);
    EXPECT_EQ(pic->size(), QSize(40, 30));
    pic->Repaint();
    const QImage shown = pic->grab().toImage();
    EXPECT_EQ(shown.size(), QSize(40, 30));
    EXPECT_EQ(At(shown, 5, 5), clRed);
    EXPECT_EQ(At(shown, 20, 20), clWhite);

    // A picture larger than the box scrolls.
    pic->SetWidth(900);
    pic->SetHeight(900);
    EXPECT_EQ(pic->size(), QSize(900, 900));
    EXPECT_LT(pic->ClientWidth(), 900);
}

TEST(Printer, APdfJobBeginsOnlyWithAFileAndHoldsItsPagesAndTitle)
{
    TQtPrinter printer;
    SetPdfWithNoFile(printer.Device());
    EXPECT_FALSE(printer.BeginDoc());
    EXPECT_FALSE(printer.Printing());

    QTemporaryDir dir;
    // A file that cannot be written is refused too, and the printer can still be used.
    printer.Device().setOutputFileName(dir.filePath("no such folder/job.pdf"));
    EXPECT_FALSE(printer.BeginDoc());
    const QString file = dir.filePath("job.pdf");
    printer.Device().setOutputFileName(file);
    printer.SetTitle("Cambridge Surprise Major");
    printer.SetOrientation(TPrinterOrientation::poLandscape);
    EXPECT_EQ(printer.Orientation(), TPrinterOrientation::poLandscape);
    EXPECT_GT(printer.PageWidth(), printer.PageHeight());
    printer.SetOrientation(TPrinterOrientation::poPortrait);
    EXPECT_LT(printer.PageWidth(), printer.PageHeight());

    // Nothing is drawn on the printer outside a job.
    printer.Canvas().TextOut(10, 10, "8");
    EXPECT_FALSE(printer.Printing());

    ASSERT_TRUE(printer.BeginDoc());
    EXPECT_TRUE(printer.Printing());
    EXPECT_GE(printer.Canvas().Resolution(), 300);
    printer.Canvas().TextOut(100, 100, "Page one");
    printer.NewPage();
    printer.Canvas().TextOut(100, 100, "Page two");
    EXPECT_TRUE(printer.EndDoc());
    EXPECT_FALSE(printer.Printing());

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray pdf = f.readAll();
    EXPECT_EQ(PdfPages(pdf), 2);
    EXPECT_EQ(printer.Title(), "Cambridge Surprise Major");
}

TEST(Hourglass, ShowsTheBusyCursorForAsLongAsTheGuardLives)
{
    ASSERT_EQ(THourglass::Depth(), 0);
    {
        THourglass outer;
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            THourglass inner;
            EXPECT_EQ(THourglass::Depth(), 2);
        }
        EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
    }
    EXPECT_EQ(THourglass::Depth(), 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}
