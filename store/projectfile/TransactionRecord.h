// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// TransactionRecord: the one program-wide label of the operation that is
// changing a project on the user's behalf (a header change, a section edit
// saved or discarded, a copy, the project properties, a save-as, an import).
//
// The record is idle (kind 0) or open (kind 1 to 39, with a phase). At most
// one transaction is open: an operation that finds one open does not start
// another, and only the kind that opened it (or kAnyKind) ends it. This is a
// labelling rule, not a lock; nothing waits. A save under a new name takes
// the idle record and disables it while it runs: while disabled, opens and
// ends report success and leave the record alone, so the operations the
// save-as runs are neither labelled nor refused.
//
// The application context owns the one instance; the project store reaches
// it through KRVPIO::setTransactionRecord.

#include <cstdint>
#include <string_view>

namespace orvalin::store {

// A write the store refused because the project is read-only: the project's
// open code for "read-only", so callers that already know it need no new case.
constexpr int kWriteRefusedReadOnly = -11;

class TransactionRecord {
public:
    static constexpr int kAnyKind = 99;           // endTransaction: whatever kind is open
    static constexpr uint16_t kSaveAsKind = 28;   // "SAVEAsProject"
    static constexpr int16_t kStorePhase = 2;     // the phase most operations record

    int32_t enabled = 1;
    uint16_t kind = 0;   // 0: idle
    int16_t phase = 0;

    bool isOpen() const { return kind != 0; }

    // Opens kind with phase when enabled and idle; true when it did. A
    // disabled or busy record is left alone.
    bool open(uint16_t kind, int16_t phase);
    // 1 when disabled, or when the open transaction is of that kind (any for
    // kAnyKind) and has been ended; 0 when none is open or another kind is.
    int endTransaction(int kind);

    // Save-as: takes the idle record with kind and disables it; false (and
    // nothing changed) when a transaction is already open or it is disabled.
    bool takeAndDisable(uint16_t kind);
    // Ends what takeAndDisable began: enabled again and idle.
    void enableAndEnd();

    // The diagnostic name of the open kind ("**UNKNOWN**" when idle).
    std::string_view kindName() const { return transactionKindName(kind); }
    // The name of any kind; kinds outside 0 to 39 read as "***ERROR***".
    static std::string_view transactionKindName(int kind);
};

}  // namespace orvalin::store
