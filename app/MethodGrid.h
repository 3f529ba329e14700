// The open dialog's grid over a method library, and the rule for what may be typed into a
// field that ends up in a library.
//
// The grid shows one block of the table: the records of the stage (and group) being browsed,
// in the order of the controlling tag. Its columns are bound to fields by name when the block
// is listed, so one grid serves both "by name" and "by places". The table stays the one
// owner of the current record: the dialog moves the grid's row when the table moves, and the
// table when the user picks a row.
#pragma once

#include <QAbstractTableModel>
#include <QLineEdit>
#include <QString>
#include <QValidator>

#include <string>
#include <unordered_map>
#include <vector>

class TDbfTable;

// The widths of the library's name and places fields: what a method may hold to be saved.
inline constexpr int NameWidth = 60;
inline constexpr int PlacesWidth = 98;

// The number-of-bells lists of both dialogs: item k is stage k + 4.
inline constexpr int MinStage = 4;
inline constexpr int MaxStage = 16;
extern const char *const StageItems[MaxStage - MinStage + 1];
// A stage kept to what the lists offer, whatever an options table or a store held.
int ListStage(int Bells);

// Latin-1 text as the programs keep it, to and from the window's text. Only what
// TLibraryTextValidator lets through ever reaches ToLatin1, so nothing is lost there.
QString FromLatin1(const std::string &Text);
std::string ToLatin1(const QString &Text);

// True for a character that a library field can hold: printable Latin-1, which code page 850
// holds too. Control codes and everything beyond Latin-1 are refused.
bool LibraryStorable(QChar C);

// For the yellow boxes of the open and edit dialogs: a character the library cannot store is
// refused as it is typed or pasted (the whole paste is refused, nothing is cut), and a to z
// become upper case, as the keys of the library's tags are. Accented letters stay as they are,
// because the tags leave them so too and a find must match what they hold.
class TLibraryTextValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &Input, int &Pos) const override;
};

// A yellow box for a library field: typing stops at the field's width, and a paste or a drop
// that would not fit whole is refused whole, never cut into a text that may be another method.
class TLibraryEdit : public QLineEdit {
public:
    TLibraryEdit(int MaxLength, QWidget *Parent = nullptr);
    // The clipboard's text whole, or nothing when it would not fit (also Ctrl+V, Shift+Insert
    // and the box's menu).
    void paste();

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    void contextMenuEvent(QContextMenuEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void dropEvent(QDropEvent *Event) override;

private:
    bool Fits(const QString &Text, bool ReplacesSelection) const;
};

struct TGridColumn {
    std::string Field; // the table's field
    QString Title;
};

class TMethodGrid : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Binds the columns; the rows are emptied until the next Load.
    void SetColumns(const std::vector<TGridColumn> &Columns);
    const std::vector<TGridColumn> &Columns() const { return columns; }

    // Reads the block whose keys begin with Prefix, in the order of the table's controlling
    // tag and within its WHILE scope, then puts the table back on the record it was on. The
    // table must be on a record of the block; the caller keeps its controls disabled.
    void Load(TDbfTable &Table, const std::string &Prefix);
    void Clear();
    // Takes a record that was deleted out of the rows.
    void RemoveRecord(int RecNo);

    int RecNoAt(int Row) const { return rows[static_cast<size_t>(Row)].RecNo; }
    // The row of a physical record, -1 when it is not in the block.
    int RowOf(int RecNo) const;
    // A cell's text as read, without the blanks that pad it to the field's width.
    const std::string &Text(int Row, int Column) const { return rows[static_cast<size_t>(Row)].Texts[static_cast<size_t>(Column)]; }

    int rowCount(const QModelIndex &Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;

private:
    struct Record {
        int RecNo;
        std::vector<std::string> Texts;
    };
    void Reindex();

    std::vector<TGridColumn> columns;
    std::vector<Record> rows;
    std::unordered_map<int, int> rowOf;
};
