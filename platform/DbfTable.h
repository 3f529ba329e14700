// Our dBase IV table layer: the method libraries, the calls library, the options and the
// import work tables are plain dBase IV files (version 0x03, code page 850), so that the
// dBase tools ringers have long used can still read them.
//
// How it behaves, once for every table:
// - A table is opened for exclusive use, held with flock and with an open-file-description
//   lock on the whole file (HoldFile), so that programs locking either way see it; a second
//   opening, by this program or any other, is refused, and so is a table that another
//   program holds with flock, fcntl or lockf. A missing table is created empty from its
//   field list.
// - The whole table is held in memory while open; every change is written through at once.
//   An append writes the record, then the header's count; opening repairs the count from the
//   file's size and drops a torn last record, in place (no record moves, so the repair needs
//   no room on a full disk). Zap and pack write a new file and rename it over the old one,
//   so a crash leaves the old table or the new one, never a broken one. When the header
//   counted records that the file no longer holds (appends lost to a power failure), the
//   repair is told through the repair notice.
// - A table whose fields (names, types, widths, in order) differ from the component's field
//   list is refused, naming the first field that differs; a text longer than its field is
//   refused too, never stored cut.
// - Index tags live in memory only, built when the table opens from their key expressions
//   ("bells + Upper(name)"); equal keys keep record order. No .mdx is written: the header's
//   index flag is cleared, and a stale .mdx beside a table we write is removed.
// - Records marked deleted are hidden from every movement and seek until a pack.
// - Texts are Latin-1 in the program and code page 850 in the file, keys included; a field
//   reads back padded with blanks to its width (NULs that another writer padded with read as
//   blanks too). A table whose header declares another code page is refused, untouched.
// - Every failure is an EDbfError, unless the error halt is switched off, when the failing
//   operation does nothing (a seek then reports not found).
//
// The layer's parts: DbfFile.cpp, the file and its durability (load and check, the layout, the
// repair, creation, every write, zap and pack); DbfIndex.cpp, the tags (key expressions,
// keys, seeks, the WHILE scope); DbfCursor.cpp, the movements and the record buffer;
// DbfDurable, the work files, the fsync-and-rename and the folder sync that the file and the
// rewrite beside a table (DbfRewrite) share.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "DbfDurable.h"

enum class TDbfErrorCode {
    NotOpen,
    Open,
    Create,
    InUse,
    Damaged,
    Read,
    Write,
    NoField,
    NoTag,
    BadTag,
    NoIndex,
    NotOnRecord,
    BadRecNo,
    DeletedRecord,
    BadFieldList,
    Layout,
    TooLong,
    CodePage,
};

// The one error of the table layer: the layer's text for the kind of error, and the detail
// of the failing operation (the operation, the file, what was found).
class EDbfError : public std::runtime_error {
public:
    EDbfError(TDbfErrorCode code, const std::string &context);

    TDbfErrorCode Code;
    std::string Message;
    std::string Context;

    // The text of the "Program halted." box: the message, a line break, the detail.
    std::string HaltText() const { return Message + "\r" + Context; }
};

// The layer's text for each kind of error.
const char *DbfErrorText(TDbfErrorCode code);

struct TDbfField {
    std::string Name; // as the file has it (dBase writes upper case)
    char Type = 'C';
    int Width = 0;
    int Decimals = 0;
    int Offset = 0; // within the record, after the delete flag
};

// A tag: its name and key expression, built of field names, "+", Upper(...) and
// Left(..., n); the key is at most 100 characters.
struct TDbfTag {
    std::string Name;
    std::string Expression;
};

// A WHILE scope: fields that must equal values (each padded to its field's width), all of
// them ("and"). Built as data, so no quote or operator inside a value can change its sense.
struct TDbfScope {
    struct Term {
        std::string Field;
        std::string Value;
    };
    std::vector<Term> Terms;

    TDbfScope() = default;
    TDbfScope(const std::string &field, const std::string &value) { Terms.push_back({field, value}); }
    TDbfScope &And(const std::string &field, const std::string &value)
    {
        Terms.push_back({field, value});
        return *this;
    }
    bool Empty() const { return Terms.empty(); }
};

struct TDbfAppendResult {
    // False when the file could not be read; Error says why and nothing was appended.
    bool Opened = true;
    std::string Error;
    int Appended = 0;
};

class TDbfTable {
public:
    TDbfTable() = default;
    ~TDbfTable();
    TDbfTable(const TDbfTable &) = delete;
    TDbfTable &operator=(const TDbfTable &) = delete;

    // The component's settings: the field list in the layer's form ("bells, C, 2, 0"), used
    // when the table has to be created, and the tags, built whenever it opens.
    std::vector<std::string> FieldList;
    std::vector<TDbfTag> Tags;
    // Called after each movement and change while the data-aware controls are enabled: the
    // grid and edits that follow the table hang here.
    std::function<void()> OnDataChange;

    // The file the next opening uses; pointing an open table at another file closes it.
    void SetDbfFileName(const std::string &path);
    const std::string &DbfFileName() const { return FFileName; }
    // True opens (creating a missing table), False closes; the state it has does nothing.
    void SetActive(bool active);
    bool Active() const { return FFd >= 0; }

    // The data-aware controls stop following the table until as many enablings.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return FControlsOff > 0; }

    // Movements skip deleted records; moving forward stops (Eof) at the first record outside
    // the WHILE scope. Back from Eof is the last record reached in the order (or scope);
    // back from the first record stays there with Bof.
    void First();
    void Skip(int n = 1);
    bool Eof() const { return FEof; }
    bool Bof() const { return FBof; }
    // A physical record, 1 to RecordCount; a deleted one is an error, as it is hidden.
    void Go(int recNo);
    // The current record's number, RecordCount + 1 at Eof.
    int RecNo() const;
    int RecordCount() const { return static_cast<int>(FCount); }

