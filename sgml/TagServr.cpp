// SPDX-License-Identifier: GPL-3.0-or-later
#include "sgml/TagServr.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/BinaryFile.h"
#include "platform/StoredPath.h"
#include "sgml/NoCase.h"
#include "sgml/designations.h"
#include "sectiontext/lineformat/FormatConstants.h"
#include "sgml/ParseLog.h"

namespace orvalin::sgml {

namespace {

// Put by addText and readMarkup at the head of the pending text when that text begins on a new
// line. The end-of-input check in getTag does not count it as text.
constexpr char kJoinMark = static_cast<char>(0xB7);
// Put in front of an inserted standref tag when the acronym follows a delimiter other than a
// blank.
constexpr char kParagraphMark = static_cast<char>(0xB6);

bool isBlankOrLineFeed(char c) {
    // The carriage return belongs here because addPiece keeps one that has no line feed after it.
    return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

bool asciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}


// Opens a regular file for reading without blocking on a FIFO or a device;
// -1 when it is missing or not a regular file.
int openRegularFile(const std::string& path, bool* notRegular) {
    *notRegular = false;
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer, and O_NOCTTY keeps a terminal
    // from becoming the controlling one. What was opened is checked afterwards.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat st {};
    // Asked of the open descriptor, not of the path, so the file that was checked is the file that
    // is read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *notRegular = true;
        ::close(fd);
        return -1;
    }
    // The flag was needed for the open alone; reads of the regular file go on in blocking mode.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

// The folder of a path with links resolved: "/a/b" gives the real path of "/a/", and a bare "b"
// that of ".". An empty result, when the folder cannot be resolved, makes openEntity refuse entity
// files.
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(1, '.') : std::string(path, 0, slash + 1);
    char* real = ::realpath(folder.c_str(), nullptr);
    if (!real)
        return {};
    std::string out(real);
    // realpath allocated the buffer with malloc, so it goes back through free once copied.
    std::free(real);
    return out;
}

}  // namespace

// One input level: its source and its line buffer.
struct TagServr::Level {
    std::string path;
    int fd = -1;
    // Read-ahead block of a file source; its unread bytes are [ioPos, ioLen). A memory source does
    // not use it.
    std::array<char, 4096> io{};
    int ioPos = 0;
    int ioLen = 0;
    bool ioDone = false;
    // Not owned: the text must outlive the level. A pointer that is not null makes this a memory
    // source, and fd is then not looked at.
    const char* mem = nullptr;
    const char* memEnd = nullptr;

    // Unread characters are [cur, end); buf[end] is always NUL so that the
    // recognisers may read the text as a C string.
    std::array<char, kBufferSize + 1> buf{};
    // New pieces are appended at kHome, and compact moves unread text to end just below it, so old
    // and new text stand together.
    int cur = kHome;
    int end = kHome;
    // First index whose contents still belong to the text; bytes below it may be left over from
    // before a move.
    int validStart = kHome;
    // Starts true so that the first piece also opens with a line feed and counts as a line start.
    bool lineEnded = true;
    // Text that tagDesignationsFrom cut from the buffer's end, to be read again in front of the
    // next piece.
    std::string carry;
    // The markup start that the last search for one found and where its
    // name ends, so that reading it does not scan the name again; -1 when
    // none is known. Forgotten whenever bytes before end move or go.
    int knownMarkup = -1;
    int knownNameEnd = -1;

    void forgetMarkup() { knownMarkup = -1; }

    ~Level() { closeSource(); }

    // May be called more than once. Characters already in buf stay there and can still be read.
    void closeSource() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        mem = memEnd = nullptr;
        ioDone = true;
    }

    // Next byte, -1 at the end, -2 on a read error.
    int next() {
        // Bytes are returned through unsigned char, so that 0xFF comes back as 255 and not as the
        // end mark -1.
        if (mem) {
            if (mem >= memEnd)
                return -1;
            return static_cast<unsigned char>(*mem++);
        }
        if (fd < 0)
            return -1;
        if (ioPos >= ioLen) {
            ssize_t n = ::read(fd, io.data(), io.size());
            if (n < 0)
                return -2;
            if (n == 0)
                return -1;
            ioLen = static_cast<int>(n);
            ioPos = 0;
        }
        return static_cast<unsigned char>(io[ioPos++]);
    }

    // Answers like next but consumes nothing. It refills the block when that is used up, which
    // addPiece relies on before it copies a run straight out of io.
    int peek() {
        if (mem)
            return mem < memEnd ? static_cast<unsigned char>(*mem) : -1;
        if (fd < 0)
            return -1;
        if (ioPos >= ioLen) {
            ssize_t n = ::read(fd, io.data(), io.size());
            if (n <= 0)
                return n == 0 ? -1 : -2;
            ioLen = static_cast<int>(n);
            ioPos = 0;
        }
        return static_cast<unsigned char>(io[ioPos]);
    }

    // Has to look at the next byte, so it may read a block from the file.
    bool sourceDone() { return peek() < 0; }
    int unread() const { return end - cur; }
};

