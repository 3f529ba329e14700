// Tandrel's about box.
#pragma once

#include <QDialog>
#include <QIcon>

class QLabel;
class QPushButton;

// The program's icon: a bell.
QIcon TandrelIcon();

class TfrmAbout : public QDialog {
public:
    explicit TfrmAbout(QWidget *Parent = nullptr);

    QLabel *lblTitle;
    QLabel *lblVersion;
    QPushButton *butOK;

protected:
    void showEvent(QShowEvent *Event) override;
};
