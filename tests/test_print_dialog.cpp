// The print dialog: what each opening shows from the default options, what OK writes into
// the defaults and the current card, what every other way out leaves alone, and the printer's
// orientation kept for the run, through the real page setup dialog too.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include "A_Funcs.h"
#include "C_BellCard.h"
#include "CanvasRecording.h"
#include "PrinterQt.h"
#include "QtTestApp.h"
#include "U_Print.h"

ORVANE_QT_TEST_APP("test_small_dialogs");

// Shared by the three dialogs' tests.
// Runs the dialog modally as the program does; Act runs inside its message loop and must
// close it. A dialog still open after a few seconds fails the test instead of hanging.
int RunModal(QDialog &Dlg, const std::function<void()> &Act)
{
    QTimer::singleShot(0, &Dlg, Act);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &Dlg, [&Dlg] {
        ADD_FAILURE() << Dlg.objectName().toStdString() << " was left open";
        Dlg.done(-1);
    });
    guard.start(5000);
    return Dlg.exec();
}

// A picture of the dialog in the build folder, for a person to look at.
void SaveRender(QWidget &W, const char *File)
{
    W.grab().save(QStringLiteral(ORVANE_RENDER_DIR "/") + QString::fromLatin1(File));
}

namespace {

using enum TPrinterOrientation;

class PrintDialog : public testing::Test {
protected:
    TRecordingPrinter Paper;
    std::unique_ptr<TfrmPrint> Dlg;
    int ViewShown = 0;

    void SetUp() override
    {
        DefaultOptions = std::make_unique<TBellOptions>();
        Cards[1] = std::make_unique<TBellCard>();
        Cards[1]->CreateParts();
        CurrentCard = 1;
        SetPrinter(&Paper);
        Dlg = std::make_unique<TfrmPrint>();
        Dlg->ViewBox = [this] { return ViewShown; };
    }
    void TearDown() override
    {
        Dlg.reset();
        SetPrinter(nullptr);
        CurrentCard = 0;
        Cards[1].reset();
        DefaultOptions.reset();
    }

    TBellOptions &Defaults() { return *DefaultOptions; }
    TBellOptions &CardOpt() { return *Cards[1]->Options; }

