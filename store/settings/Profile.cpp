// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/settings/Profile.h"

#include <QFileInfo>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace orvalin::store {

namespace {

// Both names go into the paths QSettings builds for the user and the machine file, so changing
// either makes the program look elsewhere and leaves the stored values behind.
constexpr const char* kOrganisation = "HWX";
constexpr const char* kApplication = "KRV-Edit Professional";

// Only spaces and tabs are cut, so a line break stays and makes a number unreadable. The result
// points into the caller's text and must not outlive it.
std::string_view trimBlanks(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t'))
        t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t'))
        t.remove_suffix(1);
    return t;
}

// The QSettings key of a value, or an empty key when section or name cannot
// be one: "/" would nest the value somewhere else, and an empty name is none.
QString settingsKey(std::string_view section, std::string_view name) {
    if (name.empty() || section.empty())
        return {};
    // A backslash is refused in the name but accepted in the section, where it marks nesting. A
    // slash is refused in both, or "A/B" and "A\B" would end up as the same key.
    if (name.find_first_of("/\\") != std::string_view::npos ||
        section.find('/') != std::string_view::npos)
        return {};
    std::string key(section);
    // QSettings nests on "/": section "Settings\Project" with name "X" becomes
    // "Settings/Project/X".
    for (char& c : key)
        if (c == '\\')
            c = '/';
    key += '/';
    key += name;
    return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

// An invalid variant means the key is absent; a stored empty text is valid and comes back as an
// empty string, which keeps the two answers apart.
std::optional<std::string> textOf(const QVariant& v) {
    if (!v.isValid())
        return std::nullopt;
    // An unquoted INI value with commas comes back as a list.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QLatin1Char(',')).toStdString();
    return v.toString().toStdString();
}

}  // namespace

std::optional<int32_t> parseProfileInt(std::string_view text) {
    text = trimBlanks(text);
    if (text.empty())
        return std::nullopt;
    bool negative = false;
    // The sign is taken off by hand because from_chars into an unsigned type accepts none. Just
    // one is removed, so "--5" fails below, and so does a lone "-".
    if (text.front() == '-' || text.front() == '+') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    // The whole text must be digits: "12a" and "3.0" stop before the end, and a number beyond 64
    // bits sets ec.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    if (negative) {
        // The bound is one more than the largest positive int32_t, so "-2147483648" is still
        // accepted. The negation is done in 64 bits because 2147483648 itself has no int32_t form.
        if (magnitude > 0x80000000ull)
            return std::nullopt;
        return static_cast<int32_t>(-static_cast<int64_t>(magnitude));
    }
    if (magnitude > 0xFFFFFFFFull)
        return std::nullopt;
    // Values above 2147483647 keep their 32-bit pattern: "4294967295" gives -1 and "2147483648"
    // gives -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(magnitude));
}

// An absent value and an unreadable text both give nothing; a caller that must tell them apart has
// to use readText(). The machine copy is not consulted.
std::optional<int32_t> readProfileInt(const Profile& p, std::string_view section,
                                      std::string_view name) {
    auto text = p.readText(section, name);
    if (!text)
        return std::nullopt;
    return parseProfileInt(*text);
}

bool writeProfileInt(Profile& p, std::string_view section, std::string_view name, int32_t value) {
    return p.writeText(section, name, std::to_string(value));
}

// ---- QSettingsProfile -------------------------------------------------------

QSettingsProfile::QSettingsProfile()
    : user_(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                        kOrganisation, kApplication)),
      machine_(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::SystemScope,
                                           kOrganisation, kApplication)) {
    // With fallbacks on, QSettings would answer a missing user value from other files, the
    // system-wide one included, and absent values would seem present.
    user_->setFallbacksEnabled(false);
    machine_->setFallbacksEnabled(false);
}

// Without a machine file machine_ stays null, so every use of it has to check first.
QSettingsProfile::QSettingsProfile(const std::string& userFile, const std::string& machineFile)
    : user_(std::make_unique<QSettings>(QString::fromStdString(userFile), QSettings::IniFormat)) {
    user_->setFallbacksEnabled(false);
    if (!machineFile.empty()) {
        machine_ = std::make_unique<QSettings>(QString::fromStdString(machineFile),
                                               QSettings::IniFormat);
        machine_->setFallbacksEnabled(false);
    }
}

// Defined here because the header only declares QSettings, and unique_ptr needs the complete type
// to delete it.
QSettingsProfile::~QSettingsProfile() = default;

