// SPDX-License-Identifier: GPL-3.0-or-later
#include "sgml/SGMLParser.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "sgml/CharEntities.h"
#include "sgml/DocumentWalk.h"
#include "sgml/LayoutEngine.h"
#include "sgml/NoCase.h"
#include "sgml/TagNames.h"

namespace orvalin::sgml {

namespace {

// Marks a parse as running for its whole scope.
class BusyScope {
public:
    explicit BusyScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~BusyScope() { flag_ = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& flag_;
};

}  // namespace

// log_ is declared before pool_, tags_ and layout_ in the class, so it is built before they are
// handed it and destroyed after them. Keep that order.
SGMLParser::SGMLParser() : pool_(&log_), tags_(log_), layout_(std::make_unique<LayoutEngine>(log_)) {
    // Set through the setter so that the tag reader gets the same rules as the parser.
    setDesignationFinder(&standardDesignationRules());
    walker_ = &krvDocumentWalker();
    pendingText_.reserve(kPendingCapacity);
    pendingPairs_.reserve(kPendingPairCapacity);
    for (SelectionRange& r : selection) {
        r.kind = 0;
        r.from.fill(' ');
        r.to.fill(' ');
        // Seven bytes are six characters and a terminator. resetParse later replaces these blanks
        // with zeroed ranges.
        r.from[6] = r.to[6] = '\0';
    }
}

SGMLParser::~SGMLParser() = default;

void SGMLParser::clearResults() {
    titleEN.clear();
    titleFR.clear();
    number.clear();
    id.clear();
    approvalDate.clear();
    issueDate.clear();
    statistics = SectionStatistics{};
    standardsSummary.clear();
    referenceSummaryEN.clear();
    referenceSummaryFR.clear();
}

void SGMLParser::setInputFile(const std::string& path) {
    tags_.setInputFileName(path);
    fileMode = 1;
    memoryMode = 0;
    // Dropping the memory text keeps the two modes exclusive: readHeaderFromBuffer and
    // convertSection refuse from here on.
    memoryText_ = nullptr;
    memoryLength_ = 0;
    // Either kind of slash counts and the last one is kept: "in/a.sgm" gives "in/", a bare file
    // name gives an empty folder.
    size_t slash = path.find_last_of("/\\");
    sourceFolder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    clearResults();
}

void SGMLParser::setInputBuffer(const char* text, int length) {
    tags_.reset();
    memoryText_ = text;
    // A null text or a negative length becomes an empty input of length 0. The text itself is not
    // copied into the parser, only its pointer is kept.
    memoryLength_ = text && length > 0 ? length : 0;
    tags_.setInputText(memoryText_, memoryLength_);
    fileMode = 0;
    memoryMode = 1;
    clearResults();
}

// Input, mode flags, filter and result fields are left as they are. noEndId_ and noEndName_ may
// keep old values, because they are read only while supplyEnd_ or endSupplied_ is set.
void SGMLParser::resetParse() {
    selectionCount = 0;
    for (SelectionRange& r : selection)
        r = SelectionRange{};
    layout_->reset();
    writers_.memory().reset();
    pendingText_.clear();
    pendingPairs_.clear();
    listIndent_ = 0;
    listMarkerLevel_ = 0;
    elementDepth_ = 0;
    tagPushedBack = 0;
    supplyEnd_ = false;
    endSupplied_ = false;
    lastIsStart_ = 0;
    lastId_ = 0;
    tagNames_[lastNameSlot_].clear();
}

int SGMLParser::startBufferInput() {
    return tags_.startBufferInput();
}

int SGMLParser::readHeaderFromFile(int offset) {
    return fileMode ? readHeader(true, offset) : kParseRefused;
}

int SGMLParser::readHeaderFromBuffer() {
    return memoryMode ? readHeader(false, 0) : kParseRefused;
}

int SGMLParser::readHeader(bool fromFile, int offset) {
    if (busy_)
        return kParseBusy;
    if (!walker_)
        return kWalkerNotAvailable;
    // Taken only after the refusals above, so a refused call changes nothing. The flag drops again
    // on every way out of the scope.
    BusyScope running(busy_);
    resetParse();
    int result = kInputNotStarted;
    // Only the low 16 bits of the offset reach the reader: 65537 becomes 1. If the start fails,
    // result keeps kInputNotStarted and the inputs are still closed.
    if (fromFile ? tags_.startFileInput(1, offset & 0xFFFF) : tags_.startBufferInput())
        result = walker_->readSectionHeader(*this);
    tags_.closeInputs();
    return result;
}

int SGMLParser::convertSection(int language, int labelled, int mapIssueDate, int headerOption, std::string* output,
                               int inputLength, const OutputFilter* outputFilter, std::size_t outputLimit) {
    // A refused second parse leaves the running one's output alone.
    if (busy_)
        return kParseBusy;
    // From here on a refusal leaves the caller's output empty, not holding an earlier conversion.
    if (output)
        output->clear();
    // inputLength is only tested here, and only for editor text; the length that is read is the
    // one given to setInputBuffer.
    if (fileMode || !memoryMode || (!labelled && inputLength < 1))
        return kParseRefused;
    if (!walker_)
        return kWalkerNotAvailable;
    BusyScope running(busy_);
    LineWriter& writer = labelled ? writers_.labelledModeWriter() : writers_.editorTextWriter();
    resetParse();
    filter = outputFilter ? *outputFilter : OutputFilter{};
    if (!tags_.startBufferInput())
        return kInputNotStarted;
    // Must follow resetParse, which resets the memory output and would undo this.
    if (output)
        writers_.memory().set(output, outputLimit);
    // One range from "000000" to "999999" spans every six-digit number; the seventh byte copied is
    // the terminator. A parse without output or labels leaves selectionCount at 0.
    if (output || labelled) {
        selectionCount = 1;
        selection[0].kind = 1;
        std::memcpy(selection[0].from.data(), "000000", 7);
        std::memcpy(selection[0].to.data(), "999999", 7);
    }
    int result = walker_->walkDocument(*this, language, mapIssueDate, headerOption, writer);
    // A full output replaces only a success, so an error from the walker is the one reported. It
    // has to be asked before the reset below.
    if (result == kParseOk && writers_.memory().overflowed())
        result = kOutputFull;
    writers_.memory().reset();
    tags_.closeInputs();
    return result;
}

// ---- Tag stream ----

int SGMLParser::getNextTag(int* isStart, int* tagId) {
    // Only one tag can be pushed back. Its text, attributes and name are still in place, since
    // clearPending does nothing while the flag is set, so repeating kind and id is enough.
    if (tagPushedBack) {
        tagPushedBack = 0;
        *isStart = lastIsStart_;
        *tagId = lastId_;
        return 1;
    }
    // The last tag started an element that has no end tag. An end is made up here without reading
    // input, so callers always see such a start followed by its end.
    if (supplyEnd_) {
        supplyEnd_ = false;
        endSupplied_ = true;
        lastIsStart_ = 0;
        lastId_ = noEndId_;
        lastNameSlot_ ^= 1;
        tagNames_[lastNameSlot_] = noEndName_;
        *isStart = 0;
        *tagId = noEndId_;
        return 1;
    }
    TagItem item;
    // The name is read into the slot that does not hold the last tag's name;
    // when a tag is delivered the two change roles, so no name is copied.
    std::string& name = tagNames_[lastNameSlot_ ^ 1];
    for (;;) {
        if (!tags_.getTag(item, name)) {
            endSupplied_ = false;
            return 0;
        }
        if (item.state == TagItem::Comment) {
            // Text before a comment belongs to the text around it.
            decodePendingText();
            continue;
        }
        // The input may still spell out the end that was supplied: for such an element, a start
        // and a written end arrive as start, supplied end, and then this tag, which is skipped.
        // Text before it is kept for the next tag. Comments in between do not stop the match, but
        // any other tag does.
        if (endSupplied_ && item.state == TagItem::End && name == noEndName_) {
            decodePendingText();
            endSupplied_ = false;
            continue;
        }
        break;
    }
    endSupplied_ = false;
    *isStart = item.state == TagItem::Start ? 1 : 0;
    // On return the pending block holds the text that stood before this tag together with the
    // tag's own attributes, so callers must deal with the text first.
    decodePendingText();
    if (*isStart) {
        for (int i = 0; i < tags_.attrCount(); ++i) {
            // Pairs left from earlier tags count too when clearPending was not called. Each pair
            // beyond 40 is logged and dropped.
            if (static_cast<int>(pendingPairs_.size()) >= kPendingPairCapacity) {
                log_.linef("WARNING: More than %d pending attributes, '%s' dropped.", kPendingPairCapacity,
                           tags_.attrName(i).c_str());
                continue;
            }
            AttrPair pair;
            // A pair holds only pool handles; the strings are reached through nameAt and valueAt.
            pair.name = pool_.internName(tags_.attrName(i));
            pair.value = pool_.internValue(tags_.attrValue(i));
            pendingPairs_.push_back(pair);
        }
    }
    int id = 0;
    // An end tag without a name skips the lookup and its warning and is delivered with id 0.
    if (!name.empty() || *isStart) {
        TagLookup found = lookupTagId(name);
        if (!found.known)
            log_.linef("WARNING: Tag '%s' not found in the tag array.", name.c_str());
        id = found.id;
        // The start is delivered now; the next call answers with the matching end.
        if (*isStart && found.noEndTag) {
            supplyEnd_ = true;
            noEndId_ = id;
            noEndName_ = name;
        }
    }
    *tagId = id;
    lastIsStart_ = *isStart;
    lastId_ = id;
    lastNameSlot_ ^= 1;
    return 1;
}

int SGMLParser::decodePendingText() {
    const std::string& raw = tags_.pendingText();
    if (raw.empty())
        return 0;
    size_t before = pendingText_.size();
    // The limit covers the whole pending block, not one piece: with 23900 characters held, 100
    // more fit.
    size_t room = kPendingCapacity - before;
    if (!decodeEntities(pendingText_, raw, &log_, room))
        log_.linef("WARNING: Pending text longer than %zu characters, the rest is dropped.", kPendingCapacity);
    // Counts decoded characters, which can differ from the raw length when entities were replaced.
    return static_cast<int>(pendingText_.size() - before);
}

AttrList SGMLParser::takePendingPairs() {
    AttrList out(pendingPairs_);
    pendingPairs_.clear();
    return out;
}

int SGMLParser::getAttribute(int index, std::span<const AttrPair> pairs, std::string& name,
                             std::string& value) const {
    name.clear();
    value.clear();
    // Indexes run from 1: three pairs accept 1 to 3. Outside that, both strings stay empty.
    if (index < 1 || index > static_cast<int>(pairs.size()))
        return 0;
    const AttrPair& pair = pairs[static_cast<size_t>(index - 1)];
    name = std::string(pool_.nameAt(pair.name));
    // The name is already filled in here, so a result of 0 can also mean an attribute without a
    // value.
    if (pair.value < 1)
        return 0;
    value = std::string(pool_.valueAt(pair.value));
    return static_cast<int>(value.size());
}

std::string_view SGMLParser::findAttributeView(std::span<const AttrPair> pairs, std::string_view name) const {
    for (const AttrPair& pair : pairs) {
        if (!equalNoCase(pool_.nameAt(pair.name), name))
            continue;
        // The first pair with this name settles the search; later ones are not looked at.
        if (pair.value < 1)
            return {};
        return pool_.valueAt(pair.value);
    }
    return {};
}

bool SGMLParser::findAttribute(std::span<const AttrPair> pairs, std::string_view name, std::string& value) const {
    const std::string_view found = findAttributeView(pairs, name);
    value.assign(found);
    // An attribute whose value is an empty string also answers false, the same as a missing one.
    return !found.empty();
}

// ---- Results ----

void SGMLParser::setBounded(std::string& field, std::string_view text, size_t capacity, const char* what) {
    // An overlong value is logged and cut, not refused: a 16-character number keeps its first 14.
    // Capacities count bytes.
    if (text.size() > capacity) {
        log_.linef("WARNING: Section %s longer than %zu characters, cut.", what, capacity);
        text = text.substr(0, capacity);
    }
    field = std::string(text);
}

void SGMLParser::setTitle(int language, std::string_view title) {
    setBounded(language ? titleFR : titleEN, title, kTitleLength, "title");
}

void SGMLParser::setNumber(std::string_view text) {
    setBounded(number, text, kNumberLength, "number");
}

void SGMLParser::setId(std::string_view text) {
    setBounded(id, text, kIdLength, "id");
}

void SGMLParser::setApprovalDate(std::string_view text) {
    setBounded(approvalDate, text, kApprovalDateLength, "approval date");
}

void SGMLParser::setIssueDate(std::string_view text) {
    setBounded(issueDate, text, kIssueDateLength, "issue date");
}

}  // namespace orvalin::sgml
