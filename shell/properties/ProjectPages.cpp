// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/properties/ProjectPages.h"

#include <cstring>

#include "sectiontext/headers/HdrLayout.h"
#include "shell/properties/PropertyTransaction.h"
#include "store/projectfile/SectionDirectory.h"
#include "store/projectfile/TransactionRecord.h"
#include "store/settings/SYSIO.h"

namespace orvalin::shell::properties {

namespace text = orvalin::text;

// Moves language, title, font and header layout between a project's stored header and plain page
// values. Applying compares the page value with the header first, so the header is marked dirty
// only where something stored differs. The defaults functions work on the new-project defaults
// through SYSIO instead. refitProjectHeader belongs after the other writes, because it needs to
// know whether width, font or kind changed and what line length resulted.
int projectKindCode(const store::ProjectHeader& h) { return (h.headerOptions & 7) > 1 ? 2 : 1; }

void GeneralValues::load(const ProjectSheetTarget& t) {
    const store::ProjectHeader& h = t.header();
    language = h.language;
    title = h.titleText();
}

// Call load first: the initial language of -1 is nonzero and would count as French. Languages are
// compared as zero against nonzero, so a stored nonzero value is not rewritten while French stays
// chosen.
void GeneralValues::apply(const ProjectSheetTarget& t) const {
    store::ProjectHeader& h = t.header();
    const bool french = language != 0;
    const bool titleChanged = title != h.titleText();
    if (french != (h.language != 0) || titleChanged)
        beginPropertyTransaction(t.record, kPropGeneral, 1);
    if ((h.language != 0) != french) {
        h.language = french ? 1 : 0;
        t.markDirty();
    }
    if (titleChanged) {
        h.setTitle(title);
        t.markDirty();
    }
    endPropertyTransaction(t.record, kPropGeneral);
    if (!resetSectionFormats)
        return;
    beginPropertyTransaction(t.record, kPropGeneral, 2);
    store::SectionQuery query;
    store::initSectionQuery(query);
    // The criterion accepts any state and any flags, so the bits cleared in the loop play no part
    // in which section comes next.
    store::addSectionQueryCriterion(query, 0, store::kAnyState, store::kAnyFlags, false);
    for (uint16_t code = t.io.firstSection(t.slot, true, query); code != store::kNoSection;
         code = t.io.nextSectionOfType(code, true, 0, store::kAnyState, store::kAnyFlags)) {
        // Clearing the own-value bits also sets the format-set bit and marks
        // the entry dirty; an entry already following the project is left.
        t.io.setSectionFlag(code, 0x7C, false);
        t.io.setSectionAuxFlag(code, 0x04, false);
    }
    if (t.record)
        t.record->endTransaction(kPropGeneral);
}

DefaultsButtons judgeDefaultsButtons(const store::ProjectHeader& header, store::SYSIO& sysio) {
    // projectMatchesDefaults clears a word of the header it is given: a copy
    // keeps the project's own header as it is.
    store::ProjectHeader copy = header;
    DefaultsButtons b;
    // A result of 0 means a difference, and only a difference gives a button something to do.
    b.saveEnabled = sysio.projectMatchesDefaults(&copy) == 0;
    b.restoreEnabled = sysio.projectMatchesDefaults(nullptr) == 0;
    return b;
}

DefaultsButtons saveProjectAsDefaults(const ProjectSheetTarget& t, store::SYSIO& sysio) {
    store::ProjectHeader& h = t.header();
    // Saving works on the live header rather than a copy. This word is compared afterwards so that
    // the project becomes dirty only if the save altered it.
    const uint32_t before = h.reserved484;
    sysio.saveProjectDefaults(&h);
    sysio.storeProjectAsDefaults(h);
    if (h.reserved484 != before)
        t.markDirty();
    DefaultsButtons b;
    b.saveEnabled = false;
    b.restoreEnabled = sysio.projectMatchesDefaults(nullptr) == 0;
    return b;
}

// The project may still differ from the built-in values, so the save state is judged afresh, while
// restore has nothing left to do.
DefaultsButtons restoreBuiltInDefaults(const ProjectSheetTarget& t, store::SYSIO& sysio) {
    sysio.saveProjectDefaults(nullptr);
    DefaultsButtons b = judgeDefaultsButtons(t.header(), sysio);
    b.restoreEnabled = false;
    return b;
}

void FontValues::load(const ProjectSheetTarget& t) {
    const store::SectionFormat& f = t.header().defaultFormat;
    face = f.fontText();
    size = f.fontSize;
}

namespace {
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}
}  // namespace

