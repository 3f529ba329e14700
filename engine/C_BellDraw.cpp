#include "C_BellDraw.h"

#include <algorithm>
#include <stdexcept>

#include "C_BellCard.h"
#include "C_BellOptions.h"
#include "C_BellStore.h"
#include "Hourglass.h"
#include "Picture.h"
#include "Printer.h"

namespace {

// Line colours of the grid, bob and single panels, by bell, when colour is in use.
constexpr std::array<TColor, MaxBells + 1> ExtraPanelColours = {
    clBlack, clRed,  clBlue,  clGreen,  clFuchsia, clMaroon, clBlack, clTeal, clNavy,
    clGreen, clFuchsia, clMaroon, clBlack, clTeal, clNavy,  clGreen, clFuchsia,
};

// The bitmap that a picture would need and could not get.
struct TPictureTooLarge {
    int Width;
    int Height;
};

std::string Symbol(int Bell)
{
    return std::string(1, Bell >= 1 && Bell <= MaxBells ? BellChars[Bell - 1] : '?');
}

// The bell a symbol stands for, 0 for none.
int BellOf(char C)
{
    for (int k = 0; k < MaxBells; ++k)
        if (BellChars[k] == C) return k + 1;
    return 0;
}

// The position of Bell in R, 0 when it is not among the first Bells positions.
int PositionOf(const Row &R, int Bell, int Bells)
{
    for (int p = 1; p <= Bells; ++p)
        if (R[p] == Bell) return p;
    return 0;
}

std::string TooLargeMsg(const TPictureTooLarge &T)
{
    return "The Method Diagram needs a picture of " + std::to_string(T.Width) + " by " + std::to_string(T.Height) +
           " pixels, more than there is memory for.\r\rOnly the part drawn so far is shown.";
}

} // namespace

TBellDraw::TBellDraw(TBellCard *Owner) : Owner(Owner) {}

void TBellDraw::Show()
{
    Image = Owner->Image;
    Options = Owner->Options.get();
    if (Image == nullptr || Options == nullptr) return;
    DrawDiagram("DRAW");
}

void TBellDraw::Print()
{
    // The card's own options, whether or not the diagram has been shown since they changed.
    Options = Owner->Options.get();
    PrintCopies(*Owner, "Method Diagram", [this] { return DrawDiagram("PRINT"); });
}

