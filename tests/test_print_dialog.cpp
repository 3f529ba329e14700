// The print dialog: what each opening shows from the default options, what OK writes into
// the defaults and the current card, what every other way out leaves alone, the printer's
// orientation and colour kept for the run, through the system's print dialog too, and a print
// into a PDF file where no printer is installed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QFile>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <cstdlib>
#include <functional>
#include <memory>

#include "PdfWithNoFile.h"
#include "A_Funcs.h"
#include "C_BellCard.h"
#include "C_BellComp.h"
#include "C_BellStats.h"
#include "CanvasRecording.h"
#include "PassingPrinter.h"
#include "PrintSetupDialogs.h"
#include "PrinterQt.h"
#include "QtTestApp.h"
#include "RunModal.h"
#include "U_Print.h"

ORVANE_QT_TEST_APP("test_small_dialogs");

// A picture of the dialog in the build folder, for a person to look at.
void SaveRender(QWidget &W, const char *File)
{
    W.grab().save(QStringLiteral(ORVANE_RENDER_DIR "/") + QString::fromLatin1(File));
}

namespace {

using enum TPrinterOrientation;

// Whether any page of a PDF, as a PDF reader draws it, has a pixel in colour rather than grey.
bool PdfHasColour(const QString &File, const QString &Prefix)
{
    QProcess draw;
    draw.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("30"), QStringLiteral("-png"), File, Prefix});
    if (!draw.waitForFinished(60000) || draw.exitCode() != 0) {
        ADD_FAILURE() << "pdftoppm could not draw " << File.toStdString() << " (is poppler-utils installed?)";
        return false;
    }
    bool colour = false;
    const QFileInfo prefix(Prefix);
    for (const QFileInfo &page : QDir(prefix.absolutePath()).entryInfoList({prefix.fileName() + QStringLiteral("*.png")})) {
        const QImage image(page.absoluteFilePath());
        for (int y = 0; y < image.height() && !colour; ++y)
            for (int x = 0; x < image.width() && !colour; ++x) {
                const QColor c = image.pixelColor(x, y);
                colour = std::max({std::abs(c.red() - c.green()), std::abs(c.green() - c.blue()),
                                   std::abs(c.red() - c.blue())}) > 40;
            }
        QFile::remove(page.absoluteFilePath());
    }
    return colour;
}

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

// Landscape chosen in the printer setup (the system's print dialog, its printer properties),
// on the printer of the run.
TEST_F(PrintDialog, LandscapeFromThePrinterSetupIsStoredAndPutBackNextTime)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TQtPrinter pdf;
    pdf.Device().setOutputFormat(QPrinter::PdfFormat);
    pdf.Device().setOutputFileName(dir.filePath("print.pdf"));
    SetPrinter(&pdf);
    Defaults().PrintOrient = "Portrait";

    bool setupShown = false, landscapeClicked = false;
    Open([&] {
        EXPECT_EQ(pdf.Orientation(), poPortrait);
        WhenShown<QPrintDialog>([&](QPrintDialog &setup) {
            setupShown = true;
            // A dialog over one that stays on top stays on top too, owned by it.
            EXPECT_EQ(setup.parentWidget(), Dlg.get());
            EXPECT_TRUE(setup.windowFlags() & Qt::WindowStaysOnTopHint);
            // Printing into a file, it offers a new one, named after the view (no method is
            // built), in the folder of the file printed into last.
            EXPECT_EQ(ChildText<QLineEdit>(setup, "filename"), dir.filePath("Method Diagram.pdf"));
            // Setup prints nothing itself.
            EXPECT_EQ(AcceptCaption(setup), "OK");
            // The copies are this program's: the dialog's own count is not offered.
            if (auto *copies = setup.findChild<QSpinBox *>(QStringLiteral("copies"))) {
                EXPECT_FALSE(copies->isEnabled());
            }
            // Nor a range of pages: every page is printed.
            if (auto *range = setup.findChild<QRadioButton *>(QStringLiteral("printRange"))) {
                EXPECT_FALSE(range->isEnabled());
            }
            EXPECT_FALSE(setup.windowFlags() & Qt::WindowMinimizeButtonHint);
            WhenShown<QDialog>(
                [&](QDialog &properties) {
                    auto *landscape = properties.findChild<QRadioButton *>(QStringLiteral("landscape"));
                    ASSERT_NE(landscape, nullptr);
                    landscape->click();
                    landscapeClicked = true;
                    properties.accept();
                },
                &setup);
            auto *button = setup.findChild<QPushButton *>(QStringLiteral("properties"));
            ASSERT_NE(button, nullptr);
            button->click();
            setup.accept();
        });
        Dlg->butSetup->click();
        PressOk();
    });
    EXPECT_TRUE(setupShown);
    EXPECT_TRUE(landscapeClicked);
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

