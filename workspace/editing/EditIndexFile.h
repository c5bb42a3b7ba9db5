// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one-line index file that hands a section to an editor document and,
// through its file type, to the external editor:
//
//   "%8.8X %1.1d %2.2d %2.2d %s %s %s %d %s" CR LF
//   code, slot, group, entry, editor keyword, run-mode keyword, language
//   keyword, number (text length of an in-memory run, else 0), data path
//
// The data path is the last field and runs to the end of the line, so a path
// with blanks in it arrives whole; a path holding a line break is refused by
// the writer. The reader rebuilds the section code from slot, group and entry
// (the first field is read but not trusted). Keywords are compared exactly:
// an unknown editor word reads as kUnknownEditor, an unknown run mode as
// kUnknownRunMode. The run is French unless the language word is "ENG".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvalin::workspace {

enum EditorKind : int {
    kKrvEdit = 0,        // the external section editor
    kMicrosWord = 1,     // a word processor embedded in the editor window
    kPrintAppViaOle = 2, // the data file's own application, through its print verb
    kUnknownEditor = 3,
};

enum RunMode : int {
    kRunEditor = 0, kRunReplace, kRunUpStds, kRunSpell, kRunPrint, kRunPrintAll, kRunDropSpec,
    kRunDropOpt, kRunReform, kRunRenumb, kRunSeparY, kRunSeparN, kRunUnsepar, kRunExecFile,
    kRunPrintOle, kRunExportWp,
    kUnknownRunMode = 16,
};

// "KRVEDIT", "MICROSWORD", "PRINTAPPVIAOLE"; "" for others.
const char* editorKeyword(int kind);
// "EDITOR" ... "EXPORT_WP"; "" for others.
const char* runModeKeyword(int mode);
// "ENG" or "FRN".
const char* languageKeyword(bool french);

struct IndexLine {
    uint16_t code = 0;
    int editor = kKrvEdit;
    int runMode = kRunEditor;
    bool french = false;
    int64_t number = 0;
    std::string data;  // the data path, or an in-memory run's text address in decimal
    // As read: the keywords exactly as they stand in the file.
    std::string editorWord;
    std::string runModeWord;
    std::string languageWord;
};

// The line with its CR LF; nothing when the data holds a line break or NUL.
std::optional<std::string> formatIndexLine(uint16_t code, int editor, int runMode, bool french, int64_t number,
                                           std::string_view data);

// Decodes the first line of an index file; nothing when it does not hold
// all nine fields.
std::optional<IndexLine> parseIndexLine(std::string_view text);

// Longest data path the reader takes.
inline constexpr size_t kIndexPathMax = 4095;

// The data path of a section that holds its own data (role 6, a print
// series): the file the program wrote in its private temporary folder. The
// stored path is translated and held to that folder like every path read
// from a project; nothing when it leads anywhere else.
std::optional<std::string> ownDataFilePath(std::string_view stored);

}  // namespace orvalin::workspace
