// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/list/PaintFollower.h"

#include <QAbstractScrollArea>
#include <QEvent>

namespace orvalin::workspace {

// Runs a stored action once, after a paint, by filtering the events of up to three widgets and
// posting the run to the event loop. follow() sets the filters; eventFilter() takes them off at
// the first paint and queues the run. The generation number tells that queued run whether its
// action was replaced or cancelled in the meantime.
PaintFollower::PaintFollower(QWidget* widget) : QObject(widget), widget_(widget) {}

PaintFollower::~PaintFollower() = default;

void PaintFollower::follow(std::function<void()> action) {
    stopWatching();
    action_ = std::move(action);
    ++generation_;
    widget_->installEventFilter(this);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget_)) {
        viewport_ = area->viewport();
        viewport_->installEventFilter(this);
    }
    if (widget_->isVisible())
        watchWindow();
}

void PaintFollower::cancel() {
    stopWatching();
    action_ = nullptr;
    ++generation_;
}

void PaintFollower::watchWindow() {
    QWidget* window = widget_->window();
    // A widget that is its own window already has the filter from follow().
    if (window == widget_ || window == window_)
        return;
    if (window_)
        window_->removeEventFilter(this);
    window_ = window;
    window_->installEventFilter(this);
}

void PaintFollower::stopWatching() {
    widget_->removeEventFilter(this);
    if (viewport_)
        viewport_->removeEventFilter(this);
    if (window_)
        window_->removeEventFilter(this);
    viewport_ = nullptr;
    window_ = nullptr;
}

bool PaintFollower::eventFilter(QObject* watched, QEvent* event) {
    if (!action_)
        return false;
    if (watched == widget_ && event->type() == QEvent::Show) {
        watchWindow();
    } else if (event->type() == QEvent::Paint) {
        stopWatching();
        const unsigned generation = generation_;
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                if (generation != generation_ || !action_)
                    return;
                // The member is emptied before the call, so the action may itself call follow()
                // without its new action being wiped afterwards.
                const std::function<void()> action = std::move(action_);
                action_ = nullptr;
                action();
            },
            Qt::QueuedConnection);
    }
    return false;
}

}  // namespace orvalin::workspace
