// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's printer for the line-length computation: the default printer
// as it is when first asked about (the start-up step that takes the printer
// defaults makes the object; asking the print system is left until a line
// length is needed, so it never delays the first window). Without a default
// printer it has no printer, and every line-length query answers -1.

#include "sectiontext/headers/PrinterLine.h"

#include <QString>

#include <optional>

namespace orvalin::shell {

class QtPrinterDevice : public text::PrinterDevice {
public:
    // The default printer, looked up at the first question.
    QtPrinterDevice() = default;
    // The named printer; an empty name is no printer.
    explicit QtPrinterDevice(const QString& printer) : printer_(printer) {}

    bool hasPrinter() const override { return !printer().isEmpty(); }
    // A point font of face made for the printer; nothing for an empty face or
    // a size that is not positive.
    std::optional<text::PrinterFontMetrics> pointFont(const std::string& face, int pointSize) const override;

private:
    const QString& printer() const;

    mutable std::optional<QString> printer_;
};

}  // namespace orvalin::shell
