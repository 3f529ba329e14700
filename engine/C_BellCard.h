// One method card: a page of the main window with its picture, the method shown there, the
// four views that draw it and the card's own option set. A card is made once, at start-up,
// and reused: closing a method clears the card, and the next method fills the first free one.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "C_BellDraw.h"
#include "C_BellOptions.h"
#include "C_BellStore.h"

class QWidget;
class TPicture;
class TBellStats;
class TBellComp;
class TBellIntMeth;

// A view that only a later part of the engine defines: its owner holds it through a deleter
// chosen where it is made, so the card needs no more than its name. MakePart<T>(...) makes one.
template <class T>
using TOwnedPart = std::unique_ptr<T, void (*)(T *)>;

template <class T, class... A>
TOwnedPart<T> MakePart(A &&...Args)
{
    return TOwnedPart<T>(new T(std::forward<A>(Args)...), [](T *P) { delete P; });
}

class TBellCard {
public:
    TBellCard();
    // Frees the store, the four views and the option set, in that order.
    ~TBellCard();
    TBellCard(const TBellCard &) = delete;
    TBellCard &operator=(const TBellCard &) = delete;

    // The card's page and picture, set once by the main window right after CreateParts; the
    // main window owns them.
    QWidget *TabSheet = nullptr;
    TPicture *Image = nullptr;

    std::unique_ptr<TBellStore> Store;
    std::unique_ptr<TBellDraw> Draw;
    // The Statistics, Composition and Inter-Method Falseness views: empty until their classes
    // are part of the engine, when CreateParts makes them (with MakePart, the card as owner).
    TOwnedPart<TBellStats> Stats{nullptr, nullptr};
    TOwnedPart<TBellComp> Comp{nullptr, nullptr};
    TOwnedPart<TBellIntMeth> IntMeth{nullptr, nullptr};
    std::unique_ptr<TBellOptions> Options;

    int View = 0; // 0 Method Diagram, 1 Statistics Sheet, 2 Composition Sheet, 3 Inter-Method Falseness
    bool Changed = false; // a dialog has written into the card; the main window acts and clears it
    bool Edited = false;  // changes not yet saved to a library

    // The store, the views and the option set (all defaults), in that order.
    void CreateParts();
    // A blank card: the picture white over its shown size and repainted, the Method Diagram
    // the view, both flags off. The page's tab is the caller's to hide.
    void Clear();
};

// The card's copies of a print under the hourglass, each job titled with the card's method
// name and all held together by the printer: RenderOnce prints one job and says whether it
// was printed. A copy that fails throws a std::runtime_error naming What and how many
// copies were printed.
void PrintCopies(TBellCard &Card, const std::string &What, const std::function<bool()> &RenderOnce);
