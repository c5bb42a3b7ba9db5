// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/app/KrvpioProjectStore.h"

#include "platform/BinaryFile.h"
#include "sgml/SGMLParser.h"
#include "sgml/StructuredHeaders.h"
#include "store/settings/SYSIO.h"
#include "store/projectfile/SectionDirectory.h"
#include "store/conversion/StructuredConversion.h"

#include <algorithm>

namespace orvalin::shell {

// The auto-save preference as the settings object holds it now.
class KrvpioProjectStore::ProgramStoreSettings : public store::StoreSettings {
public:
    // Gives 0 while no program settings object exists.
    int autoSaveSectionEdits() const override {
        const store::SYSIO* s = store::programSettings();
        return s ? s->settings().AutoSaveSectionEdits : 0;
    }
};

KrvpioProjectStore::KrvpioProjectStore()
    : settings_(std::make_unique<ProgramStoreSettings>()),
      notices_(std::make_unique<store::MessageSinkStoreNotices>()) {
    // The KRVPIO gets plain pointers to the settings and notices, so this object has to keep both
    // alive for as long as the KRVPIO.
    store::StoreDependencies deps;
    deps.settings = settings_.get();
    deps.notices = notices_.get();
    pio_ = std::make_unique<store::KRVPIO>(deps);
    // The header services need the finished KRVPIO and the KRVPIO needs them, so they are hooked
    // in after both exist.
    headers_ = std::make_unique<store::KrvpioHeaderServices>(*pio_);
    pio_->headerAccess = headers_.get();
    pio_->bodyServices.headers = headers_.get();
    pio_->bodyServices.rtf = &rtf_;
    // One parser serves both the converter and the header reader, so it is made before them.
    parser_ = std::make_unique<sgml::SGMLParser>();
    converter_ = std::make_unique<store::ParserStructuredConverter>(*parser_);
    headerReader_ = std::make_unique<sgml::ParserHeaderReader>(*parser_);
    pio_->bodyServices.converter = converter_.get();
    // This reader is program-wide, not tied to this store, which is why the destructor has to take
    // it back.
    text::setStructuredHeaderReader(headerReader_.get());
}

// The KRVPIO goes first: it still reaches its collaborators while it frees its slots.
KrvpioProjectStore::~KrvpioProjectStore() {
    pio_.reset();
    // Removes the reader only if it is still this object's own; one installed since by someone
    // else stays in place.
    if (&text::structuredHeaderReader() == headerReader_.get())
        text::setStructuredHeaderReader(nullptr);
}

int KrvpioProjectStore::openProject(const std::string& path, int mode, int& slot) {
    return pio_->openProject(path, mode, &slot);
}

void KrvpioProjectStore::releaseLinkedProjects(int slot) { pio_->releaseLinkedProjects(slot); }

int KrvpioProjectStore::projectKind(int slot) const {
    // An invalid slot reads as kind 0, so a caller that compares with 6 needs no check of its own.
    return pio_->isValidSlot(slot) ? pio_->slot(slot).header->kind : 0;
}

int KrvpioProjectStore::projectKindAt(const std::string& path) const {
    platform::BinaryFile file;
    store::ProjectHeader header;
    // The order matters: the header is checked only in a file that did open.
    if (file.open(path, platform::BinaryFile::Mode::Read) != 0 || pio_->checkProjectHeader(file, &header) != 0)
        return 0;
    return header.kind;
}

int KrvpioProjectStore::readOnlyMark(int slot) const {
    return pio_->isValidSlot(slot) ? pio_->slot(slot).header->readOnly : 0;
}

ProjectPageFormat KrvpioProjectStore::projectPageFormat(int slot) const {
    ProjectPageFormat f;
    if (!pio_->isValidSlot(slot))
        return f;
    const store::SectionFormat& d = pio_->slot(slot).header->defaultFormat;
    // The mask drops the top bit of the word: 0x8352 becomes 0x352, which is 850 hundredths or 8.5
    // inches.
    f.width = d.width & 0x7FFF;
    f.fontSize = d.fontSize;
    f.fontName = d.fontText();
    return f;
}

std::vector<uint16_t> KrvpioProjectStore::ownSections(int slot, int type) const {
    std::vector<uint16_t> out;
    if (!pio_->isValidSlot(slot))
        return out;
    // The store's walk over ordinary sections, without descending into links.
    store::SectionQuery q;
    store::initSectionQuery(q);
    store::addSectionQueryCriterion(q, type < 0 ? store::kAnyType : static_cast<uint32_t>(type), store::kAnyState,
                                    store::kAnyFlags, false);
    // The end is marked by the kNoSection bit in the returned code. If nothing matches, the first
    // call already returns it and the list stays empty.
    for (uint16_t c = pio_->firstSection(slot, false, q); !(c & store::kNoSection);
         c = pio_->nextSection(c, false, q))
        out.push_back(c);
    return out;
}

EditorDocumentLink* KrvpioProjectStore::openEditorDocument(uint16_t code) const {
    // The store only keeps the mark; the workspace's editor documents are links.
    if (const store::EntryAt r = store::entryAt(*pio_, code))
        return dynamic_cast<EditorDocumentLink*>(r.state->editorDocument[r.index]);
    return nullptr;
}

// Clears only the store's mark; the document object itself is not deleted.
void KrvpioProjectStore::clearOpenEditorDocument(uint16_t code) {
    if (const store::EntryAt r = store::entryAt(*pio_, code))
        r.state->editorDocument[r.index] = nullptr;
}

std::optional<std::vector<uint16_t>> KrvpioProjectStore::seriesCodes(uint16_t code) const {
    if (code & store::kNoSection)
        return std::nullopt;
    const store::EditRunOptions* o = pio_->getEditRunOptions(code);
    // An empty list counts as none, so a returned vector holds at least one code.
    if (!o || o->seriesCodes.empty())
        return std::nullopt;
    return o->seriesCodes;
}

void KrvpioProjectStore::setSeriesPageCount(uint16_t code, int count) {
    // The count goes into one byte. Clamping turns 300 into 255 and -1 into 0, where the bare cast
    // would give 44 and 255.
    pio_->setSeriesPageCount(code, static_cast<uint8_t>(std::clamp(count, 0, 255)));
}

}  // namespace orvalin::shell
