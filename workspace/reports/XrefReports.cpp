// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/reports/XrefReports.h"

#include "platform/MessageSink.h"
#include "sectiontext/model/DocExportMeta.h"
#include "sectiontext/model/ReferencePasses.h"
#include "store/files/FileUtilities.h"
#include "store/projectfile/KRVPIO.h"
#include "store/projectfile/SectionDirectory.h"

#include <algorithm>
#include <map>
#include <set>

namespace orvalin::workspace {

namespace {

std::string cut(std::string s, size_t n) {
    if (s.size() > n)
        s.resize(n);
    return s;
}

// Numbers compare without their blanks, hard spaces and fill bytes, so that
// "01 33 00" cited in text finds the section numbered "013300".
std::string numberKey(std::string_view number) {
    std::string key;
    for (const char c : number)
        if (c != ' ' && c != static_cast<char>(0xB0) && c != static_cast<char>(0xFF) && c != '\0')
            key += c;
    return key;
}

std::string padded(const std::string& number) { return number.size() == 5 ? number + "   " : number; }

void reportNothing() {
    platform::MessageBoxRequest r;
    r.text = reportString(192);
    r.icon = platform::MsgIcon::Information;
    platform::messageSink().messageBox(r);
}

std::string projectTitle(store::KRVPIO& io, int slot) {
    return io.slot(slot).header ? io.slot(slot).header->titleText() : std::string();
}

std::string blockKey(store::KRVPIO& io, uint16_t code, const SectionRecord& record) {
    // The number with its first suffix, and the code so that two sections of
    // one number keep a block each.
    return numberKey(record.number) + store::formatSectionNumber(io.sectionEntry(code).descriptor) + "#" +
           std::to_string(code);
}

}  // namespace

int collectSectionReferences(store::KRVPIO& io, uint16_t code, std::string& block, SectionRecord& record,
                             bool standards) {
    LentSection lent(io, code);
    if (lent.result() != 0)
        return lent.result();
    const auto header = readSectionHeaderData(io, code, lent.text(), 2);
    if (!header)
        return -65;
    const text::HdrData& data = header->data();
    record.title = cut(oemToUtf8(header->block().french() ? data.titleFrench : data.titleEnglish),
                       SectionRecord::kTitleWidth);
    record.number = cut(headerSectionNumber(*header), SectionRecord::kNumberWidth);

    text::DocExportMeta loader(0);
    loader.setBuffer(lent.text());
    loader.parseSection(true);
    text::CompileMetaDataReferences pass(*loader.metaList(), record.references, record.standards);
    pass.exportToList(false, true);
    lent.release();
    record.read = true;

    if (!standards)
        formatSectionReferences(block, record);
    else
        formatSectionStandards(block, record);
    block += "\n\n" + std::string(kReportWidth, '-') + "\n";
    return 0;
}

std::optional<ReportText> buildXREFRelatedSections(store::KRVPIO& io, int slot, int language,
                                                   const ReportProgress& progress) {
    CSuperStandRefIDList report;
    report.mode = CSuperStandRefIDList::kReferences;
    CSuperSectionNumberStandardNumberList<CListSectionNbrElement> cited;
    std::map<std::string, std::string> blocks;
    const std::vector<uint16_t> codes = reportSections(io, slot, language);
    int sectionsRead = 0;
    for (size_t i = 0; i < codes.size(); ++i) {
        if (progress)
            progress(int(i), int(codes.size()));
        SectionRecord& record = report.addTail();
        std::string block;
        if (collectSectionReferences(io, codes[i], block, record, false) != 0)
            continue;
        report.sectionMap.setAt(numberKey(record.number), &record);
        for (const auto& element : record.references) {
            const auto* r = dynamic_cast<const text::RefIDElem*>(element.get());
            if (!r)
                continue;
            bool created = false;
            CListSectionNbrElement& item = cited.take(numberKey(r->sectionNumber), created);
            if (created) {
                item.number = cut(r->sectionNumber, SectionRecord::kNumberWidth);
                item.title = cut(oemToUtf8(r->title), SectionRecord::kTitleWidth);
            }
            item.addTail(&record);
        }
        ++sectionsRead;
        blocks[blockKey(io, codes[i], record)] = block;
    }
    if (progress)
        progress(int(codes.size()), int(codes.size()));
    if (sectionsRead == 0 || cited.empty()) {
        reportNothing();
        return std::nullopt;
    }

    std::string index, missing;
    for (const auto& [key, item] : cited.items()) {
        item->inProject = report.sectionMap.lookup(key) != nullptr;
        std::string citers;
        for (const std::string& n : item->sortedCiterNumbers()) {
            if (!citers.empty())
                citers += ",  ";
            citers += formatSectionNumberSpaced(n);
        }
        const std::string line = "\n" + reportString(188, {padded(item->number), citers});
        index += line;
        if (!item->inProject)
            missing += line;
    }

    ReportText& text = report.text;
    addReportBanner(237, 235, projectTitle(io, slot), text);
    bool added = false;
    if (!missing.empty()) {
        text.push_back("\n" + reportString(189) + "\n" + missing);
        added = true;
    }
    std::string notReturned;
    for (const std::string& k : report.sectionMap.sortedKeys()) {
        std::set<std::string> seen;
        for (const SectionRecord* citing : *report.sectionMap.lookup(k))
            for (const auto& element : citing->references) {
                const auto* r = dynamic_cast<const text::RefIDElem*>(element.get());
                const std::string t = r ? numberKey(r->sectionNumber) : std::string();
                const auto* targets = t.empty() || t == k ? nullptr : report.sectionMap.lookup(t);
                if (!targets || !seen.insert(t).second)
                    continue;
                const bool citesBack = std::any_of(targets->begin(), targets->end(), [&](const SectionRecord* s) {
                    return std::any_of(s->references.begin(), s->references.end(), [&](const auto& e) {
                        const auto* back = dynamic_cast<const text::RefIDElem*>(e.get());
                        return back && numberKey(back->sectionNumber) == k;
                    });
                });
                if (!citesBack)
                    notReturned += "\n" + reportString(191, {padded(targets->front()->number), padded(citing->number)});
            }
    }
    if (!notReturned.empty()) {
        text.push_back("\n" + reportString(190) + "\n" + notReturned);
        added = true;
    }
    if (added)
        addReportSeparator(text);
    std::string all;
    for (const auto& [key, block] : blocks)
        all += block;
    text.push_back(all);
    if (!index.empty()) {
        text.push_back(reportString(197) + "\n" + index);
        addReportSeparator(text);
        text.emplace_back();
    }
    text.push_back(reportString(196, {std::to_string(sectionsRead)}));
    return std::move(report.text);
}

std::optional<ReportText> buildXREFReferencedStandards(store::KRVPIO& io, int slot, int language,
                                                       StandardsEditions* catalogue,
                                                       const ReportProgress& progress) {
    CSuperStandRefIDList report;
    report.mode = CSuperStandRefIDList::kStandards;
    CSuperSectionNumberStandardNumberList<CListStandardNumElement> cited;
    std::map<std::string, std::string> blocks;
    std::set<std::string> outdatedSections;
    text::StandardsCatalogue* open = catalogue ? catalogue->open() : nullptr;
    const std::vector<uint16_t> codes = reportSections(io, slot, language);
    int sectionsRead = 0;
    for (size_t i = 0; i < codes.size(); ++i) {
        if (progress)
            progress(int(i), int(codes.size()));
        SectionRecord& record = report.addTail();
        std::string standardsBlock;
        if (collectSectionReferences(io, codes[i], standardsBlock, record, true) != 0)
            continue;
        report.sectionMap.setAt(numberKey(record.number), &record);
        std::string outdated;
        for (const auto& element : record.standards) {
            const auto* s = dynamic_cast<const text::StdNoElem*>(element.get());
            if (!s)
                continue;
            bool created = false;
            CListStandardNumElement& item = cited.take(s->keyText(), created);
            if (created) {
                item.key = cut(s->keyText(), SectionRecord::kNumberWidth);
                if (open) {
                    text::StandardLookup found;
                    open->lookupStandard(found, s->orgCode & 0xFF, s->designation);
                    item.title = found.title;
                    if (found.matchedOrgCode != -99) {
                        item.revision = cut(found.revision, 12);
                        item.edition = cut(found.edition, 10);
                    }
                    if (found.matchedOrgCode >= 0 && found.matchedOrgCode != (s->orgCode & 0xFF))
                        item.foundUnder = found.matchedOrgCode;
                }
            }
            item.addTail(&record);
            if (!open || item.revision.empty())
                continue;
            if (const auto* instances = s->instanceListIfAny())
                for (const auto& occurrence : *instances) {
                    const auto* c = dynamic_cast<const text::StdNoItemInstance*>(occurrence.get());
                    if (!c || c->parsedParts[1].empty())
                        continue;
                    if (catalogue->editionAtLeast(c->parsedParts[1], c->parsedParts[2], item.revision,
                                                  item.edition) == 0) {
                        if (!outdated.empty())
                            outdated += ",  ";
                        std::string written = oemToUtf8(c->referenceText);
                        std::replace(written.begin(), written.end(), ' ', static_cast<char>(0xB0));
                        outdated += written;
                    }
                }
        }
        ++sectionsRead;
        std::string note;
        if (!outdated.empty()) {
            wrapReportText(outdated, 1);
            std::replace(outdated.begin(), outdated.end(), static_cast<char>(0xB0), ' ');
            note = "\n\n" + reportString(249) + "\n\n\t" + outdated;
            outdatedSections.insert(numberKey(record.number));
        }
        blocks[blockKey(io, codes[i], record)] =
            "\n" + reportString(193, {formatSectionNumberSpaced(record.number), record.title}) + note +
            standardsBlock;
    }
    if (progress)
        progress(int(codes.size()), int(codes.size()));
    if (open)
        catalogue->close();
    if (cited.empty()) {
        reportNothing();
        return std::nullopt;
    }

    std::string standardsText;
    for (const auto& [key, item] : cited.items()) {
        std::string block;
        if (formatStandardBlock(block, *item, report))
            standardsText += (standardsText.empty() ? "\n" : "\n\n") + block;
    }
    ReportText& text = report.text;
    addReportBanner(245, 235, projectTitle(io, slot), text);
    if (!outdatedSections.empty()) {
        std::string list;
        for (const std::string& n : outdatedSections) {
            std::string shown = formatSectionNumberSpaced(n);
            std::replace(shown.begin(), shown.end(), ' ', static_cast<char>(0xB0));
            list += (list.empty() ? "" : ",  ") + shown;
        }
        wrapReportText(list, 1);
        std::replace(list.begin(), list.end(), static_cast<char>(0xB0), ' ');
        text.push_back("\n" + reportString(248) + "\n\n\t" + list);
    }
    if (!standardsText.empty())
        text.push_back("\n" + reportString(247) +
                       (reportsInFrench() ? "\trévision (édition) courante" : "\tcurrent-revision (edition)") +
                       "\n" + standardsText);
    addReportSeparator(text);
    std::string all;
    for (const auto& [key, block] : blocks)
        all += block;
    text.push_back(all);
    text.push_back(reportString(196, {std::to_string(sectionsRead)}));
    return std::move(report.text);
}

std::string relatedSectionsReportName() {
    return reportsInFrench() ? "Référence croisée Rapport des sections connexes" : "XREF Related Sections Report";
}

std::string referencedStandardsReportName() {
    return reportsInFrench() ? "Référence croisée Rapport des normes citées" : "XREF Referenced Standards Report";
}

bool showXrefReport(const ReportText& report, const std::string& name) {
    return store::showLinesInNotepad(report, name, true);
}

}  // namespace orvalin::workspace
