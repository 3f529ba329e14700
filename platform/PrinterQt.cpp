#include "PrinterQt.h"

#include <QPageLayout>

TQtPrinter::TQtPrinter() : Qp(QPrinter::HighResolution), PrinterCanvas(&Qp)
{
    PrinterCanvas.AutoBegin = false;
}

TQtPrinter::~TQtPrinter()
{
    PrinterCanvas.End();
}

std::string TQtPrinter::Title() const
{
    return Qp.docName().toLatin1().toStdString();
}

void TQtPrinter::SetTitle(const std::string &Title)
{
    Qp.setDocName(QString::fromLatin1(Title.data(), static_cast<qsizetype>(Title.size())));
}

TPrinterOrientation TQtPrinter::Orientation() const
{
    return Qp.pageLayout().orientation() == QPageLayout::Landscape ? TPrinterOrientation::poLandscape
                                                                   : TPrinterOrientation::poPortrait;
}

void TQtPrinter::SetOrientation(TPrinterOrientation O)
{
    Qp.setPageOrientation(O == TPrinterOrientation::poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

int TQtPrinter::PageWidth() const
{
    return Qp.width();
}

int TQtPrinter::PageHeight() const
{
    return Qp.height();
}

bool TQtPrinter::Colour() const
{
    return Qp.colorMode() == QPrinter::Color;
}

void TQtPrinter::SetColour(bool Colour)
{
    Qp.setColorMode(Colour ? QPrinter::Color : QPrinter::GrayScale);
}

bool TQtPrinter::HasDestination() const
{
    return Qp.outputFormat() != QPrinter::PdfFormat || !Qp.outputFileName().isEmpty();
}

bool TQtPrinter::PrintsIntoFile() const
{
    return Qp.outputFormat() == QPrinter::PdfFormat || !Qp.outputFileName().isEmpty();
}

bool TQtPrinter::BeginDoc()
{
    if (CopyHeld) {
        CopyHeld = false;
        Qp.newPage();
        return true;
    }
    // A PDF print with no file to go into is refused here: Qt would leave the printer stuck in
    // its printing state, and the next job could not begin.
    if (!HasDestination()) return false;
    // The setup dialog may have chosen another printer since the last job.
    PrinterCanvas.ResolutionChanged();
    return PrinterCanvas.Begin();
}

void TQtPrinter::NewPage()
{
    if (PrinterCanvas.Active()) Qp.newPage();
}

bool TQtPrinter::EndDoc()
{
    if (HoldingCopies && PrinterCanvas.Active()) {
        CopyHeld = true;
        return true;
    }
    return PrinterCanvas.End();
}

void TQtPrinter::BeginCopies()
{
    // A printer prints each job as it comes; a file would be written anew by each.
    HoldingCopies = PrintsIntoFile();
    CopyHeld = false;
}

bool TQtPrinter::EndCopies()
{
    HoldingCopies = false;
    if (!CopyHeld) return true;
    CopyHeld = false;
    return PrinterCanvas.End();
}
