// What the two import dialogs (U_ImportMeths, U_ImportCalls) are built of: the window and its
// progress captions and buttons, the file chooser, the file read into a work table and its
// header checked, the lines an import leaves out, and the table whose controls stay off for
// the length of the work.
//
// The file is read by the rules of Delimited.h (UTF-8 or Windows text). Each value is then
// trimmed of blanks and tabs at either end; a value that still holds a control character
// (below 0x20, or 0x7F) marks its line, which the imports skip and count like any other line
// left out. A header line so marked is no header: the file is refused. Only a regular file is
// read: a named pipe or a device is refused at once, as a file that cannot be opened is.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "DbfRewrite.h"
#include "DbfTable.h"

class QFileDialog;
class QLabel;
class QProgressBar;
class QPushButton;

// The import file chosen through the dialog's file chooser, or empty when none was chosen.
// Tests set the dialog's ChooseFile so that no chooser opens.
using TChooseFile = std::function<QString()>;

// The data-aware controls of a table stay off for the length of the work, however it ends.
class TControlsOff {
public:
    explicit TControlsOff(TDbfTable &T) : t(T) { t.DisableControls(); }
    ~TControlsOff() { t.EnableControls(); }
    TControlsOff(const TControlsOff &) = delete;
    TControlsOff &operator=(const TControlsOff &) = delete;

private:
    TDbfTable &t;
};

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

    // What is known of each line read into the work table: the number of its line in the file,
    // which of its values lost text to their field's width (bits as the work table's fields,
    // first field lowest), and whether a value holds a control character.
    struct TImportLine {
        int LineNo = 0;
        uint64_t CutColumns = 0;
        bool ControlCharacters = false;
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
    // Closes the tables FormActivate opened and deletes the work table.
    virtual void FormClose() = 0;

    // The dialog's tables are opened before it shows. One whose tables cannot be opened (a
    // table another program holds, say) has nothing to offer: after the message it closes
    // without showing, its command ends there and the program goes on.
    int exec() override;

protected:
    void showEvent(QShowEvent *Event) override;
    // Closing closes the tables (FormClose) only where this showing opened them.
    void done(int Result) override;
    virtual void SetButtons(const std::string &Mode) = 0;
    void Progress(const std::string &Text);
    // Asks for a file of the kind Filter names, reads it into Imports and checks its header
    // line (named Header); What is the word for the records ("Methods", "Calls"). The header
    // is refused when its stage or name lost text to their width, or when it holds a control
    // character; the rest of it is a note.
    void SelectFile(const QString &Filter, TDbfTable &Imports, const char *Header, const char *What);

    std::vector<TImportLine> ImportLines;
    // The line of a work-table record (RecNo from 1).
    TImportLine ImportLine(int RecNo) const;
    // The bits of the named fields of the work table.
    static uint64_t Columns(const TDbfTable &Imports, std::initializer_list<const char *> Names);

private:
    // FormActivate under the command guard; false, with every table closed again, when it
    // could not open the tables.
    bool Activate();
    // Whether this showing opened the dialog's tables: only then does closing close them and
    // delete the work table (one that another program holds is that program's own).
    bool TablesOpened = false;
};
