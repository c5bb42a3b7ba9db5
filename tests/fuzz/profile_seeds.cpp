// SPDX-License-Identifier: GPL-3.0-or-later
// Seeds for profile_fuzz: the profile a program writes (every preference,
// the project defaults, installation folders, the recent files), written
// through the profile's own writer, then each value in turn given each odd
// form a user or a damaged disk leaves (empty, blanks, signs, beyond 32
// bits, not a number, out of range, over-long, a line break); and the data
// source's row with each column given, NULL, out of range and over-long.
// Not built by the test suite: see build.sh.
//   profile_seeds FOLDER [DICT]
#include "sectiontext/lineformat/ProjectConstants.h"
#include "store/settings/OdbcDefaults.h"
#include "store/settings/Profile.h"
#include "store/settings/ProjectDefaults.h"
#include "store/settings/SYSIO.h"
#include "tests/fuzz/FuzzFiles.h"

#include <QSettings>
#include <QStringList>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

using namespace orvalin::store;
namespace fs = std::filesystem;

namespace {

using orvalin::fuzz::readFile;

struct NoRow : ProjectDefaultsSource {
    ProjectDefaultsRead readFirstRow() override { return {}; }
};

const std::vector<std::string>& oddValues() {
    static const std::vector<std::string> values = {
        "", " ", "0", "1", "2", "-1", " 7 ", "+3", "99", "2147483647", "-2147483648", "4294967295",
        "4294967296", "99999999999999999999", "abc", "1x", "0x10", "\"quoted\"", "a\\b",
        "line\nbreak", std::string(5000, 'x'), "045,012,000,000,000,000,000,000,000,000,000,000,000,000,000",
        "FRN", "ENG", "/tmp/../etc/passwd", "C:\\Program Files\\KRV"};
    return values;
}

}  // namespace

int main(int argc, char** argv) {
    const auto folder = orvalin::fuzz::seedFolder(argc, argv);
    if (!folder)
        return 2;
    const fs::path& out = *folder;
    const fs::path work = fs::temp_directory_path() / ("profile-seeds-" + std::to_string(::getpid()));
    fs::create_directories(work);
    const std::string base = (work / "base.ini").string();

    // The profile as the program leaves it.
    {
        QSettingsProfile profile(base, "");
        SYSIO sysio(profile, std::make_shared<NoRow>());
        sysio.resetSettings();
        sysio.settings().AddFilePath = "/home/user/masters";
        sysio.saveSettings();
        writeProjectDefaults(builtInProjectHeader(), profile);
        profile.writeText("Installation Folders\\2008", "Masters", "/opt/krv/2008/masters");
        profile.writeText("Installation Folders\\2008", "Root", "/opt/krv/2008");
        for (int i = 1; i <= 8; ++i)
            profile.writeText("Recent File List", "File" + std::to_string(i),
                              "/home/user/p" + std::to_string(i) + ".spp");
        profile.flush();
    }
    std::ofstream(out / "base.ini", std::ios::binary) << readFile(base);

    // Every value the file holds, in each odd form.
    std::set<std::string> keys;
    {
        QSettings settings(QString::fromStdString(base), QSettings::IniFormat);
        for (const QString& key : settings.allKeys())
            keys.insert(key.toStdString());
    }
    for (const auto& extra : {"Settings/UILanguage", "Settings/FileListColumnOrderIndices",
                              "Settings/FileListColumnEnabledSwitches", "Settings/FirstTimeIn",
                              "Recent File List/File9", "Recent File List/File0"})
        keys.insert(extra);
    int k = 0;
    for (const std::string& key : keys) {
        for (const std::string& value : oddValues()) {
            const std::string path = (work / "one.ini").string();
            fs::copy_file(base, path, fs::copy_options::overwrite_existing);
            {
                QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
                settings.setValue(QString::fromStdString(key), QString::fromStdString(value));
            }
            std::ofstream(out / ("key-" + std::to_string(k++) + ".ini"), std::ios::binary) << readFile(path);
        }
    }
    // Recent files repeated and empty; a section header broken off.
    const std::string recent = "[Recent%20File%20List]\nFile1=/a.spp\nFile2=/a.spp\nFile3=\nFile4=/b.spp\n";
    std::ofstream(out / "recent-repeated.ini", std::ios::binary) << recent;
    std::ofstream(out / "broken-section.ini", std::ios::binary) << "[Settings\nUILanguage=FRN\n[Settings]\nA=";

    // The data source's row: every column given, then each NULL or odd in turn.
    const std::string separator = "\n--DB-ROW--\n";
    auto rowSeed = [&](const std::string& name, const std::vector<std::string>& columns) {
        std::string text = readFile(base) + separator;
        for (const std::string& c : columns)
            text += c + '\x1F';
        std::ofstream(out / name, std::ios::binary) << text;
    };
    const size_t count = orvalin::text::projectPropertyKeyCount;
    std::vector<std::string> good(count, "1");
    good[orvalin::text::keyProjectLOCNumberSuffix] = "A";
    rowSeed("row-good", good);
    rowSeed("row-empty-table", {});
    for (size_t c = 0; c < count; ++c) {
        for (const std::string& odd : {std::string("\x1E"), std::string("-1"), std::string("70000"),
                                       std::string("abc"), std::string(5000, '9')}) {
            std::vector<std::string> row = good;
            row[c] = odd;
            rowSeed("row-" + std::to_string(c) + "-" + std::to_string(odd.size()) + odd.substr(0, 1), row);
        }
    }

    if (argc > 2) {
        std::ofstream dict(argv[2], std::ios::binary);
        for (const std::string& key : keys) {
            const std::string name = key.substr(key.rfind('/') + 1);
            dict << '"' << name << "=\"\n";
        }
        for (const char* word : {"[Settings]", "[Settings%5CProject]", "[Recent%20File%20List]",
                                 "[Installation%20Folders%5C2008]", "[General]", "\\x0A--DB-ROW--\\x0A", "\\x1F",
                                 "\\x1E", "@Variant(", "@ByteArray(", "\\x0A"})
            dict << '"' << word << "\"\n";
    }
    fs::remove_all(work);
    return 0;
}