bool TBellDraw::DrawDiagram(const std::string &Mode)
{
    const TBellStore &Store = *Owner->Store;
    if (Options == nullptr) Options = Owner->Options.get();
    TBellOptions &Opt = *Options;
    TDrawRec Rec;
    Rec.IsDraw = Mode == "DRAW";
    Rec.Bells = Store.Bells;
    Rec.Rows = Store.RowCount;
    Rec.LeadLen = Store.LeadLength;
    if (Rec.LeadLen < 1 || Rec.Bells < 1 || Rec.Bells > MaxBells) return true; // nothing built to draw

    // The blue lines are kept to the stage; the second one stops one below the tenor.
    if (Opt.BlueBell1 > Rec.Bells) Opt.BlueBell1 = Rec.Bells;
    if (Opt.BlueBell2 > Rec.Bells) Opt.BlueBell2 = Rec.Bells - 1;

    TPrinter *P = Rec.IsDraw ? nullptr : Printer();
    if (Rec.IsDraw ? Image == nullptr : P == nullptr) return Rec.IsDraw;

    if (Rec.IsDraw) {
        Image->SetHeight(Image->ScreenHeight() * 5 / 2);
        Image->SetWidth(Image->ClientWidth());
        PaintWhite(*Image);
        Image->Repaint();
        if (!Opt.Continuous) Image->SetHeight(Image->ClientHeight());
        if (!Image->SetBitmapSize(Image->Width(), Image->Height())) {
            const TPictureTooLarge t{Image->Width(), Image->Height()};
            Image->SetWidth(0);
            Image->SetHeight(0);
            throw std::runtime_error(TooLargeMsg(t));
        }
    } else {
        // Setting the orientation afresh makes the printer take up the page size it stands for.
        const TPrinterOrientation was = P->Orientation();
        P->SetOrientation(TPrinterOrientation::poPortrait);
        P->SetOrientation(TPrinterOrientation::poLandscape);
        P->SetOrientation(was);
    }

    TCanvas &Canvas = Rec.IsDraw ? Image->Canvas() : P->Canvas();
    const bool UseColour = Rec.IsDraw ? Opt.Colour : Opt.Colour && Opt.PrintColour;
    if (!Rec.IsDraw && !P->BeginDoc()) return false;
    // Texts are written on the white the brush gives them.
    Canvas.Brush.Color = clWhite;
    Canvas.Brush.Style = TBrushStyle::bsSolid;

    auto TW = [&Canvas] { return Canvas.TextWidth("8"); };
    auto TH = [&Canvas] { return Canvas.TextHeight("8"); };

    bool Finished = false;
    bool Printed = true;
    auto Finish = [&] {
        if (Finished) return;
        Finished = true;
        if (Rec.IsDraw) {
            Image->SetHeight(Rec.MaxY + Rec.RowH);
            Image->SetWidth(Rec.MaxX);
        } else {
            Printed = P->EndDoc();
        }
        ShowStatus("");
    };

    try {
        Rec.Page = 1;
        Rec.MaxX = 0;
        Rec.MaxY = 0;
        DrawTitle(Canvas, Rec);
        Rec.LeftX = Canvas.PenPos().X;
        Rec.TopY = Canvas.PenPos().Y;
        if (Rec.IsDraw) Image->Repaint();

        Canvas.Font.Name = "Arial";
        Canvas.Font.Style = 0;
        Canvas.Font.Size = 10;
        Rec.Gap = TH() * 5 / 2;

        // Panels across the picture or the page.
        const bool Poster = !Rec.IsDraw && Opt.PrintPoster > 0;
        const int L = Rec.Rows / Rec.LeadLen; // whole leads of the course
        const int N = Poster ? Opt.PrintPoster : L + (Opt.ShowGrid ? 1 : 0) + (Opt.ShowBob ? 1 : 0) + (Opt.ShowSingle ? 1 : 0);

        // Width units: a panel is Bells + 2 columns wide; the size option says how many
        // panels share the width.
        const int B2 = Rec.Bells + 2;
        int U = 0;
        if (Poster) {
            U = B2 * N + 1;
        } else {
            const bool Few = Rec.Bells < 9;
            switch (Opt.Size) {
            case 0: U = Few ? B2 * N * 3 / 2 : B2 * N; break;
            case 1: U = Few ? B2 * N : (N + 1) / 2 * B2; break;
            case 2: U = Few ? (N + 1) / 2 * B2 : (N + 3) / 4 * B2; break;
            default: U = Rec.Bells < 11 ? B2 * Rec.Bells : (Rec.Bells + 1) / 2 * B2; break;
            }
        }
        if (U < 1) U = 1;

        const int W = Rec.IsDraw ? Image->Width() : P->PageWidth();
        Rec.ColW = (W - 10) / U;
        Canvas.Font.Size = 6;
        if (TW() > Rec.ColW) Rec.ColW = TW();

        int MaxH = 0;
        if (Rec.IsDraw) MaxH = Opt.Fit2Screen ? Image->ClientHeight() + Rec.TopY : 99999;
        else MaxH = P->Orientation() == TPrinterOrientation::poPortrait ? P->PageHeight() / 2 : P->PageHeight();

        // The largest font whose symbols leave room between the columns and whose lead fits
        // the height; rows are nine tenths of the font's height (eight on many bells at the
        // smallest sizes).
        int F = Poster ? 73 : (Rec.Bells < 6 ? 25 : 19);
        Canvas.Font.Name = "Arial";
        Canvas.Font.Style = 0;
        auto Tenths = [&Rec](int Size) { return Size < 8 && Rec.Bells > 12 ? 8 : 9; };
        const int Gap10 = Rec.Gap;
        // The height of the symbols at a size, the taller of the two faces a panel may be drawn
        // in (a page break goes back to Arial); a row's symbols reach half of it above their
        // centre and the rest below.
        auto SymbolHeight = [&Canvas](int Size) {
            const TFont was = Canvas.Font;
            Canvas.Font.Size = Size;
            int th = 0;
            for (const char *face : {"Arial", "Times New Roman"}) {
                Canvas.Font.Name = face;
                th = std::max(th, Canvas.TextHeight("8"));
            }
            Canvas.Font = was;
            return th;
        };
        auto Above = [&](int Size) { return SymbolHeight(Size) / 2; };
        auto Below = [&](int Size) {
            const int th = SymbolHeight(Size);
            return th - th / 2;
        };
        // The leads are printed two points smaller than the size found, but not below 6 points;
        // a size below 6 points (only found on paper, for a lead too tall for the page) as it is.
        auto PrintSize = [](int Size) { return std::min(Size, std::max(6, Size - 2)); };
        // The centre of a continuous diagram's first row: half a row below where the title left
        // the pen; on paper lower still when its symbols would otherwise reach above the page.
        auto ContinuousTop = [&](int Size, int RowH) {
            const int top = Rec.TopY + RowH / 2;
            return Rec.IsDraw ? top : std::max(top, Above(Size));
        };
        // On paper a page must hold a whole lead where the panels really stand: the first band
        // a gap below the title; in continuous mode the top of a column, or the top of the
        // column that the grid, bob and single start (their captions above them), with the
        // symbols of the last row inside the page.
        const bool Extras = Opt.ShowGrid || ((Opt.ShowBob || Opt.ShowSingle) && Rec.Bells > 4);
        const bool Plains = (Opt.LeadToShow > 0 ? Opt.LeadToShow : 1) <= L;
        auto FitsPage = [&](int Size, int th) {
            if (Rec.IsDraw) return true;
            const int rowH = th * Tenths(Size) / 10;
            const int gap = Size > 10 ? th * 5 / 2 : Gap10;
            if (!Opt.Continuous) return Rec.TopY + gap - rowH + (Rec.LeadLen + 1) * rowH <= P->PageHeight();
            // The extra panels are drawn in the size of the plain leads, or in Size when none is.
            const int size = Plains ? PrintSize(Size) : Size;
            const int below = Below(size);
            int top = ContinuousTop(size, rowH);
            if (Extras) top = std::max(top, top - rowH + gap);
            return top + Rec.LeadLen * rowH + below <= P->PageHeight();
        };
        while (F > 6) {
            --F;
            Canvas.Font.Size = F;
            const int th = TH();
            const int height = th * Tenths(F) / 10 * (Rec.LeadLen + 1) + Rec.TopY + (Opt.Continuous ? 0 : th);
            if (TW() * 3 / 2 < Rec.ColW && height < MaxH && FitsPage(F, th)) break;
        }
        Canvas.Font.Size = F;
        // A lead too tall for the page at 6 points is printed smaller, down to 3 points, rather
        // than run off the page: the page is drawn in lines and stays legible when enlarged.
        // The screen keeps 6 points at least.
        if (!Rec.IsDraw)
            while (F > 3 && !FitsPage(F, TH())) Canvas.Font.Size = --F;
        if (F > 10) Rec.Gap = TH() * 5 / 2;

        Rec.RowH = TH() * Tenths(F) / 10;
        Rec.LeadW = B2 * Rec.ColW;
        Rec.LeadH = Rec.LeadLen * Rec.RowH + (Opt.Continuous ? 0 : Rec.RowH);

        if (F > 9) Canvas.Font.Name = "Times New Roman";
        Rec.LineW = (TW() - 6) / 3 + 2;

        const int LeadSize = Rec.IsDraw ? F : PrintSize(F);
        Rec.CurX = Rec.LeftX;
        Rec.TopY = Opt.Continuous ? ContinuousTop(Plains ? LeadSize : F, Rec.RowH) : Rec.TopY + Rec.Gap - Rec.RowH;
        Rec.CurY = Rec.TopY;

        // The plain leads.
        Rec.LeadType = "PLAIN";
        Rec.Style = Opt.Numbers;
        Rec.Handstrokes = Opt.Handstrokes;
        switch (Opt.Treble) {
        case 2: Rec.LineBells = "/"; break;
        case 3: Rec.LineBells = "1"; break;
        case 4: Rec.LineBells = "1/"; break;
        default: Rec.LineBells = ""; break;
        }
        if (Opt.BlueBell1 > 0) Rec.LineBells += Symbol(Opt.BlueBell1);
        if (Opt.BlueBell2 > 0) Rec.LineBells += Symbol(Opt.BlueBell2);
        Rec.TrebleIsBlue = Opt.BlueBell1 == 1 || Opt.BlueBell2 == 1;
        Rec.BlueBell = Opt.BlueBell1;
        Rec.Continuous = Opt.Continuous;
        Rec.AfterCourse = false;
        Rec.Colours.fill(clBlack);
        if (UseColour) {
            // In this order, so that a blue line on the treble is blue and two on one bell green.
            Rec.Colours[1] = clRed;
            if (Opt.BlueBell1 >= 0 && Opt.BlueBell1 <= MaxBells) Rec.Colours[static_cast<size_t>(Opt.BlueBell1)] = clBlue;
            if (Opt.BlueBell2 >= 0 && Opt.BlueBell2 <= MaxBells) Rec.Colours[static_cast<size_t>(Opt.BlueBell2)] = clGreen;
        }

        if (!Rec.IsDraw && Rec.Continuous) Rec.RowBelow = Below(LeadSize);
        for (int k = Opt.LeadToShow > 0 ? Opt.LeadToShow : 1; k <= L; ++k) {
            ShowStatus(" Drawing Lead " + std::to_string(k) + "...");
            Rec.Caption = "";
            Rec.ShowLeadHead = true;
            Store.GetRow(Rec.Row, (k - 1) * Rec.LeadLen);
            if (Opt.ShowTitle && Opt.BlueBell1 > 0) {
                // The place the first blue bell starts the lead in.
                const int p = PositionOf(Rec.Row, Opt.BlueBell1, Rec.Bells);
                if (p > 0) Rec.Caption = "(" + std::to_string(p) + ")";
            }
            PlaceLead(Rec);
            if (Rec.Continuous) {
                Rec.Caption = "";
                Rec.ShowLeadHead = Rec.CurY == Rec.TopY; // only the top of a column shows its lead head
            }
            Canvas.Font.Size = LeadSize;
            if (LeadSize > 9) Canvas.Font.Name = "Times New Roman";
            DrawLead(Canvas, Rec);
            if (Rec.IsDraw) Image->Repaint();
            NextLead(Rec);
            if (Opt.LeadToShow > 0) break;
        }

        // The extra panels: the grid, the bob and the single.
        if (UseColour) Rec.Colours = ExtraPanelColours;
        Rec.ShowLeadHead = true;
        Rec.Handstrokes = false;
        const int PlainLineW = Rec.LineW;
        if (Rec.Continuous) {
            // A new column for them; or, when no lead was drawn, the top of this one, where a
            // new column's panel goes, so that the caption stands inside.
            Rec.CurY = Rec.CurY > Rec.TopY ? 1000000 : Rec.TopY - Rec.RowH + Rec.Gap;
            Rec.AfterCourse = true;
            if (!Rec.IsDraw) Rec.RowBelow = Below(Canvas.Font.Size);
        }

        if (Opt.ShowGrid) {
            ShowStatus(" Drawing method grid ...");
            Rec.Caption = "Grid";
            Rec.LeadType = "PLAIN";
            Rec.Style = 4;
            Rec.LineBells = std::string(BellChars, static_cast<size_t>(Rec.Bells));
            Rec.LineW = (Rec.LineW + 1) / 2;
            Rec.Row = Row::Rounds();
            PlaceLead(Rec);
            DrawLead(Canvas, Rec);
            NextLead(Rec);
            if (Rec.IsDraw) Image->Repaint();
        }

        // The bob and single leads begin half a lead before the end of the course, so that
        // the call falls at the middle of the panel.
        auto CallPanel = [&](const char *Status, const char *Caption, const char *Type, const std::string &Lines) {
            ShowStatus(Status);
            Rec.Caption = Caption;
            Rec.LeadType = Type;
            Rec.Style = Opt.Numbers;
            Rec.LineBells = "1" + Lines;
            Rec.LineW = PlainLineW;
            Store.GetRow(Rec.Row, Rec.Rows - Rec.LeadLen / 2);
            PlaceLead(Rec);
            DrawLead(Canvas, Rec);
            NextLead(Rec);
            if (Rec.IsDraw) Image->Repaint();
        };
        if (Opt.ShowBob && Rec.Bells > 4) CallPanel(" Drawing Bob ...", "Bob", "BOB", Store.BobLines);
        if (Opt.ShowSingle && Rec.Bells > 4) CallPanel(" Drawing Single ...", "Single", "SINGLE", Store.SingleLines);
    } catch (const TPictureTooLarge &t) {
        Finish();
        throw std::runtime_error(TooLargeMsg(t));
    } catch (...) {
        Finish();
        throw;
    }
    Finish();
    return Printed;
}

