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

#include "DbfTable.h"

class QCheckBox;
class QFileDialog;
class QLabel;
class QProgressBar;
class QPushButton;

// A library table rebuilt beside itself and put in its place whole. The work file is the
// library's own name, hidden, with ".import" after it; it is removed again unless PutInPlace
// ran. The library's component stays open on the old table until PutInPlace.
class TLibraryRebuild {
public:
    // FromCopy: the work table starts as a copy of the library's file (deleted records and
    // all); otherwise it starts empty, made from the library's field list.
    TLibraryRebuild(TDbfTable &Library, bool FromCopy);
    ~TLibraryRebuild();
    TLibraryRebuild(const TLibraryRebuild &) = delete;
    TLibraryRebuild &operator=(const TLibraryRebuild &) = delete;

    // The new library, open, with the library's tags.
    TDbfTable Work;

    // Makes the work file durable, closes the library, renames the work file over it and
    // opens the library again on the new table. A failure here is a table error.
    void PutInPlace();

    // The work file beside a library file.
    static std::string WorkFileFor(const std::string &LibraryFile);

private:
    TDbfTable &FLibrary;
    std::string FLibraryFile;
    std::string FWorkFile;
    bool FDone = false;
};

// The import file chosen through the dialog's file chooser, or empty when none was chosen.
// Tests set the dialog's ChooseFile so that no chooser opens.
using TChooseFile = std::function<QString()>;

// What both import dialogs are built of: the window itself (closed only through Close or Esc),
// the file caption in blue, the progress text and bar, and their buttons.
void SetUpImportDialog(QDialog *Dialog, const char *Name, const char *Title);
void MakeImportProgress(QDialog *Dialog, const char *Caption, int MinWidth, QLabel *&File, QLabel *&Text,
                        QProgressBar *&Bar);
QPushButton *MakeImportButton(QDialog *Dialog, const char *Caption, const char *Name, const char *Hint);
// Shows a progress text at once: the import's work runs before the window's next turn.
void ShowImportProgress(QDialog *Dialog, QLabel *Text, const std::string &Progress);

// The open-file dialog of an import: made on first use as Dialog, for "*.csv" files under the
// caption Filter; the path chosen, or empty for Cancel.
QString AskForImportFile(QWidget *Parent, QFileDialog *&Dialog, const QString &Filter);

// Reads the delimited file at Path into an import work table (emptied first) and checks that
// its first line is the header with the name Header, not cut short; CutRecNos gets the lines
// that lost text to a column. False when the file is not an import file of that kind.
bool ReadImportFile(TDbfTable &Imports, const QString &Path, const char *Header, std::vector<int> &CutRecNos);

class TfrmImportMethods : public QDialog {
public:
    explicit TfrmImportMethods(QWidget *Parent = nullptr);

    QLabel *lblFile;
    QLabel *lblProgress;
    QProgressBar *barProgress;
    QPushButton *butSelect;
    QPushButton *butReplace;
    QPushButton *butImport;
    QPushButton *butClose;
    QPushButton *butHelp;
    QCheckBox *chkCheckMyLib;
    // Made at its first use.
    QFileDialog *dlgOpen = nullptr;
    // When set, asked for the import file in place of dlgOpen.
    TChooseFile ChooseFile;

    void FormActivate();
    void butSelectClick();
    void butReplaceClick() { ImportMethods("REPLACE"); }
    void butImportClick() { ImportMethods("IMPORT"); }
    void butCloseClick();
    void butHelpClick();

protected:
    void showEvent(QShowEvent *Event) override;
    void done(int Result) override;

private:
    void SetButtons(const std::string &Mode);
    void ImportMethods(const std::string &Mode);
    void CheckPersonalLibrary();
    void FormClose();
    void Progress(const std::string &Text);
    QString AskForFile();

    // The work-table records of lines that lost text to a field's width: skipped.
    std::vector<int> CutRecNos;
};
