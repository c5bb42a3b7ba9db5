// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz driver: the program's profile file as a user (or a damaged disk) may
// leave it, and the first row of the data source of project defaults. The
// input is the INI text of the profile, then optionally the separator below
// and the row's column texts, each ended by 0x1F (0x1E alone stands for a
// NULL column). The profile is written to a private folder and read as the
// user's and as the machine-wide copy; then every reader of it runs: the
// preferences, the interface language, the project defaults from the profile
// and from the row, the tab block, the installation folders and the recent
// files. Not built by the test suite: see build.sh.
//   profile_fuzz CORPUS SEEDS -dict=profile.dict -max_len=8192
#include "shell/app/RecentFileList.h"
#include "store/settings/OdbcDefaults.h"
#include "store/settings/Profile.h"
#include "store/settings/ProjectDefaults.h"
#include "store/settings/SYSIO.h"
#include "tests/fuzz/FuzzFiles.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>

using namespace orvalin::store;

namespace {

constexpr std::string_view kSeparator = "\n--DB-ROW--\n";

const std::string& folder() { return orvalin::fuzz::ownFolder("profile-fuzz"); }

// The data source answering with the row given.
struct RowSource : ProjectDefaultsSource {
    ProjectDefaultsRead read;
    ProjectDefaultsRead readFirstRow() override { return read; }
};

ProjectDefaultsRead rowFrom(std::string_view text) {
    ProjectDefaultsRead r;
    r.opened = true;
    if (text.empty())
        return r;  // an empty table
    ProjectDefaultsRow row;
    size_t column = 0;
    while (!text.empty() && column < row.size()) {
        const size_t end = text.find('\x1F');
        const std::string_view field = text.substr(0, end);
        if (field != "\x1E")
            row[column] = std::string(field.substr(0, kDefaultsColumnTextMax));
        ++column;
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    r.first = row;
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n) {
    const std::string_view input(reinterpret_cast<const char*>(d), n);
    const size_t split = input.find(kSeparator);
    const std::string file = folder() + "/profile.ini";
    {
        FILE* f = std::fopen(file.c_str(), "wb");
        if (!f)
            std::abort();
        const std::string_view ini = input.substr(0, split);
        if (!ini.empty())
            std::fwrite(ini.data(), 1, ini.size(), f);
        std::fclose(f);
    }
    auto source = std::make_shared<RowSource>();
    if (split != std::string_view::npos)
        source->read = rowFrom(input.substr(split + kSeparator.size()));
    {
        QSettingsProfile profile(file, file);
        SYSIO sysio(profile, source);
        sysio.loadSettings();
        (void)sectionNumberFormatMode(sysio.settings());
        int32_t french = 0;
        (void)sysio.getUILanguage(french);
        (void)sysio.hasDatabaseDefaults();
        ProjectHeader header = builtInProjectHeader();
        applyRegistryProjectDefaults(header, profile);
        ProjectHeader fromRow = builtInProjectHeader();
        (void)applyDatabaseProjectDefaults(fromRow, *source);
        (void)sysio.projectMatchesDefaults(&header);
        (void)sysio.GetMyProfileIntFrom_LOCAL_MACHINE("Settings", "Language", 0);
        (void)sysio.GetMyProfileStringFrom_LOCAL_MACHINE("Settings", "Language");
        std::string folderValue;
        (void)sysio.getInstallationFolderValue("2008", "Masters", folderValue);
        if (auto tabs = profile.readText("Settings\\Project", "Tabs"))
            (void)parseTabBlock(*tabs);
        if (auto text = profile.readText("Settings", "AutoSaveSectionEdits"))
            (void)parseProfileInt(*text);
        orvalin::shell::RecentFileList recent;
        recent.load(profile);
        if (recent.files().size() > size_t(orvalin::shell::RecentFileList::kSize))
            __builtin_trap();
    }
    return 0;
}
