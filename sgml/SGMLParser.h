// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The structured master reader: the one object through which the system reads
// structured (SGML) master sections.
//
// It owns everything a parse works in: the tag reader, the pending-text block
// (text and attribute pairs of the tags read since the last clearPending), the
// attribute pool, the layout engine, the list state of the inline elements,
// the diagnostic log and the output writers with their memory output. The
// list state is reset at the start of every parse. Nothing of a parse
// is program-wide, so two parser objects never share state; one object runs
// one parse at a time, and a second parse started while one runs is refused.
//
// Calling order: setInputFile then readHeaderFromFile; or setInputBuffer then
// readHeaderFromBuffer and/or convertSection. A set-up clears the result fields
// and the entity declarations of the previous input.
//
// The document walk itself is done by a DocumentWalker plugged into the
// parser (the KRV document walker unless another is set); without one,
// conversions and header reads answer kWalkerNotAvailable.

#include <array>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sectiontext/model/CMapStringToElement.h"
#include "sgml/AttrPool.h"
#include "sgml/LineWriter.h"
#include "sgml/OutputWriters.h"
#include "sgml/ParseLog.h"
#include "sgml/Statistics.h"
#include "sgml/TagServr.h"

namespace orvalin::sgml {

class LayoutEngine;
class SGMLParser;

// Results of the entry points (0 is success).
enum ParseResult : int {
    kParseOk = 0,
    kParseRefused = -1,        // wrong mode, or no input in editor-text mode
    kParseBusy = -2,           // a parse is already running on this object
    kInputNotStarted = -3,     // the tag reader could not start on the input
    kOutputFull = -4,          // the output reached the caller's limit; the text is cut
    kNothingConverted = -5,    // output was asked for and no section was written
    kWalkerNotAvailable = -90  // no document walker in this build
};

// Walks a whole input (conversion) or reads the first section's header.
class DocumentWalker {
public:
    virtual ~DocumentWalker() = default;
    virtual int walkDocument(SGMLParser& parser, int language, int mapIssueDate, int headerOption,
                             LineWriter& writer) = 0;
    virtual int readSectionHeader(SGMLParser& parser) = 0;
};

struct SelectionRange {
    int kind = 0;
    std::array<char, 7> from{};
    std::array<char, 7> to{};
};

class SGMLParser {
public:
    static constexpr size_t kTitleLength = 240;
    static constexpr size_t kNumberLength = 14;
    static constexpr size_t kIdLength = 11;
    static constexpr size_t kApprovalDateLength = 10;
    static constexpr size_t kIssueDateLength = 11;
    static constexpr size_t kPendingCapacity = 24000;
    static constexpr int kPendingPairCapacity = 40;

    SGMLParser();
    ~SGMLParser();
    SGMLParser(const SGMLParser&) = delete;
    SGMLParser& operator=(const SGMLParser&) = delete;

    // ---- Set-ups and entry points ----
    void setInputFile(const std::string& path);
    // The text must stay valid until the parses that use it have ended.
    void setInputBuffer(const char* text, int length);
    // 0, or a ParseResult; nothing happens in memory mode.
    int readHeaderFromFile(int offset);
    int readHeaderFromBuffer();
    // Converts the structured section in memory. language 0 English, else
    // French; labelled: labelled lines instead of editor text. With output
    // (emptied first), the editor text (or labelled lines) is written there,
    // at most outputLimit bytes. Without output and labelled 0 the section
    // is only parsed (statistics, summaries, header fields).
    int convertSection(int language, int labelled, int mapIssueDate, int headerOption, std::string* output,
                       int inputLength, const OutputFilter* filter,
                       std::size_t outputLimit = MemoryOutput::unlimited);

    // Prepares one parse (selection, layout areas, name tables, memory
    // output, pending block). Run by the entry points; a walker plugged in
    // for tests may run it too.
    void resetParse();
    // Starts the tag reader on the memory text (after resetParse); 1 when it
    // started.
    int startBufferInput();

    // ---- Tag stream ----
    int getNextTag(int* isStart, int* tagId);
    void ungetTag() { tagPushedBack = 1; }
    // Inline: it runs once for every tag read.
    void clearPending(int /*isStart*/ = 0) {
        if (tagPushedBack)
            return;
        pendingText_.clear();
        pendingPairs_.clear();
    }
    // Decodes the tag reader's text into the pending block; the count added.
    int decodePendingText();
    // The name of the last tag read.
    const std::string& lastTagName() const { return tagNames_[lastNameSlot_]; }

