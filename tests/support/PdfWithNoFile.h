// A printer set to print a PDF with no file named yet, as on a machine with no printer,
// whatever printers this one has.
#pragma once

#include <QPrinter>
#include <QString>

inline void SetPdfWithNoFile(QPrinter &Printer)
{
    // The file is cleared first: clearing it puts an installed printer back in place of PDF.
    Printer.setOutputFileName(QString());
    Printer.setOutputFormat(QPrinter::PdfFormat);
}
