// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tag reader: turns SGML text of the KRV element set into start tags, end
// tags and comments, with the character data before each tag and the tag's
// attributes.
//
// Input is a file or a text in memory (level 1). A reference to an entity
// declared with "<!ENTITY name SYSTEM path>" opens that file as a further
// level, read in place of the reference; at most three levels are open.
// Entity files are read only from the master's own folder and below it: a
// path with "..", an absolute path or a drive is refused, so is anything that
// is not a regular file (a folder, a FIFO, a device); a memory text has no
// folder and reads no entity files. A refused or missing entity is logged and
// the reading goes on.
//
// The input is read in pieces of at most 79 characters into a line buffer of
// 321 characters whose home position is 160: up to 160 unread characters move
// in front of it, and up to 160 (input and inserted tags) stand from it on.
// Every fixed area is bounded; input beyond one is cut with a log line:
//   text before one tag          23,996 characters
//   attributes of one tag        10, names and values 40 characters each
//   one tag from '<' to '>'      2,048 characters (beyond: the '<' is text;
//                                a comment is skipped to its '>' whatever its length)
//   entity names and keywords    10 and 20 characters
//   entity paths                 64 characters (a longer one declares nothing)
//   document type close "]...>"  2,048 characters
// Text that stands after the last tag of the input is delivered with an end
// tag of no name, so that an element cut off by the end of its file keeps it.
//
// Standard designations in running text are wrapped in "standref" elements
// when a DesignationFinder is installed (the parser installs the standard
// rules): the designation tagger. A tag that no longer fits in the line
// buffer is left out with a log line; the text stays.

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orvalin::sgml {

class ParseLog;

// The recognition rules of standard designations, as the reader needs them
// (SGML mode). Codes name an organisation's spelling: record in bits 0-5,
// entry in bits 6-7, spelling - 1 in bits 8-9.
class DesignationFinder {
public:
    struct Acronym {
        std::size_t position;
        int delimiter;  // the character before it; -1 at the line start
    };
    virtual ~DesignationFinder() = default;
    // The earliest organisation acronym in buffer[from, end) beginning before limit.
    virtual std::optional<Acronym> findAcronym(std::string_view buffer, std::size_t from, std::size_t limit,
                                               std::size_t lineStart) const = 0;
    // True when text begins with a known spelling whose number form is met.
    virtual bool matchPrefix(int& code, std::string_view text) const = 0;
    // Length of the designation at the start of text (spelling of code); 0: none.
    virtual std::size_t matchBody(int code, std::string_view text) const = 0;
    // Drops a final '.' or '-' from length.
    virtual void trimEnd(std::string_view text, std::size_t& length) const = 0;
    // The designation with the organisation's spacing; -1 when refused.
    virtual int normalize(std::string& out, std::string_view designation, int code) const = 0;
};

// The rules of the standards-organisation table.
const DesignationFinder& standardDesignationRules();

// What getTag returns besides the name.
struct TagItem {
    enum State { Start = 0, End = 1, Comment = 2 };
    int state = Start;
};

class TagServr {
public:
    static constexpr int kMaxLevels = 3;
    static constexpr int kPendingCapacity = 23996;
    static constexpr int kMaxAttributes = 10;
    static constexpr size_t kMaxAttrText = 40;
    static constexpr size_t kMaxNameLength = 41;
    static constexpr size_t kMaxTagText = 2048;
    static constexpr int kBufferSize = 321;
    static constexpr int kHome = 160;
    static constexpr int kPieceLength = 79;
    static constexpr size_t kCarryLength = 40;

    explicit TagServr(ParseLog& log);
    ~TagServr();
    TagServr(const TagServr&) = delete;
    TagServr& operator=(const TagServr&) = delete;

    // Forgets the entity map, the input and every level.
    void reset();
    // reset, then keeps the path of the file input.
    void setInputFileName(const std::string& path);
    // Keeps the text of the memory input (no reset).
    void setInputText(const char* text, int length);

    // Opens the file input at byte offset as level 1 (closing any level still
    // open); language 1 English, 0 French names the trace log. 1 when the
    // level is open.
    int startFileInput(int language, long offset);
    // Opens the memory text as level 1 when no level is open; 1 when it did.
    int startBufferInput();
    // Closes every level's input; the level count stays (see the parser).
    void closeInputs();

    // The next tag: 1 with item, name (41 characters at most), pendingText()
    // and the attributes; 0 at the end of the input.
    int getTag(TagItem& item, std::string& name);

    // Text of the first <name>...</name> (names without regard to case) within
    // the first n characters (at most 1 MiB) of the input, from where its
    // reading began (a file's offset, a memory text's start) whatever has been
    // read since; to the end of those characters when the end tag is missing.
    // False when the start tag is not there, n < 1, or no input is open.
    bool findElementText(std::string_view elementName, int n, std::string& text);

    // Results of the last getTag.
    const std::string& pendingText() const { return pendingText_; }
    int attrCount() const { return attrCount_; }
    const std::string& attrName(int i) const { return attrNames_[i]; }
    const std::string& attrValue(int i) const { return attrValues_[i]; }

    int levelCount() const { return levelCount_; }
    const std::string& inputPath() const { return inputPath_; }
    int logLanguage() const { return logLanguage_; }
    int entityCount() const { return static_cast<int>(entityMap_.size()); }
    // The path declared for an entity; "" when it is not declared.
    std::string entityPath(const std::string& name) const;

    void setDesignationFinder(const DesignationFinder* finder) { finder_ = finder; }

private:
    struct Level;

    Level* top();
    bool openEntity(const std::string& declaredPath);
    void popLevel();
    bool addPiece(Level& level);
    void compact(Level& level);
    bool ensureUnread(Level& level, int n);
    // nameEnd (when given) receives where the name ends when that lies
    // before the end of the buffer, else -1.
    bool isMarkupStart(const Level& level, int at, int* nameEnd = nullptr) const;
    // The same, with the end of the name already found at nameEnd (before
    // the end of the buffer).
    bool isMarkupStartEndingAt(const Level& level, int at, int nameEnd) const;
    // Also notes the markup found, with the end of its name, in level.
    int findMarkupStart(Level& level, int from);
    void addText(Level& level, int from, int to, bool lineStart, bool textOnly);
    bool readEntityReference(Level& level, int chunkEnd);
    // True when the buffer changed (a tag inserted, a tail held back).
    bool tagDesignations(Level& level, int markup);
    // The same from the first acronym found on.
    bool tagDesignationsFrom(Level& level, int markup, std::size_t lineStart, bool taggedAtCursor,
                             DesignationFinder::Acronym acronym);
    void placeStandrefEnd(Level& level, const std::string& idref);
    bool insertText(Level& level, int at, std::string_view text);
    // closeAt: where the tag's '>' stands when the caller found it; -1 when not known.
    int readMarkup(Level& level, TagItem& item, std::string& name, bool atLineStart, int closeAt);
    void parseAttributes(std::string_view text);
    void addAttribute(std::string_view name, std::string_view value);
    void readEntityDeclaration(std::string_view text);
    void appendPending(std::string_view text);
    void log(std::string_view message);

    ParseLog& log_;
    const DesignationFinder* finder_ = nullptr;

    std::string pendingText_;
    std::string markupText_;  // the text of the tag being read, kept to reuse its storage
    std::string designationTag_;  // the standref tag being put in, kept likewise
    int droppedText_ = 0;
    int attrCount_ = 0;
    std::array<std::string, kMaxAttributes> attrNames_;
    std::array<std::string, kMaxAttributes> attrValues_;

    std::map<std::string, std::string> entityMap_;
    std::string inputPath_;
    std::string masterFolder_;  // absolute; "" for memory input
    const char* memoryText_ = nullptr;
    int memoryLength_ = 0;
    long fileStart_ = 0;  // the byte offset the file input was opened at
    // Nonzero while a standard reference the document marked is read: its
    // text is not tagged. 1 (no attributes) lasts until </standref>;
    // kMarkedUntilEndTag ends at the next end tag of any element.
    int manualStandref_ = 0;
    static constexpr int kMarkedUntilEndTag = 2;
    int logLanguage_ = 1;
    int openStandrefs_ = 0;
    // The level whose text at the cursor is the designation that the
    // standref just read was put in for; it is not tagged a second time.
    const Level* designationAtCursor_ = nullptr;
    bool inSubset_ = false;
    bool endDelivered_ = false;

    int levelCount_ = 0;
    std::array<std::unique_ptr<Level>, kMaxLevels> levels_;
};

}  // namespace orvalin::sgml
