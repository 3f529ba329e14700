// Application-wide constants and functions: bell and notation symbols, the row type,
// and the check that every place notation passes before it enters a method store.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// Bell k, and place k, is written as the k-th character: 0 is 10, E 11, T 12, A 13 ... D 16.
inline constexpr char BellChars[] = "1234567890ETABCD";
// A symbol's position here is its code: 1 to 16 a place, 17 the cross, 18 the separator,
// 19 the "L" that begins "LE" or "LH".
inline constexpr char NotationChars[] = "1234567890ETABCD-.L";

inline constexpr int MaxBells = 16;
inline constexpr int MaxChanges = 100;
inline constexpr int MaxRows = 2000;

inline constexpr int CodeCross = 17;
inline constexpr int CodeSeparator = 18;
inline constexpr int CodeLeadEnd = 19;

// The code of a notation symbol after "O" is read as 10ths place and "X" as a cross;
// 0 for a character that is no notation symbol. The character must already be upper case.
inline int NotationCode(char c)
{
    if (c == 'O') c = '0';
    else if (c == 'X') c = '-';
    for (int i = 0; NotationChars[i] != '\0'; ++i)
        if (NotationChars[i] == c) return i + 1;
    return 0;
}

// The bell in each place 1 to 16 (entries above the stage mean nothing). Indexed from 1,
// as ringers number places; kept as 16 bytes so that a whole row moves as one value.
struct Row {
    std::array<int8_t, MaxBells> b{};

    int8_t &operator[](int place) { return b[static_cast<size_t>(place - 1)]; }
    int8_t operator[](int place) const { return b[static_cast<size_t>(place - 1)]; }
    bool operator==(const Row &) const = default;

    static Row Rounds()
    {
        Row r;
        for (int p = 1; p <= MaxBells; ++p) r[p] = static_cast<int8_t>(p);
        return r;
    }
};

// Msg becomes empty when PN is a valid place notation on Bells bells, otherwise the
// message to show the user.
void CheckPlaceNotation(const std::string &PN, int Bells, std::string &Msg);
