/*
 * Checks place notation before it enters a method store. CheckPlaceNotation has FrameNotation
 * upper-case the text and put separators around it, then reads it once from left to right, turning
 * each character into a code with NotationCode and counting finished changes as it goes. The first
 * fault ends the check with a message that repeats the notation and marks it up to the bad
 * character. The change count is held to MaxChanges after each symbol. A notation with no changes
 * gets the same message as an empty one.
 */
#include "A_Funcs.h"

#include "Text.h"

namespace {

const char *const NoNotationMsg = "No Place Notation Entered.";
const char *const TooManyMsg = "There are too many rows in a Lead.\r\rOnly 100 rows are allowed.";

std::string FaultMsg(const std::string &PN, size_t markedLength)
{
    if (markedLength > PN.size()) markedLength = PN.size();
    return "Error in the Place Notation:\r\r" + PN + "\r\rError at:\r\r" + PN.substr(0, markedLength) +
           " <--";
}

bool IsPlace(int code) { return code >= 1 && code <= MaxBells; }

} // namespace

size_t FrameNotation(const std::string &Text, std::string &S)
{
    S.clear();
    S.reserve(Text.size() + 2);
    // A leading "." is added only when the text lacks one, so "x16" becomes ".X16." with offset 1,
    // while ".x16" becomes ".X16." with offset 0.
    const size_t offset = Text.empty() || Text.front() != '.' ? 1 : 0;
    if (offset) S.push_back('.');
    for (char c : Text) S.push_back(UpperChar(c));
    // Empty Text already got its leading ".", so S is never empty here.
    if (S.back() != '.') S.push_back('.');
    return offset;
}

void CheckPlaceNotation(const std::string &PN, int Bells, std::string &Msg)
{
    if (PN.empty()) {
        Msg = NoNotationMsg;
        return;
    }
    // The buffer is reused across calls on the same thread, so repeated checks keep its capacity.
    thread_local std::string S;
    const size_t offset = FrameNotation(PN, S);

    // i is an index into S; the text marked for the user runs to the same character of PN.
    auto faultAt = [&](size_t i) { Msg = FaultMsg(PN, i + 1 - offset); };

    // S always starts with a separator, so reading begins at index 1 as if just past a separator.
    int prev = CodeSeparator;
    int count = 0; // changes finished so far
    size_t i = 1;
    while (i < S.size()) {
        const char ch = S[i];
        if (ch == ' ') {
            ++i;
            continue;
        }
        const int code = NotationCode(ch);
        if (code == 0) {
            faultAt(i);
            return;
        }
        if (IsPlace(code)) {
            if (code > Bells) {
                faultAt(i);
                return;
            }
            // Places within one change must rise by an odd step: "14" passes, while "13" and "41"
            // fault at their second place.
            if (IsPlace(prev) && (code <= prev || (code - prev) % 2 == 0)) {
                faultAt(i);
                return;
            }
            // A place after a cross closes the cross's change. Likewise a cross closes the change
            // before it, and a separator closes the current change, so the framing "." finishes
            // the last one.
            if (prev == CodeCross) ++count;
            prev = code;
            ++i;
        } else if (code == CodeCross) {
            if (IsPlace(prev) || prev == CodeCross) ++count;
            if (Bells % 2 != 0) {
                faultAt(i);
                return;
            }
            prev = CodeCross;
            ++i;
        } else if (code == CodeSeparator) {
            if (prev == CodeSeparator) {
                faultAt(i);
                return;
            }
            ++count;
            prev = CodeSeparator;
            ++i;
        } else { // "L": the half lead is mirrored about its last change
            // Worked example: ".-16-16-16 LE 12." counts 6 before "L", becomes 11 when mirrored,
            // and the lead-end change is finished by the final "." for 12.
            if (prev != CodeSeparator) ++count;
            const size_t next = i + 1; // S ends in ".", so there is always a next character
            if (next >= S.size() || (S[next] != 'E' && S[next] != 'H')) {
                faultAt(next < S.size() ? next : S.size() - 1);
                return;
            }
            if (count > 0) count = 2 * count - 1;
            prev = CodeLeadEnd;
            // Pass over what follows up to the lead-end change ("O" and "X" count as in the parser).
            i = next + 1;
            while (i < S.size()) {
                const int c = NotationCode(S[i]);
                if (IsPlace(c) || c == CodeCross) break;
                ++i;
            }
            // An "LE" or "LH" with no place or cross after it has no lead-end change.
            if (i >= S.size()) {
                faultAt(S.size() - 1);
                return;
            }
        }
        if (count > MaxChanges) {
            Msg = TooManyMsg;
            return;
        }
    }
    // Text of only spaces or separators, such as "  ", reaches here with count 0.
    Msg = count == 0 ? NoNotationMsg : "";
}
