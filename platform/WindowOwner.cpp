#include "WindowOwner.h"

#include <QApplication>
#include <QMainWindow>
#include <QPointer>
#include <QWidget>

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
    const QRect place = Window->geometry();
    Window->setParent(Owner, flags);
    if (shown) {
        Window->setGeometry(place);
        Window->show();
    }
}

} // namespace WindowOwner
