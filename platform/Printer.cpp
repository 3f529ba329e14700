/*
 * Keeps the run's printer in one file-local pointer, read by Printer() and set by SetPrinter().
 */
#include "Printer.h"

namespace {

TPrinter *ThePrinter = nullptr;

} // namespace

TPrinter *Printer()
{
    return ThePrinter;
}

void SetPrinter(TPrinter *P)
{
    // An earlier printer is replaced, not deleted; nullptr clears it.
    ThePrinter = P;
}
