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

    // A print of several copies runs one job a copy between BeginCopies and EndCopies. A
    // printer that writes a file keeps the copies in one file, one after the other, where a
    // job a copy would leave only the last; a printer of paper has nothing to do here.
    virtual void BeginCopies() {}
    virtual bool EndCopies() { return true; }

private:
    bool FColour = true;
};

// Holds a printer's copies together for one print command, and lets them go however the
// command ends.
class TPrintCopies {
public:
    explicit TPrintCopies(TPrinter *P) : P(P)
    {
        if (P != nullptr) P->BeginCopies();
    }
    ~TPrintCopies()
    {
        if (P != nullptr) P->EndCopies();
    }
    // False when the file of the copies could not be finished.
    bool End()
    {
        TPrinter *p = P;
        P = nullptr;
        return p == nullptr || p->EndCopies();
    }
    TPrintCopies(const TPrintCopies &) = delete;
    TPrintCopies &operator=(const TPrintCopies &) = delete;

private:
    TPrinter *P;
};

// The printer of the run, set once by the program (not owned); nullptr until then.
TPrinter *Printer();
void SetPrinter(TPrinter *P);
