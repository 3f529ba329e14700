// What the three parts of the table layer share inside it (the file, the tags, the cursor):
// the constants of the dBase IV layout, the byte order of its numbers, and the error halt.
// Not for use outside platform/Dbf*.cpp.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "DbfTable.h"

namespace DbfLayout {

constexpr unsigned char DbaseIV = 0x03;
constexpr unsigned char LanguageCodePage850 = 0x02;
constexpr char FieldEnd = 0x0D;
constexpr char EndMark = 0x1A;
constexpr int MaxKey = 100;
constexpr int MaxFields = 255;
constexpr int MaxWidth = 254;

// Header offsets.
constexpr size_t HdrDate = 1, HdrCount = 4, HdrLength = 8, HdrRecLen = 10, HdrIndexFlag = 28, HdrLanguage = 29;
// Field descriptor offsets.
constexpr size_t FdType = 11, FdWidth = 16, FdDecimals = 17, FdIndexFlag = 31;

inline uint16_t Get16(const char *p)
{
    return static_cast<uint16_t>(static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8));
}

inline uint32_t Get32(const char *p)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}

inline void Put16(char *p, uint16_t v)
{
    p[0] = static_cast<char>(v & 0xFF);
    p[1] = static_cast<char>(v >> 8);
}

inline void Put32(char *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline std::string Hex(unsigned v)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", v & 0xFFu);
    return buf;
}

// The error halt (TDbfTable::SetErrorHalt).
extern bool HaltOn;

// An operation under the error halt: with the halt on, a table error goes on up; with it
// off, the operation does nothing more (and gives Fallback).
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
    if (HaltOn) return f();
    try {
        return f();
    } catch (const EDbfError &) {
        return fallback;
    }
}

} // namespace DbfLayout
