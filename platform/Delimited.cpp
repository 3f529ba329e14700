#include "Delimited.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char CtrlZ = 26;

// The plain form of each byte 0x80 to 0x9F of Windows text, which Latin-1 lacks.
constexpr const char *WindowsRow[32] = {
    "EUR", // 80 euro sign
    "?",   // 81 unused
    "'",   // 82 single low quotation mark
    "f",   // 83 f with hook
    "\"",  // 84 double low quotation mark
    "...", // 85 ellipsis
    "+",   // 86 dagger
    "+",   // 87 double dagger
    "^",   // 88 circumflex accent
    "%0",  // 89 per mille sign
    "S",   // 8A S with caron
    "<",   // 8B single left angle quotation mark
    "OE",  // 8C OE ligature
    "?",   // 8D unused
    "Z",   // 8E Z with caron
    "?",   // 8F unused
    "?",   // 90 unused
    "'",   // 91 left single quotation mark
    "'",   // 92 right single quotation mark
    "\"",  // 93 left double quotation mark
    "\"",  // 94 right double quotation mark
    "*",   // 95 bullet
    "-",   // 96 en dash
    "-",   // 97 em dash
    "~",   // 98 small tilde
    "TM",  // 99 trade mark sign
    "s",   // 9A s with caron
    ">",   // 9B single right angle quotation mark
    "oe",  // 9C oe ligature
    "?",   // 9D unused
    "z",   // 9E z with caron
    "Y",   // 9F Y with diaeresis
};

