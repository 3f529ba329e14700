// Small text and number helpers for fixed-width keys, table fields and counters.
// Texts are byte strings, one character a byte; a "blank" is the space character only.
// None of them fails: every count out of range gives a defined result.
#pragma once

#include <cstdint>
#include <string>

std::string LeftStr(const std::string &S, int N);
std::string MidStr(const std::string &S, int Start, int Count);
std::string RightStr(const std::string &S, int N);
std::string LTrim(const std::string &S);
std::string RTrim(const std::string &S);
std::string AllTrim(const std::string &S);
std::string Replicate(char C, int N);
std::string Space(int N);
std::string PadRight(const std::string &S, int N);
std::string NumStr(int N);
std::string StrZero(int N, int W);
// Counters can pass 2^31 - 1, so the groups are made of a 64-bit number.
std::string CommaNumber(int64_t N);
int MinInt(int A, int B);
