// SPDX-License-Identifier: GPL-3.0-or-later
#include "sgml/OutputWriters.h"

#include "platform/FileResult.h"
#include "platform/FileSystem.h"
#include "platform/TempFiles.h"
#include "platform/TextViewer.h"
#include "sectiontext/FormatConstants.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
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

Indent indentFor(std::string_view line) {
    const std::size_t n = std::min(line.find_first_not_of(' '), line.size());
    if (n < 21)
        return {0, 0};
    const int code = std::min(static_cast<int>((n - 16) / 5), 9);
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
    std::string& characters = owner.lineChars_;
    std::string& attributes = owner.lineAttrs_;
    characters.clear();
    attributes.clear();
    if (cells && count > 0 && start >= 0)
        cellsToStringAndAttrs(characters, attributes, cells + start, count);
    owner.emitEditorLine(characters, attributes, flag);
    return 1;
}

void OutputWriters::emitEditorLine(std::string& c, std::string& a, int flag) {
    a.resize(c.size(), '\0');
    const std::size_t count = c.size();

    // Underlined cells become '_' in an underline line and lose the bit.
    std::string& u = lineUnder_;
    u.clear();
    bool underlined = false;
    for (std::size_t i = 0; i < a.size() && a[i] != '\0'; ++i) {
        if (static_cast<std::uint8_t>(a[i]) & attrUnderline) {
            if (!underlined)
                u.assign(count, ' ');
            underlined = true;
            u[i] = '_';
            a[i] = static_cast<char>(static_cast<std::uint8_t>(a[i]) & ~attrUnderline);
        }
    }
    // The characters end at a NUL cell (the ruler line ends so).
    if (const std::size_t nul = c.find('\0'); nul != std::string::npos) {
        c.resize(nul);
        a.resize(nul);
    }
    while (!c.empty() && static_cast<std::uint8_t>(c.back()) == paragraphMark) {
        c.pop_back();
        a.pop_back();
    }
    while (!u.empty() && u.back() == ' ')
        u.pop_back();

    std::string& out = lineOut_;
    out.clear();
    const bool emphasis = std::any_of(a.begin(), a.end(), [](char x) {
        return isEmphasisAttribute(static_cast<std::uint8_t>(x));
    });
    if (!emphasis) {
        if (groupOpen_) {
            out += kEmphasisOff;
            out += kCrLf;
            resetEditorTextWriter();
        }
        const Indent indent = indentFor(c);
        const std::string_view text = std::string_view(c).substr(indent.skip);
        out += static_cast<char>(indent.code);
        out += text;
        out += kCrLf;
        if (underlined && !text.empty()) {
            const Indent under = indentFor(u);
            out += static_cast<char>(kUnderlineLead + under.code);
            out += std::string_view(u).substr(under.skip);
            out += kCrLf;
        }
        memory_.append(out);
        return;
    }

    // Runs of equal attributes; the line starts with code byte 0 so that the
    // line reader takes it as text, whatever its first character.
    if (!groupOpen_)
        out += '\0';
    bool inEmphasis = false;
    for (std::size_t i = 0; i < c.size();) {
        std::size_t j = i + 1;
        while (j < c.size() && a[j] == a[i])
            ++j;
        const std::string_view run = std::string_view(c).substr(i, j - i);
        if (isEmphasisAttribute(static_cast<std::uint8_t>(a[i]))) {
            if (groupOpen_) {
                // The owed line ends here; its emphasis goes on in this one.
                out += kCrLf;
                out += '\0';
                out += groupPrefix_;
                resetEditorTextWriter();
            } else if (!inEmphasis) {
                out += kEmphasisOn;
            }
            out += run;
            inEmphasis = true;
        } else if (groupOpen_) {
            groupPrefix_ += run;  // held back until the emphasis goes on
        } else {
            if (inEmphasis) {
                out += kEmphasisOff;
                inEmphasis = false;
            }
            out += run;
        }
        i = j;
    }
    if (inEmphasis && flag == 1) {
        out += kEmphasisOff;
        out += kCrLf;
    } else if (inEmphasis) {
        groupOpen_ = true;
    } else {
        out += kCrLf;
    }
    memory_.append(out);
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
