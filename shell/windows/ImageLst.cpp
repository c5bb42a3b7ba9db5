// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/windows/ImageLst.h"

#include <QFile>
#include <QPainter>
#include <QPolygon>

namespace orvalin::shell {

namespace {

// The icons of section kinds and rows, shared by the list and the tree.
const std::vector<int> kRowIcons = {167, 158, 159, 162, 168, 166, 160, 161, 171, 186,
                                    204, 205, 263, 331, 264, 265, 328, 336, 337};
// The order counts: put after the 19 row icons, these become images 19 to 24, the numbers
// listImageSpec names as its overlays.
const std::vector<int> kOverlayIcons = {269, 309, 308, 310, 312, 314};

std::vector<int> concat(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

bool isOverlayIcon(int id) {
    for (int o : kOverlayIcons)
        if (o == id)
            return true;
    return false;
}

// A drawn stand-in: a page with a coloured band and a corner fold for the
// row icons, a small mark in the lower left for the overlays.
QPixmap drawnIcon(int id) {
    QPixmap p(ImageLst::kSize, ImageLst::kSize);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing, false);
    // The colour depends on the id alone, so an icon looks the same each time: 167 * 47 is 7849,
    // which leaves hue 289.
    const QColor band = QColor::fromHsv((id * 47) % 360, 170, 200);
    if (isOverlayIcon(id)) {
        g.setPen(QPen(band.darker(160), 1));
        g.setBrush(band);
        switch (id) {
        case 269: g.drawEllipse(0, 9, 6, 6); break;                                        // open in an editor
        case 309: g.drawRect(0, 9, 6, 6); break;                                           // checked out
        case 308: g.drawPolygon(QPolygon({QPoint(0, 15), QPoint(3, 9), QPoint(6, 15)})); break;  // changed
        case 310: g.drawLine(0, 9, 6, 15), g.drawLine(0, 15, 6, 9); break;                 // retired
        // The arc's angles are in sixteenths of a degree, so 180 * 16 is the upper half circle.
        case 312: g.drawRect(1, 10, 4, 5), g.drawArc(1, 7, 4, 6, 0, 180 * 16); break;      // read-only
        default: g.drawPolygon(QPolygon({QPoint(0, 12), QPoint(3, 9), QPoint(6, 12), QPoint(3, 15)})); break;
        }
        return p;
    }
    g.setPen(QColor(90, 90, 90));
    g.setBrush(Qt::white);
    g.drawPolygon(QPolygon({QPoint(2, 0), QPoint(10, 0), QPoint(13, 3), QPoint(13, 15), QPoint(2, 15)}));
    g.fillRect(4, 3, 7, 3, band);
    g.setPen(band.darker(130));
    for (int y = 8; y <= 12; y += 2)
        g.drawLine(4, y, 11, y);
    return p;
}

}  // namespace

const ImageListSpec& listImageSpec() {
    // Overlays 1 to 6 are images 19 to 24, so a row icon more or less in the shared table shifts
    // these numbers too. Without a background the images keep their transparency.
    static const ImageListSpec spec{concat(kRowIcons, kOverlayIcons), {19, 20, 21, 22, 23, 24}, 8, std::nullopt,
                                    27, 0};
    return spec;
}

const ImageListSpec& treeImageSpec() {
    // Icons 173 and 172 come after the 19 row and 6 overlay icons, as images 25 and 26. The
    // overlay icons are ordinary images here: with no overlay numbers listed, overlayImage gives
    // -1.
    static const ImageListSpec spec{concat(concat(kRowIcons, kOverlayIcons), {173, 172}), {}, 4, QColor(Qt::white),
                                    29, 29};
    return spec;
}

const ImageListSpec& twoIconImageSpec() {
    static const ImageListSpec spec{{173, 172}, {}, 4, QColor(Qt::white), 2, 2};
    return spec;
}

const ImageListSpec& dragImageSpec() {
    static const ImageListSpec spec{{167, 158}, {}, 4, QColor(192, 192, 192), 2, 2};
    return spec;
}

QPixmap ImageLst::loadIcon(int id, const std::optional<QColor>& background) {
    QPixmap found;
    for (const QString& where : {QString(":/bundle/icons/%1.png"), QString(":/icons/%1.png")}) {
        const QString path = where.arg(id);
        if (QFile::exists(path) && found.load(path))
            break;
        // A file that exists but does not load must leave nothing behind, or the test for the
        // drawn icon below could be misled.
        found = QPixmap();
    }
    if (found.isNull())
        found = drawnIcon(id);
    if (found.size() != QSize(kSize, kSize))
        found = found.scaled(kSize, kSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!background)
        return found;
    QPixmap out(kSize, kSize);
    out.fill(*background);
    // The painter is a temporary that ends with this statement, so nothing is painting on the
    // pixmap when it is returned.
    QPainter(&out).drawPixmap(0, 0, found);
    return out;
}

bool ImageLst::build(const ImageListSpec& spec) {
    ids_ = spec.icons;
    background_ = spec.background;
    // Only empty places are made here, one for each id; image fills them. Building again also
    // forgets the pictures found before, which may have had another background.
    images_.assign(ids_.size(), QPixmap());
    overlays_ = spec.overlayImages;
    return true;
}

QPixmap ImageLst::image(int i) const {
    if (i < 0 || i >= count())
        return QPixmap();
    // A reference into the mutable cache, so the picture loaded below is kept for the next call
    // although the method is const.
    QPixmap& found = images_[static_cast<size_t>(i)];
    if (found.isNull())
        found = loadIcon(ids_[static_cast<size_t>(i)], background_);
    return found;
}

int ImageLst::overlayImage(int overlay) const {
    // In the section list overlay 1 gives image 19 and overlay 6 image 24; 0 and 7 give -1.
    return overlay >= 1 && overlay <= static_cast<int>(overlays_.size()) ? overlays_[static_cast<size_t>(overlay - 1)]
                                                                         : -1;
}

QPixmap ImageLst::withOverlay(int i, int overlay) const {
    QPixmap base = image(i);
    const int o = overlayImage(overlay);
    if (base.isNull() || o < 0)
        return base;
    // Painting on the copy detaches it from the cached pixmap, so the image in the list stays
    // without the mark.
    QPainter(&base).drawPixmap(0, 0, image(o));
    return base;
}

}  // namespace orvalin::shell
