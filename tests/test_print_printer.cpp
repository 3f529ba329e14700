// Printing with a printer installed, as on a desktop with CUPS: a private cupsd of the test's own,
// with one queue, is the only printer this program sees. Once the user prints into a file,
// every later print asks for its file, on the file entry and a name of its own, until the user
// chooses the printer again; the printer then gets the jobs, and no file is written.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTimer>

#include <cups/cups.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "A_Funcs.h"
#include "C_BellCard.h"
#include "C_BellStats.h"
#include "ChildProcess.h"
#include "PrintSetupDialogs.h"
#include "PrinterQt.h"
#include "QtTestApp.h"
#include "RunModal.h"
#include "QtTyping.h"
#include "U_Print.h"

namespace {

const char *const QueueName = "Office";

double Now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void Nap()
{
    const timespec t{0, 20'000'000};
    nanosleep(&t, nullptr);
}

// Starts Args (a full path first); in the child its output goes to Log, and it dies with this
// process, so that no cupsd outlives a test program that is killed.
pid_t SpawnTiedToUs(const std::vector<std::string> &Args, const std::string &Log)
{
    std::vector<char *> argv;
    for (const std::string &a : Args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int out = open(Log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// One run of a CUPS command-line tool on the private server; empty when it worked, else why not.
std::string RunTool(const std::vector<std::string> &Args, const std::string &Log)
{
    if (access(Args[0].c_str(), X_OK) != 0) return Args[0] + " is not installed";
    const pid_t pid = SpawnTiedToUs(Args, Log);
    if (pid < 0) return "could not start " + Args[0];
    const int status = WaitFor(pid, 30);
    if (status == -1) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return Args[0] + " did not finish within 30 s";
    }
    return status == 0 ? std::string() : Args[0] + " failed with status " + std::to_string(status);
}

std::string FileText(const std::string &File)
{
    std::ifstream in(File);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The private print server, started before the application so that Qt's printing and libcups
// know no other: its own configuration, spool and logs in a folder under TMPDIR, a unix
// socket there (CUPS_SERVER points at it), and one queue, the default, printing to /dev/null.
// The queue is stopped: it takes the jobs and keeps them, so that each job and its document
// can be read back from it. A home folder of the test's own keeps the user's folders out of
// reach, with a Documents folder, where a first print into a file is offered its file.
class PrivateCups : public testing::Environment {
public:
    static inline std::string Missing; // why there is no server, empty when there is one
    static inline std::string Folder, Spool, Home;

    void SetUp() override
    {
        const char *tmp = std::getenv("TMPDIR");
        std::string base = tmp && *tmp ? tmp : "/tmp";
        if (base.size() > 60) base = "/tmp"; // room for the socket's path in a unix address
        std::string templ = base + "/orvane-cups-XXXXXX";
        if (mkdtemp(templ.data()) == nullptr) {
            Missing = "no temporary folder under " + base;
            return;
        }
        Folder = templ;
        chmod(Folder.c_str(), 0755);
        Spool = Folder + "/spool";
        Home = Folder + "/home";
        for (const char *sub : {"/etc", "/spool", "/tmp", "/cache", "/state", "/log", "/home", "/home/Documents"})
            mkdir((Folder + sub).c_str(), 0755);
        setenv("HOME", Home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (Home + "/.config").c_str(), 1);
        unsetenv("XDG_DOCUMENTS_DIR");
        const std::string socket = Folder + "/cups.sock";
        setenv("CUPS_SERVER", socket.c_str(), 1);

        const std::string cupsd = "/usr/sbin/cupsd";
        if (access(cupsd.c_str(), X_OK) != 0) {
            Missing = cupsd + " is not installed (Debian's cups-daemon)";
            return;
        }
        std::ofstream(Folder + "/etc/cupsd.conf") << "Listen " << socket << "\n"
                                                 << "Browsing No\nBrowseLocalProtocols none\nWebInterface No\n"
                                                 << "DefaultAuthType None\nLogLevel warn\n"
                                                 << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                                 << "<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                                                 << "  </Limit>\n</Policy>\n";
        std::ofstream(Folder + "/etc/cups-files.conf")
            << "ServerRoot " << Folder << "/etc\nRequestRoot " << Spool << "\nTempDir " << Folder << "/tmp\n"
            << "CacheDir " << Folder << "/cache\nStateDir " << Folder << "/state\n"
            << "ErrorLog " << Folder << "/log/error_log\nAccessLog " << Folder << "/log/access_log\n"
            << "PageLog " << Folder << "/log/page_log\nPrintcap /dev/null\nFileDevice Yes\n";
        const std::string log = Folder + "/log/tools.log";
        Daemon = SpawnTiedToUs({cupsd, "-f", "-c", Folder + "/etc/cupsd.conf", "-s", Folder + "/etc/cups-files.conf"}, log);
        if (Daemon < 0) {
            Missing = "could not start cupsd";
            return;
        }
        // Up once it answers on its socket; a cupsd that ends meanwhile failed to start.
        const double deadline = Now() + 20;
        for (;;) {
            struct stat st{};
            if (stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
                http_t *http = httpConnect2(socket.c_str(), 0, nullptr, AF_LOCAL, HTTP_ENCRYPTION_NEVER, 1, 1000, nullptr);
                if (http != nullptr) {
                    httpClose(http);
                    break;
                }
            }
            if (waitpid(Daemon, nullptr, WNOHANG) == Daemon) {
                Daemon = -1;
                Missing = "cupsd ended at its start: " + FileText(log) + FileText(Folder + "/log/error_log");
                return;
            }
            if (Now() > deadline) {
                Missing = "cupsd did not answer on " + socket + " within 20 s";
                return;
            }
            Nap();
        }
        // A real printer's driver where it is installed (Debian's printer-driver-cups-pdf).
        const std::string ppd = "/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd";
        std::vector<std::string> add = {"/usr/sbin/lpadmin", "-p", QueueName, "-E", "-v", "file:/dev/null"};
        if (access(ppd.c_str(), R_OK) == 0) add.insert(add.end(), {"-P", ppd});
        else add.insert(add.end(), {"-m", "raw"});
        for (const auto &tool : {add, std::vector<std::string>{"/usr/sbin/lpadmin", "-d", QueueName},
                                 std::vector<std::string>{"/usr/sbin/cupsdisable", QueueName}})
            if (std::string why = RunTool(tool, log); !why.empty()) {
                Missing = why + ": " + FileText(log);
                return;
            }
    }

    void TearDown() override
    {
        if (Daemon > 0) {
            End(Daemon, SIGTERM);
            Daemon = -1;
        }
        if (!Folder.empty()) QDir(QString::fromStdString(Folder)).removeRecursively();
    }

private:
    pid_t Daemon = -1;
};

// Registered before the application, so that the server is there before Qt first asks.
const auto *const privateCups = ::testing::AddGlobalTestEnvironment(new PrivateCups);

} // namespace

ORVANE_QT_TEST_APP("test_print_printer");


namespace {

// A job the queue holds: its title and the document the printer was sent.
struct TJob {
    std::string Title;
    QString Document;
};

std::vector<TJob> QueuedJobs()
{
    std::vector<TJob> jobs;
    cups_job_t *list = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &list, QueueName, 0, CUPS_WHICHJOBS_ALL);
    for (int i = 0; i < count; ++i)
        jobs.push_back({list[i].title ? list[i].title : "",
                        QString::fromStdString(PrivateCups::Spool) + QStringLiteral("/d%1-001").arg(list[i].id, 5, 10, QChar(u'0'))});
    cupsFreeJobs(count, list);
    return jobs;
}

// While it lives, any print dialog that opens is a fault: it is noted and closed.
class NoSetupExpected {
public:
    int Shown = 0;
    NoSetupExpected()
    {
        QObject::connect(&Poll, &QTimer::timeout, [this] {
            if (auto *setup = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget())) {
                ++Shown;
                setup->reject();
            }
        });
        Poll.start(10);
    }

private:
    QTimer Poll;
};

// What the print dialog showed as it opened.
struct TSetupShown {
    bool Shown = false;
    QString Entry;    // the printer combo's entry
    QString File;     // the file box
    bool FileEnabled = false;
};

TSetupShown ReadSetup(QPrintDialog &Setup)
{
    TSetupShown s;
    s.Shown = true;
    if (auto *printers = Setup.findChild<QComboBox *>(QStringLiteral("printers"))) s.Entry = printers->currentText();
    if (auto *name = Setup.findChild<QLineEdit *>(QStringLiteral("filename"))) {
        s.File = name->text();
        s.FileEnabled = name->isEnabled();
    }
    return s;
}

void ChooseEntry(QPrintDialog &Setup, const QString &Entry)
{
    auto *printers = Setup.findChild<QComboBox *>(QStringLiteral("printers"));
    ASSERT_NE(printers, nullptr);
    const int i = printers->findText(Entry);
    ASSERT_GE(i, 0) << Entry.toStdString();
    printers->setCurrentIndex(i);
}

const QString FileEntry = QStringLiteral("Print to File (PDF)");

class PrintWithAPrinter : public testing::Test {
protected:
    std::unique_ptr<TQtPrinter> Real; // the printer of the run
    std::unique_ptr<TfrmPrint> Dlg;
    int ViewShown = 0;
    QString Folder; // where the user prints into files

    void SetUp() override
    {
        if (!PrivateCups::Missing.empty())
            GTEST_SKIP() << "no private print server for this test: " << PrivateCups::Missing;
        DefaultOptions = std::make_unique<TBellOptions>();
        Cards[1] = std::make_unique<TBellCard>();
        Cards[1]->CreateParts();
        CurrentCard = 1;
        Real = std::make_unique<TQtPrinter>();
        SetPrinter(Real.get());
        Dlg = std::make_unique<TfrmPrint>();
        Dlg->ViewBox = [this] { return ViewShown; };
        Folder = QString::fromStdString(PrivateCups::Folder) + QStringLiteral("/prints");
        ASSERT_TRUE(QDir().mkpath(Folder));
    }
    void TearDown() override
    {
        Dlg.reset();
        SetPrinter(nullptr);
        Real.reset();
        CurrentCard = 0;
        Cards[1].reset();
        DefaultOptions.reset();
    }

    QString InFolder(const QString &Name) const { return QDir(Folder).filePath(Name); }

    // The view shown prints, as the print command has it after OK.
    void PrintView()
    {
        if (ViewShown == 1) Cards[1]->Stats->Print();
        else Cards[1]->Draw->Print();
    }

    // A print as the user makes it: OK in Print Options, and in the print dialog that OK opens
    // (Act reads and works it), then the view prints if Print Options closed with OK. Nothing
    // else is done to Print Options, so it is OK alone that decides whether the dialog shows.
    bool Print(int View, const std::function<void(QPrintDialog &)> &Act, TSetupShown *Shown)
    {
        ViewShown = View;
        Cards[1]->View = View;
        const int result = RunModal(*Dlg, [&] {
            WhenShown<QPrintDialog>([&](QPrintDialog &setup) {
                if (Shown) *Shown = ReadSetup(setup);
                Act(setup);
            });
            Dlg->butOk->click();
            if (Dlg->isVisible()) Dlg->butCancel->click();
        }, 20000);
        if (result != QDialog::Accepted) return false;
        PrintView();
        return true;
    }

    // A print where OK goes straight to the printer: no print dialog may open.
    bool PrintUnasked(int View)
    {
        ViewShown = View;
        Cards[1]->View = View;
        NoSetupExpected none;
        const int result = RunModal(*Dlg, [&] {
            Dlg->butOk->click();
            if (Dlg->isVisible()) Dlg->butCancel->click();
        }, 20000);
        EXPECT_EQ(none.Shown, 0) << "a print dialog opened at OK";
        if (result != QDialog::Accepted) return false;
        PrintView();
        return true;
    }

    QStringList FilesPrinted() const { return QDir(Folder).entryList(QDir::Files, QDir::Name); }
};

TEST_F(PrintWithAPrinter, IntoAFileUntilThePrinterIsChosenAgainThenToThePrinter)
{
    ASSERT_EQ(QPrinterInfo::availablePrinterNames(), QStringList{QString::fromLatin1(QueueName)});
    ASSERT_EQ(Real->Device().outputFormat(), QPrinter::NativeFormat);
    ASSERT_EQ(Real->Device().printerName(), QString::fromLatin1(QueueName));
    BuildMethod(8, "CAMBRIDGE SURPRISE MAJOR", "-38-14-1258-36-14-58-16-78 LH12");
    const QString diagramName = QStringLiteral("CAMBRIDGE SURPRISE MAJOR - Method Diagram.pdf");
    const QString statsName = QStringLiteral("CAMBRIDGE SURPRISE MAJOR - Statistics Sheet.pdf");

    // A print on paper, as the machine starts: straight to the printer.
    ASSERT_TRUE(PrintUnasked(0));
    std::vector<TJob> jobs = QueuedJobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].Title, "CAMBRIDGE SURPRISE MAJOR");
    EXPECT_GT(PdfPages(jobs[0].Document), 0);

