/*
 * Holds the stage list, the Latin-1 text helpers, the typing rules for library boxes and the table
 * model behind the method grid. TLibraryTextValidator upper-cases text and refuses any text with
 * an unstorable character. TLibraryEdit sends keyboard, menu, middle-button and drag pastes
 * through Fits, so a text that would pass maxLength is refused whole. TMethodGrid keeps one record
 * per row, holding the physical record number and one trimmed text per bound column, plus a map
 * from record number to row that Reindex rebuilds after each change. SetColumns must come before
 * Load, because Load reads one field for each bound column.
 */
#include "MethodGrid.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

#include "DbfTable.h"
#include "G_Funcs.h"

#include <algorithm>

// The array is sized so that item k names stage k + MinStage, giving 13 items for stages 4 to 16;
// the leading blanks pad the single-digit stages.
const char *const StageItems[MaxStage - MinStage + 1] = {
    "  4 - Minimus",  "  5 - Doubles", "  6 - Minor",     "  7 - Triples",  "  8 - Major",
    "  9 - Caters",   "10 - Royal",    "11 - Cinques",    "12 - Maximus",   "13 - Sextuples",
    "14 - Fourteen",  "15 - Septuples", "16 - Sixteen",
};

// Clamps to 4..16, so a stored 3 lists as 4 and a 20 as 16. The result minus MinStage is therefore
// always an index inside StageItems.
int ListStage(int Bells) { return std::clamp(Bells, MinStage, MaxStage); }

// Each byte becomes the character with the same code, so bytes 0xA0 to 0xFF come through as
// Latin-1 letters; the explicit size keeps any zero bytes inside the text.
QString FromLatin1(const std::string &Text) { return QString::fromLatin1(Text.data(), static_cast<qsizetype>(Text.size())); }

