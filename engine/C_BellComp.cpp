#include "C_BellComp.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include "A_Funcs.h"
#include "C_BellCard.h"
#include "C_BellFCH.h"
#include "C_BellOptions.h"
#include "C_BellRolls.h"
#include "C_BellStore.h"
#include "Canvas.h"
#include "Hourglass.h"
#include "Picture.h"
#include "Printer.h"

namespace {

enum TBlockKind { bkRolls, bkEven, bkOdd, bkSplitEven, bkSplitOdd };

// One block of a column: its titles, the largest number of entries any lead gives it, and
// where it stands: on which printed page and on which line of the column.
struct TBlock {
    TBlockKind Kind;
    std::string Title1, Title2;
    int Max = 0;
    int Page = 1;
    int Line = 0;
    // Printing: the block is taller than its page (it has the page to itself) and goes on in
    // further columns, each with the lead's label and head and the block's titles again, by
    // PerColumn entries a column.
    bool Split = false;
    int PerColumn = 0;
    int Titles() const { return Title2.empty() ? 1 : 2; }
    // The lines it takes: titles and entries.
    int Size() const { return Titles() + Max; }
};

void SizeBitmap(TPicture &Image, int W, int H)
{
    if (!Image.SetBitmapSize(W, H))
        throw std::runtime_error("The sheet needs a picture of " + std::to_string(W) + " by " + std::to_string(H) +
                                 " pixels, more than there is memory for.");
}

} // namespace

void FalsenessSheet::DrawHeader(TPicture *Image, const std::string &Mode, TCanvas &Canvas, const std::string &Line1,
                                const std::string &Line2)
{
    const int Room = (Mode == "DRAW" ? Image->Width() : Printer()->PageWidth()) - 10;
    Canvas.Font.Name = "Arial";
    Canvas.Font.Style = fsBold;
    Canvas.Font.Color = clBlack;
    Canvas.Font.Size = 14;
    while ((Canvas.TextWidth(Line1) >= Room || Canvas.TextWidth(Line2) >= Room) && Canvas.Font.Size > 8)
        Canvas.Font.Size -= 2;
    const int H = Canvas.TextHeight(Line1);
    Canvas.TextOut(10, 10, Line1);
    Canvas.TextOut(10, H + 10, Line2);
    Canvas.Font.Name = "Courier New";
    Canvas.Font.Size = 10;
    Canvas.MoveTo(0, 2 * (H + 10) + 10);
}