    // Setup...: the dialog opens on the printer; its file box, greyed, already holds the file a
    // print into a file is offered, in Documents at first. "Print to File (PDF)" is chosen, and
    // another folder for the file.
    TSetupShown setupShown;
    const QString first = InFolder(diagramName);
    const int result = RunModal(*Dlg, [&] {
        WhenShown<QPrintDialog>([&](QPrintDialog &setup) {
            setupShown = ReadSetup(setup);
            ChooseEntry(setup, FileEntry);
            setup.findChild<QLineEdit *>(QStringLiteral("filename"))->setText(first);
            setup.accept();
        });
        Dlg->butSetup->click();
        // The file chosen there is the one this print goes into: OK asks nothing more.
        NoSetupExpected none;
        Dlg->butOk->click();
        EXPECT_EQ(none.Shown, 0) << "OK asked again for the file chosen in Setup...";
    }, 20000);
    ASSERT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(setupShown.Entry, QString::fromLatin1(QueueName));
    EXPECT_FALSE(setupShown.FileEnabled);
    EXPECT_EQ(setupShown.File, QDir(QString::fromStdString(PrivateCups::Home)).filePath("Documents/" + diagramName));
    PrintView();
    EXPECT_GT(PdfPages(first), 0);
    EXPECT_EQ(QueuedJobs().size(), 1u);

