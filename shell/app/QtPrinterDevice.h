// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's printer for the line-length computation: the default printer
// as it was when the object was made (the start-up step that takes the
// printer defaults makes it). Without a default printer it has no printer,
// and every line-length query answers -1.

#include "sectiontext/headers/PrinterLine.h"

#include <QPrinterInfo>

namespace orvalin::shell {

class QtPrinterDevice : public text::PrinterDevice {
public:
    // The default printer.
    QtPrinterDevice();
    explicit QtPrinterDevice(const QPrinterInfo& printer) : printer_(printer) {}

    bool hasPrinter() const override { return !printer_.isNull(); }
    // A point font of face made for the printer; nothing for an empty face or
    // a size that is not positive.
    std::optional<text::PrinterFontMetrics> pointFont(const std::string& face, int pointSize) const override;

private:
    QPrinterInfo printer_;
};

}  // namespace orvalin::shell
