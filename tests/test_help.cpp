// The help command and the help files, with the windows of a real (offscreen) application:
// which message a ringer sees when help cannot be had, which page a help window shows, that
// CLOSE leaves no help window behind, and that the built help files hold every page the
// programs ask for, with no link leading nowhere.
#include "QtTestApp.h"
#include "A_Funcs.h"
#include "ChmFile.h"
#include "HelpViewer.h"
#include "Messages.h"

#include <QApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>

ORVANE_QT_TEST_APP("test_help");

namespace {

// The "\r" is the line break as HelpCommand writes it, and Messages::DisplayText turns it into
// "\n" (see the Messages tests below), so the box text is compared raw, including the space before
// "\r".
const std::string NoHelpMsg = "No online help is available because \ryour system does not support HTML Help.";
// This is the message used when no other is passed; the Tandrel test passes its own text for the
// same case.
const std::string MissingMsg = "No online help is available because the\rOrvane Help File (Orvane3.chm) is missing.";

// Every page the programs' help buttons and menus name.
const std::vector<std::string> NamedTopics = {
    "whats_new.htm",  "tutorial.htm", "opening_method.htm", "editing_method.htm", "inter-meth_false.htm",
    "options.htm",    "similar_meths.htm", "import_methods.htm", "import_calls.htm",
};


// These are the paths of the two built help files beside the programs, and SetUp requires the
// Orvane one to open.
std::string OrvaneChm() { return HelpViewer::ProgramFile("Orvane3.chm"); }
std::string TandrelChm() { return HelpViewer::ProgramFile("Tandrel.chm"); }

// Closed help windows are only deleted when their DeferredDelete events are dispatched, and these
// tests run no event loop, so this forces the deletion that QPointer checks and the next test's
// empty window list rely on.
void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Catcher records every message box raised while it lives, so each test can check exactly which
// boxes the help command showed.
class HelpCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A missing build output stops the test here, so a failure below is never just a help file
        // that was never built.
        ASSERT_TRUE(ChmFile(OrvaneChm()).IsOpen()) << "the build puts Orvane3.chm beside the programs: " << OrvaneChm();
        // HelpFile is the help command's global state, shared by every test. Clearing it means
        // each test starts as if OPEN had never run.
        HelpFile.clear();
    }
    void TearDown() override
    {
        // Windows are closed and their deletes flushed before the next test, whose checks of
        // Windows() expect none left over.
        HelpViewer::CloseAll();
        FlushDeletes();
        HelpFile.clear();
        // A box that asked for an answer the test never queued shows up here as a failure.
        EXPECT_EQ(boxes.Unanswered(), 0);
    }
    // This collects the box texts in the order raised, so a whole sequence can be compared in one
    // assertion.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> t;
        for (const Messages::Box &b : boxes.Boxes()) t.push_back(b.text);
        return t;
    }
    Messages::Catcher boxes;
};

TEST_F(HelpCommandTest, NoneGivesTheFirstMessageWhateverTheTopic)
{
    // "NONE" wins over the topic: empty, real and unknown topics all give the same single box and
    // no window.
    for (const std::string topic : {"", "options.htm", "no_such_page.htm"}) {
        boxes.Clear();
        HelpCommand("SHOW", "NONE", topic);
        ASSERT_EQ(boxes.Boxes().size(), 1u) << topic;
        EXPECT_EQ(boxes.Boxes()[0].kind, Messages::Kind::Plain);
        EXPECT_EQ(boxes.Boxes()[0].text, NoHelpMsg);
        EXPECT_TRUE(HelpViewer::Windows().empty());
    }
}

TEST_F(HelpCommandTest, ShowBeforeOpenSaysTheFileIsMissingAndOpensNothing)
{
    // After SetUp, HelpFile is empty, so SHOW treats the help file as missing.
    HelpCommand("SHOW", HelpFile, "options.htm");
    EXPECT_EQ(Texts(), std::vector<std::string>{MissingMsg});
    EXPECT_TRUE(HelpViewer::Windows().empty());
    // CLOSE with nothing open raises no second box.
    HelpCommand("CLOSE", HelpFile, "");
    EXPECT_EQ(boxes.Boxes().size(), 1u);
}

