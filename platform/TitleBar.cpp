/*
 * On the X11 platform, this sets a window's Motif window-manager hints so its title bar offers
 * only moving and shows no buttons; on other platforms it does nothing.
 */
#include "TitleBar.h"

#include <QGuiApplication>
#include <QWidget>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#ifdef ORVANE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

namespace TitleBar {

void NoButtons(QWidget *Window)
{
#ifdef ORVANE_XCB
    // Other Qt platforms such as Wayland or offscreen have no Motif hints to set.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return;
    xcb_connection_t *c = x11->connection();
    // winId() creates the native window if it does not exist yet, so the property has a target.
    const auto window = static_cast<xcb_window_t>(Window->winId());
    const char *const name = "_MOTIF_WM_HINTS";
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    if (!atom) return;
    // The Motif hints: the functions and decorations fields are given; the one function is
    // moving, the decorations the border and the title.
    enum : uint32_t { Functions = 1, Decorations = 2, FuncMove = 4, DecorBorder = 2, DecorTitle = 8 };
    // There are five 32-bit words: flags, functions, decorations, input mode and status, and the
    // last two stay zero.
    const uint32_t hints[5] = {Functions | Decorations, FuncMove, DecorBorder | DecorTitle, 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom->atom, atom->atom, 32, 5, hints);
    // The flush sends the request now, before the window is shown.
    xcb_flush(c);
    // xcb allocates its replies with malloc, so the reply is released with free.
    std::free(atom);
#else
    (void)Window;
#endif
}

} // namespace TitleBar