// A face that differs only in ASCII letter case, such as "arial" against "Arial", opens the
// transaction and returns true, but the stored name stays as it is.
bool FontValues::apply(const ProjectSheetTarget& t) const {
    store::SectionFormat& f = t.header().defaultFormat;
    bool changed = false;
    const std::string stored = f.fontText();
    if (face != stored) {
        beginPropertyTransaction(t.record, kPropFont, 3);
        if (lower(face) != lower(stored)) {
            // The buffer has 31 bytes and takes at most 30 from the face, so a zero always ends
            // it; a name of 40 bytes is cut to 30.
            std::string field(31, '\0');
            std::memcpy(field.data(), face.data(), std::min<size_t>(face.size(), 30));
            f.fontName = field;
            t.io.applyProjectFormat(t.slot, 0x10);
            t.markDirty();
        }
        changed = true;
    }
    if (size != f.fontSize) {
        // A face change has already opened the transaction, and the size then joins it.
        if (!changed)
            beginPropertyTransaction(t.record, kPropFont, 3);
        if (f.fontSize != static_cast<uint8_t>(size)) {
            f.fontSize = static_cast<uint8_t>(size);
            t.io.applyProjectFormat(t.slot, 0x20);
            t.markDirty();
        }
        changed = true;
    }
    if (changed)
        endPropertyTransaction(t.record, kPropFont);
    return changed;
}

bool refitProjectHeader(const ProjectSheetTarget& t, bool widthChanged, bool fontChanged, bool kindChanged, int n) {
    store::ProjectHeader& h = t.header();
    text::HdrLayout project = text::HdrLayout::fromBytes(h.layout.data());
    text::HdrLayout reference;
    reference.flags = 6;
    reference.kind = 0;
    reference.rows = 3;
    reference.columns = 72;
    reference.itemCount = 5;
    reference.revision = 1;
    text::clearHdrLayoutItems(reference);
    text::setHdrLayoutItems(reference, 0, false);

    const bool own = h.customHeader != 0;
    text::HdrLayout layout = own ? project : reference;
    // Without a custom header the fit starts from the reference grid, switched to the project's
    // kind and given the project's two packed words.
    if (!own) {
        const uint8_t kind = static_cast<uint8_t>(projectKindCode(h));
        if (layout.kind != kind)
            text::setHdrLayoutItems(layout, kind, false);
        layout.krvWord = project.krvWord;
        layout.cscWord = project.cscWord;
    }
    // With a layout of 72 columns, n = 72 ends here, while n = 80 goes on if at least one of the
    // three changes happened.
    if (n == -1 || n == layout.columns || !(widthChanged || fontChanged || kindChanged))
        return false;
    if (n < 1 || n > 160)
        return false;  // no header grid holds it; the layout stays as it is
    beginPropertyTransaction(t.record, kPropHeader, 1);
    // The range check above makes this cast to one byte lossless.
    layout.columns = static_cast<uint8_t>(n);
    text::fitHdrLayoutToWidth(layout);
    if (!own) {
        const uint32_t krv = project.krvWord;
        const uint32_t csc = project.cscWord;
        // The fitted layout keeps the packed word of its own kind; the other
        // kind's word is the project's.
        if (layout.kind > 1)
            layout.krvWord = krv;
        else
            layout.cscWord = csc;
        // From now on the stored bytes count as the project's own layout, so the next re-fit
        // starts from them and not from the reference.
        h.customHeader = 1;
    }
    layout.toBytes(h.layout.data());
    t.markDirty();
    endPropertyTransaction(t.record, kPropHeader);
    return true;
}

}  // namespace orvalin::shell::properties