// The character each byte 0x80 to 0x9F of Windows text stands for (0 for the unused ones),
// so that a UTF-8 file's signs get the same plain forms.
constexpr char32_t WindowsRowCodes[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// The character of the UTF-8 sequence at s[i], moving i past it; -1 for a byte that starts no
// well-formed sequence (an overlong form, a surrogate, a sequence cut short...), moving past
// that byte alone.
long DecodeUtf8(std::string_view s, size_t &i)
{
    const auto lead = static_cast<unsigned char>(s[i]);
    size_t length = 1;
    long code = lead, least = 0;
    if (lead < 0x80) {
        ++i;
        return code;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, least = 0x10000;
    } else {
        ++i;
        return -1;
    }
    if (s.size() - i < length) {
        ++i;
        return -1;
    }
    for (size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return -1;
        }
        code = (code << 6) | (b & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        ++i;
        return -1;
    }
    i += length;
    return code;
}

// Whether a line is UTF-8 rather than Windows text: valid UTF-8 throughout, with at least one
// character beyond ASCII (a line of ASCII reads the same either way). Windows text with a
// letter in it is almost never valid UTF-8, so each line is told by itself: one line pasted
// from an old file into a new one garbles neither.
bool IsUtf8(std::string_view line)
{
    bool beyondAscii = false;
    for (size_t i = 0; i < line.size();) {
        const long code = DecodeUtf8(line, i);
        if (code < 0) return false;
        if (code >= 0x80) beyondAscii = true;
    }
    return beyondAscii;
}

// Adds the Latin-1 form of a character other than ASCII: itself where Latin-1 holds it as a
// letter or sign, a Windows sign's plain form, else ?.
void AddCharacter(std::string &value, long code)
{
    if (code >= 0xA0 && code <= 0xFF) {
        value += static_cast<char>(code);
        return;
    }
    for (size_t k = 0; k < 32; ++k)
        if (code > 0 && WindowsRowCodes[k] == static_cast<char32_t>(code)) {
            value += WindowsRow[k];
            return;
        }
    value += '?';
}

// Adds the character at line[i], not ASCII, moving i past it.
void AddHighCharacter(std::string &value, std::string_view line, size_t &i, bool utf8)
{
    if (utf8) {
        AddCharacter(value, DecodeUtf8(line, i));
        return;
    }
    const auto b = static_cast<unsigned char>(line[i++]);
    if (b <= 0x9F) value += WindowsRow[b - 0x80];
    else value += static_cast<char>(b);
}

// Blanks and tabs at the end of a value are trimmed by the imports: they are no text lost.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool HasNonBlank(std::string_view s)
{
    for (char c : s)
        if (!IsBlank(c)) return true;
    return false;
}

std::string_view RightTrimmed(std::string_view s)
{
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// The length in bytes of a line's first 2048 characters.
size_t LimitOf(std::string_view line, bool utf8)
{
    if (!utf8) return std::min(line.size(), DelimitedLineLimit);
    size_t i = 0;
    for (size_t n = 0; n < DelimitedLineLimit && i < line.size(); ++n) DecodeUtf8(line, i);
    return i;
}

// Splits one line (without its end) into the columns; returns the columns whose value lost
// text to its width.
uint64_t SplitLine(std::string_view line, const std::vector<int> &widths, bool utf8, std::vector<std::string> &values)
{
    values.assign(widths.size(), std::string());
    size_t column = 0;
    std::string value;
    bool leading = true;
    int quote = 0; // 0 no quote yet, 1 inside the first pair, 2 after it
    uint64_t cut = 0;

    auto finish = [&]() {
        if (column < widths.size()) {
            const auto width = static_cast<size_t>(widths[column] < 0 ? 0 : widths[column]);
            if (value.size() > width) {
                if (HasNonBlank(std::string_view(value).substr(width))) cut |= DelimitedColumnBit(column);
                value.resize(width);
            }
            values[column] = value;
        }
        ++column;
        value.clear();
        leading = true;
        quote = 0;
    };

    for (size_t i = 0; i < line.size();) {
        const char c = line[i];
        if (static_cast<unsigned char>(c) >= 0x80) {
            // No delimiter: a byte of UTF-8 beyond ASCII is never an ASCII byte.
            if (quote != 1) leading = false;
            AddHighCharacter(value, line, i, utf8);
            continue;
        }
        ++i;
        if (quote == 1) {
            if (c == '"') quote = 2;
            else value += c;
        } else if (c == ',') {
            finish();
        } else if (c == '"') {
            if (quote == 0) quote = 1;
            leading = false;
        } else if (leading && (c == ' ' || c == '\t')) {
            // blanks before the value are not part of it
        } else {
            leading = false;
            value += c;
        }
    }
    finish();
    return cut;
}

} // namespace

TDelimitedRead ReadDelimited(std::string_view data, const std::vector<int> &widths)
{
    TDelimitedRead out;
    if (data.starts_with(ByteOrderMark)) {
        data.remove_prefix(ByteOrderMark.size());
        out.Utf8 = true;
    }
    std::vector<std::string> values, whole;
    size_t i = 0;
    const size_t n = data.size();
    int lineNo = 1;
    while (i < n) {
        if (data[i] == CtrlZ) break; // the end mark at the start of a line ends the data
        const size_t start = i;
        const int thisLine = lineNo;
        while (i < n && data[i] != '\n' && data[i] != '\r' && data[i] != CtrlZ) ++i;
        std::string_view line = data.substr(start, i - start);
        if (i < n) {
            // A CR LF pair is one line end; a lone CR ends the line and keeps what follows.
            // A Ctrl+Z inside a line ends the record but not the file's line.
            if (data[i] == '\r' && i + 1 < n && data[i + 1] == '\n') i += 2;
            else ++i;
            if (data[i - 1] != CtrlZ) ++lineNo;
        }
        if (line.empty()) continue;
        // Each line is told by itself, from the whole of it; the limit then counts its
        // characters in that kind of text.
        const bool utf8 = IsUtf8(line);
        if (utf8) out.Utf8 = true;
        uint64_t cut = 0;
        const size_t limit = LimitOf(line, utf8);
        if (line.size() > limit && HasNonBlank(line.substr(limit))) {
            // The columns that the limit shortens are those that differ from the whole line's.
            cut |= SplitLine(line, widths, utf8, whole);
            line = line.substr(0, limit);
            cut |= SplitLine(line, widths, utf8, values);
            for (size_t k = 0; k < values.size(); ++k)
                if (RightTrimmed(values[k]) != RightTrimmed(whole[k])) cut |= DelimitedColumnBit(k);
        } else {
            line = line.substr(0, limit);
            cut = SplitLine(line, widths, utf8, values);
        }
        out.Records.push_back(values);
        out.LineNumbers.push_back(thisLine);
        out.CutColumns.push_back(cut);
    }
    return out;
}

TDelimitedRead ReadDelimitedFile(const std::string &path, const std::vector<int> &widths)
{
    TDelimitedRead failed;
    failed.Opened = false;
    // A named pipe would hold open() until a writer came, and a device may never end: only a
    // regular file is opened, and never so as to wait. The file is looked at again once open,
    // in case another took its name in between.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        failed.Error = std::strerror(errno);
        return failed;
    }
    if (!S_ISREG(st.st_mode)) {
        failed.Error = "not a regular file";
        return failed;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        failed.Error = std::strerror(errno);
        return failed;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        failed.Error = "not a regular file";
        ::close(fd);
        return failed;
    }
    std::string data;
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            failed.Error = std::strerror(errno);
            ::close(fd);
            return failed;
        }
        if (got == 0) break;
        data.append(chunk, static_cast<size_t>(got));
    }
    ::close(fd);
    return ReadDelimited(data, widths);
}
