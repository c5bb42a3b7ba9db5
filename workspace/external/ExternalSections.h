// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// External sections: entries of state 7 that stand for a document kept
// outside the project (a PDF, a drawing, any file), for a numbered section
// without text, or for a deletion entry.
//
// ExternalSectionSpec is what the add and edit dialogs fill;
// applyExternalSpec turns it into the entry's descriptor and
// fillExternalSpec reads it back. Entries are added one at a time
// (addExternalSection) or from a list file of numbers, titles and page
// counts (addExternalList); choosing a new file for an entry adds it as the
// entry's next version, and the old one is superseded.
//
// Opening or printing one goes through the desktop: the file path stored
// with the entry is translated and confined to the user's own files before
// anything is started, and a file that is not there is said to be missing.
//
// No widgets here: the dialogs (ExternalSectionDialogs) only fill the record.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "store/projectfile/ProjectRecords.h"

namespace orvalin::store {
class KRVPIO;
}

namespace orvalin::workspace {

inline constexpr uint16_t kNoReplacement = 0x8000;
// The project is in the middle of another operation: nothing was changed.
inline constexpr int kTransactionBusy = -34;

struct ExternalSectionSpec {
    int kind = 1;         // 1 number without file, 2 number with file, 3 file only, 0 nothing
    int useListFile = 0;
    std::string number = "000000";
    int numberInvalid = 0;
    std::string title;
    std::string headerDate;  // at most 15 characters
    uint8_t pageCount = 0;   // 255 for anything above 254
    char language = 0;       // 0, 'E' or 'F'
    int flag1200 = 1;
    int deletion = 0;
    std::string filePath;
    int usage = 1;       // 1 exported; 2 exported and opened; 3 opened
    int optionBits = 0;  // bits 0x08, 0x10, 0x20, 0x40
    int fileMode = 0;    // 1 used where it is; 2 the second path is stored with it
    std::string secondPath;
    std::string listFile;
    int replacement = 0;  // 2: newFilePath is a new version of the entry's file
    std::string newFilePath;

    // The initial values, the header date being today's "yyyy/mm/dd".
    void reset();
};

// Applies the record to a descriptor; non-zero when it changed.
int applyExternalSpec(const ExternalSectionSpec& spec, store::SectionDescriptor& d);
// A new external entry: role 3, type 5, state 7, everything else zero.
store::SectionDescriptor newExternalDescriptor();
// The record as an entry stands; secondPath is the path stored with it.
ExternalSectionSpec externalSpecOf(const store::SectionDescriptor& d, const std::string& secondPath);
// The same read from the store (the stored path read for kinds 2 and 3).
ExternalSectionSpec fillExternalSpec(store::KRVPIO& io, uint16_t code);

// One line of a list file: the number before the first separator (the
// first tab, else comma, else blank), the page count after the last, the
// title between them.
struct ListLine {
    // 0 good; 210 good but without page count; 208 bad number, 209 bad page
    // count, 211 no separator: these stop the run.
    int message = 0;
    std::string number;
    std::string title;
    uint8_t pageCount = 0;
    std::string badText;  // the refused number or page count
};
ListLine parseListLine(std::string_view line);

// Adds one entry per line of the list file; stops at the first bad line
// (entries added before stay). 0, or the failure (-1 for a bad line).
int addExternalList(store::KRVPIO& io, int slot, const std::string& listFile);

// Adds an entry made of the record and file; with replaceCode (else
// kNoReplacement) and a new file chosen, the new entry becomes the next
// version of replaceCode. 0 (also when the file is the entry's own already),
// or a result code, reported to the user.
int addExternalSection(store::KRVPIO& io, int slot, ExternalSectionSpec& spec, const std::string& path,
                       uint16_t replaceCode = kNoReplacement, uint16_t* codeOut = nullptr);

// Writes an edited record back: as a new version when a new file was chosen,
// else in place under its own transaction. 1 when something changed; 0 when
// nothing did. Nothing changed either, and the user was told once, with
// kTransactionBusy when another operation holds the project, kBadSlot when
// the entry is not in the project, or the save's result when the entry could
// not be saved (the entry then keeps what the project file holds).
int applyExternalEdit(store::KRVPIO& io, uint16_t code, ExternalSectionSpec& spec);

// Whether an entry may be edited: 0 yes, else the status string that says
// why not (kStatusAlreadyOpen, kStatusEarlierVersion, kStatusExternalNotOpened).
int externalEditRefusal(const store::KRVPIO& io, uint16_t code, int rowImage);

// Today as "yyyy/mm/dd".
std::string todayDate();
// The modification time of a regular file as "yyyy/mm/dd" and "hh:mm:ss";
// false when there is no such file.
bool fileStamp(const std::string& path, std::string& date, std::string& time);
// The file name of a path ("/" or "\\" separated) without its extension.
std::string nameWithoutExtension(const std::string& path);

// ---- opening and printing through the desktop ----

// Prints a file the way the desktop prints its type; 0 or a result code.
using ExternalPrintHook = std::function<int(const std::string& path)>;
// The printing service of the program (none: printing is refused with a message).
void setExternalPrintHook(ExternalPrintHook hook);

// The usable path of an entry's stored file inside folder: 0 with *pathOut,
// -40 missing, -59 outside, -48 otherwise.
int externalFileOf(store::KRVPIO& io, uint16_t code, const std::string& folder, std::string* pathOut);
// Opens (or prints) the entry's file with the desktop's association; every
// failure is told to the user. 0 or the result.
int openExternalSection(store::KRVPIO& io, uint16_t code, bool print);

}  // namespace orvalin::workspace
