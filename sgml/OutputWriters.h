// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The writers that turn laid-out cell lines and paragraph texts into output,
// and the state they share (one set, owned by the parser).
//
// Outputs:
// - memory output: bytes appended to the caller's string, never beyond the
//   limit the caller set; a write that would pass it stops there and marks
//   the output overflowed;
// - labelled output file: a private temporary file made by
//   openLabelledOutput and shown read-only in the program's text viewer by
//   closeLabelledOutput; the viewer deletes it when it is done. While the
//   file is open labelled lines go there (line end LF), otherwise to memory
//   output (CR LF). When the file cannot be made or written nothing is
//   shown and the file does not stay;
// - trace file: opened and closed around a trace dump.
//
// Editor text (the line format): a plain line is its indent code byte, its
// text behind the indent, CR LF, and an underline line ('@' + code) when some
// of it is underlined. A line with emphasis is written as code byte 0 and its
// characters with "}" where emphasis starts and "{" where it ends; emphasis
// still open at a wrapped line's end stays open, and that line's end is
// written only when the next line comes.
//
// A cell's attribute marks emphasis when it has bit 0x20 or 0x40, unless it
// is one of the layout engine's own values 0x60 (a header cell waiting for
// its underline) or 0x70 (a layout blank); the underline bit 0x80 is not
// counted. So emphasised text (0x50, 0x30, 0x20, 0x40) is told apart from
// margins and header padding, which carry the same bits.

#include "platform/BinaryFile.h"
#include "sgml/LineWriter.h"
#include "sgml/cells.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <typeinfo>

namespace orvalin::sgml {

// Whether an attribute byte marks emphasised text.
bool isEmphasisAttribute(std::uint8_t attribute);

// The class name of a type for trace dumps: no namespaces, at most 24 characters.
std::string classNameOf(const std::type_info& type);

class MemoryOutput {
public:
    static constexpr std::size_t unlimited = static_cast<std::size_t>(-1);

    // Appends to target from now on, keeping it at most limit bytes long.
    void set(std::string* target, std::size_t limit = unlimited);
    // No memory output.
    void reset();
    bool isSet() const { return target_ != nullptr; }
    // Appends what fits; false when something did not. Inline when all of
    // it fits: every line of editor text comes this way.
    bool append(std::string_view bytes) {
        if (target_ && limit_ >= target_->size() && bytes.size() <= limit_ - target_->size()) {
            target_->append(bytes);
            return true;
        }
        return appendCut(bytes);
    }
    bool overflowed() const { return overflowed_; }
    // Bytes written so far.
    std::size_t size() const { return target_ ? target_->size() : 0; }

private:
    bool appendCut(std::string_view bytes);

    std::string* target_ = nullptr;
    std::size_t limit_ = unlimited;
    bool overflowed_ = false;
};

class OutputWriters {
public:
    OutputWriters();
    ~OutputWriters();
    OutputWriters(const OutputWriters&) = delete;
    OutputWriters& operator=(const OutputWriters&) = delete;

    MemoryOutput& memory() { return memory_; }

    // The writers; each answers its own query letter.
    LineWriter& queryOnlyWriter() { return queryOnly_; }        // 'o', writes nothing
    LineWriter& labelledModeWriter() { return labelledMode_; }  // 'w', writes nothing
    LineWriter& editorTextWriter() { return editorText_; }      // 'r', editor text to memory output
    LineWriter& traceWriter() { return trace_; }                // 't', characters to the trace file
    LabelWriter& labelledWriter() { return labelled_; }

    // Forgets an owed line end and the text held back for it (start of a walk).
    void resetEditorTextWriter();
    bool groupOpen() const { return groupOpen_; }


    // Labelled output: only for the labelled writer; any other writer is ignored.
    void openLabelledOutput(const LabelWriter* writer);
    // Closes the file and shows it. False when nothing was shown.
    bool closeLabelledOutput(const LabelWriter* writer);
    bool labelledFileOpen() const { return labelledFile_.isOpen(); }

    // The trace file, truncated when opened unless append is set.
    bool openTraceFile(const std::string& path, bool append = false);
    void closeTraceFile();
    bool traceFileOpen() const { return traceFile_.isOpen(); }
    void writeTrace(std::string_view text);

private:
    // Writes count cells as one line of editor text.
    void emitEditorLine(const Cell* cells, int count, int flag);

    // Output buffer reused from line to line by the editor text writer.
    std::string lineOut_;

    struct QueryOnly : LineWriter {
        int write(int code, const Cell*, int, int, int) override {
            return code >= queryFirst ? code == queryOnlyLetter : 1;
        }
    };
    struct LabelledMode : LineWriter {
        int write(int code, const Cell*, int, int, int) override {
            return code >= queryFirst ? code == labelledModeLetter : 1;
        }
    };
    struct EditorText : LineWriter {
        explicit EditorText(OutputWriters& w) : owner(w) {}
        int write(int code, const Cell* cells, int start, int count, int flag) override;
        OutputWriters& owner;
    };
    struct Trace : LineWriter {
        explicit Trace(OutputWriters& w) : owner(w) {}
        int write(int code, const Cell* cells, int start, int count, int flag) override;
        OutputWriters& owner;
    };
    struct Labelled : LabelWriter {
        explicit Labelled(OutputWriters& w) : owner(w) {}
        void write(const ParaKindRecord* kind, const char* text, int endOfLine) override;
        OutputWriters& owner;
    };

    void writeLabelled(std::string_view bytes);
    void endLabelledLine();
    void discardLabelledFile();

    MemoryOutput memory_;
    QueryOnly queryOnly_;
    LabelledMode labelledMode_;
    EditorText editorText_;
    Trace trace_;
    Labelled labelled_;

    bool groupOpen_ = false;
    std::string groupPrefix_;
    bool lineOpen_ = false;

    platform::BinaryFile labelledFile_;
    std::string labelledText_;  // what went into the file, for the viewer
    bool labelledWriteFailed_ = false;
    platform::BinaryFile traceFile_;
};

}  // namespace orvalin::sgml
