// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/reports/reporttext.h"

#include "platform/Clock.h"
#include "platform/NumberedStrings.h"
#include "sectiontext/lineformat/ANSI_OEM_Cnvrt.h"
#include "sectiontext/lineformat/FormatConstants.h"
#include "sectiontext/lineformat/texthelpers.h"
#include "sgml/designations.h"
#include "store/projectfile/SectionDirectory.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <tuple>
#include <unordered_map>

namespace orvalin::workspace {

namespace {

struct ReportStringText {
    const char* english;
    const char* french;
};

const std::map<int, ReportStringText>& reportStrings() {
    static const std::map<int, ReportStringText> table{
        {151, {"The List of Contents has not changed; nothing was stored.",
               "La table des matières n'a pas changé; rien n'a été enregistré."}},
        {169, {"The top text has more lines than the List of Contents takes; %1 lines were used.",
               "Le texte du haut a plus de lignes que la table des matières n'en prend; %1 lignes ont été prises."}},
        {170, {"The bottom text has more lines than the List of Contents takes; %1 lines were used.",
               "Le texte du bas a plus de lignes que la table des matières n'en prend; %1 lignes ont été prises."}},
        {179, {"The project has no section with a five-character number to renumber.",
               "Le projet n'a aucune section à numéro de cinq caractères à renuméroter."}},
        {180, {"Cited sections renumbered:", "Sections citées renumérotées :"}},
        {181, {"\t%1 x  %2  ->  %3  %4", "\t%1 x  %2  ->  %3  %4"}},
        {182, {"Cited sections not in the cross-reference table:",
               "Sections citées absentes de la table de correspondance :"}},
        {183, {"Renumbering of section %1", "Renumérotation de la section %1"}},
        {184, {"%2  ->  %3  %4", "%2  ->  %3  %4"}},
        {185, {"Sections renumbered: %1", "Sections renumérotées : %1"}},
        {187, {"The project was renumbered to MasterFormat 2004.",
               "Le projet a été renuméroté selon le MasterFormat 2004."}},
        {188, {"%1 cited in: %2", "%1 citée dans : %2"}},
        {189, {"Cited sections that are not in the project:", "Sections citées absentes du projet :"}},
        {190, {"References not returned:", "Renvois sans réciproque :"}},
        {191, {"Section %1 does not refer back to section %2.",
               "La section %1 ne renvoie pas à la section %2."}},
        {192, {"There is nothing to report.", "Il n'y a rien à signaler."}},
        {193, {"Section %1  %2", "Section %1  %2"}},
        {194, {"Related sections:", "Sections connexes :"}},
        {195, {"\t%1 x  %2  %3", "\t%1 x  %2  %3"}},
        {196, {"Sections in this report: %1", "Sections dans ce rapport : %1"}},
        {197, {"Index of cited sections:", "Index des sections citées :"}},
        {212, {"This section already has a MasterFormat 2004 number.",
               "Cette section a déjà un numéro du MasterFormat 2004."}},
        {213, {"The project has no room for another group of sections.",
               "Le projet n'a plus de place pour un autre groupe de sections."}},
        {235, {"Printed %1", "Imprimé le %1"}},
        {236, {"Project Renumbering to MasterFormat 2004 - %1", "Renumérotation du projet selon MasterFormat 2004 - %1"}},
        {237, {"XREF Related Sections Report - %1", "Référence croisée des sections connexes - %1"}},
        {245, {"XREF Referenced Standards Report - %1", "Référence croisée des normes citées - %1"}},
        {246, {"Referenced standards:", "Normes citées :"}},
        {247, {"Cited standards", "Normes citées"}},
        {248, {"Sections citing outdated editions:", "Sections citant des éditions périmées :"}},
        {249, {"Outdated editions cited:", "Éditions périmées citées :"}},
    };
    return table;
}

constexpr char kHardSpace = static_cast<char>(text::hardSpaceCode);

std::string rtrim(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.pop_back();
    return s;
}

std::string centred(const std::string& line) {
    const size_t length = line.size();
    return std::string(length < kReportWidth ? (kReportWidth - length) / 2 : 0, ' ') + line;
}

void hardToBlank(std::string& s) { std::replace(s.begin(), s.end(), kHardSpace, ' '); }
void blankToHard(std::string& s) { std::replace(s.begin(), s.end(), ' ', kHardSpace); }

// The spellings of the organisations' table in table order, each with its
// organisation code (row in bits 0-5, variant in bits 6-7).
const std::vector<std::pair<std::string_view, sgml::StandardOrgCode>>& organisationSpellings() {
    static const auto spellings = [] {
        std::vector<std::pair<std::string_view, sgml::StandardOrgCode>> list;
        for (size_t row = 0; row < text::standardsOrgCount; ++row)
            for (size_t variant = 0; variant < text::standardsOrgEntryCount; ++variant)
                for (int index = 1; index <= 4; ++index)
                    if (const std::string_view prefix = organisationPrefix(int(row), int(variant), index);
                        !prefix.empty())
                        list.emplace_back(prefix, static_cast<sgml::StandardOrgCode>(row | (variant << 6)));
        return list;
    }();
    return spellings;
}

// The organisation's display name and the designation as cited, normalised
// when the designation starts with a spelling of the table that the
// normaliser accepts; in the code page of the section text, where the
// normaliser's hard spaces (0xB0) are found and made blanks.
std::string displayDesignation(int orgCode, const std::string& designation) {
    std::string shown = std::string(organisationName(orgCode)) + " " + designation;
    for (const auto& [prefix, code] : organisationSpellings()) {
        if (shown.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::string normalised;
        if (sgml::normalizeStandardNumber(normalised, shown, code) >= 0 && !normalised.empty() && normalised != shown)
            shown = normalised;
        break;
    }
    hardToBlank(shown);
    return shown;
}

// A designation as displayDesignation shows it, and that text in UTF-8;
// with the line of a section's standards last made for it (a standard is
// cited as many times in most sections citing it): the count it shows and
// the line form it was made with.
struct ShownDesignation {
    std::string shown;
    std::string utf8;
    int lineCount = -1;
    const char* lineForm = nullptr;
    std::string line;
};

// displayDesignation and its UTF-8, worked out once for each organisation
// and designation: a report shows a standard for every section citing it.
// The memo is dropped when it grows large (a run over ever new designations).
ShownDesignation& shownDesignation(int orgCode, const std::string& designation) {
    thread_local std::unordered_map<std::string, ShownDesignation> memo;
    thread_local std::string key;
    key.assign(1, static_cast<char>(orgCode & 0xFF));
    key += designation;
    if (const auto it = memo.find(key); it != memo.end())
        return it->second;
    if (memo.size() >= 4096)
        memo.clear();
    ShownDesignation made;
    made.shown = displayDesignation(orgCode, designation);
    made.utf8 = oemToUtf8(made.shown);
    return memo.emplace(key, std::move(made)).first->second;
}

// The occurrence as its class, when it is of that class (its kind() says):
// asked for every occurrence of every standard of a report.
template <class T>
const T* asOccurrence(const std::shared_ptr<text::SRItemInstance>& o) {
    return o && o->kind() == T::kKind ? static_cast<const T*>(o.get()) : nullptr;
}

// Sorts keeping equal elements in their order, as std::stable_sort: a
// section cites few items, which are put in place one by one without the
// room std::stable_sort takes for each call; many go to std::stable_sort.
template <class T, class Less>
void sortFewStably(std::vector<T>& items, Less less) {
    constexpr size_t kFew = 32;
    if (items.size() > kFew) {
        std::stable_sort(items.begin(), items.end(), less);
        return;
    }
    for (size_t i = 1; i < items.size(); ++i) {
        T item = items[i];
        size_t at = i;
        for (; at > 0 && less(item, items[at - 1]); --at)
            items[at] = items[at - 1];
        items[at] = item;
    }
}

// Copies n bytes, sizeof(Word) <= n <= 2 * sizeof(Word), as a word at each
// end (the two may overlap).
template <typename Word>
void copyByEnds(char* to, const char* from, size_t n) {
    Word head, tail;
    std::memcpy(&head, from, sizeof(Word));
    std::memcpy(&tail, from + n - sizeof(Word), sizeof(Word));
    std::memcpy(to, &head, sizeof(Word));
    std::memcpy(to + n - sizeof(Word), &tail, sizeof(Word));
}

// Copies n bytes: the short runs most pieces of a report line are (a
// number, a blank or two, a designation) by two moves that may overlap,
// without a call.
void copyBytes(char* to, const char* from, size_t n) {
    if (n > 16) {
        std::memcpy(to, from, n);
    } else if (n >= 8) {
        copyByEnds<uint64_t>(to, from, n);
    } else if (n >= 4) {
        copyByEnds<uint32_t>(to, from, n);
    } else if (n > 0) {
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    }
}

// Pieces written one after another into room a text was given beforehand
// (its size worked out from the pieces), the text then cut to what was
// written: a report writes many short pieces for every section.
class Writer {
public:
    Writer(std::string& out, size_t room) : out_(out), start_(out.size()) {
        out.resize(start_ + room);
        at_ = out.data() + start_;
    }
    // The room given must hold every piece put.
    void put(std::string_view piece) {
        assert(piece.size() <= size_t(out_.data() + out_.size() - at_));
        copyBytes(at_, piece.data(), piece.size());
        at_ += piece.size();
    }
    void put(char c) {
        assert(at_ < out_.data() + out_.size());
        *at_++ = c;
    }
    size_t written() const { return size_t(at_ - (out_.data() + start_)); }
    // The last n bytes written, n at most written().
    std::string_view last(size_t n) const { return {at_ - n, n}; }
    void drop(size_t n) { at_ -= n; }
    // Back to where the text ended before, or cut to what was written.
    void cancel() { at_ = out_.data() + start_; }
    void finish() { out_.resize(start_ + written()); }

private:
    std::string& out_;
    size_t start_;
    char* at_;
};

// The most the place of a citation takes (placeText).
size_t placeRoom(const text::ReportCitations::Place& item) {
    return std::max<size_t>(item.location.size(), 7) + 40 + item.parts[1].size() + item.parts[2].size() +
           item.parts[3].size();
}

// The place of a citation: its paragraph number, a specifier's note
// marked, and its revision note.
void placeText(Writer& out, const text::ReportCitations::Place& item, bool parsed, bool french) {
    const size_t start = out.written();
    out.put(parsed ? std::string_view(item.location) : std::string_view(french ? "inconnu" : "unknown"));
    if (out.written() - start >= 2 && out.last(2) == ".0") {
        out.drop(2);
        out.put(french ? std::string_view(" (rédacteur)") : std::string_view(" (Spec Note)"));
    }
    const std::string& revision = item.parts[1];
    const std::string& edition = item.parts[2];
    const std::string& suffix = item.parts[3];
    if (!revision.empty()) {
        out.put(": ");
        out.put(french ? std::string_view("révn = ") : std::string_view("revn="));
        out.put(revision);
        if (!edition.empty()) {
            out.put(french ? std::string_view(" (édtn = ") : std::string_view(" (edtn="));
            out.put(edition);
            out.put(')');
        }
        if (!suffix.empty()) {
            out.put(' ');
            out.put(suffix);
        }
    }
}

}  // namespace

bool reportsInFrench() { return platform::numberedStrings().language() == platform::Language::French; }

namespace {

// Ids below this are found by index: a report asks for its line forms for
// every section.
constexpr int kIndexedIds = 256;

const std::array<ReportStringText, kIndexedIds>& indexedReportStrings() {
    static const auto byId = [] {
        std::array<ReportStringText, kIndexedIds> texts{};
        for (const auto& [id, text] : reportStrings())
            if (id >= 0 && id < kIndexedIds)
                texts[size_t(id)] = text;
        return texts;
    }();
    return byId;
}

std::string_view reportText(int id) {
    if (id >= 0 && id < kIndexedIds) {
        const ReportStringText& text = indexedReportStrings()[size_t(id)];
        if (!text.english)
            return {};
        return reportsInFrench() ? text.french : text.english;
    }
    const auto& table = reportStrings();
    const auto it = table.find(id);
    if (it == table.end())
        return {};
    return reportsInFrench() ? it->second.french : it->second.english;
}

}  // namespace

std::string reportString(int id) { return std::string(reportText(id)); }

std::string reportString(int id, const std::vector<std::string>& args) {
    return platform::fillInserts(reportString(id), args);
}

namespace {

// A line form taken apart for a number of inserts: each piece is a run of
// the form's text and the insert after it (none after the last).
struct FormPiece {
    size_t from = 0;
    size_t length = 0;
    size_t insert = 0;  // an index into the inserts; kNoInsert for none
};
constexpr size_t kNoInsert = static_cast<size_t>(-1);

// The inserts as platform::fillInserts places them.
void splitForm(std::string_view text, size_t inserts, std::vector<FormPiece>& pieces) {
    pieces.clear();
    size_t done = 0;
    for (size_t i = text.find('%'); i != std::string_view::npos; i = text.find('%', i + 1)) {
        if (i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            const auto n = static_cast<size_t>(text[i + 1] - '1');
            if (n < inserts) {
                pieces.push_back({done, i - done, n});
                done = i + 2;
                ++i;
            }
        }
    }
    pieces.push_back({done, text.size() - done, kNoInsert});
}

// The pieces of a form, taken apart once for the many lines a report makes
// of a few forms (a form is known by its text and the number of inserts).
const std::vector<FormPiece>& formPieces(std::string_view text, size_t inserts) {
    struct Split {
        std::string text;
        size_t inserts = 0;
        std::vector<FormPiece> pieces;
    };
    constexpr size_t kForms = 4;
    thread_local std::array<Split, kForms> known;
    thread_local size_t next = 0;
    for (Split& split : known)
        if (split.inserts == inserts && !split.pieces.empty() && split.text == text)
            return split.pieces;
    Split& split = known[next];
    next = (next + 1) % kForms;
    split.text.assign(text);
    split.inserts = inserts;
    splitForm(text, inserts, split.pieces);
    return split.pieces;
}

// The pieces of the report string id (its text in text), taken apart once
// for each id: the texts of the ids stay where they are, so a form is
// known again by where its text is.
const std::vector<FormPiece>& reportForm(int id, size_t inserts, std::string_view& text) {
    text = reportText(id);
    if (id < 0 || id >= kIndexedIds)
        return formPieces(text, inserts);
    struct Split {
        const char* text = nullptr;
        size_t inserts = 0;
        std::vector<FormPiece> pieces;
    };
    thread_local std::array<Split, kIndexedIds> known;
    Split& split = known[size_t(id)];
    if (split.text != text.data() || split.inserts != inserts || split.pieces.empty()) {
        split.text = text.data();
        split.inserts = inserts;
        splitForm(text, inserts, split.pieces);
    }
    return split.pieces;
}

void putForm(Writer& out, std::string_view text, const std::vector<FormPiece>& pieces,
             std::initializer_list<std::string_view> args) {
    for (const FormPiece& piece : pieces) {
        out.put(text.substr(piece.from, piece.length));
        if (piece.insert != kNoInsert)
            out.put(*(args.begin() + piece.insert));
    }
}

void appendForm(std::string& out, std::string_view text, const std::vector<FormPiece>& pieces,
                std::initializer_list<std::string_view> args) {
    size_t size = out.size();
    for (const FormPiece& piece : pieces)
        size += piece.length + (piece.insert == kNoInsert ? 0 : (args.begin() + piece.insert)->size());
    // Made room for once and written in place: a report writes thousands
    // of lines of a few short pieces each.
    size_t at = out.size();
    out.resize(size);
    char* const to = out.data();
    const auto put = [&](std::string_view piece) {
        copyBytes(to + at, piece.data(), piece.size());
        at += piece.size();
    };
    for (const FormPiece& piece : pieces) {
        put(text.substr(piece.from, piece.length));
        if (piece.insert != kNoInsert)
            put(*(args.begin() + piece.insert));
    }
}

}  // namespace

void appendReportString(std::string& out, int id, std::initializer_list<std::string_view> args) {
    // Without inserts a form is its text.
    if (args.size() == 0) {
        out += reportText(id);
        return;
    }
    std::string_view text;
    const std::vector<FormPiece>& pieces = reportForm(id, args.size(), text);
    appendForm(out, text, pieces, args);
}

namespace {

// The UTF-8 of one byte of the OEM code page (at most 3 bytes).
struct Utf8Of {
    std::array<char, 4> bytes{};
    size_t size = 0;
};

// Both steps take a text byte by byte, each byte alone: their work for
// every byte is done once, through the converters themselves, and a text
// (a list of thousands of citing sections) is then made in one go.
const std::array<Utf8Of, 256>& utf8Table() {
    static const std::array<Utf8Of, 256> utf8Of = [] {
        const text::ANSI_OEM_Cnvrt codePages;
        std::array<Utf8Of, 256> table;
        for (size_t b = 0; b < table.size(); ++b) {
            const std::string one = text::ansiToUtf8(codePages.toAnsi(std::string(1, static_cast<char>(b))));
            table[b].size = std::min(one.size(), table[b].bytes.size());
            std::copy_n(one.begin(), table[b].size, table[b].bytes.begin());
        }
        return table;
    }();
    return utf8Of;
}

// Whether the text is its own UTF-8: every byte below 0x80 stands for
// itself, and the text has no other (most of a report), found eight bytes
// at a time.
bool readsAsItself(std::string_view oem) {
    static const bool asciiAsItself = [] {
        const std::array<Utf8Of, 256>& utf8Of = utf8Table();
        for (size_t b = 0; b < 0x80; ++b)
            if (utf8Of[b].size != 1 || static_cast<unsigned char>(utf8Of[b].bytes[0]) != b)
                return false;
        return true;
    }();
    if (!asciiAsItself)
        return false;
    size_t at = 0;
    for (; at + 8 <= oem.size(); at += 8) {
        uint64_t eight;
        std::memcpy(&eight, oem.data() + at, sizeof eight);
        if (eight & 0x8080808080808080u)
            return false;
    }
    while (at < oem.size() && !(static_cast<unsigned char>(oem[at]) & 0x80))
        ++at;
    return at == oem.size();
}

}  // namespace

std::string oemToUtf8(std::string_view oem) {
    if (readsAsItself(oem))
        return std::string(oem);
    const std::array<Utf8Of, 256>& utf8Of = utf8Table();
    size_t size = 0;
    for (const char c : oem)
        size += utf8Of[static_cast<unsigned char>(c)].size;
    // Each byte's four bytes copied whole (the room after the text takes the
    // spare ones), then the text cut to its size.
    std::string out(size + std::tuple_size_v<decltype(Utf8Of::bytes)>, '\0');
    char* at = out.data();
    for (const char c : oem) {
        const Utf8Of& u = utf8Of[static_cast<unsigned char>(c)];
        std::memcpy(at, u.bytes.data(), u.bytes.size());
        at += u.size;
    }
    out.resize(size);
    return out;
}

std::string_view titleAsUtf8(std::string_view oem) { return readsAsItself(oem) ? oem : titleToUtf8(oem); }

const std::string& titleToUtf8(std::string_view oem) {
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    thread_local std::unordered_map<std::string, std::string, Hash, std::equal_to<>> memo;
    thread_local std::string longText;
    if (oem.size() > 128) {
        longText = oemToUtf8(oem);
        return longText;
    }
    if (const auto it = memo.find(oem); it != memo.end())
        return it->second;
    if (memo.size() >= 4096)
        memo.clear();
    return memo.emplace(std::string(oem), oemToUtf8(oem)).first->second;
}

std::string utf8ToOem(std::string_view utf8) {
    static const text::ANSI_OEM_Cnvrt codePages;
    return codePages.toOem(text::utf8ToAnsi(utf8));
}

std::string formatSectionNumberSpaced(std::string_view text) { return store::formatSectionNumberText(text); }

void addReportBanner(int titleId, int dateId, const std::string& projectTitle, ReportText& report) {
    if (!report.empty())
        return;
    const platform::LocalDateTime t = platform::currentClock().now();
    char date[32];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    const std::string title = reportString(titleId, {projectTitle});
    report.emplace_back();
    report.push_back(centred(title));
    report.push_back(centred(std::string(title.size(), '_')));
    report.emplace_back();
    report.push_back(centred(reportString(dateId, {date})));
    addReportSeparator(report);
}

void addReportSeparator(ReportText& report) { report.push_back("\n" + std::string(kReportWidth, '-')); }

void wrapReportText(std::string& s, int tabs) {
    const size_t width = kReportWidth - 8 * size_t(tabs);
    if (s.size() <= width)
        return;
    // All lines in one pass: a list of thousands of citing sections is long.
    const std::vector<std::string> lines = text::fitTextLines(width, s);
    s = lines.empty() ? std::string() : rtrim(lines.front());
    for (size_t n = 1; n < lines.size() && lines[n].find_last_not_of(' ') != std::string::npos; ++n) {
        s += '\n';
        s.append(size_t(tabs), '\t');
        // Trimmed in place: the tabs before the line stop the trimming.
        s += lines[n];
        while (s.back() == ' ' || s.back() == '\0')
            s.pop_back();
    }
}

std::string_view organisationName(int orgCode) {
    return organisationPrefix(orgCode & 0x3F, (orgCode >> 6) & 3, 0);
}

std::string_view organisationPrefix(int row, int variant, int index) {
    if (row < 0 || size_t(row) >= text::standardsOrgCount || variant < 0 ||
        size_t(variant) >= text::standardsOrgEntryCount || index < 0 || index > 4)
        return {};
    const text::StandardsOrgEntry& entry = text::standardsOrgTable[size_t(row)].entries[size_t(variant)];
    if (entry.numberForm == text::numberFormUnused)
        return {};
    return entry.names[size_t(index)];
}

std::string formatDesignation(std::string_view key) {
    int code = 0;
    for (size_t i = 0; i < 3 && i < key.size() && key[i] >= '0' && key[i] <= '9'; ++i)
        code = code * 10 + (key[i] - '0');
    return std::string(organisationName(code)) + " " + std::string(key.substr(std::min<size_t>(3, key.size())));
}

text::ReportCitations reportCitationsOf(const SectionRecord& section) {
    text::ReportCitations cited;
    for (const auto& element : section.references)
        if (const auto* r = dynamic_cast<const text::RefIDElem*>(element.get()))
            cited.sections.push_back({r->sectionNumber, r->title, r->count});
    for (const auto& element : section.standards) {
        const auto* s = dynamic_cast<const text::StdNoElem*>(element.get());
        if (!s)
            continue;
        const size_t at = cited.standards.size();
        text::ReportCitations::Standard& standard = cited.addStandard();
        standard.key = s->keyText();
        standard.orgCode = s->orgCode;
        standard.designation = s->designation;
        standard.count = s->count;
        standard.parsed = s->parsed != 0;
        if (const auto* instances = s->instanceListIfAny())
            for (const auto& occurrence : *instances)
                if (const auto* item = asOccurrence<text::StdNoItemInstance>(occurrence)) {
                    text::ReportCitations::Place& place = cited.addPlace(at);
                    place.reference = item->referenceText;
                    place.parts = item->parsedParts;
                    place.location = item->location;
                    place.partNumber = item->partNumber;
                }
    }
    return cited;
}

void formatSectionReferences(std::string& out, const SectionRecord& section) {
    formatSectionReferences(out, section, reportCitationsOf(section));
}

void formatSectionStandards(std::string& text, const SectionRecord& section) {
    formatSectionStandards(text, reportCitationsOf(section));
}

void formatSectionReferences(std::string& out, const SectionRecord& section, const text::ReportCitations& citations) {
    out.clear();
    appendSectionReferences(out, section, citations);
}

void appendSectionReferences(std::string& out, const SectionRecord& section, const text::ReportCitations& citations) {
    // By number; of two of one number the first counts. The list's room is
    // kept from section to section.
    using Cited = text::ReportCitations::Section;
    thread_local std::vector<const Cited*> cited;
    cited.clear();
    for (const Cited& r : citations.sections)
        cited.push_back(&r);
    sortFewStably(cited, [](const Cited* a, const Cited* b) { return a->number < b->number; });
    cited.erase(std::unique(cited.begin(), cited.end(),
                            [](const Cited* a, const Cited* b) { return a->number == b->number; }),
                cited.end());
    const std::string number = formatSectionNumberSpaced(section.number);
    std::string_view headingText;
    const std::vector<FormPiece>& headingPieces = reportForm(193, 2, headingText);
    const std::string_view related = reportText(194);
    std::string_view line;
    const std::vector<FormPiece>& linePieces = reportForm(195, 3, line);  // one look-up for all the lines
    // Room for the whole block, taken at once: a line at most its form, its
    // count, number and title (a byte of which is at most four in UTF-8).
    size_t room = 1 + headingText.size() + number.size() + section.title.size() + 2 + related.size();
    for (const Cited* r : cited)
        room += 1 + line.size() + 16 + r->number.size() + 4 * r->title.size();
    Writer writer(out, room);
    writer.put('\n');
    putForm(writer, headingText, headingPieces, {number, section.title});
    if (!cited.empty()) {
        writer.put("\n\n");
        writer.put(related);
    }
    for (const Cited* r : cited) {
        writer.put('\n');
        char count[16];
        const auto [countEnd, error] = std::to_chars(count, count + sizeof count, r->count);
        putForm(writer, line, linePieces,
                {std::string_view(count, size_t(countEnd - count)), r->number, titleAsUtf8(r->title)});
    }
    writer.finish();
}

void formatSectionStandards(std::string& text, const text::ReportCitations& citations) {
    // By key; of two of one key the first counts. The key is the code's low
    // byte as three digits and the designation: compared as the number and
    // the designation, without making it. The list's room is kept from
    // section to section.
    using Cited = text::ReportCitations::Standard;
    thread_local std::vector<const Cited*> cited;
    cited.clear();
    for (const Cited& s : citations.standards)
        cited.push_back(&s);
    if (cited.empty())
        return;
    const auto low = [](const Cited* s) { return s->orgCode & 0xFFu; };
    sortFewStably(cited, [&](const Cited* a, const Cited* b) {
        return low(a) != low(b) ? low(a) < low(b) : a->designation < b->designation;
    });
    cited.erase(std::unique(cited.begin(), cited.end(),
                            [&](const Cited* a, const Cited* b) {
                                return low(a) == low(b) && a->designation == b->designation;
                            }),
                cited.end());
    const bool french = reportsInFrench();
    // Room for the heading, a line for each standard and each place, taken once.
    text.reserve(text.size() + 64 + 96 * cited.size() + 48 * citations.places.size());
    text += "\n\n";
    appendReportString(text, 246, {});
    constexpr std::string_view eightTabs = "\n\t\t\t\t\t\t\t\t ";
    constexpr size_t none = text::ReportCitations::none;
    std::string_view lineText;
    const std::vector<FormPiece>& linePieces = reportForm(195, 3, lineText);  // one look-up for all the lines
    // Each standard's lines are written in place.
    for (const Cited* s : cited) {
        ShownDesignation& shown = shownDesignation(s->orgCode & 0xFF, s->designation);
        if (shown.lineCount != s->count || shown.lineForm != lineText.data()) {
            // The standard's line: its count and designation, less trailing
            // blanks, and a tab after a short designation.
            char count[16];
            const auto [countEnd, error] = std::to_chars(count, count + sizeof count, s->count);
            shown.line.assign(1, '\n');
            appendForm(shown.line, lineText, linePieces,
                       {std::string_view(count, size_t(countEnd - count)), shown.utf8, ""});
            while (shown.line.back() == ' ' || shown.line.back() == '\0')
                shown.line.pop_back();
            if (shown.shown.size() <= 13)
                shown.line += '\t';
            shown.lineCount = s->count;
            shown.lineForm = lineText.data();
        }
        // Room for the line and each place with what leads it in.
        size_t room = shown.line.size();
        for (size_t at = s->firstPlace; at != none; at = citations.places[at].next)
            room += 24 + placeRoom(citations.places[at]);
        Writer out(text, room);
        out.put(shown.line);
        bool wrotePart1 = false;
        bool wroteAny = false;
        for (size_t at = s->firstPlace; at != none; at = citations.places[at].next) {
            const text::ReportCitations::Place& item = citations.places[at];
            if (item.partNumber != 1)
                continue;
            if (!wrotePart1) {
                out.put(french ? std::string_view("\tPartie 1 @ ") : std::string_view("\tPart 1 @ "));
                wrotePart1 = true;
            } else {
                out.put(eightTabs);
            }
            placeText(out, item, true, french);
            wroteAny = true;
        }
        bool wroteOther = false;
        for (size_t at = s->firstPlace; at != none; at = citations.places[at].next) {
            const text::ReportCitations::Place& item = citations.places[at];
            if (item.partNumber == 1)
                continue;
            if (!wroteOther) {
                if (!wrotePart1)
                    out.put(french ? std::string_view("\t autre @ ") : std::string_view("\t other @ "));
                else
                    out.put(french ? std::string_view("\n\t\t\t\t\t\t\t autre @ ")
                                   : std::string_view("\n\t\t\t\t\t\t\t other @ "));
                wroteOther = true;
            } else {
                out.put(eightTabs);
            }
            placeText(out, item, s->parsed, french);
            wroteAny = true;
        }
        // A standard none of whose places is written leaves nothing.
        if (!wroteAny)
            out.cancel();
        out.finish();
    }
}

bool formatStandardBlock(std::string& out, const CListStandardNumElement& standard,
                         const CSuperStandRefIDList& report) {
    const int code = std::atoi(standard.key.substr(0, 3).c_str());
    // Measured in the section text's code page, one byte a column.
    const std::string d = displayDesignation(code, standard.key.substr(std::min<size_t>(3, standard.key.size())));
    out = "\t";
    out += oemToUtf8(d);
    out += " -";
    out += d.size() > 13 ? "\t" : d.size() >= 6 ? "\t\t" : "\t\t\t";
    out += standard.revision;
    if (!standard.edition.empty())
        out += " (" + standard.edition + ")";
    const std::string indent = "\n\t\t\t\t\t";
    const std::string rule(47, '-');
    out += indent + rule;
    if (standard.title.size() >= 48) {
        std::string piece;
        for (int n = 1; text::fitTextToWidth(piece, 47, standard.title, n) > 0; ++n)
            out += indent + rtrim(piece);
    } else {
        out += indent + standard.title;
    }
    out += indent + rule;

    // The citing sections of this report in the report's order; each kept
    // on one line by hard spaces while the list is wrapped, in the section
    // text's code page.
    std::vector<const SectionRecord*> citing;
    citing.reserve(standard.records().size());
    for (const SectionRecord* record : standard.records())
        if (record->index < report.size() && &report.record(record->index) == record)
            citing.push_back(record);
    std::sort(citing.begin(), citing.end(),
              [](const SectionRecord* a, const SectionRecord* b) { return a->index < b->index; });
    std::string citers;
    bool any = false;
    for (const SectionRecord* record : citing) {
        std::string item = formatSectionNumberSpaced(record->number);
        if (standard.foundUnder != 255)
            item += " (chg2 " + std::string(organisationName(standard.foundUnder)) + ")";
        blankToHard(item);
        if (any)
            citers += ",  ";
        citers += item;
        any = true;
    }
    wrapReportText(citers, 6);
    hardToBlank(citers);
    out += "\n" + reportString(188, {"\t\t", oemToUtf8(citers)});
    return any;
}

}  // namespace orvalin::workspace
