// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading a project's line-format sections for the reports: the sections a
// report lists, a section's text lent out for the time of one read (always
// given back), and its running header.

#include "sectiontext/headers/HDRUtils.h"
#include "store/projectfile/ProjectRecords.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvalin::store {
class KRVPIO;
}

namespace orvalin::workspace {

// Told how far a long run over a project has come (done of total sections).
using ReportProgress = std::function<void(int done, int total)>;

// The current line-format sections of the slot in the language (1 English,
// 2 French, 3 the project's), lists of contents left out.
std::vector<uint16_t> reportSections(store::KRVPIO& io, int slot, int language);

// The same sections with what a report takes from their entries, read once.
struct ReportSection {
    uint16_t code = 0;
    store::HdrLayoutBytes layout{};  // the header layout, as stored
    std::string numberWithSuffix;    // the number and its first suffix
};
std::vector<ReportSection> reportSectionEntries(store::KRVPIO& io, int slot, int language);
// What a report takes from the entry of code, read from its stored bytes
// alone (decoding the whole entry cost more than the rest of listing it).
// False for a list of contents, which the reports leave out.
bool readReportSection(const store::KRVPIO& io, uint16_t code, ReportSection& out);

// A section's text lent out in memory; given back when the object dies.
class LentSection {
public:
    // withoutFormatLine: the text as the editor shows it, without its format line.
    LentSection(store::KRVPIO& io, uint16_t code, bool withoutFormatLine = false);
    ~LentSection();
    LentSection(const LentSection&) = delete;
    LentSection& operator=(const LentSection&) = delete;
    // 0, or the store's result when the text could not be had.
    int result() const { return rc_; }
    const std::string& text() const { return *text_; }
    // Gives the text back now (the store stores nothing).
    void release();
    // The store took the text over (a new version was stored from it).
    void handedBack() { lent_ = false; }

private:
    store::KRVPIO& io_;
    uint16_t code_;
    int rc_;
    bool lent_ = false;
    const std::string* text_ = nullptr;
    std::string empty_;
};

// The section's language: French when its own format says so.
bool sectionIsFrench(const store::KRVPIO& io, uint16_t code);

// A header worker set up with the section's own layout, after reading the
// header of text; nothing when the text has no running header.
std::optional<text::HDRUtils> readSectionHeaderData(const store::KRVPIO& io, uint16_t code, std::string_view text,
                                                    int languageMode);

// Reads what the reports show of the running headers of many sections. A
// worker is set up once for each header layout met, and headers of one
// shape are fitted to the layout once; each read gives what a worker newly
// set up for the section gives.
class SectionHeaderReader {
public:
    explicit SectionHeaderReader(int languageMode) : languageMode_(languageMode) {}
    // The section title (OEM bytes, in the reader's language) and the
    // section number (less "Section" and words before it) of the header of
    // text with the layout (stored bytes), valid until the next read; false
    // when the text has no running header.
    bool read(const store::HdrLayoutBytes& layout, std::string_view text);
    const std::string& title() const { return title_; }
    std::string_view number() const { return text::headerNumberText(number_); }

private:
    // A worker set up for a layout and the fittings it gave for the header
    // shapes met.
    struct Prepared {
        text::HDRUtils worker;
        text::HdrFitMemo fits;
    };
    int languageMode_;
    std::map<store::HdrLayoutBytes, Prepared> prepared_;
    // The layout read last and its worker: the sections of a project mostly share one.
    const store::HdrLayoutBytes* lastLayout_ = nullptr;
    Prepared* last_ = nullptr;
    // The header lines of the read and the two items (their room kept).
    text::HeaderLineArea lines_;
    std::string title_;
    std::string number_;
};

// The section number a header shows (less "Section" and words before it).
std::string headerSectionNumber(const text::HDRUtils& h);

}  // namespace orvalin::workspace
