/*
 * Keeps a dBase IV table whole in memory, with its file under an exclusive lock while it is open.
 * Opening finds the file in any letter case, creates it from FieldList when it is missing, then
 * loads and checks the header and records, repairing a torn append in place. It then compiles the
 * tags into sorted in-memory orders. The cursor moves through record order or a tag's order,
 * limited by an optional WHILE scope, and reads and writes through a record buffer. Appends,
 * replaces and deletes are written through at once. Appended keys wait in a per-tag pending list
 * until a Flush merges them in. Zap and pack write a work file and rename it over the table.
 * Errors throw EDbfError, which the Guarded wrappers swallow when the error halt is off.
 */
#include "DbfTable.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CodePage850.h"
#include "DbfRebuild.h"
#include "Delimited.h"
#include "Text.h"

namespace {

// Byte 0 of the header: LoadAndCheck refuses a table with any other value, and FreshHeader writes
// it.
constexpr unsigned char DbaseIV = 0x03;
// The language driver byte that FreshHeader writes, and the only non-zero one that LoadAndCheck
// accepts.
constexpr unsigned char LanguageCodePage850 = 0x02;
// Marks the end of the field descriptors and is the header's last byte.
constexpr char FieldEnd = 0x0D;
// Follows the last record in the file; AddRecords writes its records over it and puts it back
// after them.
constexpr char EndMark = 0x1A;
// A tag's key is cut to this many bytes, and a seek's text to this many characters.
constexpr int MaxKey = 100;
constexpr int MaxFields = 255;
// The width byte could hold 255; ParseField and LoadAndCheck both refuse it.
constexpr int MaxWidth = 254;

// Header offsets.
constexpr size_t HdrDate = 1, HdrCount = 4, HdrLength = 8, HdrRecLen = 10, HdrIndexFlag = 28, HdrLanguage = 29;
// Field descriptor offsets.
constexpr size_t FdType = 11, FdWidth = 16, FdDecimals = 17, FdIndexFlag = 31;

// The error halt, one for all tables: when it is on, the Guarded wrappers let an EDbfError through
// to the caller; when it is off, they swallow it.
bool HaltOn = true;
// Given the message that LoadAndCheck builds when a header counted more records than the file
// held, once OpenFile is done.
std::function<void(const std::string &)> RepairNotice;

// Reads a 16-bit little-endian number: bytes 0x10, 0x01 give 0x0110, which is 272.
uint16_t Get16(const char *p)
{
    return static_cast<uint16_t>(static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8));
}

// Reads a 32-bit little-endian number; the last byte is taken first, so it ends up highest.
uint32_t Get32(const char *p)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}

// Writes v low byte first, the order Get16 reads.
void Put16(char *p, uint16_t v)
{
    p[0] = static_cast<char>(v & 0xFF);
    p[1] = static_cast<char>(v >> 8);
}

void Put32(char *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Writes today's local date into the header's three date bytes, as year, month and day.
void PutToday(char *p)
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    p[0] = static_cast<char>(tm.tm_year % 256); // dBase counts years from 1900
    p[1] = static_cast<char>(tm.tm_mon + 1);
    p[2] = static_cast<char>(tm.tm_mday);
}

// Trims blanks and tabs at both ends; a text of only those gives "".
std::string Trim(const std::string &s)
{
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    const auto e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// Compares two names in any letter case, as UpperCase folds them.
bool SameName(const std::string &a, const std::string &b) { return UpperCase(a) == UpperCase(b); }

// Formats the low byte of v as 0x and two upper-case hex digits, five bytes with the NUL, which
// fits in buf.
std::string Hex(unsigned v)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", v & 0xFFu);
    return buf;
}

// The code page a header's language driver byte declares, for a message; 0 declares none.
std::string CodePageOf(unsigned char driver)
{
    struct Page {
        unsigned char Driver;
        const char *Name;
    };
    static const Page pages[] = {
        {0x01, "437"},  {0x02, "850"},  {0x03, "1252"}, {0x04, "10000 (Macintosh)"}, {0x57, "1252"},
        {0x64, "852"},  {0x65, "866"},  {0x66, "865"},  {0x67, "861"},  {0x6A, "737"},  {0x6B, "857"},
        {0x78, "950"},  {0x79, "949"},  {0x7A, "936"},  {0x7B, "932"},  {0x7C, "874"},  {0x7D, "1255"},
        {0x7E, "1256"}, {0x96, "10007 (Macintosh Russian)"}, {0x97, "10029 (Macintosh Eastern European)"},
        {0x98, "10006 (Macintosh Greek)"}, {0xC8, "1250"}, {0xC9, "1251"}, {0xCA, "1254"}, {0xCB, "1253"},
    };
    // A driver byte that is not in the list is still named by its value.
    for (const auto &p : pages)
        if (p.Driver == driver) return std::string("code page ") + p.Name + " (language driver " + Hex(driver) + ")";
    return "an unknown code page (language driver " + Hex(driver) + ")";
}

// The names of a folder's files that match Name in any letter case.
std::vector<std::string> MatchesAnyCase(const std::string &folder, const std::string &name)
{
    // An unreadable folder gives no names. The sort makes the choice among several case variants
    // the same on each call.
    std::vector<std::string> out;
    DIR *dir = ::opendir(folder.c_str());
    if (!dir) return out;
    const std::string want = UpperCase(name);
    while (const dirent *e = ::readdir(dir))
        if (UpperCase(e->d_name) == want) out.emplace_back(e->d_name);
    ::closedir(dir);
    std::sort(out.begin(), out.end());
    return out;
}

// Makes a link, rename or unlink in the folder durable. A folder that cannot be opened, or an
// fsync that fails, is not reported.
void SyncFolder(const std::string &folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Writes all size bytes at offset, looping over short writes and retrying after a signal. It
// returns false with errno set by the pwrite that failed.
bool WriteFully(int fd, const char *p, size_t size, uint64_t offset)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, p, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

// The work file of a zap, pack, repair or creation, hidden beside the table and named by the
// process that writes it, so that one left by a crash can be told from one in use.
std::string WorkFileName(const std::string &path) { return DbfWorkFileName(path, "tmp"); }

// Takes the exclusive lock and makes sure it is on the file that the path names now (a zap
// or pack elsewhere may have renamed a new file over the one we opened).
enum class LockResult { Locked, InUse, Replaced, Failed };

// A process that opened the table may hold a file that a zap or pack elsewhere has since renamed
// away. flock then succeeds on the old file, but its inode or device differs from the path's now,
// and Replaced makes OpenFile open the name again.
LockResult LockFile(int fd, const std::string &path)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK ? LockResult::InUse : LockResult::Failed;
    struct stat held{}, named{};
    if (::fstat(fd, &held) != 0) return LockResult::Failed;
    if (::stat(path.c_str(), &named) != 0 || held.st_ino != named.st_ino || held.st_dev != named.st_dev)
        return LockResult::Replaced;
    return LockResult::Locked;
}

// Runs f under the error halt. When the halt is on, an EDbfError goes up; when it is off, the
// error is swallowed and the operation ends where it failed. Other exceptions go up either way.
template <class F>
void Guarded(F &&f)
{
    if (HaltOn) {
        f();
        return;
    }
    try {
        f();
    } catch (const EDbfError &) {
    }
}

template <class R, class F>
R Guarded(R fallback, F &&f)
{
    // Gives fallback when an error is swallowed: GetField gives "" and the finds give false.
    if (HaltOn) return f();
    try {
        return f();
    } catch (const EDbfError &) {
        return fallback;
    }
}

} // namespace

