// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/app/ShellRegistration.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

// The desktop files are compiled into this library; a static library needs
// its resources registered by hand.
static void initXdgResources() { Q_INIT_RESOURCE(shell); }

namespace orvalin::shell {

namespace {

std::string readResource(const char* path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().toStdString();
}

// Writes text to path unless it already holds exactly that; whether it wrote.
// failed is set when the file had to be written and could not be.
bool writeIfChanged(const QString& path, const std::string& text, bool& failed) {
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll().toStdString() == text)
        return false;
    existing.close();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        failed = true;
        return false;
    }
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !out.commit()) {
        failed = true;
        return false;
    }
    return true;
}

}  // namespace

std::string desktopExecQuote(const std::string& exePath) {
    // Inside the quotes, " ` $ and \ are escaped with a backslash; the value
    // itself is then a desktop string, in which a backslash is doubled again,
    // and % is doubled so that it is not a field code.
    std::string quoted = "\"";
    for (char c : exePath) {
        if (c == '"' || c == '`' || c == '$')
            quoted += "\\\\";
        if (c == '\\')
            quoted += "\\\\\\";
        if (c == '%') {
            quoted += "%%";
            continue;
        }
        if (c == '\n' || c == '\r')
            continue;
        quoted += c;
    }
    return quoted + "\"";
}

std::string desktopEntryText(const std::string& exePath) {
    initXdgResources();
    std::string text = readResource(":/xdg/orvalin.desktop.in");
    const std::string marker = "@EXEC@";
    size_t at = text.find(marker);
    if (at != std::string::npos)
        text.replace(at, marker.size(), desktopExecQuote(exePath));
    return text;
}

std::string sppMimeText() {
    initXdgResources();
    return readResource(":/xdg/orvalin-spp.xml");
}

std::string sectionIndexMimeText() {
    initXdgResources();
    return readResource(":/xdg/orvalin-section-index.xml");
}

RegistrationResult registerShellFileType(const QString& dataHome, const std::string& exePath,
                                         const ProgramRunner& run) {
    RegistrationResult r;
    if (dataHome.isEmpty()) {
        r.failed = true;
        return r;
    }
    std::string desktop = desktopEntryText(exePath);
    std::string mime = sppMimeText();
    std::string index = sectionIndexMimeText();
    if (desktop.empty() || mime.empty() || index.empty()) {
        r.failed = true;
        return r;
    }
    r.mimeWritten = writeIfChanged(dataHome + "/mime/packages/orvalin-spp.xml", mime, r.failed);
    // The editor's index files: the section editor is associated with this type.
    r.mimeWritten |= writeIfChanged(dataHome + "/mime/packages/orvalin-section-index.xml", index, r.failed);
    r.desktopWritten = writeIfChanged(dataHome + "/applications/orvalin.desktop", desktop, r.failed);
    if (run && r.mimeWritten)
        run("update-mime-database", {dataHome + "/mime"});
    if (run && r.desktopWritten)
        run("update-desktop-database", {dataHome + "/applications"});
    return r;
}

void runDetachedIfPresent(const QString& program, const QStringList& args) {
    QString exe = QStandardPaths::findExecutable(program);
    if (exe.isEmpty())
        return;
    QProcess::startDetached(exe, args);
}

}  // namespace orvalin::shell
