// Orvane3's start: the title, the single-copy guard, the data module holding the Library
// folder, the main window and its dialogs, then the message loop with the window maximised.
#include <QApplication>
#include <QScreen>
#include <QTimer>

#include <memory>

#include "CommandGuard.h"
#include "Messages.h"
#include "PrinterQt.h"
#include "SingleCopy.h"
#include "U_Data.h"
#include "U_About.h"
#include "U_Edit.h"
#include "U_Find.h"
#include "U_ImportCalls.h"
#include "U_ImportMeths.h"
#include "U_IntMeth.h"
#include "U_Main.h"
#include "U_Open.h"
#include "U_Options.h"
#include "U_Print.h"

#include <QComboBox>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    SetApplicationTitle();

    // A second start brings the first copy forward and ends, before any table is touched.
    TSingleCopy guard(QString::fromLatin1(ApplicationTitle));
    if (!guard.Acquire()) return 0;

    CommandGuard::SetCloseTables([] {
        if (frmDataMod) frmDataMod->CloseTables();
    });
    // A table that lost records to a crash is repaired where it opens, and the user told.
    TDbfTable::SetRepairNotice([](const std::string &Text) { Messages::Information(Text); });

    std::unique_ptr<TfrmDataMod> dataModule;
    std::unique_ptr<TQtPrinter> printer;
    std::unique_ptr<TfrmMain> mainWindow;
    bool elsewhere = false;
    const bool started = CommandGuard::Run([&] {
        // The Library folder is held too: a copy of another user, or with another temporary
        // folder, has a guard of its own but never the same library. The copy holding it is
        // brought forward where it can be reached, and this start ends, touching nothing.
        try {
            dataModule = std::make_unique<TfrmDataMod>(DefaultLibraryFolder(), true, guard.ServerPath().toStdString());
        } catch (const ELibraryInUse &e) {
            elsewhere = true;
            if (!TSingleCopy::ForwardTo(QString::fromStdString(e.Holder)))
                Messages::Warning("The Library folder\r\r" + e.Folder +
                                  "\r\ris in use by another copy of Orvane, so this copy will close.");
            return;
        }
        frmDataMod = dataModule.get();
        printer = std::make_unique<TQtPrinter>();
        SetPrinter(printer.get());

        mainWindow = std::make_unique<TfrmMain>();
        guard.SetWindow(mainWindow.get());
        // The dialogs, each made once and kept by the main window for the whole run.
        TfrmMain *w = mainWindow.get();
        w->frmOpen = new TfrmOpen(w);
        w->frmEdit = new TfrmEdit(w);
        auto *print = new TfrmPrint(w);
        print->ViewBox = [w] { return w->cboView->currentIndex(); };
        w->frmPrint = print;
        w->frmIntMeth = new TfrmIntMeth(w);
        w->frmOptions = new TfrmOptions(w);
        w->frmFind = new TfrmFind(w);
        w->frmImportMethods = new TfrmImportMethods(w);
        w->frmImportCalls = new TfrmImportCalls(w);
        w->frmAbout = new TfrmAbout(w);
        w->setWindowIcon(OrvaneIcon());
        // Fill the screen even where no window manager maximises the window.
        if (QScreen *screen = QGuiApplication::primaryScreen()) mainWindow->setGeometry(screen->availableGeometry());
        mainWindow->showMaximized();
        mainWindow->activateWindow();
    });
    if (elsewhere) return 0;
    if (!started) return 1;
    // The first activation's work (help, the about box, a first run's re-index, the caption)
    // is done once the window is up, also where nothing ever makes it the active window.
    QTimer::singleShot(0, mainWindow.get(), [&] { CommandGuard::Run([&] { mainWindow->FormActivate(); }); });
    const int result = QApplication::exec();

    mainWindow.reset();
    SetPrinter(nullptr);
    if (frmDataMod) frmDataMod->CloseTables();
    frmDataMod = nullptr;
    return result;
}
