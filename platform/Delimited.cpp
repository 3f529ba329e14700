#include "Delimited.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr char CtrlZ = 26;

bool HasNonBlank(std::string_view s)
{
    for (char c : s)
        if (c != ' ') return true;
    return false;
}

// Splits one line (without its end) into the columns; returns whether a value lost text.
bool SplitLine(std::string_view line, const std::vector<int> &widths, std::vector<std::string> &values)
{
    values.assign(widths.size(), std::string());
    size_t column = 0;
    std::string value;
    bool leading = true;
    int quote = 0; // 0 no quote yet, 1 inside the first pair, 2 after it
    bool cut = false;

    auto finish = [&]() {
        if (column < widths.size()) {
            const auto width = static_cast<size_t>(widths[column] < 0 ? 0 : widths[column]);
            if (value.size() > width) {
                if (HasNonBlank(std::string_view(value).substr(width))) cut = true;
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
    std::vector<std::string> values;
    size_t i = 0;
    const size_t n = data.size();
    while (i < n) {
        if (data[i] == CtrlZ) break; // the end mark at the start of a line ends the data
        const size_t start = i;
        while (i < n && data[i] != '\n' && data[i] != '\r' && data[i] != CtrlZ) ++i;
        std::string_view line = data.substr(start, i - start);
        if (i < n) {
            // A CR LF pair is one line end; a lone CR ends the line and keeps what follows.
            if (data[i] == '\r' && i + 1 < n && data[i + 1] == '\n') i += 2;
            else ++i;
        }
        if (line.empty()) continue;
        bool cut = false;
        if (line.size() > DelimitedLineLimit) {
            cut = HasNonBlank(line.substr(DelimitedLineLimit));
            line = line.substr(0, DelimitedLineLimit);
        }
        if (SplitLine(line, widths, values)) cut = true;
        if (cut) out.CutRecords.push_back(out.Records.size());
        out.Records.push_back(values);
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
