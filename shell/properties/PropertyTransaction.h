// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The labelling steps of the property pages. They touch the program-wide
// transaction record directly, without the store's open and close: a page
// labels what it changes only when no other operation holds the record, and
// clears only its own label. A null record (no program context) labels
// nothing.

#include <cstdint>

namespace orvalin::store {
class TransactionRecord;
}

namespace orvalin::shell::properties {

// Kinds of the project property pages.
inline constexpr uint16_t kPropGeneral = 31;     // "PRJPROP_Gen"
inline constexpr uint16_t kPropContents = 32;    // "PRJPROP_LOC"
inline constexpr uint16_t kPropFont = 33;        // "PRJPROP_Font"
inline constexpr uint16_t kPropPage = 34;        // "PRJPROP_Page"
inline constexpr uint16_t kPropParagraph = 35;   // "PRJPROP_Para"
inline constexpr uint16_t kPropHeader = 36;      // "PRJPROP_Hdr"
inline constexpr uint16_t kPropNewEmbedded = 20; // a new embedded text section

// Sets kind and phase when the record is enabled and idle; true when it did.
bool beginPropertyTransaction(store::TransactionRecord* record, uint16_t kind, int16_t phase);
// Clears kind and phase when the record is enabled and holds this kind.
void endPropertyTransaction(store::TransactionRecord* record, uint16_t kind);

}  // namespace orvalin::shell::properties
