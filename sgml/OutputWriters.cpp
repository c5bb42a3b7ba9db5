// SPDX-License-Identifier: GPL-3.0-or-later
#include "sgml/OutputWriters.h"

#include "platform/FileResult.h"
#include "platform/FileSystem.h"
#include "platform/TempFiles.h"
#include "platform/TextViewer.h"
#include "sectiontext/lineformat/FormatConstants.h"

#include <cxxabi.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Cells are two bytes, the character first: sixteen bytes hold eight cells,
// and a byte mask of them has the character of cell k at bit 2k and its
// attribute at bit 2k + 1.
static_assert(sizeof(Cell) == 2 && offsetof(Cell, ch) == 0);
static_assert(std::endian::native == std::endian::little, "cells are read eight at a time as little-endian lanes");
constexpr unsigned kCellBits = 0x5555;  // bit 2k of each of eight cells

// Eight cells sorted at once, one bit per cell at bit 2k.
struct EightCells {
    unsigned special;    // a NUL character, or an attribute other than 0x10, 0x70 and 0x80
    unsigned underline;  // the attribute 0x80
    unsigned blank;      // the character 0x20
};

int cellAt(unsigned bit) { return std::countr_zero(bit) / 2; }
int lastCellAt(unsigned bits) { return (31 - std::countl_zero(bits)) / 2; }
// The bits of the cells before cell k.
unsigned cellsBefore(int k) { return (1u << (2 * k)) - 1; }

#if defined(__SSE2__)
EightCells sortEight(const Cell* cells) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells));
    const __m128i under = _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(attrUnderline)));
    const __m128i plain = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(attrText)),
                                                    _mm_cmpeq_epi8(v, _mm_set1_epi8(attrLayoutBlank))),
                                       under);
    const auto zero = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())));
    const auto plainAttr = static_cast<unsigned>(_mm_movemask_epi8(plain));
    const auto underAttr = static_cast<unsigned>(_mm_movemask_epi8(under));
    const auto blank = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(blankChar))));
    return {(zero | ~plainAttr >> 1) & kCellBits, (underAttr >> 1) & kCellBits, blank & kCellBits};
}

// Whether eight cells are all plain text or margin (attribute 0x10 or 0x70)
// with no NUL character: the test most cells pass, cheaper than sorting.
bool plainEight(const Cell* cells) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells));
    const __m128i attrs = _mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xFF00)));
    const __m128i plain = _mm_or_si128(_mm_cmpeq_epi16(attrs, _mm_set1_epi16(attrText << 8)),
                                       _mm_cmpeq_epi16(attrs, _mm_set1_epi16(attrLayoutBlank << 8)));
    // A NUL byte can only be a character here: a NUL attribute is not plain.
    const __m128i bad = _mm_or_si128(_mm_andnot_si128(plain, _mm_set1_epi8(-1)), _mm_cmpeq_epi8(v, _mm_setzero_si128()));
    return _mm_movemask_epi8(bad) == 0;
}

// Sixteen cells to sixteen bytes: '_' for an underlined cell, ' ' for any other.
__m128i underlineOfSixteen(const Cell* cells) {
    const __m128i a = _mm_srai_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cells)), 15);
    const __m128i b = _mm_srai_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + 8)), 15);
    const __m128i marked = _mm_packs_epi16(a, b);
    return _mm_xor_si128(_mm_set1_epi8(' '), _mm_and_si128(marked, _mm_set1_epi8('_' ^ ' ')));
}

#else
bool plainEight(const Cell* cells) {
    for (int k = 0; k < 8; ++k)
        if (cells[k].ch == 0 || (cells[k].attr != attrText && cells[k].attr != attrLayoutBlank))
            return false;
    return true;
}

EightCells sortEight(const Cell* cells) {
    EightCells m{0, 0, 0};
    for (int k = 0; k < 8; ++k) {
        const Cell c = cells[k];
        const bool plainAttr = c.attr == attrText || c.attr == attrLayoutBlank || c.attr == attrUnderline;
        if (c.ch == 0 || !plainAttr)
            m.special |= 1u << (2 * k);
        if (c.attr == attrUnderline)
            m.underline |= 1u << (2 * k);
        if (c.ch == blankChar)
            m.blank |= 1u << (2 * k);
    }
    return m;
}
#endif

