// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The running program's door on the session bus, through which a second
// start hands over the file it was asked to open and then ends.
//
// The service owns a bus name ("org.hwx.Orvalin") with the object
// "/org/hwx/Orvalin" and the interface "org.hwx.Orvalin.Shell", method
// Open(s path) -> b. A call is accepted only when it comes over the bus from
// a process of the same user and names an absolute path that is a regular
// file or nothing (a missing file is opened, and reported, like any other);
// the file is then opened from the event loop, after the reply,
// so the caller never waits on the program's dialogs. Without a session bus
// there is no door and the program runs alone.

#include <QDBusContext>
#include <QObject>
#include <QString>

#include <functional>
#include <string>

namespace orvalin::shell {

class ShellOpenService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.hwx.Orvalin.Shell")
public:
    using OpenFunction = std::function<void(const std::string& path)>;
    explicit ShellOpenService(OpenFunction open, QObject* parent = nullptr);
    ~ShellOpenService() override;

    enum class Claim { Owned, OwnedByOther, NoBus };
    // Registers the object and claims the name.
    Claim claim(const QString& busName);
    bool owned() const { return owned_; }

public slots:
    bool Open(const QString& path);

private:
    OpenFunction open_;
    QString busName_;
    bool owned_ = false;
    bool objectRegistered_ = false;
};

// An absolute path (at most 4096 bytes, no NUL) of a regular file or of
// nothing at all; folders, devices and the like are refused.
bool acceptableHandOffPath(const std::string& path);

QString shellObjectPath(const QString& busName);

enum class HandOff { Delivered, Refused, NoInstance, NoBus };
// Asks the program that owns busName to open path.
HandOff handOffToRunningInstance(const QString& busName, const std::string& path, int timeoutMs = 3000);

}  // namespace orvalin::shell
