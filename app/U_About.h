// Orvane3's about box: the start-up screen, and Help > About afterwards. Its OK button is the
// only way out.
#pragma once

#include <QDialog>
#include <QIcon>

class QFrame;
class QLabel;
class QPushButton;

// The program's icon: a lead of a method on its grid, the treble in red and a working bell in blue.
QIcon OrvaneIcon();

class TfrmAbout : public QDialog {
public:
    explicit TfrmAbout(QWidget *Parent = nullptr);

    QFrame *pnlTitle;
    QLabel *imgIcon;
    QLabel *lblTitle;
    QLabel *lblVersion;
    QLabel *lblNotice;
    QLabel *lblLibrary;
    QPushButton *butOK;

    void FormActivate();

    // Neither Esc nor the window system closes the box.
    void reject() override {}

protected:
    void showEvent(QShowEvent *Event) override;
};
