// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The small icon lists of the section list, the section tree and dragging.
//
// Each list is built from numbered icons in a fixed order (the tables
// below); the section list's last six images are overlays, drawn on top of
// another image to mark a state. An icon is taken from the language bundle
// (":/bundle/icons/<id>.png"), else from the program (":/icons/<id>.png"),
// else drawn in code, so a list always has all its images. Every image is
// 16 x 16 pixels. An image is found the first time it is asked for: a list
// that shows a few of its images does not wait for the others.

#include <QColor>
#include <QIcon>
#include <QPixmap>

#include <optional>
#include <vector>

namespace orvalin::shell {

struct ImageListSpec {
    std::vector<int> icons;            // icon ids, image 0 first
    std::vector<int> overlayImages;    // overlay n (1-based) is image overlayImages[n - 1]
    int colourDepth = 4;               // bits per pixel the list was made for
    std::optional<QColor> background;  // none: a mask
    int initialCount = 0;
    int growBy = 0;
};

const ImageListSpec& listImageSpec();
const ImageListSpec& treeImageSpec();
const ImageListSpec& twoIconImageSpec();
const ImageListSpec& dragImageSpec();

class ImageLst {
public:
    static constexpr int kSize = 16;

    bool createListImages() { return build(listImageSpec()); }
    bool createTreeImages() { return build(treeImageSpec()); }
    bool createTwoIconImages() { return build(twoIconImageSpec()); }
    bool createDragImages() { return build(dragImageSpec()); }

    int count() const { return static_cast<int>(ids_.size()); }
    QPixmap image(int i) const;
    QIcon icon(int i) const { return QIcon(image(i)); }
    // The image that overlay n (1 to 6) draws; -1 when the list has none.
    int overlayImage(int overlay) const;
    // Image i with overlay n drawn on top of it.
    QPixmap withOverlay(int i, int overlay) const;

    // The picture of an icon id as this program finds it (bundle, program, drawn).
    static QPixmap loadIcon(int id, const std::optional<QColor>& background);

private:
    bool build(const ImageListSpec& spec);
    std::vector<int> ids_;
    std::optional<QColor> background_;
    // Each image once found; those not asked for yet are null.
    mutable std::vector<QPixmap> images_;
    std::vector<int> overlays_;
};

}  // namespace orvalin::shell
