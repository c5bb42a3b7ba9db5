// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/windows/StripFillStyle.h"

#include <QApplication>
#include <QPainter>
#include <QPaintDevice>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>

namespace orvalin::shell {

namespace {

// Keeps wide toolbars and header sections off Qt's thread pool by painting them piece by piece.
// For each paint, drawControl decides whether the element qualifies; if so, drawInStrips calls the
// base class's drawing once per strip with a narrowed copy of the option, otherwise the call
// passes through unchanged. forApplication hands out one shared instance, made only when both the
// application's style and the instance's own base are Fusion. The name test here ignores case and
// takes a null style as not Fusion.
bool isFusion(const QStyle* style) { return style && style->name().compare("fusion", Qt::CaseInsensitive) == 0; }

// Draws whole's element strip by strip across its rectangle, the narrow
// remainder leftmost; notLast fixes up each strip but the rightmost, which
// is full width: a header section's separator, two pixels wide, is drawn
// whole by the rightmost strip.
template <class Option, class Fix>
void drawInStrips(const QProxyStyle& style, QStyle::ControlElement element, const Option& whole, QPainter* painter,
                  const QWidget* widget, Fix notLast) {
    const QRect r = whole.rect;
    // Rounded up, so the remainder gets a strip of its own: 200 pixels give 4 strips, 8 wide and
    // then three of 64. An exact multiple such as 128 gives two full strips, never an empty first
    // one.
    const int strips = (r.width() + StripFillStyle::kStripWidth - 1) / StripFillStyle::kStripWidth;
    int x = r.left();
    for (int i = 0; i < strips; ++i) {
        const int width = i == 0 ? r.width() - (strips - 1) * StripFillStyle::kStripWidth : StripFillStyle::kStripWidth;
        // The copy has the option's full type, so the base style's casts still find all its
        // fields; only the rectangle differs.
        Option strip(whole);
        strip.rect = QRect(x, r.top(), width, r.height());
        if (i + 1 < strips)
            notLast(strip);
        style.QProxyStyle::drawControl(element, &strip, painter, widget);
        x += width;
    }
}

}  // namespace

StripFillStyle::StripFillStyle() : QProxyStyle(QStyleFactory::create("fusion")) {}

QStyle* StripFillStyle::forApplication() {
    // Becomes null when the application deletes the instance, so a later application object gets a
    // new one. While it is set, the tests below are not repeated.
    static QPointer<StripFillStyle> instance;
    if (instance)
        return instance;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || !isFusion(QApplication::style()) || !app->styleSheet().isEmpty())
        return nullptr;
    instance = new StripFillStyle;
    // The factory returns null for a style it cannot make, and a proxy without a base falls back
    // to another style, so the base is checked after construction. Deleting clears the pointer,
    // and the next call tries again.
    if (!isFusion(instance->baseStyle())) {
        delete instance;
        return nullptr;
    }
    instance->setParent(app);
    return instance;
}

void StripFillStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const {
    const bool wide = option && painter && option->rect.width() > kStripWidth && painter->device() &&
                      painter->device()->devicePixelRatio() == 1.0;
    if (wide && element == CE_ToolBar) {
        const auto* bar = qstyleoption_cast<const QStyleOptionToolBar*>(option);
        // Floating toolbars and those docked at the sides fail this test and are drawn whole
        // below.
        if (bar && (bar->state & State_Horizontal) &&
            (bar->toolBarArea == Qt::TopToolBarArea || bar->toolBarArea == Qt::BottomToolBarArea)) {
            drawInStrips(*this, element, *bar, painter, widget, [](QStyleOptionToolBar&) {});
            return;
        }
    }
    if (wide && element == CE_HeaderSection) {
        // A section's separator is drawn at its right edge unless it ends the header.
        auto inner = [](QStyleOptionHeader& strip) { strip.position = QStyleOptionHeader::End; };
        // The newer option type is tried first: the plain cast accepts it too, and copying it as a
        // plain header would drop its added fields.
        if (const auto* v2 = qstyleoption_cast<const QStyleOptionHeaderV2*>(option);
            v2 && v2->orientation == Qt::Horizontal) {
            drawInStrips(*this, element, *v2, painter, widget, inner);
            return;
        }
        if (const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option);
            header && header->orientation == Qt::Horizontal) {
            drawInStrips(*this, element, *header, painter, widget, inner);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

}  // namespace orvalin::shell
