// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A proxy over the Fusion style that draws the backgrounds of wide toolbars
// and header sections in narrow strips, each the same as that part of the
// whole.
//
// Qt's raster engine hands a fill of many spans to the global pool of
// threads and waits for them. A toolbar's shading lines and a header
// section's highlight line are translucent and drawn pixel by pixel, so a
// toolbar or a section some hundred pixels wide is such a fill, and the main
// window's first paint would start the pool's threads for them alone. Fusion
// draws both the same in every column (shaded from top to bottom, lines
// across, a header section's separator at its right edge only), so strips
// narrower than that draw the same pixels on the painting thread.
//
// Nothing else is changed: every other element, metric and polish is the
// Fusion style's own. Vertical toolbars and headers, and painters whose
// device has more than one pixel to a point, are drawn whole.

#include <QProxyStyle>

namespace orvalin::shell {

class StripFillStyle : public QProxyStyle {
public:
    // Widest strip drawn: fills of fewer than 96 spans stay on the painting thread.
    static constexpr int kStripWidth = 64;

    // Takes a Fusion style of its own.
    StripFillStyle();

    // The application's instance (owned by the application), or null when
    // the application does not draw with the Fusion style or has a style
    // sheet: only Fusion's toolbars and header sections are known to look
    // the same drawn in strips.
    static QStyle* forApplication();

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
};

}  // namespace orvalin::shell