// The printer of the run passed through, counting the pages each job is given.
class PageCountingPrinter : public TPassingPrinter {
public:
    using TPassingPrinter::TPassingPrinter;
    std::vector<int> JobPages;

    bool Colour() const override { return Real.Colour(); }
    void SetColour(bool C) override { Real.SetColour(C); }
    bool BeginDoc() override
    {
        const bool begun = Real.BeginDoc();
        if (begun) JobPages.push_back(1);
        return begun;
    }
    void NewPage() override
    {
        if (Real.Printing()) ++JobPages.back();
        Real.NewPage();
    }
    void BeginCopies() override { Real.BeginCopies(); }
    bool EndCopies() override { return Real.EndCopies(); }
};

// With no printer installed the printer prints into a PDF file with none chosen yet: OK asks
// for the file in the printer setup, offering one named after the method, and the print
// writes every page there.
TEST_F(PrintDialog, WithNoPrinterOkAsksForAPdfFileAndThePrintWritesEveryPage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TQtPrinter qt;
    if (QPrinterInfo::availablePrinterNames().isEmpty()) {
        EXPECT_EQ(qt.Device().outputFormat(), QPrinter::PdfFormat);
        EXPECT_FALSE(qt.HasDestination());
    }
    // As a machine with no printer has it, whatever this one has.
    SetPdfWithNoFile(qt.Device());
    ASSERT_FALSE(qt.HasDestination());
    // The dialogs work on the printer of the run; the print is counted on its way there.
    PageCountingPrinter counted(qt);
    BuildMethod(8, "Cambridge Surprise Major", "-38-14-1258-36-14-58-16-78 LH12");

    struct Case {
        int posterItem;
        const char *file;
    };
    for (const Case c : {Case{0, "normal.pdf"}, Case{1, "poster.pdf"}}) {
        const QString file = dir.filePath(QString::fromLatin1(c.file));
        SetPdfWithNoFile(qt.Device());
        SetPrinter(&qt);
        QString offered, printerShown;
        bool setupShown = false;
        const int result = Open([&] {
            Dlg->rgpPosterItems[static_cast<size_t>(c.posterItem)]->click();
            WhenShown<QPrintDialog>([&](QPrintDialog &setup) {
                setupShown = true;
                printerShown = setup.findChild<QComboBox *>(QStringLiteral("printers"))->currentText();
                auto *name = setup.findChild<QLineEdit *>(QStringLiteral("filename"));
                offered = name->text();
                EXPECT_EQ(AcceptCaption(setup), "&Print"); // the print follows at once
                name->setText(file);
                setup.accept();
            });
            PressOk();
        });
        EXPECT_TRUE(setupShown) << c.file;
        EXPECT_EQ(result, QDialog::Accepted) << c.file;
        EXPECT_EQ(printerShown, "Print to File (PDF)") << c.file;
        EXPECT_TRUE(offered.endsWith(QStringLiteral("/Cambridge Surprise Major - Method Diagram.pdf")))
            << offered.toStdString();
        EXPECT_EQ(qt.Device().outputFileName(), file) << c.file;

        counted.JobPages.clear();
        SetPrinter(&counted);
        Cards[1]->Draw->Print();
        ASSERT_EQ(counted.JobPages.size(), 1u) << c.file;
        if (c.posterItem > 0) {
            EXPECT_GT(counted.JobPages[0], 1) << "a poster of two columns a page";
        }
        EXPECT_EQ(PdfPages(file), counted.JobPages[0]) << c.file;
    }

    // The file chosen is not printed into again unasked: the next OK asks again, in the folder
    // of that file.
    SetPrinter(&qt);
    QString offeredAgain;
    bool asked = false, stillOpen = false;
    Open([&] {
        WhenShown<QPrintDialog>([&](QPrintDialog &setup) {
            asked = true;
            offeredAgain = ChildText<QLineEdit>(setup, "filename");
            setup.reject();
        });
        PressOk();
        stillOpen = Dlg->isVisible();
        Dlg->butCancel->click();
    });
    EXPECT_TRUE(asked);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(offeredAgain, dir.filePath("Cambridge Surprise Major - Method Diagram.pdf"));
    // Cancelled there, the printer keeps the file it had.
    EXPECT_EQ(qt.Device().outputFileName(), dir.filePath("poster.pdf"));
    SetPrinter(&Paper);
}

