// A printer that passes every call on to a real one; the test printers built on it override
// only the calls they watch.
#pragma once

#include <string>

#include "Printer.h"

class TPassingPrinter : public TPrinter {
public:
    explicit TPassingPrinter(TPrinter &Real) : Real(Real) {}
    TPrinter &Real;

    TCanvas &Canvas() override { return Real.Canvas(); }
    std::string Title() const override { return Real.Title(); }
    void SetTitle(const std::string &T) override { Real.SetTitle(T); }
    TPrinterOrientation Orientation() const override { return Real.Orientation(); }
    void SetOrientation(TPrinterOrientation O) override { Real.SetOrientation(O); }
    int PageWidth() const override { return Real.PageWidth(); }
    int PageHeight() const override { return Real.PageHeight(); }
    bool BeginDoc() override { return Real.BeginDoc(); }
    void NewPage() override { Real.NewPage(); }
    bool EndDoc() override { return Real.EndDoc(); }
    bool Printing() const override { return Real.Printing(); }
};
