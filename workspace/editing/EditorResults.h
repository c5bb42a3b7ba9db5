// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the editor's results do to the project store, with or without a
// project window: command 1 (save) checks the work data in as a "Saved"
// revision that stays open, 2 (save and close) as an "Edited" one, 3 discards
// the edit, 5 discards it if one is open; anything else is -39. Each store
// call is labelled with its transaction kind (10 save, 11 close, 12 discard,
// 22 page count, 23 page width) and the touched entries are saved at once
// when the project auto-saves.
//
// Nothing is lost: a check-in that fails leaves the section checked out with
// its work file in place, and the message names that file.

#include <cstdint>
#include <functional>
#include <string>

namespace orvalin::store {
class KRVPIO;
}

namespace orvalin::workspace {

class COrvalinDoc;

inline constexpr int kUnknownEditorCommand = -39;

// The packed value: bits 0-15 page width, 16-23 page count, 24-31 character
// size (0 when none was reported). doc (or, without one, the document the
// store marks as open) moves its codes forward on a save.
int applyEditorCommand(store::KRVPIO& io, int command, uint16_t code, COrvalinDoc* doc, uint32_t value);

// Records a width the editor reported on a new revision, and whether it is
// the revision's own (the old revision's own-width flag and width decide).
void setSectionWidth(store::KRVPIO& io, uint16_t newCode, int width, bool ownWidth, int oldWidth);

// Commits the section's entry when its project auto-saves; a failure warns
// "KRVPView: Error auto-saving '<description>', rc=<code>." 0 or the result.
int autoSaveSection(store::KRVPIO& io, uint16_t code, const std::string& description);

// Runs op labelled with kind when the transaction record is idle.
int labelledStoreCall(store::KRVPIO& io, uint16_t kind, const std::function<int()>& op);

// The editor document the store marks as open on code, or null.
COrvalinDoc* markedEditorDocument(const store::KRVPIO& io, uint16_t code);

// A message's text: fmt with a result code, or with a text and a result code.
std::string format(const char* fmt, int rc);
std::string format(const char* fmt, const std::string& text, int rc);

// A warning box with a text, or with a numbered string.
void warn(const std::string& text);
void warnId(int id);

}  // namespace orvalin::workspace
