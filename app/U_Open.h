// The open dialog: browse the Main, personal or Method Find library by number of bells and
// lead-head group, find a method by name or by place notation while typing, and open it into
// the current card (or delete it from the library shown).
//
// The program makes one (object name "frmOpen") and the main window shows it modally
// (exec()) after making a free card current; afterwards it acts only on that card's changed
// flag. Between showings the dialog keeps the library, the find mode, the group and the method
// last chosen, so that the ringer comes back to where they were.
//
// Tables are opened through the data module while the dialog is shown and all are closed when
// it closes; the method table is closed at once when the chosen block is empty.
#pragma once

#include <QDialog>
#include <QGroupBox>

#include <functional>
#include <string>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class TDbfTable;
class TMethodGrid;

// A captioned box of radio buttons that reports a new choice by the user through OnClick
// (setting ItemIndex from the program reports nothing).
class TRadioGroup : public QGroupBox {
public:
    TRadioGroup(const QString &Caption, const QStringList &Items, QWidget *Parent = nullptr);
    int ItemIndex() const;
    void SetItemIndex(int Index);
    QRadioButton *Button(int Index) const;
    std::function<void()> OnClick;

private:
    QButtonGroup *group;
    int last = -1;
};

class TfrmOpen : public QDialog {
public:
    explicit TfrmOpen(QWidget *Parent = nullptr);
    ~TfrmOpen() override;

    TRadioGroup *rgpLibrary; // 0 Main, 1 Personal, 2 Method Find
    QLabel *lblBells;
    QComboBox *cboBells;
    QLabel *lblGroup;
    QComboBox *cboGroup;
    TRadioGroup *rgpFindBy; // 0 Name, 1 Places
    QLabel *lblFind;
    QLineEdit *edtFind;
    QCheckBox *chkSavePos;
    QTableView *tzgMethods;
    TMethodGrid *Grid; // the rows tzgMethods shows
    QLabel *lblInfo;
    QLineEdit *dbeInfo;
    QLabel *lblGroupInfo;
    QLineEdit *dbeGroupInfo;
    QPushButton *butOK;
    QPushButton *butDelete;
    QPushButton *butCancel;
    QPushButton *butHelp;

    // Rebuilds the group list for the stage shown, with "ALL" selected.
    void FillGroupList();
    // Mode "SAVE" or "NOSAVE": lists the block of the chosen library, stage and group; "SAVE"
    // returns to the remembered method when "Save Position" is ticked.
    void ShowMethods(const std::string &Mode);

    void FormActivate();
    void FormClose();
    void rgpLibraryClick();
    void cboBellsChange();
    void cboGroupChange();
    void rgpFindByClick();
    void edtFindChange();
    void chkSavePosClick();
    void tzgMethodsIndicatorClick();
    void tzgMethodsCellClick();
    void tzgMethodsDblClick();
    void dbeInfoClick();
    void dbeGroupInfo11Click();
    void butOKClick();
    void butDeleteClick();
    void butHelpClick();

protected:
    void showEvent(QShowEvent *Event) override;
    void done(int Result) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    // The remembered method: its physical record number (-99 for none), and what the record
    // held then, so that a number that now names another record (after a delete, a pack or an
    // import) is not taken for it.
    int SavedRecNo = -99;
    std::string SavedRecord;
    // The block the grid holds (file, tag, prefix, columns); empty when it must be read again.
    std::string LoadedBlock;
    std::string InfoField = "PLACES";
    bool following = false; // the grid is being moved to follow the table

    TDbfTable &Methods() const;
    int StageShown() const;
    void ListBlock(const std::string &Mode);
    // Back to the remembered method; false when there is none or its number names another.
    bool GoToSaved();
    // The current record becomes the remembered one (nothing happens off a record).
    void Remember();
    void Forget();
    std::string RecordText() const;
    void EnableBlock(bool Found);
    void DataChange();
    void GridRowChanged(int Row);
    void FindFocus();
};
