// The second-method dialog of the Inter-Method Falseness view: the methods open on the cards
// at the current method's stage, the current one among them, from which the user picks the
// one to compare with. The choice goes to SecondCard; every way out but OK leaves it 0.
#pragma once

#include <QDialog>

#include <array>
#include <cstdint>

#include "A_Funcs.h"

class QLabel;
class QListWidget;
class QPushButton;

class TfrmIntMeth : public QDialog {
public:
    explicit TfrmIntMeth(QWidget *Parent = nullptr);

    QLabel *Label1;
    QListWidget *lstMethods;
    QPushButton *butOk;
    QPushButton *butCancel;
    QPushButton *butHelp;

    void FormActivate();
    // False, and SecondCard untouched, when no entry is selected.
    bool butOkClick();
    void lstMethodsDblClick();
    void butCancelClick();
    void butHelpClick();

    // Esc and the close box come here too, so they leave no second method chosen.
    void reject() override;

protected:
    void showEvent(QShowEvent *Event) override;

private:
    // The card (1 to 5) of each list entry, in list order.
    std::array<uint8_t, MaxCards> CardOfItem{};
};
