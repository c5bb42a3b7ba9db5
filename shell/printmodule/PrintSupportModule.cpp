// SPDX-License-Identifier: GPL-3.0-or-later
// The printing library's part of the program, built as a module of its own
// (see shell/app/PrintSupport.h): the printers the print system knows and
// the metrics of a font made for one of them.

#include "shell/app/PrintSupport.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPrinter>
#include <QPrinterInfo>

namespace {

QStringList printerNames() { return QPrinterInfo::availablePrinterNames(); }

QString defaultPrinterName() { return QPrinterInfo::defaultPrinterName(); }

bool pointFont(const QString& printerName, const QString& face, int pointSize, double* dotsPerInchX,
               double* widthOfN) {
    const QPrinterInfo printer = QPrinterInfo::printerInfo(printerName);
    if (printer.isNull())
        return false;
    QPrinter device(printer, QPrinter::HighResolution);
    QFont font(face);
    font.setPointSize(pointSize);
    const QFontMetricsF metrics(font, &device);
    *dotsPerInchX = device.logicalDpiX();
    *widthOfN = metrics.horizontalAdvance(QLatin1Char('n'));
    return true;
}

const orvalin::shell::printsupport::Functions kFunctions{printerNames, defaultPrinterName, pointFont};

}  // namespace

extern "C" __attribute__((visibility("default"))) const orvalin::shell::printsupport::Functions*
orvalin_print_support() {
    return &kFunctions;
}
