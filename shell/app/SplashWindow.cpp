// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/app/SplashWindow.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace orvalin::shell {

// Builds the frameless start-up window, decides which input events dismiss it and places it in the
// middle of a screen. The widget has no timer or event filter of its own: closesOn only answers a
// question, so the caller has to ask it and do the closing. Centring works from the current size,
// which the constructor sets to 420 by 220.
SplashWindow::SplashWindow(QWidget* parent, bool french)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName("Splash");
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(french ? "PVB-Edit Professionnel" : "KRV-Edit Professional", this);
    QFont f = title->font();
    f.setPointSizeF(f.pointSizeF() * 2);
    f.setBold(true);
    title->setFont(f);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto* sub = new QLabel("Orvalin", this);
    sub->setAlignment(Qt::AlignCenter);
    layout->addWidget(sub);
    resize(420, 220);
}

bool SplashWindow::closesOn(const QEvent& event) {
    switch (event.type()) {
    case QEvent::KeyPress:
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress: {
        // Both mouse types above are delivered as QMouseEvent, so the cast holds. Other buttons,
        // such as back and forward, leave the splash open.
        Qt::MouseButton b = static_cast<const QMouseEvent&>(event).button();
        return b == Qt::LeftButton || b == Qt::RightButton || b == Qt::MiddleButton;
    }
    default:
        return false;
    }
}

void SplashWindow::centreOnScreen() {
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    // On a 1920 by 1080 screen at (0, 0) the 420 by 220 window goes to (750, 430).
    QRect g = s->geometry();
    move(g.left() + (g.width() - width()) / 2, g.top() + (g.height() - height()) / 2);
}

}  // namespace orvalin::shell
