// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How many characters of a font fit a printed line on the program's printer.
//
// The printer itself belongs to the shell (the default printer, found at
// start-up); it is reached through PrinterDevice, which the shell installs.
// Without one, or without a printer behind it, the answer is -1.

#include <optional>
#include <string>

namespace orvalin::text {

// The metrics of one font made for the printer.
struct PrinterFontMetrics {
    double dotsPerInchX = 0;  // the printer's horizontal resolution
    double widthOfN = 0;      // printed width of "n", in printer dots
};

class PrinterDevice {
public:
    virtual ~PrinterDevice() = default;
    // Whether a printer stands behind the device.
    virtual bool hasPrinter() const = 0;
    // A font of face at pointSize points made for the printer; nothing when
    // the font cannot be made.
    virtual std::optional<PrinterFontMetrics> pointFont(const std::string& face, int pointSize) const = 0;
};

// The device in force (none until the shell or a test installs one); null
// removes it. Borrowed.
void setPrinterDevice(const PrinterDevice* device);
const PrinterDevice* printerDevice();

// Characters of the font that fit lineWidth (hundredths of an inch) on the
// printer, rounded to the nearest; -1 without a printer, and -1 with
// "Unable to create printer font!" shown when the font cannot be made.
int getPrinterLineChars(int lineWidth, int pointSize, const std::string& face);

}  // namespace orvalin::text