namespace {

// The ASCII capitals among the eight bytes of v, as the high bit of each.
constexpr std::uint64_t capitalBytes(std::uint64_t v) {
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t high = 0x8080808080808080ull;
    // The high bits are taken off first so that the additions cannot carry into the next byte. 'A'
    // (0x41) plus 0x3F reaches 0x80 and sets the high bit, '@' does not; in the same way 'Z' plus
    // 0x25 stays at 0x7F and '[' reaches 0x80. Bytes from 0x80 up are ruled out by ~v.
    const std::uint64_t low7 = v & ~high;
    const std::uint64_t atLeastA = low7 + (0x80 - 'A') * ones;
    const std::uint64_t aboveZ = low7 + (0x80 - 'Z' - 1) * ones;
    return atLeastA & ~aboveZ & ~v & high;
}

bool isCapital(char c) {
    return c >= 'A' && c <= 'Z';
}

// Whether an acronym found at p would count: at the line start or after a
// delimiter of running text.
bool acronymMayStandAt(std::string_view buffer, size_t p, size_t lineStart) {
    // This rule must accept each place the acronym search itself accepts: a place refused here is
    // not searched. The test for p == 0 keeps the look at the byte before p inside the buffer.
    if (p == lineStart)
        return true;
    if (p == 0)
        return false;
    switch (static_cast<unsigned char>(buffer[p - 1])) {
    case ' ': case '>': case ')': case '(': case ';': case ':': case ',': case 0xB0:
        return true;
    default:
        return false;
    }
}

// Whether buffer[from, limit) has a place where an organisation acronym
// could begin: every acronym of the table opens with two ASCII capitals and
// counts only at the line start or after a delimiter, so text without such
// a place holds none. Most running text has none, and this look, eight
// bytes at a time, is far cheaper than the search for the acronyms.
bool mayHoldAcronym(std::string_view buffer, size_t from, size_t limit, size_t lineStart) {
    const size_t end = std::min(limit, buffer.size());
    size_t p = from;
    // The second load starts one byte later, so nine bytes must be there. Shorter remainders go to
    // the byte loop below.
    for (; p < end && p + 9 <= buffer.size(); p += 8) {
        std::uint64_t here = 0;
        std::uint64_t next = 0;
        std::memcpy(&here, buffer.data() + p, sizeof here);
        std::memcpy(&next, buffer.data() + p + 1, sizeof next);
        // A capital followed by a capital, by the place of the first.
        for (std::uint64_t pairs = capitalBytes(here) & capitalBytes(next); pairs != 0; pairs &= pairs - 1) {
            // countr_zero finds the high bit of the lowest marked byte, such as bit 23 for the
            // third one, and 23 / 8 = 2 is its offset from p. This counts on little-endian loads.
            const size_t at = p + static_cast<size_t>(std::countr_zero(pairs) / 8);
            // A load may reach beyond the limit. Pairs come in rising order, so the first one past
            // the limit ends the search.
            if (at >= end)
                return false;
            if (acronymMayStandAt(buffer, at, lineStart))
                return true;
        }
    }
    // The second capital may stand beyond the limit as long as it is in the buffer; only the first
    // has to lie before it.
    for (; p < end; ++p) {
        if (isCapital(buffer[p]) && p + 1 < buffer.size() && isCapital(buffer[p + 1]) &&
            acronymMayStandAt(buffer, p, lineStart))
            return true;
    }
    return false;
}

// Adapts the free functions for standard designations to the finder interface. It holds no state,
// so one const instance can serve all readers.
class StandardRules : public DesignationFinder {
public:
    std::optional<Acronym> findAcronym(std::string_view buffer, size_t from, size_t limit,
                                       size_t lineStart) const override {
        if (!mayHoldAcronym(buffer, from, limit, lineStart))
            return std::nullopt;
        auto found = findStandardOrgAcronym(buffer, from, limit, lineStart, false);
        if (!found)
            return std::nullopt;
        return Acronym{found->position, found->delimiter};
    }
    bool matchPrefix(int& code, std::string_view text) const override {
        StandardOrgCode c = 0;
        bool matched = matchStandardOrgPrefix(c, text, false);
        // Set whether or not the prefix matched; callers must go by the return value.
        code = c;
        return matched;
    }
    size_t matchBody(int code, std::string_view text) const override {
        return matchStandardNumberBody(static_cast<StandardOrgCode>(code), text, false);
    }
    void trimEnd(std::string_view text, size_t& length) const override { trimStandardNumberEnd(text, length); }
    int normalize(std::string& out, std::string_view designation, int code) const override {
        return normalizeStandardNumber(out, designation, static_cast<StandardOrgCode>(code & 0xFFFF));
    }
};

// The organisation entries that have a display name, in table order, by
// the display name's first letter (upper case): an idref can only start
// with the display names of its own letter.
struct OrgEntry {
    // The names are views kept in a static index, so the tables behind them have to stay in place
    // for the whole run.
    std::string_view display;
    size_t record;
    size_t entry;
    // The entry's spellings up to the first empty one.
    std::array<std::string_view, text::standardsOrgSpellingCount> spellings;
    size_t spellingCount;
};
using OrgEntryIndex = std::array<std::vector<OrgEntry>, 256>;

const OrgEntryIndex& orgEntriesByInitial() {
    // Built on the first call and constant from then on; the language makes that first
    // construction thread-safe.
    static const OrgEntryIndex index = [] {
        OrgEntryIndex built;
        for (size_t r = 0; r < text::standardsOrgCount; ++r) {
            for (size_t e = 0; e < text::standardsOrgEntryCount; ++e) {
                const std::string_view display = text::standardsOrgDisplayName(r, e);
                if (display.empty())
                    continue;
                OrgEntry entry{display, r, e, {}, 0};
                // Spellings are numbered from 1 in the table but stored from 0 here.
                // placeStandrefEnd puts the stored position into its code.
                for (size_t s = 1; s <= text::standardsOrgSpellingCount; ++s) {
                    const std::string_view spelling = text::standardsOrgSpelling(r, e, s);
                    if (spelling.empty())
                        break;
                    entry.spellings[entry.spellingCount++] = spelling;
                }
                // The cast to unsigned char keeps an initial above 0x7F from becoming a negative
                // index.
                built[static_cast<unsigned char>(asciiUpper(display[0]))].push_back(entry);
            }
        }
        return built;
    }();
    return index;
}

}  // namespace

const DesignationFinder& standardDesignationRules() {
    static const StandardRules rules;
    return rules;
}

TagServr::TagServr(ParseLog& log) : log_(log) {}

// Defined here because destroying the owned levels needs the complete Level type.
TagServr::~TagServr() = default;

void TagServr::log(std::string_view message) {
    log_.line(message);
}

// Back to the state before an input was named: entity declarations are forgotten and open files
// are closed by the levels' destructors. The finder is kept, and the pending text and attributes
// are left for getTag to clear.
void TagServr::reset() {
    entityMap_.clear();
    inputPath_.clear();
    masterFolder_.clear();
    memoryText_ = nullptr;
    memoryLength_ = 0;
    for (auto& level : levels_)
        level.reset();
    levelCount_ = 0;
    log_.setDepth(0);
    logLanguage_ = 1;
    openStandrefs_ = 0;
    designationAtCursor_ = nullptr;
    manualStandref_ = 0;
    inSubset_ = false;
    endDelivered_ = false;
}

void TagServr::setInputFileName(const std::string& path) {
    // Has to come before the assignment, since reset clears the path.
    reset();
    inputPath_ = path;
}

void TagServr::setInputText(const char* text, int length) {
    // The pointer is kept, not the text: the caller's buffer must stay valid while it is read and
    // while findElementText may be called. A null text or a length below 1 counts as empty.
    memoryText_ = text;
    memoryLength_ = text && length > 0 ? length : 0;
}

// An empty result does not tell an unknown entity from one declared without a SYSTEM path.
std::string TagServr::entityPath(const std::string& name) const {
    auto it = entityMap_.find(name);
    return it == entityMap_.end() ? std::string() : it->second;
}

TagServr::Level* TagServr::top() {
    return levelCount_ > 0 ? levels_[levelCount_ - 1].get() : nullptr;
}

