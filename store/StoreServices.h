// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the project store needs of the project workspace and the application
// shell, declared here so the store builds and tests without either.
//
// EditRunOptions is made by the project window and owned by the store once
// handed over; the editor document is the workspace's and the store only
// keeps the pointer. StoreNotices is how the store tells the user about what
// it did on its own (the shell shows it; tests record it).

#include <cstdint>
#include <string>
#include <vector>

namespace orvalin::store {

// The options of one editor run. The store frees it (series codes included)
// when asked, or when the slot that holds it is freed.
struct EditRunOptions {
    int french = 0;            // nonzero: French
    int filterVariant = 0;     // 1, 2 or 3 are passed on; anything else counts as 0
    int numberFormatMode = 1;  // 1 as stored, 2 expanded, 3 expanded with a widened column
    int printFirstPage = 0;
    int printLastPage = 0;
    int printFlags = 0;
    int waitAfterPrint = 0;
    int alignFlags = 0;
    int suppressFlags = 0;
    int printToPdf = 0;
    std::string exportPath;
    std::vector<uint16_t> seriesCodes;  // codenums of a print series
};

// The open editor document of a section; opaque to the store.
class EditorDocument;

// Messages the store shows by itself.
class StoreNotices {
public:
    virtual ~StoreNotices() = default;
    // Loading reset count sections left "Saved" to "Edited" (an information box).
    virtual void sectionsResetAtLoad(int count) = 0;
};

// Shows the numbered string 202 with the count through the message sink.
class MessageSinkStoreNotices : public StoreNotices {
public:
    void sectionsResetAtLoad(int count) override;
};

}  // namespace orvalin::store
