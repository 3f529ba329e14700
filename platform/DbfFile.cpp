// The table layer's file and its durability: the errors, the field lists, opening (load and
// check, the layout, the repair in place), creating, closing, and every write: appends,
// replacements, deletions, and the safe rewrite of zap and pack.
#include "DbfTable.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CodePage850.h"
#include "DbfDurable.h"
#include "DbfInternal.h"
#include "Delimited.h"
#include "Text.h"

using namespace DbfLayout;

bool DbfLayout::HaltOn = true;

namespace {

std::function<void(const std::string &)> RepairNotice;

void PutToday(char *p)
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    p[0] = static_cast<char>(tm.tm_year % 256); // dBase counts years from 1900
    p[1] = static_cast<char>(tm.tm_mon + 1);
    p[2] = static_cast<char>(tm.tm_mday);
}

std::string Trim(const std::string &s)
{
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    const auto e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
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
    for (const auto &p : pages)
        if (p.Driver == driver) return std::string("code page ") + p.Name + " (language driver " + Hex(driver) + ")";
    return "an unknown code page (language driver " + Hex(driver) + ")";
}

// The work file of a zap, pack or creation, hidden beside the table and named by the
// process that writes it, so that one left by a crash can be told from one in use.
std::string WorkFileName(const std::string &path) { return DbfWorkFileName(path, "tmp"); }

} // namespace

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
    return "Table error";
}

EDbfError::EDbfError(TDbfErrorCode code, const std::string &context)
    : std::runtime_error(std::string(DbfErrorText(code)) + "\n" + context), Code(code), Message(DbfErrorText(code)),
      Context(context)
{
}

void TDbfTable::Fail(TDbfErrorCode code, const char *op, const std::string &detail) const
{
    const std::string file = FPath.empty() ? FFileName : FPath;
    std::string context = std::string(op) + " " + (file.empty() ? "(no file named)" : file);
    if (!detail.empty()) context += ": " + detail;
    throw EDbfError(code, context);
}

void TDbfTable::RequireOpen(const char *op) const
{
    if (FFd < 0) Fail(TDbfErrorCode::NotOpen, op, "");
}

void TDbfTable::RequireRecord(const char *op) const
{
    RequireOpen(op);
    if (FEof || FRec < 0) Fail(TDbfErrorCode::NotOnRecord, op, FCount == 0 ? "the table is empty" : "at the end of the table");
}

void TDbfTable::SetErrorHalt(bool on) { HaltOn = on; }
void TDbfTable::SetRepairNotice(std::function<void(const std::string &)> notice) { RepairNotice = std::move(notice); }
bool TDbfTable::ErrorHalt() { return HaltOn; }

// ---------------------------------------------------------------------------------------------
// Field lists

TDbfField TDbfTable::ParseField(const std::string &text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const auto comma = text.find(',', start);
        parts.push_back(Trim(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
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
    if (path == FFileName) return;
    CloseFile();
    FFileName = path;
}

void TDbfTable::SetActive(bool active)
{
    Guarded([&] {
        if (active == Active()) return;
        if (active) OpenFile();
        else CloseFile();
        Changed();
    });
}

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
        std::memcpy(d, FFields[i].Name.data(), std::min<size_t>(FFields[i].Name.size(), 10));
        d[FdType] = FFields[i].Type;
        d[FdWidth] = static_cast<char>(FFields[i].Width);
        d[FdDecimals] = static_cast<char>(FFields[i].Decimals);
    }
    h[length - 1] = FieldEnd;
    return h;
}

