#include "WindowOwner.h"

#include <QApplication>
#include <QMainWindow>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace WindowOwner {

namespace {

QPointer<QWidget> &MainWindow()
{
    static QPointer<QWidget> window;
    return window;
}

} // namespace

void SetMainWindow(QWidget *Window) { MainWindow() = Window; }

QWidget *Current()
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance()) == nullptr) return nullptr;
    if (QWidget *modal = QApplication::activeModalWidget()) return modal;
    if (MainWindow()) return MainWindow().data();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow *>(w) && w->isVisible()) return w;
    return nullptr;
}

void Own(QWidget *Window, QWidget *Owner)
{
    Qt::WindowFlags flags = Window->windowFlags();
    const bool onTop = Owner && Owner->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    const bool sameFlags = flags.testFlag(Qt::WindowStaysOnTopHint) == onTop;
    if (Window->parentWidget() == Owner && sameFlags) return;
    flags.setFlag(Qt::WindowStaysOnTopHint, onTop);
    const bool shown = Window->isVisible();
    // A window that has been on the screen keeps its place, also when it is hidden just now.
    const bool placed = Window->testAttribute(Qt::WA_WState_Created);
    const QRect place = Window->geometry();
    Window->setParent(Owner, flags);
    if (placed) {
        // Asked of the window system as a place the user chose, not one it may pick itself.
        Window->setGeometry(place);
        Window->winId();
        if (QWindow *handle = Window->windowHandle()) handle->setPosition(place.topLeft());
    }
    if (shown) Window->show();
}

} // namespace WindowOwner
