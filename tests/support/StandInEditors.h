#pragma once
// Stand-in editors (tests/peers/krve2000.cpp) that a test made start, by
// itself or through the desktop's association, note their process ids in one
// file; the test ends each of them and waits until the editor's bus name is
// free, so that the next test in the same process meets no leftover editor.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>

#include <csignal>
#include <fstream>
#include <functional>
#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace orvalin::testing {

inline const std::string kStandInEditor = std::string(ORVALIN_BINARY_DIR) + "/peers/peer_krve2000";

// Ends the stand-ins listed in pidFile (SIGTERM, then SIGKILL after a few
// seconds) and forgets them. True when all are gone and the bus name is free.
inline bool stopStandInEditors(const std::string& pidFile) {
    auto settle = [](const std::function<bool()>& done, int ms) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            ::usleep(5000);
        }
        return done();
    };
    bool allGone = true;
    std::ifstream in(pidFile);
    for (pid_t pid; in >> pid;) {
        if (pid <= 1 || ::kill(pid, SIGTERM) != 0)
            continue;
        // Started detached, each is collected by its starter's reaper: kill(pid, 0) fails once it ended.
        if (!settle([pid] { return ::kill(pid, 0) != 0; }, 5000)) {
            ::kill(pid, SIGKILL);
            allGone &= settle([pid] { return ::kill(pid, 0) != 0; }, 5000);
        }
    }
    in.close();
    ::unlink(pidFile.c_str());
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        allGone &= settle([&] { return !bus.interface()->isServiceRegistered("org.hwx.KRVE2000").value(); }, 5000);
    return allGone;
}

// Stops the stand-ins of pidFile when the test ends, however it ends.
struct StandInEditorsStopper {
    std::string pidFile;
    ~StandInEditorsStopper() { stopStandInEditors(pidFile); }
};

}  // namespace orvalin::testing