// Returns 1 when the file is open as the first level, 0 when no path is set or the open or seek
// fails. Entities declared during an earlier pass are kept, so a second start, at another offset
// for instance, can still use them.
int TagServr::startFileInput(int language, long offset) {
    log_.open(language);
    logLanguage_ = language;
    // Kept for findElementText, which looks at the text from this same offset.
    fileStart_ = std::max(offset, 0L);
    // The file is read from its start as the first level each time.
    for (auto& level : levels_)
        level.reset();
    levelCount_ = 0;
    inSubset_ = false;
    manualStandref_ = 0;
    if (inputPath_.empty())
        return 0;
    // A path as the program stores it (drive, "\\", any case) is made usable here.
    std::string path = inputPath_;
    // A backslash anywhere or a colon as second character, as in "C:", marks a stored path. Others
    // are opened as they stand.
    if (path.find('\\') != std::string::npos || (path.size() >= 2 && path[1] == ':'))
        path = platform::matchPathCase(platform::translateStoredPath(path));
    bool notRegular = false;
    int fd = openRegularFile(path, &notRegular);
    if (fd < 0) {
        log_.linef("ERROR: Unable to open entity file '%s'.", inputPath_.c_str());
        return 0;
    }
    if (offset > 0 && ::lseek(fd, offset, SEEK_SET) < 0) {
        ::close(fd);
        log_.linef("ERROR: Reading file '%s', terminating.", inputPath_.c_str());
        return 0;
    }
    // Entity files are looked for below this folder, which is taken from the translated path and
    // not from the stored one.
    masterFolder_ = folderOf(path);
    auto level = std::make_unique<Level>();
    level->path = path;
    level->fd = fd;
    level->ioDone = false;
    levels_[0] = std::move(level);
    levelCount_ = 1;
    log_.setDepth(levelCount_);
    openStandrefs_ = 0;
    designationAtCursor_ = nullptr;
    endDelivered_ = false;
    return 1;
}

int TagServr::startBufferInput() {
    // Refused while a level is still open. getTag brings the count back to 0 when it reaches the
    // end of the input.
    if (levelCount_ != 0)
        return 0;
    log_.open(logLanguage_);
    auto level = std::make_unique<Level>();
    // A null text becomes "" because a null mem would make the level look for a file descriptor.
    level->mem = memoryText_ ? memoryText_ : "";
    level->memEnd = level->mem + memoryLength_;
    level->ioDone = false;
    levels_[0] = std::move(level);
    levelCount_ = 1;
    log_.setDepth(levelCount_);
    masterFolder_.clear();
    openStandrefs_ = 0;
    designationAtCursor_ = nullptr;
    endDelivered_ = false;
    return 1;
}

void TagServr::closeInputs() {
    // The levels themselves stay, so getTag can still deliver what their buffers hold before it
    // meets the end.
    for (auto& level : levels_) {
        if (level)
            level->closeSource();
    }
}

bool TagServr::openEntity(const std::string& declared) {
    // Besides guarding the levels array, this ends the nesting of an entity file that refers to
    // itself.
    if (levelCount_ >= kMaxLevels) {
        log("ERROR: Exceeded entity level, entity not processed.");
        return false;
    }
    auto refuse = [&](const char* why) {
        log_.linef("ERROR: Unable to open entity file '%s'.", declared.c_str());
        log_.linef("       %s", why);
        return false;
    };
    if (declared.empty())
        return refuse("No file named.");
    if (declared.front() == '/' || declared.front() == '\\' ||
        (declared.size() >= 2 && declared[1] == ':'))
        return refuse("Entity files are read only from the master's own folder and below it.");
    std::string translated = platform::translateStoredPath(declared);
    // Looks at one path component per turn: "a/../b" is refused at its second one, while "a..b"
    // passes because ".." must be the whole component.
    for (size_t i = 0; i <= translated.size();) {
        size_t j = translated.find('/', i);
        if (j == std::string::npos)
            j = translated.size();
        if (translated.compare(i, j - i, "..") == 0)
            return refuse("Entity files are read only from the master's own folder and below it.");
        i = j + 1;
    }
    if (masterFolder_.empty())
        return refuse("A text in memory has no folder to read entity files from.");
    // Opened below the master's folder step by step, so that a name swapped
    // for a link meanwhile never leads to a file outside it.
    platform::BinaryFile file;
    std::string path;
    switch (platform::openConfined(masterFolder_, translated, platform::ConfinedMode::Read, file, &path)) {
    case platform::Confined::Done: break;
    case platform::Confined::Outside:
        return refuse("Entity files are read only from the master's own folder and below it.");
    case platform::Confined::NotAFile: return refuse("Not a regular file.");
    default: return refuse("No such file.");
    }
    auto level = std::make_unique<Level>();
    level->path = path;
    // The descriptor passes to the level, whose destructor closes it.
    level->fd = file.release();
    level->ioDone = false;
    levels_[levelCount_] = std::move(level);
    ++levelCount_;
    log_.setDepth(levelCount_);
    return true;
}

// Takes the finished entity file off the stack, after which reading goes on in the level that
// referred to it. A single pending blank survives; other pending text is logged and dropped, as
// are pending attributes.
void TagServr::popLevel() {
    bool onlyBlank = pendingText_.empty() || pendingText_ == " ";
    if (!onlyBlank || attrCount_ > 0) {
        log_.linef("   WARNING - Pop: pending text size=%d, atr size=%d, map_size=%d.",
                   static_cast<int>(pendingText_.size()), attrCount_, entityCount());
        std::string tail = pendingText_.size() > 60 ? pendingText_.substr(pendingText_.size() - 60) : pendingText_;
        log_.linef("            text='%s'", tail.c_str());
        pendingText_.clear();
        attrCount_ = 0;
    }
    levels_[levelCount_ - 1].reset();
    --levelCount_;
    log_.setDepth(levelCount_);
}

// Moves the unread text so that it ends at kHome: with 30 characters unread, cur becomes kHome -
// 30. Offsets into the buffer taken before the call no longer hold. With kHome or more characters
// unread nothing moves, and addPiece then adds nothing unless the text already ends there.
void TagServr::compact(Level& level) {
    int n = level.unread();
    if (n >= kHome)
        return;
    // Source and target may overlap, hence memmove.
    std::memmove(level.buf.data() + kHome - n, level.buf.data() + level.cur, static_cast<size_t>(n));
    level.forgetMarkup();
    level.cur = kHome - n;
    level.end = kHome;
    level.validStart = level.cur;
    level.buf[level.end] = '\0';
}

