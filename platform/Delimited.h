// The comma-delimited text files that the method and calls imports read: one record a line,
// values separated by commas, a value optionally in double quotes. The bytes are the
// programs' own Latin-1 text.
//
// Line rules: a line ends at LF, at CR LF, or at a lone CR (which keeps the byte after it);
// a Ctrl+Z (byte 26) at the start of a line ends the data, inside a line it ends the line;
// an empty line gives no record; only the first 2048 characters of a line are read.
// Value rules: blanks and tabs before a value's first other character are skipped; the
// characters between the value's first and second double quote belong to it whatever they
// are, commas included; quotes themselves never do, and only that first pair protects
// commas; a quote never closed takes the rest of the line; trailing blanks stay.
#pragma once

#include <string>
#include <string_view>
#include <vector>

inline constexpr size_t DelimitedLineLimit = 2048;

struct TDelimitedRead {
    // False when the file could not be read at all; Error then says why.
    bool Opened = true;
    std::string Error;
    // One entry a record, one value a column, each cut to its column's width (not padded).
    std::vector<std::vector<std::string>> Records;
    // Indices into Records of the lines that lost text: a value wider than its column (other
    // than trailing blanks, which the imports trim anyway), or a line past the 2048 limit.
    // An import skips these rather than store a name or notation cut short.
    std::vector<size_t> CutRecords;
};

TDelimitedRead ReadDelimited(std::string_view data, const std::vector<int> &widths);
TDelimitedRead ReadDelimitedFile(const std::string &path, const std::vector<int> &widths);