TEST_F(HelpCommandTest, OpenSetsHelpFileWithoutLookingForTheFile)
{
    // OPEN only records the path. The file is first looked for at SHOW.
    HelpCommand("OPEN", "/no/such/folder/Orvane3.chm", "");
    EXPECT_EQ(HelpFile, "/no/such/folder/Orvane3.chm");
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_TRUE(HelpViewer::Windows().empty());
}

TEST_F(HelpCommandTest, AMissingHelpFileGivesTheSecondMessageInsteadOfAWindow)
{
    HelpCommand("OPEN", "/no/such/folder/Orvane3.chm", "");
    for (const std::string topic : {"", "options.htm"}) {
        boxes.Clear();
        HelpCommand("SHOW", HelpFile, topic);
        EXPECT_EQ(Texts(), std::vector<std::string>{MissingMsg}) << topic;
        EXPECT_EQ(boxes.Boxes()[0].kind, Messages::Kind::Plain);
    }
    EXPECT_TRUE(HelpViewer::Windows().empty());
}

TEST_F(HelpCommandTest, AFileThatIsNoHelpFileCountsAsMissing)
{
    std::string path = testing::TempDir() + "not_help.chm";
    // This writes plain text under a .chm name. It cannot be opened as a compiled help file and so
    // gives the same message as no file at all.
    std::ofstream(path) << "This is a text file, not a compiled help file.\n";
    HelpCommand("OPEN", path, "");
    HelpCommand("SHOW", HelpFile, "");
    EXPECT_EQ(Texts(), std::vector<std::string>{MissingMsg});
    EXPECT_TRUE(HelpViewer::Windows().empty());
    std::remove(path.c_str());
}

TEST_F(HelpCommandTest, ShowDisplaysTheNamedTopicOrTheStartPage)
{
    // ASSERT stops the loop below from running if OPEN stored some other path.
    HelpCommand("OPEN", OrvaneChm(), "");
    ASSERT_EQ(HelpFile, OrvaneChm());

    struct Case {
        std::string topic;
        std::string source;
        std::string heading;
    } cases[] = {
        {"", "chm:/index.htm", "Orvane 3.3 Help"},
        {"options.htm", "chm:/options.htm", "Setting the Options"},
        {"opening_method.htm", "chm:/opening_method.htm", "Opening a Method"},
        {"import_calls.htm", "chm:/import_calls.htm", "Import Extra Calls"},
    };
    for (const Case &c : cases) {
        // An empty topic shows the start page, "chm:/index.htm", and named topics map to "chm:/"
        // plus their name.
        HelpCommand("SHOW", HelpFile, c.topic);
        // One window for the file, brought back for every request.
        ASSERT_EQ(HelpViewer::Windows().size(), 1u) << c.topic;
        HelpViewer::HelpWindow *w = HelpViewer::Windows()[0];
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->Browser()->source().toString().toStdString(), c.source);
        EXPECT_TRUE(w->Browser()->toPlainText().contains(QString::fromStdString(c.heading))) << c.topic;
    }
    EXPECT_EQ(HelpViewer::Windows()[0]->windowTitle(), QStringLiteral("Orvane 3.3 Help"));
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(HelpCommandTest, LinksAndTheStyleSheetAreReadFromTheSameFile)
{
    HelpCommand("OPEN", OrvaneChm(), "");
    HelpCommand("SHOW", HelpFile, "");
    QTextBrowser *b = HelpViewer::Windows().at(0)->Browser();

    // A relative link, as a click on "Tutorial" on the start page follows it.
    b->setSource(QUrl(QStringLiteral("tutorial.htm")));
    EXPECT_EQ(b->source().toString(), QStringLiteral("chm:/tutorial.htm"));
    EXPECT_TRUE(b->toPlainText().contains(QStringLiteral("from the library to the printer")));
    b->backward();
    EXPECT_EQ(b->source().toString(), QStringLiteral("chm:/index.htm"));

    // The style sheet comes through the same loadResource path the page uses, so finding "h1"
    // shows it was read from the help file.
    QString css = b->loadResource(QTextDocument::StyleSheetResource, QUrl(QStringLiteral("help.css"))).toString();
    EXPECT_TRUE(css.contains(QStringLiteral("h1"))) << css.toStdString();

    // Nothing outside the help file is followed: no other viewer is started.
    b->setSource(QUrl(QStringLiteral("https://example.org/")));
    EXPECT_EQ(b->source().toString(), QStringLiteral("chm:/index.htm"));
}

