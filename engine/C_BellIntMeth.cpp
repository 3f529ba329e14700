#include "C_BellIntMeth.h"

#include <stdexcept>

#include <QTabWidget>
#include <QWidget>

#include "A_Funcs.h"
#include "C_BellCard.h"
#include "C_BellComp.h"
#include "C_BellOptions.h"
#include "C_BellStore.h"
#include "Canvas.h"
#include "Hourglass.h"
#include "Picture.h"

namespace {

const std::string SheetName = "Inter-Method Falseness Sheet";

// A card is in use while its page's tab is shown. A closed card keeps its method until the next
// one comes onto it, so the method alone does not say.
bool CardInUse(const TBellCard &Card)
{
    if (!Card.Store || Card.Store->LeadLength < 1) return false;
    if (Card.TabSheet == nullptr) return true; // no main window: a built method is the card's
    for (QWidget *w = Card.TabSheet->parentWidget(); w != nullptr; w = w->parentWidget())
        if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
            const int index = tabs->indexOf(Card.TabSheet);
            if (index >= 0) return tabs->isTabVisible(index);
        }
    return false;
}

} // namespace

TBellIntMeth::TBellIntMeth(TBellCard *Owner) : Owner(Owner) {}

const TBellStore *TBellIntMeth::SecondStore() const
{
    if (SecondCard < 1 || SecondCard > MaxCards) return nullptr;
    const TBellCard *Second = Cards[static_cast<size_t>(SecondCard)].get();
    if (Second == nullptr || !CardInUse(*Second)) return nullptr;
    if (!Owner->Store || Second->Store->Bells != Owner->Store->Bells) return nullptr;
    return Second->Store.get();
}

void TBellIntMeth::Show()
{
    Image = Owner->Image;
    if (Image == nullptr) return;
    THourglass Hourglass;
    TStatusText Status(" Getting Inter-method Falseness...");
    Render("DRAW");
}

void TBellIntMeth::Print()
{
    if (SecondStore() == nullptr)
        throw std::runtime_error("The " + SheetName + " could not be printed.\r\r" + NoSecondMethodText);
    PrintCopies(*Owner, SheetName, [this] { return Render("PRINT"); });
}

bool TBellIntMeth::Render(const std::string &Mode)
{
    const TBellStore *Against = SecondStore();
    if (Against == nullptr) {
        if (Mode != "DRAW") return false;
        if (Image == nullptr) return true;
        // A white picture with the one line that says why there is nothing to show.
        Image->SetWidth(Image->ClientWidth());
        Image->SetHeight(Image->ClientHeight());
        if (!Image->SetBitmapSize(Image->Width(), Image->Height())) return true;
        PaintWhite(*Image);
        TCanvas &C = Image->Canvas();
        C.Font.Name = "Arial";
        C.Font.Style = 0;
        C.Font.Size = 10;
        C.Font.Color = clBlack;
        C.TextOut(10, 10, NoSecondMethodText);
        Image->Repaint();
        return true;
    }
    FalsenessSheet::TSheet S;
    S.Line1 = "Plain Course of " + Owner->Store->Name;
    S.Line2 = "Against FCH's of " + Against->Name;
    S.Against = Against;
    S.RollUps = false;
    S.OldNotation = false;
    S.What = SheetName;
    return FalsenessSheet::Render(*Owner, Image, Mode, S);
}

void TBellIntMeth::DrawHeader(const std::string &Mode, TCanvas &Canvas, const std::string &Line1, const std::string &Line2)
{
    FalsenessSheet::DrawHeader(Image, Mode, Canvas, Line1, Line2);
}