void TDbfTable::CreateMissing(const std::string &path)
{
    const char *op = "Create";
    FPath = path;
    if (FieldList.empty()) Fail(TDbfErrorCode::Create, op, "the table has no field list");
    FFields.clear();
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
    if (FFields.size() > static_cast<size_t>(MaxFields) || offset > 65535) Fail(TDbfErrorCode::BadFieldList, op, "too many fields");
    FRecLen = offset;
    std::vector<char> content = FreshHeader(0);
    content.push_back(EndMark);

    // Written whole beside the table and linked into place, so that the table appears
    // complete or not at all, and never over one that another program made meanwhile.
    const std::string work = WorkFileName(path);
    const int fd = WriteWorkFile(work, content.data(), content.size());
    if (fd < 0) Fail(TDbfErrorCode::Create, op, WorkFileError(work, errno));
    int err = 0;
    bool renamed = false;
    if (::link(work.c_str(), path.c_str()) != 0 && errno != EEXIST) {
        err = errno;
        // A file system without hard links: a rename still never leaves half a table.
        if ((err == EPERM || err == ENOTSUP || err == EOPNOTSUPP) && ::access(path.c_str(), F_OK) != 0) {
            renamed = ::rename(work.c_str(), path.c_str()) == 0;
            err = renamed ? 0 : errno;
        }
    }
    // The work file's name goes while we still hold it, so that a file of that name which
    // another writer makes is never ours to remove; the new table is let go with it.
    if (!renamed) ::unlink(work.c_str());
    ::close(fd);
    if (err != 0) Fail(TDbfErrorCode::Create, op, std::strerror(err));
    SyncFolder(FolderOf(path));
    FFields.clear();
    FRecLen = 0;
}

void TDbfTable::OpenFile()
{
    const char *op = "Open";
    if (FFileName.empty()) Fail(TDbfErrorCode::Open, op, "no file named");
    try {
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
                if (errno == ENOENT && attempt < 5) continue;
                Fail(TDbfErrorCode::Open, op, std::strerror(errno));
            }
            // Held against this program and any other, whichever kind of lock they take.
            const TNamedHold lock = HoldNamed(fd, path);
            if (lock == TNamedHold::Held) {
                FFd = fd;
                break;
            }
            const int err = errno;
            ::close(fd);
            if (lock == TNamedHold::InUse) Fail(TDbfErrorCode::InUse, op, "the table is already open, here or in another program");
            if (lock == TNamedHold::Failed) Fail(TDbfErrorCode::Open, op, std::strerror(err));
            if (attempt >= 5) Fail(TDbfErrorCode::InUse, op, "the table keeps being replaced by another program");
        }
        const std::string repaired = LoadAndCheck();
        BuildIndexes();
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

void TDbfTable::TakeOverFile(TDbfTable &Work, const std::string &Path)
{
    const int fd = Work.FFd;
    Work.FFd = -1;
    Work.CloseFile();
    OpenOnFile(fd, Path);
}