    std::string GetField(const std::string &name) const;
    // A text longer than the field (blanks past its width aside) is an error (TooLong): the
    // caller cuts where a cut is meant.
    void SetField(const std::string &name, const std::string &text);
    void ClearRecord();
    void AppendRec();
    void ReplaceRec();
    void DeleteRec();
    void Zap();
    void Pack();
    void Reindex();

    // An empty name returns to record order.
    void SetOrderToTag(const std::string &tag);
    std::string OrderTag() const;
    int KeyLength() const;
    // Seeks on the controlling tag (none is an error); keys past 100 characters are cut.
    // Find: the first key that begins with Key. FindExact: Key padded with blanks must be the
    // whole key. A failed one leaves Eof, with the buffer holding the last record in the order.
    // FindNear: as Find, and when no key begins with Key, the first record after it (or Eof).
    // A record found outside the WHILE scope counts as not found.
    bool Find(const std::string &key);
    bool FindExact(const std::string &key);
    bool FindNear(const std::string &key);
    // An empty scope removes it.
    void SetWhileTo(const TDbfScope &scope);

    TDbfAppendResult AppendFromDelimited(const std::string &path);

    const std::vector<TDbfField> &Fields() const { return FFields; }

    // The error halt: on (the default), a failure throws EDbfError; off, it is ignored.
    static void SetErrorHalt(bool on);
    static bool ErrorHalt();

    // Parses one field of a field list; throws EDbfError (BadFieldList) when it is not one.
    static TDbfField ParseField(const std::string &text);

    // Called with a message for the user when an opening has repaired a table that had lost
    // records its header counted: which table, and how many records it now holds. None by
    // default; the program shows it in a box.
    static void SetRepairNotice(std::function<void(const std::string &text)> notice);

private:
    friend class TTableRewrite;

    struct Segment {
        int Offset;
        int Length;
        bool Upper;
    };
    struct Index {
        std::string Name;
        std::vector<Segment> Segments;
        int KeyLen = 0;
        std::vector<char> Keys;       // KeyLen bytes per record, by record
        std::vector<uint32_t> Order;  // records in key order, equal keys by record
        std::vector<uint32_t> Pending; // appended records not yet placed in Order
    };
    struct ScopeTerm {
        int Offset;
        std::string Value; // code page 850, padded to the field width
        bool Possible;
    };
    enum class SeekMode { Prefix, Exact, Near };

    std::string FFileName;
    std::string FPath;
    int FFd = -1;
    std::vector<char> FHeader; // the whole header as the file has it
    std::vector<TDbfField> FFields;
    int FRecLen = 0;
    uint32_t FCount = 0;
    std::vector<char> FData;
    std::vector<char> FBuffer;
    bool FPrepared = false;
    std::vector<Index> FIndexes;
    int FTag = -1;
    int64_t FRec = -1;
    bool FEof = true;
    bool FBof = false;
    size_t FEofPos = 0;
    std::vector<ScopeTerm> FScope;
    int FControlsOff = 0;

    [[noreturn]] void Fail(TDbfErrorCode code, const char *op, const std::string &detail) const;
    void RequireOpen(const char *op) const;
    void RequireRecord(const char *op) const;

    void OpenFile();
    void CloseFile();
    void CreateMissing(const std::string &path);
    // Reads and checks the file; the text for the user when a repair found records lost,
    // else empty.
    std::string LoadAndCheck();
    void CheckLayout() const;
    void BuildIndexes();
    void RebuildIndex(Index &ix);
    void CompileTag(const TDbfTag &tag, Index &ix) const;
    void MakeKey(const Index &ix, uint32_t rec, char *out) const;
    static void Flush(Index &ix);
    void FlushAll();
    size_t Locate(const Index &ix, uint32_t rec) const;

    const char *Rec(uint32_t rec) const { return FData.data() + static_cast<size_t>(rec) * static_cast<size_t>(FRecLen); }
    bool Visible(uint32_t rec) const { return Rec(rec)[0] != '*'; }
    bool Holds(uint32_t rec) const;
    size_t OrderSize() const { return FCount; }
    uint32_t At(size_t pos) const;
    size_t PosOf(uint32_t rec);
    void Land(size_t pos);
    void SetEof(size_t pos);
    void LoadLastForFailedSeek();
    bool Seek(const std::string &key, SeekMode mode, const char *op);
    int FieldIndex(const std::string &name, const char *op) const;
    void Changed();

    void PrepareWrite(const char *op);
    void WriteAt(const char *op, const void *data, size_t size, uint64_t offset);
    void WriteCount(const char *op);
    std::vector<char> FreshHeader(uint32_t count) const;
    // Puts Content in place of the table's file; TakeOver then brings the table's memory to
    // the new file before the folder is made durable (a failure there is reported last).
    void ReplaceFile(const char *op, const std::vector<char> &content, const std::function<void()> &takeOver);
    void AddRecords(const char *op, const std::vector<char> &records, uint32_t count);

    // For a rewrite beside the table: the table, closing its own file, takes over Work's open
    // file (and lock), now named Path, and reads it.
    void TakeOverFile(TDbfTable &Work, const std::string &Path);
    // The table, closing its own file, reads the file open (and locked) as Fd, named Path,
    // which it then owns: closed again when it cannot be read.
    void OpenOnFile(int Fd, const std::string &Path);
};

