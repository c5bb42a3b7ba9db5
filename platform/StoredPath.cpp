// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/StoredPath.h"

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <filesystem>
#include <sys/stat.h>
#include <vector>

namespace orvalin::platform {

namespace {

bool exists(const std::string& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

bool equalNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

std::vector<std::string> splitComponents(std::string_view p) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < p.size()) {
        size_t j = p.find('/', i);
        if (j == std::string_view::npos)
            j = p.size();
        if (j > i)
            out.emplace_back(p.substr(i, j - i));
        i = j + 1;
    }
    return out;
}

// The deepest existing ancestor resolved through its links, with the rest appended.
std::string resolveExisting(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p(path);
    std::filesystem::path rest;
    while (!p.empty() && !std::filesystem::exists(p, ec)) {
        rest = rest.empty() ? p.filename() : p.filename() / rest;
        if (p == p.parent_path())
            break;
        p = p.parent_path();
    }
    std::filesystem::path base = std::filesystem::weakly_canonical(p, ec);
    if (ec)
        base = p;
    return (rest.empty() ? base : base / rest).lexically_normal().string();
}

}  // namespace

std::string translateStoredPath(std::string_view stored) {
    std::string s(stored);
    std::replace(s.begin(), s.end(), '\\', '/');
    if (s.size() >= 2 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':')
        s.erase(0, 2);
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (c == '/' && !out.empty() && out.back() == '/')
            continue;
        out.push_back(c);
    }
    return out;
}

std::string storedFileName(std::string_view stored) {
    std::string t = translateStoredPath(stored);
    auto slash = t.find_last_of('/');
    return slash == std::string::npos ? t : t.substr(slash + 1);
}

std::string matchPathCase(const std::string& path) {
    if (path.empty() || exists(path))
        return path;
    const bool absolute = path.front() == '/';
    std::string out;
    bool lost = false;
    for (const std::string& part : splitComponents(path)) {
        const std::string folder = out.empty() ? (absolute ? "/" : ".") : out;
        const std::string direct = folder == "/" ? "/" + part : folder + "/" + part;
        std::string chosen = part;
        if (!lost && part != "." && part != ".." && !exists(direct)) {
            std::vector<std::string> hits;
            if (DIR* d = ::opendir(folder.c_str())) {
                while (dirent* e = ::readdir(d)) {
                    if (equalNoCase(e->d_name, part))
                        hits.emplace_back(e->d_name);
                }
                ::closedir(d);
            }
            if (hits.empty()) {
                lost = true;
            } else {
                std::sort(hits.begin(), hits.end());
                chosen = hits.front();
            }
        }
        if (out.empty())
            out = absolute ? "/" + chosen : chosen;
        else
            out += "/" + chosen;
    }
    return out;
}

bool isInsideFolder(const std::string& folder, const std::string& path) {
    std::string f = resolveExisting(folder);
    std::string p = resolveExisting(path);
    if (p == f)
        return true;
    if (f.empty() || f.back() != '/')
        f += '/';
    return p.compare(0, f.size(), f) == 0;
}

std::optional<std::string> confinePath(const std::string& folder, std::string_view stored) {
    if (folder.empty() || folder.front() != '/')
        return std::nullopt;
    std::string t = translateStoredPath(stored);
    if (t.empty())
        return std::nullopt;
    std::string base = std::filesystem::path(folder).lexically_normal().string();
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    std::string rel;
    if (t.front() == '/') {
        std::string norm = std::filesystem::path(t).lexically_normal().string();
        std::string prefix = base == "/" ? "/" : base + "/";
        if (norm.compare(0, prefix.size(), prefix) != 0)
            return std::nullopt;
        rel = norm.substr(prefix.size());
    } else {
        rel = t;
    }
    // Walk the relative components without ever climbing above the folder.
    std::vector<std::string> kept;
    for (const std::string& part : splitComponents(rel)) {
        if (part == ".")
            continue;
        if (part == "..") {
            if (kept.empty())
                return std::nullopt;
            kept.pop_back();
            continue;
        }
        kept.push_back(part);
    }
    if (kept.empty())
        return std::nullopt;
    std::string joined = base;
    for (const std::string& part : kept)
        joined += (joined == "/" ? "" : "/") + part;
    std::string matched = matchPathCase(joined);
    if (!isInsideFolder(base, matched))
        return std::nullopt;
    return matched;
}

}  // namespace orvalin::platform
