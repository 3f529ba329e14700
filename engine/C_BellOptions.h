// One set of the user's choices: how the Method Diagram is drawn and printed, which calls a
// card uses, how false course heads are shown, and a few settings of the dialogs. The
// default set is kept in the options table; each card has its own copy.
#pragma once

#include <string>

class TfrmDataMod;

class TBellOptions {
public:
    int Bells = 8;        // 4 to 16: the stage offered for a new method and shown first when opening
    int Treble = 3;       // 1 no line, 2 crossing only, 3 full line, 4 full line and crossing
    int BlueBell1 = 2;    // 0 to 16; 0 none
    int BlueBell2 = 0;    // 0 to 16; 0 none
    int Numbers = 0;      // 0 numbers and lines, 1 dots and lines, 2 framed lines, 3 just lines
    int Size = 1;         // 0 compressed, 1 normal, 2 expanded, 3 fixed
    bool Fit2Screen = true;
    bool ShowTitle = true;
    bool ShowGrid = false;
    bool ShowBob = true;
    bool ShowSingle = false;
    int LeadToShow = 0;   // 0 every lead, k only lead k (not stored)
    bool Colour = true;
    bool GreyNumbers = false;
    bool Continuous = false;
    bool TidyPN = true;
    bool Handstrokes = false;
    int Copies = 1;       // 1 to 99 (not stored)
    int PrintPoster = 0;  // 0 off, else 2, 3 or 4 columns a page
    bool PrintColour = true;
    std::string PrintOrient = "Portrait";
    std::string BobCallRef;    // not stored
    std::string BobLines;      // not stored
    std::string SingleCallRef; // not stored
    std::string SingleLines;   // not stored
    bool OddFCH = true;
    bool SplitTenorFCH = true;
    bool OV2Notation = false;
    bool SaveOpenPos = true;
    bool CheckMyLib = false;

    // Reads the default set from the options table; keys are matched exactly, a later record
    // wins, and a numeric field whose stored value is no whole number in its range takes its
    // default.
    void Load(TfrmDataMod &data);
    // Replaces the options table with one of the 24 stored keys, in their fixed order, built
    // beside it and put in its place whole.
    void Save(TfrmDataMod &data) const;

    static bool StrToBool(const std::string &S);
    static std::string BoolToStr(bool B);

    // The stored keys in the order they are written, and each one's value as stored text.
    static const char *const StoredKeys[24];
    std::string StoredText(const std::string &key) const;
    // Sets the field of a stored key from its text; false when the key is not one of the 24
    // (nothing changes) or the text is no valid number for it (the field takes its default).
    bool SetStored(const std::string &key, const std::string &value);
};
