// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz driver: what the external editor hands the program. The whole input
// is an index file, read by the editor document as it reads one on open;
// its data path, and the input's first line, are taken as the stored path of
// a section's own data, which must stay inside the private folder. The input
// cut at 0x1F into topic, advise item and advise data is an editor
// notification as the conversation delivers it (each cut to the length the
// conversation keeps), decoded into the main window's command words. The
// whole input is also the desktop's association files (the user's
// mimeapps.list and a desktop entry, as one key file may hold both groups):
// the command that starts the editor must hold the index file.
// Not built by the test suite: see build.sh.
//   editor_fuzz CORPUS SEEDS -dict=editor.dict -max_len=8192
#include "platform/TempFiles.h"
#include "store/files/FileUtilities.h"
#include "workspace/editing/COrvalinDoc.h"
#include "workspace/editing/DesktopAssociation.h"
#include "workspace/editing/EditIndexFile.h"
#include "workspace/editing/editorvocabulary.h"
#include "tests/fuzz/FuzzFiles.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

using namespace orvalin::workspace;
namespace fs = std::filesystem;

namespace {

using orvalin::fuzz::check;

const std::string& folder() {
    return orvalin::fuzz::ownFolder("editor-fuzz", [](const std::string& f) {
        orvalin::platform::setPrivateTempFolderForTests(f + "/private");
        // The desktop's association files are looked for here only.
        fs::create_directories(f + "/config");
        fs::create_directories(f + "/data/applications");
        setenv("XDG_CONFIG_HOME", (f + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (f + "/data").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (f + "/none").c_str(), 1);
        setenv("XDG_DATA_DIRS", (f + "/none").c_str(), 1);
    });
}

void writeFile(const std::string& path, const uint8_t* d, size_t n) {
    orvalin::fuzz::writeFile(path, std::string_view(reinterpret_cast<const char*>(d), n));
}

// The stored path made a path inside the private folder, or refused.
void confined(std::string_view stored) {
    const std::optional<std::string> path = ownDataFilePath(stored);
    if (!path)
        return;
    const fs::path inside = fs::path(*path).lexically_normal();
    const fs::path root = fs::path(orvalin::store::getTempFolder()).lexically_normal();
    const fs::path rel = inside.lexically_relative(root);
    check(!rel.empty() && *rel.begin() != "..");
}

std::string_view cut(std::string_view& rest) {
    const size_t end = rest.find('\x1F');
    const std::string_view field = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return field;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n) {
    const std::string_view input(reinterpret_cast<const char*>(d), n);
    const std::string index = folder() + "/index.idx";
    writeFile(index, d, n);
    {
        COrvalinDoc doc(index);
        if (doc.loaded())
            check(doc.editorKind >= kKrvEdit && doc.editorKind <= kUnknownEditor && doc.runMode >= 0 &&
                  doc.runMode <= kUnknownRunMode);
    }
    if (const auto line = parseIndexLine(input)) {
        check(line->data.size() <= kIndexPathMax);
        confined(line->data);
        // What the reader took, written again, reads the same (a known
        // editor and run mode, a code the writer can spell).
        if (line->editor != kUnknownEditor && line->runMode != kUnknownRunMode && line->code < 0x8000)
            if (const auto again = formatIndexLine(line->code, line->editor, line->runMode, line->french, line->number,
                                                   line->data)) {
                const auto back = parseIndexLine(*again);
                check(back && back->code == line->code && back->data == line->data &&
                      back->number == line->number);
            }
    }
    confined(input.substr(0, input.find_first_of("\r\n")).substr(0, 4096));

    writeFile(folder() + "/config/mimeapps.list", d, n);
    writeFile(folder() + "/data/applications/krve.desktop", d, n);
    const std::string spd = folder() + "/section 1.spd";
    if (const auto command = associatedCommand(indexFileMimeType(spd), spd)) {
        check(!command->empty());
        bool named = false;
        for (const std::string& arg : *command)
            named = named || arg.find(spd) != std::string::npos;
        check(named);
    }

    std::string_view rest = input;
    const std::string topic(cut(rest).substr(0, 39));
    const std::string item(cut(rest).substr(0, 39));
    const std::string data(rest.substr(0, 31));
    const int notification = editorNotificationNumber(item);
    check(notification >= 0 && notification <= 7);
    const EditorCommandWords w = packEditorCommand(notification, data, topic);
    check((w.wParam >> 24) == uint32_t(notification) && (w.lParam >> 24) == 0);
    check(topicCode(topicText(topicCode(topic))) == topicCode(topic));
    return 0;
}