// Every print into a file asks for its file, offering one named after the method and the view
// in the folder printed into last; a file that is there is printed over only when the user
// answers Yes to the question the print dialog asks. Two prints in one run never leave the
// second in the first's file unasked.
TEST_F(PrintDialog, EveryPrintIntoAFileAsksForItsFileAndReplacesNoneUnasked)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("prints"));
    ASSERT_TRUE(QDir().mkpath(folder));
    TQtPrinter qt;
    SetPdfWithNoFile(qt.Device());
    SetPrinter(&qt);
    QtBoxAnswers boxes;
    auto inFolder = [&](const char *Name) { return QDir(folder).filePath(QString::fromLatin1(Name)); };

    // One print as the print command makes it: the options dialog, the file asked for (Choose
    // typed over the name offered, unless empty), then the view prints when OK went through.
    struct Outcome {
        QString offered;
        bool accepted = false;
    };
    auto print = [&](int View, const QString &Choose) {
        ViewShown = View;
        Cards[1]->View = View;
        Outcome out;
        const int result = Open([&] {
            WhenShown<QPrintDialog>([&](QPrintDialog &setup) {
                auto *name = setup.findChild<QLineEdit *>(QStringLiteral("filename"));
                out.offered = name->text();
                if (!Choose.isEmpty()) name->setText(Choose);
                // Its Print button, which asks before it prints over a file.
                setup.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
                // Refused (No to the overwrite question), the print dialog stays: it is left.
                if (setup.isVisible()) setup.reject();
            });
            PressOk();
            if (Dlg->isVisible()) Dlg->butCancel->click();
        });
        out.accepted = result == QDialog::Accepted;
        if (!out.accepted) return out;
        switch (View) {
        case 0: Cards[1]->Draw->Print(); break;
        case 1: Cards[1]->Stats->Print(); break;
        default: Cards[1]->Comp->Print(); break;
        }
        return out;
    };

    BuildMethod(8, "CAMBRIDGE SURPRISE MAJOR", "-38-14-1258-36-14-58-16-78 LH12");
    // The first print goes into a folder of the user's choosing.
    const QString diagram = inFolder("CAMBRIDGE SURPRISE MAJOR - Method Diagram.pdf");
    Outcome first = print(0, diagram);
    EXPECT_TRUE(first.offered.endsWith(QStringLiteral("/CAMBRIDGE SURPRISE MAJOR - Method Diagram.pdf")))
        << first.offered.toStdString();
    ASSERT_TRUE(first.accepted);
    EXPECT_TRUE(boxes.Texts.empty());
    const QByteArray firstBytes = FileBytes(diagram);
    ASSERT_GT(PdfPages(diagram), 0);

    // The same print again is offered the same name, in that folder: the file is there, so the
    // print dialog asks, and No prints nothing and keeps the first file byte for byte.
    boxes.Answers = {false};
    Outcome again = print(0, QString());
    EXPECT_EQ(again.offered, diagram);
    ASSERT_EQ(boxes.Texts.size(), 1u);
    EXPECT_TRUE(boxes.Texts[0].contains(QStringLiteral("already exists"))) << boxes.Texts[0].toStdString();
    EXPECT_FALSE(again.accepted);
    EXPECT_EQ(FileBytes(diagram), firstBytes);
    EXPECT_FALSE(qt.Printing());

    // Another view and another method are each offered their own name there, and ask nothing.
    boxes.Texts.clear();
    Outcome stats = print(1, QString());
    EXPECT_EQ(stats.offered, inFolder("CAMBRIDGE SURPRISE MAJOR - Statistics Sheet.pdf"));
    EXPECT_TRUE(stats.accepted);
    EXPECT_GT(PdfPages(stats.offered), 0);
    BuildMethod(8, "YORKSHIRE SURPRISE MAJOR", "-38-14-58-16-12-38-14-78 LH12");
    Outcome comp = print(2, QString());
    EXPECT_EQ(comp.offered, inFolder("YORKSHIRE SURPRISE MAJOR - Composition Sheet.pdf"));
    EXPECT_TRUE(comp.accepted);
    EXPECT_GT(PdfPages(comp.offered), 0);
    EXPECT_TRUE(boxes.Texts.empty());
    EXPECT_EQ(FileBytes(diagram), firstBytes);

    // Yes to the question prints over the file, as asked.
    boxes.Answers = {true};
    QFile::resize(comp.offered, 10); // so that the new print shows
    Outcome over = print(2, QString());
    EXPECT_EQ(boxes.Texts.size(), 1u);
    EXPECT_TRUE(over.accepted);
    EXPECT_GT(PdfPages(comp.offered), 0);
    EXPECT_EQ(FileBytes(diagram), firstBytes);

    // Every view's name, as the view box shows it.
    const char *const views[4] = {"Method Diagram", "Statistics Sheet", "Composition Sheet", "Inter-Method Falseness"};
    for (int view = 0; view < 4; ++view) {
        ViewShown = view;
        QString offered;
        Open([&] {
            WhenShown<QPrintDialog>([&](QPrintDialog &setup) {
                offered = ChildText<QLineEdit>(setup, "filename");
                setup.reject();
            });
            PressOk();
            Dlg->butCancel->click();
        });
        EXPECT_EQ(offered, inFolder("YORKSHIRE SURPRISE MAJOR - ") + QString::fromLatin1(views[view]) + ".pdf");
    }
    SetPrinter(&Paper);
}

