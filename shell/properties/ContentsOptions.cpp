// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/properties/ContentsOptions.h"

#include <cstdio>
#include <cstdlib>

#include "platform/MessageSink.h"
#include "platform/NumberedStrings.h"
#include "shell/properties/PropertyTransaction.h"
#include "store/files/FileUtilities.h"
#include "store/projectfile/SectionDirectory.h"
#include "store/projectfile/TransactionRecord.h"

namespace orvalin::shell::properties {

namespace {

// Moves the list-of-contents options, the number suffix and the top and bottom texts between a
// project's header and the page's working values. Loading reads only the paths of the existing
// texts; a text gets contents only when a file is chosen, so an untouched text is never stored
// again. Applying writes the header fields in one property transaction, then stores each text in a
// transaction of its own, where the new section is added before the old one is retired.
constexpr uint8_t kBits[] = {0x01, 0x04, 0x02, 0x08, 0x10};
constexpr int kRetireKind = 15;  // "RETIREFile"

// The stored path (part 1) and text of an embedded section; false when unreadable.
bool readEmbedded(store::KRVPIO& io, uint16_t code, std::string* path, std::string* body) {
    // Either output may be null: load wants just the path, while saveEmbeddedText needs both for
    // its comparison.
    if (path) {
        if (io.readLinkedProjectPath(code, *path) != 0)
            return false;
        *path = path->substr(0, path->find('\0'));
    }
    if (body) {
        // The buffer is sized for the larger of the two text limits, so it serves both roles, and
        // is cut to the reported length afterwards.
        body->assign(kBottomTextMax + 1, '\0');
        size_t length = 0;
        if (io.readSectionText(code, std::span<char>(body->data(), body->size()), &length) != 0)
            return false;
        body->resize(length);
    }
    return true;
}

// Pads with zeros and then cuts to three characters: 7 gives "007" and 1234 gives "123".
std::string threeDigits(long n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%3.3ld", n);
    return std::string(buf).substr(0, 3);
}

bool french() { return platform::numberedStrings().language() == platform::Language::French; }

}  // namespace

void ContentsValues::load(const ProjectSheetTarget& t, int widthClass) {
    const store::ProjectHeader& h = t.header();
    // The mask 0x1F covers exactly the five bits in kBits, which are the ones apply writes back.
    options = h.locOptions & 0x1F;
    for (int role : {1, 2}) {
        EmbeddedText& e = texts[role];
        e = {};
        e.code = t.io.findSectionByRole(t.slot, static_cast<uint32_t>(role));
        if (e.code == store::kNoSection)
            continue;
        readEmbedded(t.io, e.code, &e.path, nullptr);
    }
    // strtol gives 0 for blank or non-numeric text, so such a suffix counts as unset, just like
    // "000".
    const long n = std::strtol(h.locSuffix.c_str(), nullptr, 10);
    suffix = threeDigits(n == 0 && widthClass >= 3 ? 111 : n);
}

ChosenFile ContentsValues::choose(int role, const std::string& path) {
    // A role other than 2 falls to the top text; element 0 of the array is not used.
    EmbeddedText& e = texts[role == 2 ? 2 : 1];
    // Cleared before reading, so a failed read leaves no contents and saveEmbeddedText then does
    // nothing for this role.
    e.contents.reset();
    std::string bytes;
    const int rc = store::readFile(path, bytes, role == 2 ? kBottomTextMax : kTopTextMax,
                                   store::kOpenRead | store::kOpenBinary | store::kShareDenyNone);
    std::string shown = path;
    while (!shown.empty() && shown.back() == ' ')
        shown.pop_back();
    e.path = shown;
    if (rc != 0)
        return ChosenFile::Unreadable;
    e.contents = std::move(bytes);
    // An empty file still leaves contents set, though empty; that is how saveEmbeddedText can tell
    // it from no choice and warn.
    return e.contents->empty() ? ChosenFile::Empty : ChosenFile::Read;
}

void ContentsValues::apply(const ProjectSheetTarget& t) const {
    store::ProjectHeader& h = t.header();
    beginPropertyTransaction(t.record, kPropContents, 1);
    for (uint8_t bit : kBits) {
        // Going bit by bit leaves the header's other locOptions bits alone and marks the project
        // dirty only for a real difference.
        if (((options & bit) != 0) != ((h.locOptions & bit) != 0)) {
            h.locOptions = static_cast<uint8_t>((options & bit) ? (h.locOptions | bit) : (h.locOptions & ~bit));
            t.markDirty();
        }
    }
    // The typed suffix is normalized as in load: "7" is stored as "007".
    const std::string text = threeDigits(std::strtol(suffix.c_str(), nullptr, 10));
    t.io.setLocNumberSuffix(t.slot, text);
    endPropertyTransaction(t.record, kPropContents);
    // The texts follow the end of the contents transaction because saveEmbeddedText begins its
    // own.
    saveEmbeddedText(t, 1, texts[1]);
    saveEmbeddedText(t, 2, texts[2]);
}

EmbeddedResult saveEmbeddedText(const ProjectSheetTarget& t, int role, const EmbeddedText& text) {
    if (!text.contents)
        return EmbeddedResult::Nothing;
    if (text.code != store::kNoSection) {
        std::string path;
        std::string body;
        if (!readEmbedded(t.io, text.code, &path, &body))
            return EmbeddedResult::Failed;
        // Path and bytes must both match, so the same text chosen from another path is stored
        // again.
        if (path == text.path && body == *text.contents)
            return EmbeddedResult::Unchanged;
    }
    if (text.contents->empty()) {
        // The store takes no empty body: say so, and keep the old text.
        platform::showMessage(platform::MsgIcon::Warning,
                              french() ? "Le fichier « " + text.path + " » est vide : le texte n'a pas été changé."
                                       : "The file '" + text.path + "' is empty: the text was not changed.");
        return EmbeddedResult::Empty;
    }
    store::SectionDescriptor d;
    d.role = role;
    d.type = 8;
    d.state = 12;
    uint16_t code = store::kNoSection;
    beginPropertyTransaction(t.record, kPropNewEmbedded, 2);
    const int rc = t.io.addSectionBuffer(t.slot, d, &text.path, &code, *text.contents, false, nullptr);
    endPropertyTransaction(t.record, kPropNewEmbedded);
    // Both failure branches return before the retiring step, so the old section is still in force.
    if (rc == -29) {
        platform::showMessage(platform::MsgIcon::Warning, platform::formatNumbered(213));
        return EmbeddedResult::NoRoom;
    }
    if (rc != 0) {
        platform::showMessage(platform::MsgIcon::None, "Error: Creating new file of data!");
        return EmbeddedResult::Failed;
    }
    // The new text is stored: now the old one may go.
    if (text.code != store::kNoSection) {
        // If the transaction opens, closing it finishes the state change; if not, the old section
        // is committed directly, and then only for a slot that saves automatically.
        const bool labelled = t.io.openTransaction(kRetireKind) != 0;
        t.io.stampSectionState(text.code, 12);
        if (labelled)
            t.io.closeTransactionSectionProperties(text.code);
        else if (t.io.slot(t.slot).autoSave)
            t.io.commitSection(text.code, store::kNoSection);
    }
    if (t.io.slot(t.slot).autoSave) {
        // A failed commit is reported, but the result stays Stored because the section has already
        // been added.
        if (const int save = t.io.commitSection(code, store::kNoSection); save != 0) {
            char buf[160];
            std::snprintf(buf, sizeof buf,
                          "ProjectPPListOfContents::saveBuffer - Error auto-saving the List of Contents imbedded "
                          "file, rc=%d.",
                          save);
            platform::showMessage(platform::MsgIcon::Warning, buf);
        }
    }
    return EmbeddedResult::Stored;
}

}  // namespace orvalin::shell::properties
