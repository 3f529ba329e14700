#include "Messages.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>

namespace Messages {

namespace {

Hook &CurrentHook()
{
    static Hook hook;
    return hook;
}

const char *KindName(Kind K)
{
    switch (K) {
    case Kind::Information: return "information";
    case Kind::Warning: return "warning";
    case Kind::Confirmation: return "confirmation";
    case Kind::Plain: return "message";
    }
    return "message";
}

// Nobody can press a button on the offscreen platform, and without a widget application
// there is no box at all: say what was asked and stop rather than wait for ever.
bool NobodyToAnswer()
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance()) == nullptr) return true;
    return QGuiApplication::platformName() == QLatin1String("offscreen");
}

bool Show(Kind K, const std::string &Text)
{
    if (const Hook &hook = CurrentHook()) return hook(Box{K, Text});

    if (NobodyToAnswer()) {
        std::fprintf(stderr, "A %s box that nobody can answer:\n%s\n", KindName(K), DisplayText(Text).c_str());
        std::fflush(stderr);
        std::abort();
    }

    QMessageBox box;
    box.setWindowTitle(QGuiApplication::applicationDisplayName());
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromLatin1(DisplayText(Text)));
    switch (K) {
    case Kind::Information: box.setIcon(QMessageBox::Information); break;
    case Kind::Warning: box.setIcon(QMessageBox::Warning); break;
    case Kind::Confirmation: box.setIcon(QMessageBox::Question); break;
    case Kind::Plain: box.setIcon(QMessageBox::NoIcon); break;
    }
    if (K == Kind::Confirmation) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    return box.exec() == QMessageBox::Yes;
}

} // namespace

std::string DisplayText(const std::string &Text)
{
    std::string out;
    out.reserve(Text.size());
    for (size_t i = 0; i < Text.size(); ++i) {
        if (Text[i] == '\r') {
            out += '\n';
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

void SetHook(Hook H) { CurrentHook() = std::move(H); }

Catcher::Catcher()
{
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
}

Catcher::~Catcher() { SetHook(nullptr); }

} // namespace Messages
