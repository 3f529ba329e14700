// The single-copy guard: one running copy of a program per user. A second start finds the
// first by the program's title, asks it to come forward and ends.
//
// The first copy listens on a local socket named by the title and the user id, in a folder
// only that user can write: the user's runtime folder where the session has one, else a folder
// of our own under the temporary folder, made with mode 0700 and checked to be the user's (a
// real folder, not a link) before it is used. Whatever answers there is trusted only when it
// runs as the same user (the socket's peer credentials), and the first copy acts on nothing
// but the one "come forward" request, and only from the same user. A lock file in the same
// folder settles two copies starting at the same moment: whoever holds it looks for a running
// copy and, finding none, starts listening before letting go. A copy of another user, or with
// another temporary folder, answers on a socket of its own: such copies are kept off one
// Library folder by the data module's hold on it, whose lock file names this socket's path
// (ServerPath), so that a later start can still bring the first forward (ForwardTo).
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLocalServer;

class TSingleCopy : public QObject {
public:
    explicit TSingleCopy(const QString &Title, QObject *Parent = nullptr);
    ~TSingleCopy() override;

    // True when this is the only copy (and it now answers later starts); false when a running
    // copy was asked to come forward, and this one should end.
    bool Acquire();

    // The window a later start brings forward: restored, if minimised, to the state it had
    // before (maximised, say), raised and activated, with any dialog it is running in front.
    void SetWindow(QWidget *Window);
    // Told of every come-forward request after the window has been brought forward.
    std::function<void()> OnComeForward;

    // The socket name for a title: the title's letters and digits and the user id.
    static QString ServerName(const QString &Title);
    // The folders, in order, where a copy of this user looks for the first copy and listens:
    // the runtime folder when it is fit, else the guard folders under the temporary folder
    // (a later one only where another user has taken the one before). Nothing is made here.
    static QStringList Folders();
    // True when Path is a real folder (not a link) of this user that no other user can enter.
    static bool IsPrivateFolder(const QString &Path);

    // The full path of the socket this copy answers on (empty before Acquire), for a later
    // start that finds this copy by other means (the Library folder it holds) to come to.
    QString ServerPath() const;
    // Asks the copy answering on that socket path to come forward; false when none answers
    // there (it has ended, or belongs to another user).
    static bool ForwardTo(const QString &Path);

private:
    static bool Ask(const QString &Path);
    static bool SameUser(qintptr Socket);
    void Answer();
    void ComeForward();

    QString name;
    QLocalServer *server = nullptr;
    // A folder made for this run alone, where every guard folder was taken: removed at the end.
    QString ownFolder;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

    QPointer<QWidget> window;
    // The window's state before it was last minimised.
    Qt::WindowStates shownState = Qt::WindowNoState;
};
