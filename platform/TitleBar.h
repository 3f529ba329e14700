// What a window asks the window manager for beyond its flags. Qt asks an X11 window manager
// for every title-bar button when a window's flags name none, so a window that must have no
// button at all (its own OK button is the only way out) says so itself.
#pragma once

class QWidget;

namespace TitleBar {

// A border and a title with no button and no window menu: the window can only be moved. Call
// it each time before the window is shown; on other window systems it does nothing.
void NoButtons(QWidget *Window);

} // namespace TitleBar