void TBellDraw::DrawTitle(TCanvas &Canvas, TDrawRec &Rec)
{
    const TBellStore &Store = *Owner->Store;
    const TBellOptions &Opt = *Options;
    if (!Opt.ShowTitle) {
        Canvas.MoveTo(10, 10);
        return;
    }
    const int W = Rec.IsDraw ? Image->Width() : Printer()->PageWidth();
    const std::string &Name = Store.Name;
    Canvas.Font.Color = clBlack;
    Canvas.Font.Name = "Arial";
    if (!Rec.IsDraw && Opt.PrintPoster > 0) {
        // A poster names the method on its first page only.
        Canvas.Font.Style = fsBold;
        Canvas.Font.Size = 14;
        while (W <= Canvas.TextWidth("  " + Name) && Canvas.Font.Size > 8) Canvas.Font.Size -= 2;
        Canvas.TextOut(Canvas.TextWidth("  "), 10, Rec.Page == 1 ? Name : " ");
        Rec.MaxX = Canvas.PenPos().X;
        Canvas.MoveTo(10, Canvas.TextHeight(Name) * 3 / 2 + 11);
    } else if (Opt.Continuous) {
        // The name runs down the left edge, beside the first column.
        Canvas.Font.Style = 0;
        Canvas.Font.Size = 8;
        const int x = Canvas.TextWidth("W") * 3 / 2;
        const int h = Canvas.TextHeight("W");
        for (size_t i = 0; i < Name.size(); ++i) Canvas.TextOut(x, static_cast<int>(i + 1) * h, Name.substr(i, 1));
        Rec.MaxY = Canvas.PenPos().Y;
        Canvas.MoveTo(2 * x, 10);
    } else {
        Canvas.Font.Style = fsBold | fsUnderline;
        Canvas.Font.Size = 14;
        while (W <= Canvas.TextWidth(Name) && Canvas.Font.Size > 8) Canvas.Font.Size -= 2;
        Canvas.TextOut((W - Canvas.TextWidth(Name)) / 2, 10, Name);
        Rec.MaxX = Canvas.PenPos().X;
        const int h = Canvas.TextHeight(Name);

        Canvas.Font.Style = 0;
        Canvas.Font.Size = 10;
        const std::string Places = "(" + Store.LibPlaces + ")";
        while (W <= Canvas.TextWidth(Places) && Canvas.Font.Size > 7) Canvas.Font.Size -= 1;
        Canvas.TextOut((W - Canvas.TextWidth(Places)) / 2, h + 11, Places);
        if (Canvas.PenPos().X > Rec.MaxX) Rec.MaxX = Canvas.PenPos().X;
        Canvas.MoveTo(10, h + 11 + Canvas.TextHeight(Places));
    }
    Canvas.Font.Name = "Arial";
}