    // Every later print asks for its file: the file entry, a name of its own in that folder.
    struct Step {
        int view;
        const QString &name;
    };
    for (const Step step : {Step{1, statsName}, Step{0, diagramName}, Step{1, statsName}}) {
        const QString expected = InFolder(step.name);
        QFile::remove(expected); // so that no overwrite question comes between
        TSetupShown shown;
        const bool printed = Print(step.view, [](QPrintDialog &setup) { setup.accept(); }, &shown);
        EXPECT_TRUE(shown.Shown) << "view " << step.view << ": OK printed into a file without asking";
        EXPECT_EQ(shown.Entry, FileEntry) << step.view;
        EXPECT_EQ(shown.File, expected) << step.view;
        EXPECT_TRUE(shown.FileEnabled) << step.view;
        EXPECT_TRUE(printed) << step.view;
        EXPECT_GT(PdfPages(expected), 0) << step.view;
        EXPECT_EQ(QueuedJobs().size(), 1u) << "view " << step.view << ": a print into a file went to the printer";
    }

    // Cancelled there, nothing is printed and nothing chosen: the next OK asks again, as before.
    const QStringList before = FilesPrinted();
    TSetupShown cancelled;
    EXPECT_FALSE(Print(0, [](QPrintDialog &setup) { setup.reject(); }, &cancelled));
    EXPECT_EQ(cancelled.Entry, FileEntry);
    EXPECT_EQ(FilesPrinted(), before);
    EXPECT_EQ(QueuedJobs().size(), 1u);

