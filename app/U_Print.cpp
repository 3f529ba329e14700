#include "U_Print.h"

#include "WindowLook.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QSpinBox>
#include <QStandardPaths>

#include <utility>

#include "A_Funcs.h"
#include "C_BellCard.h"
#include "C_BellOptions.h"
#include "Canvas.h"
#include "PrinterQt.h"

namespace {

TBellCard *CurrentCardOrNull()
{
    if (CurrentCard < 1 || CurrentCard > MaxCards) return nullptr;
    return Cards[static_cast<size_t>(CurrentCard)].get();
}

// The radio item of a stored poster setting. Only 2, 3 and 4 columns a page exist; anything
// else in a hand-edited options table is shown as a normal print rather than picking a
// button that is not there.
int PosterItemOf(int PrintPoster)
{
    return PrintPoster >= 2 && PrintPoster <= 4 ? PrintPoster - 1 : 0;
}

// The PDF file a print into a file is offered: the method's name and the view's, as in
// "CAMBRIDGE SURPRISE MAJOR - Statistics Sheet.pdf", in the folder of the file printed into last
// (before the first, the documents folder, else the home folder), with the characters a file
// name cannot hold replaced.
QString OfferedPdfFile(const QString &LastFile, int View)
{
    std::string name;
    if (TBellCard *card = CurrentCardOrNull(); card && card->Store) name = card->Store->Name;
    QString method;
    for (const char c : name) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == ' ' || c == '-' || c == '_' || c == '.' || c == '(' || c == ')' || c == '\'';
        method += plain ? QChar::fromLatin1(c) : QChar(u'_');
    }
    method = method.trimmed();
    while (method.startsWith(u'.')) method.remove(0, 1);
    const QString view = QString::fromLatin1(ViewNames[View >= 0 && View <= 3 ? View : 0]);
    const QString file = method.isEmpty() ? view : method + QStringLiteral(" - ") + view;

    QString folder;
    if (!LastFile.isEmpty()) folder = QFileInfo(LastFile).absolutePath();
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
    return QDir(folder).filePath(file + QStringLiteral(".pdf"));
}

// Captions the accepting button of the dialog it filters "OK" each time that dialog shows.
class TOkCaptionOnShow : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Event->type() == QEvent::Show)
            if (auto *buttons = Watched->findChild<QDialogButtonBox *>())
                if (QPushButton *ok = buttons->button(QDialogButtonBox::Ok)) ok->setText(QStringLiteral("OK"));
        return false;
    }
};

// Has the system's print dialog it filters show the file this program offers. That dialog
// picks its entry by the printer's name alone, so with a printer installed it would open on the
// printer even for a print into a file, and offer a file of its own naming: printing into a
// file, its file entry is chosen again as it shows. Either way its file box holds the offered
// file, so that a user who moves from a printer to the file entry is offered the same name.
class TFileOfferOnShow : public QObject {
public:
    TFileOfferOnShow(QObject *Parent, QString File, bool IntoFile)
        : QObject(Parent), File(std::move(File)), IntoFile(IntoFile)
    {
    }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Event->type() != QEvent::Show || Done) return false;
        Done = true;
        if (IntoFile)
            if (auto *printers = Watched->findChild<QComboBox *>(QStringLiteral("printers"))) {
                const int entry = printers->findText(QPrintDialog::tr("Print to File (PDF)"));
                if (entry >= 0) printers->setCurrentIndex(entry);
            }
        if (auto *name = Watched->findChild<QLineEdit *>(QStringLiteral("filename"))) name->setText(File);
        return false;
    }

private:
    QString File;
    bool IntoFile;
    bool Done = false;
};

} // namespace