void TBellDraw::GrowPicture(int Width, int Height)
{
    const int bw = Image->BitmapWidth() + Width;
    const int bh = Image->BitmapHeight() + Height;
    if (!Image->SetBitmapSize(bw, bh)) throw TPictureTooLarge{bw, bh};
    Image->SetWidth(Image->Width() + Width);
    Image->SetHeight(Image->Height() + Height);
}

void TBellDraw::PlaceLead(TDrawRec &Rec)
{
    TPrinter *P = Rec.IsDraw ? nullptr : Printer();
    auto W = [&] { return Rec.IsDraw ? Image->Width() : P->PageWidth(); };
    auto H = [&] { return Rec.IsDraw ? Image->Height() : P->PageHeight(); };

    // The lowest y of the panel that must be on the picture or the page.
    auto Bottom = [&Rec] { return Rec.CurY + Rec.LeadH + (Rec.Continuous ? Rec.RowBelow : 0); };

    if (Rec.Continuous) {
        if (H() < Bottom()) {
            Rec.CurX += Rec.LeadW;
            Rec.CurY = Rec.AfterCourse ? Rec.TopY - Rec.RowH + Rec.Gap : Rec.TopY;
        }
        if (Rec.IsDraw && W() < Rec.CurX + Rec.LeadW) GrowPicture(Image->ScreenWidth() > 0 ? Image->ScreenWidth() : 1, 0);
    } else {
        if (W() < Rec.CurX + Rec.LeadW) {
            Rec.CurX = Rec.LeftX;
            Rec.CurY += Rec.LeadH - Rec.RowH + Rec.Gap;
        }
        if (Rec.IsDraw)
            while (H() < Rec.CurY + Rec.LeadH) GrowPicture(0, Image->ScreenHeight() > 0 ? Image->ScreenHeight() : 1);
    }

    if (!Rec.IsDraw && (H() < Bottom() || W() < Rec.CurX + Rec.LeadW)) {
        TCanvas &Canvas = P->Canvas();
        const int Size = Canvas.Font.Size;
        const int Style = Canvas.Font.Style;
        P->NewPage();
        ++Rec.Page;
        DrawTitle(Canvas, Rec);
        Canvas.Font.Name = "Arial";
        Canvas.Font.Size = Size;
        Canvas.Font.Style = Style;
        // Every page's panels start where page 1's did; a panel with a caption, in continuous
        // mode, where a new column's panel goes, so that the caption is on the page.
        Rec.CurY = Rec.Continuous && Rec.AfterCourse ? Rec.TopY - Rec.RowH + Rec.Gap : Rec.TopY;
        Rec.CurX = Rec.LeftX;
    }
}