std::string QSettingsProfile::userFile() const { return user_->fileName().toStdString(); }

std::string QSettingsProfile::machineFile() const {
    return machine_ ? machine_->fileName().toStdString() : std::string();
}

std::optional<std::string> QSettingsProfile::readText(std::string_view section,
                                                      std::string_view name) const {
    QString key = settingsKey(section, name);
    if (key.isEmpty())
        return std::nullopt;
    return textOf(user_->value(key));
}

bool QSettingsProfile::writeText(std::string_view section, std::string_view name,
                                 std::string_view value) {
    QString key = settingsKey(section, name);
    // setValue() reports nothing, so writability is asked beforehand.
    if (key.isEmpty() || !user_->isWritable())
        return false;
    // This changes the value in memory; success here does not mean it is on disk, which is what
    // flush() reports.
    user_->setValue(key, QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
    return true;
}

bool QSettingsProfile::removeValue(std::string_view section, std::string_view name) {
    QString key = settingsKey(section, name);
    if (key.isEmpty() || !user_->isWritable())
        return false;
    // QSettings::remove() also deletes everything nested below a key. Without this test, removing
    // an absent "Project" from "Settings" would wipe the section "Settings\Project".
    if (user_->contains(key))
        user_->remove(key);
    return true;
}

MachineRead QSettingsProfile::readMachineText(std::string_view section,
                                              std::string_view name) const {
    MachineRead r;
    if (!machine_)
        return r;
    QFileInfo file(machine_->fileName());
    // A file that does not exist passes this test and ends as Absent. QFileInfo gives no errno, so
    // the matching code is chosen by hand for the error text.
    if (file.exists() && (file.isDir() || !file.isReadable())) {
        r.state = MachineRead::State::Failed;
        r.error = std::strerror(file.isDir() ? EISDIR : EACCES);
        return r;
    }
    if (machine_->status() != QSettings::NoError) {
        r.state = MachineRead::State::Failed;
        r.error = machine_->status() == QSettings::FormatError ? "The settings file is damaged."
                                                                : "The settings file cannot be read.";
        return r;
    }
    QString key = settingsKey(section, name);
    if (key.isEmpty())
        return r;
    // A missing value leaves the state at its initial Absent.
    if (auto text = textOf(machine_->value(key))) {
        r.state = MachineRead::State::Found;
        r.text = std::move(*text);
    }
    return r;
}

bool QSettingsProfile::flush() {
    // sync() writes pending changes and also takes in changes other processes made to the file.
    user_->sync();
    return user_->status() == QSettings::NoError;
}

// ---- MemoryProfile -----------------------------------------------------------

std::optional<std::string> MemoryProfile::readText(std::string_view section,
                                                   std::string_view name) const {
    auto it = user.find({std::string(section), std::string(name)});
    if (it == user.end())
        return std::nullopt;
    return it->second;
}

bool MemoryProfile::writeText(std::string_view section, std::string_view name,
                              std::string_view value) {
    // Logged before the failure check, so refused attempts show up in the log too.
    log.push_back("w " + std::string(section) + "/" + std::string(name) + "=" + std::string(value));
    if (failWrites)
        return false;
    user[{std::string(section), std::string(name)}] = std::string(value);
    return true;
}

bool MemoryProfile::removeValue(std::string_view section, std::string_view name) {
    log.push_back("d " + std::string(section) + "/" + std::string(name));
    if (failWrites)
        return false;
    user.erase({std::string(section), std::string(name)});
    return true;
}

MachineRead MemoryProfile::readMachineText(std::string_view section, std::string_view name) const {
    MachineRead r;
    // A set failure wins over stored values, even for a key that is in the map.
    if (!machineFailure.empty()) {
        r.state = MachineRead::State::Failed;
        r.error = machineFailure;
        return r;
    }
    auto it = machine.find({std::string(section), std::string(name)});
    if (it != machine.end()) {
        r.state = MachineRead::State::Found;
        r.text = it->second;
    }
    return r;
}

// Goes round the log and failWrites, so a test can prepare values without leaving traces or being
// refused.
void MemoryProfile::setUser(std::string_view section, std::string_view name,
                            std::string_view value) {
    user[{std::string(section), std::string(name)}] = std::string(value);
}

void MemoryProfile::setMachine(std::string_view section, std::string_view name,
                               std::string_view value) {
    machine[{std::string(section), std::string(name)}] = std::string(value);
}

}  // namespace orvalin::store
