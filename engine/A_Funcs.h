// Application-wide constants and functions: bell and notation symbols, the row type,
// and the check that every place notation passes before it enters a method store.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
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

namespace detail {
struct NotationCodeTable {
    std::array<uint8_t, 256> code{};
    constexpr NotationCodeTable()
    {
        for (int i = 0; NotationChars[i] != '\0'; ++i) code[static_cast<uint8_t>(NotationChars[i])] = static_cast<uint8_t>(i + 1);
        code[static_cast<uint8_t>('O')] = 10; // "O" is read as 10ths place
        code[static_cast<uint8_t>('X')] = CodeCross;
    }
};
inline constexpr NotationCodeTable NotationCodes{};
} // namespace detail

// The code of a notation symbol after "O" is read as 10ths place and "X" as a cross;
// 0 for a character that is no notation symbol. The character must already be upper case.
inline int NotationCode(char c)
{
    return detail::NotationCodes.code[static_cast<uint8_t>(c)];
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

// The notation upper-cased with a separator put in front and at the end unless already there,
// so that the first and last change are read like any other; written into S (a buffer the
// caller reuses). Returns 1 when a separator was put in front, else 0.
size_t FrameNotation(const std::string &Text, std::string &S);

// Msg becomes empty when PN is a valid place notation on Bells bells, otherwise the
// message to show the user.
void CheckPlaceNotation(const std::string &PN, int Bells, std::string &Msg);

// Help. HelpFile is the path of Orvane3's help file, set by the help command "OPEN" at the
// main window's first activation, or "NONE" when no help can be shown at all; empty before.
// HelpCommand takes the action "OPEN" (File the full path of the help file), "SHOW" (File the
// HelpFile variable, Topic empty for the start page or a page name such as "options.htm") or
// "CLOSE" (every help window closed); any other action does nothing. It is defined apart from
// the rest of this module (A_Funcs_Help.cpp, library engine_help) because it needs the windows.
extern std::string HelpFile;
void HelpCommand(const std::string &Action, const std::string &File, const std::string &Topic);
// The same command for a program that keeps its own help state (Tandrel): State stands in for
// HelpFile, and MissingMsg is the message for a help file that is not there.
void HelpCommand(const std::string &Action, const std::string &File, const std::string &Topic,
                 std::string &State, const std::string &MissingMsg);

// The card system: the five method cards and the state that the main window, the dialogs and
// the views share. The main window makes the objects at its creation and keeps them until the
// program ends. Defined with the cards (A_Funcs_Cards.cpp, library engine_cards); HelpFile,
// which belongs here too, is defined with the help command.
class TBellCard;
class TBellOptions;
class TBellFCH;
class TBellRolls;
class TStatusLine;

inline constexpr int MaxCards = 5;
extern std::array<std::unique_ptr<TBellCard>, MaxCards + 1> Cards; // cards 1 to 5; entry 0 unused
extern int CurrentCard; // 0 to 5; 0 exactly while no card is in use
extern int SecondCard;  // 0 to 5: the card the inter-method view compares with; 0 for none
extern std::unique_ptr<TBellOptions> DefaultOptions;
extern std::unique_ptr<TBellFCH> BellFCH;
extern std::unique_ptr<TBellRolls> BellRolls;
extern bool OpenListStale; // the open dialog forgets its remembered method when set
// The main window's status line, where the views write their progress texts (not owned).
// Until the main window sets it the texts go nowhere.
extern TStatusLine *StatusLine;
// Sets the status line's text and shows it at once: no window messages are handled while a
// view draws, so the line would otherwise not change until the drawing is over.
void ShowStatus(const std::string &Text);
// A view's progress text, shown while the guard lives and cleared however the work ends.
class TStatusText {
public:
    explicit TStatusText(const std::string &Text) { ShowStatus(Text); }
    ~TStatusText() { ShowStatus(""); }
    TStatusText(const TStatusText &) = delete;
    TStatusText &operator=(const TStatusText &) = delete;
};
