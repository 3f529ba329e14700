// The import calls dialog: replaces the whole calls library (Calls.dbf) with the calls of a
// text file, one call a line, read by the same rules as the methods import. The lines are not
// checked: a stage, reference or notation that no method uses is stored as it stands. A name,
// lines or build note longer than its field is cut; a line whose stage, reference or places
// do not fit is skipped, as cut it would be another call, and so is a line with a control
// character in any value (U_Import.h); the closing text says how many lines were skipped, and
// the line in the file of the first.
//
// The program makes one (object name "frmImportCalls") and the main window runs it modally
// (exec()) once every card is closed. The file is first read whole into the work table
// ImpCalls.dbf, whose file is deleted when the dialog closes. The new calls library is built
// beside Calls.dbf and renamed over it only when every line is in, so a failure part-way
// leaves the old calls as they were.
#pragma once

#include <string>

#include "U_Import.h"

class QPushButton;

class TfrmImportCalls : public TImportDialog {
public:
    explicit TfrmImportCalls(QWidget *Parent = nullptr);

    QPushButton *butReplace;

    void FormActivate() override;
    void butSelectClick();
    void butReplaceClick();
    void butCloseClick();
    void butHelpClick();

protected:
    void SetButtons(const std::string &Mode) override;

private:
    void FormClose() override;
};