TEST_F(HelpCommandTest, ATopicTheFileLacksIsSaidInTheWindow)
{
    HelpCommand("OPEN", OrvaneChm(), "");
    // An unknown topic still opens the window, and the page itself names the topic, so no box is
    // raised.
    HelpCommand("SHOW", HelpFile, "no_such_page.htm");
    ASSERT_EQ(HelpViewer::Windows().size(), 1u);
    QString text = HelpViewer::Windows()[0]->Browser()->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("no_such_page.htm"))) << text.toStdString();
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(HelpCommandTest, CloseClosesEveryHelpWindow)
{
    std::string tandrelState;
    HelpCommand("OPEN", OrvaneChm(), "");
    // Tandrel's file is kept in its own state string, passed both as the file and as the state to
    // update.
    HelpCommand("OPEN", TandrelChm(), "", tandrelState, "unused");
    HelpCommand("SHOW", HelpFile, "views.htm");
    HelpCommand("SHOW", tandrelState, "", tandrelState, "unused");
    ASSERT_EQ(HelpViewer::Windows().size(), 2u);
    std::vector<QPointer<HelpViewer::HelpWindow>> opened;
    // QPointer goes null when a window is deleted, so the checks after CLOSE can tell a hidden
    // window from a deleted one.
    for (HelpViewer::HelpWindow *w : HelpViewer::Windows()) opened.emplace_back(w);

    // A single CLOSE with the Orvane file closes the Tandrel window as well.
    HelpCommand("CLOSE", HelpFile, "");
    EXPECT_TRUE(HelpViewer::Windows().empty());
    for (const auto &w : opened) {
        // A window not yet deleted must at least be hidden. After FlushDeletes, every one must be
        // gone.
        if (w) {
            EXPECT_FALSE(w->isVisible());
        }
    }
    FlushDeletes();
    for (const auto &w : opened) EXPECT_TRUE(w.isNull());

    // Help comes back after a close, in a new window.
    HelpCommand("SHOW", HelpFile, "tutorial.htm");
    ASSERT_EQ(HelpViewer::Windows().size(), 1u);
    EXPECT_EQ(HelpViewer::Windows()[0]->Browser()->source().toString(), QStringLiteral("chm:/tutorial.htm"));
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(HelpCommandTest, CloseDoesNothingWhenHelpIsUnavailable)
{
    HelpCommand("OPEN", OrvaneChm(), "");
    HelpCommand("SHOW", HelpFile, "");
    ASSERT_EQ(HelpViewer::Windows().size(), 1u);
    for (const std::string file : {"NONE", ""}) {
        // Neither "NONE" nor an empty file makes CLOSE act, so the open window stays.
        HelpCommand("CLOSE", file, "");
        EXPECT_EQ(HelpViewer::Windows().size(), 1u) << "CLOSE with \"" << file << "\"";
    }
}

TEST_F(HelpCommandTest, OtherActionsDoNothing)
{
    // Actions match case-sensitively, so "show" and "Open" act like any unknown action: no box, no
    // window, and HelpFile untouched.
    for (const std::string action : {"show", "Open", "PRINT", ""}) {
        HelpCommand(action, OrvaneChm(), "options.htm");
        HelpCommand(action, "NONE", "options.htm");
    }
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_TRUE(HelpViewer::Windows().empty());
    EXPECT_TRUE(HelpFile.empty());
}

TEST_F(HelpCommandTest, TandrelKeepsItsOwnStateAndMessage)
{
    const std::string tandrelMissing = "No online help is available because the\rTandrel Help File (Tandrel.chm) is missing.";
    std::string state;
    // With the state still empty, SHOW gives Tandrel's missing-file text. Together with the SHOW
    // after OPEN, that makes the two boxes checked below.
    HelpCommand("SHOW", state, "", state, tandrelMissing);
    HelpCommand("OPEN", "/no/such/Tandrel.chm", "", state, tandrelMissing);
    EXPECT_EQ(state, "/no/such/Tandrel.chm");
    EXPECT_TRUE(HelpFile.empty());
    HelpCommand("SHOW", state, "", state, tandrelMissing);
    EXPECT_EQ(Texts(), (std::vector<std::string>{tandrelMissing, tandrelMissing}));

    HelpCommand("OPEN", TandrelChm(), "", state, tandrelMissing);
    HelpCommand("SHOW", state, "", state, tandrelMissing);
    ASSERT_EQ(HelpViewer::Windows().size(), 1u);
    HelpViewer::HelpWindow *w = HelpViewer::Windows()[0];
    EXPECT_EQ(w->Browser()->source().toString(), QStringLiteral("chm:/index.htm"));
    EXPECT_TRUE(w->Browser()->toPlainText().contains(QStringLiteral("Pick an Error and Hide")));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Tandrel Help"));
}

TEST(HelpWindow, ContentsListOpensItsPages)
{
    // This test is not in the fixture, so it clears windows itself before counting them.
    HelpViewer::CloseAll();
    ASSERT_EQ(HelpViewer::DisplayTopic(OrvaneChm()), HelpViewer::Result::Shown);
    HelpViewer::HelpWindow *w = HelpViewer::Windows().at(0);
    QTreeWidget *tree = w->Contents();
    EXPECT_FALSE(tree->isHidden());
    QList<QTreeWidgetItem *> found = tree->findItems(QStringLiteral("Setting the Options"), Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1);
    // Emitting itemClicked stands in for a mouse click on the contents entry.
    emit tree->itemClicked(found[0], 0);
    EXPECT_EQ(w->Browser()->source().toString(), QStringLiteral("chm:/options.htm"));
    HelpViewer::CloseAll();
    FlushDeletes();
}

// The built help files themselves.

TEST(HelpFiles, OrvaneHoldsEveryNamedTopicAndAStartPage)
{
    ChmFile chm(OrvaneChm());
    ASSERT_TRUE(chm.IsOpen()) << OrvaneChm();
    std::vector<std::string> topics = chm.Topics();
    std::set<std::string> have(topics.begin(), topics.end());
    // Topic names are stored with a leading "/", so each named page is looked up as "/" plus its
    // name.
    for (const std::string &t : NamedTopics) EXPECT_TRUE(have.count("/" + t)) << t;
    EXPECT_EQ(chm.StartPage(), "/index.htm");
    EXPECT_TRUE(have.count(chm.StartPage()));
    EXPECT_EQ(chm.Title(), "Orvane 3.3 Help");
    EXPECT_TRUE(chm.Contains(chm.ContentsFile())) << chm.ContentsFile();
    EXPECT_TRUE(chm.Contains("help.css"));
}

TEST(HelpFiles, TandrelHasItsContentsPage)
{
    ChmFile chm(TandrelChm());
    ASSERT_TRUE(chm.IsOpen()) << TandrelChm();
    EXPECT_EQ(chm.StartPage(), "/index.htm");
    std::string page;
    ASSERT_TRUE(chm.Read(chm.StartPage(), page));
    EXPECT_NE(page.find("Tandrel"), std::string::npos);
    EXPECT_EQ(chm.Title(), "Tandrel Help");
}

TEST(HelpFiles, EveryLinkAndStyleSheetLeadsToAFileInside)
{
    // The capture stops at "#" or the closing quote, so href="options.htm#top" yields
    // "options.htm". A bare href="#top" yields an empty target, which is skipped without being
    // counted.
    const QRegularExpression ref(QStringLiteral(R"re((?:href|src)\s*=\s*"([^"#]*)(#[^"]*)?")re"),
                                 QRegularExpression::CaseInsensitiveOption);
    for (const std::string &path : {OrvaneChm(), TandrelChm()}) {
        ChmFile chm(path);
        ASSERT_TRUE(chm.IsOpen()) << path;
        for (const std::string &topic : chm.Topics()) {
            std::string html;
            ASSERT_TRUE(chm.Read(topic, html)) << topic;
            auto it = ref.globalMatch(QString::fromUtf8(html.data(), static_cast<qsizetype>(html.size())));
            int links = 0;
            while (it.hasNext()) {
                std::string target = it.next().captured(1).toStdString();
                if (target.empty()) continue;
                ++links;
                EXPECT_TRUE(chm.Contains(target)) << path << topic << " links to " << target;
            }
            // Every page links at least its style sheet, so a count of zero means a page with no
            // links at all.
            EXPECT_GT(links, 0) << topic << " has not even its style sheet";
        }
    }
}

TEST(HelpFiles, ReadGivesTheWholePageAndRefusesWhatIsNotThere)
{
    ChmFile chm(OrvaneChm());
    ASSERT_TRUE(chm.IsOpen());
    std::string page;
    // ASSERT here matters because the case-insensitive read below compares against this page.
    ASSERT_TRUE(chm.Read("options.htm", page));
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(page.find("</html>"), std::string::npos);
    std::string same;
    ASSERT_TRUE(chm.Read("/OPTIONS.HTM", same)); // names inside a help file ignore case
    EXPECT_EQ(page, same);
    // The page still holds the content read above. A failed Read must leave it empty, not stale.
    EXPECT_FALSE(chm.Read("no_such_page.htm", page));
    EXPECT_TRUE(page.empty());
    EXPECT_FALSE(chm.Read("", page));
    // A name of 604 characters is refused rather than read.
    EXPECT_FALSE(chm.Read(std::string(600, 'a') + ".htm", page));
    // The compiler's own records are no pages.
    for (const std::string &f : chm.Files()) EXPECT_TRUE(f[1] != '#' && f[1] != '$') << f;
}

TEST(HelpFiles, ADamagedFileIsRefusedOrReadSafely)
{
    std::ifstream in(OrvaneChm(), std::ios::binary);
    std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(whole.size(), 1000u);
    // The copies are cut to nothing, to inside the first records, to half the file and to all but
    // its last 7 bytes. Opening may fail, but opening and reading every listed file must not
    // crash, so Read's results are ignored.
    for (size_t keep : {size_t{0}, size_t{40}, size_t{200}, whole.size() / 2, whole.size() - 7}) {
        std::string path = testing::TempDir() + "damaged.chm";
        std::ofstream(path, std::ios::binary) << whole.substr(0, keep);
        ChmFile chm(path);
        if (chm.IsOpen()) {
            std::string data;
            for (const std::string &t : chm.Files()) chm.Read(t, data);
        }
        std::remove(path.c_str());
    }
    SUCCEED();
}

// The message layer that the help command speaks through.

TEST(Messages, LineBreaksAreShownAsLineBreaks)
{
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"one line", "one line"},
        {"first\rsecond", "first\nsecond"},
        {"gap\r\rafter", "gap\n\nafter"},
        {"windows\r\nline", "windows\nline"},
        {"end\r", "end\n"},
    };
    for (const Case &c : cases) EXPECT_EQ(Messages::DisplayText(c.in), c.out) << c.in;
}