// Appends one piece, which is one source line or the next part of a long one. A line's end is not
// stored at once but as a line feed in front of the next piece: "ab\ncd\n" gives "\nab", then
// "\ncd", then nothing, so a final line end leaves no empty line behind.
bool TagServr::addPiece(Level& level) {
    compact(level);
    if (level.end != kHome)
        return false;
    bool added = false;
    if (!level.carry.empty()) {
        // The carried text was cut from the previous piece, so it goes before the line feed that
        // this piece may start with.
        std::memcpy(level.buf.data() + level.end, level.carry.data(), level.carry.size());
        level.end += static_cast<int>(level.carry.size());
        added = true;
    }
    // The carried text counts toward the piece length, which bounds how much can be appended after
    // kHome.
    int room = kPieceLength - static_cast<int>(level.carry.size());
    level.carry.clear();
    if (level.ioDone || level.sourceDone()) {
        level.buf[level.end] = '\0';
        return added;
    }
    if (level.lineEnded) {
        level.buf[level.end++] = '\n';
        level.lineEnded = false;
        added = true;
    }
    int count = 0;
    while (count < room) {
        // Plain bytes up to the line end are copied as a run; a carriage
        // return and the read's end go by the byte below.
        if (level.peek() >= 0) {
            const char* from = level.mem ? level.mem : level.io.data() + level.ioPos;
            const size_t available = level.mem ? static_cast<size_t>(level.memEnd - level.mem)
                                               : static_cast<size_t>(level.ioLen - level.ioPos);
            const size_t want = std::min(available, static_cast<size_t>(room - count));
            const void* lf = std::memchr(from, '\n', want);
            size_t n = lf ? static_cast<size_t>(static_cast<const char*>(lf) - from) : want;
            // A carriage return before the line feed stops the run, so that the byte path can
            // decide whether the two form one line end.
            if (const void* cr = std::memchr(from, '\r', n))
                n = static_cast<size_t>(static_cast<const char*>(cr) - from);
            if (n > 0) {
                std::memcpy(level.buf.data() + level.end, from, n);
                level.end += static_cast<int>(n);
                count += static_cast<int>(n);
                // A run that stops at the line end takes the line feed too,
                // as the next turn would, without looking for it again.
                const bool lineFeedNext = lf && static_cast<const char*>(lf) == from + n && count < room;
                const size_t taken = n + (lineFeedNext ? 1 : 0);
                if (level.mem)
                    level.mem += taken;
                else
                    level.ioPos += static_cast<int>(taken);
                if (lineFeedNext) {
                    level.lineEnded = true;
                    break;
                }
                continue;
            }
        }
        int c = level.next();
        if (c == -2) {
            log_.linef("ERROR: Reading file '%s', terminating.", level.path.c_str());
            // What was read up to the error stays in the buffer and is delivered as usual.
            level.closeSource();
            break;
        }
        if (c < 0)
            break;
        if (c == '\n') {
            level.lineEnded = true;
            break;
        }
        // The carriage return is already consumed, so peek sees the byte after it even where a
        // block ended between the two. Alone, it is stored as an ordinary character.
        if (c == '\r' && level.peek() == '\n') {
            level.next();
            level.lineEnded = true;
            break;
        }
        level.buf[level.end++] = static_cast<char>(c);
        ++count;
    }
    if (count == 1 && !level.lineEnded)
        log_.linef("   WARNING - getTag: read single character hex '%X'.",
                   static_cast<unsigned char>(level.buf[level.end - 1]));
    level.buf[level.end] = '\0';
    // A line end read without new characters also counts as progress: its line feed comes with the
    // next call, and false here would make ensureUnread stop early.
    return added || count > 0 || level.lineEnded;
}

// True means that something is unread, not that n characters are: near the end of the input there
// may be fewer. Adding a piece can move the buffer, so callers must take their offsets and views
// afterwards.
bool TagServr::ensureUnread(Level& level, int n) {
    while (level.unread() < n) {
        if (!addPiece(level))
            return level.unread() > 0;
    }
    return true;
}

namespace {

bool endsName(char c) { return c == ' ' || c == '>' || c == '\n'; }

// Whether "</standref>" stands in text, in any case.
bool containsStandrefEnd(std::string_view text) {
    constexpr std::string_view kEnd = "</standref>";
    // Each turn jumps to the next '<'. The end tag has 11 characters, so the search stops where
    // fewer are left, and text[i + 1] is then inside the text.
    for (size_t i = 0; i + kEnd.size() <= text.size(); ++i) {
        // Only a '<' with room for the whole end tag after it can begin one.
        const void* lt = std::memchr(text.data() + i, '<', text.size() - kEnd.size() + 1 - i);
        if (!lt)
            return false;
        i = static_cast<size_t>(static_cast<const char*>(lt) - text.data());
        if (text[i + 1] == '/' && equalNoCase(text.substr(i, kEnd.size()), kEnd))
            return true;
    }
    return false;
}

}  // namespace

// Decides whether '<' opens a tag or is plain text: "a < 5" is text because a blank follows. Where
// the buffer ends too early to tell, the answer is true and nameEnd stays -1, so the caller has to
// load more and ask again.
bool TagServr::isMarkupStart(const Level& level, int at, int* nameEnd) const {
    if (nameEnd)
        *nameEnd = -1;
    if (level.buf[at] != '<')
        return false;
    if (at + 1 >= level.end)
        return true;
    const char c = level.buf[at + 1];
    if (!asciiLetter(c) && c != '/' && c != '!')
        return false;
    int p = at + 1;
    while (p < level.end && !endsName(level.buf[p]))
        ++p;
    // A name cut off by the end of the buffer may still be a tag's.
    if (p >= level.end)
        return true;
    if (nameEnd)
        *nameEnd = p;
    return isMarkupStartEndingAt(level, at, p);
}

bool TagServr::isMarkupStartEndingAt(const Level& level, int at, int nameEnd) const {
    if (level.buf[at] != '<')
        return false;
    // No check against end is needed: a '<' at the end is followed by the closing NUL, which is
    // refused.
    const char c = level.buf[at + 1];
    if (!asciiLetter(c) && c != '/' && c != '!')
        return false;
    // The length includes the slash of an end tag, so such a tag may be one longer: "/standref"
    // counts 9 characters for a name of 8.
    const size_t limit = kMaxNameLength + (c == '/' ? 1 : 0);
    return static_cast<size_t>(nameEnd - (at + 1)) <= limit;
}

// Returns the index of the first possible tag from the given place on, or level.end when there is
// none. A name read to its end is remembered for getTag, which then need not scan it again.
int TagServr::findMarkupStart(Level& level, int from) {
    const char* const base = level.buf.data();
    level.forgetMarkup();
    for (int i = from; i < level.end;) {
        const void* lt = std::memchr(base + i, '<', static_cast<size_t>(level.end - i));
        if (!lt)
            break;
        i = static_cast<int>(static_cast<const char*>(lt) - base);
        int nameEnd = -1;
        if (isMarkupStart(level, i, &nameEnd)) {
            if (nameEnd >= 0) {
                level.knownMarkup = i;
                level.knownNameEnd = nameEnd;
            }
            return i;
        }
        ++i;
    }
    return level.end;
}

// The pending text grows only through here, so it does not exceed its capacity and room cannot
// wrap around. What does not fit is counted, and getTag reports it together with the tag that
// follows.
void TagServr::appendPending(std::string_view text) {
    size_t room = kPendingCapacity - pendingText_.size();
    if (text.size() > room) {
        droppedText_ += static_cast<int>(text.size() - room);
        text = text.substr(0, room);
    }
    pendingText_.append(text);
}

// Joins chunks across line ends. "shall be" followed by "tested" on the next line becomes "shall
// be tested", without a second blank when one is there already. The first text after a tag gets
// the join mark instead, if it starts a line, does not begin with a blank and textOnly is false.
void TagServr::addText(Level& level, int from, int to, bool lineStart, bool textOnly) {
    if (to <= from)
        return;
    std::string_view chunk(level.buf.data() + from, static_cast<size_t>(to - from));
    if (pendingText_.empty()) {
        if (lineStart && !textOnly && chunk.front() != ' ')
            appendPending(std::string_view(&kJoinMark, 1));
    } else if (lineStart && pendingText_.back() != ' ') {
        appendPending(" ");
    }
    appendPending(chunk);
}

