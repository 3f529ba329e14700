// The import methods dialog: builds the Main library afresh from a text file of methods, one a
// line ("Replace the Library"), or adds the methods it does not hold yet and offers to rename
// those it holds under another name ("Import New Methods"); afterwards it can offer to delete
// from the personal library every method that the Main library now holds.
//
// The program makes one (object name "frmImportMethods") and the main window runs it modally
// (exec()) once every card is closed: each imported notation is checked and tidied in card 1's
// store. The file is first read whole into the work table ImpMeths.dbf, whose file is deleted
// when the dialog closes.
//
// A library is never left half-written: the new Main library is built in a work file beside
// Methods.dbf (empty for a replace, a copy of the library for an import of new methods) and
// renamed over it only once every line has been worked through. A failure or a crash before
// then leaves the library as it was.
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "DbfRebuild.h"
#include "DbfTable.h"

class QCheckBox;
class QFileDialog;
class QLabel;
class QProgressBar;
class QPushButton;

// The import file chosen through the dialog's file chooser, or empty when none was chosen.
// Tests set the dialog's ChooseFile so that no chooser opens.
using TChooseFile = std::function<QString()>;

// What both import dialogs are built of: the window itself (closed only through Close or Esc),
// the file caption in blue, the progress text and bar, and their buttons.
void SetUpImportDialog(QDialog *Dialog, const char *Name, const char *Title);
void MakeImportProgress(QDialog *Dialog, const char *Caption, int MinWidth, QLabel *&File, QLabel *&Text,
                        QProgressBar *&Bar);
QPushButton *MakeImportButton(QDialog *Dialog, const char *Caption, const char *Name, const char *Hint);

// What the two import dialogs share: the file caption, progress text and bar, the buttons both
// have, the file chooser, and the first step: a file read into the work table and checked.
class TImportDialog : public QDialog {
public:
    using QDialog::QDialog;

    QLabel *lblFile;
    QLabel *lblProgress;
    QProgressBar *barProgress;
    QPushButton *butSelect;
    QPushButton *butClose;
    QPushButton *butHelp;
    // Made at its first use.
    QFileDialog *dlgOpen = nullptr;
    // When set, asked for the import file in place of dlgOpen.
    TChooseFile ChooseFile;

    virtual void FormActivate() = 0;

protected:
    void showEvent(QShowEvent *Event) override;
    virtual void SetButtons(const std::string &Mode) = 0;
    void Progress(const std::string &Text);
    // Asks for a file of the kind Filter names, reads it into Imports and checks its header
    // line (named Header); What is the word for the records ("Methods", "Calls").
    void SelectFile(const QString &Filter, TDbfTable &Imports, const char *Header, const char *What);

    // The work-table records of lines that lost text to a field's width: skipped.
    std::vector<int> CutRecNos;
};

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
    void done(int Result) override;
    void SetButtons(const std::string &Mode) override;

private:
    void ImportMethods(const std::string &Mode);
    void CheckPersonalLibrary();
    void FormClose();
};
