// SPDX-License-Identifier: GPL-3.0-or-later
#include "sgml/OutputWriters.h"

#include "platform/FileResult.h"
#include "platform/FileSystem.h"
#include "platform/TempFiles.h"
#include "platform/TextViewer.h"
#include "sectiontext/FormatConstants.h"

#include <cxxabi.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <vector>

namespace orvalin::sgml {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr char kEmphasisOn = '}';
constexpr char kEmphasisOff = '{';
constexpr char kUnderlineLead = '@';

// The indent code of a line with n leading blanks, and the blanks it stands for.
struct Indent {
    int code;
    std::size_t skip;
};

// Four cells read as one word: the characters in the low byte of each 16-bit
// lane, the attributes in the high byte (cells are two bytes, little endian).
static_assert(sizeof(Cell) == 2 && offsetof(Cell, ch) == 0);
static_assert(std::endian::native == std::endian::little, "cells are read four at a time as little-endian words");
constexpr std::uint64_t kFour = 0x0001000100010001ULL;       // 1 in each lane's low byte
constexpr std::uint64_t kCharBytes = 0x00FF00FF00FF00FFULL;

std::uint64_t fourCells(const Cell* cells) {
    std::uint64_t word;
    std::memcpy(&word, cells, sizeof word);
    return word;
}

// Whether one of the four characters is NUL (a lane of 0 borrows into its high bit).
bool hasNulCharacter(std::uint64_t four) {
    const std::uint64_t chars = four & kCharBytes;
    return ((chars - kFour) & ~chars & (kFour << 15)) != 0;
}

// Whether none of four cells has a NUL character and each has the attribute
// 0x10 (plain text) or 0x70 (layout blank): 0x10 with bits 5 and 6 both
// clear or both set.
bool plainCells(std::uint64_t four) {
    constexpr std::uint64_t fixedBits = kFour * 0x9F00;  // bits 7, 4 and 3-0 of every attribute: 0x10
    constexpr std::uint64_t bit5 = kFour * 0x2000;
    return (four & fixedBits) == kFour * 0x1000 && (((four >> 1) ^ four) & bit5) == 0 && !hasNulCharacter(four);
}

// The same for eight cells at once, as eight 16-bit lanes of a vector.
bool plainCells(const Cell* cells) {
    using Lanes = std::uint16_t __attribute__((vector_size(16)));
    Lanes eight;
    std::memcpy(&eight, cells, sizeof eight);
    const Lanes chars = eight & 0x00FF;
    const Lanes attrs = eight & 0xFF00;
    const auto other = (chars == 0) | ((attrs != 0x1000) & (attrs != 0x7000));
    std::uint64_t halves[2];
    std::memcpy(halves, &other, sizeof halves);
    return (halves[0] | halves[1]) == 0;
}

// Whether eight cells all have the attribute 0x80 (underlined, nothing
// else) and none a NUL character.
bool underlinedCells(const Cell* cells) {
    using Lanes = std::uint16_t __attribute__((vector_size(16)));
    Lanes eight;
    std::memcpy(&eight, cells, sizeof eight);
    const auto other = ((eight & 0x00FF) == 0) | ((eight & 0xFF00) != (attrUnderline << 8));
    std::uint64_t halves[2];
    std::memcpy(halves, &other, sizeof halves);
    return (halves[0] | halves[1]) == 0;
}

Indent indentFor(int n) {
    if (n < 21)
        return {0, 0};
    const int code = std::min((n - 16) / 5, 9);
    return {code, static_cast<std::size_t>(5 * code + 16)};
}

}  // namespace

bool isEmphasisAttribute(std::uint8_t attribute) {
    const std::uint8_t value = attribute & 0x7F;
    return (value & (attrEmphasis1 | attrEmphasis2)) != 0 && value != attrHeaderPending && value != attrLayoutBlank;
}

std::string classNameOf(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     std::free);
    std::string name = status == 0 && demangled ? demangled.get() : type.name();
    if (const std::size_t template_ = name.find('<'); template_ != std::string::npos)
        name.resize(template_);
    if (const std::size_t scope = name.rfind("::"); scope != std::string::npos)
        name.erase(0, scope + 2);
    if (name.size() > 24)
        name.resize(24);
    return name;
}

