// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/reports/ListOfContents.h"

#include "platform/Clock.h"
#include "platform/MessageSink.h"
#include "sectiontext/headers/HdrLayout.h"
#include "sectiontext/lineformat/texthelpers.h"
#include "store/projectfile/KRVPIO.h"
#include "store/projectfile/SectionDirectory.h"
#include "workspace/editing/EditorResults.h"
#include "workspace/list/DivisionTitleCache.h"
#include "workspace/list/FileParser.h"
#include "workspace/list/sectionnumbers.h"
#include "workspace/reports/SectionReading.h"
#include "workspace/reports/reporttext.h"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace orvalin::workspace {

namespace {

// Builds the text of a project's List of Contents and stores it as a section. buildLOC takes the
// header of the first line-format section that has a readable one, refills it with the list's own
// title and number, then adds a row for each listed section, sorted by number and grouped by
// division. The rows are gathered as LocLine values and joined into one buffer only at the end, so
// an early return before that point leaves no half-stored list. The finished buffer either
// replaces the list already there or goes in as a new section, which is then marked so that the
// next build finds it.
constexpr uint8_t kLocMark = 0x04;
constexpr uint8_t kPrintDivisionTitles = 1;
constexpr uint8_t kPrintDivisionNumbers = 2;
constexpr uint8_t kUnderlineDivisionHeading = 4;
constexpr uint8_t kIncludeTopText = 8;
constexpr uint8_t kIncludeBottomText = 16;
constexpr uint16_t kLocTransaction = 25;
constexpr uint16_t kTemporarySectionTransaction = 17;
// The most lines a top and a bottom text give: the count is asked before
// each line and the taking stops once more than 80 (2000) were taken, so 81
// (2001) lines are taken, and a text that gave that many is reported as too
// long, with that count, even when it had no line more.
constexpr size_t kTopTextLines = 81;
constexpr size_t kBottomTextLines = 2001;

// One row on its way into the buffer. A row with attributes becomes two lines of text, the second
// holding the underscores that belong under the first.
struct LocLine {
    std::string text;
    std::optional<std::string> attributes;  // with lead "@"
};

// Strips only blanks and NUL bytes; a tab at the end stays and counts towards the width.
std::string rtrim(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.pop_back();
    return s;
}

// A negative count gives an empty string. Without the clamp, the cast to size_t would turn -1 into
// a huge length, and narrow layouts do lead to negative fills.
std::string blanks(int n) { return std::string(size_t(std::max(n, 0)), ' '); }

// The casts to unsigned char are needed because toupper is undefined for negative values, which
// accented OEM bytes become where char is signed.
bool containsNoCase(std::string_view text, std::string_view what) {
    const auto it = std::search(text.begin(), text.end(), what.begin(), what.end(), [](char a, char b) {
        return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
    });
    return it != text.end();
}

void message(platform::MsgIcon icon, const std::string& text) {
    platform::MessageBoxRequest r;
    r.text = text;
    r.icon = icon;
    platform::messageSink().messageBox(r);
}

// Leaves exactly one criterion in the query, at index 0. buildLOC relies on that when it adds a
// second one and then sets criteria[1].
store::SectionQuery lineFormatQuery() {
    store::SectionQuery q;
    store::initSectionQuery(q);
    store::addSectionQueryCriterion(q, 0, store::kAnyState, store::kAnyFlags, false);
    return q;
}

// The language of an existing LOC: 0 English, 1 French, 2 not determined.
int languageOf(const store::SectionEntry& e) {
    // The tests run in order of precedence: type 1 is never determined, then an explicit option
    // decides, then types 5 and 8 are undetermined, and only then do the format flags count. There
    // 0x80 says that the language bit 0x01 has been set on purpose, so 0x01 without 0x80 still
    // gives English.
    const store::SectionDescriptor& d = e.descriptor;
    if (d.type == 1)
        return 2;
    if (d.optionSet & 0x01)
        return (d.optionValue & 0x01) ? 1 : 0;
    if (d.type == 5 || d.type == 8)
        return 2;
    return (e.format.flags & 0x80) && (e.format.flags & 0x01) ? 1 : 0;
}

// The text lines of a top or bottom text section, at most limit.
std::vector<std::string> textLinesOf(store::KRVPIO& io, uint16_t code, size_t limit, bool& failed) {
    // The lines are copied out because the section is lent only while this method runs. On a
    // failed open the result is empty and failed is true, which tells it apart from a text with no
    // lines.
    std::vector<std::string> lines;
    LentSection lent(io, code, true);
    failed = lent.result() != 0;
    if (failed)
        return lines;
    const FileParser parser(lent.text());
    for (const std::string& line : parser.lines()) {
        if (lines.size() == limit)
            break;
        lines.push_back(line);
    }
    return lines;
}

// A project without a section of this role is normal and passes silently; a section that cannot be
// opened gives the failure message and adds no line. In neither case does the build stop.
void appendText(std::vector<LocLine>& lines, store::KRVPIO& io, int slot, uint32_t role, size_t limit,
                int warning, const char* failure) {
    const uint16_t code = io.findSectionByRole(slot, role);
    if (code == store::kNoSection)
        return;
    bool failed = false;
    const std::vector<std::string> text = textLinesOf(io, code, limit, failed);
    if (failed) {
        message(platform::MsgIcon::None, failure);
        return;
    }
    for (const std::string& t : text)
        lines.push_back({t, std::nullopt});
    if (text.size() == limit)
        message(platform::MsgIcon::Warning, reportString(warning, {std::to_string(text.size())}));
}

// For "Section   01010" the word and the blanks go and "01010" is left; "Section 00 01 11" gives
// "00 01 11", inner blanks kept. When no word starts a number, whatever is left once fewer than
// five characters remain, or no blank follows, is returned as it stands.
std::string numberFromHeaderText(std::string_view text) {
    // "Section", else "Sect", in any case; blanks; then the first word that
    // starts a number while at least five characters remain.
    const auto skipWord = [&](std::string_view word) {
        if (text.size() >= word.size() && containsNoCase(text.substr(0, word.size()), word)) {
            text.remove_prefix(word.size());
            return true;
        }
        return false;
    };
    if (!skipWord("Section"))
        skipWord("Sect");
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    const auto startsNumber = [](std::string_view w) {
        if (w.empty())
            return false;
        if (std::isdigit(static_cast<unsigned char>(w[0])))
            return true;
        // A division letter counts only in upper case and only with a digit behind it, so "A1010"
        // starts a number while "General" does not.
        return w.size() > 1 && std::string_view("ABCDEFGZ").find(w[0]) != std::string_view::npos &&
               std::isdigit(static_cast<unsigned char>(w[1]));
    };
    // Leading blanks are gone before each pass, so the blank found lies past the first character
    // and each pass shortens the text. That is what ends the loop.
    while (text.size() >= 5 && !startsNumber(text)) {
        const size_t blank = text.find(' ');
        if (blank == std::string_view::npos)
            break;
        text.remove_prefix(blank);
        while (!text.empty() && text.front() == ' ')
            text.remove_prefix(1);
    }
    return std::string(text);
}

}  // namespace

