// Enter and Esc as on every desktop window with a default and a cancel button: a key that a
// control takes for itself stays with it (an open drop-down list closes on Esc and chooses on
// Enter), and only a key that nothing else took reaches the window. There Enter presses the
// focused button, or else the default button; Esc presses the first enabled cancel button.
//
// Window-wide shortcuts on these keys would be wrong: a shortcut is looked at before the
// control with the keyboard, so an open list would lose its Esc and Enter to the window.
#pragma once

#include <QObject>

#include <vector>

class QPushButton;
class QWidget;

class TDialogKeys : public QObject {
public:
    // Watches the keys that reach Window; Default may be null, Cancel may be empty.
    TDialogKeys(QWidget *Window, QPushButton *Default, std::vector<QPushButton *> Cancel);

    // What a key that reached the window does: true when it pressed a button.
    bool Enter();
    bool Escape();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    QWidget *window;
    QPushButton *defaultButton;
    std::vector<QPushButton *> cancelButtons;
};
