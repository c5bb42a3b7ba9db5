// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/TempFiles.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace orvalin::platform {

namespace {

// Finds or makes a folder only this user can enter, and creates uniquely named files and folders
// in it or in one the caller gives. The chosen folder is remembered in g_folder and checked again
// on each request. This mutex guards both strings below.
std::mutex g_mutex;
std::string g_folder;        // resolved private folder
std::string g_testRoot;      // set by tests

// lstat makes a link fail the test even when it points to a private folder; 077 covers the group
// and other permission bits.
bool isPrivateFolder(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

// A relative TMPDIR is ignored, as it would depend on the current directory.
std::string tmpRoot() {
    const char* t = std::getenv("TMPDIR");
    std::string root = (t && *t == '/') ? t : "/tmp";
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return root;
}

// Call with g_mutex held. A test root that is not private gives "" without trying another place.
std::string resolveFolder() {
    if (!g_testRoot.empty()) {
        ::mkdir(g_testRoot.c_str(), 0700);
        return isPrivateFolder(g_testRoot) ? g_testRoot : std::string();
    }
    std::string root = tmpRoot();
    std::string name = root + "/orvalin-" + std::to_string(::getuid());
    if (::mkdir(name.c_str(), 0700) == 0 || errno == EEXIST) {
        if (isPrivateFolder(name))
            return name;
    }
    // The usual name is taken by something we cannot trust: use a fresh one.
    std::string tmpl = root + "/orvalin-" + std::to_string(::getuid()) + "-XXXXXX";
    if (::mkdtemp(tmpl.data()))
        return tmpl;
    return {};
}

}  // namespace

std::string privateTempFolder() {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The folder may have been removed or its mode changed since the last call.
    if (g_folder.empty() || !isPrivateFolder(g_folder))
        g_folder = resolveFolder();
    return g_folder;
}

void setPrivateTempFolderForTests(const std::string& root) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_testRoot = root;
    g_folder.clear();
}

std::optional<std::string> makeUniqueFile(std::string_view prefix, std::string_view suffix,
                                          const std::string& folder) {
    std::string dir = folder.empty() ? privateTempFolder() : folder;
    if (dir.empty())
        return std::nullopt;
    std::string tmpl = dir + "/" + std::string(prefix) + "XXXXXX" + std::string(suffix);
    // The suffix length tells mkostemps where the six X's end: 4 for ".txt". It writes the chosen
    // name into tmpl.
    int fd = ::mkostemps(tmpl.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    ::close(fd);
    return tmpl;
}

std::optional<std::string> makeUniqueFolder(std::string_view prefix, const std::string& parent) {
    std::string dir = parent.empty() ? privateTempFolder() : parent;
    if (dir.empty())
        return std::nullopt;
    std::string tmpl = dir + "/" + std::string(prefix) + "XXXXXX";
    if (!::mkdtemp(tmpl.data()))
        return std::nullopt;
    return tmpl;
}

}  // namespace orvalin::platform
