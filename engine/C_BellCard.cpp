/*
 * Makes, blanks and frees a method card's parts, and prints a card's copies. CreateParts fills the
 * card in a fixed order, and the destructor releases the parts in that same order. Clear returns a
 * filled card to blank so it can be reused. PrintCopies runs a caller's single-job render once per
 * copy inside one printer hold, and reports a failure as a std::runtime_error.
 */
#include "C_BellCard.h"

#include <stdexcept>

#include "C_BellComp.h"
#include "C_BellIntMeth.h"
#include "C_BellStats.h"

#include "Hourglass.h"
#include "Picture.h"
#include "Printer.h"

TBellCard::TBellCard() = default;

TBellCard::~TBellCard()
{
    // Without these resets the members would go in reverse declaration order, options first. Here
    // the store goes first.
    Store.reset();
    Draw.reset();
    Stats.reset();
    Comp.reset();
    IntMeth.reset();
    Options.reset();
}

void TBellCard::CreateParts()
{
    // Each part except the option set is handed the card as its owner. The three later views are
    // made through MakePart, so their deleter is bound here.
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

void PrintCopies(TBellCard &Card, const std::string &What, const std::function<bool()> &RenderOnce)
{
    THourglass Hourglass;
    TPrinter *P = Printer();
    // A card without an option set prints no copies, and only the hold's End runs.
    const int Copies = Card.Options != nullptr ? Card.Options->Copies : 0;
    if (P != nullptr) P->SetTitle(Card.Store->Name);
    const auto failed = [&](int Printed) {
        std::string msg = "The " + What + " could not be printed.\r\r";
        // For example, with 3 copies and the second failing, the message reads "Only 1 of the 3
        // copies were printed."
        if (Printed == 0) msg += "Check the printer, or the file chosen to print into.";
        else msg += "Only " + std::to_string(Printed) + " of the " + std::to_string(Copies) + " copies were printed.";
        return std::runtime_error(msg);
    };
    TPrintCopies Held(P);
    for (int copy = 1; copy <= Copies; ++copy)
        if (!RenderOnce()) throw failed(copy - 1);
    // Copies held in one file are written only now.
    if (!Held.End()) throw failed(0);
}
