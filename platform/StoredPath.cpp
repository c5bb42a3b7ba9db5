// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/StoredPath.h"

#include "platform/BinaryFile.h"
#include "platform/FileResult.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <functional>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orvalin::platform {

namespace {

// Turns stored Windows-style paths into usable ones and reaches files below a given folder without
// leaving it. One half works on names: a path is translated, reduced lexically, matched to the
// spelling on disk and then compared with its links resolved. The other half works on open
// descriptors: walkConfined goes down one name at a time, keeps the folders it passed open in a
// Walk, and gives the last name to a step supplied by the open, probe or remove function. A link
// that has to be followed is read and its text put in front of the names still to walk.
bool exists(const std::string& p) {
    // lstat looks at the name itself, so a dangling link counts as existing and keeps its
    // spelling.
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

// The sizes are compared first because std::equal reads b for the whole length of a. The bytes are
// taken as unsigned char since tolower is undefined for negative values other than EOF.
bool equalNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// Empty pieces are skipped, so "/a//b/" gives "a" and "b". Whether the path was absolute is lost,
// and a caller that cares must look at the first character itself.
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

// Lexically normalised, without a trailing "/" (except for "/" itself).
std::string normalFolder(const std::string& folder) {
    // Normalising can leave a slash at the end ("/data/sub/.." gives "/data/"), which the loop
    // takes off because callers add their own separator.
    std::string base = std::filesystem::path(folder).lexically_normal().string();
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base;
}

// The part of an absolute path below folder, or nothing when it is not below it.
std::optional<std::string> below(const std::string& folder, const std::string& absolute) {
    const std::string norm = std::filesystem::path(absolute).lexically_normal().string();
    // The folder itself gives an empty string, which callers must keep apart from nothing, the
    // answer for a path elsewhere.
    if (norm == folder || norm + "/" == folder)
        return std::string();
    // The prefix ends in a slash so that a sibling with a longer name does not match: for folder
    // "/data", "/data/x/y" gives "x/y" but "/database/x" gives nothing.
    const std::string prefix = folder == "/" ? "/" : folder + "/";
    if (norm.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    return norm.substr(prefix.size());
}

// The components of a relative path with "." dropped and ".." taking back
// the one before; nothing when a ".." would climb above where it starts.
std::optional<std::vector<std::string>> lexicalParts(std::string_view rel) {
    std::vector<std::string> kept;
    // "a/../b/./c" leaves b and c. "a/../../b" gives nothing, as the second ".." finds the list
    // empty.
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
    return kept;
}

// The deepest existing ancestor resolved through its links, with the rest appended.
std::string resolveExisting(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p(path);
    std::filesystem::path rest;
    // Names are moved from the end of p to the front of rest until p exists. With only "/data" on
    // disk, "/data/new/x" ends as p "/data" and rest "new/x". The parent test stops at a root,
    // which is its own parent.
    while (!p.empty() && !std::filesystem::exists(p, ec)) {
        rest = rest.empty() ? p.filename() : p.filename() / rest;
        if (p == p.parent_path())
            break;
        p = p.parent_path();
    }
    // If resolving fails, the unresolved ancestor is used, so the function still returns a path.
    std::filesystem::path base = std::filesystem::weakly_canonical(p, ec);
    if (ec)
        base = p;
    return (rest.empty() ? base : base / rest).lexically_normal().string();
}

}  // namespace

std::string translateStoredPath(std::string_view stored) {
    std::string s(stored);
    std::replace(s.begin(), s.end(), '\\', '/');
    // The drive goes whether or not a slash follows: "C:a.spp" becomes the relative "a.spp", while
    // "C:\a.spp" becomes the absolute "/a.spp".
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

// A stored path that ends in a separator has an empty last component, so "C:\x\" gives "".
std::string storedFileName(std::string_view stored) {
    std::string t = translateStoredPath(stored);
    auto slash = t.find_last_of('/');
    return slash == std::string::npos ? t : t.substr(slash + 1);
}

// Builds the result from the top down, because each folder must have its real spelling before it
// can be searched for the next name. A path that exists as given is returned untouched.
std::string matchPathCase(const std::string& path) {
    if (path.empty() || exists(path))
        return path;
    const bool absolute = path.front() == '/';
    std::string out;
    // Set once a component has no match; its folder does not exist, so searching below it would be
    // pointless and the remaining parts are copied as spelled.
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
                // readdir has no fixed order, so sorting makes the choice the same on each run
                // when several entries differ only in case.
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

// Both sides are resolved the same way, so a folder reached through a link still compares equal to
// its real place.
bool isInsideFolder(const std::string& folder, const std::string& path) {
    std::string f = resolveExisting(folder);
    std::string p = resolveExisting(path);
    if (p == f)
        return true;
    // Without the closing slash, "/data" would also accept "/database".
    if (f.empty() || f.back() != '/')
        f += '/';
    return p.compare(0, f.size(), f) == 0;
}

// The steps run from cheap to costly: translate, reduce lexically, match case on disk, then
// resolve links. An absolute stored path must spell the folder itself exactly; case is ignored
// only for the components below it.
std::optional<std::string> confinePath(const std::string& folder, std::string_view stored) {
    if (folder.empty() || folder.front() != '/')
        return std::nullopt;
    std::string t = translateStoredPath(stored);
    if (t.empty())
        return std::nullopt;
    const std::string base = normalFolder(folder);
    std::string rel = t;
    if (t.front() == '/') {
        std::optional<std::string> r = below(base, t);
        if (!r)
            return std::nullopt;
        rel = *r;
    }
    // The components are walked without ever climbing above the folder.
    const std::optional<std::vector<std::string>> kept = lexicalParts(rel);
    // An empty list means the path is the folder itself, as with "sub/..", and that is not
    // accepted.
    if (!kept || kept->empty())
        return std::nullopt;
    std::string joined = base;
    for (const std::string& part : *kept)
        joined += (joined == "/" ? "" : "/") + part;
    std::string matched = matchPathCase(joined);
    // This must follow the case matching, since the entry found under another spelling may itself
    // be a link that leads out.
    if (!isInsideFolder(base, matched))
        return std::nullopt;
    return matched;
}

// ---- opening inside a folder ----------------------------------------------

namespace {

// How many links one walk follows before it gives up, as the kernel does.
constexpr int kMaxLinks = 40;

// The folders held open on the way down from the confining folder, which is
// the first; a name's parent is always the folder held above it, never what
// ".." names on disk at that moment.
class Walk {
public:
    Walk() = default;
    // The object owns its descriptors; a copy would close the same numbers a second time.
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;
    ~Walk() {
        for (int fd : fds_)
            ::close(fd);
    }

    // Must succeed before top(), push() or pop() is used, as they count on the base descriptor
    // being there. The folder itself may be a link, so its resolved path is kept as well; if
    // realpath fails, only the given spelling is compared.
    bool start(const std::string& folder) {
        base_ = normalFolder(folder);
        const int fd = ::open(base_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return false;
        fds_.push_back(fd);
        if (char* real = ::realpath(base_.c_str(), nullptr)) {
            realBase_ = real;
            std::free(real);
        }
        return true;
    }
    // The part of an absolute path below the folder, as given or as resolved.
    std::optional<std::string> below(const std::string& absolute) const {
        std::optional<std::string> r = orvalin::platform::below(base_, absolute);
        if (!r && !realBase_.empty())
            r = orvalin::platform::below(realBase_, absolute);
        return r;
    }
    int top() const { return fds_.back(); }
    bool atBase() const { return fds_.size() == 1; }
    void push(int fd, const std::string& name) {
        fds_.push_back(fd);
        names_.push_back(name);
    }
    // Not to be called at the base: names_ is empty there, and the base descriptor has to stay
    // open.
    void pop() {
        ::close(fds_.back());
        fds_.pop_back();
        names_.pop_back();
    }
    void toBase() {
        while (!atBase())
            pop();
    }
    std::string pathOf(const std::string& last) const {
        std::string p = base_;
        for (const std::string& n : names_)
            p += (p == "/" ? "" : "/") + n;
        return p + (p == "/" ? "" : "/") + last;
    }

private:
    // Holds one entry more than names_, because the base folder has a descriptor but no name; push
    // and pop keep the two in step.
    std::vector<int> fds_;
    std::vector<std::string> names_;
    std::string base_;
    std::string realBase_;
};

bool entryExists(int dir, const std::string& name) {
    struct stat st {};
    return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// The name as spelled when it exists, else the one entry of the folder that
// matches without regard to case (the first in name order), else as spelled.
std::string matchedName(int dir, const std::string& name) {
    if (entryExists(dir, name))
        return name;
    // closedir closes the descriptor it was given, and dir still belongs to the walk, so a
    // duplicate is read. Duplicates share one read position, which is why the listing is rewound
    // first.
    const int copy = ::dup(dir);
    if (copy < 0)
        return name;
    DIR* d = ::fdopendir(copy);
    if (!d) {
        ::close(copy);
        return name;
    }
    ::rewinddir(d);
    std::vector<std::string> hits;
    while (dirent* e = ::readdir(d)) {
        const std::string_view n(e->d_name);
        if (n != "." && n != ".." && equalNoCase(n, name))
            hits.emplace_back(n);
    }
    ::closedir(d);
    if (hits.empty())
        return name;
    std::sort(hits.begin(), hits.end());
    return hits.front();
}

// The link's text, or nothing when name is not a link.
std::optional<std::string> linkText(int dir, const std::string& name) {
    // readlinkat writes no terminating zero, so the string is built from the returned length. An
    // empty result counts as no link, which lets callers read the first character of the text.
    std::vector<char> buf(PATH_MAX + 1);
    const ssize_t n = ::readlinkat(dir, name.c_str(), buf.data(), buf.size() - 1);
    if (n <= 0)
        return std::nullopt;
    return std::string(buf.data(), static_cast<size_t>(n));
}

// What the last step of a walk does with the folder it reached and the name.
// It answers Done and friends, or nothing when the name is a link to follow.
using LastStep = std::function<std::optional<Confined>(int dir, const std::string& name, const std::string& path)>;

// Reduces the stored path to names, then takes them in turn from the deepest open folder. For
// "Sub\a.txt" it opens "Sub" below the base, pushes it, and calls last with that descriptor and
// "a.txt". The Walk closes its descriptors on every return.
Confined walkConfined(const std::string& folder, std::string_view stored, bool makeFolders, bool creating,
                      const LastStep& last, std::string* path) {
    if (folder.empty() || folder.front() != '/')
        return Confined::Outside;
    const std::string t = translateStoredPath(stored);
    if (t.empty())
        return Confined::NotAFile;
    Walk walk;
    if (!walk.start(folder))
        return Confined::Failed;
    std::string rel = t;
    if (t.front() == '/') {
        const std::optional<std::string> r = walk.below(t);
        if (!r)
            return Confined::Outside;
        rel = *r;
    }
    // The stored path's own ".." never climbs above the folder.
    const std::optional<std::vector<std::string>> lexical = lexicalParts(rel);
    if (!lexical)
        return Confined::Outside;
    // A deque, because a followed link puts its names at the front.
    std::deque<std::string> parts(lexical->begin(), lexical->end());
    const Confined noFolder = creating ? Confined::NoFolder : Confined::Missing;
    int links = 0;
    // A link's text takes the link's place among the names still to walk.
    auto follow = [&](const std::string& text) -> std::optional<Confined> {
        // The count covers the whole walk: the 40th link is still followed, the 41st gives Failed.
        // This is what ends a loop of links.
        if (++links > kMaxLinks)
            return Confined::Failed;
        std::string target = text;
        // An absolute target is accepted only below the base, and the walk then starts again from
        // there. A relative one continues from the folder that holds the link.
        if (target.front() == '/') {
            const std::optional<std::string> r = walk.below(target);
            if (!r)
                return Confined::Outside;
            walk.toBase();
            target = *r;
        }
        // Pushed in reverse to keep their order: text "x/y" with "z" still waiting gives x, y, z.
        // The ".." parts stay in, as they must act on the folders really reached.
        const std::vector<std::string> more = splitComponents(target);
        for (auto it = more.rbegin(); it != more.rend(); ++it)
            if (*it != ".")
                parts.push_front(*it);
        return std::nullopt;
    };
    while (!parts.empty()) {
        const std::string part = parts.front();
        parts.pop_front();
        // Only link texts bring ".." here, since lexicalParts removed those of the stored path.
        // Going up closes the current folder and returns to the one held above it.
        if (part == "..") {
            if (walk.atBase())
                return Confined::Outside;
            walk.pop();
            continue;
        }
        const std::string name = matchedName(walk.top(), part);
        if (parts.empty()) {
            // Set before the last step runs, so the caller has the path on failure too. It is set
            // again if a link leads to another last name.
            if (path)
                *path = walk.pathOf(name);
            if (std::optional<Confined> done = last(walk.top(), name, walk.pathOf(name)))
                return *done;
            // The last step saw a link; if it can no longer be read as one, the name changed in
            // between and the walk gives up.
            const std::optional<std::string> text = linkText(walk.top(), name);
            if (!text)
                return Confined::Failed;
            if (std::optional<Confined> stop = follow(*text))
                return *stop;
            continue;
        }
        int fd = ::openat(walk.top(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT && makeFolders) {
            // EEXIST is accepted because another process may have made the folder first. The
            // second open uses the same flags, so a link put there is not followed.
            if (::mkdirat(walk.top(), name.c_str(), 0777) != 0 && errno != EEXIST)
                return Confined::Failed;
            fd = ::openat(walk.top(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (fd >= 0) {
            walk.push(fd, name);
            continue;
        }
        if (errno == ENOENT)
            return noFolder;
        // With these flags a link can show up as ELOOP or ENOTDIR, and a plain file as ENOTDIR, so
        // reading the link text decides which it is.
        if (errno != ELOOP && errno != ENOTDIR)
            return Confined::Failed;
        const std::optional<std::string> text = linkText(walk.top(), name);
        if (!text)
            return noFolder;  // a file where a folder should be
        if (std::optional<Confined> stop = follow(*text))
            return *stop;
    }
    return Confined::NotAFile;  // the walk ended on a folder
}

}  // namespace

Confined openConfined(const std::string& folder, std::string_view stored, ConfinedMode mode, BinaryFile& file,
                      std::string* openedPath, bool makeFolders) {
    // Closed first, so that a result other than Done does not leave an earlier file open in it.
    file.close();
    const bool creating = mode == ConfinedMode::CreateNew;
    const LastStep last = [&](int dir, const std::string& name, const std::string& path) -> std::optional<Confined> {
        if (creating) {
            // O_EXCL makes the check for an existing name and the creation one step, and it
            // refuses a link even when its target is missing.
            const int fd = ::openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd < 0)
                return errno == EEXIST ? Confined::Taken : errno == EISDIR ? Confined::NotAFile : Confined::Failed;
            file.adopt(fd, path);
            return Confined::Done;
        }
        // Not blocking, so that a FIFO planted under the name cannot hold the open.
        const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ELOOP)
                return std::nullopt;  // a link: followed by hand
            return errno == ENOENT ? Confined::Missing : Confined::Failed;
        }
        // The type is taken from the descriptor, not the name, so it describes the very file that
        // was opened. A folder opens for reading without error and is turned away here.
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return Confined::NotAFile;
        }
        // Non-blocking mode was wanted only for the open itself; later reads get the usual
        // behaviour.
        if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0)
            ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        file.adopt(fd, path);
        return Confined::Done;
    };
    // makeFolders counts only when creating, so reading never makes folders.
    return walkConfined(folder, stored, creating && makeFolders, creating, last, openedPath);
}

Confined probeConfined(const std::string& folder, std::string_view stored, std::string* path) {
    const LastStep last = [](int dir, const std::string& name, const std::string&) -> std::optional<Confined> {
        // Answers for a link itself, so a last name that is a link is not followed here.
        return entryExists(dir, name) ? Confined::Done : Confined::Missing;
    };
    return walkConfined(folder, stored, false, false, last, path);
}

Confined removeConfined(const std::string& folder, std::string_view stored, std::string* path) {
    const LastStep last = [](int dir, const std::string& name, const std::string&) -> std::optional<Confined> {
        // Without AT_REMOVEDIR, unlinkat refuses folders, and it removes a link rather than its
        // target. A refused folder is reported as EISDIR on Linux and EPERM by POSIX, hence both
        // below.
        if (::unlinkat(dir, name.c_str(), 0) == 0)
            return Confined::Done;
        return errno == ENOENT ? Confined::Missing
               : (errno == EISDIR || errno == EPERM) ? Confined::NotAFile
                                                     : Confined::Failed;
    };
    return walkConfined(folder, stored, false, false, last, path);
}

bool openFileInsideFolder(const std::string& folder, const BinaryFile& file) {
    if (!file.isOpen())
        return false;
    // The kernel reports a path with links resolved, so the folder must be resolved too before the
    // two can be compared.
    char* realFolder = ::realpath(folder.c_str(), nullptr);
    if (!realFolder)
        return false;
    const std::string base = normalFolder(realFolder);
    std::free(realFolder);
    // The kernel's own record of what the descriptor names.
    const std::string fdPath = "/proc/self/fd/" + std::to_string(file.descriptor());
    std::vector<char> buf(PATH_MAX + 1);
    const ssize_t n = ::readlink(fdPath.c_str(), buf.data(), buf.size() - 1);
    // A completely filled buffer may hold a cut-off path, which could compare wrongly, so it
    // counts as not inside.
    if (n <= 0 || static_cast<size_t>(n) >= buf.size() - 1)
        return false;
    const std::string real(buf.data(), static_cast<size_t>(n));
    struct stat st {};
    if (::fstat(file.descriptor(), &st) != 0 || st.st_nlink == 0)
        return false;  // removed: the name the kernel keeps is no place
    const std::optional<std::string> rel = below(base, real);
    return rel && !rel->empty();
}

int fileResultOf(Confined c) {
    // Taken, NotAFile and Failed share one result, so a caller that must tell them apart has to
    // look at the Confined value.
    switch (c) {
    case Confined::Done: return kFileOk;
    case Confined::Missing: return kFileNotFound;
    case Confined::NoFolder: return kFileNoFolder;
    case Confined::Outside: return kFileBadArgument;
    case Confined::Taken:
    case Confined::NotAFile:
    case Confined::Failed: break;
    }
    return kFileOpenFailed;
}

}  // namespace orvalin::platform
