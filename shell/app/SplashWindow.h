// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The start-up picture shown while the program settles: it goes at the first
// idle moment more than 2500 ms after the start tick, or at once on a key or
// mouse-button press anywhere in the program.

#include <QWidget>

#include <cstdint>

class QEvent;

namespace orvalin::shell {

class SplashWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int64_t kShowMs = 2500;
    SplashWindow(QWidget* parent, bool french);

    // True when the splash has been shown long enough.
    static bool expired(int64_t startTick, int64_t nowTick) { return nowTick - startTick > kShowMs; }
    // True for the presses that close it (keys, left/right/middle buttons,
    // in the client or the frame area).
    static bool closesOn(const QEvent& event);

    // Centres the window on its screen, size unchanged.
    void centreOnScreen();
};

}  // namespace orvalin::shell
