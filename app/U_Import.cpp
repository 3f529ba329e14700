#include "U_Import.h"

#include "WindowLook.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

#include <exception>
#include <utility>

#include "CommandGuard.h"
#include "Delimited.h"
#include "G_Funcs.h"
#include "Hourglass.h"
#include "Messages.h"
#include "Text.h"
#include "U_Data.h"

void SetUpImportDialog(QDialog *Dialog, const char *Name, const char *Title)
{
    Dialog->setObjectName(QString::fromLatin1(Name));
    Dialog->setWindowTitle(QString::fromLatin1(Title));
    // Closed only through Close or Esc: no buttons on the title bar.
    Dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    Dialog->setModal(true);
    Dialog->setFont(DialogFont(8));
}

void MakeImportProgress(QDialog *Dialog, const char *Caption, int MinWidth, QLabel *&File, QLabel *&Text,
                        QProgressBar *&Bar)
{
    File = new QLabel(QString::fromLatin1(Caption), Dialog);
    File->setObjectName(QStringLiteral("lblFile"));
    File->setAlignment(Qt::AlignCenter);
    File->setFont(DialogFont(10, true));
    QPalette blue = File->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    File->setPalette(blue);
    File->setMinimumWidth(MinWidth);

    Text = new QLabel(QStringLiteral("Progress"), Dialog);
    Text->setObjectName(QStringLiteral("lblProgress"));
    Bar = new QProgressBar(Dialog);
    Bar->setObjectName(QStringLiteral("barProgress"));
    Bar->setRange(0, 100);
    Bar->setValue(0);
}

QPushButton *MakeImportButton(QDialog *Dialog, const char *Caption, const char *Name, const char *Hint)
{
    auto *b = new QPushButton(QString::fromLatin1(Caption), Dialog);
    b->setObjectName(QString::fromLatin1(Name));
    if (Hint) b->setToolTip(QString::fromLatin1(Hint));
    b->setAutoDefault(false);
    return b;
}

void TImportDialog::Progress(const std::string &Text)
{
    // Shown at once: the import's work runs before the window's next turn.
    lblProgress->setText(QString::fromLatin1(Text.data(), static_cast<qsizetype>(Text.size())));
    repaint();
}

bool TImportDialog::Activate()
{
    TablesOpened = CommandGuard::Run([this] { FormActivate(); });
    if (!TablesOpened) {
        // Nothing may be chosen or imported over tables that are not all open; those that
        // did open are let go, so the command ends holding none.
        SetButtons("OFF");
        CommandGuard::Run([] {
            if (frmDataMod) frmDataMod->CloseTables();
        });
    }
    return TablesOpened;
}

int TImportDialog::exec()
{
    if (!Activate()) return QDialog::Rejected;
    return QDialog::exec();
}

void TImportDialog::done(int Result)
{
    if (std::exchange(TablesOpened, false)) CommandGuard::Run([this] { FormClose(); });
    QDialog::done(Result);
}

void TImportDialog::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    if (Event->spontaneous()) return;
    CentreOnScreen(this);
    if (TablesOpened) return; // opened by exec
    // Shown without exec: a dialog that could not open its tables closes as soon as it can.
    if (!Activate()) QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
}

namespace {

// Closes a list of the chooser that opens while the chooser itself is not shown.
class TClosedWhileHidden : public QObject {
public:
    TClosedWhileHidden(QWidget *Chooser, QWidget *List) : QObject(List), chooser(Chooser), list(List) {}

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Watched == list && Event->type() == QEvent::Show && !chooser->isVisible())
            QTimer::singleShot(0, list, [l = list] { l->hide(); });
        return QObject::eventFilter(Watched, Event);
    }

private:
    QWidget *chooser;
    QWidget *list;
};

