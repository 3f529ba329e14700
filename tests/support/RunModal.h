// Running a dialog modally from a test as the program does.
#pragma once

#include <QDialog>
#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

// Act runs inside the dialog's message loop and must close it. A dialog still open after
// LimitMs fails the test instead of hanging.
inline int RunModal(QDialog &Dlg, const std::function<void()> &Act, int LimitMs = 5000)
{
    QTimer::singleShot(0, &Dlg, Act);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &Dlg, [&Dlg] {
        ADD_FAILURE() << Dlg.objectName().toStdString() << " was left open";
        Dlg.done(-1);
    });
    guard.start(LimitMs);
    return Dlg.exec();
}
