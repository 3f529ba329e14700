// The pictures of the main window's tool-bar buttons, drawn here rather than borrowed from the
// style: each says its command, in colour while the button can be pressed, and each has its own
// disabled picture, pale and grey, so that a button that does nothing looks it.
#pragma once

#include <QIcon>
#include <QImage>

enum class TToolPicture { New, Open, Close, CloseAll, Edit, Save, Print, Options, Unique, Find, Clipboard };

// The button's picture: the coloured one for the Normal (and Active) mode, the grey one for the
// Disabled mode, at 16 and 32 pixels.
QIcon ToolPicture(TToolPicture Which);

// The pale grey a disabled button shows for a picture: every pixel's brightness lifted and its
// colour taken away.
QImage DisabledLook(const QImage &Picture);
