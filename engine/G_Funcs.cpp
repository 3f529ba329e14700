/*
 * Cuts, trims, pads and formats byte strings with 1-based positions, clipping every count to the
 * text so that no call fails.
 */
#include "G_Funcs.h"

std::string LeftStr(const std::string &S, int N)
{
    if (N <= 0) return {};
    if (static_cast<size_t>(N) >= S.size()) return S;
    return S.substr(0, static_cast<size_t>(N));
}

std::string MidStr(const std::string &S, int Start, int Count)
{
    // A start before the first character counts from the first, and a count past the end stops at
    // the end: MidStr("abc", 2, 10) gives "bc".
    if (Start < 1) Start = 1;
    if (Count <= 0 || static_cast<size_t>(Start) > S.size()) return {};
    return S.substr(static_cast<size_t>(Start - 1), static_cast<size_t>(Count));
}

std::string RightStr(const std::string &S, int N)
{
    if (N <= 0) return {};
    if (static_cast<size_t>(N) >= S.size()) return S;
    return S.substr(S.size() - static_cast<size_t>(N));
}

std::string LTrim(const std::string &S)
{
    const size_t first = S.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : S.substr(first);
}

std::string RTrim(const std::string &S)
{
    const size_t last = S.find_last_not_of(' ');
    return last == std::string::npos ? std::string() : S.substr(0, last + 1);
}

std::string AllTrim(const std::string &S)
{
    return LTrim(RTrim(S));
}

std::string Replicate(char C, int N)
{
    return N <= 0 ? std::string() : std::string(static_cast<size_t>(N), C);
}

std::string Space(int N)
{
    return Replicate(' ', N);
}

std::string PadRight(const std::string &S, int N)
{
    if (N <= 0) return {};
    std::string r = LeftStr(S, N);
    r.resize(static_cast<size_t>(N), ' ');
    return r;
}

std::string NumStr(int N)
{
    return std::to_string(N);
}

std::string StrZero(int N, int W)
{
    if (W <= 0) return {};
    // Zeros go in front and the last W characters are kept: 7 at width 3 is "0007" cut to "007". A
    // number wider than W keeps only its last W digits.
    return RightStr(Replicate('0', W) + NumStr(N), W);
}

std::string CommaNumber(int64_t N)
{
    // Counters are never negative; a negative number keeps its sign in front of the groups.
    const std::string text = std::to_string(N);
    const size_t sign = text[0] == '-' ? 1 : 0;
    std::string out = text.substr(0, sign);
    const size_t len = text.size() - sign;
    for (size_t i = 0; i < len; ++i) {
        // A comma goes before each digit that starts a group of three counted from the right. For
        // 1234567, len is 7 and commas come before i = 1 and i = 4, giving 1,234,567.
        if (i > 0 && (len - i) % 3 == 0) out += ',';
        out += text[sign + i];
    }
    return out;
}

int MinInt(int A, int B)
{
    return B > A ? A : B;
}