    // Pending block, as the element constructors take it.
    const std::string& pendingText() const { return pendingText_; }
    // Empties the pending text (its block keeps its capacity).
    void dropPendingText() { pendingText_.clear(); }
    const std::vector<AttrPair>& pendingPairs() const { return pendingPairs_; }
    // Hands a copy of the pending pairs over and empties them (the pending
    // list keeps its capacity for the next tag).
    AttrList takePendingPairs();

    // Name and value of attribute pair index (from 1); the value's length.
    int getAttribute(int index, std::span<const AttrPair> pairs, std::string& name, std::string& value) const;
    // The value of the first pair named name (without regard to case) that
    // has a value; false with an empty value otherwise.
    bool findAttribute(std::span<const AttrPair> pairs, std::string_view name, std::string& value) const;
    // The same value as a view into the attribute pool (valid until the next
    // parse); empty where findAttribute answers false.
    std::string_view findAttributeView(std::span<const AttrPair> pairs, std::string_view name) const;

    // ---- Work areas ----
    AttrPool& attrPool() { return pool_; }
    TagServr& tagReader() { return tags_; }
    ParseLog& log() { return log_; }
    LayoutEngine& layout() { return *layout_; }
    OutputWriters& writers() { return writers_; }
    int& listIndent() { return listIndent_; }
    int& listMarkerLevel() { return listMarkerLevel_; }
    void setWalker(DocumentWalker* walker) { walker_ = walker; }
    // The designation rules (borrowed; the standard rules by default); null:
    // no designation is tagged or recognised.
    void setDesignationFinder(const DesignationFinder* finder) {
        designations_ = finder;
        tags_.setDesignationFinder(finder);
    }
    const DesignationFinder* designationFinder() const { return designations_; }
    // Folder of the diagnostic log; "" (the default) writes none.
    void setTraceFolder(const std::string& folder) { log_.setTraceFolder(folder); }
    bool busy() const { return busy_; }
    // Depth of the elements being read; an element nested deeper than
    // kMaxElementDepth is not built (its text and children join its parent),
    // so no input can exhaust the stack.
    static constexpr int kMaxElementDepth = 256;
    int& elementDepth() { return elementDepth_; }

    // ---- Results ----
    void setTitle(int language, std::string_view title);
    void setNumber(std::string_view text);
    void setId(std::string_view text);
    void setApprovalDate(std::string_view text);
    void setIssueDate(std::string_view text);

    std::string titleEN;
    std::string titleFR;
    std::string number;
    std::string id;
    std::string approvalDate;
    std::string issueDate;
    std::string sourceFolder;
    SectionStatistics statistics;
    text::SRSummary standardsSummary;
    text::SRSummary referenceSummaryEN;
    text::SRSummary referenceSummaryFR;
    OutputFilter filter;
    int selectionCount = 0;
    std::array<SelectionRange, 10> selection{};
    int tagPushedBack = 0;
    int fileMode = 0;
    int memoryMode = 0;

private:
    void clearResults();
    int readHeader(bool fromFile, int offset);
    void setBounded(std::string& field, std::string_view text, size_t capacity, const char* what);

    ParseLog log_;
    AttrPool pool_;
    TagServr tags_;
    std::unique_ptr<LayoutEngine> layout_;
    OutputWriters writers_;
    DocumentWalker* walker_ = nullptr;
    const DesignationFinder* designations_ = nullptr;
    bool busy_ = false;

    const char* memoryText_ = nullptr;
    int memoryLength_ = 0;

    std::string pendingText_;
    std::vector<AttrPair> pendingPairs_;
    int listIndent_ = 0;
    int listMarkerLevel_ = 0;
    int elementDepth_ = 0;

    // Tag stream state.
    int lastIsStart_ = 0;
    int lastId_ = 0;
    // The name of the last tag read, and the next one being read.
    std::array<std::string, 2> tagNames_;
    int lastNameSlot_ = 0;
    bool supplyEnd_ = false;
    bool endSupplied_ = false;
    int noEndId_ = 0;
    std::string noEndName_;
};

}  // namespace orvalin::sgml
