// Orvane3's windows as the window manager gets them: every box and the help window belong to
// the modal dialog that runs (else the main window), so that they show in front of it and
// take input; the captions are the program's own texts and nothing more; the dialogs ask for
// the title-bar buttons they should have; an open drop-down list keeps its Esc and Enter.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QCompleter>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "A_Funcs.h"
#include "C_BellCard.h"
#include "C_BellOptions.h"
#include "CardSystem.h"
#include "HelpViewer.h"
#include "MethodGrid.h"
#include "Messages.h"
#include "QtTestApp.h"
#include "TempLibrary.h"
#include "U_About.h"
#include "U_Edit.h"
#include "U_ImportCalls.h"
#include "U_ImportMeths.h"
#include "U_IntMeth.h"
#include "U_Main.h"
#include "U_Open.h"
#include "U_Options.h"
#include "U_Print.h"
#include "WindowOwner.h"

ORVANE_QT_TEST_APP("test_desktop");

namespace {

// What a box was when it ran.
struct SeenBox {
    QWidget *parent = nullptr;
    bool modal = false;
    bool onTop = false;
    bool transientForOwner = false;
    bool activeModal = false;
    QString title;
};

// Boxes are made and shown as for a person; each is looked at and closed by its first button.
class WatchedBoxes {
public:
    WatchedBoxes()
    {
        Messages::SetWatcher([this](QMessageBox &box) {
            SeenBox seen;
            seen.parent = box.parentWidget();
            seen.modal = box.isModal() && box.windowModality() != Qt::NonModal;
            seen.onTop = box.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            seen.activeModal = QApplication::activeModalWidget() == &box;
            seen.title = box.windowTitle();
            if (box.windowHandle() && seen.parent && seen.parent->windowHandle())
                seen.transientForOwner = box.windowHandle()->transientParent() == seen.parent->windowHandle();
            boxes.push_back(seen);
            box.buttons().first()->click();
        });
    }
    ~WatchedBoxes() { Messages::SetWatcher(nullptr); }
    std::vector<SeenBox> boxes;
};

struct KindCase {
    const char *name;
    std::function<void()> raise;
};

const std::vector<KindCase> &EveryKind()
{
    static const std::vector<KindCase> kinds{
        {"information", [] { Messages::Information("No Method Name Entered."); }},
        {"warning", [] { Messages::Warning("There is no method to edit!"); }},
        {"plain message", [] { Messages::Message("This Method is already in the Method Library"); }},
        {"confirmation", [] { Messages::Confirm("...Delete this Method?"); }},
        {"program halted", [] { Messages::Halted("The table could not be read."); }},
        {"choice", [] { Messages::Choice("Save the Current Method", "Save to which Library?", "Main Personal Cancel"); }},
    };
    return kinds;
}

// A main window and a dialog that stays on top of it, as the open and edit dialogs do.
class Owners : public ::testing::Test {
protected:
    void SetUp() override
    {
        main.setWindowTitle(QStringLiteral("Orvane 3.3b"));
        main.show();
        WindowOwner::SetMainWindow(&main);
        dialog = new QDialog(&main);
        dialog->setWindowFlags(dialog->windowFlags() | Qt::WindowStaysOnTopHint);
    }
    void TearDown() override
    {
        ForgetCardSystem();
        WindowOwner::SetMainWindow(nullptr);
    }
    // Runs Work inside the dialog's own modal loop, then closes the dialog.
    void WhileTheDialogRuns(const std::function<void()> &Work)
    {
        QTimer::singleShot(0, dialog, [&] {
            Work();
            dialog->accept();
        });
        dialog->exec();
    }

    QMainWindow main;
    QDialog *dialog = nullptr;
    WatchedBoxes watched;
};

} // namespace

TEST_F(Owners, EveryBoxRaisedInsideAModalDialogIsOwnedByThatDialog)
{
    for (const KindCase &kind : EveryKind()) {
        watched.boxes.clear();
        WhileTheDialogRuns(kind.raise);
        ASSERT_EQ(watched.boxes.size(), 1u) << kind.name;
        const SeenBox &box = watched.boxes[0];
        EXPECT_EQ(box.parent, dialog) << kind.name;
        EXPECT_TRUE(box.transientForOwner) << kind.name;
        EXPECT_TRUE(box.modal) << kind.name;
        EXPECT_TRUE(box.activeModal) << kind.name;
        // The dialog stays on top of every window: its box must be in that layer too.
        EXPECT_TRUE(box.onTop) << kind.name;
    }
}

