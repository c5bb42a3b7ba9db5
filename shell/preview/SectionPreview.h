// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A section rendered as an HTML page for the project window's preview:
// its text, compared with an earlier version when asked (added and deleted
// records marked), paired with its other-language master for translation
// work, with its section and standard references found and cited standards
// linked to the standards store.
//
// Each page goes into a file of its own made for it in the program's
// private temporary folder (the name is reserved when it is made, so no
// other program can take or plant it); PreviewPage deletes it when it goes.

#include <cstdint>
#include <string>

#include "sectiontext/model/StandardsCatalogue.h"
#include "store/projectfile/KRVPIO.h"
#include "store/settings/SYSIO.h"

namespace orvalin::shell::preview {

struct PreviewChoices {
    bool compareWithBase = false;  // compare with the first version of the chain, else the direct parent
    bool showChanges = false;
    bool links = false;
    bool separateWindow = false;
};

// The standards catalogue as the preview opens and closes it around one
// page; null stands for "no standards database".
class PreviewStandards {
public:
    virtual ~PreviewStandards() = default;
    // The catalogue opened for reporting, or null when it cannot be opened
    // (its own message said why).
    virtual text::StandardsCatalogue* openReporting() = 0;
    virtual void close() = 0;
};

// A page file that is deleted with the object.
class PreviewPage {
public:
    PreviewPage() = default;
    explicit PreviewPage(std::string path) : path_(std::move(path)) {}
    ~PreviewPage();
    PreviewPage(PreviewPage&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
    PreviewPage& operator=(PreviewPage&& other) noexcept;
    PreviewPage(const PreviewPage&) = delete;
    PreviewPage& operator=(const PreviewPage&) = delete;

    const std::string& path() const { return path_; }
    bool empty() const { return path_.empty(); }

private:
    std::string path_;
};

struct PreviewResult {
    int rc = 0;           // 0, or the store's result / a write error
    PreviewPage page;     // the page written (rc 0)
    bool linksOff = false;  // links were wanted but the catalogue could not be opened
};

// Renders section code. standards null: no links whatever the choices say.
PreviewResult LoadSection(store::KRVPIO& io, uint16_t code, const PreviewChoices& choices,
                          const store::SystemSettings& settings, PreviewStandards* standards);

}  // namespace orvalin::shell::preview