// ---------------------------------------------------------------------------

void MemoryOutput::set(std::string* target, std::size_t limit) {
    target_ = target;
    limit_ = limit;
    overflowed_ = false;
}

void MemoryOutput::reset() { set(nullptr); }

bool MemoryOutput::append(std::string_view bytes) {
    if (!target_)
        return false;
    const std::size_t room = limit_ > target_->size() ? limit_ - target_->size() : 0;
    if (bytes.size() > room) {
        target_->append(bytes.substr(0, room));
        overflowed_ = true;
        return false;
    }
    target_->append(bytes);
    return true;
}

// ---------------------------------------------------------------------------

OutputWriters::OutputWriters() : editorText_(*this), trace_(*this), labelled_(*this) {}

OutputWriters::~OutputWriters() {
    discardLabelledFile();
    closeTraceFile();
}

void OutputWriters::resetEditorTextWriter() {
    groupOpen_ = false;
    groupPrefix_.clear();
}

int OutputWriters::EditorText::write(int code, const Cell* cells, int start, int count, int flag) {
    if (code >= queryFirst)
        return code == editorTextLetter;
    if (!owner.memory_.isSet())
        return 1;
    if (cells && count > 0 && start >= 0)
        owner.emitEditorLine(cells + start, count, flag);
    else
        owner.emitEditorLine(nullptr, 0, flag);
    return 1;
}