void TBellDraw::DrawLead(TCanvas &Canvas, TDrawRec &Rec)
{
    const TBellStore &Store = *Owner->Store;
    const int HW = Canvas.TextWidth("8") / 2;
    const int HH = Canvas.TextHeight("8") / 2;
    auto X = [&Rec](int p) { return Rec.CurX + p * Rec.ColW; };
    auto Y = [&Rec](int r) { return Rec.CurY + r * Rec.RowH; };

    if (!Rec.Caption.empty()) {
        Canvas.Font.Color = clBlack;
        const int Size = Canvas.Font.Size;
        Canvas.Font.Size = Size < 12 ? 10 : Size - 2;
        const int tw = Canvas.TextWidth(Rec.Caption);
        const int th = Canvas.TextHeight(Rec.Caption);
        Canvas.TextOut(Rec.CurX + Rec.ColW + (Rec.ColW * (Rec.Bells - 1) - tw) / 2, Rec.CurY - Rec.RowH / 2 - th * 12 / 10,
                       Rec.Caption);
        Canvas.Font.Size = Size;
    }

    Canvas.Font.Color = Options->GreyNumbers ? clGray : clBlack;

    if (Rec.Style == 2) {
        // The frame: a rule between each pair of places, and every fourth place shaded so the
        // eye can count across.
        Canvas.Pen.Width = Rec.IsDraw ? 1 : 2;
        // Darker in the smallest print, where silver would hardly show.
        Canvas.Brush.Color = Canvas.Font.Size <= 6 ? clGray : clSilver;
        const int y1 = Rec.CurY + HH;
        const int y2 = Rec.CurY + Rec.LeadLen * Rec.RowH + HH;
        for (int i = 0; i <= Rec.Bells; ++i) {
            Canvas.Pen.Color = i == 0 || i == Rec.Bells ? clBlack : clGray;
            const int x = Rec.CurX + Rec.ColW / 2 + i * Rec.ColW;
            Canvas.MoveTo(x, y1);
            Canvas.LineTo(x, y2);
            // Place i + 1 lies between this rule and the next; past the tenor there is none.
            if ((i + 1) % 4 == 0 && i + 1 <= Rec.Bells) Canvas.FillRect(x, y1, x + Rec.ColW, y2);
        }
        Canvas.Brush.Color = clWhite;
    }

    ::Row Cur = Rec.Row;
    if (Rec.ShowLeadHead)
        for (int p = 1; p <= Rec.Bells; ++p) Canvas.TextOut(X(p) - HW, Y(0) - HH, Symbol(Cur[p]));

    const bool Plain = Rec.LeadType == "PLAIN";
    const bool Bob = Rec.LeadType == "BOB";
    for (int r = 1; r <= Rec.LeadLen; ++r) {
        const ::Row Prev = Cur;
        ApplyChange(Cur, Plain ? Store.GetChange(r) : Bob ? Store.GetBobChange(r) : Store.GetSingleChange(r), Rec);

        Canvas.Pen.Color = clBlack;
        Canvas.Pen.Width = Canvas.Font.Size < 8 ? 2 : 2 * Rec.LineW;
        for (int p = 1; p <= Rec.Bells; ++p) {
            if (Rec.Style == 0) {
                Canvas.TextOut(X(p) - HW, Y(r) - HH, Symbol(Cur[p]));
            } else if (Rec.Style == 1) {
                Canvas.MoveTo(X(p), Y(r));
                Canvas.LineTo(X(p), Y(r));
            }
        }

        if (Rec.Handstrokes && r % 2 == 1) Canvas.TextOut(X(Rec.Bells + 1) - HW, Y(r) - HH, "H");

        // The rule under the lead end of a plain panel, and across the middle of a call panel.
        if ((Plain && r == Rec.LeadLen) || (!Plain && Rec.LeadLen % 2 == 0 && r == Rec.LeadLen / 2)) {
            Canvas.Pen.Width = (Rec.LineW + 1) / 2;
            Canvas.Pen.Color = clBlack;
            const int y = Y(r - 1) + HH - 1;
            Canvas.MoveTo(X(0) + Rec.ColW / 2, y);
            Canvas.LineTo(X(0) + Rec.ColW / 2 + Rec.Bells * Rec.ColW, y);
        }

        const int y = Y(r - 1);
        for (char c : Rec.LineBells) {
            int b = 0;
            if (c == '/') {
                // The treble's path only where it crosses the blue bell.
                const int tp = PositionOf(Prev, 1, Rec.Bells);
                const int bp = PositionOf(Prev, Rec.BlueBell, Rec.Bells);
                const int tc = PositionOf(Cur, 1, Rec.Bells);
                const int bc = PositionOf(Cur, Rec.BlueBell, Rec.Bells);
                const bool Crossing = bp > 0 && bc > 0 && ((tp == bp - 1 && tc == bc + 1) || (tp == bp + 1 && tc == bc - 1));
                b = Crossing ? 1 : 0;
                Canvas.Pen.Width = Rec.LineW;
            } else {
                b = BellOf(c);
                if (b > Rec.Bells) b = 0;
                Canvas.Pen.Width = b == 1 && !Rec.TrebleIsBlue ? (Rec.LineW + 1) / 2 : Rec.LineW;
            }
            if (b > 0) {
                Canvas.Pen.Color = Rec.Colours[static_cast<size_t>(b)];
                Canvas.MoveTo(X(PositionOf(Prev, b, Rec.Bells)), y);
                Canvas.LineTo(X(PositionOf(Cur, b, Rec.Bells)), y + Rec.RowH);
            }
        }
    }
}

void TBellDraw::ApplyChange(::Row &Row, const std::string &Change, const TDrawRec &Rec)
{
    bool Made[MaxBells + 1] = {};
    for (char c : Change) Made[BellOf(c)] = true;
    int p = 1;
    while (p <= Rec.Bells - 1) {
        if (Made[p]) {
            ++p;
        } else {
            std::swap(Row[p], Row[p + 1]);
            p += 2;
        }
    }
}

void TBellDraw::NextLead(TDrawRec &Rec)
{
    if (Rec.Continuous) {
        Rec.CurY += Rec.LeadH + (Rec.AfterCourse ? Rec.Gap : 0);
        Rec.MaxX = Rec.CurX + Rec.LeadW;
        if (Rec.CurY > Rec.MaxY) Rec.MaxY = Rec.CurY;
    } else {
        Rec.CurX += Rec.LeadW;
        if (Rec.CurX > Rec.MaxX) Rec.MaxX = Rec.CurX;
        Rec.MaxY = Rec.CurY + Rec.LeadH;
    }
}
