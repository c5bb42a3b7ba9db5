// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A splitter of the header designer that snaps its panes to character
// cells: when a bar is let go, the snapping engine decides the new item
// geometry and the sizes, and the splitter takes them. Its bars are plain
// handles in the window's colours.

#include <QSplitter>

#include <functional>

#include "shell/designer/SnapEngine.h"

namespace orvalin::shell::designer {

class SnapSplitter : public QSplitter {
    Q_OBJECT
public:
    // context: the designer's current view (cells, mode, layout) at each step.
    SnapSplitter(const QString& name, Qt::Orientation orientation, int barWidth,
                 std::function<SnapContext()> context, QWidget* parent = nullptr);

    SnapModel& model() { return model_; }
    // One layout step; force: every pane takes its item size.
    void snap(bool programmatic, bool force);
    // Every pane to its item size, without touching the layout.
    void fit();
    // Called after a step that changed a pane.
    std::function<void()> refreshed;

protected:
    QSplitterHandle* createHandle() override;
    // The sizes a drag starts from are those the splitter last showed.
    void resizeEvent(QResizeEvent* event) override;

private:
    void recordSizes();
    SnapModel model_;
    std::function<SnapContext()> context_;
    bool busy_ = false;
};

// The designer's outer splitter: the header band above, a filler below. A
// drag of the band in Resize mode asks for another number of header rows.
class BandSplitter : public QSplitter {
    Q_OBJECT
public:
    BandSplitter(std::function<SnapContext()> context, QWidget* parent = nullptr);
    std::function<void(int rows)> rowsChanged;
    // The band at (rows + 1) lines, or, while resizing, at pixels rounded to lines.
    void fitBand();
    void takeBand(int pixels, bool programmatic);

protected:
    QSplitterHandle* createHandle() override;

private:
    std::function<SnapContext()> context_;
    bool busy_ = false;
};

}  // namespace orvalin::shell::designer