// "data/t.dbf" gives "data", "t.dbf" gives "." and "/t.dbf" gives "/".
std::string FolderOf(const std::string &path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Gives the part after the last slash, or the whole path when it has none.
std::string NameOf(const std::string &path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ---------------------------------------------------------------------------------------------
// Errors

const char *DbfErrorText(TDbfErrorCode code)
{
    switch (code) {
    case TDbfErrorCode::NotOpen: return "Table is not open";
    case TDbfErrorCode::Open: return "Cannot open table";
    case TDbfErrorCode::Create: return "Cannot create table";
    case TDbfErrorCode::InUse: return "Table is in use";
    case TDbfErrorCode::Damaged: return "Table is damaged";
    case TDbfErrorCode::Read: return "Cannot read table";
    case TDbfErrorCode::Write: return "Cannot write table";
    case TDbfErrorCode::NoField: return "Field not found";
    case TDbfErrorCode::NoTag: return "Index tag not found";
    case TDbfErrorCode::BadTag: return "Invalid index expression";
    case TDbfErrorCode::NoIndex: return "No index tag selected";
    case TDbfErrorCode::NotOnRecord: return "No current record";
    case TDbfErrorCode::BadRecNo: return "Record number out of range";
    case TDbfErrorCode::DeletedRecord: return "Record is deleted";
    case TDbfErrorCode::BadFieldList: return "Invalid field list";
    case TDbfErrorCode::Layout: return "Table has another field layout";
    case TDbfErrorCode::TooLong: return "Text too long for its field";
    case TDbfErrorCode::CodePage: return "Table has another code page";
    }
    // Reached only for a value outside the enumeration.
    return "Table error";
}

// what() holds the message and the context on two lines; Message and Context keep them apart, and
// Code keeps the kind.
EDbfError::EDbfError(TDbfErrorCode code, const std::string &context)
    : std::runtime_error(std::string(DbfErrorText(code)) + "\n" + context), Code(code), Message(DbfErrorText(code)),
      Context(context)
{
}

// Always throws. The context names the operation and the file (the opened path, else the name that
// was set, else "(no file named)"), with the detail after a colon, as in "Open t.dbf: the table
// has no fields".
void TDbfTable::Fail(TDbfErrorCode code, const char *op, const std::string &detail) const
{
    const std::string file = FPath.empty() ? FFileName : FPath;
    std::string context = std::string(op) + " " + (file.empty() ? "(no file named)" : file);
    if (!detail.empty()) context += ": " + detail;
    throw EDbfError(code, context);
}

void TDbfTable::RequireOpen(const char *op) const
{
    // A table counts as open while it holds a descriptor.
    if (FFd < 0) Fail(TDbfErrorCode::NotOpen, op, "");
}

void TDbfTable::RequireRecord(const char *op) const
{
    RequireOpen(op);
    // At the end of the table, or before any record is current, there is no record to work on; the
    // detail says whether the table is simply empty.
    if (FEof || FRec < 0) Fail(TDbfErrorCode::NotOnRecord, op, FCount == 0 ? "the table is empty" : "at the end of the table");
}

// Applies to every table, since HaltOn is shared.
void TDbfTable::SetErrorHalt(bool on) { HaltOn = on; }
void TDbfTable::SetRepairNotice(std::function<void(const std::string &)> notice) { RepairNotice = std::move(notice); }
bool TDbfTable::ErrorHalt() { return HaltOn; }

// ---------------------------------------------------------------------------------------------
// Files found in any letter case

std::string FindFileAnyCase(const std::string &path)
{
    struct stat st{};
    // The exact name is tried first, so a name that exists needs no folder scan; "" means there is
    // no file of that name in any case.
    if (::stat(path.c_str(), &st) == 0) return path;
    const auto names = MatchesAnyCase(FolderOf(path), NameOf(path));
    return names.empty() ? std::string() : FolderOf(path) + "/" + names.front();
}

bool RemoveFileAnyCase(const std::string &path)
{
    bool removed = false;
    // Every case variant is removed, so an index file in another letter case does not stay behind;
    // it returns true when at least one was removed.
    for (const auto &n : MatchesAnyCase(FolderOf(path), NameOf(path)))
        if (::unlink((FolderOf(path) + "/" + n).c_str()) == 0) removed = true;
    return removed;
}

// ---------------------------------------------------------------------------------------------
// Field lists

TDbfField TDbfTable::ParseField(const std::string &text)
{
    // Splits at each comma and trims each part: "Price, n, 8, 2" gives PRICE, type N, width 8 and
    // 2 decimals, while "Name,C,30" gives 0 decimals.
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const auto comma = text.find(',', start);
        parts.push_back(Trim(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // Throws BadFieldList with the text and the reason; callers report it again under their own
    // operation.
    auto bad = [&](const std::string &why) { throw EDbfError(TDbfErrorCode::BadFieldList, "\"" + text + "\": " + why); };
    if (parts.size() < 3 || parts.size() > 4) bad("expected name, type, width and decimals");
    TDbfField f;
    f.Name = UpperCase(parts[0]);
    if (f.Name.empty() || f.Name.size() > 10) bad("a field name has 1 to 10 characters");
    for (char c : f.Name)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) bad("a field name holds letters, digits and _");
    if (f.Name[0] >= '0' && f.Name[0] <= '9') bad("a field name begins with a letter");
    if (parts[1].size() != 1) bad("the type is one letter");
    f.Type = UpperChar(parts[1][0]);
    if (std::string("CNFDL").find(f.Type) == std::string::npos) bad("the type is C, N, F, D or L");
    auto number = [&](const std::string &s) {
        // At most three digits, so stoi cannot overflow; the range of the width is checked
        // afterwards.
        if (s.empty() || s.size() > 3 || s.find_first_not_of("0123456789") != std::string::npos) bad("a width is a number");
        return std::stoi(s);
    };
    f.Width = number(parts[2]);
    f.Decimals = parts.size() > 3 ? number(parts[3]) : 0;
    if (f.Width < 1 || f.Width > MaxWidth) bad("a width is 1 to 254");
    if (f.Decimals > f.Width) bad("more decimals than width");
    return f;
}

// ---------------------------------------------------------------------------------------------
// Opening and closing

TDbfTable::~TDbfTable() { CloseFile(); }

void TDbfTable::SetDbfFileName(const std::string &path)
{
    // Setting the same name keeps the table open. A new name closes it, and the next
    // SetActive(true) opens the new file.
    if (path == FFileName) return;
    CloseFile();
    FFileName = path;
}

void TDbfTable::SetActive(bool active)
{
    Guarded([&] {
        // Asking for the state the table already has does nothing and sends no change notice.
        if (active == Active()) return;
        if (active) OpenFile();
        else CloseFile();
        Changed();
    });
}

// Puts every member back to the closed state: no descriptor, no records and no tags, with the
// cursor at the end and no current record. On a closed table it only resets them again.
void TDbfTable::CloseFile()
{
    if (FFd >= 0) ::close(FFd); // releases the lock
    FFd = -1;
    FPath.clear();
    FHeader.clear();
    FFields.clear();
    FRecLen = 0;
    FCount = 0;
    FData.clear();
    // shrink_to_fit frees the memory of the records, which can be the size of the whole file.
    FData.shrink_to_fit();
    FBuffer.clear();
    FPrepared = false;
    FIndexes.clear();
    FTag = -1;
    FRec = -1;
    FEof = true;
    FBof = false;
    FEofPos = 0;
    FScope.clear();
}

// FFields and FRecLen must already hold the new layout. Three fields give 32 + 96 + 1 = 129 bytes:
// the fixed part, one descriptor each, and FieldEnd.
std::vector<char> TDbfTable::FreshHeader(uint32_t count) const
{
    // Our own header for a new table; a zap or pack keeps the one the file had.
    const size_t length = 32 + 32 * FFields.size() + 1;
    std::vector<char> h(length, 0);
    h[0] = static_cast<char>(DbaseIV);
    PutToday(&h[HdrDate]);
    Put32(&h[HdrCount], count);
    Put16(&h[HdrLength], static_cast<uint16_t>(length));
    Put16(&h[HdrRecLen], static_cast<uint16_t>(FRecLen));
    h[HdrLanguage] = static_cast<char>(LanguageCodePage850);
    for (size_t i = 0; i < FFields.size(); ++i) {
        char *d = &h[32 + 32 * i];
        // The name takes up to ten bytes; the zeros of the vector after it end it.
        std::memcpy(d, FFields[i].Name.data(), std::min<size_t>(FFields[i].Name.size(), 10));
        d[FdType] = FFields[i].Type;
        d[FdWidth] = static_cast<char>(FFields[i].Width);
        d[FdDecimals] = static_cast<char>(FFields[i].Decimals);
    }
    h[length - 1] = FieldEnd;
    return h;
}

// Creates an empty file for the path from FieldList. It leaves FFields and FRecLen cleared, so
// OpenFile loads the layout back from the file as it does for any table.
void TDbfTable::CreateMissing(const std::string &path)
{
    const char *op = "Create";
    FPath = path;
    if (FieldList.empty()) Fail(TDbfErrorCode::Create, op, "the table has no field list");
    FFields.clear();
    // Byte 0 of each record is the delete flag, so fields start at offset 1: widths 10 and 5 give
    // offsets 1 and 11 and a record length of 16.
    int offset = 1;
    for (const auto &text : FieldList) {
        TDbfField f;
        try {
            f = ParseField(text);
        } catch (const EDbfError &e) {
            Fail(TDbfErrorCode::BadFieldList, op, e.Context);
        }
        for (const auto &g : FFields)
            if (g.Name == f.Name) Fail(TDbfErrorCode::BadFieldList, op, "the field " + f.Name + " comes twice");
        f.Offset = offset;
        offset += f.Width;
        FFields.push_back(f);
    }
    // The header keeps the record length in 16 bits.
    if (FFields.size() > static_cast<size_t>(MaxFields) || offset > 65535) Fail(TDbfErrorCode::BadFieldList, op, "too many fields");
    FRecLen = offset;
    std::vector<char> content = FreshHeader(0);
    content.push_back(EndMark);

    // Written whole beside the table and linked into place, so that the table appears
    // complete or not at all, and never over one that another program made meanwhile.
    const std::string work = WorkFileName(path);
    // O_TRUNC empties a work file that an earlier failure of this process left; the name carries
    // the process number.
    const int fd = ::open(work.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) Fail(TDbfErrorCode::Create, op, std::strerror(errno));
    // Held while it is written, as every work file is: see RemoveDeadWorkFiles.
    const bool written = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && WriteFully(fd, content.data(), content.size(), 0) &&
                         ::fsync(fd) == 0;
    // errno is kept before close can change it.
    const int saved = errno;
    ::close(fd);
    if (!written) {
        ::unlink(work.c_str());
        Fail(TDbfErrorCode::Create, op, std::strerror(saved));
    }
    // link refuses a name that already exists. EEXIST means another program created the table
    // meanwhile; that table is kept and opened.
    if (::link(work.c_str(), path.c_str()) != 0 && errno != EEXIST) {
        const int err = errno;
        // A file system without hard links: a rename still never leaves half a table.
        if ((err == EPERM || err == ENOTSUP || err == EOPNOTSUPP) && ::access(path.c_str(), F_OK) != 0) {
            if (::rename(work.c_str(), path.c_str()) != 0) {
                const int e2 = errno;
                ::unlink(work.c_str());
                Fail(TDbfErrorCode::Create, op, std::strerror(e2));
            }
        } else {
            ::unlink(work.c_str());
            Fail(TDbfErrorCode::Create, op, std::strerror(err));
        }
    }
    ::unlink(work.c_str());
    // The new name is made durable before the table is opened.
    SyncFolder(FolderOf(path));
    FFields.clear();
    FRecLen = 0;
}

// Opens FFileName, creating it when no file of that name exists in any letter case, and holds it
// under an exclusive lock until it closes. Any failure closes the table again before the error
// goes on.
void TDbfTable::OpenFile()
{
    const char *op = "Open";
    if (FFileName.empty()) Fail(TDbfErrorCode::Open, op, "no file named");
    try {
        // Up to six tries, for a file that disappears or is replaced between being found and being
        // locked.
        for (int attempt = 0;; ++attempt) {
            std::string path = FindFileAnyCase(FFileName);
            if (path.empty()) {
                CreateMissing(FFileName);
                path = FindFileAnyCase(FFileName);
                if (path.empty()) Fail(TDbfErrorCode::Create, op, "the new table is not there");
            }
            FPath = path;
            const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            if (fd < 0) {
                // ENOENT means the file was removed or renamed after it was found.
                if (errno == ENOENT && attempt < 5) continue;
                Fail(TDbfErrorCode::Open, op, std::strerror(errno));
            }
            const LockResult lock = LockFile(fd, path);
            if (lock == LockResult::Locked) {
                FFd = fd;
                break;
            }
            // errno is kept for the message before close can change it.
            const int err = errno;
            ::close(fd);
            if (lock == LockResult::InUse) Fail(TDbfErrorCode::InUse, op, "the table is already open, here or in another program");
            if (lock == LockResult::Failed) Fail(TDbfErrorCode::Open, op, std::strerror(err));
            // Replaced tries again on the file that has the name now; after the sixth try the open
            // fails as in use.
            if (attempt >= 5) Fail(TDbfErrorCode::InUse, op, "the table keeps being replaced by another program");
        }
        // The steps run in order: load and check (repairing if needed), compile and sort the tags,
        // clear this table's dead work files, then move to the first record.
        const std::string repaired = LoadAndCheck();
        BuildIndexes();
        // Work files of crashed processes are cleared only now, while this process holds the
        // table.
        RemoveDeadWorkFilesOf(FPath);
        FBuffer.assign(static_cast<size_t>(FRecLen), ' ');
        First();
        // Told once the table is wholly open, so that nothing the box lets run meets it
        // half-made.
        if (!repaired.empty() && RepairNotice) RepairNotice(repaired);
    } catch (...) {
        CloseFile();
        throw;
    }
}

void TDbfTable::SyncFile(const char *op)
{
    RequireOpen(op);
    // Makes the records and the header written so far durable.
    if (::fsync(FFd) != 0) Fail(TDbfErrorCode::Write, op, std::strerror(errno));
}

// Takes Work's descriptor before Work closes, so the lock on the new file is never let go. It then
// closes this table's old file, which releases the old lock. Any repair message from LoadAndCheck
// is dropped here.
void TDbfTable::TakeOverFile(TDbfTable &Work, const std::string &Path)
{
    const int fd = Work.FFd;
    Work.FFd = -1;
    Work.CloseFile();
    CloseFile();
    FFd = fd;
    FPath = Path;
    try {
        // Fails when Work had no descriptor to hand over.
        RequireOpen("Open");
        LoadAndCheck();
        BuildIndexes();
        FBuffer.assign(static_cast<size_t>(FRecLen), ' ');
        First();
    } catch (...) {
        CloseFile();
        throw;
    }
}

// Reads and checks the header, the field descriptors and every record into memory, repairing a
// header count or a torn tail in place. It returns a message for the user when records the header
// counted were gone, and "" otherwise.
std::string TDbfTable::LoadAndCheck()
{
    const char *op = "Open";
    struct stat st{};
    if (::fstat(FFd, &st) != 0) Fail(TDbfErrorCode::Read, op, std::strerror(errno));
    const auto size = static_cast<uint64_t>(st.st_size);
    if (size < 32) Fail(TDbfErrorCode::Damaged, op, "the header is cut short (" + std::to_string(size) + " bytes)");

    char fixed[32];
    if (::pread(FFd, fixed, 32, 0) != 32) Fail(TDbfErrorCode::Read, op, "the header cannot be read");
    if (static_cast<unsigned char>(fixed[0]) != DbaseIV)
        Fail(TDbfErrorCode::Damaged, op, "not a dBase IV table (version byte " + Hex(static_cast<unsigned char>(fixed[0])) + ")");
    // Text is read and written in code page 850 only: a table in another would come back
    // garbled, and our appends would mix two code pages in one file.
    const auto language = static_cast<unsigned char>(fixed[HdrLanguage]);
    // A byte of 0 declares no code page and is accepted.
    if (language != 0 && language != LanguageCodePage850)
        Fail(TDbfErrorCode::CodePage, op, "the table declares " + CodePageOf(language) + "; this program reads code page 850 only");
    const uint16_t headerLen = Get16(fixed + HdrLength);
    const uint16_t recLen = Get16(fixed + HdrRecLen);
    const uint32_t count = Get32(fixed + HdrCount);
    // At least 65 bytes: the 32-byte fixed part, one descriptor and the end mark.
    if (headerLen < 32 + 32 + 1 || headerLen > size)
        Fail(TDbfErrorCode::Damaged, op, "the header length " + std::to_string(headerLen) + " does not fit a file of " + std::to_string(size) + " bytes");

    FHeader.assign(headerLen, 0);
    if (::pread(FFd, FHeader.data(), headerLen, 0) != static_cast<ssize_t>(headerLen))
        Fail(TDbfErrorCode::Read, op, "the header cannot be read");

    // Field descriptors, 32 bytes each, up to the end mark.
    FFields.clear();
    size_t at = 32;
    int offset = 1;
    while (true) {
        if (at >= headerLen) Fail(TDbfErrorCode::Damaged, op, "the field descriptors have no end mark");
        if (FHeader[at] == FieldEnd) break;
        if (at + 32 > headerLen) Fail(TDbfErrorCode::Damaged, op, "a field descriptor runs past the header");
        const char *d = &FHeader[at];
        const auto number = std::to_string(FFields.size() + 1);
        size_t nameLen = 0;
        while (nameLen < 11 && d[nameLen] != '\0') ++nameLen;
        if (nameLen == 0 || nameLen > 10) Fail(TDbfErrorCode::Damaged, op, "field " + number + " has no proper name");
        TDbfField f;
        f.Name.assign(d, nameLen);
        // Blanks, control bytes and bytes from 0x7F up are refused.
        for (char c : f.Name)
            if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F)
                Fail(TDbfErrorCode::Damaged, op, "field " + number + " has no proper name");
        f.Type = d[FdType];
        if (std::string("CNFDL").find(f.Type) == std::string::npos || f.Type == '\0')
            Fail(TDbfErrorCode::Damaged, op, "the field " + f.Name + " has type " + Hex(static_cast<unsigned char>(f.Type)) + ", which this layer does not read");
        // The byte is read unsigned, from 0 to 255, so both 0 and 255 are refused below.
        f.Width = static_cast<unsigned char>(d[FdWidth]);
        f.Decimals = static_cast<unsigned char>(d[FdDecimals]);
        if (f.Width < 1 || f.Width > MaxWidth) Fail(TDbfErrorCode::Damaged, op, "the field " + f.Name + " has width " + std::to_string(f.Width));
        for (const auto &g : FFields)
            if (SameName(g.Name, f.Name)) Fail(TDbfErrorCode::Damaged, op, "the field " + f.Name + " comes twice");
        // Offsets are worked out from the widths, as CreateMissing does, not read from the
        // descriptor.
        f.Offset = offset;
        offset += f.Width;
        FFields.push_back(f);
        if (FFields.size() > static_cast<size_t>(MaxFields)) Fail(TDbfErrorCode::Damaged, op, "more than 255 fields");
        at += 32;
    }
    if (FFields.empty()) Fail(TDbfErrorCode::Damaged, op, "the table has no fields");
    // The record length must be 1 plus the widths: the delete flag and then the fields.
    if (recLen != offset)
        Fail(TDbfErrorCode::Damaged, op, "the record length " + std::to_string(recLen) + " does not match the fields (" + std::to_string(offset) + ")");
    // The layout is checked against FieldList before any record is read.
    CheckLayout();
    FRecLen = recLen;

    // The records: as many whole ones as the file holds. A count below that is an append
    // whose header write was lost; bytes past the last whole record are a torn append.
    const uint64_t room = size - headerLen;
    // A header of 129 bytes, records of 16 and a file of 178 bytes give 49 bytes of room: 3 whole
    // records and a 1-byte tail.
    const uint64_t whole = room / recLen;
    const uint64_t tail = room % recLen;
    // FCount is kept in 32 bits.
    if (whole > 0xFFFFFFFFull) Fail(TDbfErrorCode::Damaged, op, "too many records");
    FCount = static_cast<uint32_t>(whole);
    FData.assign(static_cast<size_t>(whole * recLen), 0);
    size_t done = 0;
    while (done < FData.size()) {
        // pread may return less than asked, so it loops and retries after a signal; a read of 0
        // means the file shrank.
        const ssize_t n = ::pread(FFd, FData.data() + done, FData.size() - done, static_cast<off_t>(headerLen + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) Fail(TDbfErrorCode::Read, op, n < 0 ? std::strerror(errno) : "the file ended early");
        done += static_cast<size_t>(n);
    }
    // Some writers pad a character field with NULs, or end its text with one: what follows
    // the first NUL reads as blanks, as dBase pads.
    for (const auto &f : FFields) {
        if (f.Type != 'C') continue;
        for (uint32_t r = 0; r < FCount; ++r) {
            // This happens in memory only: "AB", a NUL, then "xy" in a 5-byte field reads as "AB"
            // and three blanks. The file keeps its bytes until the record is written.
            char *field = FData.data() + static_cast<size_t>(r) * recLen + static_cast<size_t>(f.Offset);
            if (auto *nul = static_cast<char *>(std::memchr(field, '\0', static_cast<size_t>(f.Width))))
                std::memset(nul, ' ', static_cast<size_t>(field + f.Width - nul));
        }
    }
    for (uint32_t r = 0; r < FCount; ++r) {
        const char flag = Rec(r)[0];
        // Each record's first byte must be a blank (kept) or * (deleted).
        if (flag != ' ' && flag != '*')
            Fail(TDbfErrorCode::Damaged, op, "record " + std::to_string(r + 1) + " is damaged (delete flag " + Hex(static_cast<unsigned char>(flag)) + ")");
    }

    bool tailIsMark = false;
    // A tail of exactly one byte that is the end mark belongs to a whole file.
    if (tail == 1) {
        char b = 0;
        tailIsMark = ::pread(FFd, &b, 1, static_cast<off_t>(headerLen + whole * recLen)) == 1 && b == EndMark;
    }
    // Repairs the file when the count disagrees with the whole records, or when bytes other than a
    // lone end mark follow them. With 3 whole records and a count of 4, the count becomes 3 and
    // the message reports one record lost. With a count of 2, it becomes 3 with no message.
    if (count != whole || (tail != 0 && !tailIsMark)) {
        // No record moves: the torn tail is cut off (its first byte becoming the end mark, so
        // that the file never grows) and the count rewritten, in place, so that the repair
        // needs no room on a full disk. Cut short at any point, it is done again at the next
        // opening. A count above the records is an append a power failure took back: the
        // records it counted are gone, and the user hears of it.
        const char *rop = "Open (repairing the record count)";
        const uint64_t end = headerLen + whole * recLen;
        const char mark = EndMark;
        if (tail != 0) {
            // The cut leaves one byte past the records, which the end mark then fills.
            if (::ftruncate(FFd, static_cast<off_t>(end + 1)) != 0) Fail(TDbfErrorCode::Write, rop, std::strerror(errno));
            WriteAt(rop, &mark, 1, end);
        } else {
            // Added where there is room for it: a table reads as well without it.
            (void)WriteFully(FFd, &mark, 1, end);
        }
        WriteCount(rop);
        if (::fsync(FFd) != 0) Fail(TDbfErrorCode::Write, rop, std::strerror(errno));
        // Only lost records are reported; a count that was too low lost nothing.
        if (count > whole) {
            auto records = [](uint64_t n) { return std::to_string(n) + (n == 1 ? " record" : " records"); };
            // The message breaks its lines with \r.
            return "The table " + FPath + " was damaged: its header counted " + records(count) +
                   " but the file held only " + std::to_string(whole) + ".\r\rIt has been repaired and now holds " +
                   records(whole) + ".";
        }
    }
    return {};
}

// When FieldList is set, the file's fields must be exactly this program's: the same names in any
// case, in the same order, with the same type and width. Decimals are not compared. An empty
// FieldList accepts any layout.
void TDbfTable::CheckLayout() const
{
    if (FieldList.empty()) return;
    const char *op = "Open";
    std::vector<TDbfField> want;
    for (const auto &text : FieldList) {
        try {
            want.push_back(ParseField(text));
        } catch (const EDbfError &e) {
            Fail(TDbfErrorCode::BadFieldList, op, e.Context);
        }
    }
    auto form = [](const TDbfField &f) { return std::string(1, f.Type) + " " + std::to_string(f.Width); };
    auto holds = [](const std::vector<TDbfField> &fields, const std::string &name) {
        return std::any_of(fields.begin(), fields.end(), [&](const TDbfField &f) { return SameName(f.Name, name); });
    };
    // At each position the checks run in this order: a wanted field absent from the file, a file
    // field that is not wanted, the same names in another order, then type and width. With wanted
    // A, B and a file of B, A, both names are present, so the order message reports B at field 1.
    for (size_t i = 0; i < std::max(want.size(), FFields.size()); ++i) {
        if (i < want.size() && (i >= FFields.size() || !holds(FFields, want[i].Name)))
            Fail(TDbfErrorCode::Layout, op, "the field " + want[i].Name + " (" + form(want[i]) + ") is missing");
        // Reached only when i < FFields.size(), because the check above fails when the file has
        // too few fields.
        const TDbfField &have = FFields[i];
        if (i >= want.size() || !holds(want, have.Name))
            Fail(TDbfErrorCode::Layout, op, "the field " + have.Name + " is not one of this program's");
        const TDbfField &need = want[i];
        if (!SameName(have.Name, need.Name))
            Fail(TDbfErrorCode::Layout, op,
                 "the fields are in another order: field " + std::to_string(i + 1) + " is " + have.Name + " where this program has " + need.Name);
        if (have.Type != need.Type || have.Width != need.Width)
            Fail(TDbfErrorCode::Layout, op, "the field " + have.Name + " is " + form(have) + " where this program has " + form(need));
    }
}

// ---------------------------------------------------------------------------------------------
// Tags: key expressions compiled to pieces of the record

namespace {

// One token of a key expression; End follows the last one.
struct Token {
    enum Kind { Name, Number, Plus, Open, Close, Comma, End } kind;
    std::string text;
};

// Reads tokens one at a time, with T holding the current one, so the parser looks one token ahead.
// The expression is held by reference and must outlive the reader.
class ExpressionReader {
public:
    explicit ExpressionReader(const std::string &s) : S(s) { Next(); }
    Token T{Token::End, ""};

    // Blanks and tabs separate tokens. A character outside names, digits and + ( ) , throws a
    // std::string for CompileTag to report.
    void Next()
    {
        while (I < S.size() && (S[I] == ' ' || S[I] == '\t')) ++I;
        if (I >= S.size()) {
            T = {Token::End, ""};
            return;
        }
        const char c = S[I];
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            const size_t b = I;
            while (I < S.size() && (std::isalnum(static_cast<unsigned char>(S[I])) || S[I] == '_')) ++I;
            T = {Token::Name, S.substr(b, I - b)};
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            const size_t b = I;
            while (I < S.size() && std::isdigit(static_cast<unsigned char>(S[I]))) ++I;
            T = {Token::Number, S.substr(b, I - b)};
        } else {
            ++I;
            switch (c) {
            case '+': T = {Token::Plus, "+"}; break;
            case '(': T = {Token::Open, "("}; break;
            case ')': T = {Token::Close, ")"}; break;
            case ',': T = {Token::Comma, ","}; break;
            default: throw std::string("the character '") + c + "' is not understood";
            }
        }
    }

private:
    const std::string &S;
    size_t I = 0;
};

} // namespace

// Compiles a tag expression such as "UPPER(NAME)+LEFT(CITY, 3)" into segments of the record. With
// NAME at offset 1, width 20, and CITY at offset 21, this gives {1, 20, upper} and {21, 3}, with
// KeyLen 23. Parse errors throw a std::string inside, which becomes BadTag with the tag's name and
// expression.
void TDbfTable::CompileTag(const TDbfTag &tag, Index &ix) const
{
    struct Piece {
        int Offset, Length;
        bool Upper;
    };
    using Pieces = std::vector<Piece>;
    ExpressionReader r(tag.Expression);

    auto expect = [&](Token::Kind k, const char *what) {
        if (r.T.kind != k) throw std::string("expected ") + what;
        r.Next();
    };
    // Declared first so that term can recurse into it for parentheses and function arguments.
    std::function<Pieces()> expr;
    std::function<Pieces()> term = [&]() -> Pieces {
        if (r.T.kind == Token::Open) {
            r.Next();
            Pieces p = expr();
            expect(Token::Close, "')'");
            return p;
        }
        if (r.T.kind != Token::Name) throw std::string("expected a field or a function");
        const std::string name = r.T.text;
        r.Next();
        if (r.T.kind == Token::Open) {
            r.Next();
            Pieces p = expr();
            if (SameName(name, "UPPER")) {
                for (auto &x : p) x.Upper = true;
            } else if (SameName(name, "LEFT")) {
                expect(Token::Comma, "',' in Left");
                if (r.T.kind != Token::Number || r.T.text.size() > 4) throw std::string("expected a length in Left");
                int keep = std::stoi(r.T.text);
                r.Next();
                Pieces cut;
                // Keeps the first keep bytes over the pieces in order, cutting the piece where
                // they run out; LEFT(A+B, 25) with widths 20 and 15 keeps all of A and 5 bytes of
                // B.
                for (auto &x : p) {
                    if (keep <= 0) break;
                    cut.push_back({x.Offset, std::min(x.Length, keep), x.Upper});
                    keep -= x.Length;
                }
                p = cut;
            } else {
                throw "the function " + name + " is not supported";
            }
            expect(Token::Close, "')'");
            return p;
        }
        // A bare name stands for the whole field, matched in any letter case.
        for (const auto &f : FFields)
            if (SameName(f.Name, name)) return {{f.Offset, f.Width, false}};
        throw "the table has no field " + name;
    };
    expr = [&]() -> Pieces {
        Pieces p = term();
        while (r.T.kind == Token::Plus) {
            r.Next();
            Pieces q = term();
            p.insert(p.end(), q.begin(), q.end());
        }
        return p;
    };

    Pieces pieces;
    try {
        pieces = expr();
        if (r.T.kind != Token::End) throw std::string("unexpected '") + r.T.text + "'";
    } catch (const std::string &why) {
        Fail(TDbfErrorCode::BadTag, "Open", "tag " + tag.Name + " \"" + tag.Expression + "\": " + why);
    }
    ix.Name = UpperCase(tag.Name);
    ix.Segments.clear();
    ix.KeyLen = 0;
    // A key holds at most 100 characters: what lies past them is not part of it.
    for (const auto &p : pieces) {
        // The key is cut at MaxKey bytes: pieces of 60 and 60 give segments of 60 and 40.
        const int len = std::min(p.Length, MaxKey - ix.KeyLen);
        if (len <= 0) break;
        ix.Segments.push_back({p.Offset, len, p.Upper});
        ix.KeyLen += len;
    }
    // Only LEFT(..., 0) over every piece can leave an empty key.
    if (ix.KeyLen == 0) Fail(TDbfErrorCode::BadTag, "Open", "tag " + tag.Name + " has an empty key");
}

void TDbfTable::MakeKey(const Index &ix, uint32_t rec, char *out) const
{
    const char *r = Rec(rec);
    for (const auto &s : ix.Segments) {
        std::memcpy(out, r + s.Offset, static_cast<size_t>(s.Length));
        if (s.Upper)
            for (int i = 0; i < s.Length; ++i) out[i] = UpperChar(out[i]);
        out += s.Length;
    }
}

namespace {

// Key order, and record order among equal keys, so that a tag lists duplicates as they
// were added.
struct KeyLess {
    const char *keys;
    size_t len;
    // Compares key bytes as unsigned values, then the record number, so any two distinct records
    // are ordered.
    bool operator()(uint32_t a, uint32_t b) const
    {
        const int c = std::memcmp(keys + a * len, keys + b * len, len);
        return c != 0 ? c < 0 : a < b;
    }
};

} // namespace

// Makes each key afresh and sorts every record into the tag's order; nothing is left pending.
void TDbfTable::RebuildIndex(Index &ix)
{
    const auto len = static_cast<size_t>(ix.KeyLen);
    ix.Keys.assign(static_cast<size_t>(FCount) * len, 0);
    for (uint32_t r = 0; r < FCount; ++r) MakeKey(ix, r, ix.Keys.data() + r * len);
    ix.Order.resize(FCount);
    ix.Pending.clear();
    // The keys compared through an 8-byte head first: most pairs differ there, which keeps
    // the sort in cache.
    struct Entry {
        uint64_t head;
        uint32_t rec;
    };
    std::vector<Entry> entries(FCount);
    for (uint32_t r = 0; r < FCount; ++r) {
        uint64_t h = 0;
        const auto *k = reinterpret_cast<const unsigned char *>(ix.Keys.data() + r * len);
        // Packs the first eight key bytes high byte first, zero-filled past a shorter key, so
        // heads compare as integers the way memcmp compares those bytes.
        for (size_t i = 0; i < 8; ++i) h = (h << 8) | (i < len ? k[i] : 0);
        entries[r] = {h, r};
    }
    const char *keys = ix.Keys.data();
    std::sort(entries.begin(), entries.end(), [keys, len](const Entry &a, const Entry &b) {
        if (a.head != b.head) return a.head < b.head;
        if (len > 8) {
            const int c = std::memcmp(keys + a.rec * len + 8, keys + b.rec * len + 8, len - 8);
            if (c != 0) return c < 0;
        }
        // Equal keys keep record order, the order KeyLess gives, so Flush and Locate can search
        // the result.
        return a.rec < b.rec;
    });
    for (uint32_t i = 0; i < FCount; ++i) ix.Order[i] = entries[i].rec;
}

// Every tag compiles, and a repeated name fails, before any of the sorts run.
void TDbfTable::BuildIndexes()
{
    FIndexes.clear();
    for (const auto &tag : Tags) {
        Index ix;
        CompileTag(tag, ix);
        for (const auto &other : FIndexes)
            if (other.Name == ix.Name) Fail(TDbfErrorCode::BadTag, "Open", "the tag " + ix.Name + " comes twice");
        FIndexes.push_back(std::move(ix));
    }
    for (auto &ix : FIndexes) RebuildIndex(ix);
}

// Merges pending records, whose keys are already made, into the order. One record goes in by
// binary search and insert; several are sorted and merged as two sorted runs.
void TDbfTable::Flush(Index &ix)
{
    if (ix.Pending.empty()) return;
    const KeyLess less{ix.Keys.data(), static_cast<size_t>(ix.KeyLen)};
    if (ix.Pending.size() == 1) {
        const auto at = std::upper_bound(ix.Order.begin(), ix.Order.end(), ix.Pending[0], less);
        ix.Order.insert(at, ix.Pending[0]);
    } else {
        std::sort(ix.Pending.begin(), ix.Pending.end(), less);
        const size_t mid = ix.Order.size();
        ix.Order.insert(ix.Order.end(), ix.Pending.begin(), ix.Pending.end());
        std::inplace_merge(ix.Order.begin(), ix.Order.begin() + static_cast<std::ptrdiff_t>(mid), ix.Order.end(), less);
    }
    ix.Pending.clear();
}

void TDbfTable::FlushAll()
{
    for (auto &ix : FIndexes) Flush(ix);
}

// Finds rec's place in the order. lower_bound on (key, record) finds rec itself, as long as its
// stored key is the one it was sorted by and it is not still pending.
size_t TDbfTable::Locate(const Index &ix, uint32_t rec) const
{
    const KeyLess less{ix.Keys.data(), static_cast<size_t>(ix.KeyLen)};
    return static_cast<size_t>(std::lower_bound(ix.Order.begin(), ix.Order.end(), rec, less) - ix.Order.begin());
}

// Rebuilds each tag from the records in memory without moving the cursor.
void TDbfTable::Reindex()
{
    Guarded([&] {
        RequireOpen("Reindex");
        for (auto &ix : FIndexes) RebuildIndex(ix);
        Changed();
    });
}

// An empty name sets record order; an unknown name fails and keeps the current order.
void TDbfTable::SetOrderToTag(const std::string &tag)
{
    Guarded([&] {
        RequireOpen("SetOrderToTag");
        int found = -1;
        if (!tag.empty()) {
            for (size_t i = 0; i < FIndexes.size(); ++i)
                if (FIndexes[i].Name == UpperCase(tag)) found = static_cast<int>(i);
            if (found < 0) Fail(TDbfErrorCode::NoTag, "SetOrderToTag", "no tag " + tag);
        }
        FTag = found;
        // At the end of the table, the end position moves to the end of the new order, so a
        // backward skip starts from its last entry.
        if (FEof) FEofPos = OrderSize();
    });
}

std::string TDbfTable::OrderTag() const { return FTag < 0 ? std::string() : FIndexes[static_cast<size_t>(FTag)].Name; }

int TDbfTable::KeyLength() const { return FTag < 0 ? 0 : FIndexes[static_cast<size_t>(FTag)].KeyLen; }

// ---------------------------------------------------------------------------------------------
// Movement

uint32_t TDbfTable::At(size_t pos) const
{
    // Without a tag, a position is the record number; with one, it is an index into the tag's
    // order.
    return FTag < 0 ? static_cast<uint32_t>(pos) : FIndexes[static_cast<size_t>(FTag)].Order[pos];
}

// Flushes the tag first, so a record just added has a place in the order.
size_t TDbfTable::PosOf(uint32_t rec)
{
    if (FTag < 0) return rec;
    auto &ix = FIndexes[static_cast<size_t>(FTag)];
    Flush(ix);
    return Locate(ix, rec);
}

bool TDbfTable::Holds(uint32_t rec) const
{
    // A record is in the scope when each term's field bytes equal that term's padded value; with
    // no terms, every record is in it.
    for (const auto &t : FScope) {
        if (!t.Possible) return false;
        if (std::memcmp(Rec(rec) + t.Offset, t.Value.data(), t.Value.size()) != 0) return false;
    }
    return true;
}

// Makes the record at pos current and copies it into the buffer, replacing any unsaved edits
// there.
void TDbfTable::Land(size_t pos)
{
    FRec = At(pos);
    FEof = false;
    FBof = false;
    std::memcpy(FBuffer.data(), Rec(static_cast<uint32_t>(FRec)), static_cast<size_t>(FRecLen));
}

// Leaves no current record. pos remembers where in the order the end was met, for a backward skip;
// the buffer is left as it was.
void TDbfTable::SetEof(size_t pos)
{
    FRec = -1;
    FEof = true;
    FEofPos = pos;
}

// OnDataChange is told unless controls are disabled.
void TDbfTable::Changed()
{
    if (FControlsOff == 0 && OnDataChange) OnDataChange();
}

void TDbfTable::DisableControls() { ++FControlsOff; }

// Calls nest: only the last EnableControls sends the notice, once for all the changes made
// meanwhile.
void TDbfTable::EnableControls()
{
    if (FControlsOff > 0 && --FControlsOff == 0) Changed();
}

// Moves to the first visible record in the order. With none, the cursor goes to the end and the
// buffer is blanked. When the first visible record lies outside the WHILE scope, the end is met
// there and the buffer keeps what it held.
void TDbfTable::First()
{
    Guarded([&] {
        RequireOpen("First");
        if (FTag >= 0) Flush(FIndexes[static_cast<size_t>(FTag)]);
        const size_t n = OrderSize();
        size_t p = 0;
        while (p < n && !Visible(At(p))) ++p;
        FBof = false;
        if (p == n) {
            SetEof(n);
            std::fill(FBuffer.begin(), FBuffer.end(), ' ');
        } else if (!FScope.empty() && !Holds(At(p))) {
            SetEof(p);
        } else {
            Land(p);
        }
        Changed();
    });
}

void TDbfTable::Skip(int n)
{
    Guarded([&] {
        RequireOpen("Skip");
        const size_t size = OrderSize();
        // Forward steps stop at the end: Skip(3) with two visible records left lands on the second
        // and then meets the end. A record outside the scope also ends the movement.
        for (; n > 0 && !FEof; --n) {
            // PosOf flushes the tag, so the position is searched in the settled order.
            size_t p = PosOf(static_cast<uint32_t>(FRec)) + 1;
            while (p < size && !Visible(At(p))) ++p;
            if (p == size) SetEof(size);
            else if (!FScope.empty() && !Holds(At(p))) SetEof(p); // the WHILE scope ends here
            else Land(p);
        }
        // Backward steps check Visible only, not the scope.
        for (; n < 0; ++n) {
            if (FTag >= 0) Flush(FIndexes[static_cast<size_t>(FTag)]);
            // From the end, the step back starts at the remembered end position, so Skip(-1) after
            // the end lands on the last visible record before it.
            size_t p = FEof ? std::min(FEofPos, size) : PosOf(static_cast<uint32_t>(FRec));
            bool moved = false;
            while (p > 0) {
                --p;
                if (Visible(At(p))) {
                    Land(p);
                    moved = true;
                    break;
                }
            }
            // With no visible record before it, the cursor stays where it was, FBof is set, and
            // the loop stops.
            if (!moved) {
                FBof = true;
                break;
            }
        }
        Changed();
    });
}

// Goes to a record by its 1-based number, in any order and regardless of the WHILE scope. A number
// out of range, or a record that Visible rejects, fails.
void TDbfTable::Go(int recNo)
{
    Guarded([&] {
        RequireOpen("Go");
        if (recNo < 1 || static_cast<uint32_t>(recNo) > FCount)
            Fail(TDbfErrorCode::BadRecNo, "Go", "record " + std::to_string(recNo) + " of " + std::to_string(FCount));
        const auto rec = static_cast<uint32_t>(recNo - 1);
        if (!Visible(rec)) Fail(TDbfErrorCode::DeletedRecord, "Go", "record " + std::to_string(recNo));
        FRec = rec;
        FEof = false;
        FBof = false;
        std::memcpy(FBuffer.data(), Rec(rec), static_cast<size_t>(FRecLen));
        Changed();
    });
}

int TDbfTable::RecNo() const
{
    if (FFd < 0) return 0;
    // At the end of the table, RecNo gives the record count plus one.
    return FEof ? static_cast<int>(FCount) + 1 : static_cast<int>(FRec) + 1;
}

// Each term's value is converted with Latin1ToOem and padded with blanks to its field's width, so
// a term compares the whole field: width 5 and "AB" give "AB" followed by three blanks.
void TDbfTable::SetWhileTo(const TDbfScope &scope)
{
    Guarded([&] {
        RequireOpen("SetWhileTo");
        std::vector<ScopeTerm> terms;
        for (const auto &t : scope.Terms) {
            const auto &f = FFields[static_cast<size_t>(FieldIndex(t.Field, "SetWhileTo"))];
            std::string v = Latin1ToOem(t.Value);
            bool possible = true;
            if (v.size() > static_cast<size_t>(f.Width)) {
                // Text past the width may only be blanks; otherwise the term matches no record:
                // width 5 with "ABCDEFG" matches nothing.
                possible = v.find_first_not_of(' ', static_cast<size_t>(f.Width)) == std::string::npos;
                v.resize(static_cast<size_t>(f.Width));
            }
            v.resize(static_cast<size_t>(f.Width), ' ');
            terms.push_back({f.Offset, v, possible});
        }
        FScope = std::move(terms);
        // A cursor on a record outside the new scope is put at the end, at that record's place in
        // the order.
        if (!FScope.empty() && !FEof && FRec >= 0 && !Holds(static_cast<uint32_t>(FRec)))
            SetEof(PosOf(static_cast<uint32_t>(FRec)));
        Changed();
    });
}

// ---------------------------------------------------------------------------------------------
// Seeks

void TDbfTable::LoadLastForFailedSeek()
{
    // The record buffer holds the last record in the controlling order (within the scope).
    const size_t n = OrderSize();
    // Scans backward from the end and stops at the first visible record in the scope. last keeps
    // the first visible record met, for when no record is in the scope.
    size_t p = n;
    int64_t last = -1, lastInScope = -1;
    while (p > 0 && lastInScope < 0) {
        --p;
        const uint32_t r = At(p);
        if (!Visible(r)) continue;
        if (last < 0) last = r;
        if (FScope.empty() || Holds(r)) lastInScope = r;
    }
    const int64_t pick = lastInScope >= 0 ? lastInScope : last;
    if (pick >= 0) std::memcpy(FBuffer.data(), Rec(static_cast<uint32_t>(pick)), static_cast<size_t>(FRecLen));
}

// The core of the three finds: it searches the current tag's order for the first visible record
// whose key begins with the text. If that record is in the scope, the cursor lands on it and true
// is returned; otherwise the cursor goes to the end (FindNear goes to the next key), and false is
// returned.
bool TDbfTable::Seek(const std::string &key, SeekMode mode, const char *op)
{
    RequireOpen(op);
    if (FTag < 0) Fail(TDbfErrorCode::NoIndex, op, "a seek needs an index tag");
    auto &ix = FIndexes[static_cast<size_t>(FTag)];
    Flush(ix);
    const auto len = static_cast<size_t>(ix.KeyLen);

    // The key is cut before conversion, and blanks past the key length are dropped, so "AB" with
    // trailing blanks still finds a 2-byte key.
    std::string text = Latin1ToOem(key.size() > static_cast<size_t>(MaxKey) ? key.substr(0, MaxKey) : key);
    if (text.size() > len && text.find_first_not_of(' ', len) == std::string::npos) text.resize(len);
    // Exact pads with blanks, so only a key of exactly those bytes compares 0; the others compare
    // just the text. With KeyLen 5, Find("AB") matches "ABC" followed by two blanks, while
    // FindExact("AB") matches only "AB" followed by three blanks.
    if (mode == SeekMode::Exact && text.size() < len) text.resize(len, ' ');
    const size_t tl = text.size();

    // Stored key against the text: 0 when the key begins with it.
    auto compare = [&](uint32_t rec) {
        const int c = std::memcmp(ix.Keys.data() + rec * len, text.data(), std::min(len, tl));
        if (c != 0) return c;
        // A text longer than the key whose first len bytes match sorts after the key and never
        // matches.
        return tl > len ? -1 : 0;
    };
    // The keys are sorted, so those before the text form a prefix of the order, and
    // partition_point finds the first key not before it.
    const auto lb = std::partition_point(ix.Order.begin(), ix.Order.end(), [&](uint32_t rec) { return compare(rec) < 0; });
    size_t p = static_cast<size_t>(lb - ix.Order.begin());
    const size_t n = ix.Order.size();
    while (p < n && !Visible(ix.Order[p])) ++p;

    FBof = false;
    bool found = false;
    // Deleted records at the found position have been passed over. A visible match outside the
    // scope counts as not found.
    if (p < n && compare(ix.Order[p]) == 0) {
        if (FScope.empty() || Holds(ix.Order[p])) {
            Land(p);
            found = true;
        } else {
            SetEof(n);
            LoadLastForFailedSeek();
        }
    } else if (mode == SeekMode::Near && p < n) {
        // FindNear lands on the next key when none matches, but still returns false.
        if (FScope.empty() || Holds(ix.Order[p])) Land(p);
        else SetEof(p);
    } else {
        // When nothing is found, the cursor is at the end and the buffer shows the last record of
        // the order.
        SetEof(n);
        LoadLastForFailedSeek();
    }
    Changed();
    return found;
}

bool TDbfTable::Find(const std::string &key)
{
    // With the halt off, a failure returns false, the same as a key that is not found.
    return Guarded(false, [&] { return Seek(key, SeekMode::Prefix, "Find"); });
}

bool TDbfTable::FindExact(const std::string &key)
{
    return Guarded(false, [&] { return Seek(key, SeekMode::Exact, "FindExact"); });
}

bool TDbfTable::FindNear(const std::string &key)
{
    return Guarded(false, [&] { return Seek(key, SeekMode::Near, "FindNear"); });
}

// ---------------------------------------------------------------------------------------------
// The record buffer

int TDbfTable::FieldIndex(const std::string &name, const char *op) const
{
    // Finds a field's index by name in any letter case, failing with NoField.
    for (size_t i = 0; i < FFields.size(); ++i)
        if (SameName(FFields[i].Name, name)) return static_cast<int>(i);
    Fail(TDbfErrorCode::NoField, op, "no field " + name);
}

std::string TDbfTable::GetField(const std::string &name) const
{
    // Reads from the record buffer, not the file, so unsaved edits show. The field comes back
    // converted and at full width, padding included.
    return Guarded(std::string(), [&] {
        RequireOpen("GetField");
        const auto &f = FFields[static_cast<size_t>(FieldIndex(name, "GetField"))];
        return OemToLatin1(std::string(FBuffer.data() + f.Offset, static_cast<size_t>(f.Width)));
    });
}

void TDbfTable::SetField(const std::string &name, const std::string &text)
{
    Guarded([&] {
        RequireOpen("SetField");
        const auto &f = FFields[static_cast<size_t>(FieldIndex(name, "SetField"))];
        const auto width = static_cast<size_t>(f.Width);
        // Text longer than the field is accepted when the extra is only blanks, which are dropped.
        if (text.size() > width && text.find_first_not_of(' ', width) != std::string::npos)
            Fail(TDbfErrorCode::TooLong, "SetField",
                 "the text for " + f.Name + " has " + std::to_string(text.size()) + " characters; the field holds " + std::to_string(width));
        char *to = FBuffer.data() + f.Offset;
        const size_t n = std::min(width, text.size());
        std::memcpy(to, text.data(), n);
        // The rest of the field is padded with blanks, and only the copied bytes are converted in
        // place.
        std::memset(to + n, ' ', width - n);
        Latin1ToOem(to, n);
    });
}

// Blanks the whole buffer, the delete flag byte included; nothing is written until AppendRec or
// ReplaceRec.
void TDbfTable::ClearRecord()
{
    Guarded([&] {
        RequireOpen("ClearRecord");
        std::fill(FBuffer.begin(), FBuffer.end(), ' ');
    });
}

// ---------------------------------------------------------------------------------------------
// Writing

void TDbfTable::WriteAt(const char *op, const void *data, size_t size, uint64_t offset)
{
    // Fails with the operation's name and the system's message.
    if (!WriteFully(FFd, static_cast<const char *>(data), size, offset)) Fail(TDbfErrorCode::Write, op, std::strerror(errno));
}

// Runs once per opening, because CloseFile resets FPrepared.
void TDbfTable::PrepareWrite(const char *op)
{
    if (FPrepared) return;
    // The first change of a session: an index file beside the table would no longer match
    // it, so it goes, and the header no longer claims one.
    const auto dot = FPath.find_last_of('.');
    const auto slash = FPath.find_last_of('/');
    const std::string stem = (dot != std::string::npos && (slash == std::string::npos || dot > slash)) ? FPath.substr(0, dot) : FPath;
    RemoveFileAnyCase(stem + ".mdx");
    // Clears the index flags in the header and in each descriptor and dates the header today, then
    // writes the whole header.
    FHeader[HdrIndexFlag] = 0;
    for (size_t i = 0; i < FFields.size(); ++i) FHeader[32 + 32 * i + FdIndexFlag] = 0;
    PutToday(&FHeader[HdrDate]);
    WriteAt(op, FHeader.data(), FHeader.size(), 0);
    FPrepared = true;
}

// Writes only the four count bytes of the header.
void TDbfTable::WriteCount(const char *op)
{
    Put32(&FHeader[HdrCount], FCount);
    WriteAt(op, &FHeader[HdrCount], 4, HdrCount);
}

// Appends count records of FRecLen bytes each, already laid out, to the file and to memory. Each
// tag gets their keys and holds them as pending until the next Flush. The cursor ends on the last
// record added.
void TDbfTable::AddRecords(const char *op, const std::vector<char> &records, uint32_t count)
{
    if (count == 0) return;
    // The count is kept in 32 bits.
    if (static_cast<uint64_t>(FCount) + count > 0xFFFFFFFFull) Fail(TDbfErrorCode::Write, op, "the table is full");
    PrepareWrite(op);
    // The records (with the end mark after them) first, the count after: a crash between
    // the two leaves whole records that the next opening counts.
    std::vector<char> out(records);
    out.push_back(EndMark);
    // The end of the records, where the end mark stands: the new records overwrite it, and a new
    // mark follows them.
    const uint64_t at = FHeader.size() + static_cast<uint64_t>(FCount) * static_cast<uint64_t>(FRecLen);
    WriteAt(op, out.data(), out.size(), at);
    const uint32_t first = FCount;
    FData.insert(FData.end(), records.begin(), records.end());
    FCount += count;
    WriteCount(op);
    for (auto &ix : FIndexes) {
        const auto len = static_cast<size_t>(ix.KeyLen);
        ix.Keys.resize(static_cast<size_t>(FCount) * len);
        for (uint32_t r = first; r < FCount; ++r) {
            MakeKey(ix, r, ix.Keys.data() + r * len);
            ix.Pending.push_back(r);
        }
    }
    // The buffer is not reloaded here; the callers set it.
    FRec = FCount - 1;
    FEof = false;
    FBof = false;
}

void TDbfTable::AppendRec()
{
    Guarded([&] {
        RequireOpen("AppendRec");
        // The buffer goes in as a new record and is never marked deleted, whatever its flag byte
        // held.
        std::vector<char> rec(FBuffer);
        rec[0] = ' ';
        AddRecords("AppendRec", rec, 1);
        FBuffer = rec;
        Changed();
    });
}

void TDbfTable::ReplaceRec()
{
    Guarded([&] {
        const char *op = "ReplaceRec";
        // The stored record's delete flag is kept, so the buffer's flag byte neither deletes nor
        // restores the record.
        RequireRecord(op);
        PrepareWrite(op);
        const auto rec = static_cast<uint32_t>(FRec);
        std::vector<char> image(FBuffer);
        image[0] = Rec(rec)[0];
        WriteAt(op, image.data(), image.size(), FHeader.size() + static_cast<uint64_t>(rec) * static_cast<uint64_t>(FRecLen));
        // Each tag loses the record's old key before it takes the new one.
        std::vector<size_t> oldPos;
        // Each tag is flushed first, so the record's position is found by its old key, which Keys
        // still holds.
        for (auto &ix : FIndexes) {
            Flush(ix);
            oldPos.push_back(Locate(ix, rec));
        }
        std::memcpy(FData.data() + static_cast<size_t>(rec) * static_cast<size_t>(FRecLen), image.data(), image.size());
        for (size_t i = 0; i < FIndexes.size(); ++i) {
            auto &ix = FIndexes[i];
            // The old entry goes, the new key is made, and Flush's single insert puts the record
            // back in place.
            ix.Order.erase(ix.Order.begin() + static_cast<std::ptrdiff_t>(oldPos[i]));
            MakeKey(ix, rec, ix.Keys.data() + static_cast<size_t>(rec) * static_cast<size_t>(ix.KeyLen));
            ix.Pending.push_back(rec);
            Flush(ix);
        }
        FBuffer = image;
        Changed();
    });
}

// Marks the current record deleted on disk and in memory. It keeps its place in each tag's order,
// and the cursor stays on it.
void TDbfTable::DeleteRec()
{
    Guarded([&] {
        const char *op = "DeleteRec";
        RequireRecord(op);
        PrepareWrite(op);
        const auto rec = static_cast<uint32_t>(FRec);
        const char flag = '*';
        WriteAt(op, &flag, 1, FHeader.size() + static_cast<uint64_t>(rec) * static_cast<uint64_t>(FRecLen));
        FData[static_cast<size_t>(rec) * static_cast<size_t>(FRecLen)] = '*';
        Changed();
    });
}

// Replaces the table's file with content. FFd then holds the new file under its lock, and the old
// descriptor is closed. A failure before the rename removes the work file and leaves the table
// unchanged.
void TDbfTable::ReplaceFile(const char *op, const std::vector<char> &content)
{
    // The new table is written whole beside the old, made durable, locked, and renamed over
    // it: whatever stops the program, the file is the old table or the new one.
    const std::string work = WorkFileName(FPath);
    const int fd = ::open(work.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) Fail(TDbfErrorCode::Write, op, std::strerror(errno));
    struct stat st{};
    // The new file gets the old one's permission bits.
    if (::fstat(FFd, &st) == 0) ::fchmod(fd, st.st_mode & 07777);
    auto give_up = [&](int err) {
        ::close(fd);
        ::unlink(work.c_str());
        Fail(TDbfErrorCode::Write, op, std::strerror(err));
    };
    // Held from the start, like every work file, so a scan for dead work files leaves it alone.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) give_up(errno);
    if (!WriteFully(fd, content.data(), content.size(), 0) || ::fsync(fd) != 0) give_up(errno);
    // The rename happens while the old file is still held through FFd, so nobody gets the old
    // table's lock in between.
    if (::rename(work.c_str(), FPath.c_str()) != 0) give_up(errno);
    SyncFolder(FolderOf(FPath));
    ::close(FFd);
    FFd = fd;
}

// Empties the table: a file of the header with a count of 0 and an end mark replaces it. The tags
// are rebuilt empty and the cursor goes to the end.
void TDbfTable::Zap()
{
    Guarded([&] {
        const char *op = "Zap";
        RequireOpen(op);
        // PrepareWrite comes first, so the header copied below already has no index flags and
        // carries today's date.
        PrepareWrite(op);
        std::vector<char> content(FHeader);
        Put32(&content[HdrCount], 0);
        content.push_back(EndMark);
        ReplaceFile(op, content);
        Put32(&FHeader[HdrCount], 0);
        FCount = 0;
        FData.clear();
        for (auto &ix : FIndexes) RebuildIndex(ix);
        SetEof(0);
        FBof = false;
        Changed();
    });
}

// Drops the records that Visible rejects by writing the kept ones to a new file. Record numbers
// change, so the tags are rebuilt and the cursor goes to the first record.
void TDbfTable::Pack()
{
    Guarded([&] {
        const char *op = "Pack";
        RequireOpen(op);
        PrepareWrite(op);
        std::vector<char> kept;
        kept.reserve(FData.size());
        uint32_t count = 0;
        for (uint32_t r = 0; r < FCount; ++r)
            if (Visible(r)) {
                kept.insert(kept.end(), Rec(r), Rec(r) + FRecLen);
                ++count;
            }
        std::vector<char> content(FHeader);
        Put32(&content[HdrCount], count);
        content.insert(content.end(), kept.begin(), kept.end());
        content.push_back(EndMark);
        ReplaceFile(op, content);
        Put32(&FHeader[HdrCount], count);
        FData = std::move(kept);
        FCount = count;
        for (auto &ix : FIndexes) RebuildIndex(ix);
        First();
    });
}

// Appends the records read from a delimited file, each value at its field's offset;
// ReadDelimitedFile is given the field widths. A file that cannot be opened changes nothing and is
// reported in the result, not by an exception.
TDbfAppendResult TDbfTable::AppendFromDelimited(const std::string &path)
{
    TDbfAppendResult result;
    Guarded([&] {
        const char *op = "AppendFromDelimited";
        RequireOpen(op);
        std::vector<int> widths;
        for (const auto &f : FFields) widths.push_back(f.Width);
        const TDelimitedRead read = ReadDelimitedFile(path, widths);
        if (!read.Opened) {
            result.Opened = false;
            result.Error = path + ": " + read.Error;
            return;
        }
        std::vector<char> records;
        records.reserve(read.Records.size() * static_cast<size_t>(FRecLen));
        for (const auto &values : read.Records) {
            const size_t base = records.size();
            records.resize(base + static_cast<size_t>(FRecLen), ' ');
            for (size_t i = 0; i < FFields.size(); ++i) {
                const auto &v = values[i];
                char *to = records.data() + base + static_cast<size_t>(FFields[i].Offset);
                std::memcpy(to, v.data(), v.size());
                Latin1ToOem(to, v.size());
            }
        }
        // The 1-based number of the first record added. CutRecords holds indexes into the records
        // read, so index 2 with 10 records already in the table gives record 13.
        const int first = static_cast<int>(FCount) + 1;
        AddRecords(op, records, static_cast<uint32_t>(read.Records.size()));
        result.Appended = static_cast<int>(read.Records.size());
        for (size_t i : read.CutRecords) result.CutRecNos.push_back(first + static_cast<int>(i));
        // AddRecords left FRec on the last record added, and the buffer shows it; with nothing
        // appended, the buffer is untouched.
        if (result.Appended > 0)
            std::memcpy(FBuffer.data(), Rec(static_cast<uint32_t>(FRec)), static_cast<size_t>(FRecLen));
        Changed();
    });
    return result;
}
