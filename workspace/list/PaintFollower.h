// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Work that waits for a widget's window to paint. A window shown for the
// first time paints from the window system's event, after everything queued
// before it; what its first showing need not wait for (the items of a tree
// below the fold, a measure over thousands of rows) follows that paint
// instead of holding it up.
//
// follow() takes the action to run and watches the widget, its window and
// (for a scroll area) its viewport for their next paint; a hidden widget is
// watched from when it is shown. The action then runs once, from the event
// loop after that paint. A newer follow() replaces a waiting action;
// cancel() and the follower's end drop it.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace orvalin::workspace {

class PaintFollower : public QObject {
public:
    // Belongs to widget.
    explicit PaintFollower(QWidget* widget);
    ~PaintFollower() override;

    void follow(std::function<void()> action);
    void cancel();
    bool waiting() const { return bool(action_); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchWindow();
    void stopWatching();

    QWidget* widget_;
    QPointer<QWidget> window_;
    QPointer<QWidget> viewport_;
    std::function<void()> action_;
    // Counts the actions taken, so that a queued run of a dropped one does nothing.
    unsigned generation_ = 0;
};

}  // namespace orvalin::workspace
