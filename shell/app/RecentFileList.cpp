// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/app/RecentFileList.h"

#include <algorithm>

namespace orvalin::shell {

// Keeps an ordered list of paths in memory; changes reach the numbered profile keys when save is
// called.
void RecentFileList::load(const Profile& profile) {
    files_.clear();
    for (int i = 1; i <= kSize; ++i) {
        std::optional<std::string> f = profile.readText(kSection, "File" + std::to_string(i));
        // Gaps and repeats are skipped and the rest moves up: File1 = a, File2 empty, File3 = b
        // gives a, b.
        if (f && !f->empty() && std::find(files_.begin(), files_.end(), *f) == files_.end())
            files_.push_back(*f);
    }
}

void RecentFileList::save(Profile& profile) const {
    for (int i = 1; i <= kSize; ++i) {
        std::string key = "File" + std::to_string(i);
        if (static_cast<size_t>(i) <= files_.size())
            profile.writeText(kSection, key, files_[static_cast<size_t>(i - 1)]);
        else
            profile.removeValue(kSection, key);
    }
}

void RecentFileList::add(const std::string& path) {
    if (path.empty())
        return;
    // Removing first moves a known path to the front: adding b to a, b gives b, a.
    remove(path);
    files_.insert(files_.begin(), path);
    if (files_.size() > static_cast<size_t>(kSize))
        files_.resize(kSize);
}

void RecentFileList::remove(const std::string& path) {
    files_.erase(std::remove(files_.begin(), files_.end(), path), files_.end());
}

}  // namespace orvalin::shell
