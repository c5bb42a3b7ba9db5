// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/preview/SectionPreview.h"

#include <optional>

#include "platform/MessageSink.h"
#include "platform/TempFiles.h"
#include "sectiontext/export/HTMLExport.h"
#include "sectiontext/lineformat/FormatConstants.h"
#include "sectiontext/model/DocExportMeta.h"
#include "sectiontext/model/ReferencePasses.h"
#include "sectiontext/model/SectionCompare.h"
#include "store/files/FileUtilities.h"

namespace orvalin::shell::preview {

namespace {

// LoadSection turns one section into an HTML file: it reads the text from the store, parses it
// into a list of records, compares that list with an earlier version, runs the reference and
// hyperlink passes over it and writes the exporter's lines to a temporary file. The earlier
// version and the translation partner are optional, and the page is made without them when they
// cannot be read. A failure of the section itself, the export or the file returns early with rc
// set and no page. ReadText objects hold the opened sections until the function ends, and a
// PreviewPage owns the file.
constexpr int kBlankPart = 24;
constexpr int kBlankFull = 25;

bool isBlank(const text::DocMeta& r) { return r.type == kBlankPart || r.type == kBlankFull; }

// One section's text read into the store's work data for the page, released
// again when the object goes.
class ReadText {
public:
    ReadText(store::KRVPIO& io, uint16_t code, bool french, int numberFormat) : io_(io), code_(code) {
        rc_ = io.openSection(code, french ? 1 : 0, true, false, numberFormat, true, nullptr, false);
    }
    ~ReadText() {
        // Only a section that did open is reset; rc_ keeps the result of openSection for this test
        // and for text().
        if (rc_ == 0)
            io_.resetSection(code_);
    }
    int rc() const { return rc_; }
    // The view points into the store's work data and owns nothing, so it must not be used after
    // this object has gone. A failed open or absent data gives an empty view.
    std::string_view text() const {
        const std::string* t = rc_ == 0 ? io_.getSectionWorkData(code_) : nullptr;
        return t ? std::string_view(*t) : std::string_view();
    }

private:
    store::KRVPIO& io_;
    uint16_t code_;
    int rc_;
};

// The text layout of a section from its format's tab block.
int layoutOf(const store::SectionEntry& e) {
    // Passes on ten bytes of the tab block, offsets 2 to 11, so the block must hold at least
    // twelve.
    return text::textLayoutOf(std::span<const uint8_t>(e.format.tabs).subspan(2, 10));
}

bool formatMarkedFrench(const store::SectionEntry& e) {
    // Both bits are needed: flags of 0x81 count as French, 0x80 or 0x01 alone do not.
    return (e.format.flags & 0x80) && (e.format.flags & 0x01);
}

// The language and the buffer are set before parseSection, which fills the record list the callers
// then read through metaList().
std::unique_ptr<text::DocExportMeta> loadList(std::string_view body, int layout, bool structured, bool french) {
    auto loader = std::make_unique<text::DocExportMeta>(layout);
    loader->frenchParts = french;
    loader->setBuffer(body);
    loader->parseSection(structured);
    return loader;
}

}  // namespace

PreviewPage::~PreviewPage() {
    // An empty path means no file is owned, as in a page made by default or moved from.
    if (!path_.empty())
        store::removeFile(path_);
}

PreviewPage& PreviewPage::operator=(PreviewPage&& other) noexcept {
    // Without this test, moving a page onto itself would delete the file it still owns. Assigning
    // an empty page is allowed and simply deletes the current file.
    if (this != &other) {
        if (!path_.empty())
            store::removeFile(path_);
        path_ = std::move(other.path_);
        // A moved-from string has no promised value, so the path is cleared by hand; otherwise the
        // other object's destructor could delete the file now owned here.
        other.path_.clear();
    }
    return *this;
}

PreviewResult LoadSection(store::KRVPIO& io, uint16_t code, const PreviewChoices& choices,
                          const store::SystemSettings& settings, PreviewStandards* standards) {
    PreviewResult result;
    if (!io.sectionExists(code)) {
        result.rc = store::kBadSlot;
        return result;
    }
    const store::SectionEntry entry = io.sectionEntry(code);
    const bool structured = entry.descriptor.type == store::kTypeStructured;
    if (entry.descriptor.marker != 0) {
        result.rc = store::kNoStoredBody;
        return result;
    }
    // Without the expanded format the result is 1, whatever the width setting says; with it, 3
    // when widths are adjusted and 2 when not.
    const int numberFormat =
        !settings.HeaderSectionNumberFormatExpanded ? 1 : settings.HeaderSectionNumberWidthAdjust ? 3 : 2;
    const bool viewFrench = settings.DefaultViewLanguage == 1;

    ReadText current(io, code, viewFrench, numberFormat);
    if (current.rc() != 0) {
        result.rc = current.rc();
        return result;
    }

    // The earlier version: the direct parent, or the chain's first version.
    std::optional<ReadText> earlier;
    uint16_t earlierCode = store::kNoSection;
    if (choices.showChanges) {
        uint16_t parent = 0;
        // Only a result of 1 leads to a comparison; with any other the page is rendered without
        // change marks.
        if (io.getParentSection(code, settings.ViewSaveOverSections == 0, &parent, false) == 1) {
            // A code keeps the slot in its top four bits and the section in the low twelve: code
            // 0x3012 with parent 0x0007 gives 0x3007, an earlier version in the same slot.
            const uint16_t slotBits = uint16_t(code & 0xF000);
            earlierCode = choices.compareWithBase ? uint16_t(slotBits | (io.findBasecode(code) & 0xFFF))
                                                  : uint16_t(slotBits | (parent & 0xFFF));
            earlier.emplace(io, earlierCode, viewFrench, numberFormat);
            // An earlier version that fails to open or has no text is dropped, not reported, so
            // the current text still gets its page.
            if (earlier->rc() != 0 || earlier->text().empty())
                earlier.reset();
        }
    }

    // The translation partner: the master an earlier filtered copy was made
    // from, read in the other language.
    std::optional<ReadText> partner;
    uint16_t partnerCode = store::kNoSection;
    store::SectionEntry earlierEntry;
    if (earlier)
        earlierEntry = io.sectionEntry(earlierCode);
    // earlierEntry is filled only when an earlier version was read, so earlier is tested before
    // its fields are.
    if (earlier && settings.ViewSectionsForTranslation && choices.compareWithBase &&
        earlierEntry.descriptor.type != store::kTypeStructured && earlierEntry.descriptor.state == 2) {
        uint16_t parent = 0;
        if (io.getParentSection(earlierCode, true, &parent, false) == 1) {
            partnerCode = uint16_t((code & 0xF000) | (parent & 0xFFF));
            partner.emplace(io, partnerCode, !formatMarkedFrench(earlierEntry), numberFormat);
            if (partner->rc() != 0 || partner->text().empty())
                partner.reset();
        }
    }

    // A structured section follows the view language, while any other is taken to be in the
    // language its own format flags give.
    const bool currentFrench = structured ? viewFrench : formatMarkedFrench(entry);
    auto now = loadList(current.text(), layoutOf(entry), structured, currentFrench);
    std::unique_ptr<text::DocExportMeta> old, other;
    if (earlier)
        old = loadList(earlier->text(), layoutOf(earlierEntry),
                       earlierEntry.descriptor.type == store::kTypeStructured,
                       structured ? viewFrench : formatMarkedFrench(earlierEntry));
    if (partner) {
        const store::SectionEntry partnerEntry = io.sectionEntry(partnerCode);
        other = loadList(partner->text(), layoutOf(partnerEntry),
                         partnerEntry.descriptor.type == store::kTypeStructured, !formatMarkedFrench(partnerEntry));
        // Pair the earlier copy's records with the master's, blank records
        // aside.
        auto a = old->metaList()->begin(), t = other->metaList()->begin();
        const auto aEnd = old->metaList()->end(), tEnd = other->metaList()->end();
        // Blank records are passed over on both sides, so A, blank, B against X, Y pairs A with X
        // and B with Y. The walk stops when either list runs out, and the records left over get no
        // partner from it.
        while (a != aEnd && t != tEnd) {
            if (isBlank(**a) || isBlank(**t)) {
                while (a != aEnd && isBlank(**a))
                    ++a;
                while (t != tEnd && isBlank(**t))
                    ++t;
                if (a == aEnd || t == tEnd)
                    break;
            }
            (*a)->partner = t->get();
            (*t)->compareState = (*a)->compareState;
            ++a, ++t;
        }
    }
    if (old) {
        text::compareMetaLists(*now, *old);
        if (other) {
            // The pairing ran before the comparison, so the states are copied to the partners
            // again now that the comparison is done.
            for (auto& r : old->metaList()->records)
                if (r->partner)
                    r->partner->compareState = r->compareState;
            // A current record matched to an earlier one with a partner takes the master's text,
            // so the page shows the master's wording there. Records without a match or partner
            // keep their own.
            for (auto& r : now->metaList()->records)
                if (r->matchPosition && (**r->matchPosition)->partner) {
                    const text::DocMeta& master = *(**r->matchPosition)->partner;
                    r->setTexts(master.text, master.attributeText);
                }
        }
    }

    // References, and the standards linked when the catalogue opens.
    text::StandardsCatalogue* catalogue = nullptr;
    // links can be true only when standards is not null, which is why standards is used below
    // without another test.
    bool links = choices.links && standards;
    if (links) {
        catalogue = standards->openReporting();
        if (!catalogue) {
            // A catalogue that does not open costs only the links; the page is still made, and
            // linksOff tells the caller.
            links = false;
            result.linksOff = true;
        }
    }
    text::CListRefIDElement ids;
    text::CListStdNoElement cited;
    // This pass must run before the next one is built, which takes both the cited list and
    // standardNoMap() from it.
    text::CompileMetaDataReferences compile(*now->metaList(), ids, cited);
    compile.exportToList(false, true);
    text::HyperlinkMetaDataReferences hyperlinks(*now->metaList(), links, links ? catalogue : nullptr,
                                                 choices.separateWindow, cited, compile.standardNoMap());
    hyperlinks.exportToList(false, true);
    // Closed as soon as the hyperlink pass is over, so none of the early returns below can leave
    // the catalogue open.
    if (catalogue)
        standards->close();

    // The exporter is given the address of the marks held by hyperlinks, so that object has to
    // stay alive through the export.
    text::HTMLExport html(*now->metaList(), &hyperlinks.marks());
    html.exportToList(other != nullptr, false);
    const text::DEList* output = html.output();
    // Checked before a file name is reserved, so an empty export leaves nothing on disk.
    if (!output || output->empty()) {
        result.rc = store::kNoStoredBody;
        return result;
    }
    const std::optional<std::string> file = platform::makeUniqueFile("prv", ".htm");
    if (!file) {
        result.rc = platform::kFileOpenFailed;
        return result;
    }
    // Takes ownership before the write, so a failed write deletes the file when page goes out of
    // scope.
    PreviewPage page(*file);
    const std::vector<std::string> lines(output->lines.begin(), output->lines.end());
    const int rc = store::writeTextFile(*file, lines, store::kOpenCreate | store::kOpenWrite | store::kOpenBinary);
    if (rc != 0) {
        platform::MessageBoxRequest box;
        box.text = "\tLoadSection: writing file '" + *file + "', error=" + std::to_string(rc);
        platform::messageSink().messageBox(box);
        result.rc = rc;
        return result;
    }
    // The move empties the local page; its destructor then leaves the file alone for the caller.
    result.page = std::move(page);
    return result;
}

}  // namespace orvalin::shell::preview
