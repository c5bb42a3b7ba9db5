// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/app/ShellOpenService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFileInfo>
#include <QMetaObject>

#include "platform/FileSystem.h"

namespace orvalin::shell {

namespace {
// Passes a file from a second start of the program to the one already running, over the session
// bus. The running side calls claim to export its object and take the name; Open then checks
// caller and path and queues the opening. The starting side calls handOffToRunningInstance, which
// looks for the name, calls Open and turns the reply into a HandOff value.
const char* const kInterface = "org.hwx.Orvalin.Shell";
}

QString shellObjectPath(const QString& busName) { return "/" + QString(busName).replace('.', '/'); }

bool acceptableHandOffPath(const std::string& path) {
    if (path.empty() || path.size() > 4096 || path[0] != '/' || path.find('\0') != std::string::npos)
        return false;
    // A missing file is taken as well: the running program reports it, as
    // it reports any file it cannot open.
    QFileInfo info(QString::fromStdString(path));
    return !info.exists() || info.isFile();
}

ShellOpenService::ShellOpenService(OpenFunction open, QObject* parent)
    : QObject(parent), open_(std::move(open)) {}

ShellOpenService::~ShellOpenService() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (owned_)
        bus.unregisterService(busName_);
    if (objectRegistered_)
        bus.unregisterObject(shellObjectPath(busName_));
}

ShellOpenService::Claim ShellOpenService::claim(const QString& busName) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return Claim::NoBus;
    busName_ = busName;
    // The object is exported before the name is taken, so a caller that sees the name finds Open
    // already there.
    if (!objectRegistered_)
        objectRegistered_ = bus.registerObject(shellObjectPath(busName), this, QDBusConnection::ExportAllSlots);
    if (bus.interface()->isServiceRegistered(busName).value())
        return Claim::OwnedByOther;
    // Another process can take the name after the check above, so the result here decides.
    owned_ = bus.registerService(busName);
    return owned_ ? Claim::Owned : Claim::OwnedByOther;
}

bool ShellOpenService::Open(const QString& path) {
    // connection() and message() below are valid just during a call from the bus, so this test
    // comes first.
    if (!calledFromDBus() || !owned_)
        return false;
    QDBusConnectionInterface* iface = connection().interface();
    if (!iface)
        return false;
    QDBusReply<uint> uid = iface->serviceUid(message().service());
    if (!uid.isValid() || uid.value() != platform::currentUserId())
        return false;
    std::string file = path.toStdString();
    if (!acceptableHandOffPath(file))
        return false;
    // Queued with this as context: open_ runs after Open has returned, and not at all if the
    // service is destroyed before.
    QMetaObject::invokeMethod(this, [this, file] { if (open_) open_(file); }, Qt::QueuedConnection);
    return true;
}

HandOff handOffToRunningInstance(const QString& busName, const std::string& path, int timeoutMs) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return HandOff::NoBus;
    if (!bus.interface()->isServiceRegistered(busName).value())
        return HandOff::NoInstance;
    QDBusMessage call = QDBusMessage::createMethodCall(busName, shellObjectPath(busName), kInterface, "Open");
    call << QString::fromStdString(path);
    QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    // An error, a timeout or an empty reply counts as NoInstance; Refused needs an actual answer
    // of false.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return HandOff::NoInstance;
    return reply.arguments().first().toBool() ? HandOff::Delivered : HandOff::Refused;
}

}  // namespace orvalin::shell