    // Opens the dialog as the print command does; Act works the controls and closes it.
    int Open(const std::function<void()> &Act) { return RunModal(*Dlg, Act); }
    void PressOk() { Dlg->butOk->click(); }
};

TEST_F(PrintDialog, CopiesGoToTheCardForThisPrintOnlyAndTheViewPrintsThatMany)
{
    TBellStore &store = *Cards[1]->Store;
    store.Bells = 8;
    store.Name = "Plain Bob Major";
    store.Notation = "x18x18x18x18 LH12";
    store.Build();

    int shown = 0;
    EXPECT_EQ(Open([&] {
                  shown = Dlg->speCopies->value();
                  Dlg->speCopies->stepUp();
                  Dlg->speCopies->stepUp();
                  PressOk();
              }),
              QDialog::Accepted);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(CardOpt().Copies, 3);
    EXPECT_EQ(Defaults().Copies, 1);

    // The print command then has the card's view print: one job per copy.
    Cards[1]->Draw->Print();
    EXPECT_EQ(Paper.JobTitles, std::vector<std::string>(3, "Plain Bob Major"));

    EXPECT_EQ(Open([&] {
                  shown = Dlg->speCopies->value();
                  Dlg->butCancel->click();
              }),
              QDialog::Rejected);
    EXPECT_EQ(shown, 1);
}

TEST_F(PrintDialog, CopiesAreSteppedWithinOneToNinetyNineAndCannotBeTyped)
{
    Dlg->show();
    QSpinBox &spe = *Dlg->speCopies;
    QTest::keyClicks(&spe, "7");
    EXPECT_EQ(spe.value(), 1);
    QTest::keyClick(&spe, Qt::Key_Down);
    EXPECT_EQ(spe.value(), 1);
    QTest::keyClick(&spe, Qt::Key_Up);
    EXPECT_EQ(spe.value(), 2);
    for (int i = 0; i < 120; ++i) spe.stepUp();
    EXPECT_EQ(spe.value(), 99);
    Dlg->reject();
}

TEST_F(PrintDialog, PosterChoiceIsStoredAndShownAgainAtTheNextOpening)
{
    struct Case {
        int item;
        int stored;
    };
    for (const Case c : {Case{2, 3}, Case{1, 2}, Case{3, 4}, Case{0, 0}}) {
        Open([&] {
            Dlg->rgpPosterItems[static_cast<size_t>(c.item)]->click();
            PressOk();
        });
        EXPECT_EQ(Defaults().PrintPoster, c.stored) << c.item;
        EXPECT_EQ(CardOpt().PrintPoster, c.stored) << c.item;
        int reopened = -1;
        Open([&] {
            reopened = Dlg->PosterIndex();
            Dlg->reject();
        });
        EXPECT_EQ(reopened, c.item);
        EXPECT_TRUE(Dlg->rgpPosterItems[static_cast<size_t>(c.item)]->isChecked());
    }
}

TEST_F(PrintDialog, AStoredPosterValueWithNoButtonShowsOffAndOkMakesItOff)
{
    struct Case {
        int stored;
        int item;
        int afterOk;
    };
    const Case cases[] = {{0, 0, 0}, {2, 1, 2}, {3, 2, 3}, {4, 3, 4}, {1, 0, 0}, {5, 0, 0}, {-1, 0, 0}, {99, 0, 0}};
    for (const Case &c : cases) {
        Defaults().PrintPoster = c.stored;
        int item = -1;
        bool offChecked = false;
        Open([&] {
            item = Dlg->PosterIndex();
            offChecked = Dlg->rgpPosterItems[0]->isChecked();
            PressOk();
        });
        EXPECT_EQ(item, c.item) << c.stored;
        EXPECT_EQ(offChecked, c.item == 0) << c.stored;
        EXPECT_EQ(Defaults().PrintPoster, c.afterOk) << c.stored;
        EXPECT_EQ(CardOpt().PrintPoster, c.afterOk) << c.stored;
    }
}

TEST_F(PrintDialog, PosterAndColourAreOfferedForTheDiagramOnlyAndKeptForTheSheets)
{
    for (int view = 0; view <= 3; ++view) {
        ViewShown = view;
        Defaults().PrintPoster = 3;
        Defaults().PrintColour = false;
        CardOpt().PrintPoster = 0;
        CardOpt().PrintColour = true;
        bool posterShown = false, colourShown = false;
        Open([&] {
            posterShown = Dlg->rgpPoster->isVisible();
            colourShown = Dlg->chkColour->isVisible();
            PressOk();
        });
        EXPECT_EQ(posterShown, view == 0) << view;
        EXPECT_EQ(colourShown, view == 0) << view;
        EXPECT_EQ(Defaults().PrintPoster, 3) << view;
        EXPECT_FALSE(Defaults().PrintColour) << view;
        EXPECT_EQ(CardOpt().PrintPoster, 3) << view;
        EXPECT_FALSE(CardOpt().PrintColour) << view;
    }
}

TEST_F(PrintDialog, WithoutTheViewBoxTheCurrentCardsViewDecides)
{
    Dlg->ViewBox = nullptr;
    for (int view : {0, 2}) {
        Cards[1]->View = view;
        bool posterShown = false;
        Open([&] {
            posterShown = Dlg->rgpPoster->isVisible();
            Dlg->reject();
        });
        EXPECT_EQ(posterShown, view == 0) << view;
    }
}

TEST_F(PrintDialog, ColourChoiceIsStoredInDefaultsAndCard)
{
    for (bool colour : {false, true}) {
        Open([&] {
            Dlg->chkColour->setChecked(colour);
            PressOk();
        });
        EXPECT_EQ(Defaults().PrintColour, colour);
        EXPECT_EQ(CardOpt().PrintColour, colour);
        bool reopened = !colour;
        Open([&] {
            reopened = Dlg->chkColour->isChecked();
            Dlg->reject();
        });
        EXPECT_EQ(reopened, colour);
    }
}

TEST_F(PrintDialog, EachOpeningPutsTheStoredOrientationOnThePrinter)
{
    struct Case {
        const char *stored;
        TPrinterOrientation printer;
    };
    // Every text but "Portrait" itself is taken as landscape.
    const Case cases[] = {{"Portrait", poPortrait}, {"Landscape", poLandscape}, {"portrait", poLandscape},
                          {"", poLandscape}};
    for (const Case &c : cases) {
        Paper.Orient = c.printer == poPortrait ? poLandscape : poPortrait;
        Defaults().PrintOrient = c.stored;
        TPrinterOrientation seen{};
        Open([&] {
            seen = Paper.Orient;
            Dlg->reject();
        });
        EXPECT_EQ(seen, c.printer) << c.stored;
    }
}

TEST_F(PrintDialog, OkStoresThePrintersOrientationAsItIsNow)
{
    Defaults().PrintOrient = "Portrait";
    Open([&] {
        Paper.SetOrientation(poLandscape); // as the setup dialog would
        PressOk();
    });
    EXPECT_EQ(Defaults().PrintOrient, "Landscape");
    EXPECT_EQ(CardOpt().PrintOrient, "Landscape");

    Open([&] {
        Paper.SetOrientation(poPortrait);
        PressOk();
    });
    EXPECT_EQ(Defaults().PrintOrient, "Portrait");
    EXPECT_EQ(CardOpt().PrintOrient, "Portrait");
}

TEST_F(PrintDialog, EveryWayOutButOkStoresNothing)
{
    const std::vector<std::pair<const char *, std::function<void(TfrmPrint &)>>> ways = {
        {"Cancel", [](TfrmPrint &d) { d.butCancel->click(); }},
        {"Esc", [](TfrmPrint &d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"close box", [](TfrmPrint &d) { d.close(); }},
    };
    for (const auto &[name, leave] : ways) {
        Defaults().PrintOrient = "Portrait";
        const TBellOptions defaultsBefore = Defaults();
        const TBellOptions cardBefore = CardOpt();
        const int result = Open([&] {
            Dlg->speCopies->setValue(5);
            Dlg->rgpPosterItems[3]->click();
            Dlg->chkColour->setChecked(!Dlg->chkColour->isChecked());
            Paper.SetOrientation(poLandscape);
            leave(*Dlg);
        });
        EXPECT_EQ(result, QDialog::Rejected) << name;
        EXPECT_EQ(Defaults().PrintPoster, defaultsBefore.PrintPoster) << name;
        EXPECT_EQ(Defaults().PrintColour, defaultsBefore.PrintColour) << name;
        EXPECT_EQ(Defaults().PrintOrient, "Portrait") << name;
        EXPECT_EQ(CardOpt().Copies, cardBefore.Copies) << name;
        EXPECT_EQ(CardOpt().PrintPoster, cardBefore.PrintPoster) << name;
        EXPECT_EQ(CardOpt().PrintColour, cardBefore.PrintColour) << name;
        EXPECT_EQ(CardOpt().PrintOrient, cardBefore.PrintOrient) << name;
        // The orientation chosen stays on the printer for the run.
        EXPECT_EQ(Paper.Orient, poLandscape) << name;
    }
}

// Landscape chosen in Qt's own page setup dialog, on the printer of the run.
TEST_F(PrintDialog, LandscapeFromThePageSetupDialogIsStoredAndPutBackNextTime)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TQtPrinter pdf;
    pdf.Device().setOutputFormat(QPrinter::PdfFormat);
    pdf.Device().setOutputFileName(dir.filePath("print.pdf"));
    SetPrinter(&pdf);
    Defaults().PrintOrient = "Portrait";

    bool setupShown = false;
    Open([&] {
        EXPECT_EQ(pdf.Orientation(), poPortrait);
        QTimer::singleShot(0, [&] {
            auto *setup = qobject_cast<QPageSetupDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(setup, nullptr);
            setupShown = true;
            auto *landscape = setup->findChild<QRadioButton *>(QStringLiteral("landscape"));
            if (landscape) landscape->click();
            EXPECT_NE(landscape, nullptr);
            setup->accept();
        });
        Dlg->butSetup->click();
        PressOk();
    });
    EXPECT_TRUE(setupShown);
    EXPECT_EQ(Defaults().PrintOrient, "Landscape");
    EXPECT_EQ(CardOpt().PrintOrient, "Landscape");

    pdf.SetOrientation(poPortrait);
    TPrinterOrientation reopened = poPortrait;
    Open([&] {
        reopened = pdf.Orientation();
        Dlg->reject();
    });
    EXPECT_EQ(reopened, poLandscape);
    SetPrinter(&Paper);
}

TEST_F(PrintDialog, ShowsItsCaptionAndControls)
{
    EXPECT_EQ(Dlg->windowTitle(), "Print Options");
    EXPECT_EQ(Dlg->lblCopies->text(), "Copies:");
    EXPECT_EQ(Dlg->rgpPoster->title(), " Print as Poster ");
    const char *const items[4] = {"Off (Normal Print)", "2 Columns per Page", "3 Columns per Page", "4 Columns per Page"};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(Dlg->rgpPosterItems[i]->text(), items[i]);
    EXPECT_EQ(Dlg->chkColour->text(), "Colour Printer");
    EXPECT_EQ(Dlg->butSetup->text(), "Setup...");
    for (const char *name : {"lblCopies", "speCopies", "rgpPoster", "chkColour", "butOk", "butCancel", "butSetup"})
        EXPECT_NE(Dlg->findChild<QWidget *>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_TRUE(Dlg->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(Dlg->windowFlags() & Qt::WindowMinimizeButtonHint);
    SaveRender(*Dlg, "print_dialog.png");
}

} // namespace
