#include "DialogKeys.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>

namespace {

bool Usable(const QPushButton *b) { return b && b->isEnabled() && b->isVisible(); }

} // namespace

TDialogKeys::TDialogKeys(QWidget *Window, QPushButton *Default, std::vector<QPushButton *> Cancel)
    : QObject(Window), window(Window), defaultButton(Default), cancelButtons(std::move(Cancel))
{
    // A filter on the window itself sees a key only once the control with the keyboard and
    // every control between it and the window have let it pass.
    window->installEventFilter(this);
}

bool TDialogKeys::Enter()
{
    if (auto *b = qobject_cast<QPushButton *>(window->focusWidget()); Usable(b)) {
        b->click();
        return true;
    }
    if (!Usable(defaultButton)) return false;
    defaultButton->click();
    return true;
}

bool TDialogKeys::Escape()
{
    for (QPushButton *b : cancelButtons)
        if (Usable(b)) {
            b->click();
            return true;
        }
    return false;
}

bool TDialogKeys::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched != window || Event->type() != QEvent::KeyPress) return false;
    auto *key = static_cast<QKeyEvent *>(Event);
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return Enter();
    case Qt::Key_Escape: return Escape();
    default: return false;
    }
}