    // The printer chosen again at OK: the job goes to it, and no file is written.
    QFile::remove(InFolder(diagramName));
    TSetupShown toPrinter;
    EXPECT_TRUE(Print(0, [](QPrintDialog &setup) {
        ChooseEntry(setup, QString::fromLatin1(QueueName));
        setup.accept();
    }, &toPrinter));
    EXPECT_EQ(toPrinter.Entry, FileEntry);
    jobs = QueuedJobs();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[1].Title, "CAMBRIDGE SURPRISE MAJOR");
    EXPECT_GT(PdfPages(jobs[1].Document), 0);
    EXPECT_FALSE(QFileInfo::exists(InFolder(diagramName)));

    // And the prints after it go to the printer as before, unasked.
    const QStringList kept = FilesPrinted();
    EXPECT_TRUE(PrintUnasked(1));
    EXPECT_TRUE(PrintUnasked(0));
    EXPECT_EQ(QueuedJobs().size(), 4u);
    EXPECT_EQ(FilesPrinted(), kept);

    // Setup... from the printer again offers, for a print into a file, the folder printed into
    // last, though the printer holds no file now; cancelled, the printer stays chosen.
    TSetupShown again;
    RunModal(*Dlg, [&] {
        WhenShown<QPrintDialog>([&](QPrintDialog &setup) {
            again = ReadSetup(setup);
            ChooseEntry(setup, FileEntry);
            setup.reject();
        });
        Dlg->butSetup->click();
        Dlg->butCancel->click();
    }, 20000);
    EXPECT_EQ(again.Entry, QString::fromLatin1(QueueName));
    EXPECT_EQ(again.File, InFolder(diagramName));
    EXPECT_TRUE(PrintUnasked(0));
    EXPECT_EQ(QueuedJobs().size(), 5u);
    EXPECT_EQ(FilesPrinted(), kept);
}

} // namespace
