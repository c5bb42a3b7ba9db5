// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/app/QtPrinterDevice.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPrinter>

namespace orvalin::shell {

QtPrinterDevice::QtPrinterDevice() : printer_(QPrinterInfo::defaultPrinter()) {}

std::optional<text::PrinterFontMetrics> QtPrinterDevice::pointFont(const std::string& face, int pointSize) const {
    if (printer_.isNull() || face.empty() || pointSize <= 0)
        return std::nullopt;
    QPrinter printer(printer_, QPrinter::HighResolution);
    QFont font(QString::fromStdString(face));
    font.setPointSize(pointSize);
    const QFontMetricsF metrics(font, &printer);
    text::PrinterFontMetrics out;
    out.dotsPerInchX = printer.logicalDpiX();
    out.widthOfN = metrics.horizontalAdvance(QLatin1Char('n'));
    if (!(out.widthOfN > 0) || !(out.dotsPerInchX > 0))
        return std::nullopt;
    return out;
}

}  // namespace orvalin::shell
