// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The reader of section text in the line format.
//
// A text is OEM bytes with an explicit length (NULs are ordinary bytes). It
// is a sequence of lines: one code byte (0 for column 1, 1 to 11 for a tab
// column of the text layout), at most 160 text bytes, and a line end (LF or
// CR LF; the last line may lack it). A line may be followed by an attribute
// line whose first byte, its lead, is 64 to 127 ("@" for column 1, "A" to "K"
// for the column of code 1 to 11); its characters mark bold ("*"), underline
// ("_") or both ("%") under the text line's characters in the same column.
//
// A KRVParser is made for one text, which it does not own and which must
// outlive it. readLine() serves every line of the text in order into line(),
// then one final empty line (code 0, empty text, not counted), then nothing.
// endState() is reading (0) while lines of the text are served,
// finalLineServed (1) while the final empty line is current, finished (2)
// after that. Every read stays inside the text: a line longer than 160 bytes
// keeps its first 160 bytes and the next line begins after its real line
// end; a code byte or lead without a tab column of its own is placed at the
// last column. Any byte sequence reads as lines; there is no failure other
// than having no text.
//
// Consumers that read one line too many push it back (pushBack()), and take
// lines with takeNextLine(), which serves a pushed-back line again. Readers
// of titles may save a rewind mark at the current line and later go back to
// it (saveRewindMark(), rewindToMark()).

#include "sectiontext/lineformat/KRVLine.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace orvalin::text {

class KRVParser {
public:
    // The most text bytes a line keeps (code byte and line end not counted).
    static constexpr std::size_t maxLineText = 160;

    enum EndState : int { reading = 0, finalLineServed = 1, finished = 2 };

    // A reader without text, for the given text layout (a layout outside 0 to
    // 2 is read as layout 2).
    explicit KRVParser(int layout = 0);
    virtual ~KRVParser() = default;
    KRVParser(const KRVParser&) = delete;
    KRVParser& operator=(const KRVParser&) = delete;

    // Gives the reader its text and puts the cursor at the text's start. The
    // line count and end state are kept: a reader is given one text in its life.
    // A null text (a default string_view, or a null pointer) leaves the reader
    // without text; an empty text that is not null reads as the final line only.
    void setBuffer(std::string_view text);
    void setBuffer(const char* text, std::size_t length) { setBuffer(std::string_view(text, length)); }
    // Begins another text as a reader newly made for it (in the same
    // layout) would, keeping only the room its line strings have: a reader
    // of many texts in turn then makes its lines once.
    void restart(std::string_view text);
    bool hasBuffer() const { return hasBuffer_; }
    std::string_view buffer() const { return text_; }

    // Reads the next line into line(); 1 when a line was read, 0 when there is
    // none (no text, or the final empty line was already served).
    int readLine();

    // The next line for a consumer: the pushed-back line when there is one
    // (the pending flag is cleared), else readLine(). False when there is none.
    bool takeNextLine();
    // Makes the current line pending, its used marks cleared, so that the next
    // takeNextLine() serves it again.
    void pushBack();
    bool pending() const { return pending_; }
    void setPending(bool pending) { pending_ = pending; }

    // Saves the current line's start and the line count before it.
    void saveRewindMark();
    bool hasRewindMark() const { return rewindMark_.has_value(); }
    // Moves the cursor back to the mark, restores the line count, sets the end
    // state to reading, drops any pushed-back line and clears the mark; the
    // next read serves the marked line again. False when no mark is set.
    bool rewindToMark();
    void clearRewindMark() { rewindMark_.reset(); }

    int layout() const { return layout_; }
    void setLayout(int layout);
    // First tab column of the layout (22 in layout 0, 5 otherwise).
    int firstColumn() const;

    const KRVLine& line() const { return line_; }
    KRVLine& line() { return line_; }

    // Physical lines read (text and attribute lines); the final empty line is not counted.
    int lineCount() const { return lineCount_; }
    int endState() const { return endState_; }
    // Offsets in the text: the next byte to read, and the current line's code byte.
    std::size_t cursor() const { return cursor_; }
    std::size_t lineStart() const { return lineStart_; }

private:
    struct Extent {
        std::size_t textLength;  // at most maxLineText
        std::size_t next;        // offset after the line end (or the text's end)
    };
    Extent measure(std::size_t from) const;
    std::string_view lineText(std::size_t from, const Extent& extent) const;

    std::string_view text_;
    bool hasBuffer_ = false;
    int layout_ = 0;
    bool pending_ = false;
    std::size_t cursor_ = 0;
    std::size_t lineStart_ = 0;
    std::optional<std::size_t> rewindMark_;
    KRVLine line_;
    int lineCount_ = 0;
    int lineCountBeforeLine_ = 0;
    int savedLineCount_ = 0;
    int endState_ = reading;
};

}  // namespace orvalin::text
