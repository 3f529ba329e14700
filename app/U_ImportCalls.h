// The import calls dialog: replaces the whole calls library (Calls.dbf) with the calls of a
// text file, one call a line, read by the same rules as the methods import. The lines are not
// checked: a stage, reference or notation that no method uses is stored as it stands.
//
// The program makes one (object name "frmImportCalls") and the main window runs it modally
// (exec()) once every card is closed. The file is first read whole into the work table
// ImpCalls.dbf, whose file is deleted when the dialog closes. The new calls library is built
// beside Calls.dbf and renamed over it only when every line is in, so a failure part-way
// leaves the old calls as they were.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "U_ImportMeths.h"

class QFileDialog;
class QLabel;
class QProgressBar;
class QPushButton;

class TfrmImportCalls : public QDialog {
public:
    explicit TfrmImportCalls(QWidget *Parent = nullptr);

    QLabel *lblFile;
    QLabel *lblProgress;
    QProgressBar *barProgress;
    QPushButton *butSelect;
    QPushButton *butReplace;
    QPushButton *butClose;
    QPushButton *butHelp;
    // Made at its first use.
    QFileDialog *dlgOpen = nullptr;
    // When set, asked for the import file in place of dlgOpen.
    TChooseFile ChooseFile;

    void FormActivate();
    void butSelectClick();
    void butReplaceClick();
    void butCloseClick();
    void butHelpClick();

protected:
    void showEvent(QShowEvent *Event) override;
    void done(int Result) override;

private:
    void SetButtons(const std::string &Mode);
    void FormClose();
    void Progress(const std::string &Text);
    QString AskForFile();

    // The work-table records of lines that lost text to a field's width: skipped.
    std::vector<int> CutRecNos;
};
