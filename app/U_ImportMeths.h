// The import methods dialog: builds the Main library afresh from a text file of methods, one a
// line ("Replace the Library"), or adds the methods it does not hold yet and offers to rename
// those it holds under another name ("Import New Methods"); afterwards it can offer to delete
// from the personal library every method that the Main library now holds.
//
// The program makes one (object name "frmImportMethods") and the main window runs it modally
// (exec()) once every card is closed: each imported notation is checked and tidied in card 1's
// store. The file is first read whole into the work table ImpMeths.dbf, whose file is deleted
// when the dialog closes. The file is UTF-8 or Windows text, read by the rules of Delimited.h
// and U_Import.h.
//
// A line that is no valid method, that lost text to a field's width (a name or notation cut
// short would be another method), or that holds a control character, is skipped; the closing
// text says how many lines were, and the line in the file of the first. The header's build
// note is cut to its field.
//
// A library is never left half-written: the new Main library is built in a work file beside
// Methods.dbf (empty for a replace, a copy of the library for an import of new methods) and
// renamed over it only once every line has been worked through. A failure or a crash before
// then leaves the library as it was.
#pragma once

#include <string>

#include "U_Import.h"

class QCheckBox;
class QPushButton;

class TfrmImportMethods : public TImportDialog {
public:
    explicit TfrmImportMethods(QWidget *Parent = nullptr);

    QPushButton *butReplace;
    QPushButton *butImport;
    QCheckBox *chkCheckMyLib;

    void FormActivate() override;
    void butSelectClick();
    void butReplaceClick() { ImportMethods("REPLACE"); }
    void butImportClick() { ImportMethods("IMPORT"); }
    void butCloseClick();
    void butHelpClick();

protected:
    void SetButtons(const std::string &Mode) override;

private:
    void ImportMethods(const std::string &Mode);
    void CheckPersonalLibrary();
    void FormClose() override;
};
