// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up benchmark's baseline: a bare Qt main window (a menu bar with
// one menu and a status bar with a message, so that it draws text as every
// real window does and loads its fonts), timed to its first paint by the
// same probe as the program.

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>

#include "shell/app/FirstPaintProbe.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    orvalin::shell::FirstPaintProbe::installIfAsked(app);
    QMainWindow window;
    window.menuBar()->addMenu("&File");
    window.statusBar()->showMessage("Ready");
    window.resize(640, 640);
    window.show();
    return app.exec();
}
