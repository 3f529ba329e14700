/*
 * Every message box goes through one of three function-local statics: a hook answers the plain
 * kinds, a choice hook answers choices, and a watcher is handed each box that really runs. With no
 * hook, a box that nobody can answer aborts with its text on stderr. Otherwise a modal QMessageBox
 * is built, given an owner and run. Catcher installs both hooks for its lifetime, recording each
 * box and taking queued answers, and clears them when it dies.
 */
#include "Messages.h"

#include <QApplication>
#include <QGuiApplication>
#include <QAbstractButton>
#include <QPushButton>
#include <QMessageBox>
#include <QTimer>

#include "WindowOwner.h"

#include <cstdio>
#include <cstdlib>

namespace Messages {

namespace {

// A function-local static exists before its first use, whatever order static objects are
// initialised in; it stays empty until SetHook or a Catcher fills it.
Hook &CurrentHook()
{
    static Hook hook;
    return hook;
}

using ChoiceHook = std::function<char(const Box &)>;
ChoiceHook &CurrentChoiceHook()
{
    static ChoiceHook hook;
    return hook;
}

Watcher &CurrentWatcher()
{
    static Watcher watcher;
    return watcher;
}

// A blank is appended to Buttons so the last word is flushed, and runs of blanks yield no empty
// captions: "Yes  No" gives {"Yes","No"}, and an all-blank string gives none.
std::vector<std::string> Captions(const std::string &Buttons)
{
    std::vector<std::string> out;
    std::string word;
    for (char c : Buttons + " ") {
        if (c != ' ') word += c;
        else if (!word.empty()) {
            out.push_back(word);
            word.clear();
        }
    }
    return out;
}

char FirstLetter(const std::string &Caption)
{
    const char c = Caption.empty() ? ' ' : Caption[0];
    // Only ASCII a to z is raised. A caption that starts with a digit or a Latin-1 accented letter
    // keeps its first byte, and an empty caption gives a blank.
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

const char *KindName(Kind K)
{
    switch (K) {
    case Kind::Information: return "information";
    case Kind::Warning: return "warning";
    case Kind::Confirmation: return "confirmation";
    case Kind::Plain: return "message";
    case Kind::Halted: return "program halted";
    case Kind::Choice: return "choice";
    }
    return "message";
}

// Nobody can press a button on the offscreen platform, and without a widget application
// there is no box at all: say what was asked and stop rather than wait for ever.
bool NobodyToAnswer()
{
    // A watcher overrides only the offscreen check below; without a QApplication there is still no
    // box to show.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()) == nullptr) return true;
    if (CurrentWatcher()) return false;
    return QGuiApplication::platformName() == QLatin1String("offscreen");
}

// A box belongs to the modal dialog that runs, else to the main window: the window manager
// then keeps it in front of that window, also of a dialog that stays on top, and it is modal.
void Own(QMessageBox &Box)
{
    QWidget *owner = WindowOwner::Current();
    Box.setParent(owner, Box.windowFlags());
    Box.setWindowModality(Qt::ApplicationModal);
}

int Run(QMessageBox &Box)
{
    // Set last: the box puts its own flags back as it is filled.
    const QWidget *owner = Box.parentWidget();
    if (owner && owner->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        Box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (const Watcher &watcher = CurrentWatcher())
        QTimer::singleShot(0, &Box, [&Box, watcher] { watcher(Box); });
    return Box.exec();
}

bool Show(Kind K, const std::string &Text)
{
    // The hook is called for every kind, but only Confirm reads its result.
    if (const Hook &hook = CurrentHook()) return hook(Box{K, Text, {}, {}});

    if (NobodyToAnswer()) {
        std::fprintf(stderr, "A %s box that nobody can answer:\n%s\n", KindName(K), DisplayText(Text).c_str());
        std::fflush(stderr);
        std::abort();
    }

    QMessageBox box;
    Own(box);
    box.setWindowTitle(K == Kind::Halted ? QStringLiteral("Program halted.") : QCoreApplication::applicationName());
    box.setTextFormat(Qt::PlainText);
    // fromLatin1 is used because texts arrive as single-byte Latin-1; DisplayText has already
    // turned each "\r" into "\n".
    box.setText(QString::fromLatin1(DisplayText(Text)));
    switch (K) {
    case Kind::Information: box.setIcon(QMessageBox::Information); break;
    case Kind::Warning: box.setIcon(QMessageBox::Warning); break;
    case Kind::Confirmation: box.setIcon(QMessageBox::Question); break;
    case Kind::Plain: box.setIcon(QMessageBox::NoIcon); break;
    case Kind::Halted: box.setIcon(QMessageBox::Critical); break;
    case Kind::Choice: break;
    }
    if (K == Kind::Confirmation) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    // Only a confirmation has a Yes button, so every other kind returns false.
    return Run(box) == QMessageBox::Yes;
}

} // namespace

std::string DisplayText(const std::string &Text)
{
    std::string out;
    out.reserve(Text.size());
    for (size_t i = 0; i < Text.size(); ++i) {
        if (Text[i] == '\r') {
            out += '\n';
            // Swallowing the "\n" after a "\r" makes "a\r\nb" one break, not two; a lone "\n" is
            // copied as it stands.
            if (i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
        } else {
            out += Text[i];
        }
    }
    return out;
}

void Information(const std::string &Text) { Show(Kind::Information, Text); }
void Warning(const std::string &Text) { Show(Kind::Warning, Text); }
void Message(const std::string &Text) { Show(Kind::Plain, Text); }
bool Confirm(const std::string &Text) { return Show(Kind::Confirmation, Text); }
void Halted(const std::string &Text) { Show(Kind::Halted, Text); }

char Choice(const std::string &Title, const std::string &Text, const std::string &Buttons)
{
    const Box asked{Kind::Choice, Text, Title, Buttons};
    if (const ChoiceHook &hook = CurrentChoiceHook()) return hook(asked);
    const auto captions = Captions(Buttons);
    if (NobodyToAnswer()) {
        std::fprintf(stderr, "A choice that nobody can answer:\n%s\n", DisplayText(Text).c_str());
        std::fflush(stderr);
        std::abort();
    }
    QMessageBox box;
    Own(box);
    box.setWindowTitle(QString::fromLatin1(Title));
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromLatin1(DisplayText(Text)));
    box.setIcon(QMessageBox::Question);
    std::vector<QAbstractButton *> pressed;
    for (const auto &caption : captions) pressed.push_back(box.addButton(QString::fromLatin1(caption), QMessageBox::AcceptRole));
    // The only way out is a button: the window's close box and Escape do nothing.
    box.setWindowFlag(Qt::WindowCloseButtonHint, false);
    box.setEscapeButton(static_cast<QAbstractButton *>(nullptr));
    // The box is run again until clickedButton is one of the added buttons, so any other way it
    // ends just reopens it. With duplicate captions the first match wins, and it has the same
    // letter anyway.
    for (;;) {
        Run(box);
        for (size_t i = 0; i < pressed.size(); ++i)
            if (box.clickedButton() == pressed[i]) return FirstLetter(captions[i]);
    }
}

void SetHook(Hook H) { CurrentHook() = std::move(H); }

void SetWatcher(Watcher W) { CurrentWatcher() = std::move(W); }

Catcher::Catcher()
{
    // The lambda captures this, so the Catcher must outlive every box raised while it is
    // installed. Kinds other than a confirmation are recorded and answered false without touching
    // the queue.
    SetHook([this](const Box &b) {
        boxes.push_back(b);
        if (b.kind != Kind::Confirmation) return false;
        if (answers.empty()) {
            ++unanswered;
            return false;
        }
        bool yes = answers.front();
        answers.pop_front();
        return yes;
    });
    CurrentChoiceHook() = [this](const Box &b) {
        boxes.push_back(b);
        if (choices.empty()) {
            ++unanswered;
            const auto captions = Captions(b.buttons);
            // With nothing queued, "Main Personal Cancel" is answered 'C', and no captions at all
            // give a blank.
            return captions.empty() ? ' ' : FirstLetter(captions.back());
        }
        const char letter = choices.front();
        choices.pop_front();
        return letter;
    };
}

Catcher::~Catcher()
{
    // Both hooks are cleared rather than put back as they were, so boxes reach the screen again
    // once any Catcher dies.
    SetHook(nullptr);
    CurrentChoiceHook() = nullptr;
}

} // namespace Messages
