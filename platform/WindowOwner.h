// Which window a box or a help window belongs to: the modal dialog that runs now, else the
// program's main window. A window manager keeps an owned window above its owner, so a box
// raised inside a dialog that stays on top is seen (and answered) in front of it.
#pragma once

class QWidget;

namespace WindowOwner {

// The window that a box or help window opened now belongs to: the active modal dialog, else
// the main window (the one named by SetMainWindow, else the first main window shown), else none.
QWidget *Current();

// The program's main window; a window that goes away is forgotten by itself.
void SetMainWindow(QWidget *Window);

// Makes Window a window of its own owned by Owner (none: a window of its own with no owner),
// keeping its place and size; a window that stays on top gets windows that do so too.
void Own(QWidget *Window, QWidget *Owner);

} // namespace WindowOwner
