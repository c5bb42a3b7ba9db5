// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/MessageSink.h"
#include "shell/Application.h"
#include "shell/ProgramServices.h"

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>

#include <csignal>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Shows start-up failures before the main window exists.
class StartupMessageSink : public orvalin::platform::QuietMessageSink {
public:
    orvalin::platform::MsgAnswer messageBox(const orvalin::platform::MessageBoxRequest& r) override {
        QMessageBox::critical(nullptr, QString::fromStdString(r.caption), QString::fromStdString(r.text));
        return orvalin::platform::defaultAnswer(r.buttons);
    }
};

// SIGTERM (the session ending) and SIGINT end the event loop the ordinary way,
// so the window placement and the settings are still saved. The handler only
// writes a byte; the loop reads it.
int g_quitPipe[2] = {-1, -1};

void onQuitSignal(int) {
    char b = 1;
    [[maybe_unused]] ssize_t n = ::write(g_quitPipe[1], &b, 1);
}

void quitOnSignals(QApplication& qt) {
    if (::pipe(g_quitPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_quitPipe[0], QSocketNotifier::Read, &qt);
    QObject::connect(notifier, &QSocketNotifier::activated, &qt, [&qt] {
        char b;
        [[maybe_unused]] ssize_t n = ::read(g_quitPipe[0], &b, 1);
        qt.closeAllWindows();
        qt.quit();
    });
    struct sigaction sa {};
    sa.sa_handler = onQuitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication qt(argc, argv);
    QApplication::setOrganizationName("HWX");
    QApplication::setApplicationName("KRV-Edit Professional");
    StartupMessageSink startupSink;
    orvalin::platform::setMessageSink(&startupSink);
    quitOnSignals(qt);

    orvalin::shell::ProgramServices services;
    orvalin::shell::Application app(services);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    using Result = orvalin::shell::Application::StartResult;
    Result started = app.start(args);
    int rc = 0;
    if (started == Result::Running)
        rc = qt.exec();
    else if (started == Result::Failed)
        rc = 1;
    app.shutdown();
    orvalin::platform::setMessageSink(nullptr);
    return rc;
}
