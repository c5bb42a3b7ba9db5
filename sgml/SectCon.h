// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The body of a section (sectcon): its approval date, PART 1 to PART 3, the
// specifier's notes and tables at section level. Reading it builds the
// paragraph tree, fills the section's standards map and its two
// section-reference maps, and sums the section's statistics. Its editor text
// begins with the ruler line, the identification line and the header block
// (master title, section title, number, page and date).

#include <memory>
#include <string>

#include "sectiontext/model/CMapStringToElement.h"
#include "sgml/Paragraphs.h"

namespace orvalin::sgml {

class SectCon : public Tag {
public:
    static constexpr int kRulerCells = 46;
    static constexpr int kBlockLines = 5;

    // Reads the whole body; lastMajorId is the id of the last section or
    // mini-specification element before it.
    SectCon(SGMLParser& parser, int tagId, int lastMajorId, int language);
    ~SectCon() override;

    int level() const { return level_; }
    // Trimmed text of the aprvldt element; null when absent or blank.
    const Text* approvalDate() const { return approvalDate_.get(); }
    const SectionStatistics& statistics() const { return statistics_; }
    text::CMapStringToStandSummary& standardsMap() { return standards_; }
    text::CMapStringToReferenceID* referenceMap(int index) const {
        return index >= 0 && index < 3 ? maps_[static_cast<size_t>(index)] : nullptr;
    }

    using Tag::outputTo;
    void outputTo(int language, const std::string& key, const std::string& title, const std::string& date,
                  bool mapIssueDate, int headerOption, LineWriter& writer);
    void outputLabelsTo(int language, const std::string& key, const std::string& title, const std::string& date,
                        LabelWriter* first, LabelWriter* second);
    void outputHeaderLines(int language, const std::string& key, LineWriter& writer);
    void outputHeaderBlock(int language, const std::string& key, const std::string& title, const std::string& date,
                           bool mapIssueDate, int headerOption, LineWriter& writer);
    void outputHeaderLabels(int language, const std::string& key, const std::string& title, const std::string& date,
                            LabelWriter& writer);

private:
    void readBody();
    std::string identification(int language, const std::string& key) const;

    text::CMapStringToStandSummary standards_;
    std::unique_ptr<text::CMapStringToReferenceID> referencesEN_;
    std::unique_ptr<text::CMapStringToReferenceID> referencesFR_;
    ReferenceMaps maps_{};
    int level_ = 0;
    std::unique_ptr<Text> approvalDate_;
    SectionStatistics statistics_;
    NumberingContext numbering_;
};

}  // namespace orvalin::sgml
