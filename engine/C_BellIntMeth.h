// The Inter-Method Falseness sheet: the Composition Sheet's columns for each lead of the card's
// plain course, with the false course heads that lead gives against the plain course of the
// method on the card SecondCard (which may be the card itself), and no roll-ups. Entries
// always carry the lead of the second method's course, "L3-34256".
#pragma once

#include <string>

class TBellCard;
class TBellStore;
class TCanvas;
class TPicture;

class TBellIntMeth {
public:
    explicit TBellIntMeth(TBellCard *Owner);

    TBellCard *Owner;
    TPicture *Image = nullptr;

    // The one line the sheet shows in place of its columns when SecondCard names no card to
    // compare with: not 1 to 5, a card not in use or not built, or one on another stage.
    static inline const std::string NoSecondMethodText =
        "No second method on the same number of bells is chosen: choose Inter-Method Falseness again.";

    // Draws the sheet afresh on the card's picture, under the hourglass, with its progress on
    // the status line. Without a second method to compare with, the picture shows only the
    // one line above.
    void Show();
    // Prints the sheet once per copy, each copy its own job titled with the method's name. A
    // job that cannot begin or finish, or a second method that is no longer there, throws a
    // std::runtime_error; nothing is printed without a second method.
    void Print();

    // The worker: "DRAW" on the picture, any other mode one print job. False when printing and
    // nothing (or not all) could be printed.
    bool Render(const std::string &Mode);
    void DrawHeader(const std::string &Mode, TCanvas &Canvas, const std::string &Line1, const std::string &Line2);

    // The store of SecondCard when it can be compared with this card: a card in use (its page's
    // tab shown; a card without a page, as in a program without a main window, while its
    // method is built) whose built method has this card's number of bells. Otherwise nullptr.
    const TBellStore *SecondStore() const;
};
