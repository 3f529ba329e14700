// The options dialog: how the current card's Method Diagram is drawn, which calls serve as its
// bob and single and which bells' lines their panels draw, and how false course heads are
// shown. "This Method" writes the card's own option set; "This and All Future Methods" also
// writes the display and falseness choices into the default set that every later method
// starts from. Either raises the card's changed flag, on which the main window reads the bob
// and single again and redraws; the dialog itself never builds or draws.
//
// The program makes one (object name "frmOptions") and the main window shows it modally
// (exec()) with CurrentCard naming the card. Nothing is kept between showings: every opening
// rebuilds the lists for the card's stage and course and sets every control from its options.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;
class TBellCard;
class TBellOptions;

class TfrmOptions : public QDialog {
public:
    explicit TfrmOptions(QWidget *Parent = nullptr);

    QTabWidget *tbsOptions;
    QWidget *tbsDiagram;
    QWidget *tbsCalls;
    QWidget *tbsFCH;

    // Diagram page
    QGroupBox *grpLines;
    QComboBox *cboTreble;
    QComboBox *cboBlueLine1;
    QComboBox *cboBlueLine2;
    QGroupBox *grpLayout;
    QComboBox *cboNumbers;
    QComboBox *cboSize;
    QCheckBox *chkFit2Screen;
    QGroupBox *grpContents;
    QCheckBox *chkShowTitle;
    QCheckBox *chkShowGrid;
    QCheckBox *chkShowBob;
    QCheckBox *chkShowSingle;
    QComboBox *cboLead2Show;
    QGroupBox *grpDisplay;
    QCheckBox *chkColour;
    QCheckBox *chkGreyNumbers;
    QCheckBox *chkContinuous;
    QCheckBox *chkTidyPN;
    QCheckBox *chkHandstrokes;

    // Calls page
    QGroupBox *grpBob;
    QComboBox *cboBobType;
    QLineEdit *edtBobLines;
    QGroupBox *grpSingle;
    QComboBox *cboSingleType;
    QLineEdit *edtSingleLines;

    // FCH Display page
    QGroupBox *grpGeneral;
    QCheckBox *chkOddFCH;
    QCheckBox *chkSplitTenor;
    QGroupBox *grpComposition;
    QCheckBox *chkOV2Notation;

    QPushButton *butOk;
    QPushButton *butDefault;
    QPushButton *butCancel;
    QPushButton *butHelp;

    // Each time the dialog is shown: the lists for the card's stage and course, the controls
    // from the card's option set, the call lists; then the Diagram page with "This Method"
    // focused.
    void FormActivate();
    // Both call lists with the calls of the card's stage in call-reference order, the card's
    // calls selected; and the caption with the date the calls library was built.
    void FillCallLists();
    // A call chosen by hand brings its own lines, replacing what was typed.
    void cboBobTypeChange();
    void cboSingleTypeChange();
    // The controls into the card's option set; the card marked changed; the dialog closed.
    void butOKClick();
    // The display and falseness choices into the default set as well, then as butOKClick.
    void butDefaultClick();
    void butHelpClick();

protected:
    void showEvent(QShowEvent *Event) override;

private:
    TBellCard *Card() const;
    // The 18 choices that the default set takes as well as the card.
    void WriteDisplay(TBellOptions &Options, int Bells) const;

    // The call reference and the trimmed lines of each listed call, by list item.
    std::vector<std::string> CallRefs;
    std::vector<std::string> CallLines;
};