void TDbfTable::OpenOnFile(int Fd, const std::string &Path)
{
    CloseFile();
    FFd = Fd;
    FPath = Path;
    try {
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
    if (language != 0 && language != LanguageCodePage850)
        Fail(TDbfErrorCode::CodePage, op, "the table declares " + CodePageOf(language) + "; this program reads code page 850 only");
    const uint16_t headerLen = Get16(fixed + HdrLength);
    const uint16_t recLen = Get16(fixed + HdrRecLen);
    const uint32_t count = Get32(fixed + HdrCount);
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
        for (char c : f.Name)
            if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F)
                Fail(TDbfErrorCode::Damaged, op, "field " + number + " has no proper name");
        f.Type = d[FdType];
        if (std::string("CNFDL").find(f.Type) == std::string::npos || f.Type == '\0')
            Fail(TDbfErrorCode::Damaged, op, "the field " + f.Name + " has type " + Hex(static_cast<unsigned char>(f.Type)) + ", which this layer does not read");
        f.Width = static_cast<unsigned char>(d[FdWidth]);
        f.Decimals = static_cast<unsigned char>(d[FdDecimals]);
        if (f.Width < 1 || f.Width > MaxWidth) Fail(TDbfErrorCode::Damaged, op, "the field " + f.Name + " has width " + std::to_string(f.Width));
        for (const auto &g : FFields)
            if (SameName(g.Name, f.Name)) Fail(TDbfErrorCode::Damaged, op, "the field " + f.Name + " comes twice");
        f.Offset = offset;
        offset += f.Width;
        FFields.push_back(f);
        if (FFields.size() > static_cast<size_t>(MaxFields)) Fail(TDbfErrorCode::Damaged, op, "more than 255 fields");
        at += 32;
    }
    if (FFields.empty()) Fail(TDbfErrorCode::Damaged, op, "the table has no fields");
    if (recLen != offset)
        Fail(TDbfErrorCode::Damaged, op, "the record length " + std::to_string(recLen) + " does not match the fields (" + std::to_string(offset) + ")");
    CheckLayout();
    FRecLen = recLen;

    // The records: as many whole ones as the file holds. A count below that is an append
    // whose header write was lost; bytes past the last whole record are a torn append.
    const uint64_t room = size - headerLen;
    const uint64_t whole = room / recLen;
    const uint64_t tail = room % recLen;
    if (whole > 0xFFFFFFFFull) Fail(TDbfErrorCode::Damaged, op, "too many records");
    FCount = static_cast<uint32_t>(whole);
    FData.assign(static_cast<size_t>(whole * recLen), 0);
    size_t done = 0;
    while (done < FData.size()) {
        const ssize_t n = ::pread(FFd, FData.data() + done, FData.size() - done, static_cast<off_t>(headerLen + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) Fail(TDbfErrorCode::Read, op, n < 0 ? std::strerror(errno) : "the file ended early");
        done += static_cast<size_t>(n);
    }
    // Some writers pad a character field with NULs, or end its text with one: what follows
    // the first NUL reads as blanks, as dBase pads. Our own tables hold none.
    if (!FData.empty() && std::memchr(FData.data(), '\0', FData.size()))
        for (const auto &f : FFields) {
            if (f.Type != 'C') continue;
            for (uint32_t r = 0; r < FCount; ++r) {
                char *field = FData.data() + static_cast<size_t>(r) * recLen + static_cast<size_t>(f.Offset);
                if (auto *nul = static_cast<char *>(std::memchr(field, '\0', static_cast<size_t>(f.Width))))
                    std::memset(nul, ' ', static_cast<size_t>(field + f.Width - nul));
            }
        }
    for (uint32_t r = 0; r < FCount; ++r) {
        const char flag = Rec(r)[0];
        if (flag != ' ' && flag != '*')
            Fail(TDbfErrorCode::Damaged, op, "record " + std::to_string(r + 1) + " is damaged (delete flag " + Hex(static_cast<unsigned char>(flag)) + ")");
    }

    bool tailIsMark = false;
    if (tail == 1) {
        char b = 0;
        tailIsMark = ::pread(FFd, &b, 1, static_cast<off_t>(headerLen + whole * recLen)) == 1 && b == EndMark;
    }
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
            if (::ftruncate(FFd, static_cast<off_t>(end + 1)) != 0) Fail(TDbfErrorCode::Write, rop, std::strerror(errno));
            WriteAt(rop, &mark, 1, end);
        } else {
            // Added where there is room for it: a table reads as well without it.
            (void)WriteFully(FFd, &mark, 1, end);
        }
        WriteCount(rop);
        if (::fsync(FFd) != 0) Fail(TDbfErrorCode::Write, rop, std::strerror(errno));
        if (count > whole) {
            auto records = [](uint64_t n) { return std::to_string(n) + (n == 1 ? " record" : " records"); };
            return "The table " + FPath + " was damaged: its header counted " + records(count) +
                   " but the file held only " + std::to_string(whole) + ".\r\rIt has been repaired and now holds " +
                   records(whole) + ".";
        }
    }
    return {};
}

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
    for (size_t i = 0; i < std::max(want.size(), FFields.size()); ++i) {
        if (i < want.size() && (i >= FFields.size() || !holds(FFields, want[i].Name)))
            Fail(TDbfErrorCode::Layout, op, "the field " + want[i].Name + " (" + form(want[i]) + ") is missing");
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
// Writing

void TDbfTable::WriteAt(const char *op, const void *data, size_t size, uint64_t offset)
{
    if (!WriteFully(FFd, static_cast<const char *>(data), size, offset)) Fail(TDbfErrorCode::Write, op, std::strerror(errno));
}

void TDbfTable::PrepareWrite(const char *op)
{
    if (FPrepared) return;
    // The first change of a session: an index file beside the table would no longer match
    // it, so it goes, and the header no longer claims one.
    RemoveIndexFileOf(FPath);
    FHeader[HdrIndexFlag] = 0;
    for (size_t i = 0; i < FFields.size(); ++i) FHeader[32 + 32 * i + FdIndexFlag] = 0;
    PutToday(&FHeader[HdrDate]);
    WriteAt(op, FHeader.data(), FHeader.size(), 0);
    FPrepared = true;
}

void TDbfTable::WriteCount(const char *op)
{
    Put32(&FHeader[HdrCount], FCount);
    WriteAt(op, &FHeader[HdrCount], 4, HdrCount);
}

void TDbfTable::AddRecords(const char *op, const std::vector<char> &records, uint32_t count)
{
    if (count == 0) return;
    if (static_cast<uint64_t>(FCount) + count > 0xFFFFFFFFull) Fail(TDbfErrorCode::Write, op, "the table is full");
    PrepareWrite(op);
    // The records (with the end mark after them) first, the count after: a crash between
    // the two leaves whole records that the next opening counts.
    std::vector<char> out(records);
    out.push_back(EndMark);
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
    FRec = FCount - 1;
    FEof = false;
    FBof = false;
}

void TDbfTable::AppendRec()
{
    Guarded([&] {
        RequireOpen("AppendRec");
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
        RequireRecord(op);
        PrepareWrite(op);
        const auto rec = static_cast<uint32_t>(FRec);
        std::vector<char> image(FBuffer);
        image[0] = Rec(rec)[0];
        WriteAt(op, image.data(), image.size(), FHeader.size() + static_cast<uint64_t>(rec) * static_cast<uint64_t>(FRecLen));
        // Each tag loses the record's old key before it takes the new one.
        std::vector<size_t> oldPos;
        for (auto &ix : FIndexes) {
            Flush(ix);
            oldPos.push_back(Locate(ix, rec));
        }
        std::memcpy(FData.data() + static_cast<size_t>(rec) * static_cast<size_t>(FRecLen), image.data(), image.size());
        for (size_t i = 0; i < FIndexes.size(); ++i) {
            auto &ix = FIndexes[i];
            ix.Order.erase(ix.Order.begin() + static_cast<std::ptrdiff_t>(oldPos[i]));
            MakeKey(ix, rec, ix.Keys.data() + static_cast<size_t>(rec) * static_cast<size_t>(ix.KeyLen));
            ix.Pending.push_back(rec);
            Flush(ix);
        }
        FBuffer = image;
        Changed();
    });
}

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

void TDbfTable::ReplaceFile(const char *op, const std::vector<char> &content, const std::function<void()> &takeOver)
{
    // The new table is written whole beside the old, made durable, locked, and renamed over
    // it: whatever stops the program, the file is the old table or the new one.
    const std::string work = WorkFileName(FPath);
    struct stat st{};
    const bool known = ::fstat(FFd, &st) == 0;
    const mode_t mode = st.st_mode & 07777;
    // Written and made durable under its own descriptor, which is left to rename.
    const int fd = WriteWorkFile(work, content.data(), content.size(), known ? &mode : nullptr);
    if (fd < 0) Fail(TDbfErrorCode::Write, op, WorkFileError(work, errno));
    if (::rename(work.c_str(), FPath.c_str()) != 0) {
        const int err = errno;
        // Removed while still held: nobody else's file of that name goes.
        ::unlink(work.c_str());
        ::close(fd);
        Fail(TDbfErrorCode::Write, op, std::strerror(err));
    }
    ::close(FFd);
    FFd = fd;
    // The table holds what its file holds before the folder is made durable, whose failure
    // is then reported over a table that is whole (a later append goes after the new records).
    takeOver();
    SyncFolder(FolderOf(FPath));
}

void TDbfTable::Zap()
{
    Guarded([&] {
        const char *op = "Zap";
        RequireOpen(op);
        PrepareWrite(op);
        std::vector<char> content(FHeader);
        Put32(&content[HdrCount], 0);
        content.push_back(EndMark);
        ReplaceFile(op, content, [&] {
            Put32(&FHeader[HdrCount], 0);
            FCount = 0;
            FData.clear();
            for (auto &ix : FIndexes) RebuildIndex(ix);
            SetEof(0);
            FBof = false;
            Changed();
        });
    });
}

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
        ReplaceFile(op, content, [&] {
            Put32(&FHeader[HdrCount], count);
            FData = std::move(kept);
            FCount = count;
            for (auto &ix : FIndexes) RebuildIndex(ix);
            First();
        });
    });
}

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
        AddRecords(op, records, static_cast<uint32_t>(read.Records.size()));
        result.Appended = static_cast<int>(read.Records.size());
        if (result.Appended > 0)
            std::memcpy(FBuffer.data(), Rec(static_cast<uint32_t>(FRec)), static_cast<size_t>(FRecLen));
        Changed();
    });
    return result;
}

