// The comma-delimited text files that the method and calls imports read: one record a line,
// values separated by commas, a value optionally in double quotes. The programs keep Latin-1.
//
// Each line is read either as UTF-8 or as Windows text (code page 1252), told by itself: a
// line that is valid UTF-8 is UTF-8, any other is Windows text (Windows text with letters in
// it is almost never valid UTF-8). So a line pasted from an old file into a new one garbles
// neither it nor the others. A UTF-8 byte-order mark at the file's start is passed over; it
// does not make a line that is no UTF-8 read as UTF-8. In UTF-8 each letter that Latin-1
// holds is read as that letter (ü, ô, é); in Windows text Latin-1 holds every byte whole but
// for the row 0x80 to 0x9F of signs and letters. Those signs and letters, from either kind of
// line, are read as their usual plain forms (’ as ', “ as ", – and — as -, … as ..., ™ as TM,
// € as EUR, Œ as OE, Š as S and so on), before the value is cut to its column; the five bytes
// of that row that Windows text leaves unused, and any other character of a UTF-8 line (a
// letter such as Ł), are read as ?. So no value holds a byte that a reader of the tables
// would take for another sign. A smart quote is a character of its value, never a delimiter.
//
// Line rules: a line ends at LF, at CR LF, or at a lone CR (which keeps the byte after it);
// a Ctrl+Z (byte 26) at the start of a line ends the data, inside a line it ends the line;
// an empty line gives no record; only the first 2048 characters of a line are read.
// Value rules: blanks and tabs before a value's first other character are skipped; the
// characters between the value's first and second double quote belong to it whatever they
// are, commas included; quotes themselves never do, and only that first pair protects
// commas; a quote never closed takes the rest of the line; trailing blanks and tabs stay
// (the imports trim them, so they never count as text lost to a column's width). Control
// characters other than those line ends reach the values as they are: the imports refuse
// them.
//
// Only a regular file is read: a named pipe or a device is refused before anything is read
// from it (a pipe would wait for a writer, a device such as /dev/zero never ends).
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
    // True when the file began with a UTF-8 byte-order mark or a line of it was read as UTF-8
    // (one beyond ASCII); its other lines may still be Windows text.
    bool Utf8 = false;
    // One entry a record, one value a column, each cut to its column's width (not padded).
    std::vector<std::vector<std::string>> Records;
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
