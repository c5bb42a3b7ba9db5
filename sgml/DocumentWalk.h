// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The walk over a whole structured master: the top level of the text is read
// tag by tag and every major element goes to its processor (front and back
// matter, divisions, section headings, mini-specifications, section content).
// A conversion walks everything through a line writer; a header read stops
// after the first section heading.
//
// The division, section and mini-specification elements are read only up to
// their header and revision status (MajorTag); what follows them stays in the
// tag stream and the walk meets it as further top-level tags.

#include <memory>
#include <string>

#include "sgml/SGMLParser.h"
#include "sgml/Tag.h"
#include "sgml/TagNames.h"
#include "sgml/Text.h"

namespace orvalin::sgml {

class MajorTag : public Tag {
public:
    MajorTag(SGMLParser& parser, int tagId);
    int kindCode() const override { return 4; }
    // The value of the start tag's first attribute ("" without attributes).
    const std::string& idText() const { return idText_; }
    const std::string& number() const { return number_; }
    const std::string& titleEN() const { return titleEN_; }
    const std::string& titleFR() const { return titleFR_; }
    const std::string& revision() const { return revision_; }
    bool hasNumber() const { return hasHeader_ && !number_.empty(); }

private:
    std::string idText_;
    std::string number_;
    std::string titleEN_;
    std::string titleFR_;
    std::string revision_;
    bool hasHeader_ = false;
};

class Div : public MajorTag {
public:
    explicit Div(SGMLParser& parser) : MajorTag(parser, tagDiv) {}
};
class Sect : public MajorTag {
public:
    Sect(SGMLParser& parser, int tagId) : MajorTag(parser, tagId) {}
};
class MMast : public MajorTag {
public:
    explicit MMast(SGMLParser& parser) : MajorTag(parser, 76) {}
};
class MSpec : public MajorTag {
public:
    explicit MSpec(SGMLParser& parser) : MajorTag(parser, 77) {}
};

// Whether a section number falls in one of the parser's selection ranges.
bool isSectionSelected(const SGMLParser& parser, const std::string& number);

// The master issue an approval date belongs to: issue receives the issue date
// of the table row that holds the date's year and month, or the approval date
// itself when no row does. 1 when the issue date is 2007-12-15 or later.
// indent >= 0 writes a log line with that indentation.
int mapApprovalDate(SGMLParser& parser, std::string& issue, const std::string* approval, int indent);

// The walker of the KRV document type; plug it into a parser with setWalker.
class KrvDocumentWalker : public DocumentWalker {
public:
    int walkDocument(SGMLParser& parser, int language, int mapIssueDate, int headerOption,
                     LineWriter& writer) override;
    int readSectionHeader(SGMLParser& parser) override;
};

// The parser's walker used when none was plugged in.
DocumentWalker& krvDocumentWalker();

// ---- Element processors (called right after the element's start tag) ----
void processFrontMatter(SGMLParser& parser, int tagId);
void processDivision(SGMLParser& parser, int divisionCount);
void processMiniSpec(SGMLParser& parser, bool isMiniSpec, int count, int language);
void processSection(SGMLParser& parser, int tagId, int count, int language);
int processSectionContent(SGMLParser& parser, bool afterMiniSpec, bool selected, bool mapIssueDate, int headerOption,
                          int lastMajorId, const std::string& number, const std::string& title, int language,
                          LineWriter& writer);

}  // namespace orvalin::sgml
