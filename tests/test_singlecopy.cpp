// The single-copy guard, under a guard name used by this test only: a second start asks the
// first to come forward and ends; the first acts on that request and on nothing else.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QWidget>

#include <functional>

#include "QtTestApp.h"
#include "SingleCopy.h"

ORVANE_QT_TEST_APP("test_singlecopy");

namespace {


QString TestTitle(const char *what)
{
    return QString("Tandrel test %1 %2").arg(what).arg(QCoreApplication::applicationPid());
}

// Runs the event loop until Done or Ms milliseconds have passed.
void ProcessUntil(const std::function<bool()> &Done, int Ms = 1000)
{
    QElapsedTimer t;
    t.start();
    while (!Done() && t.elapsed() < Ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

TEST(SingleCopy, TheNameHoldsTheTitleAndTheUser)
{
    const QString name = TSingleCopy::ServerName("Orvane 3.3");
    EXPECT_TRUE(name.startsWith("Orvane_3_3-")) << name.toStdString();
    EXPECT_NE(TSingleCopy::ServerName("Tandrel"), name);
}

TEST(SingleCopy, ASecondStartBringsTheFirstForwardAndEnds)
{
    const QString title = TestTitle("forward");
    TSingleCopy first(title);
    ASSERT_TRUE(first.Acquire());
    QWidget window;
    window.showMinimized();
    first.SetWindow(&window);
    int requests = 0;
    first.OnComeForward = [&] { ++requests; };

    TSingleCopy second(title);
    EXPECT_FALSE(second.Acquire());
    ProcessUntil([&] { return requests > 0; });
    EXPECT_EQ(requests, 1);
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());
}

TEST(SingleCopy, ASecondStartPutsTheFirstBackAsItWasBeforeItWasMinimised)
{
    // How the window got minimised, and what it must come back as. A window manager may keep
    // the maximised state beside the minimised one, or drop it.
    struct Case {
        const char *what;
        bool maximised;
        bool minimise;
        bool managerDropsMaximised;
    };
    const Case cases[] = {
        {"maximised, minimised", true, true, false},
        {"maximised, minimised, the manager forgetting it was maximised", true, true, true},
        {"normal, minimised", false, true, false},
        {"maximised, only behind another window", true, false, false},
    };
    for (const Case &c : cases) {
        const QString title = TestTitle("restore");
        TSingleCopy first(title);
        ASSERT_TRUE(first.Acquire()) << c.what;
        QWidget window;
        first.SetWindow(&window);
        if (c.maximised) window.showMaximized();
        else window.show();
        QCoreApplication::processEvents();
        if (c.minimise) {
            if (c.managerDropsMaximised) window.setWindowState(Qt::WindowMinimized);
            else window.showMinimized();
        }
        QCoreApplication::processEvents();
        int requests = 0;
        first.OnComeForward = [&] { ++requests; };

        TSingleCopy second(title);
        EXPECT_FALSE(second.Acquire()) << c.what;
        ProcessUntil([&] { return requests > 0; });
        EXPECT_EQ(requests, 1) << c.what;
        EXPECT_FALSE(window.isMinimized()) << c.what;
        EXPECT_EQ(window.isMaximized(), c.maximised) << c.what;
        EXPECT_TRUE(window.isVisible()) << c.what;
    }
}

TEST(SingleCopy, TheFirstCopyActsOnNothingButTheRequest)
{
    const QString title = TestTitle("other");
    TSingleCopy first(title);
    ASSERT_TRUE(first.Acquire());
    int requests = 0;
    first.OnComeForward = [&] { ++requests; };

    for (const QByteArray &message : {QByteArray("QUIT\n"), QByteArray("COME FORWARD\nAND MORE"),
                                      QByteArray("COME FORWARD"), QByteArray(100000, 'x')}) {
        QLocalSocket socket;
        socket.connectToServer(first.ServerPath());
        ASSERT_TRUE(socket.waitForConnected(1000));
        socket.write(message);
        socket.waitForBytesWritten(1000);
        socket.disconnectFromServer();
        ProcessUntil([&] { return requests > 0; }, 100);
    }
    EXPECT_EQ(requests, 0);

    // Still answering the real request afterwards.
    TSingleCopy second(title);
    EXPECT_FALSE(second.Acquire());
    ProcessUntil([&] { return requests > 0; });
    EXPECT_EQ(requests, 1);
}

TEST(SingleCopy, AStartAfterTheFirstEndedIsTheFirstAgain)
{
    const QString title = TestTitle("again");
    {
        TSingleCopy first(title);
        ASSERT_TRUE(first.Acquire());
    }
    TSingleCopy next(title);
    EXPECT_TRUE(next.Acquire());
}

TEST(SingleCopy, ASocketLeftBehindByACopyThatDiedDoesNotBlockTheNext)
{
    const QString title = TestTitle("stale");
    // What a copy that was killed leaves: a file where the socket was, with nobody listening.
    QString path;
    {
        TSingleCopy first(title);
        ASSERT_TRUE(first.Acquire());
        path = first.ServerPath();
    }
    {
        QFile stale(path);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    TSingleCopy next(title);
    EXPECT_TRUE(next.Acquire());
    TSingleCopy second(title);
    EXPECT_FALSE(second.Acquire());
}

// A start that finds the first copy by the Library folder it holds (a copy with another
// temporary folder, where the guard's own name leads elsewhere) reaches it by its socket's
// path, which the first copy wrote into the folder's lock file.
TEST(SingleCopy, AStartThatKnowsTheSocketPathBringsTheFirstForward)
{
    const QString title = TestTitle("path");
    TSingleCopy first(title);
    EXPECT_TRUE(first.ServerPath().isEmpty());
    ASSERT_TRUE(first.Acquire());
    int requests = 0;
    first.OnComeForward = [&] { ++requests; };
    const QString path = first.ServerPath();
    ASSERT_TRUE(path.startsWith('/')) << path.toStdString();

    EXPECT_TRUE(TSingleCopy::ForwardTo(path));
    ProcessUntil([&] { return requests > 0; }, 20000);
    EXPECT_EQ(requests, 1);
    // A note that names no socket, or one nobody answers on, reaches nobody.
    for (const QString &nobody : {QString(), QString("the first copy"), QDir::temp().filePath(title + " gone")})
        EXPECT_FALSE(TSingleCopy::ForwardTo(nobody)) << nobody.toStdString();
}

// A temporary folder deep enough that the guard's socket would not fit in a socket's path:
// the guard still listens (in the shared /tmp), and a second start still finds the first.
TEST(SingleCopy, ATemporaryFolderTooDeepForASocketStillGuards)
{
    // The folders the guard looks at are put back however the test ends.
    struct TEnvironmentKept {
        const QByteArray tmp = qgetenv("TMPDIR"), runtime = qgetenv("XDG_RUNTIME_DIR");
        const bool hadTmp = qEnvironmentVariableIsSet("TMPDIR"), hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        ~TEnvironmentKept()
        {
            if (hadTmp) qputenv("TMPDIR", tmp); else qunsetenv("TMPDIR");
            if (hadRuntime) qputenv("XDG_RUNTIME_DIR", runtime);
        }
    } kept;
    const QString deep = QDir::tempPath() + "/" + QString(40, 'd') + "/" + QString(40, 'e');
    struct TRemoved {
        QString folder;
        ~TRemoved()
        {
            QDir(folder).removeRecursively();
            QDir(folder.section('/', 0, -2)).rmdir(".");
        }
    } removed{deep};
    ASSERT_TRUE(QDir().mkpath(deep));
    qputenv("TMPDIR", QFile::encodeName(deep));
    qunsetenv("XDG_RUNTIME_DIR");
    const QString title = TestTitle("deep");
    TSingleCopy first(title);
    ASSERT_TRUE(first.Acquire());
    EXPECT_FALSE(first.ServerPath().isEmpty()) << "the first copy does not listen";
    TSingleCopy second(title);
    EXPECT_FALSE(second.Acquire()) << "the second copy did not find the first";
}
