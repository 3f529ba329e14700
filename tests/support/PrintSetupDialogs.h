// Driving Qt's own print dialog from a test as a user would, inside the message loop that
// shows it: waiting for it (and its message boxes) to come up, reading its controls, and the
// PDF files a print leaves.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "A_Funcs.h"
#include "C_BellCard.h"

// Runs Act on the next modal dialog of kind T (over Under, or over anything when Under is
// null) once it is up, inside the message loop that shows it. One that never comes fails the
// test; one Act leaves open is closed, so that nothing waits for a person.
template <class T>
inline void WhenShown(std::function<void(T &)> Act, QWidget *Under = nullptr)
{
    auto tries = std::make_shared<int>(0);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [Act = std::move(Act), Under, tries, poll] {
        auto *dlg = qobject_cast<T *>(QApplication::activeModalWidget());
        if (dlg == nullptr || dlg == Under) {
            if (++*tries > 500) {
                ADD_FAILURE() << "the dialog expected did not open";
                *poll = nullptr;
                return;
            }
            QTimer::singleShot(10, *poll);
            return;
        }
        Act(*dlg);
        if (dlg->isVisible()) {
            ADD_FAILURE() << dlg->objectName().toStdString() << " was left open";
            dlg->reject();
        }
        *poll = nullptr;
    };
    QTimer::singleShot(0, *poll);
}

// The caption of the print dialog's accepting button.
inline QString AcceptCaption(QDialog &Setup)
{
    auto *buttons = Setup.findChild<QDialogButtonBox *>();
    QPushButton *ok = buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
    return ok ? ok->text() : QStringLiteral("(none)");
}

template <class T>
inline QString ChildText(QWidget &W, const char *Name)
{
    auto *child = W.findChild<T *>(QString::fromLatin1(Name));
    return child ? child->text() : QStringLiteral("(no %1)").arg(QString::fromLatin1(Name));
}

// The pages of a PDF file as a PDF reader counts them, -1 when it is not a PDF it can read.
inline int PdfPages(const QString &File)
{
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {File});
    if (!info.waitForFinished(30000) || info.exitStatus() != QProcess::NormalExit || info.exitCode() != 0) {
        ADD_FAILURE() << "pdfinfo could not read " << File.toStdString() << " (is poppler-utils installed?)";
        return -1;
    }
    for (const QString &line : QString::fromLocal8Bit(info.readAllStandardOutput()).split(u'\n'))
        if (line.startsWith(QStringLiteral("Pages:"))) return line.mid(6).trimmed().toInt();
    return -1;
}

// The method on the first card, built.
inline void BuildMethod(int Bells, const char *Name, const char *Notation)
{
    TBellStore &store = *Cards[1]->Store;
    store.Bells = Bells;
    store.Name = Name;
    store.Notation = Notation;
    store.Build();
}

// Answers, while it lives, the message boxes Qt's own dialogs raise (the print dialog's question
// before it overwrites a file): Yes or No as queued, No when nothing is queued; it keeps their
// texts.
class QtBoxAnswers {
public:
    std::deque<bool> Answers;
    std::vector<QString> Texts;

    QtBoxAnswers()
    {
        QObject::connect(&Poll, &QTimer::timeout, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible()) return;
            Texts.push_back(box->text());
            const bool yes = !Answers.empty() && Answers.front();
            if (!Answers.empty()) Answers.pop_front();
            if (QAbstractButton *b = box->button(yes ? QMessageBox::Yes : QMessageBox::No)) b->click();
            else box->reject();
        });
        Poll.start(10);
    }

private:
    QTimer Poll;
};

inline QByteArray FileBytes(const QString &File)
{
    QFile f(File);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