// Handles "&name;" at the cursor and returns true when the reference was consumed. On false the
// characters stay where they are and getTag adds them as text.
bool TagServr::readEntityReference(Level& level, int chunkEnd) {
    int semi = -1;
    // The semicolon may stand at most 11 places after the '&', which allows names of 10
    // characters, the length declarations are cut to.
    for (int i = level.cur + 1; i < chunkEnd && i <= level.cur + 11; ++i) {
        if (level.buf[i] == ';') {
            semi = i;
            break;
        }
    }
    if (semi < 0)
        return false;
    std::string name(level.buf.data() + level.cur + 1, static_cast<size_t>(semi - level.cur - 1));
    if (name.size() > 10)
        return false;
    auto it = entityMap_.find(name);
    if (it != entityMap_.end()) {
        log_.linef("Found entity instance '%s', path '%s'.", name.c_str(), it->second.c_str());
        if (!pendingText_.empty() || attrCount_ > 0)
            log_.linef("   WARNING - Push: pending text size=%d, atr size=%d, map_size=%d.",
                       static_cast<int>(pendingText_.size()), attrCount_, entityCount());
        // Moved past the semicolon before the entity opens, so this level goes on behind the
        // reference when the entity ends. If the file cannot be opened, the reference is gone all
        // the same.
        level.cur = semi + 1;
        openEntity(it->second);
        return true;
    }
    // An undeclared name with one of these beginnings is logged and removed. Others, such as
    // "&amp;", remain in the text.
    if (name.rfind("s0", 0) == 0 || name.rfind("s1", 0) == 0) {
        log_.linef("entity instance '%s' NOT FOUND!", name.c_str());
        level.cur = semi + 1;
        return true;
    }
    return false;
}

// Inserts text at an offset between cur and end. When it lands at the cursor it is the next thing
// read, because cur does not move past it. Making room may shift the buffer even when the result
// is false, so callers must not reuse older offsets in either case.
bool TagServr::insertText(Level& level, int at, std::string_view text) {
    int n = static_cast<int>(text.size());
    if (level.end + n > kBufferSize - 1 && level.cur > 0) {
        // Make room: what was read already is not needed any more.
        level.forgetMarkup();
        const int shift = level.cur;
        std::memmove(level.buf.data(), level.buf.data() + shift, static_cast<size_t>(level.unread()));
        level.cur = 0;
        level.end -= shift;
        level.validStart = 0;
        // The parameter follows the shift; the caller's own copy of the offset does not.
        at -= shift;
        level.buf[level.end] = '\0';
    }
    if (level.end + n > kBufferSize - 1)
        return false;
    level.forgetMarkup();
    std::memmove(level.buf.data() + at + n, level.buf.data() + at, static_cast<size_t>(level.end - at));
    std::memcpy(level.buf.data() + at, text.data(), text.size());
    level.end += n;
    level.buf[level.end] = '\0';
    return true;
}

// Puts a standref start tag in front of the first designation between the cursor and markup. True
// means the buffer was changed or cut, so getTag has to search for the markup again. The end tag
// follows later, when readMarkup meets the inserted start tag.
bool TagServr::tagDesignations(Level& level, int markup) {
    // When no end could be put after that designation, tagging it again
    // would read the same text and its new tag without end.
    const bool taggedAtCursor = std::exchange(designationAtCursor_, nullptr) == &level;
    if (!finder_ || level.cur >= level.end)
        return false;
    std::string_view buffer(level.buf.data(), static_cast<size_t>(level.end));
    // The cursor counts as a line start only when a valid line feed stands before it. Otherwise
    // the start of the valid text is used, which lets an acronym there be found without a
    // delimiter.
    const size_t lineStart = (level.cur > level.validStart && buffer[static_cast<size_t>(level.cur) - 1] == '\n')
                                 ? static_cast<size_t>(level.cur)
                                 : static_cast<size_t>(level.validStart);
    const size_t from = static_cast<size_t>(level.cur);
    if (from >= static_cast<size_t>(markup))
        return false;
    // Most text holds no acronym: this part stays small, the rest is apart.
    auto acronym = finder_->findAcronym(buffer, from, static_cast<size_t>(markup), lineStart);
    if (!acronym || acronym->position < from || acronym->position >= static_cast<size_t>(markup))
        return false;
    return tagDesignationsFrom(level, markup, lineStart, taggedAtCursor, *acronym);
}

bool TagServr::tagDesignationsFrom(Level& level, int markup, size_t lineStart, bool taggedAtCursor,
                                   DesignationFinder::Acronym acronym) {
    std::string_view buffer(level.buf.data(), static_cast<size_t>(level.end));
    // A designation already marked (by the document or by an earlier pass)
    // is left alone. Looked for only once an acronym is found: most text
    // has none, and the finder reads without changing anything.
    if (containsStandrefEnd(buffer.substr(static_cast<size_t>(markup))))
        return false;
    for (;;) {
        const size_t at = acronym.position;
        // An acronym at the cursor right after its own inserted tag is passed over; the search
        // goes on behind it.
        if (!taggedAtCursor || at != static_cast<size_t>(level.cur)) {
            // A designation that may go on in the next piece is read again in
            // front of it.
            const size_t tail = buffer.size() - at;
            // Applies when the designation is near the end of the buffer, no tag follows it and
            // the source has more. If a piece ends in "ABC 12" and the next begins "34", the
            // matcher would otherwise see the number cut short. The text before it is delivered
            // first, and the kept part then returns in front of the new piece.
            if (tail <= kCarryLength && markup == level.end && !level.sourceDone()) {
                // Copied before the NUL below overwrites its first character.
                level.carry.assign(buffer.substr(at));
                level.forgetMarkup();
                level.end = static_cast<int>(at);
                level.buf[level.end] = '\0';
                return true;
            }
            int code = 0;
            if (finder_->matchPrefix(code, buffer.substr(at))) {
                std::string& tag = designationTag_;
                tag.clear();
                // A negative delimiter or a blank adds no mark.
                if (acronym.delimiter >= 0 && acronym.delimiter != ' ')
                    tag += kParagraphMark;
                tag += "<standref idref=";
                // The code packs the record in bits 0 to 5, the entry in bits 6 and 7 and the
                // spelling above them. Record 5, entry 2, spelling 1 is 5 + 128 + 256 = 389; 389 &
                // 63 gives 5 back and (389 >> 6) & 3 gives 2.
                tag += text::standardsOrgDisplayName(static_cast<size_t>(code & 63),
                                                     static_cast<size_t>((code >> 6) & 3));
                tag += '>';
                if (insertText(level, static_cast<int>(at), tag)) {
                    // Counts inserted start tags that have not been read yet. By it readMarkup
                    // tells them from those the document wrote.
                    ++openStandrefs_;
                    return true;
                }
                log_.linef("ERROR: Overflow inserting OPENING <standref> tag by %d.",
                           level.end + static_cast<int>(tag.size()) - (kBufferSize - 1));
                return true;  // the buffer may have moved to make room
            }
        }
        // Goes on four characters after the acronym's start. The buffer has not changed on this
        // path, so the view and offsets are still good.
        const size_t from = at + 4;
        if (from >= static_cast<size_t>(markup))
            return false;
        auto next = finder_->findAcronym(buffer, from, static_cast<size_t>(markup), lineStart);
        if (!next || next->position < from || next->position >= static_cast<size_t>(markup))
            return false;
        acronym = *next;
    }
}