// One number of six characters is enough to move the whole project to class 3 or higher, and the
// widest section decides. Numbers of any other length leave the class at 1, as does a slot with no
// line-format section.
int sectionNumberWidthClass(store::KRVPIO& io, int slot) {
    int widthClass = 1;
    const store::SectionQuery q = lineFormatQuery();
    for (uint16_t c = io.firstSection(slot, true, q); c != store::kNoSection; c = io.nextSection(c, true, q)) {
        const store::SectionDescriptor d = io.sectionEntry(c).descriptor;
        if (std::string(d.number.c_str()).size() == 6)
            widthClass = std::max(widthClass, d.suffix2 ? 5 : d.suffix1 ? 4 : 3);
    }
    return widthClass;
}

uint16_t buildLOC(store::KRVPIO& io, const LocRequest& request) {
    const int slot = request.slot;
    if (!io.isValidSlot(slot) || !io.slot(slot).header)
        return store::kNoSection;
    const store::ProjectHeader& project = *io.slot(slot).header;
    // Language 3 follows the project. sameLanguage tells whether the list is in the project's own
    // language: asking for English (1) in a French project compares false with true and gives
    // false, which later moves the default number up by one so that the two lists don't share it.
    const bool french = request.language == 2 || (request.language == 3 && project.language == 1);
    const bool sameLanguage = request.language == 3 || (request.language == 2) == (project.language == 1);
    const int widthClass = request.widthClass > 0 ? request.widthClass : sectionNumberWidthClass(io, slot);
    // The column, counted from 1, where titles start. A number such as "00 01 11" takes 8 columns,
    // so 12 leaves three blanks before the title; a five-character number with 9 also gets three.
    const int w = widthClass == 3 ? 12 : widthClass == 4 ? 15 : widthClass == 5 ? 18 : 9;

    // 1. The default layout.
    text::HdrLayout layout;
    text::setHdrLayoutDefaults(layout);
    layout.flags = 6;
    const uint8_t kind = (project.headerOptions & 0x07) > 1 ? 2 : 1;
    layout.rows = 3;
    layout.columns = 72;
    layout.revision = 1;
    text::setHdrLayoutItems(layout, kind, false);
    layout.itemCount = 5;

    // 2. The header source: the first line-format section with a readable header.
    const store::SectionQuery query = lineFormatQuery();
    uint16_t candidate = io.firstSection(slot, true, query);
    if (candidate == store::kNoSection) {
        message(platform::MsgIcon::None,
                reportsInFrench()
                    ? "Pour créer table des matières, il faut au moins une section à réviser dans votre projet."
                    : "You must have at least one editable section in your project for a List of Contents.");
        return store::kNoSection;
    }
    // A section that cannot be opened ends the build, while one whose header cannot be read is
    // passed over. The loop steps on once more after a header is found, so candidate no longer
    // names the section the header came from.
    std::optional<text::HDRUtils> header;
    for (; candidate != store::kNoSection && !header; candidate = io.nextSection(candidate, true, query)) {
        LentSection lent(io, candidate);
        if (lent.result() != 0) {
            message(platform::MsgIcon::None, "COrvalinPView::buildLOC - openSection FAILURE.");
            return store::kNoSection;
        }
        header = readSectionHeaderData(io, candidate, lent.text(), 2);
    }
    if (!header)
        return store::kNoSection;
    // A copy, not a reference: the header's data block is cleared in step 7 and the project lines
    // and date are still needed after that. The project name is picked by the language of the
    // section it is read from, not by that of the list.
    const text::HdrData source = header->data();
    const std::string projectName = header->block().french() ? source.projectFrench : source.projectEnglish;

    // 3. The existing LOC of that language.
    store::SectionQuery locQuery;
    store::initSectionQuery(locQuery);
    store::addSectionQueryCriterion(locQuery, store::kAnyType, store::kAnyState, kLocMark, false);
    uint16_t existing = io.lastSectionInLanguage(slot, true, locQuery, request.language);
    // With language 3 the first search may return a list in the other language. Its language is
    // checked and, if it differs, the search is made again for the wanted one. An undetermined
    // list (2) counts as not French, so an English build accepts it.
    if (existing != store::kNoSection && request.language == 3) {
        const int found = languageOf(io.sectionEntry(existing));
        if ((found == 1 && !french) || (found != 1 && french))
            existing = io.lastSectionInLanguage(slot, true, locQuery, french ? 2 : 1);
    }

    // 4. The number.
    std::string number;
    const int suffix = std::atoi(project.locSuffix.c_str());
    // The project's suffix comes before the number of an existing list, and that comes before the
    // defaults. A suffix that is empty or not a number reads as 0 and is passed over.
    if (suffix != 0) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%03d", suffix + (sameLanguage ? 0 : 1));
        // Only the last three digits are used. A suffix of 111 gives "00 01 11" in the project's
        // language and, as 112, "00 01 12" in the other one.
        const std::string d(digits + std::strlen(digits) - 3);
        number = "00 0" + d.substr(0, 1) + " " + d.substr(1, 2);
    } else if (existing != store::kNoSection) {
        number = io.getSectionNumberText(existing);
    } else if (widthClass >= 3) {
        number = sameLanguage ? "00 01 11" : "00 01 12";
    } else {
        number = sameLanguage ? "00000" : "00001";
    }

    // 5. Layout and title.
    if (project.customHeader)
        layout = text::HdrLayout::fromBytes(project.layout.data());
    std::string title = french ? "Table des matières" : "List of Contents";
    // A list whose title is in capitals gets a capital title again. The French text is matched
    // only up to "MATI" because the stored title is in the OEM code page, where the accented
    // letter is a different byte from the UTF-8 one in this source.
    if (existing != store::kNoSection) {
        const std::string existingTitle = io.sectionEntry(existing).descriptor.title.c_str();
        if (existingTitle.find("LIST OF CONTENTS") != std::string::npos ||
            existingTitle.find("TABLE DES MATI") != std::string::npos)
            title = french ? "TABLE DES MATIÈRES" : "LIST OF CONTENTS";
    }
    const std::string titleOem = utf8ToOem(title);
    const int columns = layout.columns;

    // 6. The header's section-number text.
    const text::HdrLayoutItem* numberItem = layout.item(text::kHdrItemSN);
    const int span = numberItem ? int(numberItem->lastCol) - int(numberItem->firstCol) + 1 : 0;
    // The gap fills the width of the number item: 7 letters, 3 blanks and 5 digits need 15
    // columns, 2 blanks need 14. Anything narrower, a layout without the item, or a longer number
    // gets one blank.
    const std::string gap = number.size() == 5 && span >= 15 ? "   " : number.size() == 5 && span == 14 ? "  " : " ";
    const std::string headerNumber = "Section" + gap + number;

    // 7. The header data laid out through the LOC layout.
    text::HDRUtils& h = *header;
    // The borrowed header object is reused, so it must be emptied before the list's values go in.
    // The data and the grid must both be in place before setHdrDataIntoLayout, whose result is
    // read from lineArea in step 8.
    h.block().clearHdrDataBlock();
    h.block().language = french ? 1 : 0;
    h.languageMode = french ? 1 : 0;
    h.block().setHeaderBlockProjectName(projectName);
    h.data().presence |= text::kHdrHasProject;
    if (!source.projectLine2.empty())
        h.data().setHdrProjectLine2(source.projectLine2);
    h.block().setHdrSectionTitle(titleOem);
    h.data().setHdrSectionNumber(headerNumber);
    h.data().setHdrPage("Page  1");
    h.data().setHdrDate(source.date);
    h.family = layout.family();
    h.variantCode = text::matchStdHdrLayout(layout);
    h.buildLayoutGrid(&layout);
    if (const int rc = h.setHdrDataIntoLayout(layout.usableItemCount(), layout.rows, columns); rc != 0) {
        message(platform::MsgIcon::None,
                "COrvalinPView::buildLOC - setHdrDataIntoLayout FAILURE, errcod=" + std::to_string(rc));
        return store::kNoSection;
    }

    // 8. The lines.
    const uint8_t options = project.locOptions;
    const std::string rule(size_t(columns), '_');
    std::vector<LocLine> lines;
    std::string marker = "A-KRV" + number + "++";
    // Blanks are taken out of the whole marker, so number "00 01 11" gives "A-KRV000111++".
    marker.erase(std::remove(marker.begin(), marker.end(), ' '), marker.end());
    lines.push_back({marker, rule});
    const auto [a, b] = layout.kind > 1 ? std::pair{5, 6} : std::pair{1, 1};
    // The height of the header block, from the first row of one item to the last row of the other.
    // A missing item counts as row 0, so with neither present one row is still written.
    const int m = (layout.item(b) ? layout.item(b)->lastRow : 0) - (layout.item(a) ? layout.item(a)->firstRow : 0) + 1;
    // Rows in lineArea count from 1. The last row of the block carries the rule that closes the
    // header.
    for (int row = 1; row <= m && row <= text::HeaderLineArea::kSlots; ++row)
        lines.push_back({rtrim(h.lineArea().lines[size_t(row)]), row == m ? std::optional(rule) : std::nullopt});
    lines.push_back({"", std::nullopt});
    lines.push_back({"", std::nullopt});
    if (options & kIncludeTopText) {
        const size_t before = lines.size();
        appendText(lines, io, slot, store::kRoleContentsTop, kTopTextLines, 169,
                   "COrvalinPView::buildLOC - openSection TOP file FAILURE.");
        // The closing blank is added only when the top text gave lines, so a missing or unreadable
        // text leaves no extra gap.
        if (lines.size() > before)
            lines.push_back({"", std::nullopt});
    }
    lines.push_back({"$TABLE", std::nullopt});
    char cols[32];
    std::snprintf(cols, sizeof cols, "$COLS %d R%2d", w, columns - 4);
    lines.push_back({cols, std::nullopt});
    const std::string titleWord = french ? "Titre" : "Title";
    // Makes the heading exactly as wide as the layout. With 72 columns and w = 9, the words take 7
    // + 1 + 5, the fill is 54 and "Pages" takes the last 5.
    const int fill = columns - 5 - (7 + (w - 8) + 5);
    lines.push_back({"Section" + blanks(w - 8) + titleWord + blanks(fill) + "Pages",
                     "_______" + blanks(w - 8) + "_____" + blanks(fill) + "_____"});

    // 9. The section lines.
    store::SectionQuery listed = lineFormatQuery();
    store::addSectionQueryCriterion(listed, 5, 7, 16, false);
    // Index 1 is the criterion added on the line above; the role has to be set by hand after it
    // exists.
    listed.criteria[1].role = 3;
    std::vector<uint16_t> codes;
    for (uint16_t c = io.firstSectionInLanguage(slot, true, listed, request.language); c != store::kNoSection;
         c = io.nextSectionInLanguage(c, true, listed, request.language)) {
        // Lists of contents are left out, so the list never names itself or its counterpart in the
        // other language. For a series, a section with no series page count was not printed and is
        // left out too.
        if (io.sectionEntry(c).descriptor.flags & kLocMark)
            continue;
        if (request.series && io.getSeriesPageCount(c) == 0)
            continue;
        codes.push_back(c);
    }
    std::vector<std::pair<std::string, uint16_t>> sorted;
    sorted.reserve(codes.size());
    for (const uint16_t c : codes) {
        std::string key = getNumberText(io.sectionEntry(c).descriptor);
        // Keys are lowered once here, not in each comparison. Digits sort before letters, so
        // divisions such as "a1" follow the numbered ones, and the stable sort keeps sections with
        // equal numbers in project order.
        std::transform(key.begin(), key.end(), key.begin(), [](char ch) { return char(std::tolower((unsigned char)ch)); });
        sorted.emplace_back(std::move(key), c);
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    // The titles are loaded first: a load forgets the catalogue chosen before it.
    DivisionTitleCache* cache = request.divisionTitles;
    if (cache && (options & kPrintDivisionTitles))
        cache->load(french ? 1 : 0);
    if (cache)
        cache->setCurrentCatalogue(widthClass >= 3 ? 1 : 0);
    // A row is w - 1 columns of number, this width, 9 blanks and a count of 2: with 72 columns and
    // w = 9 that is 8 + 52 + 9 + 2 = 71, which leaves one column for a third digit in the count.
    const int titleWidth = columns - w - 11;
    std::string previousDivision;
    bool first = true;
    for (const auto& [key, code] : sorted) {
        const store::SectionDescriptor d = io.sectionEntry(code).descriptor;
        const std::string t = getNumberText(d);
        const int pages = request.series ? io.getSeriesPageCount(code) : d.pageCount;
        std::string division = t.substr(0, 2);
        // With five-character numbers, division 00 is listed under 01. Sorting has put the two
        // next to each other, so they form one group with one heading.
        if (division == "00" && widthClass < 3)
            division = "01";
        // The flag opens the first group even if its division is empty and therefore equal to the
        // initial previousDivision.
        if (first || division != previousDivision) {
            first = false;
            previousDivision = division;
            lines.push_back({"", std::nullopt});
            lines.push_back({"$COLS", std::nullopt});
            std::string heading;
            if (options & kPrintDivisionNumbers)
                heading = "Division " + division;
            if (options & kPrintDivisionTitles) {
                if (options & kPrintDivisionNumbers)
                    heading += " - ";
                heading += cache ? utf8ToOem(cache->titleFor(division)) : std::string();
            }
            // Trimmed before the underline is measured. With both options on and no title,
            // "Division 03 - " becomes "Division 03 -", and the underline has the same 13
            // characters.
            heading = rtrim(heading);
            std::optional<std::string> underline;
            if ((options & kUnderlineDivisionHeading) && !heading.empty())
                underline = std::string(heading.size(), '_');
            lines.push_back({heading, underline});
            std::snprintf(cols, sizeof cols, "$COLS %d R%2d", w, columns - 3);
            lines.push_back({cols, std::nullopt});
        }
        // The number is padded to w - 1 columns: "01010" with w = 9 gets 3 blanks. A number too
        // long for its column still gets one blank and pushes the title to the right.
        const std::string prefix = t + blanks(std::max(1, w - int(t.size()) - 1));
        const std::string sectionTitle = d.title.c_str();
        char count[8];
        std::snprintf(count, sizeof count, "%2d", pages);
        if (int(rtrim(sectionTitle).size()) <= titleWidth) {
            const std::string shown = rtrim(sectionTitle);
            lines.push_back({prefix + shown + blanks(std::max(1, titleWidth - int(shown.size()) + 9)) + count,
                             std::nullopt});
            continue;
        }
        std::string piece;
        // Pieces are numbered from 1. The next piece is fetched ahead of time only to learn
        // whether this one is the last, since the page count belongs on the last line. Later lines
        // are indented by the length of the prefix, so they line up under the first piece.
        for (int n = 1; text::fitTextToWidth(piece, size_t(std::max(titleWidth, 1)), sectionTitle, n) > 0; ++n) {
            std::string next;
            const bool last = text::fitTextToWidth(next, size_t(std::max(titleWidth, 1)), sectionTitle, n + 1) == 0;
            const std::string shown = rtrim(piece);
            std::string lineText = (n == 1 ? prefix : blanks(int(prefix.size()))) + shown +
                                   blanks(std::max(1, titleWidth - int(shown.size()) + 9));
            if (last)
                lineText += count;
            lines.push_back({lineText, std::nullopt});
        }
    }
    if (options & kIncludeBottomText) {
        // Unlike the top text, the blank comes first here and stays even when the project has no
        // bottom text.
        lines.push_back({"", std::nullopt});
        appendText(lines, io, slot, store::kRoleContentsBottom, kBottomTextLines, 170,
                   "COrvalinPView::buildLOC - openSection BOTTOM file FAILURE.");
    }
    lines.push_back({"$END", std::nullopt});

    // 11. The text: code byte, text cut to the columns, CR LF; attribute lines likewise.
    std::string buffer;
    for (const LocLine& l : lines) {
        // The code byte is a NUL, so the buffer must be handled by its length and not as a C
        // string. An empty row without attributes comes to three bytes: NUL, CR, LF.
        buffer += '\0';
        buffer += l.text.substr(0, size_t(columns));
        buffer += "\r\n";
        if (l.attributes) {
            buffer += '@';
            buffer += l.attributes->substr(0, size_t(columns));
            buffer += "\r\n";
        }
    }
    lines.clear();

    // 12. Store it.
    uint16_t stored = store::kNoSection;
    // A series list goes in as a section of its own even when the project has a list, so the
    // lasting one is not replaced by it.
    const bool replacing = existing != store::kNoSection && !request.series;
    if (replacing) {
        LentSection lent(io, existing, true);
        if (lent.result() != 0) {
            message(platform::MsgIcon::None, "COrvalinPView::buildLOC - ZopenSection existing LOC FAILURE.");
            io.rebuildSectionLinks(slot);
            return store::kNoSection;
        }
        // The comparison is on the whole buffer, so a changed header date is enough to store a new
        // version. If nothing differs, the loan is ended by hand because the links are rebuilt
        // before lent goes out of scope.
        if (lent.text() == buffer) {
            message(platform::MsgIcon::Information, reportString(151));
            lent.release();
            io.rebuildSectionLinks(slot);
            return store::kNoSection;
        }
        const int rc =
            labelledStoreCall(io, kLocTransaction, [&] { return io.zcloseSection(existing, buffer, &stored, false); });
        if (rc == 0) {
            // A successful zcloseSection has taken the section back, so lent must be told not to
            // return it again. After a failure the section is still lent, and lent gives it back
            // at the end of this block.
            lent.handedBack();
        } else {
            stored = store::kNoSection;
            message(rc == -29 ? platform::MsgIcon::Warning : platform::MsgIcon::None,
                    rc == -29 ? reportString(213) : "COrvalinPView::buildLOC - zcloseSection FAILURE.");
        }
    } else {
        store::SectionDescriptor d;
        d.role = 0;
        d.type = 0;
        d.state = request.series ? 8 : 4;
        d.flags = kLocMark;
        const platform::LocalDateTime now = platform::currentClock().now();
        char date[16], time[16];
        // The remainders bound the digits, so the text is 10 characters for the date and 8 for the
        // time, which with the final NUL fill the fields of 11 and 9.
        std::snprintf(date, sizeof date, "%4.4d/%2.2d/%2.2d", now.year % 10000, now.month % 100, now.day % 100);
        std::snprintf(time, sizeof time, "%2.2d:%2.2d:%2.2d", now.hour % 100, now.minute % 100, now.second % 100);
        d.date = store::makeField(date, 11);
        d.time = store::makeField(time, 9);
        setNumberFromText(d, formatSectionNumberSpaced(numberFromHeaderText(headerNumber)));
        // Header date and title are cut to one byte less than their fields, which leaves room for
        // the final NUL.
        d.headerDate = store::makeField(source.date.substr(0, 15), 16);
        d.title = store::makeField(titleOem.substr(0, 79), 80);
        // A series list is stamped at once, within the same labelled store.
        const int rc = labelledStoreCall(io, request.series ? kTemporarySectionTransaction : kLocTransaction, [&] {
            const int added = io.addSectionBuffer(slot, d, nullptr, &stored, buffer, true, nullptr);
            // The code in stored is meaningful only after a successful add, so the stamp waits for
            // that.
            if (added == 0 && request.series)
                io.stampSection(stored);
            return added;
        });
        if (rc != 0) {
            stored = store::kNoSection;
            message(rc == -29 ? platform::MsgIcon::Warning : platform::MsgIcon::None,
                    rc == -29 ? reportString(213) : "COrvalinPView::buildLOC - addSectionBuffer FAILURE.");
        }
    }

    // 13. Mark and commit what was stored.
    if (stored != store::kNoSection) {
        // Both bits are needed: languageOf takes a section for French only when 0x80 and 0x01 are
        // set together. They must be set before the entry is copied below, or writing that copy
        // back would undo them.
        io.setSectionFlag(stored, 0x01, french);
        io.setSectionFlag(stored, 0x80, true);
        store::SectionEntry e = io.sectionEntry(stored);
        // The entry is written back and marked dirty only if the mark or the layout differs. The
        // mark is what step 3 of the next build searches for.
        if (!(e.descriptor.flags & kLocMark) || e.layout != layout.toBytes()) {
            e.descriptor.flags |= kLocMark;
            e.layout = layout.toBytes();
            const store::SectionAddress at = store::decodeCodenum(stored);
            io.group(at.slot, at.group)->setEntry(at.entry, e);
            io.markSectionDirty(stored);
        }
        if (io.slot(slot).autoSave) {
            // The old version is named only when one was replaced. A failed commit gives a
            // warning, but the list is in the project and its code is still returned.
            if (const int rc = io.commitSection(stored, replacing ? existing : store::kNoSection); rc != 0)
                message(platform::MsgIcon::Warning,
                        "PRJFuncs: Error auto-saving the new List of Contents, rc=" + std::to_string(rc) + ".");
        }
    }
    io.rebuildSectionLinks(slot);
    return stored;
}

}  // namespace orvalin::workspace
