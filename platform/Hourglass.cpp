/*
 * Each guard bumps a shared count and, only under a GUI application, pushes a wait cursor that its
 * own destructor pops again.
 */
#include "Hourglass.h"

#include <QCursor>
#include <QGuiApplication>

namespace {

int Alive = 0;

} // namespace

THourglass::THourglass()
{
    ++Alive;
    if (qGuiApp != nullptr) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        Shown = true;
    }
}

THourglass::~THourglass()
{
    --Alive;
    if (Shown && qGuiApp != nullptr) QGuiApplication::restoreOverrideCursor();
}

int THourglass::Depth()
{
    return Alive;
}
