// What the program's windows share of their look: the dialog font (the old system font, in its
// metric twin), the place a dialog opens at, and the names of the views.
#pragma once

#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "Canvas.h"

inline QFont DialogFont(int Points, bool Bold = false)
{
    QFont f(QString::fromStdString(CanvasFontFamily("MS Sans Serif")), Points);
    f.setBold(Bold);
    return f;
}

// The title bar a fixed-size dialog asks for, exactly: its caption, a close box when it has one,
// and never a minimise or maximise button (without CustomizeWindowHint the window system would
// choose the buttons itself).
inline Qt::WindowFlags FixedDialogFlags(bool CloseBox, bool OnTop)
{
    Qt::WindowFlags f = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (CloseBox) f |= Qt::WindowCloseButtonHint;
    if (OnTop) f |= Qt::WindowStaysOnTopHint;
    return f;
}

// Opens a dialog in the middle of the screen, whatever window it belongs to.
inline void CentreOnScreen(QWidget *Window)
{
    const QScreen *screen = Window->screen() ? Window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect frame = Window->frameGeometry();
    Window->move(screen->availableGeometry().center() - QPoint(frame.width() / 2, frame.height() / 2));
}

// The four views of a card by number, as the view box lists them (and a print into a file is
// named).
inline constexpr const char *ViewNames[4] = {"Method Diagram", "Statistics Sheet", "Composition Sheet",
                                             "Inter-Method Falseness"};
