// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's printer for the line-length computation: the default printer
// as it is when first asked about (the start-up step that takes the printer
// defaults makes the object; asking the print system is left until a line
// length is needed, so it never delays the first window). Without a default
// printer it has no printer, and every line-length query answers -1.

#include "sectiontext/headers/PrinterLine.h"

#include <QPrinterInfo>

#include <optional>

namespace orvalin::shell {

class QtPrinterDevice : public text::PrinterDevice {
public:
    // The default printer, looked up at the first question.
    QtPrinterDevice() = default;
    explicit QtPrinterDevice(const QPrinterInfo& printer) : printer_(printer) {}

    bool hasPrinter() const override { return !printer().isNull(); }
    // A point font of face made for the printer; nothing for an empty face or
    // a size that is not positive.
    std::optional<text::PrinterFontMetrics> pointFont(const std::string& face, int pointSize) const override;

private:
    const QPrinterInfo& printer() const;

    mutable std::optional<QPrinterInfo> printer_;
};

}  // namespace orvalin::shell
