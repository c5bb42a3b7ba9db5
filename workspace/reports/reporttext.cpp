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
#include <cstdio>
#include <map>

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

// The organisation's display name and the designation as cited, normalised
// when the designation starts with a spelling of the table that the
// normaliser accepts.
std::string displayDesignation(int orgCode, const std::string& designation) {
    std::string shown = std::string(organisationName(orgCode)) + " " + designation;
    for (size_t row = 0; row < text::standardsOrgCount; ++row)
        for (size_t variant = 0; variant < text::standardsOrgEntryCount; ++variant)
            for (int index = 1; index <= 4; ++index) {
                const std::string_view prefix = organisationPrefix(int(row), int(variant), index);
                if (prefix.empty() || shown.compare(0, prefix.size(), prefix) != 0)
                    continue;
                std::string normalised;
                const auto code = static_cast<sgml::StandardOrgCode>(row | (variant << 6));
                if (sgml::normalizeStandardNumber(normalised, shown, code) >= 0 && !normalised.empty() &&
                    normalised != shown)
                    shown = normalised;
                hardToBlank(shown);
                return shown;
            }
    hardToBlank(shown);
    return shown;
}

// The place of a citation: its paragraph number, a specifier's note marked.
std::string placeOf(const text::StdNoItemInstance& item, bool parsed) {
    const bool french = reportsInFrench();
    std::string place = parsed ? item.location : (french ? "inconnu" : "unknown");
    if (place.size() >= 2 && place.compare(place.size() - 2, 2, ".0") == 0) {
        place.resize(place.size() - 2);
        place += french ? " (rédacteur)" : " (Spec Note)";
    }
    const std::string& revision = item.parsedParts[1];
    const std::string& edition = item.parsedParts[2];
    const std::string& suffix = item.parsedParts[3];
    if (!revision.empty()) {
        std::string note = (french ? "révn = " : "revn=") + revision;
        if (!edition.empty())
            note += (french ? " (édtn = " : " (edtn=") + edition + ")";
        if (!suffix.empty())
            note += " " + suffix;
        place += ": " + note;
    }
    return place;
}

}  // namespace

bool reportsInFrench() { return platform::numberedStrings().language() == platform::Language::French; }

std::string reportString(int id) {
    const auto& table = reportStrings();
    const auto it = table.find(id);
    if (it == table.end())
        return {};
    return reportsInFrench() ? it->second.french : it->second.english;
}

std::string reportString(int id, const std::vector<std::string>& args) {
    return platform::fillInserts(reportString(id), args);
}

std::string oemToUtf8(std::string_view oem) {
    static const text::ANSI_OEM_Cnvrt codePages;
    return text::ansiToUtf8(codePages.toAnsi(oem));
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
    const std::string source = s;
    std::string piece;
    text::fitTextToWidth(piece, width, source, 1);
    s = rtrim(piece);
    for (int n = 2; text::fitTextToWidth(piece, width, source, n) > 0; ++n)
        s += "\n" + std::string(size_t(tabs), '\t') + rtrim(piece);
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

void formatSectionReferences(std::string& out, const SectionRecord& section) {
    out = "\n" + reportString(193, {formatSectionNumberSpaced(section.number), section.title});
    std::map<std::string, const text::RefIDElem*> cited;
    for (const auto& element : section.references)
        if (const auto* r = dynamic_cast<const text::RefIDElem*>(element.get()))
            cited.emplace(r->sectionNumber, r);
    if (cited.empty())
        return;
    out += "\n\n" + reportString(194);
    for (const auto& [number, r] : cited)
        out += "\n" + reportString(195, {std::to_string(r->count), number, oemToUtf8(r->title)});
}

void formatSectionStandards(std::string& text, const SectionRecord& section) {
    std::map<std::string, const text::StdNoElem*> cited;
    for (const auto& element : section.standards)
        if (const auto* s = dynamic_cast<const text::StdNoElem*>(element.get()))
            cited.emplace(s->keyText(), s);
    if (cited.empty())
        return;
    const bool french = reportsInFrench();
    text += "\n\n" + reportString(246);
    for (const auto& [key, s] : cited) {
        const std::string designation = displayDesignation(s->orgCode & 0xFF, oemToUtf8(s->designation));
        std::string line = rtrim("\n" + reportString(195, {std::to_string(s->count), designation, ""}));
        if (designation.size() <= 13)
            line += "\t";
        bool wrotePart1 = false;
        bool wroteAny = false;
        const auto* instances = s->instanceListIfAny();
        if (instances) {
            for (const auto& occurrence : *instances) {
                const auto* item = dynamic_cast<const text::StdNoItemInstance*>(occurrence.get());
                if (!item || item->partNumber != 1)
                    continue;
                const std::string place = placeOf(*item, true);
                if (!wrotePart1) {
                    line += (french ? "\tPartie 1 @ " : "\tPart 1 @ ") + place;
                    wrotePart1 = true;
                } else {
                    text += line;
                    line = "\n" + std::string(8, '\t') + " " + place;
                }
                wroteAny = true;
            }
            bool wroteOther = false;
            for (const auto& occurrence : *instances) {
                const auto* item = dynamic_cast<const text::StdNoItemInstance*>(occurrence.get());
                if (!item || item->partNumber == 1)
                    continue;
                const std::string place = placeOf(*item, s->parsed != 0);
                if (!wroteOther) {
                    if (!wrotePart1) {
                        line += (french ? "\t autre @ " : "\t other @ ") + place;
                    } else {
                        text += line;
                        line = std::string("\n") + (french ? "\t\t\t\t\t\t\t autre @ " : "\t\t\t\t\t\t\t other @ ") + place;
                    }
                    wroteOther = true;
                } else {
                    text += line;
                    line = "\n" + std::string(8, '\t') + " " + place;
                }
                wroteAny = true;
            }
        }
        if (wroteAny)
            text += line;
    }
}

bool formatStandardBlock(std::string& out, const CListStandardNumElement& standard,
                         const CSuperStandRefIDList& report) {
    const int code = std::atoi(standard.key.substr(0, 3).c_str());
    const std::string d = displayDesignation(code, standard.key.substr(std::min<size_t>(3, standard.key.size())));
    out = "\t" + d + " -" + (d.size() > 13 ? "\t" : d.size() >= 6 ? "\t\t" : "\t\t\t") + standard.revision;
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

    std::string citers;
    bool any = false;
    for (const auto& record : report.records()) {
        if (!standard.contains(record.get()))
            continue;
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
    out += "\n" + reportString(188, {"\t\t", citers});
    return any;
}

}  // namespace orvalin::workspace
