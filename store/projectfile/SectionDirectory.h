// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The section directory as the rest of the program sees it: queries that
// select sections of a project, the lists that collect codenums, and the
// texts of a section number.
//
// A SectionQuery holds up to four alternatives (SectionCriterion); an entry
// matches when it passes every test of one of the first `count` criteria.
// The walks themselves are operations of KRVPIO (KRVPIO.h, "Section directory
// access"); they return codenums in directory order and kNoSection (0x8000)
// when nothing further matches. A query with count 0 matches nothing.
//
// Walks follow link entries (role 4) into the project opened for them when a
// criterion asks for it; the linked slot remembers the link entry in its
// linkReturnCode so the walk comes back after it. A link into a project that
// the walk is already inside is not followed, so links between projects that
// point at each other end like any other walk.

#include "sectiontext/lineformat/SectionNumbers.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/projectfile/ProjectRecords.h"

namespace orvalin::store {

// Values of a criterion that match anything.
constexpr uint32_t kAnyType = 9;
constexpr uint32_t kAnyState = 13;
constexpr uint8_t kAnyFlags = 255;

// Roles of a section entry.
enum SectionRole : uint32_t {
    kRoleSection = 0,
    kRoleContentsTop = 1,
    kRoleContentsBottom = 2,
    kRoleLink = 4,
};

// Languages of the language filter.
enum SectionLanguage : int { kLanguageEnglish = 1, kLanguageFrench = 2, kLanguageEither = 3 };

struct SectionCriterion {
    uint32_t role = kRoleSection;
    uint32_t type = kAnyType;
    uint32_t state = kAnyState;
    uint8_t flagMask = kAnyFlags;  // at least one bit set in the descriptor's flags
    uint8_t optionMask = 0;        // 0: no option test
    uint8_t optionValues = 0;
    uint8_t needMarker = 0;        // the descriptor's marker byte must be nonzero
    uint8_t followLinks = 0;       // not a test: walks descend into linked projects
};

struct SectionQuery {
    static constexpr int kMaxCriteria = 4;
    int32_t count = 0;
    std::array<SectionCriterion, kMaxCriteria> criteria{};
};

// count 0 and every criterion back to its reset values.
void initSectionQuery(SectionQuery& query);
// Fills the criterion at index count with the given tests (role, options and
// followLinks keep their reset values) and counts it. A full query (four
// criteria) is left unchanged; the result says whether the criterion was added.
bool addSectionQueryCriterion(SectionQuery& query, uint32_t type, uint32_t state, uint8_t flagMask,
                              bool needMarker);
// Whether the descriptor passes every test of the criterion.
bool sectionMatchesCriterion(const SectionDescriptor& d, const SectionCriterion& c);

// -1 when the option bit (a mask) is clear in the option-set byte; otherwise
// 1 or 0 from the option-value byte.
int testSectionOption(const SectionDescriptor& d, uint8_t optionBit);

// A list of codenums as the list operations take it: `lastIndex` is the
// highest index in use (-1: empty); each item holds a codenum in its low 16
// bits, and an item whose bit 15 is set is a hole that is skipped.
struct CodenumList {
    int32_t lastIndex = -1;
    std::vector<uint32_t> items;

    void append(uint32_t item);
    size_t size() const { return lastIndex < 0 ? 0 : size_t(lastIndex) + 1; }
};

// Counters of selected sections by division code 0 to 58 (58: a number of no
// known form); `highest` is the highest code counted, -1 before any.
struct DivisionCounts {
    static constexpr int kDivisions = 59;
    static constexpr int kUnknownDivision = 58;
    int32_t highest = -1;
    std::array<uint32_t, kDivisions> counts{};
};

// The division of a section number: a five-character number (a digit, 'A' to
// 'G' or 'Z', then four digits) gives its first two digits, or 49 plus the
// letter's place in "ABCDEFGZ"; a six-character number starting '0' to '4'
// with five more digits gives its first two digits. Everything else, and a
// five-character number whose first two digits are 59 or more, is 58.
int sectionDivisionCode(std::string_view number);

// What KRVPIO::clearWorkData hands back when asked to detach them.
struct DetachedWorkFormat {
    std::unique_ptr<HdrLayoutBytes> pendingLayout;
    std::unique_ptr<SectionFormat> workFormat;
};

// ---- section-number texts ------------------------------------------------
//
// A stored number has up to six characters; a six-character number may carry
// two suffixes (bit 7 present, bits 0-6 the value), the second shown only
// after the first.

// The stored number (up to six characters, to its NUL).
std::string sectionNumberOf(const SectionDescriptor& d);
// "01 23 45" for a six-character number (with ".nn" for the first suffix when
// present), any other number as stored.
std::string formatSectionNumber(const SectionDescriptor& d);
// As formatSectionNumber with both suffixes.
std::string sectionNumberText(const SectionDescriptor& d);
// The number without blanks, each suffix as two digits ("_" in front when
// underscore is set); the base of work and export file names.
std::string sectionFileNumber(const SectionDescriptor& d, bool underscore);

// Number texts of running headers (shared with the structured reader).
using text::formatSectionNumberText;
using text::fitSectionNumber;
using text::SectionNumberMode;
using enum text::SectionNumberMode;

}  // namespace orvalin::store
