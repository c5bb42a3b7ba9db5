// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's profile: named values in sections, for the current user, plus
// a read-only machine-wide copy that only a few values fall back to.
//
// A section is spelled as the program names it ("Settings",
// "Settings\Project", "Installation Folders\2008"); "\" separates nesting.
// A value is either absent or a stored text: absent and stored-but-empty are
// different answers. Numbers are stored as decimal text. Nothing of the
// machine-wide copy is seen through the user's values: only the callers that
// ask readMachineText() get it.
//
// QSettingsProfile keeps the values in INI files (organisation "HWX",
// application "KRV-Edit Professional": the user's file under the XDG config
// folder, the machine copy in the system XDG config folder). MemoryProfile
// keeps them in maps, for tests, and can be told to fail.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QSettings;

namespace orvalin::store {

// A value read from the machine-wide copy.
struct MachineRead {
    enum class State { Absent, Found, Failed };
    State state = State::Absent;
    std::string text;   // the value when Found
    std::string error;  // the system's words when Failed
};

class Profile {
public:
    virtual ~Profile() = default;
    // The user's value, or nothing when it is absent.
    virtual std::optional<std::string> readText(std::string_view section,
                                                std::string_view name) const = 0;
    // false when the value could not be stored.
    virtual bool writeText(std::string_view section, std::string_view name,
                           std::string_view value) = 0;
    // Removing an absent value succeeds.
    virtual bool removeValue(std::string_view section, std::string_view name) = 0;
    // The machine-wide value; Failed only when the machine copy exists but
    // cannot be read (a machine without the copy or the value is normal).
    virtual MachineRead readMachineText(std::string_view section, std::string_view name) const = 0;
    // Makes what was written permanent; false when that failed.
    virtual bool flush() = 0;
};

// Integer view of a stored text: decimal, optionally signed, surrounding
// blanks allowed; a number that does not fit 32 bits (signed or unsigned,
// as the registry's 4-byte values do) or any other text counts as absent.
std::optional<int32_t> parseProfileInt(std::string_view text);
std::optional<int32_t> readProfileInt(const Profile& p, std::string_view section,
                                      std::string_view name);
bool writeProfileInt(Profile& p, std::string_view section, std::string_view name, int32_t value);

// Profile over QSettings in INI format.
class QSettingsProfile : public Profile {
public:
    // The standard files: user scope and system scope of "HWX" /
    // "KRV-Edit Professional" (QSettings::setPath moves them for tests).
    QSettingsProfile();
    // Explicit files, for tools and tests; an empty machineFile means no machine copy.
    QSettingsProfile(const std::string& userFile, const std::string& machineFile);
    ~QSettingsProfile() override;

    std::optional<std::string> readText(std::string_view section,
                                        std::string_view name) const override;
    bool writeText(std::string_view section, std::string_view name,
                   std::string_view value) override;
    bool removeValue(std::string_view section, std::string_view name) override;
    MachineRead readMachineText(std::string_view section, std::string_view name) const override;
    bool flush() override;

    std::string userFile() const;
    std::string machineFile() const;

private:
    std::unique_ptr<QSettings> user_;
    std::unique_ptr<QSettings> machine_;
};

// Profile in memory. Sections are kept as given (with "\").
class MemoryProfile : public Profile {
public:
    using Key = std::pair<std::string, std::string>;  // section, name

    std::optional<std::string> readText(std::string_view section,
                                        std::string_view name) const override;
    bool writeText(std::string_view section, std::string_view name,
                   std::string_view value) override;
    bool removeValue(std::string_view section, std::string_view name) override;
    MachineRead readMachineText(std::string_view section, std::string_view name) const override;
    bool flush() override { return !failWrites; }

    void setUser(std::string_view section, std::string_view name, std::string_view value);
    void setMachine(std::string_view section, std::string_view name, std::string_view value);

    std::map<Key, std::string> user;
    std::map<Key, std::string> machine;
    // Every write and removal made through the interface, in order ("w section/name=value", "d section/name").
    std::vector<std::string> log;
    bool failWrites = false;
    // When not empty, every machine read fails with this text.
    std::string machineFailure;
};

}  // namespace orvalin::store