TfrmPrint::TfrmPrint(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmPrint"));
    setWindowTitle(QStringLiteral("Print Options"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    setModal(true);
    setFont(DialogFont(8));
    setFixedSize(318, 188);

    lblCopies = new QLabel(QStringLiteral("Copies:"), this);
    lblCopies->setObjectName(QStringLiteral("lblCopies"));
    lblCopies->setFont(DialogFont(10));
    lblCopies->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblCopies->setGeometry(16, 16, 64, 26);

    speCopies = new QSpinBox(this);
    speCopies->setObjectName(QStringLiteral("speCopies"));
    speCopies->setFont(DialogFont(10, true));
    speCopies->setRange(1, 99);
    speCopies->setValue(1);
    speCopies->setAlignment(Qt::AlignRight);
    // The number is only stepped: a typed count could be half-entered or out of range when
    // OK is pressed, and the arrows keep it within 1 to 99.
    if (QLineEdit *edit = speCopies->findChild<QLineEdit *>()) edit->setReadOnly(true);
    speCopies->setGeometry(88, 16, 60, 26);
    lblCopies->setBuddy(speCopies);

    rgpPoster = new QGroupBox(QStringLiteral(" Print as Poster "), this);
    rgpPoster->setObjectName(QStringLiteral("rgpPoster"));
    rgpPoster->setFont(DialogFont(10));
    rgpPoster->setGeometry(16, 50, 190, 106);
    FPosterGroup = new QButtonGroup(this);
    const char *const posterItems[4] = {"Off (Normal Print)", "2 Columns per Page", "3 Columns per Page",
                                        "4 Columns per Page"};
    for (int i = 0; i < 4; ++i) {
        auto *item = new QRadioButton(QString::fromLatin1(posterItems[i]), rgpPoster);
        item->setGeometry(10, 20 + 21 * i, 172, 20);
        FPosterGroup->addButton(item, i);
        rgpPosterItems[static_cast<size_t>(i)] = item;
    }
    rgpPosterItems[0]->setChecked(true);

    chkColour = new QCheckBox(QStringLiteral("Colour Printer"), this);
    chkColour->setObjectName(QStringLiteral("chkColour"));
    chkColour->setFont(DialogFont(10));
    chkColour->setGeometry(24, 160, 180, 22);

    auto button = [this](const char *caption, const char *name, int y) {
        auto *b = new QPushButton(QString::fromLatin1(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setFont(DialogFont(10));
        b->setGeometry(222, y, 82, 28);
        return b;
    };
    butOk = button("OK", "butOk", 16);
    butCancel = button("Cancel", "butCancel", 52);
    butSetup = button("Setup...", "butSetup", 128);
    butOk->setDefault(true);

    connect(butOk, &QPushButton::clicked, this, [this] {
        // A print into a file asks for the file each time, so that no print replaces an earlier
        // one unasked (the setup dialog asks before it overwrites a file); so does a printer
        // with nowhere to print, as when none is installed. A file chosen with Setup... in this
        // opening is the one. Cancelled there, this dialog stays open and nothing is stored.
        if (auto *qt = dynamic_cast<TQtPrinter *>(Printer());
            qt && (!qt->HasDestination() || (qt->PrintsIntoFile() && !FFileChosen)))
            if (!RunPrinterSetup(true) || !qt->HasDestination()) return;
        butOkClick();
        accept();
    });
    // Esc and the close box reject as Cancel does; none of them stores anything.
    connect(butCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(butSetup, &QPushButton::clicked, this, [this] { butSetupClick(); });
}

int TfrmPrint::PosterIndex() const
{
    const int i = FPosterGroup->checkedId();
    return i < 0 ? 0 : i;
}

void TfrmPrint::SetPosterIndex(int Index)
{
    if (Index < 0 || Index > 3) Index = 0;
    rgpPosterItems[static_cast<size_t>(Index)]->setChecked(true);
}

void TfrmPrint::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    if (Event->spontaneous()) return; // the window system showing it again is no new opening
    CentreOnScreen(this);
    FFileChosen = false;
    FormActivate();
}

void TfrmPrint::FormActivate()
{
    if (!DefaultOptions) return;
    const TBellOptions &defaults = *DefaultOptions;
    speCopies->setValue(defaults.Copies);
    SetPosterIndex(PosterItemOf(defaults.PrintPoster));
    chkColour->setChecked(defaults.PrintColour);
    // The orientation of the last print is put back on the printer before anything else, so
    // the setup dialog opens on it; every text but "Portrait" means landscape.
    if (TPrinter *p = Printer())
        p->SetOrientation(defaults.PrintOrient == "Portrait" ? TPrinterOrientation::poPortrait
                                                             : TPrinterOrientation::poLandscape);

    // Poster and colour belong to the Method Diagram; the sheets print in black in one piece.
    // Hidden, the two still hold the defaults, so OK leaves them as they were.
    const int view = ShownView();
    rgpPoster->setVisible(view == 0);
    chkColour->setVisible(view == 0);
}

int TfrmPrint::ShownView() const
{
    if (ViewBox) return ViewBox();
    if (TBellCard *card = CurrentCardOrNull()) return card->View;
    return 0;
}

void TfrmPrint::butSetupClick()
{
    RunPrinterSetup();
}

bool TfrmPrint::RunPrinterSetup(bool ForPrint)
{
    auto *qt = dynamic_cast<TQtPrinter *>(Printer());
    if (qt == nullptr) return false;
    QPrinter &device = qt->Device();

    // The dialog opens on the colour ticked here, and, printing into a file or with no printer,
    // on a new file named after the method and the view, in the folder printed into last. (After
    // a print on paper the printer holds no file, so that folder is kept here.)
    qt->SetColour(chkColour->isChecked());
    const bool fileOffered = !qt->HasDestination() || qt->PrintsIntoFile();
    const QString lastFile = device.outputFileName();
    const QString lastPrinter = device.printerName();
    const QPrinter::OutputFormat lastFormat = device.outputFormat();
    const QString offered = OfferedPdfFile(lastFile.isEmpty() ? FLastPdfFile : lastFile, ShownView());
    if (fileOffered) {
        device.setOutputFormat(QPrinter::PdfFormat);
        device.setOutputFileName(offered);
    }

    delete dlgPrinterSetup;
    dlgPrinterSetup = new QPrintDialog(&device, this);
    dlgPrinterSetup->setObjectName(QStringLiteral("dlgPrinterSetup"));
    dlgPrinterSetup->setWindowTitle(QStringLiteral("Print Setup"));
    // Over this dialog, which stays on top, it must stay on top too to be seen; a modal
    // dialog asks for no minimise button.
    dlgPrinterSetup->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                    Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    // Every page is printed, and the copies are counted here, one job each.
    dlgPrinterSetup->setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    if (auto *range = dlgPrinterSetup->findChild<QGroupBox *>(QStringLiteral("gbPrintRange"))) range->setEnabled(false);
    // From Setup... nothing is printed yet: its button only takes the choices. (The dialog
    // names its button as it shows, so it is renamed then.)
    if (!ForPrint) dlgPrinterSetup->installEventFilter(new TOkCaptionOnShow(dlgPrinterSetup));
    dlgPrinterSetup->installEventFilter(new TFileOfferOnShow(dlgPrinterSetup, offered, fileOffered));
    if (auto *copies = dlgPrinterSetup->findChild<QSpinBox *>(QStringLiteral("copies"))) {
        if (auto *group = qobject_cast<QGroupBox *>(copies->parentWidget())) group->setEnabled(false);
        else copies->setEnabled(false);
    }

    // Whatever is chosen there stays on the printer for the run, even if this dialog is then
    // cancelled.
    const bool chosen = dlgPrinterSetup->exec() == QDialog::Accepted;
    if (!chosen) {
        // Cancelled, nothing is chosen: the dialog changes the printer as its entries are
        // picked, so the printer goes back to the printer or the file it had (or none), and
        // the next print into a file asks again.
        device.setOutputFileName(lastFile);
        if (lastFormat == QPrinter::NativeFormat) {
            device.setOutputFormat(QPrinter::NativeFormat);
            if (!lastPrinter.isEmpty()) device.setPrinterName(lastPrinter);
        } else {
            device.setOutputFormat(lastFormat);
        }
    }
    if (chosen && qt->PrintsIntoFile()) FLastPdfFile = device.outputFileName();
    if (chosen && !ForPrint) FFileChosen = qt->PrintsIntoFile();
    device.setCopyCount(1);
    device.setPrintRange(QPrinter::AllPages);
    // Colour or grey chosen there is what this dialog's box then shows, for the diagram.
    if (chosen && chkColour->isVisible()) chkColour->setChecked(qt->Colour());
    return chosen;
}

void TfrmPrint::butOkClick()
{
    if (!DefaultOptions) return;
    TBellOptions &defaults = *DefaultOptions;
    // The copies are for this print only: the next opening starts again on one.
    defaults.Copies = 1;
    const int item = PosterIndex();
    defaults.PrintPoster = item == 0 ? 0 : item + 1;
    defaults.PrintColour = chkColour->isChecked();
    if (TPrinter *p = Printer()) {
        defaults.PrintOrient = p->Orientation() == TPrinterOrientation::poLandscape ? "Landscape" : "Portrait";
        // The printer is asked for colour, or for grey, whatever its own default.
        p->SetColour(defaults.PrintColour);
    }

    if (TBellCard *card = CurrentCardOrNull(); card && card->Options) {
        TBellOptions &options = *card->Options;
        options.Copies = speCopies->value();
        options.PrintPoster = defaults.PrintPoster;
        options.PrintColour = defaults.PrintColour;
        options.PrintOrient = defaults.PrintOrient;
    }
}
