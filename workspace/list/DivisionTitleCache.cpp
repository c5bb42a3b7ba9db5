// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/list/DivisionTitleCache.h"

#include <QString>

#include "platform/MessageSink.h"

namespace orvalin::workspace {

namespace {

// At most max bytes of UTF-8 text, never ending inside a character.
std::string cutUtf8(const std::string& text, size_t max) {
    if (text.size() <= max)
        return text;
    // text[end] is the first byte to be dropped. While it is a continuation byte the cut moves
    // left, so a two-byte letter at bytes 79 and 80 goes entirely when max is 80.
    size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

}  // namespace

int DivisionTitleCache::load(int language) {
    language = language == 0 ? 0 : 1;
    if (language_ == language)
        return 0;
    // Unset until the rows are in, so a failed read leaves the lookups empty and the next call
    // reads again.
    language_ = -1;
    for (auto& c : codes_)
        c.fill({});
    for (auto& t : titles_)
        t.fill({});
    counts_ = {0, 0};
    // A fresh load forgets the current catalogue, so callers set it after loading, not before.
    current_ = -1;
    skipped_ = 0;

    std::vector<DivisionTitleRecord> rows;
    std::string error;
    const int rc = source_ ? source_->readTitles(rows, error) : -90;
    if (rc != 0) {
        const std::string text = "DivisionTitleCache: unable to read the division titles (" +
                                 (error.empty() ? "no database" : error) + "), rc=" + std::to_string(rc) + ".";
        // Every list refresh tries again; the same failure is shown once.
        if (text != lastError_) {
            lastError_ = text;
            platform::MessageBoxRequest r;
            r.text = text;
            r.icon = platform::MsgIcon::Warning;
            platform::messageSink().messageBox(r);
        }
        return rc;
    }
    // After a good read the same failure counts as new and is shown again.
    lastError_.clear();
    for (const DivisionTitleRecord& row : rows) {
        // Catalogues 1 and 2 become the indexes 0 and 1.
        const int c = row.catalogue - 1;
        if ((c != 0 && c != 1) || row.division.size() != 2 || counts_[c] >= kMaxEntries) {
            ++skipped_;
            continue;
        }
        codes_[c][counts_[c]] = row.division;
        titles_[c][counts_[c]] = cutUtf8(language == 1 ? row.french : row.english, kMaxTitle);
        ++counts_[c];
    }
    language_ = language;
    return 0;
}

int DivisionTitleCache::reload() {
    if (language_ < 0)
        return 0;
    const int language = language_;
    // load() resets the current catalogue, so it is kept here and put back on success; after a
    // failure it stays -1.
    const int current = current_;
    // Without this load() would return at once, as the language is loaded already.
    language_ = -1;
    const int rc = load(language);
    if (rc == 0)
        current_ = current;
    return rc;
}

const std::string* DivisionTitleCache::find(std::string_view code) const {
    if (language_ < 0 || (current_ != 0 && current_ != 1))
        return nullptr;
    // The first row wins when a code occurs twice in a catalogue.
    for (int i = 0; i < counts_[current_]; ++i)
        if (codes_[current_][i] == code)
            return &titles_[current_][i];
    return nullptr;
}

std::string DivisionTitleCache::titleFor(std::string_view code) const {
    if (language_ < 0 || (current_ != 0 && current_ != 1))
        return {};
    const std::string* t = find(code);
    return t ? *t : std::string("Unknown");
}

std::string DivisionTitleCache::upperTitleFor(std::string_view code) const {
    const std::string* t = find(code);
    // QString converts whole characters, so accented French letters get their capitals too.
    return t ? QString::fromStdString(*t).toUpper().toStdString() : std::string();
}

}  // namespace orvalin::workspace
