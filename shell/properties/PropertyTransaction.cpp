// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/properties/PropertyTransaction.h"

#include "store/projectfile/TransactionRecord.h"

namespace orvalin::shell::properties {

// Labels the record through its own open call, and clears the label only while the record still
// holds the caller's kind, so another operation's label survives.
bool beginPropertyTransaction(store::TransactionRecord* record, uint16_t kind, int16_t phase) {
    return record && record->open(kind, phase);
}

void endPropertyTransaction(store::TransactionRecord* record, uint16_t kind) {
    if (record && record->enabled && record->kind == kind) {
        record->kind = 0;
        record->phase = 0;
    }
}

}  // namespace orvalin::shell::properties
