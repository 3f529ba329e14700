// The comma-delimited text files that the method and calls imports read: one record a line,
// values separated by commas, a value optionally in double quotes. The files are Windows text
// (code page 1252): the programs keep Latin-1, which Windows text holds whole but for its row
// 0x80 to 0x9F of signs and letters. Each of those is read as its usual plain form (’ as ',
// “ as ", – and — as -, … as ..., ™ as TM, € as EUR, Œ as OE, Š as S and so on), before the
// value is cut to its column; the five bytes of that row that Windows text leaves unused are
// read as ?. So no value holds a byte that a reader of the tables would take for another sign.
// A smart quote is a character of its value, never a delimiter.
//
// Line rules: a line ends at LF, at CR LF, or at a lone CR (which keeps the byte after it);
// a Ctrl+Z (byte 26) at the start of a line ends the data, inside a line it ends the line;
// an empty line gives no record; only the first 2048 characters of a line are read.
// Value rules: blanks and tabs before a value's first other character are skipped; the
// characters between the value's first and second double quote belong to it whatever they
// are, commas included; quotes themselves never do, and only that first pair protects
// commas; a quote never closed takes the rest of the line; trailing blanks stay.
#pragma once

#include <cstdint>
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
    std::vector<size_t> CutRecords;
    // For each record: the number of its line in the file (1 for the first; a line ends at
    // LF, CR LF or a lone CR), and which of its values lost text, bit i for column i (bit 63
    // for that column and every later one). An import decides by the column whether a value
    // cut short is still the one the file meant.
    std::vector<int> LineNumbers;
    std::vector<uint64_t> CutColumns;
};

// The bit of CutColumns for a column.
inline uint64_t DelimitedColumnBit(size_t column) { return uint64_t{1} << (column < 63 ? column : 63); }

TDelimitedRead ReadDelimited(std::string_view data, const std::vector<int> &widths);
TDelimitedRead ReadDelimitedFile(const std::string &path, const std::vector<int> &widths);
