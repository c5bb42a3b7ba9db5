// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/app/QtPrinterDevice.h"

#include "shell/app/PrintSupport.h"

namespace orvalin::shell {

// Answers font queries for one printer by way of the print module, looking up the default
// printer's name on the first query and keeping it, even when it is empty.
const QString& QtPrinterDevice::printer() const {
    if (!printer_)
        printer_ = printsupport::defaultPrinterName();
    return *printer_;
}

std::optional<text::PrinterFontMetrics> QtPrinterDevice::pointFont(const std::string& face, int pointSize) const {
    if (face.empty() || pointSize <= 0 || printer().isEmpty())
        return std::nullopt;
    const std::optional<printsupport::FontMetrics> m =
        printsupport::pointFont(printer(), QString::fromStdString(face), pointSize);
    if (!m)
        return std::nullopt;
    text::PrinterFontMetrics out;
    out.dotsPerInchX = m->dotsPerInchX;
    out.widthOfN = m->widthOfN;
    // The negated comparisons refuse NaN as well as zero and negative values.
    if (!(out.widthOfN > 0) || !(out.dotsPerInchX > 0))
        return std::nullopt;
    return out;
}

}  // namespace orvalin::shell
