// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/designer/SnapSplitter.h"

#include <QPainter>
#include <QSplitterHandle>

namespace orvalin::shell::designer {

namespace {

// A bar drawn in the window's own colours, nothing more.
class PlainHandle : public QSplitterHandle {
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void paintEvent(QPaintEvent*) override {
        // The drawing is all done here and the base class is not called, so the style's own
        // splitter grip does not appear.
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Window));
        p.setPen(palette().color(QPalette::Mid));
        // A handle carries its splitter's orientation, not its line's: a horizontal splitter sets
        // panes side by side, so its bar stands upright and the line runs from top to bottom.
        if (orientation() == Qt::Horizontal)
            p.drawLine(width() / 2, 0, width() / 2, height());
        else
            p.drawLine(0, height() / 2, width(), height() / 2);
    }
};

}  // namespace

SnapSplitter::SnapSplitter(const QString& name, Qt::Orientation orientation, int barWidth,
                           std::function<SnapContext()> context, QWidget* parent)
    : QSplitter(orientation, parent), context_(std::move(context)) {
    setObjectName(name);
    model_.name = name.toStdString();
    model_.rows = orientation == Qt::Vertical;
    setHandleWidth(barWidth);
    setChildrenCollapsible(false);
    setOpaqueResize(false);  // one step when the bar is let go
    // With opaque resizing off, Qt reports the move once the bar is released, so a whole drag is
    // one step.
    connect(this, &QSplitter::splitterMoved, this, [this] { snap(false, false); });
}

QSplitterHandle* SnapSplitter::createHandle() { return new PlainHandle(orientation(), this); }

void SnapSplitter::resizeEvent(QResizeEvent* event) {
    // The base class lays out the panes first; recording earlier would keep the old sizes, and the
    // next drag would count the window's resize as its own change.
    QSplitter::resizeEvent(event);
    recordSizes();
}

void SnapSplitter::recordSizes() {
    model_.sizes.clear();
    for (int s : sizes())
        model_.sizes.push_back(s);
}

void SnapSplitter::snap(bool programmatic, bool force) {
    if (busy_)
        return;
    busy_ = true;
    const SnapContext c = context_();
    std::vector<int> after;
    for (int s : sizes())
        after.push_back(s);
    // Qt has already moved the bar here, so the sizes before the drag can only come from the last
    // record. If panes were added or removed since then, the whole record is dropped: with 3 sizes
    // recorded and 4 panes, all four become -1, unknown.
    std::vector<int> before = model_.sizes;
    if (before.size() != after.size())
        before.assign(after.size(), -1);
    const SnapOutcome out = snapStep(model_, before, after, c, programmatic, force);
    setSizes(QList<int>(out.sizes.begin(), out.sizes.end()));
    // Qt shares out any surplus or shortfall between the panes, so the sizes are read back instead
    // of trusting those asked for.
    recordSizes();
    // Cleared before the callback, so that a step started from refreshed is not swallowed by the
    // guard above.
    busy_ = false;
    if (out.changed && refreshed)
        refreshed();
}

// Goes from the outside in: a nested splitter gets its own room from the sizes set here, so it can
// only be fitted afterwards. Pane i of the model must be widget i of the splitter.
void SnapSplitter::fit() {
    const std::vector<int> s = fitAll(model_, context_());
    setSizes(QList<int>(s.begin(), s.end()));
    recordSizes();
    for (size_t i = 0; i < model_.panes.size(); ++i)
        if (auto* nested = qobject_cast<SnapSplitter*>(widget(int(i))))
            nested->fit();
}

BandSplitter::BandSplitter(std::function<SnapContext()> context, QWidget* parent)
    : QSplitter(Qt::Vertical, parent), context_(std::move(context)) {
    setObjectName("VertFill");
    setChildrenCollapsible(false);
    setOpaqueResize(false);
    setHandleWidth(4);
    // Qt gives the bar's distance from the top edge, which for the first bar is the height of the
    // band above it.
    connect(this, &QSplitter::splitterMoved, this, [this](int pos) { takeBand(pos, false); });
}

QSplitterHandle* BandSplitter::createHandle() { return new PlainHandle(orientation(), this); }

void BandSplitter::fitBand() {
    const SnapContext c = context_();
    if (c.lineHeight <= 0 || !c.layout || count() < 2)
        return;
    const int band = headerBandLines(*c.layout) * c.lineHeight + c.rowExtra;
    // The filler keeps at least 10 pixels. A band of 56 in a splitter 200 high gives 56 and 144;
    // in one only 40 high it gives 56 and 10.
    const int total = std::max(height(), band + 10);
    setSizes({band, total - band});
}

void BandSplitter::takeBand(int pixels, bool programmatic) {
    if (busy_)
        return;
    const SnapContext c = context_();
    if (c.lineHeight <= 0 || !c.layout || count() < 2)
        return;
    // Held while rowsChanged may run, so a call that comes back here from it returns at once.
    // fitBand does not test the flag and still works below.
    busy_ = true;
    if (c.mode == kDesignerResize) {
        const int band = takeHeaderBand(pixels, c, programmatic, rowsChanged);
        setSizes({band, std::max(10, height() - band)});
    } else {
        // Outside Resize mode the dragged position is ignored and the band springs back to the
        // layout's lines.
        fitBand();
    }
    busy_ = false;
}

}  // namespace orvalin::shell::designer
