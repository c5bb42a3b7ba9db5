// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The most recently used files, newest first, at most 8, kept in the profile
// section "Recent File List" as "File1" to "File8". A file appears once
// (compared exactly); empty entries are skipped when the list is read.

#include "shell/app/AppServices.h"

#include <string>
#include <vector>

namespace orvalin::shell {

class RecentFileList {
public:
    static constexpr int kSize = 8;
    static constexpr const char* kSection = "Recent File List";

    void load(const Profile& profile);
    // Writes the list, removing the keys of entries it no longer has.
    void save(Profile& profile) const;
    void add(const std::string& path);
    void remove(const std::string& path);
    void clear() { files_.clear(); }
    const std::vector<std::string>& files() const { return files_; }

private:
    std::vector<std::string> files_;
};

}  // namespace orvalin::shell
