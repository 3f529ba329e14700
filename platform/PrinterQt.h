// The printer of the run over QPrinter, at the printer's own high resolution. The setup dialog
// works on Device(); when no printer is installed Qt prints into a PDF file, and a job with no
// file chosen cannot begin (BeginDoc is false) rather than print nowhere.
#pragma once

#include <QPrinter>

#include "CanvasPainter.h"
#include "Printer.h"

class TQtPrinter : public TPrinter {
public:
    TQtPrinter();
    ~TQtPrinter() override;

    QPrinter &Device() { return Qp; }

    TCanvas &Canvas() override { return PrinterCanvas; }
    std::string Title() const override;
    void SetTitle(const std::string &Title) override;
    TPrinterOrientation Orientation() const override;
    void SetOrientation(TPrinterOrientation O) override;
    int PageWidth() const override;
    int PageHeight() const override;
    bool Colour() const override;
    void SetColour(bool Colour) override;
    bool BeginDoc() override;
    void NewPage() override;
    bool EndDoc() override;
    bool Printing() const override { return PrinterCanvas.Active() && !CopyHeld; }
    void BeginCopies() override;
    bool EndCopies() override;

    // False when a job would have nowhere to go: no printer is chosen and no file to print
    // into (as when none is installed and the setup dialog has not yet been used).
    bool HasDestination() const;
    // True when a job goes into a file (a PDF file, chosen or not yet) rather than to a printer.
    bool PrintsIntoFile() const;

private:
    QPrinter Qp;
    TPainterCanvas PrinterCanvas;
    // While copies are held together in one file: the job of the copies so far is still
    // open (CopyHeld) and the next copy goes on from a new page.
    bool HoldingCopies = false;
    bool CopyHeld = false;
};