// One scan of the cells finds what the line needs; the text is then copied
// straight from the cells into one output buffer.
void OutputWriters::emitEditorLine(const Cell* cells, int count, int flag) {
    const int n = cells ? std::max(count, 0) : 0;
    if (n == 0) {
        // An empty line (the many blank lines between paragraphs): an owed
        // line end closed first, then code 0 and the line end.
        static constexpr char closedThenEmpty[] = {kEmphasisOff, '\r', '\n', '\0', '\r', '\n'};
        const bool owed = groupOpen_;
        if (owed)
            resetEditorTextWriter();
        memory_.append(owed ? std::string_view(closedThenEmpty, 6) : std::string_view(closedThenEmpty + 3, 3));
        return;
    }

    // The characters end at a NUL character (the ruler line ends so). Only
    // cells before the first NUL attribute may be underlined: they are shown
    // as '_' in an underline line and lose the bit. Emphasis is looked for in
    // the text that stays.
    int end = n;
    int zeroAttr = n;
    int firstUnder = -1;
    int lastUnder = -1;
    int lastEmphasis = -1;
    for (int i = 0; i < n; ++i) {
        // Cells of plain text and margins need nothing, and runs of
        // underlined cells (header lines) only mark the underline: take them
        // eight (or four) at a time.
        for (;;) {
            const int from = i;
            while (i + 8 <= n && plainCells(cells + i))
                i += 8;
            while (zeroAttr == n && i + 8 <= n && underlinedCells(cells + i)) {
                if (firstUnder < 0)
                    firstUnder = i;
                lastUnder = i + 7;
                i += 8;
            }
            if (i == from)
                break;
        }
        while (i + 4 <= n && plainCells(fourCells(cells + i)))
            i += 4;
        if (i >= n)
            break;
        const Cell cell = cells[i];
        if (cell.ch == 0) {
            end = i;
            break;
        }
        if (cell.attr == 0 && zeroAttr == n)
            zeroAttr = i;
        if (zeroAttr == n && (cell.attr & attrUnderline)) {
            if (firstUnder < 0)
                firstUnder = i;
            lastUnder = i;
        }
        if (isEmphasisAttribute(cell.attr))
            lastEmphasis = i;
    }
    for (int i = end; i < n && zeroAttr == n; ++i) {
        if (cells[i].attr == 0)
            zeroAttr = i;
        else if (cells[i].attr & attrUnderline) {
            if (firstUnder < 0)
                firstUnder = i;
            lastUnder = i;
        }
    }
    while (end > 0 && cells[end - 1].ch == paragraphMark)
        --end;
    const bool underlined = firstUnder >= 0;
    // Emphasis on a dropped paragraph mark does not count.
    if (lastEmphasis >= end) {
        lastEmphasis = -1;
        for (int i = 0; i < end; ++i)
            if (isEmphasisAttribute(cells[i].attr))
                lastEmphasis = i;
    }
    // Underline bits stripped, as the runs of equal attributes see them.
    auto attrAt = [&](int i) -> std::uint8_t {
        const std::uint8_t a = cells[i].attr;
        return i < zeroAttr ? static_cast<std::uint8_t>(a & ~attrUnderline) : a;
    };

    // Worst case: every cell a run of its own with a mark before it, the
    // held-back text, the underline line and the line ends.
    const std::size_t room = 3 * static_cast<std::size_t>(n) + groupPrefix_.size() + 16;
    if (lineOut_.size() < room)
        lineOut_.resize(room);
    char* const first = lineOut_.data();
    char* o = first;
    auto put = [&o](char ch) { *o++ = ch; };
    auto putCrLf = [&o] {
        *o++ = '\r';
        *o++ = '\n';
    };
    auto putCells = [&o, cells](int from, int to) {
        for (int i = from; i < to; ++i)
            *o++ = static_cast<char>(cells[i].ch);
    };

    if (lastEmphasis < 0) {
        if (groupOpen_) {
            put(kEmphasisOff);
            putCrLf();
            resetEditorTextWriter();
        }
        int blanks = 0;
        while (blanks + 4 <= end && (fourCells(cells + blanks) & kCharBytes) == kFour * blankChar)
            blanks += 4;
        while (blanks < end && cells[blanks].ch == ' ')
            ++blanks;
        const Indent indent = indentFor(blanks);
        put(static_cast<char>(indent.code));
        putCells(static_cast<int>(indent.skip), end);
        putCrLf();
        if (underlined && end > static_cast<int>(indent.skip)) {
            // The underline line is blank but for the underlined cells, up to the last.
            const Indent under = indentFor(firstUnder);
            put(static_cast<char>(kUnderlineLead + under.code));
            for (int i = static_cast<int>(under.skip); i <= lastUnder; ++i)
                put(i < zeroAttr && (cells[i].attr & attrUnderline) ? '_' : ' ');
            putCrLf();
        }
        memory_.append(std::string_view(first, static_cast<std::size_t>(o - first)));
        return;
    }

    // Runs of equal attributes; the line starts with code byte 0 so that the
    // line reader takes it as text, whatever its first character.
    if (!groupOpen_)
        put('\0');
    bool inEmphasis = false;
    for (int i = 0; i < end;) {
        const std::uint8_t a = attrAt(i);
        int j = i + 1;
        while (j < end && attrAt(j) == a)
            ++j;
        if (isEmphasisAttribute(a)) {
            if (groupOpen_) {
                // The owed line ends here; its emphasis goes on in this one.
                putCrLf();
                put('\0');
                o = std::copy(groupPrefix_.begin(), groupPrefix_.end(), o);
                resetEditorTextWriter();
            } else if (!inEmphasis) {
                put(kEmphasisOn);
            }
            putCells(i, j);
            inEmphasis = true;
        } else if (groupOpen_) {
            for (int k = i; k < j; ++k)  // held back until the emphasis goes on
                groupPrefix_ += static_cast<char>(cells[k].ch);
        } else {
            if (inEmphasis) {
                put(kEmphasisOff);
                inEmphasis = false;
            }
            putCells(i, j);
        }
        i = j;
    }
    if (inEmphasis && flag == 1) {
        put(kEmphasisOff);
        putCrLf();
    } else if (inEmphasis) {
        groupOpen_ = true;
    } else {
        putCrLf();
    }
    memory_.append(std::string_view(first, static_cast<std::size_t>(o - first)));
}

// ---------------------------------------------------------------------------

int OutputWriters::Trace::write(int code, const Cell* cells, int start, int count, int) {
    if (code >= queryFirst)
        return code == traceLetter;
    std::string line = cells && start >= 0 ? cellsToString(cells + start, count) : std::string();
    if (const std::size_t nul = line.find('\0'); nul != std::string::npos)
        line.resize(nul);
    if (owner.traceFileOpen()) {
        line += '\n';
        owner.writeTrace(line);
    }
    return 1;
}

