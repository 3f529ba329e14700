// The printer as the views see it: one printer for the whole run, so that the orientation and
// the choices of the setup dialog last from one print to the next. A print job runs from
// BeginDoc to EndDoc on the printer's canvas; sizes are the printable page in device pixels.
#pragma once

#include <string>

#include "Canvas.h"

enum class TPrinterOrientation { poPortrait, poLandscape };

class TPrinter {
public:
    virtual ~TPrinter() = default;

    virtual TCanvas &Canvas() = 0;

    virtual std::string Title() const = 0;
    virtual void SetTitle(const std::string &Title) = 0;
    virtual TPrinterOrientation Orientation() const = 0;
    virtual void SetOrientation(TPrinterOrientation O) = 0;
    virtual int PageWidth() const = 0;
    virtual int PageHeight() const = 0;
    // Whether the printer is asked to print in colour or in shades of grey; it keeps what it
    // is given for the run.
    virtual bool Colour() const { return FColour; }
    virtual void SetColour(bool Colour) { FColour = Colour; }

    // False when the job cannot begin (no printer, no file to print into): nothing is printed.
    virtual bool BeginDoc() = 0;
    virtual void NewPage() = 0;
    // False when the job could not be finished.
    virtual bool EndDoc() = 0;
    virtual bool Printing() const = 0;

private:
    bool FColour = true;
};

// The printer of the run, set once by the program (not owned); nullptr until then.
TPrinter *Printer();
void SetPrinter(TPrinter *P);
