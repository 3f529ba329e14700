// Puts the program-wide card state back as it was before the main window made it: no cards,
// no current card, no default options, no help file, every help window closed.
#pragma once

#include <QCoreApplication>
#include <QEvent>

#include "A_Funcs.h"
#include "C_BellCard.h"
#include "C_BellOptions.h"
#include "HelpViewer.h"

inline void ForgetCardSystem()
{
    HelpViewer::CloseAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (auto &c : Cards) c.reset();
    CurrentCard = 0;
    DefaultOptions.reset();
    HelpFile.clear();
}