// Called when an inserted standref start tag was just read, with the cursor on the designation. It
// works out which organisation and spelling stand there, measures the number and inserts the end
// tag behind it. When no length is found nothing is inserted, and designationAtCursor_ keeps the
// text from being tagged again.
void TagServr::placeStandrefEnd(Level& level, const std::string& idref) {
    if (!finder_)
        return;
    // Must come before the view is taken, because loading more text can move the buffer. Near the
    // end of the input fewer than 100 characters may be there.
    ensureUnread(level, 100);
    std::string_view after(level.buf.data() + level.cur, static_cast<size_t>(level.unread()));
    if (idref.empty())
        return;
    int code = -1;
    for (const OrgEntry& entry : orgEntriesByInitial()[static_cast<unsigned char>(asciiUpper(idref[0]))]) {
        // The first entry in table order whose display name begins the idref and one of whose
        // spellings begins the text is taken.
        if (!startsWithNoCase(idref, entry.display))
            continue;
        for (size_t k = 0; k < entry.spellingCount; ++k) {
            if (startsWithNoCase(after, entry.spellings[k])) {
                code = static_cast<int>(entry.record | (entry.entry << 6) | (k << 8));
                break;
            }
        }
        if (code >= 0)
            break;
    }
    if (code < 0 || after.empty())
        return;
    size_t length = finder_->matchBody(code, after);
    if (length > 0)
        finder_->trimEnd(after, length);
    // A length beyond the unread text would put the end tag outside the buffer's contents.
    if (length == 0 || length > after.size())
        return;
    if (!insertText(level, level.cur + static_cast<int>(length), "</standref>"))
        log_.linef("ERROR: Overflow inserting CLOSING </standref> tag by %d.", level.end + 11 - (kBufferSize - 1));
}

// Pairs beyond the limit are dropped and over-long names or values are cut, with a warning in
// either case, so the tag itself is still delivered.
void TagServr::addAttribute(std::string_view name, std::string_view value) {
    if (attrCount_ >= kMaxAttributes) {
        log_.linef("WARNING: More than %d attributes in a tag, '%.*s' dropped.", kMaxAttributes,
                   static_cast<int>(std::min<size_t>(name.size(), 40)), name.data());
        return;
    }
    if (name.size() > kMaxAttrText) {
        log_.linef("WARNING: Attribute name '%.*s' cut to %zu characters.", static_cast<int>(name.size()),
                   name.data(), kMaxAttrText);
        name = name.substr(0, kMaxAttrText);
    }
    if (value.size() > kMaxAttrText) {
        log_.linef("WARNING: Value of attribute '%.*s' cut to %zu characters.", static_cast<int>(name.size()),
                   name.data(), kMaxAttrText);
        value = value.substr(0, kMaxAttrText);
    }
    attrNames_[attrCount_].assign(name);
    attrValues_[attrCount_].assign(value);
    ++attrCount_;
}

// Reads name=value pairs, with blanks allowed around the '='. The first word that has no '=' ends
// the reading: in a=1 b c=2 only the pair for a is added.
void TagServr::parseAttributes(std::string_view text) {
    size_t i = 0;
    auto skipBlanks = [&] {
        while (i < text.size() && isBlankOrLineFeed(text[i]))
            ++i;
    };
    for (;;) {
        skipBlanks();
        if (i >= text.size())
            return;
        size_t nameStart = i;
        while (i < text.size() && text[i] != '=' && !isBlankOrLineFeed(text[i]))
            ++i;
        std::string_view name = text.substr(nameStart, i - nameStart);
        skipBlanks();
        if (i >= text.size() || text[i] != '=')
            return;
        ++i;
        skipBlanks();
        if (i < text.size() && text[i] == '"') {
            ++i;
            // Without a closing quote the value takes the rest of the tag.
            const size_t close = std::min(text.find('"', i), text.size());
            std::string_view quoted = text.substr(i, close - i);
            i = close < text.size() ? close + 1 : close;
            if (quoted.find('\n') == std::string_view::npos) {
                addAttribute(name, quoted);
            } else {
                // Line ends inside a quoted value are dropped.
                std::string value;
                for (char c : quoted)
                    if (c != '\n')
                        value += c;
                addAttribute(name, value);
            }
        } else {
            // An unquoted value runs to the next blank or line end. One that is missing at the end
            // of the tag is added as an empty value.
            const size_t valueStart = i;
            while (i < text.size() && !isBlankOrLineFeed(text[i]))
                ++i;
            addAttribute(name, text.substr(valueStart, i - valueStart));
        }
    }
}

// Reads the text after "!ENTITY" as a name, a keyword and, for SYSTEM, a path on the first line.
// When name, keyword or path is missing, the first line is passed over, the following lines are
// read as attributes and nothing is declared.
void TagServr::readEntityDeclaration(std::string_view text) {
    size_t lineEnd = text.find('\n');
    std::string_view line = text.substr(0, lineEnd);
    std::string_view continuation = lineEnd == std::string_view::npos ? std::string_view{} : text.substr(lineEnd + 1);
    size_t i = 0;
    // Words end at blanks, even between quotes, so a path is taken up to its first blank.
    auto word = [&] {
        while (i < line.size() && line[i] == ' ')
            ++i;
        size_t s = i;
        while (i < line.size() && line[i] != ' ')
            ++i;
        return line.substr(s, i - s);
    };
    std::string_view name = word();
    std::string_view keyword = word();
    if (name.empty() || keyword.empty()) {
        parseAttributes(continuation);
        return;
    }
    // readEntityReference looks no further than 10 characters, so a longer key could not be found.
    if (name.size() > 10) {
        log_.linef("WARNING: Entity name '%.*s' cut to 10 characters.", static_cast<int>(name.size()), name.data());
        name = name.substr(0, 10);
    }
    if (keyword.size() > 20)
        keyword = keyword.substr(0, 20);
    std::string path;
    if (keyword == "SYSTEM") {
        std::string_view p = word();
        if (p.empty()) {
            parseAttributes(continuation);
            return;
        }
        if (!p.empty() && p.front() == '"')
            p.remove_prefix(1);
        if (!p.empty() && p.back() == '"')
            p.remove_suffix(1);
        if (p.size() > 64) {
            log_.linef("ERROR: Path of entity '%.*s' longer than 64 characters, not declared.",
                       static_cast<int>(name.size()), name.data());
            return;
        }
        path = std::string(p);
    }
    // A later declaration of the same name replaces the earlier one. With a keyword other than
    // SYSTEM the path is empty, and openEntity refuses such an entity when it is used.
    entityMap_[std::string(name)] = path;
}

