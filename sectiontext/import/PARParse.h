// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Cuts the plain text of an imported document into paragraphs with an
// outline level: PART headings and articles at level 0, numbered paragraphs
// at the level of their depth, specifier's notes, and plain text at the
// level of the paragraph it follows.
//
// The text is ANSI bytes with CR LF (or LF) line ends and an explicit
// length; the parser copies each paragraph's text out of it and never reads
// past its end. Depths run from 0 (PART) to 12; a paragraph numbered 1 below
// depth 12 stays at depth 12. Paragraphs are served one by one
// (nextParagraph) or in batches of at most 120 records (nextBatch); a batch
// ends at the end of a block (the last paragraph before the next PART or
// article) so that the import can take its paragraphs one block at a time.
//
// A paragraph whose depth cannot be told from its number (it repeats the
// number of the depth above) is marked uncertain: in a batch it is followed
// by a level-15 record "Paragraph level is uncertain", and the paragraphs
// after it in the batch are moved one level up. Which paragraph was
// uncertain is remembered only within its batch: the memory is cleared when
// the next batch begins, and an uncertain paragraph that would leave no
// room for its note in a full batch opens the next batch instead.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvalin::text {

// One paragraph of a batch: its level (0 to 11, or 15 for the uncertainty
// note) and its text.
struct ImportParagraph {
    std::uint8_t level = 0;
    std::string text;
};

class PARParse {
public:
    static constexpr std::size_t kBatchSize = 120;
    static constexpr int kDeepest = 12;
    static constexpr std::uint8_t kBlockEnd = 0x10;
    static constexpr std::uint8_t kUncertain = 0x20;
    static constexpr std::uint8_t kNoteLevel = 15;
    static constexpr std::uint8_t kEndOfText = 255;
    static constexpr std::string_view kUncertainText = "Paragraph level is uncertain";

    // divisionFlag: the document is a division (its articles may be plain
    // numbers followed by a blank until the first "n.m" article).
    PARParse(std::string_view text, bool divisionFlag);

    // The next paragraph's level byte with its marks (0x10 end of block,
    // 0x20 level uncertain), its text in text; kEndOfText at the end.
    std::uint8_t nextParagraph(std::string& text);

    // Fills batch with up to 120 records; true when at least one was made.
    bool nextBatch(std::vector<ImportParagraph>& batch);

    int depth() const { return depth_; }

private:
    struct Pending {
        std::uint8_t level = 0;
        std::string text;
        int depth = 0;
    };
    std::uint8_t takeParagraph(std::string& text);
    bool blockEndsBefore(std::string_view line) const;
    int numberedDepth(int number);
    static int levelOfDepth(int depth) { return depth <= 1 ? 0 : depth - 1; }
    void storeRecord(std::vector<ImportParagraph>& batch, std::uint8_t level, std::string text, int depth);

    std::string_view text_;
    std::size_t pos_ = 0;       // start of the next line to read
    std::string line_;          // the current line
    std::size_t lineAt_ = 0;    // where its unread rest begins
    bool haveLine_ = false;
    bool opensBlock_ = true;    // the current line opens a block
    bool nextOpensBlock_ = true;
    int depth_ = 0;
    std::array<int, kDeepest + 1> last_{};  // last number seen at each depth
    int minor_ = 0;                         // the article's minor number
    bool division_ = false;
    // Batch positions of uncertain paragraphs by depth, and the top in use.
    std::array<std::size_t, kDeepest + 2> uncertain_{};
    int top_ = 0;
    std::optional<Pending> heldBack_;
};

}  // namespace orvalin::text
