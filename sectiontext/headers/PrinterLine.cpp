// SPDX-License-Identifier: GPL-3.0-or-later
#include "sectiontext/headers/PrinterLine.h"

#include <cmath>

#include "platform/MessageSink.h"

namespace orvalin::text {

namespace {
// Turns a line width into a character count through the installed printer device. The pointer is
// borrowed, so the device must outlive its use or be replaced by null first.
const PrinterDevice* g_device = nullptr;
}

void setPrinterDevice(const PrinterDevice* device) { g_device = device; }
const PrinterDevice* printerDevice() { return g_device; }

int getPrinterLineChars(int lineWidth, int pointSize, const std::string& face) {
    if (!g_device || !g_device->hasPrinter())
        return -1;
    const std::optional<PrinterFontMetrics> font = g_device->pointFont(face, pointSize);
    if (!font) {
        platform::MessageBoxRequest box;
        box.text = "Unable to create printer font!";
        box.icon = platform::MsgIcon::Warning;
        platform::messageSink().messageBox(box);
        return -1;
    }
    // width x dpi / (100 x width of "n"), rounded; a font without width fits nothing.
    const double denominator = 100.0 * font->widthOfN;
    // Written as negated comparisons so that NaN is refused too.
    if (!(denominator > 0) || !(font->dotsPerInchX > 0))
        return -1;
    // For example, 650 hundredths at 600 dpi with an "n" 50 dots wide gives 650 x 600 / 5000 = 78.
    const double chars = std::round(double(lineWidth) * font->dotsPerInchX / denominator);
    // Checked before the cast, since converting a double outside the range of int is undefined.
    if (!(chars < 1e9) || !(chars > -1e9))
        return -1;
    return static_cast<int>(chars);
}

}  // namespace orvalin::text
