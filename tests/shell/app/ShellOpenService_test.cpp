#include "shell/app/ShellOpenService.h"

#include "tests/shell/FakeServices.h"
#include "shell/app/Application.h"
#include "tests/support/TestFolder.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace orvalin::shell;
using namespace orvalin::shell::testing;
using orvalin::testing::TestFolder;

namespace {

// Runs a program to its end while this process keeps answering the bus.
int runToEnd(QProcess& p, const QString& program, const QStringList& args, int timeoutMs = 30000) {
    p.start(program, args);
    if (!p.waitForStarted(5000))
        return -100;
    QElapsedTimer t;
    t.start();
    while (p.state() != QProcess::NotRunning && t.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        p.waitForFinished(20);
    }
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
        return -101;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -102;
}

class HandOffTest : public ::testing::Test {
protected:
    HandOffTest() {
        app = std::make_unique<Application>(services);
        app->context().bundleFolder = ORVALIN_BINARY_DIR;
        app->registerWithDesktop = false;
    }
    int call(const QString& service, const std::string& path) {
        QProcess p;
        return runToEnd(p, ORVALIN_BINARY_DIR "/peers/peer_dbus_call",
                        {service, shellObjectPath(service), "org.hwx.Orvalin.Shell", "Open",
                         QString::fromStdString(path)});
    }
    void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    TestFolder dir;
    FakeServices services;
    std::unique_ptr<Application> app;
};

}  // namespace

// The second start also leaves the user's settings file alone, byte for
// byte: it ends before it loads the preferences, and it used to save its
// defaults over them at its exit.
TEST_F(HandOffTest, SecondStartHandsItsFileToTheRunningProgramAndEnds) {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    ASSERT_EQ(app->start({}), Application::StartResult::Running);
    ASSERT_TRUE(app->context().shellOpen->owned());
    std::string project = dir.write("Hand off.spp", "HWX");
    const std::string config = qEnvironmentVariable("XDG_CONFIG_HOME").toStdString();
    ASSERT_FALSE(config.empty());
    const std::string settings = config + "/HWX/KRV-Edit Professional.ini";
    std::filesystem::create_directories(config + "/HWX");
    const std::string stored =
        "[Settings]\nUILanguage=French\nOpenLastProject=1\nAutoSaveSectionEdits=0\n"
        "DefaultProjectFolder=/home/me/projects\n\n[Recent%20File%20List]\nFile1=/home/me/a.spp\n";
    {
        std::ofstream out(settings, std::ios::binary);
        out << stored;
    }

    // A missing file goes over as well: the running program reports it.
    const std::string missing = dir.file("Not there.spp");
    for (const std::string& file : {project, missing}) {
        SCOPED_TRACE(file);
        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // The program clears its private temporary folder when it starts alone:
        // its own, not the one other tests running meanwhile use.
        env.insert("TMPDIR", QString::fromStdString(dir.path()));
        second.setProcessEnvironment(env);
        EXPECT_EQ(runToEnd(second, ORVALIN_BINARY_DIR "/Orvalin", {QString::fromStdString(file)}), 0)
            << second.readAllStandardError().toStdString();
    }
    settle();
    EXPECT_EQ(services.opened, (std::vector<std::string>{project, missing}));
    EXPECT_EQ(TestFolder::read(settings), stored);
}

// A missing file is handed over like any other, so that the running
// program reports it; it used to be refused, and a second full copy of the
// program started on it.
TEST_F(HandOffTest, AnAbsolutePathOfAFileOrOfNothingIsAccepted) {
    ASSERT_EQ(app->start({}), Application::StartResult::Running);
    std::string project = dir.write("a.spp", "HWX");
    const std::pair<std::string, int> cases[] = {
        {project, 0},
        {dir.file("missing.spp"), 0},   // does not exist: the program reports it
        {"a.spp", 1},                   // relative
        {dir.path(), 1},                // a folder
        {"/dev/null", 1},               // a device
        {"", 1},
        {"/" + std::string(5000, 'x'), 1},
    };
    for (const auto& [path, rc] : cases) {
        SCOPED_TRACE(path.substr(0, 80));
        EXPECT_EQ(call("org.hwx.Orvalin", path), rc);
    }
    settle();
    EXPECT_EQ(services.opened, (std::vector<std::string>{project, dir.file("missing.spp")}));
}

TEST_F(HandOffTest, WithoutARunningProgramThereIsNobodyToHandTo) {
    EXPECT_EQ(handOffToRunningInstance("org.hwx.OrvalinNobody", "/tmp/x.spp"), HandOff::NoInstance);
    // A start with a file and nobody running keeps the name and runs alone.
    std::string project = dir.write("alone.spp", "HWX");
    app->context().busName = "org.hwx.OrvalinAlone";
    ASSERT_EQ(app->start({project}), Application::StartResult::Running);
    EXPECT_TRUE(app->context().shellOpen->owned());
}

TEST(ShellOpenService, DirectCallsThatDoNotComeOverTheBusAreRefused) {
    std::vector<std::string> opened;
    ShellOpenService service([&](const std::string& p) { opened.push_back(p); });
    EXPECT_FALSE(service.Open("/etc/hostname"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(opened.empty());
}
