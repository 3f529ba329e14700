#include "SingleCopy.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>
#include <QVariant>

#include <cerrno>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QByteArray Request = "COME FORWARD\n";
constexpr int ConnectMs = 1000;
constexpr int LockMs = 5000;
// Guard folders under the temporary folder: another user may have taken the first names (a
// folder, a file or a socket made there before ours), which only moves this user's guard on.
constexpr int TempFolders = 8;

// A socket's path has room for 107 bytes. The guard's socket is named by the program and the
// user id (40 bytes are left for it), so a folder whose path would leave it no room is passed
// over: the guard would fail to listen and a second copy would never find the first.
constexpr qsizetype SocketPathRoom = sizeof(sockaddr_un::sun_path) - 1;
constexpr qsizetype SocketNameRoom = 1 + 40;

bool RoomForSocket(const QString &Folder)
{
    return QFile::encodeName(Folder).size() + SocketNameRoom <= SocketPathRoom;
}

QString GuardFolderBase()
{
    // A temporary folder too deep to hold the guard's socket gives way to the shared /tmp,
    // where the checks below keep the guard as private as anywhere.
    const QString uid = QString::number(static_cast<qulonglong>(getuid()));
    const QString base = QDir::tempPath() + "/orvane-guard-" + uid;
    return RoomForSocket(base + "-XXXXXX") ? base : "/tmp/orvane-guard-" + uid;
}

// Makes the folder with mode 0700 where nothing is there yet; true when it is then fit to hold
// the guard (this user's own real folder, closed to everybody else).
bool MakePrivate(const QString &Path)
{
    const QByteArray path = QFile::encodeName(Path);
    struct stat st{};
    if (::lstat(path.constData(), &st) != 0 && errno == ENOENT && ::mkdir(path.constData(), 0700) == 0)
        ::chmod(path.constData(), 0700); // whatever the umask took away
    return TSingleCopy::IsPrivateFolder(Path);
}

} // namespace

TSingleCopy::TSingleCopy(const QString &Title, QObject *Parent) : QObject(Parent), name(ServerName(Title)) {}

TSingleCopy::~TSingleCopy()
{
    if (server) server->close();
    if (!ownFolder.isEmpty()) ::rmdir(QFile::encodeName(ownFolder).constData());
}

bool TSingleCopy::IsPrivateFolder(const QString &Path)
{
    if (!Path.startsWith('/')) return false;
    // lstat on the path with no trailing slash: a link is looked at, not followed.
    const QByteArray path = QFile::encodeName(QDir::cleanPath(Path));
    struct stat st{};
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 0777) == 0700;
}

QStringList TSingleCopy::Folders()
{
    // The session's runtime folder is used only when it is what it should be: this user's, and
    // nobody else's to write in.
    const QString runtime = QDir::cleanPath(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && IsPrivateFolder(runtime) && RoomForSocket(runtime))
        return {runtime};
    QStringList out{GuardFolderBase()};
    for (int i = 1; i < TempFolders; ++i) out << GuardFolderBase() + "-" + QString::number(i);
    return out;
}

bool TSingleCopy::SameUser(qintptr Socket)
{
    // The credentials the kernel took when the other end listened or connected, not anything
    // it says of itself.
    struct ucred cred{};
    socklen_t len = sizeof cred;
    return Socket >= 0 && ::getsockopt(static_cast<int>(Socket), SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 &&
           len == sizeof cred && cred.uid == ::geteuid();
}

QString TSingleCopy::ServerName(const QString &Title)
{
    QString safe;
    for (QChar c : Title) safe += (c.isLetterOrNumber() && c.unicode() < 128) ? c : QChar('_');
    return safe + "-" + QString::number(static_cast<qulonglong>(getuid()));
}

bool TSingleCopy::Ask(const QString &Path)
{
    if (Path.isEmpty()) return false;
    QLocalSocket socket;
    socket.connectToServer(Path);
    if (!socket.waitForConnected(ConnectMs)) return false;
    // Whatever listens there as another user is not our first copy, and is told nothing.
    if (!SameUser(socket.socketDescriptor())) {
        socket.abort();
        return false;
    }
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
    // The first guard folder this user can have is where this copy listens; a copy that
    // started while an earlier one was taken may listen further on, so those are asked too.
    const QStringList folders = Folders();
    qsizetype at = 0;
    while (at < folders.size() && !MakePrivate(folders[at])) ++at;
    QString home = at < folders.size() ? folders[at] : QString();
    if (home.isEmpty()) {
        // Every name is taken: a folder of this run's own keeps the socket private, and the
        // Library folder's hold still keeps a second copy off the same library.
        QByteArray made = QFile::encodeName(GuardFolderBase() + "-XXXXXX");
        if (::mkdtemp(made.data())) home = ownFolder = QFile::decodeName(made);
    }
    // Nowhere private to listen: this copy runs as the first, without answering later starts.
    if (home.isEmpty()) return true;

    QLockFile lock(home + "/" + name + ".lock");
    lock.setStaleLockTime(10000); // a copy that died holding it does not block the next start
    const bool locked = lock.tryLock(LockMs);

    for (qsizetype i = at; i < folders.size(); ++i)
        if (IsPrivateFolder(folders[i]) && Ask(folders[i] + "/" + name)) return false;

    // No copy answers: a socket left by one that ended without cleaning up is removed.
    const QString path = home + "/" + name;
    server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(path);
    if (server->listen(path)) connect(server, &QLocalServer::newConnection, this, [this] { Answer(); });
    (void)locked; // without the lock (a stuck lock file) this copy still runs, as the first
    return true;
}

void TSingleCopy::Answer()
{
    while (QLocalSocket *socket = server->nextPendingConnection()) {
        // Only this user's own later start may bring the window forward.
        if (!SameUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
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