std::string ToLatin1(const QString &Text)
{
    const QByteArray bytes = Text.toLatin1();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

bool LibraryStorable(QChar C)
{
    // Accepts 0x20 to 0x7E and 0xA0 to 0xFF. Control codes, 0x7F, the range 0x80 to 0x9F and
    // everything above 0xFF fail, and so does each half of a surrogate pair.
    const char16_t u = C.unicode();
    return (u >= 0x20 && u < 0x7F) || (u >= 0xA0 && u <= 0xFF);
}

QValidator::State TLibraryTextValidator::validate(QString &Input, int &) const
{
    // Characters are taken by reference so that upper-casing writes back into Input. The first
    // unstorable character makes the whole text Invalid, so a paste is refused entirely rather
    // than filtered.
    for (QChar &c : Input) {
        if (!LibraryStorable(c)) return Invalid;
        const char16_t u = c.unicode();
        // Only ASCII a to z are shifted; for example 'q' (0x71) becomes 'Q' (0x51), while 0xE9 is
        // left as it is.
        if (u >= 'a' && u <= 'z') c = QChar(static_cast<char16_t>(u - 'a' + 'A'));
    }
    return Acceptable;
}

TLibraryEdit::TLibraryEdit(int MaxLength, QWidget *Parent) : QLineEdit(Parent) { setMaxLength(MaxLength); }

bool TLibraryEdit::Fits(const QString &Text, bool ReplacesSelection) const
{
    // Counts what would remain: the current length, less the selection when the new text replaces
    // it. With 55 characters of which 5 are selected and a maxLength of 60, a 10-character paste
    // fits (50 + 10 = 60) but an 11-character one does not.
    const qsizetype kept = text().size() - (ReplacesSelection ? selectedText().size() : 0);
    return kept + Text.size() <= maxLength();
}

void TLibraryEdit::paste()
{
    if (isReadOnly()) return;
    // A clipboard text that is too long is dropped silently here, before the base paste, which
    // would cut it to fit maxLength.
    if (!Fits(QGuiApplication::clipboard()->text(), true)) return;
    QLineEdit::paste();
}

void TLibraryEdit::keyPressEvent(QKeyEvent *Event)
{
    // Paste key sequences are routed through paste() so the fit rule applies; accepting the event
    // stops QLineEdit from handling it a second time.
    if (Event->matches(QKeySequence::Paste)) {
        paste();
        Event->accept();
        return;
    }
    QLineEdit::keyPressEvent(Event);
}

void TLibraryEdit::contextMenuEvent(QContextMenuEvent *Event)
{
    QMenu *menu = createStandardContextMenu();
    // The standard menu's paste action is found by its object name, its own connections are cut,
    // and it is reconnected to paste() so that the menu obeys the same fit rule.
    for (QAction *a : menu->actions()) {
        if (a->objectName() != QLatin1String("edit-paste")) continue;
        a->disconnect();
        connect(a, &QAction::triggered, this, [this] { paste(); });
    }
    // The menu pops up without blocking and is owned by nothing here, so it deletes itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(Event->globalPos());
}

void TLibraryEdit::mouseReleaseEvent(QMouseEvent *Event)
{
    // The middle button pastes the selection of another window.
    if (Event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection() &&
        !Fits(QGuiApplication::clipboard()->text(QClipboard::Selection), false)) {
        // Swallowing the release keeps the base class from inserting the selection. The check
        // counts the whole current text, so nothing is assumed to be replaced.
        Event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(Event);
}

void TLibraryEdit::dropEvent(QDropEvent *Event)
{
    // A drag inside this same box moves text that is already counted, so it goes through
    // unchecked. From anywhere else, the dropped text must fit beside the whole current text.
    const bool fromHere = Event->source() == this;
    if (!fromHere && Event->mimeData() && !Fits(Event->mimeData()->text(), false)) {
        Event->ignore();
        return;
    }
    QLineEdit::dropEvent(Event);
}

void TMethodGrid::SetColumns(const std::vector<TGridColumn> &Columns)
{
    // Each row's Texts hold one entry per old column, so the rows and the index are emptied inside
    // the same model reset.
    beginResetModel();
    columns = Columns;
    rows.clear();
    rowOf.clear();
    endResetModel();
}

void TMethodGrid::Load(TDbfTable &Table, const std::string &Prefix)
{
    beginResetModel();
    rows.clear();
    // The scan below moves the table to the end of the block, so its position is saved here and
    // restored by Go, leaving the caller's current record as it was.
    const int here = Table.RecNo();
    // When Find fails, the rows stay empty and the reset still completes.
    if (Table.Find(Prefix)) {
        for (; !Table.Eof(); Table.Skip(1)) {
            Record r{Table.RecNo(), {}};
            r.Texts.reserve(columns.size());
            for (const auto &c : columns) r.Texts.push_back(RTrim(Table.GetField(c.Field)));
            rows.push_back(std::move(r));
        }
    }
    Table.Go(here);
    // The index is rebuilt before endResetModel, so views that call RowOf after the reset see the
    // new rows.
    Reindex();
    endResetModel();
}

void TMethodGrid::Clear()
{
    beginResetModel();
    rows.clear();
    rowOf.clear();
    endResetModel();
}

void TMethodGrid::RemoveRecord(int RecNo)
{
    const int row = RowOf(RecNo);
    if (row < 0) return;
    beginRemoveRows(QModelIndex(), row, row);
    rows.erase(rows.begin() + row);
    // Every row after the erased one moves up by one, so the map must be rebuilt; removing row 2
    // of 5, for example, puts the record from row 4 on row 3.
    Reindex();
    endRemoveRows();
}

int TMethodGrid::RowOf(int RecNo) const
{
    const auto it = rowOf.find(RecNo);
    // A result of -1 means the record is outside the loaded block.
    return it == rowOf.end() ? -1 : it->second;
}

void TMethodGrid::Reindex()
{
    rowOf.clear();
    rowOf.reserve(rows.size());
    // For a repeated record number, emplace keeps the first row.
    for (size_t i = 0; i < rows.size(); ++i) rowOf.emplace(rows[i].RecNo, static_cast<int>(i));
}

// A flat table: only the invalid root index has rows or columns.
int TMethodGrid::rowCount(const QModelIndex &Parent) const { return Parent.isValid() ? 0 : static_cast<int>(rows.size()); }

int TMethodGrid::columnCount(const QModelIndex &Parent) const { return Parent.isValid() ? 0 : static_cast<int>(columns.size()); }

QVariant TMethodGrid::data(const QModelIndex &Index, int Role) const
{
    // Only display text is served; every other role gets an empty variant.
    if (!Index.isValid() || Role != Qt::DisplayRole) return {};
    return FromLatin1(Text(Index.row(), Index.column()));
}

QVariant TMethodGrid::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    if (Role != Qt::DisplayRole) return {};
    if (Orientation == Qt::Vertical) return QString(); // the indicator column carries no numbers
    // A section out of range returns an empty variant instead of reading past columns.
    if (Section < 0 || Section >= static_cast<int>(columns.size())) return {};
    return columns[static_cast<size_t>(Section)].Title;
}
