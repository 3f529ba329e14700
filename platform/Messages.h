// The one road to every message box of the programs. Texts come in as the programs keep
// them: single-byte Latin-1 with "\r" for a line break; a box shows them as plain text, never
// rich text, so a method name with "<" in it shows as typed.
//
// Every box belongs to the modal dialog that runs (else the main window): it is modal, stays in
// front of that window under any window manager, and stays on top with a dialog that does.
//
// Tests install a hook (or a Messages::Catcher) that answers the boxes instead of a person.
// A box that nobody can answer (no hook, and no screen or the offscreen platform) ends the
// program with the box's text on stderr, so a test that meets an unexpected box fails at once
// instead of hanging until its time runs out.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

class QMessageBox;

namespace Messages {

// The kinds the programs use: information, warning (both OK), the Yes/No confirmation, the
// plain message (OK, no icon), the "Program halted." box of a table error (OK), and the
// choice among named buttons.
enum class Kind { Information, Warning, Confirmation, Plain, Halted, Choice };

struct Box {
    Kind kind;
    std::string text;    // as the program gave it, "\r" line breaks and all
    std::string title;   // a choice's title; empty for the others
    std::string buttons; // a choice's captions, separated by blanks
};

// Answers a box in place of the person: true means Yes. Only a confirmation reads it.
using Hook = std::function<bool(const Box &)>;

void Information(const std::string &Text);
void Warning(const std::string &Text);
void Message(const std::string &Text);
// True when the answer is Yes.
bool Confirm(const std::string &Text);
// A table error that ends the program: the box titled "Program halted.".
void Halted(const std::string &Text);
// A question with one button per blank-separated caption of Buttons ("Main Personal Cancel");
// the answer is the upper-cased first letter of the caption pressed. The box has no other way
// to close.
char Choice(const std::string &Title, const std::string &Text, const std::string &Buttons);

// The text as the box shows it: every "\r" (and a "\r\n" pair) becomes one line break.
std::string DisplayText(const std::string &Text);

// An empty hook puts the boxes back on the screen.
void SetHook(Hook H);

// For tests of the boxes themselves: while a watcher is set (and no hook), every box is made
// and shown as for a person, also on the offscreen platform, and the watcher is handed each
// box once it runs; it must close the box (press one of its buttons).
using Watcher = std::function<void(QMessageBox &)>;
void SetWatcher(Watcher W);

// For tests: while it lives, every box is recorded instead of shown. Confirmations take the
// answers queued with Answer() in turn; one that finds the queue empty is answered No and
// counted in Unanswered(), which a test should expect to be 0.
class Catcher {
public:
    Catcher();
    ~Catcher();
    Catcher(const Catcher &) = delete;
    Catcher &operator=(const Catcher &) = delete;

    void Answer(bool Yes) { answers.push_back(Yes); }
    // The caption's first letter that the next choice answers with; a choice that finds none
    // queued answers with its last button's and counts as unanswered.
    void AnswerChoice(char Letter) { choices.push_back(Letter); }
    const std::vector<Box> &Boxes() const { return boxes; }
    int Unanswered() const { return unanswered; }
    void Clear() { boxes.clear(); unanswered = 0; }

private:
    std::vector<Box> boxes;
    std::deque<bool> answers;
    std::deque<char> choices;
    int unanswered = 0;
};

} // namespace Messages
