// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/MessageSink.h"
#include "platform/QuitSignals.h"
#include "shell/app/Application.h"
#include "shell/app/FirstPaintProbe.h"
#include "shell/app/ProgramServices.h"
#include "store/documents/StaleFiles.h"

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>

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
// so the window placement and the settings are still saved.
void quitOnSignals(QApplication& qt) {
    const int fd = orvalin::platform::quitSignalDescriptor();
    if (fd < 0)
        return;
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, &qt);
    QObject::connect(notifier, &QSocketNotifier::activated, &qt, [&qt] {
        orvalin::platform::takeQuitSignal();
        qt.closeAllWindows();
        qt.quit();
    });
}

}  // namespace

int main(int argc, char** argv) {
    QApplication qt(argc, argv);
    orvalin::shell::FirstPaintProbe::installIfAsked(qt);
    QApplication::setOrganizationName("HWX");
    QApplication::setApplicationName("KRV-Edit Professional");
    StartupMessageSink startupSink;
    orvalin::platform::setMessageSink(&startupSink);
    quitOnSignals(qt);
    // Held for the program's life; the first program to start clears what
    // killed runs left in the private temporary folder.
    orvalin::store::TemporaryFolderClaim temporaryFolder;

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
