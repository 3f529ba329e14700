// Text rules shared by every layer: the programs keep single-byte Latin-1 texts, and
// upper-casing (for keys, comparisons and notation) changes the letters a to z only,
// so that accented letters sort and match exactly as the library files expect.
#pragma once

#include <string>

inline char UpperChar(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string UpperCase(std::string s)
{
    for (char &c : s) c = UpperChar(c);
    return s;
}

// Two names (of fields, tags, files) are the same whatever the letter case of a to z.
inline bool SameName(const std::string &A, const std::string &B) { return UpperCase(A) == UpperCase(B); }
