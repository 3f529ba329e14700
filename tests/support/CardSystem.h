// The program-wide card state that the main window makes, and a way to put it back as it was.
#pragma once

#include <QCoreApplication>
#include <QEvent>

#include <memory>

#include "A_Funcs.h"
#include "C_BellCard.h"
#include "C_BellOptions.h"
#include "HelpViewer.h"

// Every card made with its parts, as the main window makes them.
inline void MakeCards()
{
    for (int k = 1; k <= MaxCards; ++k) {
        Cards[static_cast<size_t>(k)] = std::make_unique<TBellCard>();
        Cards[static_cast<size_t>(k)]->CreateParts();
    }
}

// Puts the program-wide card state back as it was before the main window made it: no cards,
// no current card, no default options, no help file, every help window closed.
inline void ForgetCardSystem()
{
    HelpViewer::CloseAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (auto &c : Cards) c.reset();
    CurrentCard = 0;
    DefaultOptions.reset();
    HelpFile.clear();
}
