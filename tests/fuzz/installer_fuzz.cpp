// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz driver: an installer project as the master installer meets it. The
// input is a project file, then optionally the separator below and its
// journal (as for spp_fuzz). It is opened read-only and its masters,
// delivery entries and deletion entries are installed as structured, Word
// and line-format files into target folders of a private folder. Whatever
// names, packages and bodies the project holds, every file the install
// makes or removes lies below the targets (or the work folder), and the
// install ends. Not built by the test suite: see build.sh.
//   installer_fuzz CORPUS SPP_SEEDS -dict=spp.dict -max_len=400000 -timeout=30 -rss_limit_mb=2048
#include "platform/TempFiles.h"
#include "shell/installer/InstallerEngine.h"
#include "store/projectfile/DirectoryJournal.h"
#include "store/settings/SYSIO.h"
#include "tests/fuzz/ProgramStore.h"
#include "tests/fuzz/FuzzFiles.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

using namespace orvalin::store;
using namespace orvalin::shell::installer;
namespace fs = std::filesystem;

namespace {

using orvalin::fuzz::check;
using orvalin::fuzz::writeFile;

// The outer folder holds only "inner", where everything of a run goes: a
// file outside inner is one the install put where it may not.
const std::string& outer() {
    return orvalin::fuzz::ownFolder("installer-fuzz", [](const std::string& f) {
        fs::create_directories(f + "/inner");
        orvalin::platform::setPrivateTempFolderForTests(f + "/inner/private");
    });
}

struct Quiet : InstallerFeedback {
    // No progress window: the install then runs without one (and without
    // the pause that shows a finished bar).
    bool openProgress() override { return false; }
    void setProgressRange(int, int) override {}
    void setProgressPosition(int) override {}
    void closeProgress() override {}
    bool pump() override { return false; }
    void message(Icon, const std::string&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n) {
    const std::string_view input(reinterpret_cast<const char*>(d), n);
    const std::string inner = outer() + "/inner";
    const std::string project = inner + "/p.spp";
    const std::string journal = journalPathFor(project);
    orvalin::fuzz::writeProjectAndJournal(input, project, journal);
    // A file that a deletion entry could name from outside the targets.
    writeFile(inner + "/keep.sgm", "kept");

    {
        orvalin::fuzz::ProgramStore store;
        int s = 0;
        if (store.io.openProject(project, 1, &s) == 0 && store.io.loadProject(s) <= 0 && store.io.isValidSlot(s)) {
            InstallRequest request;
            request.formats = {true, true, false, true};
            for (int f = 0; f < kFormatCount; ++f) {
                request.englishTargets[f] = inner + "/targets/en" + std::to_string(f) + "/";
                request.frenchTargets[f] = inner + "/targets/fr" + std::to_string(f) + "/";
            }
            request.numberFormat = int(n % 3) + 1;
            request.workFolder = inner + "/work/";
            SystemSettings settings;
            setSystemSettingsDefaults(settings);
            Quiet feedback;
            InstallerEngine engine(store.io, s, request, feedback, settings);
            check(engine.installMasters() == 0);
            store.io.closeProject(s);
        }
    }

    int outside = 0;
    for (const auto& entry : fs::directory_iterator(outer()))
        outside += entry.path().filename() != "inner";
    check(outside == 0);
    for (const auto& entry : fs::directory_iterator(inner)) {
        const std::string name = entry.path().filename().string();
        check(name == "p.spp" || name == "p.spp-journal" || name == "private" || name == "targets" ||
              name == "work" || name == "keep.sgm");
    }
    check(fs::exists(inner + "/keep.sgm"));
    fs::remove_all(inner + "/targets");
    fs::remove_all(inner + "/work");
    std::remove(journal.c_str());
    return 0;
}
