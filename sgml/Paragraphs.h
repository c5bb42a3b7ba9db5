// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The structural elements of a section body: PART 1 to PART 3, paragraphs,
// subparagraphs and specifier's notes (tables are paragraphs too, see
// sgml/Tables.h).
//
// A paragraph numbers itself from the numbering context its parent hands it,
// collects the standard and section references of its text into the
// section's maps, and sums the counters of its structural children into its
// StatBlock. Its output (editor text and labelled lines) opens one paragraph
// frame of the layout engine and writes its heading and its children.

#include <array>
#include <memory>
#include <string>

#include "sectiontext/model/CMapStringToElement.h"
#include "sgml/Tag.h"
#include "sgml/Text.h"

namespace orvalin::sgml {

// The paragraph's place in the numbering, copied by value from parent to
// child. counters[level] is the element's own number at its level.
struct NumberingContext {
    static constexpr int kLevels = 10;
    int kind = 0;    // label kind of the labelled output
    int level = -1;  // -1 above the Parts
    std::array<int, kLevels> counters{};
};

// The three section-reference maps handed to every paragraph: English,
// French and neither (always null: such references are not collected).
using ReferenceMaps = std::array<text::CMapStringToReferenceID*, 3>;

// Adds source to destination: the first five groups whole, of the tables
// group only the reference counts.
void addStatisticsBlock(StatBlock& destination, const StatBlock& source);

class Para : public Tag, public ParagraphContext {
public:
    // Field widths of the references collected.
    static constexpr size_t kStandardKeyLength = 60;
    static constexpr size_t kSectionKeyLength = 14;
    static constexpr size_t kQualifierLength = 12;

    Para(SGMLParser& parser, int tagId, Para* parent, const NumberingContext& numbering, int value,
         text::CMapStringToStandSummary* standards, const ReferenceMaps& maps);
    ~Para() override;

    int kindCode() const override { return 5; }
    std::string paraNumber() const override;
    const Text* caption(int language) const override { return language ? captionFR_.get() : captionEN_.get(); }

    // Editor text of the family; first is 1 for the first Part or note the
    // caller writes.
    virtual void outputTo(int first, int language, LineWriter& writer);
    // Written as the child of another paragraph: a paragraph or note for the
    // other audience is left out here, as the Parts leave out their own.
    void outputTo(int language, LineWriter& writer) override;
    void outputLabelsTo(int language, LabelWriter* first, LabelWriter* second) override;

    NumberingContext& numbering() { return numbering_; }
    const NumberingContext& numbering() const { return numbering_; }
    int numberingLevel() const { return numbering_.level; }
    std::string subParaLabel() const;
    int firstColumn() const;
    int nextColumn() const;
    int blankLinesBefore() const;
    const StatBlock& statBlock() const { return statBlock_; }
    bool hasContentOrCaption() const { return children_ || captionEN_ || captionFR_; }

    // ParagraphContext
    int textLanguage() const override { return textLanguage_; }
    void setTextLanguage(int language) override { textLanguage_ = language; }
    bool afterSectionRef() const override { return afterSectionRef_; }
    void setAfterSectionRef() override { afterSectionRef_ = true; }
    void clearAfterSectionRef() override { afterSectionRef_ = false; }
    int partNumber() const override { return partNumber_; }
    int standardsLanguage() const override;
    int collectStandardReference(std::string_view designation, std::string_view referenceId,
                                 bool inPart1) override;
    bool collectSectionReference(int mapIndex, const std::string& sectionText, Node* instanceValue, Tag* element,
                                 bool inPart1) override;
    bool hasReferencedSections() const override { return !referencedSections_.empty(); }
    bool lastReferencedSectionHasTitle() const override;
    void setLastReferencedSectionTitle(const std::string& title, const Text* text) override;

    // Adds a child's counters to block: its own block, then the child
    // counted by its kind.
    static void addChildStatistics(StatBlock& block, const Para& child);

protected:
    // Base set-up only; the derived class reads the content.
    Para(SGMLParser& parser, int tagId, Para* parent, const NumberingContext& numbering, int value,
         text::CMapStringToStandSummary* standards, const ReferenceMaps& maps, BaseOnly);
    void readParagraphContent();
    Tag* createChild(int childTagId) override;
    // Opens a frame: ends the paragraph and pushes a frame.
    void openFrame(LineWriter& writer);
    void closeFrame(LineWriter& writer);
    void writeCaptionLine(LineWriter& writer, const std::string& text);

    text::CMapStringToStandSummary* standards_ = nullptr;
    ReferenceMaps maps_{};
    int textLanguage_ = 2;
    bool afterSectionRef_ = false;
    text::CListRefIDElement referencedSections_;
    BackList titles_;
    NumberingContext numbering_;
    std::unique_ptr<Text> captionEN_;
    std::unique_ptr<Text> captionFR_;
    StatBlock statBlock_;
    int partNumber_ = 0;

private:
    void captureCaption(Tag& title);
    int count_ = 0;  // number given to the next paragraph or subparagraph
};

class Part : public Para {
public:
    Part(SGMLParser& parser, int tagId, const NumberingContext& numbering, int value,
         text::CMapStringToStandSummary* standards, const ReferenceMaps& maps);
    using Para::outputTo;
    void outputTo(int first, int language, LineWriter& writer) override;
    void outputLabelsTo(int language, LabelWriter* first, LabelWriter* second) override;
    // "PART 1 - GENERAL" and its French form.
    std::string headingText(int language) const;
};

class SubPara : public Para {
public:
    SubPara(SGMLParser& parser, Para* parent, const NumberingContext& numbering, int value,
            text::CMapStringToStandSummary* standards, const ReferenceMaps& maps);
    void outputTo(int first, int language, LineWriter& writer) override;
    void outputLabelsTo(int language, LabelWriter* first, LabelWriter* second) override;
};

class SpecNote : public Para {
public:
    SpecNote(SGMLParser& parser, int tagId, Para* parent, const NumberingContext& numbering, int noteKind,
             text::CMapStringToStandSummary* standards, const ReferenceMaps& maps);
    int noteKind() const { return noteKind_; }
    using Para::outputTo;
    void outputTo(int first, int language, LineWriter& writer) override;
    void outputLabelsTo(int language, LabelWriter* first, LabelWriter* second) override;
    static const char* kindText(int noteKind, int language);

private:
    int noteKind_ = 0;
};

}  // namespace orvalin::sgml