TEST_F(Owners, WithNoDialogRunningTheMainWindowOwnsTheBox)
{
    for (const KindCase &kind : EveryKind()) {
        watched.boxes.clear();
        kind.raise();
        ASSERT_EQ(watched.boxes.size(), 1u) << kind.name;
        EXPECT_EQ(watched.boxes[0].parent, &main) << kind.name;
        EXPECT_TRUE(watched.boxes[0].transientForOwner) << kind.name;
        EXPECT_FALSE(watched.boxes[0].onTop) << kind.name;
    }
}

namespace {

// Every card made, the first current and holding a method on eight bells, as the edit dialog
// finds them.
void CardsWithMethod(const std::string &Name, const std::string &Notation)
{
    MakeCards();
    CurrentCard = 1;
    DefaultOptions = std::make_unique<TBellOptions>();
    Cards[1]->Store->Bells = 8;
    Cards[1]->Store->Name = Name;
    Cards[1]->Store->Notation = Notation;
}

} // namespace

TEST_F(Owners, ABoxOfTheEditDialogIsItsOwn)
{
    // New Method, the name emptied, OK: the warning must stand in front of the dialog.
    TempLibrary lib;
    CardsWithMethod("UNTITLED METHOD", "");
    TfrmEdit edit(&main);
    QTimer::singleShot(0, &edit, [&] {
        edit.edtName->clear();
        edit.butOK->click();
        edit.reject();
    });
    edit.exec();
    ASSERT_EQ(watched.boxes.size(), 1u);
    EXPECT_EQ(watched.boxes[0].parent, &edit);
    EXPECT_TRUE(watched.boxes[0].onTop);
    EXPECT_TRUE(watched.boxes[0].transientForOwner);
}

TEST_F(Owners, HelpAskedFromADialogIsInFrontOfItAndTakesInputWhileItRuns)
{
    const std::string file = HelpViewer::ProgramFile("Orvane3.chm");
    QString before, afterClick, afterBack;
    QRect place;
    bool ownedByDialog = false, inFront = false, backEnabled = false;
    WhileTheDialogRuns([&] {
        ASSERT_EQ(HelpViewer::DisplayTopic(file + "::/editing_method.htm"), HelpViewer::Result::Shown);
        ASSERT_EQ(HelpViewer::Windows().size(), 1u);
        HelpViewer::HelpWindow *help = HelpViewer::Windows().front();
        QCoreApplication::processEvents();
        ownedByDialog = help->parentWidget() == dialog;
        // A dialog-kind window: the window system keeps it above the window it belongs to.
        inFront = help->isVisible() && help->windowType() == Qt::Dialog &&
                  help->windowFlags().testFlag(Qt::WindowStaysOnTopHint) &&
                  help->windowHandle() && help->windowHandle()->transientParent() == dialog->windowHandle();
        before = help->Browser()->source().toString();
        help->move(140, 90);
        place = help->geometry();

        // A click on another topic of the contents, as a person makes it, through the window
        // system: a window that the modal dialog blocks would drop it.
        QTreeWidget *contents = help->Contents();
        ASSERT_FALSE(contents->isHidden());
        QTreeWidgetItem *other = nullptr;
        for (QTreeWidgetItemIterator it(contents); *it; ++it) {
            const QString local = (*it)->data(0, Qt::UserRole).toString();
            if (!local.isEmpty() && !local.contains(QStringLiteral("editing_method"))) {
                other = *it;
                break;
            }
        }
        ASSERT_NE(other, nullptr);
        contents->scrollToItem(other);
        QWindow *window = help->windowHandle();
        ASSERT_NE(window, nullptr);
        auto clickAt = [&](QWidget *w, QPoint p) {
            QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, w->mapTo(help, p));
            QCoreApplication::processEvents();
        };
        clickAt(contents->viewport(), contents->visualItemRect(other).center());
        afterClick = help->Browser()->source().toString();

        // And Back, from the tool bar.
        QToolButton *back = nullptr;
        for (QToolButton *b : help->findChildren<QToolButton *>())
            if (b->text() == QStringLiteral("Back")) back = b;
        ASSERT_NE(back, nullptr);
        backEnabled = back->isEnabled();
        clickAt(back, back->rect().center());
        afterBack = help->Browser()->source().toString();
    });
    EXPECT_TRUE(ownedByDialog);
    EXPECT_TRUE(inFront);
    EXPECT_EQ(before, QStringLiteral("chm:/editing_method.htm"));
    EXPECT_NE(afterClick.toStdString(), before.toStdString());
    EXPECT_TRUE(backEnabled);
    EXPECT_EQ(afterBack, before);

    // The dialog closed: the help window stays, now the main window's.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_EQ(HelpViewer::Windows().size(), 1u);
    HelpViewer::HelpWindow *help = HelpViewer::Windows().front();
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->parentWidget(), &main);
    EXPECT_FALSE(help->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Where the ringer put it.
    EXPECT_EQ(help->geometry(), place);
}

