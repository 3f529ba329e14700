// The import methods dialog: builds the Main library afresh from a text file of methods, one a
// line ("Replace the Library"), or adds the methods it does not hold yet and offers to rename
// those it holds under another name ("Import New Methods"); afterwards it can offer to delete
// from the personal library every method that the Main library now holds.
//
// The program makes one (object name "frmImportMethods") and the main window runs it modally
// (exec()) once every card is closed: each imported notation is checked and tidied in card 1's
// store. The file is first read whole into the work table ImpMeths.dbf, whose file is deleted
// when the dialog closes. The file is Windows text, read by the rules of Delimited.h.
//
// A line that is no valid method, or that lost text to a field's width (a name or notation
// cut short would be another method), is skipped; the closing text says how many lines were,
// and the line in the file of the first. The header's build note is cut to its field.
//
// A library is never left half-written: the new Main library is built in a work file beside
// Methods.dbf (empty for a replace, a copy of the library for an import of new methods) and
// renamed over it only once every line has been worked through. A failure or a crash before
// then leaves the library as it was.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <initializer_list>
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

// Writes Text into the record buffer's field cut to the field's width: where an import cuts a
// value, it does so itself, as the table refuses a value too long for its field.
void SetFieldCut(TDbfTable &Table, const std::string &Field, const std::string &Text);

// The lines an import leaves out, counted for its closing message.
class TSkippedLines {
public:
    void Add(int LineNo);
    int Count() const { return FCount; }
    // Empty when none was skipped, else ", 3 Lines Skipped (the first is line 12)" or, for
    // one, ", 1 Line Skipped (line 12)".
    std::string Text() const;

private:
    int FCount = 0;
    int FFirst = 0;
};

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

    // What is known of each line read into the work table: the number of its line in the file
    // and which of its values lost text to their field's width (bits as the work table's
    // fields, first field lowest).
    struct TImportLine {
        int LineNo = 0;
        uint64_t CutColumns = 0;
    };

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
    // line (named Header); What is the word for the records ("Methods", "Calls"). The header
    // is refused when its stage or name lost text to their width; the rest of it is a note.
    void SelectFile(const QString &Filter, TDbfTable &Imports, const char *Header, const char *What);

    std::vector<TImportLine> ImportLines;
    // The line of a work-table record (RecNo from 1).
    TImportLine ImportLine(int RecNo) const;
    // The bits of the named fields of the work table.
    static uint64_t Columns(const TDbfTable &Imports, std::initializer_list<const char *> Names);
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
