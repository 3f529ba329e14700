#include "C_BellCard.h"

#include "C_BellComp.h"
#include "C_BellIntMeth.h"
#include "C_BellStats.h"

#include "Picture.h"

TBellCard::TBellCard() = default;

TBellCard::~TBellCard()
{
    Store.reset();
    Draw.reset();
    Stats.reset();
    Comp.reset();
    IntMeth.reset();
    Options.reset();
}

void TBellCard::CreateParts()
{
    Store = std::make_unique<TBellStore>(this);
    Draw = std::make_unique<TBellDraw>(this);
    Stats = MakePart<TBellStats>(this);
    Comp = MakePart<TBellComp>(this);
    IntMeth = MakePart<TBellIntMeth>(this);
    Options = std::make_unique<TBellOptions>();
}

void TBellCard::Clear()
{
    if (Image != nullptr) {
        // The brush the views leave behind is white, so the rectangle is white throughout.
        TCanvas &Canvas = Image->Canvas();
        Canvas.Pen.Color = clWhite;
        Canvas.Rectangle(0, 0, Image->Width(), Image->Height());
        Image->Repaint();
    }
    View = 0;
    Changed = false;
    Edited = false;
}
