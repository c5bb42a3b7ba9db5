// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/app/LanguageBundle.h"

#include <QFile>
#include <QResource>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <functional>

namespace orvalin::shell {

namespace {

// Maps a Qt resource file into the resource tree, parses its two text tables into maps and answers
// lookups from those maps. The constructor registers the file and runs both parsers over one
// shared line splitter; the destructor undoes the registration. Lookups touch just the maps, so
// after a failed load each one takes its fallback.
const char* const kMapRoot = "/bundle";

std::string readResource(const char* path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().toStdString();
}

std::string unescape(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // A backslash takes the next character with it: n and t become newline and tab, and any
        // other character stands for itself. A lone backslash at the end of the text is kept.
        if (s[i] == '\\' && i + 1 < s.size()) {
            char c = s[++i];
            out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Calls take(key, text) for every "key<TAB>text" line that is not a comment.
void forEachLine(const std::string& bytes,
                 const std::function<void(const std::string&, const std::string&)>& take) {
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        size_t tab = line.find('\t');
        // The first tab separates, so later tabs stay in the text; a line without a tab or with an
        // empty key is dropped.
        if (tab == std::string::npos || tab == 0)
            continue;
        take(line.substr(0, tab), unescape(line.substr(tab + 1)));
    }
}

}  // namespace

std::map<int, std::string> LanguageBundle::parseStrings(const std::string& bytes) {
    std::map<int, std::string> out;
    forEachLine(bytes, [&](const std::string& key, const std::string& text) {
        errno = 0;
        char* end = nullptr;
        // Decimal unless written 0x...: a leading zero must not make an id octal.
        const bool hex = key.size() > 1 && key[0] == '0' && (key[1] == 'x' || key[1] == 'X');
        long id = std::strtol(key.c_str(), &end, hex ? 16 : 10);
        // strtol reports overflow through errno, hence the reset above. It must also consume the
        // whole key, so "12a" is dropped, as are negative ids and ids above INT_MAX. A repeated id
        // keeps its last text.
        if (errno == 0 && end != key.c_str() && *end == '\0' && id >= 0 && id <= INT_MAX)
            out[static_cast<int>(id)] = text;
    });
    return out;
}

std::map<std::string, std::string> LanguageBundle::parseUiTexts(const std::string& bytes) {
    std::map<std::string, std::string> out;
    forEachLine(bytes, [&](const std::string& key, const std::string& text) { out[key] = text; });
    return out;
}

LanguageBundle::LanguageBundle(const std::string& folder, const std::string& name)
    : path_(folder + "/" + name + ".rcc"),
      name_(name),
      language_(!name.empty() && name.back() == 'F' ? platform::Language::French
                                                    : platform::Language::English) {
    loaded_ = QResource::registerResource(QString::fromStdString(path_), kMapRoot);
    if (!loaded_)
        return;
    // These paths begin with kMapRoot and have to change together with it.
    strings_ = parseStrings(readResource(":/bundle/strings.txt"));
    ui_ = parseUiTexts(readResource(":/bundle/ui.txt"));
}

LanguageBundle::~LanguageBundle() {
    if (loaded_)
        QResource::unregisterResource(QString::fromStdString(path_), kMapRoot);
}

std::string LanguageBundle::text(int id) const {
    auto it = strings_.find(id);
    if (it != strings_.end())
        return it->second;
    return platform::builtinStrings().text(id, language_);
}

std::string LanguageBundle::uiText(const std::string& key, const std::string& fallback) const {
    auto it = ui_.find(key);
    return it != ui_.end() ? it->second : fallback;
}

}  // namespace orvalin::shell
