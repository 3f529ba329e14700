// The edit dialog: where a ringer types in a new method or changes the current one (number
// of bells, name and place notation). It reads the current card's store each time it is
// shown and, on OK, writes the three values back and raises the card's changed flag; the main
// window then builds the method and draws it. The dialog never builds, saves or draws.
//
// The program makes one (object name "frmEdit") and the main window shows it modally (exec())
// with CurrentCard naming the card. For a new
// method the main window primes the store first (default stage, "UNTITLED METHOD", empty
// notation): the empty notation is what makes this a new method.
#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TBellCard;
class TLibraryEdit;

class TfrmEdit : public QDialog {
public:
    explicit TfrmEdit(QWidget *Parent = nullptr);

    QLabel *lblBells;
    QComboBox *cboBells;
    QLabel *lblName;
    TLibraryEdit *edtName;
    QLabel *lblPlaces;
    TLibraryEdit *edtPlaces;
    QPushButton *butCopyName;
    QPushButton *butCopyPlaces;
    QPushButton *butOK;
    QPushButton *butCancel;
    QPushButton *butHelp;

    // Each time the dialog is shown: the controls from the current card's store.
    void FormActivate();
    void butCopyNameClick();
    void butCopyPlacesClick();
    // The checks in order; on success the store, the card's flag and the default stage.
    void butOKClick();
    void butHelpClick();

protected:
    void showEvent(QShowEvent *Event) override;

private:
    TBellCard *Card() const;
};