// The open-file dialog of an import, made on first use; the path chosen, or empty for Cancel.
QString AskForImportFile(QWidget *Parent, QFileDialog *&Dialog, const QString &Filter)
{
    if (Dialog == nullptr) {
        Dialog = new QFileDialog(Parent);
        Dialog->setObjectName(QStringLiteral("dlgOpen"));
        Dialog->setAcceptMode(QFileDialog::AcceptOpen);
        Dialog->setFileMode(QFileDialog::ExistingFile);
        Dialog->setNameFilter(Filter);
        Dialog->setDirectory(QDir::homePath());
    }
    const int answer = Dialog->exec();
    // The chooser's completer may still be reading a folder as Enter closes the chooser, and
    // open its list afterwards over the import dialog, where it would swallow the next click
    // or key: its lists are closed, and kept closed while the chooser is not shown.
    for (QCompleter *completer : Dialog->findChildren<QCompleter *>())
        if (QAbstractItemView *list = completer->popup()) {
            list->hide();
            if (!list->property("keptClosed").toBool()) {
                list->setProperty("keptClosed", true);
                list->installEventFilter(new TClosedWhileHidden(Dialog, list));
            }
        }
    Parent->activateWindow();
    if (answer != QDialog::Accepted) return QString();
    const QStringList files = Dialog->selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

// A value as the imports take it: blanks and tabs at either end are no part of it.
std::string TrimmedValue(const std::string &Value)
{
    const size_t first = Value.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    return Value.substr(first, Value.find_last_not_of(" \t") + 1 - first);
}

// A control character in a name or notation could not be found by name afterwards, and the
// lists would draw it as a box.
bool HasControlCharacter(const std::string &Value)
{
    for (char c : Value)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    return false;
}

} // namespace

void TSkippedLines::Add(int LineNo)
{
    if (FCount++ == 0) FFirst = LineNo;
}

std::string TSkippedLines::Text() const
{
    if (FCount == 0) return std::string();
    if (FCount == 1) return ", 1 Line Skipped (line " + NumStr(FFirst) + ")";
    return ", " + NumStr(FCount) + " Lines Skipped (the first is line " + NumStr(FFirst) + ")";
}

uint64_t TImportDialog::Columns(const TDbfTable &Imports, std::initializer_list<const char *> Names)
{
    uint64_t bits = 0;
    const auto &fields = Imports.Fields();
    for (size_t k = 0; k < fields.size(); ++k)
        for (const char *name : Names)
            if (SameName(fields[k].Name, name)) bits |= DelimitedColumnBit(k);
    return bits;
}

TImportDialog::TImportLine TImportDialog::ImportLine(int RecNo) const
{
    if (RecNo < 1 || static_cast<size_t>(RecNo) > ImportLines.size()) return TImportLine{RecNo, 0, false};
    return ImportLines[static_cast<size_t>(RecNo - 1)];
}

namespace {

// Reads the delimited file into an import work table (emptied first), a record a line, each
// value cut to its field and trimmed (Lines tells which were cut, which hold a control
// character, and each record's line in the file), and checks that its first line is the
// header named Header, its stage and name whole, no control character in it.
bool ReadImportFile(TDbfTable &Imports, const QString &Path, const char *Header,
                    std::vector<TImportDialog::TImportLine> &Lines, uint64_t HeaderColumns)
{
    Lines.clear();
    try {
        Imports.Zap();
        const auto &fields = Imports.Fields();
        std::vector<int> widths;
        for (const TDbfField &f : fields) widths.push_back(f.Width);
        const TDelimitedRead read = ReadDelimitedFile(QFile::encodeName(Path).toStdString(), widths);
        if (!read.Opened) return false;
        Lines.reserve(read.Records.size());
        for (size_t r = 0; r < read.Records.size(); ++r) {
            Imports.ClearRecord();
            bool controls = false;
            for (size_t k = 0; k < fields.size(); ++k) {
                const std::string value = TrimmedValue(read.Records[r][k]);
                controls = controls || HasControlCharacter(value);
                Imports.SetField(fields[k].Name, value);
            }
            Imports.AppendRec();
            Lines.push_back({read.LineNumbers[r], read.CutColumns[r], controls});
        }
        Imports.First();
        return !Imports.Eof() && AllTrim(Imports.GetField("bells")) == HeaderBells &&
               AllTrim(Imports.GetField("name")) == Header && (Lines.front().CutColumns & HeaderColumns) == 0 &&
               !Lines.front().ControlCharacters;
    } catch (const EDbfError &) {
        throw;
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace

void TImportDialog::SelectFile(const QString &Filter, TDbfTable &Imports, const char *Header, const char *What)
{
    THourglass hourglass;
    const QString chosen = ChooseFile ? ChooseFile() : AskForImportFile(this, dlgOpen, Filter);
    if (chosen.isEmpty()) return;

    SetButtons("OFF");
    Progress("Reading import file ...");
    if (ReadImportFile(Imports, chosen, Header, ImportLines, Columns(Imports, {"bells", "name"}))) {
        lblFile->setText(QStringLiteral("Import %1 from the file ").arg(QString::fromLatin1(What)) +
                         QFileInfo(chosen).fileName());
        Progress("Ready to Import");
        SetButtons("IMPORT");
    } else {
        Messages::Message("Unable to import " + std::string(What) + " from file:\r\r" + chosen.toLatin1().toStdString());
        Progress("Progress");
        SetButtons("SELECT");
    }
}
