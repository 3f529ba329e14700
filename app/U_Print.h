// The print dialog: copies, poster printing and colour for the print the main window is about
// to make, and the printer setup (the system's print dialog: which printer or PDF file, paper
// and orientation). A print into a file asks for its file every time. It keeps nothing itself
// between showings: every opening starts from the default options, and OK writes the choices
// back there, into the current card, whose view then prints, and onto the printer (orientation
// and colour).
#pragma once

#include <QDialog>
#include <QString>

#include <array>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPrintDialog;
class QPushButton;
class QRadioButton;
class QSpinBox;

class TfrmPrint : public QDialog {
public:
    explicit TfrmPrint(QWidget *Parent = nullptr);

    QLabel *lblCopies;
    QSpinBox *speCopies;
    QGroupBox *rgpPoster;
    std::array<QRadioButton *, 4> rgpPosterItems{}; // "Off", then 2, 3 and 4 columns a page
    QCheckBox *chkColour;
    QPushButton *butOk;
    QPushButton *butCancel;
    QPushButton *butSetup;
    // Made afresh over the run's printer each time Setup is pressed (there is none before).
    QPrintDialog *dlgPrinterSetup = nullptr;

    // The item the main window's view box shows (0 the Method Diagram), which decides whether
    // poster and colour are offered. Set by the main window; until then the current card's view.
    std::function<int()> ViewBox;

    // The poster radio group's chosen item, 0 to 3.
    int PosterIndex() const;
    void SetPosterIndex(int Index);

    void FormActivate();
    void butOkClick();
    void butSetupClick();
    // Runs the printer setup dialog; false when it was cancelled (or there is no printer).
    // ForPrint: it is asked for by OK, and the print follows at once. Printing into a file, it
    // opens on its file entry, with a new file named after the method and the view, in the
    // folder last printed into; on a printer, its file box holds that file for the user who
    // chooses the file entry. Cancelled, the printer prints where it did before.
    bool RunPrinterSetup(bool ForPrint = false);
    // The view that is to print: the view box's item, else the current card's view.
    int ShownView() const;

protected:
    void showEvent(QShowEvent *Event) override;

private:
    QButtonGroup *FPosterGroup;
    // A file to print into was chosen with Setup... since this opening: OK does not ask again.
    bool FFileChosen = false;
    // The file printed into last, whose folder the next print into a file is offered, also
    // once a print on paper has taken the file off the printer.
    QString FLastPdfFile;
};
