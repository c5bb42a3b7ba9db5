// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/editing/COrvalinDoc.h"

#include "platform/MessageSink.h"
#include "workspace/editing/COrvalinView.h"
#include "workspace/editing/EditIndexFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace orvalin::workspace {

// Turns an index file into the state of one editor run, and removes that file when the run's
// document goes. The constructor reads only the first line; the view later works from the fields
// set here and shows loadLog_ as its first row. A missing or empty file leaves the defaults
// without a message, so loaded() tells whether the fields can be used.
COrvalinDoc::COrvalinDoc(const std::string& indexPath, QObject* parent) : QObject(parent), indexPath_(indexPath) {
    std::ifstream in(indexPath, std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line))
        return;
    std::optional<IndexLine> r = parseIndexLine(line);
    if (!r) {
        platform::messageSink().messageBox({"KRVDoc: Unable to decode temporary index file name.", "",
                                            platform::MsgButtons::Ok, platform::MsgIcon::Warning});
        return;
    }
    loaded_ = true;
    openCode = latestCode = r->code;
    runMode = r->runMode;
    editorKind = r->editor;
    french = r->french ? 1 : 0;
    char buf[512];
    // For these two editor kinds the data field is a path; for others it is a decimal number, kept
    // as textAddress and logged in hexadecimal.
    if (editorKind == kKrvEdit || editorKind == kPrintAppViaOle) {
        dataPath = r->data;
        std::snprintf(buf, sizeof buf, "KRVDoc: codenum=%8.8d editor='%s' runmode='%s' lang='%s' path='", openCode,
                      r->editorWord.c_str(), r->runModeWord.c_str(), r->languageWord.c_str());
        // The path is appended outside the fixed buffer, so a long one is not cut off.
        loadLog_ = std::string(buf) + dataPath + "' (from '" + indexPath + "')";
    } else {
        textAddress = std::strtoll(r->data.c_str(), nullptr, 10);
        textLength = r->number;
        std::snprintf(buf, sizeof buf, "KRVDoc: codenum=%8.8d editor='%s' runmode='%s' lang='%s' buffer='%8.8llx'",
                      openCode, r->editorWord.c_str(), r->runModeWord.c_str(), r->languageWord.c_str(),
                      static_cast<unsigned long long>(textAddress));
        // The text itself is never read through an address taken from a file.
        loadLog_ = std::string(buf) + " (from '" + indexPath + "') buflen=" + std::to_string(textLength);
    }
}

std::optional<uint16_t> COrvalinDoc::codeBeforeFirstSave() const {
    if (firstSaveCode == 0xFFFF)
        return std::nullopt;
    return firstSaveCode;
}

int COrvalinDoc::releaseNextInSeries(uint16_t code) { return view ? view->releaseNextInSeries(code) : 0; }

void COrvalinDoc::close() {
    if (closer)
        closer(this);
}

COrvalinDoc::~COrvalinDoc() {
    // lstat looks at the entry itself, so a symbolic link is unlinked without its target being
    // touched.
    struct stat st{};
    if (::lstat(indexPath_.c_str(), &st) != 0)
        return;
    // chmod would follow a link, hence the test for a regular file. Only the owner's write bit is
    // added: mode 0444 becomes 0644.
    if (S_ISREG(st.st_mode))
        ::chmod(indexPath_.c_str(), (st.st_mode & 07777) | S_IWUSR);
    ::unlink(indexPath_.c_str());
}

}  // namespace orvalin::workspace
