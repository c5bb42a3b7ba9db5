// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the program asks of the print system. The printing library is large
// and nothing needs it before the first window, so the calls live in a
// module of their own (shell/printmodule), loaded beside the program when
// the first of them is made. Without the module there is no printer: no
// names, and no font metrics.

#include <QString>
#include <QStringList>

#include <optional>

namespace orvalin::shell::printsupport {

// The module's table of calls (one build of the program and its module).
struct Functions {
    QStringList (*printerNames)();
    QString (*defaultPrinterName)();
    // The horizontal resolution and the width of "n" of face at pointSize
    // points made for the named printer; false when there is no such printer.
    bool (*pointFont)(const QString& printer, const QString& face, int pointSize, double* dotsPerInchX,
                      double* widthOfN);
};

// Whether the module is there (loaded now if it was not yet).
bool available();
// The printers the print system knows (empty without the module).
QStringList printerNames();
// The default printer's name (empty without one).
QString defaultPrinterName();

struct FontMetrics {
    double dotsPerInchX = 0;
    double widthOfN = 0;
};
// A font of face at pointSize points made for the named printer.
std::optional<FontMetrics> pointFont(const QString& printer, const QString& face, int pointSize);

}  // namespace orvalin::shell::printsupport