bool OutputWriters::openTraceFile(const std::string& path, bool append) {
    closeTraceFile();
    return traceFile_.open(path, append ? platform::BinaryFile::Mode::Create
                                        : platform::BinaryFile::Mode::CreateTruncate) == platform::kFileOk;
}

void OutputWriters::closeTraceFile() { traceFile_.close(); }

void OutputWriters::writeTrace(std::string_view text) {
    if (traceFile_.isOpen() && traceFile_.append(text.data(), text.size()) != platform::kFileOk)
        traceFile_.close();  // a trace that cannot be written is given up
}

// ---------------------------------------------------------------------------

void OutputWriters::Labelled::write(const ParaKindRecord* kind, const char* text, int endOfLine) {
    OutputWriters& w = owner;
    if (kind && (!w.lineOpen_ || kind->kind != 0)) {
        const bool known = kind->kind >= 0 && static_cast<std::size_t>(kind->kind) < text::lineTagNames.size();
        const std::string_view label = known ? text::lineTagNames[static_cast<std::size_t>(kind->kind)]
                                             : std::string_view("          ");
        w.writeLabelled("[");
        w.writeLabelled(label);
        w.writeLabelled("]");
        w.lineOpen_ = true;
        if (endOfLine == 0 && text) {
            // The text is a second label, cut or padded to ten characters.
            std::string second(text);
            second.resize(10, ' ');
            w.writeLabelled("[" + second + "]");
            return;
        }
        if (kind->kind == 13) {
            char entry[48];
            std::snprintf(entry, sizeof entry, "[%s %2d:%2d]", kind->isBody ? "BODY" : "HEAD", kind->row,
                          kind->column);
            w.writeLabelled(entry);
        } else {
            w.writeLabelled(std::string(12, ' '));
        }
    }
    if (text && *text) {
        w.writeLabelled(text);
        w.lineOpen_ = true;
    }
    if (endOfLine) {
        if (w.lineOpen_)
            w.endLabelledLine();
        w.lineOpen_ = false;
    }
}

void OutputWriters::writeLabelled(std::string_view bytes) {
    if (labelledFile_.isOpen()) {
        if (labelledFile_.append(bytes.data(), bytes.size()) != platform::kFileOk)
            labelledWriteFailed_ = true;
        labelledText_ += bytes;
    } else {
        memory_.append(bytes);
    }
}

void OutputWriters::endLabelledLine() { writeLabelled(labelledFile_.isOpen() ? "\n" : "\r\n"); }

void OutputWriters::openLabelledOutput(const LabelWriter* writer) {
    if (writer != &labelled_)
        return;
    discardLabelledFile();
    lineOpen_ = false;
    const auto path = platform::makeUniqueFile("REDErad", ".txt");
    if (!path)
        return;  // the lines go to memory output, or nowhere
    if (labelledFile_.open(*path, platform::BinaryFile::Mode::ReadWrite) != platform::kFileOk)
        platform::removeFile(*path);
}

bool OutputWriters::closeLabelledOutput(const LabelWriter* writer) {
    if (writer != &labelled_ || !labelledFile_.isOpen())
        return false;
    const std::string path = labelledFile_.path();
    const bool written = !labelledWriteFailed_ && labelledFile_.sync() == platform::kFileOk;
    labelledFile_.close();
    std::vector<std::string> lines;
    for (std::size_t from = 0; from < labelledText_.size();) {
        const std::size_t end = std::min(labelledText_.find('\n', from), labelledText_.size());
        lines.push_back(labelledText_.substr(from, end - from));
        from = end + 1;
    }
    labelledText_.clear();
    labelledWriteFailed_ = false;
    if (!written) {
        platform::removeFile(path);
        return false;
    }
    const bool shown = platform::textViewer().show(path, lines, [path] { platform::removeFile(path); });
    if (!shown)
        platform::removeFile(path);
    return shown;
}

void OutputWriters::discardLabelledFile() {
    if (!labelledFile_.isOpen())
        return;
    const std::string path = labelledFile_.path();
    labelledFile_.close();
    platform::removeFile(path);
    labelledText_.clear();
    labelledWriteFailed_ = false;
}

}  // namespace orvalin::sgml