bool FalsenessSheet::Render(TBellCard &Card, TPicture *Image, const std::string &Mode, const TSheet &Sheet)
{
    const TBellStore &Store = *Card.Store;
    const TBellOptions &Opt = *Card.Options;
    const bool IsDraw = Mode == "DRAW";
    const int Bells = Store.Bells;
    const int LL = Store.LeadLength;
    const int Leads = Store.LeadsInCourse();
    if (LL < 1 || Bells < 1 || Bells > MaxBells || Sheet.Against == nullptr) return true; // nothing built to show

    // The shared finders are made at start-up; a sheet drawn without them makes its own.
    if (!BellFCH) BellFCH = std::make_unique<TBellFCH>();
    if (Sheet.RollUps && !BellRolls) BellRolls = std::make_unique<TBellRolls>();
    TBellFCH &FCH = *BellFCH;

    TPrinter *P = IsDraw ? nullptr : Printer();
    if (IsDraw ? Image == nullptr : P == nullptr) return IsDraw;

    if (IsDraw) {
        // The order matters to a picture in a scroll box: at twice the height the scroll bars
        // show and the client width shrinks to what is left beside them.
        Image->SetHeight(Image->ClientHeight() * 2);
        Image->SetWidth(Image->ClientWidth());
        Image->SetHeight(Image->ClientHeight());
        SizeBitmap(*Image, Image->Width(), Image->Height());
        PaintWhite(*Image);
        Image->Repaint();
    } else {
        // Setting the orientation afresh makes the printer take up the page size it stands for.
        const TPrinterOrientation was = P->Orientation();
        P->SetOrientation(TPrinterOrientation::poPortrait);
        P->SetOrientation(TPrinterOrientation::poLandscape);
        P->SetOrientation(was);
    }

    TCanvas &Canvas = IsDraw ? Image->Canvas() : P->Canvas();
    const int W = IsDraw ? Image->Width() : P->PageWidth();
    if (!IsDraw && !P->BeginDoc()) return false;
    // Texts are written on the white the brush gives them.
    Canvas.Brush.Color = clWhite;
    Canvas.Brush.Style = TBrushStyle::bsSolid;

    bool InJob = !IsDraw;
    try {
        FalsenessSheet::DrawHeader(Image, Mode, Canvas, Sheet.Line1, Sheet.Line2);
        int TopY = Canvas.PenPos().Y;
        const int LH = Canvas.TextHeight("8");

        auto ComputeLead = [&](int k) {
            if (Sheet.RollUps) BellRolls->Compute(Store, k);
            FCH.Compute(Store, *Sheet.Against, k, true, Sheet.OldNotation);
        };

        // Each block is as tall as the fullest lead needs, so blocks line up across the columns.
        int R = 0, E = 0, O = 0, SE = 0, SO = 0;
        for (int k = 1; k <= Leads; ++k) {
            ComputeLead(k);
            if (Sheet.RollUps) R = std::max(R, BellRolls->RollCount);
            E = std::max(E, FCH.InCount);
            O = std::max(O, FCH.OutCount);
            SE = std::max(SE, FCH.SplitInCount);
            SO = std::max(SO, FCH.SplitOutCount);
        }

        std::vector<TBlock> Blocks;
        if (Sheet.RollUps) Blocks.push_back({bkRolls, "Roll Ups", "", R});
        Blocks.push_back({bkEven, "Even FCH", "", E});
        if (Opt.OddFCH) Blocks.push_back({bkOdd, "Odd FCH", "", O});
        if (Bells == 8 && Opt.SplitTenorFCH) {
            Blocks.push_back({bkSplitEven, "Split FCH", " (Even)", SE});
            if (Opt.OddFCH) Blocks.push_back({bkSplitOdd, "Split FCH", " (Odd)", SO});
        }

        // The lines of a band, and the printed page of each block: the first block opens page
        // 1; a block that would take the count past the bottom goes to the next page with
        // everything after it, the count starting again from it.
        int N = 0;
        int Pages = 1;
        int Count = 0;
        for (size_t b = 0; b < Blocks.size(); ++b) {
            TBlock &B = Blocks[b];
            if (b == 0) {
                N = Count = 4 + B.Max;
                continue;
            }
            N += 1 + B.Titles() + B.Max;
            Count += 1 + B.Titles() + B.Max;
            if (!IsDraw && TopY + (Count + 1) * LH > P->PageHeight()) {
                ++Pages;
                Count = 4 + B.Max;
            }
            B.Page = Pages;
        }
        // The first block of a page stands on line 3, below the lead label, the lead head and a
        // blank line; each further one a blank line below the one before it on that page.
        for (size_t b = 0; b < Blocks.size(); ++b) {
            TBlock &B = Blocks[b];
            B.Line = b == 0 || Blocks[b - 1].Page != B.Page ? 3 : Blocks[b - 1].Line + Blocks[b - 1].Size() + 1;
        }
        // On paper, a block whose entries run past the bottom of the page (then the first and
        // only block of its page) goes on in the next column, so that no entry is lost.
        if (!IsDraw) {
            const int Lines = (P->PageHeight() - TopY) / LH; // whole lines below the heading
            for (TBlock &B : Blocks) {
                B.PerColumn = std::max(1, Lines - B.Line - B.Titles());
                B.Split = B.Max > B.PerColumn;
            }
        }

        int TW8 = 0;
        int ColW = 0;
        auto BodyFont = [&] {
            // Many bells: a smaller body on the pitch measured at 10 points.
            if (Bells > 12) Canvas.Font.Size = 8;
            TW8 = Canvas.TextWidth("8");
            ColW = TW8 * (Bells + 4);
        };
        BodyFont();
        int X = 10;
        auto BandHeight = [&] { return TopY + (N + 1) * LH; };
        if (IsDraw) {
            Image->SetHeight(BandHeight());
            SizeBitmap(*Image, Image->Width(), Image->Height());
        }

        auto Text = [&](int Line, int Style, const std::string &T) {
            Canvas.Font.Style = Style;
            Canvas.TextOut(X, TopY + Line * LH, T);
        };
        auto Entries = [&](const TBlock &B) -> int {
            switch (B.Kind) {
            case bkRolls: return BellRolls->RollCount;
            case bkEven: return FCH.InCount;
            case bkOdd: return FCH.OutCount;
            case bkSplitEven: return FCH.SplitInCount;
            case bkSplitOdd: return FCH.SplitOutCount;
            }
            return 0;
        };
        auto Entry = [&](const TBlock &B, int i) -> std::string {
            switch (B.Kind) {
            case bkRolls: return BellRolls->GetRoll(i);
            case bkEven: return FCH.GetInCourse(i);
            case bkOdd: return FCH.GetOutOfCourse(i);
            case bkSplitEven: return FCH.GetSplitInCourse(i);
            case bkSplitOdd: return FCH.GetSplitOutOfCourse(i);
            }
            return std::string();
        };
        // The block's titles, then its entries From to To, one a line.
        auto DrawBlock = [&](const TBlock &B, int From, int To) {
            int line = B.Line;
            Text(line++, fsUnderline, B.Title1);
            if (!B.Title2.empty()) Text(line++, 0, B.Title2);
            for (int i = From; i <= To; ++i) Text(line++, 0, Entry(B, i));
        };
        auto ColumnHead = [&](int k) {
            Text(0, fsBold, "(Lead " + std::to_string(k) + ")");
            Text(1, fsBold | fsUnderline, Store.RowText((k - 1) * LL));
        };

        bool Pending = false;
        auto SheetIfPending = [&] {
            if (!Pending) return;
            P->NewPage();
            FalsenessSheet::DrawHeader(Image, Mode, Canvas, Sheet.Line1, Sheet.Line2);
            X = 10;
            TopY = Canvas.PenPos().Y;
            BodyFont();
            Pending = false;
        };
        // Past a column; More when another column follows on this page of the plan.
        auto NextColumn = [&](bool More, bool SplitPage) {
            X += ColW;
            if (!More || X + ColW - 3 * TW8 <= W) return;
            if (Pages > 1 || SplitPage) {
                Pending = true;
            } else if (!IsDraw && BandHeight() + (N + 1) * LH > P->PageHeight()) {
                // The next band would run off the paper: it starts a sheet of its own.
                Pending = true;
            } else {
                X = 10;
                TopY += (N + 1) * LH;
                if (IsDraw) {
                    Image->SetHeight(BandHeight());
                    SizeBitmap(*Image, Image->Width(), Image->Height());
                }
            }
        };

        for (int p = 1; p <= Pages; ++p) {
            bool SplitPage = false;
            for (const TBlock &B : Blocks)
                if (B.Page == p && B.Split) SplitPage = true;
            for (int k = 1; k <= Leads; ++k) {
                SheetIfPending();
                ColumnHead(k);
                ComputeLead(k);
                for (const TBlock &B : Blocks) {
                    if (B.Page != p) continue;
                    const int n = Entries(B);
                    if (!B.Split) {
                        DrawBlock(B, 1, n);
                        continue;
                    }
                    for (int from = 1;; from += B.PerColumn) {
                        DrawBlock(B, from, std::min(n, from + B.PerColumn - 1));
                        if (from + B.PerColumn > n) break;
                        NextColumn(true, true);
                        SheetIfPending();
                        ColumnHead(k);
                    }
                }
                NextColumn(k < Leads, SplitPage);
            }
            if (p < Pages) Pending = true;
        }
    } catch (...) {
        if (InJob) P->EndDoc();
        if (IsDraw) Image->Repaint();
        throw;
    }
    if (IsDraw) {
        Image->Repaint();
        return true;
    }
    InJob = false;
    return P->EndDoc();
}

TBellComp::TBellComp(TBellCard *Owner) : Owner(Owner) {}

namespace {

FalsenessSheet::TSheet CompSheet(const TBellCard &Card)
{
    FalsenessSheet::TSheet S;
    S.Line1 = Card.Store->Name;
    S.Line2 = "Composition Sheet";
    S.Against = Card.Store.get();
    S.RollUps = true;
    S.OldNotation = Card.Options->OV2Notation;
    S.What = "Composition Sheet";
    return S;
}

} // namespace

void TBellComp::Show()
{
    Image = Owner->Image;
    if (Image == nullptr) return;
    THourglass Hourglass;
    TStatusText Status(" Getting Composition Information...");
    Render("DRAW");
}

void TBellComp::Print()
{
    PrintCopies(*Owner, "Composition Sheet", [this] { return Render("PRINT"); });
}

bool TBellComp::Render(const std::string &Mode)
{
    return FalsenessSheet::Render(*Owner, Image, Mode, CompSheet(*Owner));
}

void TBellComp::DrawHeader(const std::string &Mode, TCanvas &Canvas, const std::string &Line1, const std::string &Line2)
{
    FalsenessSheet::DrawHeader(Image, Mode, Canvas, Line1, Line2);
}
