// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the start-up benchmark watches: with ORVALIN_FIRST_PAINT_EXIT=1 in
// the environment, the program writes "first-paint <ns> <title>" (the
// monotonic clock once its first window has painted and the paint's own
// events are through, and that window's title) to standard output and ends
// at once, without tearing anything down. Without the variable nothing is
// installed. The benchmark's bare Qt window uses the same probe, so both
// programs are timed alike.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace orvalin::shell {

class FirstPaintProbe : public QObject {
public:
    // Installs the probe on the application when the environment asks for it.
    static void installIfAsked(QCoreApplication& app) {
        const char* asked = std::getenv("ORVALIN_FIRST_PAINT_EXIT");
        if (asked && std::strcmp(asked, "1") == 0)
            app.installEventFilter(new FirstPaintProbe(&app));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!seen_ && event->type() == QEvent::Paint && watched->isWidgetType()) {
            seen_ = true;
            const QString title = static_cast<QWidget*>(watched)->window()->windowTitle();
            // A window paints its widgets one after another in one pass; the
            // queued call runs once that pass is over.
            QMetaObject::invokeMethod(this, [title] { reportAndEnd(title); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    using QObject::QObject;

    [[noreturn]] static void reportAndEnd(const QString& title) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("first-paint %lld %s\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
                    title.toUtf8().constData());
        std::fflush(stdout);
        _exit(0);
    }

    bool seen_ = false;
};

}  // namespace orvalin::shell
