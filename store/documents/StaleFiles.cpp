// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/documents/StaleFiles.h"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "platform/FileSystem.h"
#include "platform/TempFiles.h"

namespace orvalin::store {

namespace fs = std::filesystem;

namespace {

constexpr const char* kClaimName = ".running";
constexpr size_t kRandomPart = 6;  // mkstemps' XXXXXX
constexpr std::string_view kCopySuffix = ".tmp";

// Removes path when no program holds a lock on it: the lock taken here
// proves it, and the path must still name the file locked.
bool removeWhenUnheld(const std::string& path) {
    platform::BinaryFile f;
    if (f.open(path, platform::BinaryFile::Mode::Read) != 0 || !f.tryLockExclusive())
        return false;
    const auto locked = platform::fileStatus(f);
    const auto atPath = platform::fileStatus(path);
    if (!locked || !atPath || !locked->sameFileAs(*atPath))
        return false;
    return platform::removeFile(path);
}

}  // namespace

std::string saveAsCopyPrefix(const std::string& projectPath) {
    const fs::path p(projectPath);
    const std::string folder = p.has_parent_path() ? p.parent_path().string() : ".";
    return folder + "/." + p.stem().string() + ".";
}

int removeStaleSaveAsCopies(const std::string& projectPath) {
    const std::string prefix = saveAsCopyPrefix(projectPath);
    const fs::path folder = fs::path(prefix).parent_path();
    const std::string namePrefix = fs::path(prefix).filename().string();
    // Every open passes here: the folder is read without a path made for
    // each of its names, and only a copy's name is looked at further.
    int removed = 0;
    for (const std::string& name : platform::namesInFolder(
             folder.string(), namePrefix, kCopySuffix, namePrefix.size() + kRandomPart + kCopySuffix.size())) {
        const fs::path path = folder / name;
        std::error_code ec;
        if (fs::symlink_status(path, ec).type() != fs::file_type::regular)
            continue;
        if (removeWhenUnheld(path.string()))
            ++removed;
    }
    return removed;
}

TemporaryFolderClaim::TemporaryFolderClaim() {
    const std::string folder = platform::privateTempFolder();
    if (folder.empty())
        return;
    const std::string claimPath = folder + "/" + kClaimName;
    if (claim_.open(claimPath, platform::BinaryFile::Mode::Create) != 0)
        return;
    if (claim_.tryLockExclusive()) {
        // No other program runs: nothing in the folder is anybody's.
        std::error_code ec;
        for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
            if (e.path().filename() == kClaimName)
                continue;
            std::error_code rc;
            if (fs::remove_all(e.path(), rc) > 0 && !rc)
                ++removed_;
        }
        held_ = claim_.tryLockShared();
    }
    // Another program holds its claim, or is clearing the folder this moment.
    for (int attempt = 0; attempt < 200 && !held_; ++attempt) {
        held_ = claim_.tryLockShared();
        if (!held_)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace orvalin::store
