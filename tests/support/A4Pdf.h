// A real printer for the tests that check a printout: Qt's printer writing an A4 PDF file.
#pragma once

#include <QPageSize>
#include <QPrinter>
#include <QString>

#include "PrinterQt.h"

inline void PrintToA4Pdf(TQtPrinter &P, const QString &File)
{
    P.Device().setOutputFormat(QPrinter::PdfFormat);
    P.Device().setPageSize(QPageSize(QPageSize::A4));
    P.Device().setOutputFileName(File);
}
