#include "SingleCopy.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>
#include <QVariant>

#include <unistd.h>

namespace {

const QByteArray Request = "COME FORWARD\n";
constexpr int ConnectMs = 1000;
constexpr int LockMs = 5000;

} // namespace

TSingleCopy::TSingleCopy(const QString &Title, QObject *Parent) : QObject(Parent), name(ServerName(Title)) {}

TSingleCopy::~TSingleCopy()
{
    if (server) server->close();
}

QString TSingleCopy::ServerName(const QString &Title)
{
    QString safe;
    for (QChar c : Title) safe += (c.isLetterOrNumber() && c.unicode() < 128) ? c : QChar('_');
    return safe + "-" + QString::number(static_cast<qulonglong>(getuid()));
}

bool TSingleCopy::Ask(const QString &Name)
{
    if (Name.isEmpty()) return false;
    QLocalSocket socket;
    socket.connectToServer(Name);
    if (!socket.waitForConnected(ConnectMs)) return false;
    socket.write(Request);
    socket.waitForBytesWritten(ConnectMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(ConnectMs);
    return true;
}

QString TSingleCopy::ServerPath() const { return server && server->isListening() ? server->fullServerName() : QString(); }

bool TSingleCopy::ForwardTo(const QString &Path) { return Path.startsWith('/') && Ask(Path); }

bool TSingleCopy::Acquire()
{
    QLockFile lock(QDir::temp().filePath(name + ".lock"));
    lock.setStaleLockTime(10000); // a copy that died holding it does not block the next start
    const bool locked = lock.tryLock(LockMs);

    if (Ask(name)) return false;

    // No copy answers: a socket left by one that ended without cleaning up is removed.
    server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(name);
    if (server->listen(name)) connect(server, &QLocalServer::newConnection, this, [this] { Answer(); });
    (void)locked; // without the lock (a stuck lock file) this copy still runs, as the first
    return true;
}

void TSingleCopy::Answer()
{
    while (QLocalSocket *socket = server->nextPendingConnection()) {
        // The request and nothing else: once as many bytes as it has have come, they are
        // compared with it and the connection is closed; anything else is dropped unread.
        auto check = [this, socket] {
            if (socket->property("answered").toBool()) return;
            if (socket->bytesAvailable() < Request.size() && socket->state() == QLocalSocket::ConnectedState)
                return;
            socket->setProperty("answered", true);
            const QByteArray got = socket->read(Request.size() + 1);
            if (got == Request) ComeForward();
            socket->abort();
            socket->deleteLater();
        };
        connect(socket, &QLocalSocket::readyRead, this, check);
        connect(socket, &QLocalSocket::disconnected, this, check);
        // A caller that says nothing is not waited for.
        QTimer::singleShot(2000, socket, [socket] {
            socket->setProperty("answered", true);
            socket->abort();
            socket->deleteLater();
        });
    }
}

void TSingleCopy::SetWindow(QWidget *Window)
{
    if (window) window->removeEventFilter(this);
    window = Window;
    if (!window) return;
    shownState = window->windowState() & ~(Qt::WindowMinimized | Qt::WindowActive);
    window->installEventFilter(this);
}

bool TSingleCopy::eventFilter(QObject *Watched, QEvent *Event)
{
    // A window manager may drop the maximised state from a minimised window, so the state to
    // come back to is noted while the window is not minimised.
    if (Watched == window && Event->type() == QEvent::WindowStateChange && !window->isMinimized())
        shownState = window->windowState() & ~Qt::WindowActive;
    return QObject::eventFilter(Watched, Event);
}

void TSingleCopy::ComeForward()
{
    if (window) {
        if (window->isMinimized()) window->setWindowState(shownState | Qt::WindowActive);
        window->show();
        window->raise();
        window->activateWindow();
        // A dialog the copy is running stays in front of its window.
        if (QWidget *modal = QApplication::activeModalWidget()) {
            modal->raise();
            modal->activateWindow();
        }
    }
    if (OnComeForward) OnComeForward();
}