// Several copies printed into one file are all in it, one after the other, in every view;
// each job a copy would have left only the last.
TEST_F(PrintDialog, CopiesPrintedIntoAPdfFileAreAllInIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TQtPrinter qt;
    PageCountingPrinter counted(qt);
    BuildMethod(8, "Cambridge Surprise Major", "-38-14-1258-36-14-58-16-78 LH12");
    CardOpt().Copies = 3;
    struct Case {
        const char *view;
        std::function<void()> print;
    };
    const Case cases[] = {
        {"diagram", [] { Cards[1]->Draw->Print(); }},
        {"statistics", [] { Cards[1]->Stats->Print(); }},
        {"composition", [] { Cards[1]->Comp->Print(); }},
    };
    for (const Case &c : cases) {
        const QString file = dir.filePath(QString::fromLatin1(c.view) + QStringLiteral(".pdf"));
        qt.Device().setOutputFormat(QPrinter::PdfFormat);
        qt.Device().setOutputFileName(file);
        counted.JobPages.clear();
        SetPrinter(&counted);
        c.print();
        ASSERT_EQ(counted.JobPages.size(), 3u) << c.view;
        int pages = 0;
        for (int p : counted.JobPages) pages += p;
        EXPECT_EQ(PdfPages(file), pages) << c.view;
        EXPECT_FALSE(qt.Printing()) << c.view;
    }
    CardOpt().Copies = 1;
    SetPrinter(&Paper);
}