TEST(Captions, AreTheProgramsOwnTextsWithNothingAdded)
{
    TempLibrary lib;
    SetApplicationTitle();
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Orvane 3.3"));
    // No display name: the window system would add " - <display name>" to every caption. An
    // unset display name follows the application's name; a set one would stay behind.
    const QString name = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("probe"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("probe"));
    QCoreApplication::setApplicationName(name);

    TfrmMain main;
    struct Row {
        QWidget *window;
        QString caption;
    };
    TfrmAbout about(&main);
    TfrmIntMeth intMeth(&main);
    TfrmPrint print(&main);
    TfrmImportMethods importMethods(&main);
    TfrmImportCalls importCalls(&main);
    const std::vector<Row> rows{
        {&main, QStringLiteral("Orvane")},
        {&about, QStringLiteral("About Orvane")},
        {&intMeth, QStringLiteral("Inter-Method Falseness")},
        {&print, QStringLiteral("Print Options")},
        {&importMethods, QStringLiteral("Import Methods")},
        {&importCalls, QStringLiteral("Import Calls")},
    };
    for (const Row &row : rows) EXPECT_EQ(row.window->windowTitle(), row.caption);
    ForgetCardSystem();
}

TEST(TitleBarButtons, FixedSizeDialogsAskForNoMinimiseOrMaximiseAndTheAboutBoxForNone)
{
    TempLibrary lib;
    TfrmMain main;
    TfrmAbout about(&main);
    TfrmIntMeth intMeth(&main);
    TfrmEdit edit(&main);
    TfrmOpen open(&main);
    TfrmOptions options(&main);
    TfrmImportMethods importMethods(&main);
    TfrmImportCalls importCalls(&main);
    TfrmPrint print(&main);
    struct Row {
        const char *name;
        QDialog *dialog;
        bool closeBox;
    };
    const std::vector<Row> rows{
        {"about", &about, false},           {"second method", &intMeth, true},
        {"edit", &edit, true},              {"open", &open, true},
        {"options", &options, true},        {"import methods", &importMethods, false},
        {"import calls", &importCalls, false}, {"print", &print, true},
    };
    for (const Row &row : rows) {
        const Qt::WindowFlags f = row.dialog->windowFlags();
        // Only the flags asked for count: without this one the window system adds its own.
        EXPECT_TRUE(f.testFlag(Qt::CustomizeWindowHint)) << row.name;
        EXPECT_TRUE(f.testFlag(Qt::WindowTitleHint)) << row.name;
        EXPECT_FALSE(f.testFlag(Qt::WindowMinimizeButtonHint)) << row.name;
        EXPECT_FALSE(f.testFlag(Qt::WindowMaximizeButtonHint)) << row.name;
        EXPECT_FALSE(f.testFlag(Qt::WindowContextHelpButtonHint)) << row.name;
        EXPECT_EQ(f.testFlag(Qt::WindowCloseButtonHint), row.closeBox) << row.name;
    }
    ForgetCardSystem();
}

