// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/app/QtPrinterDevice.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPrinter>

namespace orvalin::shell {

const QPrinterInfo& QtPrinterDevice::printer() const {
    if (!printer_)
        printer_ = QPrinterInfo::defaultPrinter();
    return *printer_;
}

std::optional<text::PrinterFontMetrics> QtPrinterDevice::pointFont(const std::string& face, int pointSize) const {
    if (face.empty() || pointSize <= 0 || printer().isNull())
        return std::nullopt;
    QPrinter device(printer(), QPrinter::HighResolution);
    QFont font(QString::fromStdString(face));
    font.setPointSize(pointSize);
    const QFontMetricsF metrics(font, &device);
    text::PrinterFontMetrics out;
    out.dotsPerInchX = device.logicalDpiX();
    out.widthOfN = metrics.horizontalAdvance(QLatin1Char('n'));
    if (!(out.widthOfN > 0) || !(out.dotsPerInchX > 0))
        return std::nullopt;
    return out;
}

}  // namespace orvalin::shell
