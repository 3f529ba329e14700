#include "Delimited.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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

void AddWindowsChar(std::string &value, char c)
{
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80 && b <= 0x9F) value += WindowsRow[b - 0x80];
    else value += c;
}

bool HasNonBlank(std::string_view s)
{
    for (char c : s)
        if (c != ' ') return true;
    return false;
}

std::string_view RightTrimmed(std::string_view s)
{
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Splits one line (without its end) into the columns; returns the columns whose value lost
// text to its width.
uint64_t SplitLine(std::string_view line, const std::vector<int> &widths, std::vector<std::string> &values)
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

    for (char c : line) {
        if (quote == 1) {
            if (c == '"') quote = 2;
            else AddWindowsChar(value, c);
        } else if (c == ',') {
            finish();
        } else if (c == '"') {
            if (quote == 0) quote = 1;
            leading = false;
        } else if (leading && (c == ' ' || c == '\t')) {
            // blanks before the value are not part of it
        } else {
            leading = false;
            AddWindowsChar(value, c);
        }
    }
    finish();
    return cut;
}

} // namespace

TDelimitedRead ReadDelimited(std::string_view data, const std::vector<int> &widths)
{
    TDelimitedRead out;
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
        uint64_t cut = 0;
        if (line.size() > DelimitedLineLimit && HasNonBlank(line.substr(DelimitedLineLimit))) {
            // The columns that the limit shortens are those that differ from the whole line's.
            cut |= SplitLine(line, widths, whole);
            line = line.substr(0, DelimitedLineLimit);
            cut |= SplitLine(line, widths, values);
            for (size_t k = 0; k < values.size(); ++k)
                if (RightTrimmed(values[k]) != RightTrimmed(whole[k])) cut |= DelimitedColumnBit(k);
        } else {
            if (line.size() > DelimitedLineLimit) line = line.substr(0, DelimitedLineLimit);
            cut = SplitLine(line, widths, values);
        }
        if (cut) out.CutRecords.push_back(out.Records.size());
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
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        failed.Error = std::strerror(errno);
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