TEST(ImportFileChooser, TheFirstClickAfterItClosesReachesTheImportDialog)
{
    TempLibrary lib;
    MakeCards();
    DefaultOptions = std::make_unique<TBellOptions>();
    const std::string path = lib.Folder + "/methods-to-import.csv";
    {
        std::FILE *f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("0,OV_Method_Library,Test build\n6,Plain Bob Minor,x16x16x16 LH12,A\n", f);
        std::fclose(f);
    }
    TfrmImportMethods dlg;
    bool chooserSeen = false, popupLeft = true, closed = false;
    QString progress;
    QTimer::singleShot(0, &dlg, [&] {
        // In the chooser: a path typed as a person types it, the completer's list open, Enter.
        QTimer::singleShot(0, &dlg, [&] {
            auto *chooser = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!chooser) return;
            chooserSeen = true;
            auto *name = chooser->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            if (!name) return chooser->reject();
            name->setFocus();
            // Typed at a person's speed and Enter at once: the chooser is still reading the
            // folder for its completer when it closes.
            chooser->setDirectory(QString::fromStdString(lib.Folder));
            for (const QChar c : QStringLiteral("methods-to-import.csv")) {
                QTest::keyClicks(name, QString(c));
                QCoreApplication::processEvents();
            }
            QTest::keyClick(name, Qt::Key_Return);
            if (chooser->isVisible()) chooser->reject();
        });
        dlg.butSelect->click();
        progress = dlg.lblProgress->text();
        // Time for the folder to be read, as it is while a person moves to the next button.
        for (int i = 0; i < 10; ++i) QTest::qWait(20);
        popupLeft = QApplication::activePopupWidget() != nullptr;
        // The first click a person makes after the chooser: Close, through the window system.
        QTest::mouseClick(dlg.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          dlg.butClose->mapTo(&dlg, dlg.butClose->rect().center()));
        QCoreApplication::processEvents();
        closed = !dlg.isVisible();
        if (!closed) dlg.reject();
    });
    dlg.exec();
    EXPECT_TRUE(chooserSeen);
    EXPECT_EQ(progress, QStringLiteral("Ready to Import"));
    EXPECT_FALSE(popupLeft);
    EXPECT_TRUE(closed);
    ForgetCardSystem();
}

namespace {

// The keys a window-wide shortcut would take from an open drop-down list.
bool TakesEscOrEnter(const QKeySequence &Keys)
{
    for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter})
        if (Keys.matches(QKeySequence(key)) == QKeySequence::ExactMatch) return true;
    return false;
}

} // namespace

TEST(DropDownLists, NoWindowOfTheProgramHasAWindowWideEscOrEnterShortcut)
{
    TempLibrary lib;
    auto main = std::make_unique<TfrmMain>();
    std::vector<QWidget *> windows{main.get(),
                                   new TfrmAbout(main.get()),
                                   new TfrmIntMeth(main.get()),
                                   new TfrmEdit(main.get()),
                                   new TfrmOpen(main.get()),
                                   new TfrmOptions(main.get()),
                                   new TfrmPrint(main.get()),
                                   new TfrmImportMethods(main.get()),
                                   new TfrmImportCalls(main.get())};
    for (QWidget *w : windows) {
        const std::string name = w->objectName().toStdString() + " " + w->windowTitle().toStdString();
        for (QShortcut *s : w->findChildren<QShortcut *>())
            EXPECT_FALSE(TakesEscOrEnter(s->key()) && s->context() != Qt::WidgetShortcut) << name;
        for (QAction *a : w->findChildren<QAction *>())
            for (const QKeySequence &k : a->shortcuts())
                EXPECT_FALSE(TakesEscOrEnter(k) && a->shortcutContext() != Qt::WidgetShortcut) << name;
    }
    main.reset();
    ForgetCardSystem();
}

TEST(DropDownLists, AnOpenListClosesOnEscAndChoosesOnEnterAndNothingMore)
{
    TempLibrary lib;
    CardsWithMethod("PLAIN BOB MAJOR", "-18-18-18-18 LH12");
    TfrmEdit edit;
    bool openAfterEsc = false, listClosedByEsc = false, openAfterEnter = false, listClosedByEnter = false;
    int chosen = -1;
    QTimer::singleShot(0, &edit, [&] {
        QComboBox *list = edit.cboBells;
        list->setFocus();
        list->showPopup();
        QCoreApplication::processEvents();
        if (QWidget *popup = QApplication::activePopupWidget()) QTest::keyClick(popup, Qt::Key_Escape);
        QCoreApplication::processEvents();
        listClosedByEsc = QApplication::activePopupWidget() == nullptr;
        openAfterEsc = edit.isVisible();

        list->showPopup();
        QCoreApplication::processEvents();
        if (QApplication::activePopupWidget()) {
            QWidget *view = list->view();
            QTest::keyClick(view, Qt::Key_Down);
            QTest::keyClick(view, Qt::Key_Return);
        }
        QCoreApplication::processEvents();
        listClosedByEnter = QApplication::activePopupWidget() == nullptr;
        openAfterEnter = edit.isVisible();
        chosen = list->currentIndex();
        edit.reject();
    });
    edit.exec();
    EXPECT_TRUE(listClosedByEsc);
    EXPECT_TRUE(openAfterEsc);
    EXPECT_TRUE(listClosedByEnter);
    EXPECT_TRUE(openAfterEnter);
    EXPECT_EQ(chosen, 5); // 9 - Caters, one below 8 - Major
    EXPECT_FALSE(Cards[1]->Changed);
    ForgetCardSystem();
}
