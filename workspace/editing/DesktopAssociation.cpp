// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/editing/DesktopAssociation.h"

#include "platform/Process.h"
#include "store/files/FileUtilities.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>

#include <dirent.h>

namespace orvalin::workspace {

namespace {

// Finds the program the desktop associates with an index file and starts it.
// startAssociatedProgram checks the file, turns its extension into a type and passes both to
// associatedCommand, which searches the mimeapps.list files and then the desktop entries until one
// gives a command line. The helpers supply the folders to search and parse the key files;
// desktopExecArguments turns an Exec value into arguments. Nothing is cached: the environment and
// the files are read afresh, and a missing file or folder simply yields no entries.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string home() { return env("HOME"); }

// Empty pieces are dropped, so "a;;b;" gives a and b, and an empty value gives an empty list. The
// closing separator that key file lists usually carry therefore adds no blank entry.
std::vector<std::string> splitList(const std::string& value, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= value.size()) {
        size_t end = value.find(sep, start);
        if (end == std::string::npos)
            end = value.size();
        if (end > start)
            out.push_back(value.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::string dirOr(const char* var, const std::string& fallback) {
    std::string v = env(var);
    return v.empty() || v[0] != '/' ? fallback : v;
}

std::vector<std::string> dirsOr(const char* var, const std::string& fallback) {
    std::string v = env(var);
    std::vector<std::string> out;
    for (const std::string& d : splitList(v.empty() ? fallback : v, ':'))
        if (!d.empty() && d[0] == '/')
            out.push_back(d);
    return out;
}

std::vector<std::string> applicationFolders() {
    std::vector<std::string> out{dirOr("XDG_DATA_HOME", home() + "/.local/share") + "/applications"};
    for (const std::string& d : dirsOr("XDG_DATA_DIRS", "/usr/local/share:/usr/share"))
        out.push_back(d + "/applications");
    return out;
}

// The order is the precedence: configuration folders before data folders, and the user's before
// the system's within each. associatedCommand takes the first usable answer, so reordering changes
// which program wins.
std::vector<std::string> mimeappsFiles() {
    std::vector<std::string> out{dirOr("XDG_CONFIG_HOME", home() + "/.config") + "/mimeapps.list"};
    for (const std::string& d : dirsOr("XDG_CONFIG_DIRS", "/etc/xdg"))
        out.push_back(d + "/mimeapps.list");
    for (const std::string& d : applicationFolders())
        out.push_back(d + "/mimeapps.list");
    return out;
}

std::string trim(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.pop_back();
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    return s.substr(i);
}

// The keys of one group of a key file; empty when the file or group is missing.
std::map<std::string, std::string> readGroup(const std::string& path, const std::string& group) {
    std::map<std::string, std::string> out;
    std::ifstream in(path);
    std::string line;
    bool inGroup = false;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            inGroup = line == "[" + group + "]";
            continue;
        }
        if (!inGroup)
            continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        // Only the first "=" splits the line: "Exec=app --mode=1 %f" gives the key Exec and the
        // value "app --mode=1 %f". emplace doesn't overwrite, so the first of duplicate keys
        // counts.
        out.emplace(trim(line.substr(0, eq)), trim(line.substr(eq + 1)));
    }
    return out;
}

bool isFile(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A desktop id is a plain file name; anything with a "/" or ".." names nothing.
std::optional<std::string> findDesktopFile(const std::string& id) {
    if (id.empty() || id.find('/') != std::string::npos || id == "." || id == "..")
        return std::nullopt;
    for (const std::string& d : applicationFolders())
        if (isFile(d + "/" + id))
            return d + "/" + id;
    return std::nullopt;
}

std::optional<std::vector<std::string>> commandOfEntry(const std::string& desktopPath, const std::string& file) {
    // operator[] yields an empty string for an absent key: an entry without Type is refused, one
    // without Hidden is accepted, and one without Exec gets no command from desktopExecArguments.
    std::map<std::string, std::string> entry = readGroup(desktopPath, "Desktop Entry");
    if (entry["Type"] != "Application" || entry["Hidden"] == "true")
        return std::nullopt;
    return desktopExecArguments(entry["Exec"], file);
}

bool listsType(const std::string& value, const std::string& type) {
    for (const std::string& t : splitList(value, ';'))
        if (t == type)
            return true;
    return false;
}

}  // namespace

std::string indexFileMimeType(std::string_view path) {
    if (path.size() < 4)
        return {};
    std::string ext(path.substr(path.size() - 4));
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".spd" || ext == ".spe" ? kSectionIndexMimeType : "";
}

// Works in two passes: key file escapes are undone over the whole value, then the result is split.
// The passes can't be merged, since a backslash meant for the quoting rules is itself escaped in
// the file: \\$ in the file becomes \$ after the first pass and, inside quotes, $ after the
// second.
std::optional<std::vector<std::string>> desktopExecArguments(std::string_view exec, const std::string& file) {
    // The general escapes of a key file value first.
    std::string value;
    for (size_t i = 0; i < exec.size(); ++i) {
        if (exec[i] == '\\' && i + 1 < exec.size()) {
            const char c = exec[++i];
            value += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c == '\\' ? '\\' : c;
            // An unknown escape keeps its backslash: for \$ the character just added is
            // overwritten by the backslash and the $ is put after it, which leaves it for the
            // quote handling below.
            if (c != 's' && c != 'n' && c != 't' && c != 'r' && c != '\\') {
                value.back() = '\\';
                value += c;
            }
        } else {
            value += exec[i];
        }
    }
    std::vector<std::string> args;
    bool fileUsed = false;
    size_t i = 0;
    while (i < value.size()) {
        while (i < value.size() && (value[i] == ' ' || value[i] == '\t'))
            ++i;
        if (i >= value.size())
            break;
        std::string arg;
        // A quoted argument is literal apart from its backslash escapes: field codes in it aren't
        // replaced, and an empty pair of quotes still makes an empty argument. Text right after
        // the closing quote starts the next argument.
        if (value[i] == '"') {
            ++i;
            bool closed = false;
            while (i < value.size()) {
                const char c = value[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\' && i < value.size() && std::strchr("\"`$\\", value[i]))
                    arg += value[i++];
                else
                    arg += c;
            }
            if (!closed)
                return std::nullopt;
            args.push_back(arg);
            continue;
        }
        while (i < value.size() && value[i] != ' ' && value[i] != '\t')
            arg += value[i++];
        // Field codes stand alone in an unquoted argument.
        if (arg == "%f" || arg == "%F" || arg == "%u" || arg == "%U") {
            args.push_back(file);
            fileUsed = true;
            continue;
        }
        std::string out;
        // Tells an argument that vanished with its field code from one with text left: "%i" alone
        // adds nothing, while "50%%" becomes "50%". A lone percent sign at the end is kept.
        bool dropped = false;
        for (size_t k = 0; k < arg.size(); ++k) {
            if (arg[k] == '%' && k + 1 < arg.size()) {
                const char c = arg[++k];
                if (c == '%')
                    out += '%';
                else
                    dropped = true;
            } else {
                out += arg[k];
            }
        }
        if (!out.empty() || !dropped)
            args.push_back(out);
    }
    // Tested before the file is appended; otherwise an empty Exec would make the file itself the
    // program to run.
    if (args.empty())
        return std::nullopt;
    if (!fileUsed)
        args.push_back(file);
    return args;
}

std::optional<std::vector<std::string>> associatedCommand(const std::string& mimeType, const std::string& file) {
    if (mimeType.empty())
        return std::nullopt;
    // The group is the outer loop, so a usable default in any list, even a system one, beats an
    // added association in the user's own list.
    for (const char* group : {"Default Applications", "Added Associations"}) {
        for (const std::string& list : mimeappsFiles()) {
            std::map<std::string, std::string> g = readGroup(list, group);
            auto it = g.find(mimeType);
            if (it == g.end())
                continue;
            // An id without a desktop file, or whose entry is hidden or malformed, doesn't end the
            // search; the next id and then the next list are tried.
            for (const std::string& id : splitList(it->second, ';'))
                if (std::optional<std::string> path = findDesktopFile(id))
                    if (auto cmd = commandOfEntry(*path, file))
                        return cmd;
        }
    }
    for (const std::string& d : applicationFolders()) {
        DIR* dir = ::opendir(d.c_str());
        if (!dir)
            continue;
        std::vector<std::string> names;
        while (dirent* e = ::readdir(dir)) {
            const std::string n = e->d_name;
            if (n.size() > 8 && n.compare(n.size() - 8, 8, ".desktop") == 0)
                names.push_back(n);
        }
        ::closedir(dir);
        // readdir promises no order; sorting makes the choice among several programs in one folder
        // repeatable.
        std::sort(names.begin(), names.end());
        for (const std::string& n : names) {
            std::map<std::string, std::string> entry = readGroup(d + "/" + n, "Desktop Entry");
            if (listsType(entry["MimeType"], mimeType))
                if (auto cmd = commandOfEntry(d + "/" + n, file))
                    return cmd;
        }
    }
    return std::nullopt;
}

bool startAssociatedProgram(const std::string& file, std::string& message) {
    message.clear();
    if (file.empty() || !isFile(file)) {
        message = store::shellErrorText(2);
        return false;
    }
    // Any other extension gives an empty type, which associatedCommand answers with nothing, so
    // such a file ends in the same message as a missing association.
    std::optional<std::vector<std::string>> cmd = associatedCommand(indexFileMimeType(file), file);
    if (!cmd) {
        message = std::string("No section editor is installed for the type ") + kSectionIndexMimeType +
                  ". Associate one with it, for example: xdg-mime default <editor>.desktop " + kSectionIndexMimeType;
        return false;
    }
    platform::Process::Options options;
    options.silent = true;
    // front() and begin() + 1 are valid because desktopExecArguments returns nothing rather than
    // an empty vector.
    platform::Process p =
        platform::Process::start(cmd->front(), std::vector<std::string>(cmd->begin() + 1, cmd->end()), options);
    if (!p.started()) {
        message = "The program '" + cmd->front() + "' could not be started: " + std::strerror(p.startError());
        return false;
    }
    p.detach();
    return true;
}

}  // namespace orvalin::workspace
