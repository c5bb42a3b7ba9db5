// SPDX-License-Identifier: GPL-3.0-or-later
#include "sgml/DocumentWalk.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "sgml/FrontMatter.h"
#include "sgml/LayoutEngine.h"
#include "sgml/SectCon.h"
#include "sgml/TagNames.h"

namespace orvalin::sgml {

namespace {

// These two must equal the numbers that MMast and MSpec pass to MajorTag in the header.
constexpr int tagMinimast = 76;
constexpr int tagMinispec = 77;

// One span of approval months and the issue it belongs to. The bounds are inclusive "YYYY-MM"
// texts, and issue is a full date. The label is a printf format that must hold exactly two %s, the
// first for pad blanks and the second for the approval date.
struct IssueRow {
    const char* from;
    const char* to;
    const char* issue;
    const char* label;
    int pad;
};

// The spans do not overlap, so row order does not change the result. Some months have no row, for
// example 2003-02 to 2003-10; mapApprovalDate then keeps the approval date itself.
constexpr IssueRow kIssueRows[] = {
    {"2008-01", "2008-06", "2008-06-15", "%s 2008-01: approved on %s", 0},
    {"2008-07", "2008-12", "2008-12-15", "%s 2008-02: approved on %s", 0},
    {"2007-01", "2007-03", "2007-03-31", "%s 2007-01: approved on %s", 0},
    {"2007-04", "2007-12", "2007-12-15", "%s 2007-02: approved on %s", 0},
    {"2006-01", "2006-03", "2006-03-31", "%s 2006-01: approved on %s", 4},
    {"2006-04", "2006-06", "2006-06-30", "%s 2006-02: approved on %s", 4},
    {"2006-07", "2006-09", "2006-09-30", "%s 2006-03: approved on %s", 4},
    {"2006-10", "2006-12", "2006-12-31", "%s 2006-04: approved on %s", 4},
    {"2005-01", "2005-03", "2005-03-31", "%s 2005-01: approved on %s", 6},
    {"2005-04", "2005-06", "2005-06-30", "%s 2005-02: approved on %s", 6},
    {"2005-07", "2005-09", "2005-09-30", "%s 2005-03: approved on %s", 6},
    {"2005-10", "2005-12", "2005-12-31", "%s 2005-04: approved on %s", 6},
    {"2004-01", "2004-03", "2004-03-31", "%s 2004-01: approved on %s", 8},
    {"2004-04", "2004-06", "2004-06-30", "%s 2004-02: approved on %s", 8},
    {"2004-07", "2004-09", "2004-09-30", "%s 2004-03: approved on %s", 8},
    {"2004-10", "2004-12", "2004-12-31", "%s 2004-04: approved on %s", 8},
    {"2003-11", "2003-12", "2003-12-31", "%s 2003-01: approved on %s", 10},
    {"2002-11", "2003-01", "2002-12-31", "%s2002-01: approved on %s", 10},
    {"2001-11", "2002-01", "2001-12-31", "%s 2001-01: approved on %s", 10},
    {"2000-11", "2001-01", "2000-12-31", "%s approved on %s", 10},
};

// The letters that stand for two-digit division numbers in section numbers.
const char* letterDigits(char c) {
    // A null result tells isSectionSelected to use "59" instead. Lower case letters and F get null
    // as well.
    switch (c) {
    case 'A': return "51";
    case 'B': return "52";
    case 'C': return "53";
    case 'D': return "54";
    case 'E': return "55";
    case 'G': return "56";
    default: return nullptr;
    }
}

// Passes three strings whatever the format uses, as printf ignores surplus arguments. Text read
// from the document belongs in the arguments and not in the format, where a '%' in a title would
// be taken as a conversion.
void logf(SGMLParser& parser, const char* format, const std::string& a, const std::string& b = {},
          const std::string& c = {}) {
    parser.log().linef(format, a.c_str(), b.c_str(), c.c_str());
}

// Writes a trace dump of an element into the trace folder, when one is set.
void dumpToTrace(SGMLParser& parser, Tag& element, const char* fileName, bool append) {
    const std::string& folder = parser.log().traceFolder();
    // An empty folder means tracing is off. The test also makes path.back() below valid.
    if (folder.empty())
        return;
    std::string path = folder;
    if (path.back() != '/')
        path += '/';
    path += fileName;
    OutputWriters& w = parser.writers();
    // A trace file that cannot be opened is skipped without a message, and the walk goes on.
    if (!w.openTraceFile(path, append))
        return;
    element.traceDump(w.traceWriter(), 0);
    w.closeTraceFile();
}

std::string lastChars(const std::string& s, size_t n) {
    // The length test comes first because s.size() - n would wrap round for a shorter string and
    // substr would throw.
    return s.size() <= n ? s : s.substr(s.size() - n);
}

// Adds a section's map to a summary of the walk. The copies are appended
// and the summary is put in order once, when the walk ends (sortSummary), so
// a master of many sections is summarised in time proportional to its size.
void addToSummary(text::SRSummary& summary, const text::CMapStringToElement* map) {
    if (!map)
        return;
    // The map fills a summary of its own, which is then merged, so counts and items from earlier
    // sections are kept.
    text::SRSummary section;
    map->fillSummary(section);
    summary.inPart1Count += section.inPart1Count;
    summary.otherUses += section.otherUses;
    for (const auto& item : section.items)
        summary.items.append(item);
}

// Orders a summary by its elements' keys; elements with equal keys keep the
// order in which they were added. Each key is read once, cut at its first NUL
// as the byte comparison cuts it, and the sort moves plain records.
void sortSummary(text::SRSummary& summary) {
    const auto& listed = summary.items.items();
    const size_t n = listed.size();
    // Sized once and not grown afterwards: the views in order may point into these strings, and
    // moving a short string would leave its view dangling.
    std::vector<std::string> built(n);  // keys an element builds rather than keeps
    struct Keyed {
        std::string_view key;
        size_t index;
    };
    std::vector<Keyed> order(n);
    for (size_t i = 0; i < n; ++i) {
        std::string_view key = listed[i]->keyView(built[i]);
        // Without a NUL, find gives npos and min picks the full size. A key of "ab", NUL, "c" is
        // compared as "ab".
        order[i] = {key.substr(0, std::min(key.find('\0'), key.size())), i};
    }
    std::stable_sort(order.begin(), order.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    // The shared pointers are copied out before the list is cleared, so the elements still have an
    // owner while the list is empty.
    std::vector<std::shared_ptr<text::ItemElement>> items;
    items.reserve(n);
    for (const Keyed& k : order)
        items.push_back(listed[k.index]);
    summary.items.clear();
    for (auto& item : items)
        summary.items.append(std::move(item));
}

}  // namespace

// ---- MajorTag ----

MajorTag::MajorTag(SGMLParser& parser, int tagId) : Tag(parser, tagId, nullptr, false, BaseOnly{}) {
    std::string name;
    // Only the value of the first attribute is kept; its name is read into a local and dropped.
    parser.getAttribute(1, attrs_, name, idText_);
    int isStart = 0;
    int id = 0;
    // Header and revision status are accepted in either order. The loop ends at an end tag, at a
    // tag of another kind or when the tags run out.
    while (parser.getNextTag(&isStart, &id)) {
        // The end tag is consumed here, unlike a foreign start tag, which is handed back below.
        if (!isStart) {
            parser.clearPending(isStart);
            return;
        }
        if (id == tagHeader) {
            flushPendingText();
            Tag header(parser, id, nullptr, false);
            header.parseHeader(number_, titleEN_, titleFR_);
            // Set even if the header gave no number, which is why hasNumber tests the number as
            // well.
            hasHeader_ = true;
            parser.clearPending(isStart);
        } else if (id == tagRevstatu) {
            flushPendingText();
            Tag revision(parser, id, nullptr, false);
            revision.revisionText(revision_);
            parser.clearPending(isStart);
        } else {
            // The tag belongs to the walk, which must meet it again as its next top-level tag. Its
            // attributes still lie in the pool, so the walk checks tagPushedBack before emptying
            // that.
            parser.ungetTag();
            return;
        }
    }
}

// ---- Selection and issue dates ----

bool isSectionSelected(const SGMLParser& parser, const std::string& number) {
    std::string n;
    for (char c : number)
        if (c != ' ')
            n += c;
    // With no ranges set nothing is selected; content is then read but not written.
    if (parser.selectionCount == 0)
        return false;
    const char first = number.empty() ? '\0' : number[0];
    if (std::isalpha(static_cast<unsigned char>(first)) && n.size() >= 1) {
        // Letters without a division number of their own sort after the
        // mapped ones, so the full range still selects them.
        const char* digits = letterDigits(first);
        // The letter and the character after it are replaced together: "A1020" becomes "51020" and
        // "H1020" becomes "59020". A lone "A" becomes "51".
        n.replace(0, std::min<size_t>(2, n.size()), digits ? digits : "59");
    }
    // The count is capped at the array size so that the loop cannot run past the ranges.
    const int count = std::min(parser.selectionCount, static_cast<int>(parser.selection.size()));
    for (int i = 0; i < count; ++i) {
        const SelectionRange& r = parser.selection[static_cast<size_t>(i)];
        // Both ends are inclusive and compared as text, so "51020" lies within "51000" to "51999".
        // A number that extends the upper bound by further characters sorts after it and is left
        // out.
        if (std::strcmp(r.from.data(), n.c_str()) <= 0 && std::strcmp(n.c_str(), r.to.data()) <= 0)
            return true;
    }
    return false;
}

// For example, 2006-05-17 falls in the row 2006-04 to 2006-06, so issue becomes 2006-06-30 and the
// result is 0. For 2007-05-02 issue becomes 2007-12-15 and the result is 1.
int mapApprovalDate(SGMLParser& parser, std::string& issue, const std::string* approval, int indent) {
    // A missing date empties issue and writes no log line, whatever the indent.
    if (!approval) {
        issue.clear();
        return 0;
    }
    issue = *approval;
    // Year and month are the first seven characters. A shorter text is taken whole, as substr from
    // position 0 does not throw.
    const std::string month = approval->substr(0, 7);
    const IssueRow* found = nullptr;
    for (const IssueRow& row : kIssueRows) {
        if (month.compare(row.from) >= 0 && month.compare(row.to) <= 0) {
            found = &row;
            break;
        }
    }
    if (found)
        issue = found->issue;
    // readSectionHeader passes -1 to get the issue date without a log line.
    if (indent >= 0) {
        const std::string pad(static_cast<size_t>(found ? found->pad : 10), ' ');
        char line[512];
        // snprintf cuts the message to the buffer, so a long approval text cannot overrun it.
        std::snprintf(line, sizeof line, found ? found->label : "%s outdated on %s", pad.c_str(), approval->c_str());
        parser.log().line(std::string(static_cast<size_t>(2 + 4 * indent), ' ') + line);
    }
    // Text comparison orders these dates correctly because they run year, month, day with leading
    // zeros.
    return issue.compare("2007-12-15") >= 0 ? 1 : 0;
}

// ---- Processors ----

void processFrontMatter(SGMLParser& parser, int tagId) {
    // Logged before the element is built, so messages from reading it come after this line.
    parser.log().line(tagId == tagBm ? "Processing pback..." : "Processing pfront...");
    TagTop top(parser, tagId);
    dumpToTrace(parser, top, tagId == tagBm ? "PBACK.TRC" : "PFRONT.TRC", false);
}

void processDivision(SGMLParser& parser, int) {
    // Building the object does the reading, up to the first tag that is neither header nor
    // revision status. The division's contents reach the walk as later tags.
    Div division(parser);
    // A title is shown only along with a number; otherwise the identifier has to do.
    if (division.hasNumber() && !division.titleEN().empty())
        logf(parser, "Process division '%s', number '%s', '%s'...", division.idText(), division.number(),
             division.titleEN());
    else if (division.hasNumber())
        logf(parser, "Process division '%s', number '%s'...", division.idText(), division.number());
    else
        logf(parser, "Process division '%s'...", division.idText());
}

void processMiniSpec(SGMLParser& parser, bool isMiniSpec, int count, int language) {
    if (!isMiniSpec) {
        // Built only to read past the element's header and revision status. The parser's number
        // and titles stay as they were.
        MMast master(parser);
        return;
    }
    MSpec spec(parser);
    // Cleared first so that a mini-specification without titles does not carry those of the
    // element before it.
    parser.setTitle(0, {});
    parser.setTitle(1, {});
    if (!spec.hasNumber()) {
        logf(parser, "Process minispec '%s'...", spec.idText());
        // Without a number the last five characters of the identifier stand in, so "MS01234" gives
        // "01234".
        parser.setNumber(lastChars(spec.idText(), 5));
    } else {
        parser.setNumber(spec.number());
        if (spec.titleEN().empty()) {
            logf(parser, "Process minispec '%s', number %s...", spec.idText(), spec.number());
        } else {
            parser.setTitle(0, spec.titleEN());
            parser.setTitle(1, spec.titleFR());
            // The French title is logged only if that language is asked for and the title is not
            // empty; otherwise the English one is.
            const std::string& shown = language && !spec.titleFR().empty() ? spec.titleFR() : spec.titleEN();
            logf(parser, "Process minispec '%s', number %s, '%s'...", spec.idText(), spec.number(), shown);
        }
    }
    // The walk counts from 1, so the first mini-specification opens the trace file without append
    // and later ones add to it.
    dumpToTrace(parser, spec, "PMINI.TRC", count != 1);
}

void processSection(SGMLParser& parser, int tagId, int, int language) {
    // Reads the heading only; the section's content follows in the tag stream and uses the number
    // and titles stored in the parser below.
    Sect section(parser, tagId);
    const int level = Tag::levelOf(tagId);
    // Level 1 gets no indent and level 2 four blanks. The max keeps a lower level from turning
    // into a huge unsigned length.
    const std::string indent(static_cast<size_t>(std::max(4 * level - 4, 0)), ' ');
    parser.setTitle(0, {});
    parser.setTitle(1, {});
    parser.setId({});
    const std::string& id = section.idText();
    if (!section.hasNumber()) {
        logf(parser, (indent + "Process section '%s'...").c_str(), id);
        // An identifier such as "S01234" gives the number "01234"; one without the S is used
        // whole. The parser's id stays empty on this path.
        parser.setNumber(!id.empty() && id[0] == 'S' ? id.substr(1) : id);
        return;
    }
    std::string number = section.number();
    // Blanks are dropped only while more than five characters remain, trailing ones first. "01234
    // " becomes "01234", but "123  " keeps its padding.
    while (number.size() > 5 && number.back() == ' ')
        number.pop_back();
    while (number.size() > 5 && number.front() == ' ')
        number.erase(0, 1);
    parser.setNumber(number);
    parser.setId(id.substr(0, SGMLParser::kIdLength));
    if (section.titleEN().empty()) {
        logf(parser, (indent + "Process section '%s', number %s...").c_str(), parser.id, parser.number);
        return;
    }
    // Reached only with an English title, so a French title on its own is not stored.
    parser.setTitle(0, section.titleEN());
    parser.setTitle(1, section.titleFR());
    logf(parser, (indent + "Process section '%s', number %s, '%s'...").c_str(), parser.id, parser.number,
         language ? parser.titleFR : parser.titleEN);
}

int processSectionContent(SGMLParser& parser, bool, bool selected, bool mapIssueDate, int headerOption,
                          int lastMajorId, const std::string& number, const std::string& title, int language,
                          LineWriter& writer) {
    // The key is the number without blanks and points: "12.345 6" becomes "123456".
    std::string key;
    for (char c : number)
        if (c != ' ' && c != '.')
            key += c;
    // The content is read even when the section is not selected, because the summaries, statistics
    // and approval date below come from it.
    SectCon body(parser, tagSectcon, lastMajorId, language);
    addToSummary(parser.standardsSummary, &body.standardsMap());
    addToSummary(parser.referenceSummaryEN, body.referenceMap(0));
    addToSummary(parser.referenceSummaryFR, body.referenceMap(1));
    // Assigned, not added up: after a walk the parser holds the statistics of the last section
    // content read.
    parser.statistics = body.statistics();

    int result = 0;
    std::string date;
    // Without an approval date, date stays empty and the result stays 0.
    if (const Text* approval = body.approvalDate()) {
        const std::string text(approval->text());
        // Each section keeps its own approval date.
        parser.setApprovalDate(text.substr(0, SGMLParser::kApprovalDateLength));
        if (mapIssueDate)
            result = mapApprovalDate(parser, date, &text, body.level());
        else
            date = text.substr(0, 10);
    }
    if (selected) {
        // A writer in labelled mode sends the output to the labelled writer, which is open only
        // for this section; the writer passed in then receives nothing from this call.
        if (writer.answers(labelledModeLetter)) {
            OutputWriters& w = parser.writers();
            w.openLabelledOutput(&w.labelledWriter());
            body.outputLabelsTo(language, key, title, date, &w.labelledWriter(), nullptr);
            w.closeLabelledOutput(&w.labelledWriter());
        } else {
            body.outputTo(language, key, title, date, mapIssueDate, headerOption, writer);
        }
    }
    return result;
}

// ---- Walker ----

int KrvDocumentWalker::walkDocument(SGMLParser& parser, int language, int mapIssueDate, int headerOption,
                                    LineWriter& writer) {
    // Clears what an earlier read may have left, since the flag decides below whether the pool may
    // be emptied.
    parser.tagPushedBack = 0;
    // The parser lives as long as the program: what earlier reads left in
    // the pool must not crowd out this walk's attributes.
    parser.attrPool().reset();
    bool firstTag = true;
    int divisions = 0;
    int sections = 0;
    int miniSpecs = 0;
    // Content met before any heading is treated as belonging to a first-level section.
    int lastMajorId = tagSect;
    bool afterMiniSpec = false;
    int isStart = 0;
    int id = 0;
    while (parser.getNextTag(&isStart, &id)) {
        if (isStart) {
            // Done at the first start tag, so a text without one leaves the editor text writer as
            // it was.
            if (firstTag) {
                parser.writers().resetEditorTextWriter();
                firstTag = false;
            }
            switch (id) {
            case tagFront:
            case tagBm:
                processFrontMatter(parser, id);
                break;
            case tagDiv:
                processDivision(parser, ++divisions);
                break;
            case tagSect:
            case tagSectl2:
            case tagSectl3:
            case tagSectl4:
                processSection(parser, id, ++sections, language);
                // Keeps the previous section's approval date from applying to this one;
                // processSectionContent sets it again if the content has a date.
                parser.setApprovalDate({});
                lastMajorId = id;
                afterMiniSpec = false;
                break;
            case tagSectcon: {
                std::string title = language ? parser.titleFR : parser.titleEN;
                // A title of blanks only becomes empty: find_first_not_of gives npos, and min
                // turns that into the full size.
                title.erase(0, std::min(title.find_first_not_of(' '), title.size()));
                // Title and number are copies, so changes to the parser's fields while the content
                // is read do not reach the output.
                const std::string number = parser.number;
                processSectionContent(parser, afterMiniSpec, isSectionSelected(parser, number), mapIssueDate != 0,
                                      headerOption, lastMajorId, number, title, language, writer);
                break;
            }
            case tagMinimast:
                processMiniSpec(parser, false, 0, language);
                break;
            case tagMinispec:
                processMiniSpec(parser, true, ++miniSpecs, language);
                lastMajorId = tagMinispec;
                afterMiniSpec = true;
                break;
            // Other start tags are passed over, and what they enclose comes up as further tags of
            // this loop.
            default:
                break;
            }
            // Attributes are offsets into the pool, so it must keep its entries while a
            // pushed-back tag still waits to be handled.
            if (!parser.tagPushedBack)
                parser.attrPool().reset();
        }
        parser.clearPending(isStart);
    }
    // Sections have only appended to the summaries so far, so they are in key order only from here
    // on.
    sortSummary(parser.standardsSummary);
    sortSummary(parser.referenceSummaryEN);
    sortSummary(parser.referenceSummaryFR);
    // A conversion that wrote nothing is not a converted section.
    // (Labelled lines go to their own file.)
    if (!writer.answers(labelledModeLetter) && parser.writers().memory().isSet() &&
        parser.writers().memory().size() == 0)
        return kNothingConverted;
    return kParseOk;
}

int KrvDocumentWalker::readSectionHeader(SGMLParser& parser) {
    parser.tagPushedBack = 0;
    parser.attrPool().reset();
    int isStart = 0;
    int id = 0;
    while (parser.getNextTag(&isStart, &id)) {
        // The range test relies on the four section tags having consecutive numbers.
        if (isStart && id >= tagSect && id <= tagSectl4) {
            processSection(parser, id, 0, 0);
            parser.clearPending(isStart);
            std::string found;
            // The date is searched for directly in the text, without building the section's
            // content.
            if (parser.tagReader().findElementText("APRVLDT", 640, found)) {
                const std::string approval = found.substr(0, 10);
                std::string issue;
                mapApprovalDate(parser, issue, &approval, -1);
                // If no date is found, the parser's issue date is left unchanged.
                parser.setIssueDate(issue);
            }
            return kParseOk;
        }
        if (isStart) {
            // Elements before the first section are built and dropped at the end of this block.
            Tag skipped(parser, id, nullptr, false);
            if (!parser.tagPushedBack)
                parser.attrPool().reset();
        }
        parser.clearPending(isStart);
    }
    // A text without a section heading also ends with kParseOk, so the return value does not tell
    // whether one was found.
    return kParseOk;
}

DocumentWalker& krvDocumentWalker() {
    // One object, created on first use, serves all parsers; it can be shared because the walker
    // has no data members.
    static KrvDocumentWalker walker;
    return walker;
}

}  // namespace orvalin::sgml