char* putCharsOf(char* out, const Cell* cells, int from, int to) {
    if (to <= from)
        return out;
    cellsToChars(out, cells + from, to - from);
    return out + (to - from);
}

// The underline line's bytes for cells from..to (to not included), sixteen at
// a time. Returns the byte after them.
char* putUnderlineOf(char* out, const Cell* cells, int from, int to) {
#if defined(__SSE2__)
    if (to - from >= 16) {
        bySixteen(to - from, [&](int i) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), underlineOfSixteen(cells + from + i));
        });
        return out + (to - from);
    }
#endif
    for (int i = from; i < to; ++i)
        *out++ = (cells[i].attr & attrUnderline) ? '_' : ' ';
    return out;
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

bool MemoryOutput::appendCut(std::string_view bytes) {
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
    // A cell that is not plain text, a margin or plainly underlined; true
    // when the characters end there.
    auto special = [&](int i) {
        const Cell cell = cells[i];
        if (cell.ch == 0) {
            end = i;
            return true;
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
        return false;
    };
    // Underlined cells (bits of eight cells from base) only mark the underline.
    auto markUnderline = [&](int base, unsigned bits) {
        if (bits == 0 || zeroAttr != n)
            return;
        if (firstUnder < 0)
            firstUnder = base + cellAt(bits);
        lastUnder = base + lastCellAt(bits);
    };
    // Eight cells from base, the first `seen` of them already looked at:
    // the plain ones in one step, from the first special one on cell by cell.
    auto scanEight = [&](int base, int seen) {
        if (plainEight(cells + base))
            return false;
        const EightCells m = sortEight(cells + base);
        const unsigned fresh = ~cellsBefore(seen);
        const unsigned specials = m.special & fresh;
        if (specials == 0) {
            markUnderline(base, m.underline & fresh);
            return false;
        }
        const int first = cellAt(specials);
        markUnderline(base, m.underline & fresh & cellsBefore(first));
        for (int i = base + first; i < base + 8; ++i)
            if (special(i))
                return true;
        return false;
    };
    int scanned = 0;
    bool ended = false;
    while (!ended && scanned + 8 <= n) {
        ended = scanEight(scanned, 0);
        scanned += 8;
    }
    if (!ended && scanned < n) {
        if (n >= 8) {
            // The last eight cells, overlapping those already scanned.
            scanEight(n - 8, scanned - (n - 8));
        } else {
            for (int i = scanned; i < n && !special(i); ++i) {
            }
        }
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

    if (lastEmphasis < 0) {
        if (groupOpen_) {
            put(kEmphasisOff);
            putCrLf();
            resetEditorTextWriter();
        }
        int blanks = 0;
        for (; blanks + 8 <= end; blanks += 8) {
            const unsigned notBlank = ~sortEight(cells + blanks).blank & kCellBits;
            if (notBlank != 0) {
                blanks += cellAt(notBlank);
                break;
            }
        }
        while (blanks < end && cells[blanks].ch == ' ')
            ++blanks;
        const Indent indent = indentFor(blanks);
        put(static_cast<char>(indent.code));
        o = putCharsOf(o, cells, static_cast<int>(indent.skip), end);
        putCrLf();
        if (underlined && end > static_cast<int>(indent.skip)) {
            // The underline line is blank but for the underlined cells, up to
            // the last (all before the first NUL attribute).
            const Indent under = indentFor(firstUnder);
            put(static_cast<char>(kUnderlineLead + under.code));
            o = putUnderlineOf(o, cells, static_cast<int>(under.skip), lastUnder + 1);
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
            o = putCharsOf(o, cells, i, j);
            inEmphasis = true;
        } else if (groupOpen_) {
            for (int k = i; k < j; ++k)  // held back until the emphasis goes on
                groupPrefix_ += static_cast<char>(cells[k].ch);
        } else {
            if (inEmphasis) {
                put(kEmphasisOff);
                inEmphasis = false;
            }
            o = putCharsOf(o, cells, i, j);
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