// Cancelled in the printer setup, the file is not chosen: the options dialog stays open,
// stores nothing, and the next OK asks again.
TEST_F(PrintDialog, WithNoPrinterCancellingTheFileChoiceKeepsTheDialogOpen)
{
    TQtPrinter qt;
    SetPdfWithNoFile(qt.Device());
    SetPrinter(&qt);
    Defaults().PrintPoster = 0;
    int asked = 0;
    bool stillOpen = false;
    const int result = Open([&] {
        Dlg->rgpPosterItems[2]->click();
        WhenShown<QPrintDialog>([&](QPrintDialog &setup) {
            ++asked;
            setup.reject();
        });
        PressOk();
        stillOpen = Dlg->isVisible();
        EXPECT_FALSE(qt.HasDestination());
        WhenShown<QPrintDialog>([&](QPrintDialog &setup) {
            ++asked;
            setup.reject();
        });
        PressOk();
        Dlg->butCancel->click();
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(Defaults().PrintPoster, 0);
    EXPECT_EQ(qt.Device().outputFormat(), QPrinter::PdfFormat);
    EXPECT_FALSE(qt.HasDestination());
    SetPrinter(&Paper);
}

// The printer is asked for colour when the box is ticked and for grey when it is not,
// whatever it was set to before; and the job the view prints is made so.
TEST_F(PrintDialog, ThePrinterIsAskedForTheColourTheBoxShows)
{
    BuildMethod(8, "Cambridge Surprise Major", "-38-14-1258-36-14-58-16-78 LH12");
    struct Case {
        bool ticked;
        bool printerBefore;
    };
    for (const Case c : {Case{true, false}, Case{false, true}, Case{true, true}, Case{false, false}}) {
        Paper.SetColour(c.printerBefore);
        Paper.JobColours.clear();
        Open([&] {
            Dlg->chkColour->setChecked(c.ticked);
            PressOk();
        });
        EXPECT_EQ(Paper.Colour(), c.ticked) << c.ticked << c.printerBefore;
        Cards[1]->Draw->Print();
        EXPECT_EQ(Paper.JobColours, std::vector<bool>{c.ticked}) << c.ticked << c.printerBefore;
    }
}

// On the real printer: a grey printer ticked for colour prints red in its PDF, a colour one
// unticked prints no colour at all; grey chosen in the printer setup unticks the box.
TEST_F(PrintDialog, APdfPrintIsInColourExactlyWhenTheBoxIsTicked)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TQtPrinter qt;
    qt.Device().setOutputFormat(QPrinter::PdfFormat);
    SetPrinter(&qt);
    BuildMethod(8, "Cambridge Surprise Major", "-38-14-1258-36-14-58-16-78 LH12");
    Cards[1]->Options->Colour = true;

    for (const bool ticked : {true, false}) {
        const QString file = dir.filePath(ticked ? QStringLiteral("colour.pdf") : QStringLiteral("grey.pdf"));
        qt.Device().setColorMode(ticked ? QPrinter::GrayScale : QPrinter::Color);
        Open([&] {
            Dlg->chkColour->setChecked(ticked);
            WhenShown<QPrintDialog>([&](QPrintDialog &setup) {
                setup.findChild<QLineEdit *>(QStringLiteral("filename"))->setText(file);
                setup.accept();
            });
            PressOk();
        });
        EXPECT_EQ(qt.Device().colorMode(), ticked ? QPrinter::Color : QPrinter::GrayScale);
        Cards[1]->Draw->Print();
        EXPECT_EQ(PdfHasColour(file, dir.filePath(QStringLiteral("page"))), ticked) << ticked;
    }

    // The setup dialog opens on the box's choice, and grey chosen there unticks it.
    Defaults().PrintColour = true;
    bool colourShown = false, stillTicked = true;
    Open([&] {
        WhenShown<QPrintDialog>([&](QPrintDialog &setup) {
            auto *colour = setup.findChild<QRadioButton *>(QStringLiteral("color"));
            auto *grey = setup.findChild<QRadioButton *>(QStringLiteral("grayscale"));
            ASSERT_TRUE(colour && grey);
            colourShown = colour->isChecked();
            grey->click();
            setup.accept();
        });
        Dlg->butSetup->click();
        stillTicked = Dlg->chkColour->isChecked();
        PressOk();
    });
    EXPECT_TRUE(colourShown);
    EXPECT_FALSE(stillTicked);
    EXPECT_FALSE(Defaults().PrintColour);
    EXPECT_FALSE(qt.Colour());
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
