// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/projectfile/TransactionRecord.h"

#include "sectiontext/lineformat/ProjectConstants.h"

namespace orvalin::store {

// Moves the record between idle, open and disabled: open and takeAndDisable both need it enabled
// and idle, endTransaction returns an open one to idle, and enableAndEnd resets it whatever its
// state.
bool TransactionRecord::open(uint16_t k, int16_t p) {
    if (!enabled || kind != 0)
        return false;
    kind = k;
    phase = p;
    return true;
}

int TransactionRecord::endTransaction(int k) {
    if (!enabled)
        return 1;
    if (kind == 0)
        return 0;
    // With kind 5 open, ending kind 7 returns 0 and leaves 5 open; ending 5 or 99 clears it.
    if (k != kAnyKind && k != kind)
        return 0;
    kind = 0;
    phase = 0;
    return 1;
}

bool TransactionRecord::takeAndDisable(uint16_t k) {
    if (!enabled || kind != 0)
        return false;
    kind = k;
    phase = kStorePhase;
    enabled = 0;
    return true;
}

void TransactionRecord::enableAndEnd() {
    enabled = 1;
    kind = 0;
    phase = 0;
}

std::string_view TransactionRecord::transactionKindName(int k) {
    const std::string_view name = text::transactionName(k);
    return name.empty() ? text::unassignedTransactionName : name;
}

}  // namespace orvalin::store
