// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/reports/SectionReading.h"

#include "sectiontext/headers/HdrLayout.h"
#include "store/projectfile/KRVPIO.h"
#include "store/projectfile/SectionDirectory.h"

namespace orvalin::workspace {

namespace {
constexpr uint8_t kLocMark = 0x04;
}

std::vector<uint16_t> reportSections(store::KRVPIO& io, int slot, int language) {
    store::SectionQuery query;
    store::initSectionQuery(query);
    store::addSectionQueryCriterion(query, 0, store::kAnyState, store::kAnyFlags, false);
    std::vector<uint16_t> codes;
    for (uint16_t code = io.firstSectionInLanguage(slot, true, query, language); code != store::kNoSection;
         code = io.nextSectionInLanguage(code, true, query, language))
        if (!(io.sectionEntry(code).descriptor.flags & kLocMark))
            codes.push_back(code);
    return codes;
}

std::vector<ReportSection> reportSectionEntries(store::KRVPIO& io, int slot, int language) {
    store::SectionQuery query;
    store::initSectionQuery(query);
    store::addSectionQueryCriterion(query, 0, store::kAnyState, store::kAnyFlags, false);
    std::vector<ReportSection> sections;
    for (uint16_t code = io.firstSectionInLanguage(slot, true, query, language); code != store::kNoSection;
         code = io.nextSectionInLanguage(code, true, query, language)) {
        const store::SectionEntry e = io.sectionEntry(code);
        if (!(e.descriptor.flags & kLocMark))
            sections.push_back({code, e.layout, store::formatSectionNumber(e.descriptor)});
    }
    return sections;
}

LentSection::LentSection(store::KRVPIO& io, uint16_t code, bool withoutFormatLine) : io_(io), code_(code) {
    rc_ = io_.openSection(code, 2, false, false, 1, withoutFormatLine, nullptr, false);
    if (rc_ != 0)
        return;
    lent_ = true;
    text_ = io_.getSectionWorkData(code);
    if (!text_)
        text_ = &empty_;
}

LentSection::~LentSection() { release(); }

void LentSection::release() {
    if (lent_)
        io_.resetSection(code_);
    lent_ = false;
}

bool sectionIsFrench(const store::KRVPIO& io, uint16_t code) {
    const uint8_t flags = io.sectionEntry(code).format.flags;
    return (flags & 0x80) && (flags & 0x01);
}

std::optional<text::HDRUtils> readSectionHeaderData(const store::KRVPIO& io, uint16_t code, std::string_view text,
                                                    int languageMode) {
    const store::SectionEntry e = io.sectionEntry(code);
    const text::HdrLayout layout = text::HdrLayout::fromBytes(e.layout.data());
    text::HDRUtils h = text::HDRUtils::forLayout(layout, languageMode);
    if (h.getHdrData(nullptr, text, text::kLineFormatText, false) == 0 || !h.headerRead())
        return std::nullopt;
    return h;
}

std::string headerSectionNumber(const text::HDRUtils& h) { return h.getHeaderNumberText(); }

const text::HDRUtils* SectionHeaderReader::read(const store::HdrLayoutBytes& layout, std::string_view text) {
    auto it = prepared_.find(layout);
    if (it == prepared_.end())
        it = prepared_
                 .emplace(layout, Prepared{text::HDRUtils::forLayout(text::HdrLayout::fromBytes(layout.data()),
                                                                     languageMode_),
                                           {}})
                 .first;
    // Assigned, not made anew: the worker's lines keep their room.
    work_ = it->second.worker;
    if (work_.readLineFormatHeader(text, false, &it->second.fits) == 0 || !work_.headerRead())
        return nullptr;
    return &work_;
}

}  // namespace orvalin::workspace