// Reads the tag at the cursor into item, name and the attribute list, and leaves the cursor behind
// it. Returns 1 for a tag or comment, 0 when an over-long tag was put into the pending text
// instead. closeAt is the index of the '>' if it directly follows the name, else -1.
int TagServr::readMarkup(Level& level, TagItem& item, std::string& name, bool atLineStart, int closeAt) {
    ++level.cur;  // '<'
    std::string_view t;
    // A tag that closes within the buffer is read where it stands; a '['
    // matters only in a declaration ('!'). The view stays valid until the
    // buffer changes (placeStandrefEnd), and is not used after that.
    const char* const start = level.buf.data() + level.cur;
    const char* close = closeAt >= 0 ? level.buf.data() + closeAt
                                     : static_cast<const char*>(std::memchr(start, '>', static_cast<size_t>(level.unread())));
    // A '[' in a declaration has to be seen before the '>' after it: it may open the document
    // type's subset, whose own declarations contain further '>' characters.
    if (close && (start[0] != '!' || !std::memchr(start, '[', static_cast<size_t>(close - start)))) {
        t = std::string_view(start, static_cast<size_t>(close - start));
        level.cur += static_cast<int>(t.size()) + 1;
    } else {
        std::string& text = markupText_;
        text.clear();
        bool closed = false;
        // A comment is skipped to its '>' whatever its length: past the
        // tag's length limit its text is no longer kept.
        bool longComment = false;
        for (;;) {
            // Further pieces may move the buffer, which is why the text is collected in a separate
            // string here.
            if (level.cur >= level.end && !ensureUnread(level, 1))
                break;
            // The run up to the next '>' or '[' is taken at once, never past the
            // tag's length limit.
            const char* run = level.buf.data() + level.cur;
            const size_t available = static_cast<size_t>(level.end - level.cur);
            size_t n = 0;
            while (n < available && run[n] != '>' && run[n] != '[')
                ++n;
            if (n > 0) {
                if (!longComment) {
                    // One character above the limit is let in, so that the length check at the end
                    // of the turn notices the excess.
                    n = std::min(n, kMaxTagText + 1 - text.size());
                    text.append(run, n);
                }
                level.cur += static_cast<int>(n);
            } else {
                const char c = level.buf[level.cur++];
                if (c == '>') {
                    closed = true;
                    break;
                }
                if (!longComment && startsWithNoCase(text, "!DOCTYPE")) {
                    // The declaration is treated as closed at the '['. What follows is read as
                    // ordinary tags until getTag meets the ']'.
                    inSubset_ = true;
                    closed = true;
                    break;
                }
                if (!longComment)
                    text += c;
            }
            if (text.size() > kMaxTagText && (text.starts_with("!--") || text.starts_with("\n!--"))) {
                longComment = true;
                text.resize(kMaxTagText);
            } else if (text.size() > kMaxTagText) {
                log_.linef("WARNING: Tag '%.40s' not closed within %zu characters; read as text.", text.c_str(),
                           kMaxTagText);
                // The cursor already stands behind this part, so reading goes on after it. Line
                // feeds become blanks, since they would otherwise enter the pending text, where
                // getTag keeps line ends as single blanks.
                std::replace(text.begin(), text.end(), '\n', ' ');
                appendPending("<");
                appendPending(text);
                return 0;
            }
        }
        if (!closed)
            log_.linef("WARNING: Input ends inside tag '%.40s'.", text.c_str());
        t = text;
    }

    if (!t.empty() && t.front() == '\n')
        t.remove_prefix(1);
    // A line feed may also follow the slash: "</" with "sect>" on the next line is read as the end
    // of sect.
    if (!t.empty() && t.front() == '/') {
        item.state = TagItem::End;
        t.remove_prefix(1);
        if (!t.empty() && t.front() == '\n')
            t.remove_prefix(1);
    } else if (t.substr(0, 3) == "!--") {
        item.state = TagItem::Comment;
    } else {
        item.state = TagItem::Start;
    }
    size_t nameEnd = 0;
    while (nameEnd < t.size() && !isBlankOrLineFeed(t[nameEnd]))
        ++nameEnd;
    std::string_view rest = t.substr(nameEnd);
    if (item.state == TagItem::Comment) {
        // A comment that holds a blank or line end gets an empty name; one without gets its first
        // characters as its name. Attributes are not read from it.
        name = nameEnd < t.size() ? std::string() : std::string(t.substr(0, kMaxNameLength));
        return 1;
    }
    name.assign(t.substr(0, std::min(nameEnd, kMaxNameLength)));
    // The names read apart are told by their first byte before they are compared.
    const char initial = name.empty() ? '\0' : asciiUpper(name[0]);
    if (initial == '!' && equalNoCase(name, "!ENTITY")) {
        readEntityDeclaration(rest);
    } else if (initial == '!' && equalNoCase(name, "!DOCTYPE")) {
        // The document type name and its external identifier are not used.
    } else if (!rest.empty()) {
        parseAttributes(rest);
    }

    const bool standref = initial == 'S' && equalNoCase(name, "standref");
    if (standref && item.state == TagItem::End) {
        manualStandref_ = 0;
    } else if (standref && item.state == TagItem::Start) {
        // A standref without attributes was set by hand. The flag stops getTag from tagging
        // designations until the standref end tag, and the added idref gives the element a value
        // like the tagged ones have.
        if (attrCount_ == 0) {
            manualStandref_ = 1;
            // Looks at the text already loaded and serves the log line alone.
            std::string_view ahead(level.buf.data() + level.cur, static_cast<size_t>(level.unread()));
            size_t close = findNoCase(ahead, "</standref>");
            if (close != std::string_view::npos)
                log_.linef("   Note - getTag: found manual <standref> '%.*s'.", static_cast<int>(close), ahead.data());
            else
                log("   Note - getTag: found manually edited standard number.");
            addAttribute("idref", "OTHR");
        } else if (openStandrefs_ > 0) {
            std::string idref;
            for (int i = 0; i < attrCount_; ++i) {
                if (equalNoCase(attrNames_[i], "idref")) {
                    idref = attrValues_[i];
                    break;
                }
            }
            placeStandrefEnd(level, idref);
            --openStandrefs_;
            // Tells the next tagDesignations call on this level that the acronym at the cursor has
            // its start tag.
            designationAtCursor_ = &level;
        } else {
            // The document marked this designation itself: its text is not
            // tagged again, wherever the piece read so far happens to end.
            // The mark ends with its end tag, or where an element ends when
            // the document left it open.
            manualStandref_ = kMarkedUntilEndTag;
        }
    } else if (item.state == TagItem::End && manualStandref_ == kMarkedUntilEndTag) {
        // In this state an end tag of another element ends the mark too, unlike the hand-set one,
        // which waits for the standref end tag.
        manualStandref_ = 0;
    }
    // An empty element at a line start gets the same treatment as text there: a join mark, or a
    // blank after text that is already pending.
    if (item.state == TagItem::Start && atLineStart && initial == 'E' && equalNoCase(name, "empty")) {
        if (pendingText_.empty())
            appendPending(std::string_view(&kJoinMark, 1));
        else if (pendingText_.back() != ' ')
            appendPending(" ");
    }
    return 1;
}