TEST(Messages, CatcherAnswersInTurnAndCountsWhatItCouldNot)
{
    Messages::Catcher boxes;
    // Answers are queued and used in turn by Confirm. Information consumes none, so "second?"
    // takes the queued false.
    boxes.Answer(true);
    boxes.Answer(false);
    EXPECT_TRUE(Messages::Confirm("first?"));
    Messages::Information("between");
    EXPECT_FALSE(Messages::Confirm("second?"));
    EXPECT_EQ(boxes.Unanswered(), 0);
    // With the queue empty, Confirm returns false and counts one unanswered box, which is why this
    // test has no fixture TearDown.
    EXPECT_FALSE(Messages::Confirm("third?"));
    EXPECT_EQ(boxes.Unanswered(), 1);
    ASSERT_EQ(boxes.Boxes().size(), 4u);
    EXPECT_EQ(boxes.Boxes()[1].kind, Messages::Kind::Information);
    EXPECT_EQ(boxes.Boxes()[3].text, "third?");
}

TEST(MessagesDeathTest, ABoxNobodyCanAnswerEndsTheTestAtOnce)
{
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) GTEST_SKIP() << "needs the offscreen platform";
    // The threadsafe style re-runs the test binary for the death check instead of forking a
    // process that already has Qt running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A Warning with no answer queued must end the process with a message containing "nobody can
    // answer".
    EXPECT_DEATH(Messages::Warning("Is anyone there?"), "nobody can answer");
}

} // namespace
