// Typing into a window as a person does, for the window tests.
#pragma once

#include <QString>
#include <QTest>
#include <QWidget>

#include <ostream>

// Texts of the window shown as text when a check fails.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

// Types each character as a key press carrying that text, beyond Latin-1 too (QTest's own
// keyClicks narrows every character to Latin-1 first).
inline void TypeText(QWidget *w, const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.toUpper().unicode();
        const auto key = u < 0x80 ? static_cast<Qt::Key>(u) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, w, key, QString(c), Qt::NoModifier);
    }
}