// Reads up to and including the next tag. Returns 1 with the tag in item and name, its attributes
// in the attribute list and the text before it pending; returns 0 at the end of the input. These
// results last until the next call, which clears them first.
int TagServr::getTag(TagItem& item, std::string& name) {
    pendingText_.clear();
    droppedText_ = 0;
    attrCount_ = 0;
    name.clear();
    item.state = TagItem::Start;
    bool textOnly = false;
    bool lineStart = false;
    auto finish = [&](int result) {
        if (droppedText_ > 0)
            log_.linef("WARNING: Text before tag '%s' longer than %d characters, %d characters dropped.",
                       name.c_str(), kPendingCapacity, droppedText_);
        return result;
    };
    // The top level is fetched anew in each turn, because an entity reference pushes a level and
    // the end of an entity file pops one.
    for (;;) {
        Level* level = top();
        if (!level)
            return 0;
        Level& L = *level;
        if (L.unread() < 10) {
            ensureUnread(L, 10);
            if (L.unread() == 0) {
                if (levelCount_ > 1) {
                    popLevel();
                    continue;
                }
                levels_[0].reset();
                levelCount_ = 0;
                log_.setDepth(0);
                // Text after the last tag is handed over with an end tag of
                // no name, so the element it belongs to keeps it.
                bool hasText = std::any_of(pendingText_.begin(), pendingText_.end(),
                                           [](char c) { return c != ' ' && c != kJoinMark; });
                // The levels are gone by now, so the call after this one returns 0.
                if (hasText && !endDelivered_) {
                    endDelivered_ = true;
                    log("WARNING: Input ends with text after the last tag; the text is kept.");
                    item.state = TagItem::End;
                    name.clear();
                    return finish(1);
                }
                return finish(0);
            }
        }
        char c = L.buf[L.cur];
        // Line feeds do not enter the text themselves. The flag lets addText place one blank or
        // join mark, however many empty lines there were.
        if (c == '\n') {
            ++L.cur;
            lineStart = true;
            continue;
        }
        // Outside the subset a ']' is ordinary text.
        if (inSubset_ && c == ']') {
            inSubset_ = false;
            // The declaration's close: "]" up to ">" (never more than a tag's length).
            int skipped = 0;
            while (skipped < static_cast<int>(kMaxTagText)) {
                if (L.cur >= L.end && !ensureUnread(L, 1))
                    break;
                ++skipped;
                if (L.buf[L.cur++] == '>')
                    break;
            }
            if (skipped >= static_cast<int>(kMaxTagText))
                log_.line("WARNING: Document type declaration not closed; reading goes on.");
            lineStart = false;
            continue;
        }
        if (c == '<') {
            // A name cut off by the end of the piece is completed first, so the
            // decision does not depend on where the piece ended.
            int p = L.cur + 1;
            if (L.cur == L.knownMarkup) {
                // The search for the markup read this name already.
                p = L.knownNameEnd;
            } else {
                while (p < L.end && !endsName(L.buf[p]))
                    ++p;
            }
            bool markupStart = false;
            int closeAt = -1;
            if (p >= L.end) {
                // Asks for enough to hold a name of full length, and the test after it runs on the
                // cursor as it stands then, since the buffer may have moved. closeAt stays -1 and
                // readMarkup looks for the '>' itself.
                ensureUnread(L, L.unread() + static_cast<int>(kMaxNameLength) + 3);
                markupStart = isMarkupStart(L, L.cur);
            } else {
                markupStart = isMarkupStartEndingAt(L, L.cur, p);
                if (L.buf[p] == '>')
                    closeAt = p;
            }
            if (markupStart) {
                if (readMarkup(L, item, name, lineStart, closeAt) == 1)
                    return finish(1);
                // The over-long tag is now pending text, and the loop goes on to the tag after it.
                attrCount_ = 0;
                lineStart = false;
                continue;
            }
        }
        // A '<' at the cursor was just refused as markup, so the search starts behind it and the
        // character is taken as text.
        int markup = findMarkupStart(L, L.cur + (c == '<' ? 1 : 0));
        if (!manualStandref_ && finder_ && tagDesignations(L, markup))
            markup = findMarkupStart(L, L.cur);
        // Reached when the whole rest of the buffer was carried over to the next piece.
        if (L.cur >= L.end)
            continue;
        // A chunk ends at the next tag or line feed, whichever comes first, so the line feed is
        // handled at the head of the loop.
        int chunkEnd = markup;
        if (markup > L.cur) {
            if (const void* lf = std::memchr(L.buf.data() + L.cur, '\n', static_cast<size_t>(markup - L.cur)))
                chunkEnd = static_cast<int>(static_cast<const char*>(lf) - L.buf.data());
        }
        if (chunkEnd == L.cur) {
            // The tagger put a tag at the cursor.
            continue;
        }
        // A reference is recognised where a chunk begins, such as after a tag or at a line start.
        // An '&' further inside a chunk stays text.
        if (!textOnly && L.buf[L.cur] == '&' && readEntityReference(L, chunkEnd)) {
            lineStart = false;
            continue;
        }
        addText(L, L.cur, chunkEnd, lineStart, textOnly);
        L.cur = chunkEnd;
        lineStart = false;
        // markup is the first markup start from the cursor on, so from
        // chunkEnd on too.
        textOnly = markup == L.end;
    }
}

// Looks for the first element of that name in the first n bytes of the input, apart from the tag
// reading. The start tag must have no attributes. Without an end tag in that range the text runs
// to the range's end.
bool TagServr::findElementText(std::string_view elementName, int n, std::string& text) {
    text.clear();
    if (n < 1 || levelCount_ == 0 || !levels_[0])
        return false;
    // Caps the buffer at 1 MiB, whatever the caller asks for.
    n = std::min(n, 1 << 20);
    std::string head;
    const Level& first = *levels_[0];
    if (first.fd >= 0) {
        head.resize(static_cast<size_t>(n));
        // From where the reading began: a read at an offset looks in the
        // section found there, not in the file's first one.
        ssize_t got = ::pread(first.fd, head.data(), head.size(), static_cast<off_t>(fileStart_));
        // A short read shrinks the buffer to what came; a failed one leaves it empty, and the
        // element is then not found. pread leaves the file position alone, so tag reading is not
        // disturbed.
        head.resize(got > 0 ? static_cast<size_t>(got) : 0);
    } else if (memoryText_) {
        head.assign(memoryText_, static_cast<size_t>(std::min(n, memoryLength_)));
    } else {
        return false;
    }
    std::string open(1, '<');
    open.append(elementName).push_back('>');
    std::string close("</", 2);
    close.append(elementName).push_back('>');
    size_t at = findNoCase(head, open);
    if (at == std::string::npos)
        return false;
    at += open.size();
    size_t stop = findNoCase(head, close, at);
    text.assign(head, at, stop == std::string::npos ? std::string::npos : stop - at);
    return true;
}

}  // namespace orvalin::sgml
