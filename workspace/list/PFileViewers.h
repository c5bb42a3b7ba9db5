// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rows of a project window's section list and the nodes of its section
// tree, built from one project slot of the store.
//
// refreshViews() walks the store once and keeps what it read of every entry
// (a snapshot); regrouping, showing or hiding versions and sorting then work
// from that snapshot without reading the store again (rebuild(), sortRows()).
// Every list row carries a 64-bit key:
//
//   bits  0-15  section: walk position of its version base (0 none); header: row number
//   bits 16-23  section: '?', or for an external entry '9' ('y' when grouped); header: bucket
//   bits 28-39  section: the codenum's group and entry
//   bits 40-51  section: basecode (4095 none)
//   bits 52-63  section: master code (4095 none); header: bits 32-63 are 0x80000000
//
// A number read from a project file never indexes outside the 59 division
// buckets or the 36 history labels, and the number sort finds a row's
// version base by the base's own number, never by a row position.
//
// No widgets here: SectionListView shows the rows, tests read them.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/projectfile/KRVPIO.h"
#include "store/settings/SYSIO.h"
#include "store/projectfile/SectionDirectory.h"
#include "workspace/list/DivisionTitleCache.h"

namespace orvalin::workspace {

// ---- entry fields the list shows ------------------------------------------

constexpr int kDivisionBuckets = 59;
constexpr int kBucketExternal = 57;
constexpr int kBucketOther = 58;
constexpr int kHistoryLabels = 36;

// What the list reads of one stored entry.
struct EntryFields {
    uint16_t codenum = store::kNoSection;
    int32_t role = 0, type = 0, state = 0;
    uint8_t flags = 0, pageCount = 0, suffix1 = 0, suffix2 = 0, marker = 0;
    uint8_t optionSet = 0, optionValue = 0, releaseIndex = 0, formatFlags = 0;
    uint16_t userNumber = 0;
    std::string number, date, time, headerDate, title;
    bool stamped = false;     // superseded: carries a supersession stamp
    bool hasLater = false;    // a later version links to it
    bool checkedOut = false;  // the store holds work data for it
    uint16_t basecode = store::kUnassigned;
    uint16_t masterCode = store::kUnassigned;
    int linkState = 0;  // for a link entry that is current and not checked out: 10 open, 11 not open
    uint32_t walkPosition = 0;

    bool structured() const { return type == 1; }
    bool french() const { return (formatFlags & 0x81) == 0x81; }
};

// Reads the fields of entry codenum from its stored bytes; false when the
// codenum names no entry.
// The entry's in-memory state and index come back when asked for.
bool readEntryFields(const store::KRVPIO& io, uint16_t codenum, EntryFields& out,
                     store::SectionGroupState** stateOut = nullptr, unsigned* indexOut = nullptr);

// Division bucket: 57 external entries; 0-48 numeric divisions; 49-56 the
// letters of "ABCDEFGZ" of five-character numbers; 58 everything else
// (numbers beginning 49 or above included).
int divisionBucket(int32_t state, std::string_view number);
// History label of a release index; indexes beyond the table read "unknown".
const char* historyLabel(unsigned releaseIndex);

struct KindImage {
    int image = 0;  // 0: no row
    std::string label;
};
KindImage kindImageAndLabel(const EntryFields& e, bool viewSaveOverSections, bool frenchUi);
// "B"/"D" structured or language-less, "F" French, "E"/"A" English (English/French interface).
std::string languageCode(const EntryFields& e, bool frenchUi);
char languageLetter(const EntryFields& e, bool frenchUi);

// ---- keys ------------------------------------------------------------------

namespace rowkey {
constexpr uint64_t kHeaderHigh = 0x80000000ull;
inline bool isHeader(uint64_t k) { return (k >> 32) == kHeaderHigh; }
inline uint16_t position(uint64_t k) { return uint16_t(k & 0xFFFF); }
inline uint8_t grouping(uint64_t k) { return uint8_t(k >> 16); }
inline uint16_t code12(uint64_t k) { return uint16_t((k >> 28) & 0xFFF); }
inline uint16_t basecode(uint64_t k) { return uint16_t((k >> 40) & 0xFFF); }
inline uint16_t masterCode(uint64_t k) { return uint16_t((k >> 52) & 0xFFF); }
uint64_t section(uint16_t codenum, uint16_t basecode, uint16_t masterCode, uint16_t position, uint8_t grouping);
uint64_t header(uint16_t rowNumber, int bucket);
inline uint16_t codenum(uint64_t k, int slot) { return uint16_t(((slot - 1) << 12) | code12(k)); }
}  // namespace rowkey

// ---- rows and nodes ---------------------------------------------------------

enum Column { kColNumber, kColLanguage, kColHistory, kColUser, kColEdited, kColPages, kColHeaderDate, kColTitle };
constexpr int kColumns = 8;

// "%1.1d%14.14s%3.3X%1.1s%3.3X": group, number, master code, language, basecode.
using SortKey = std::array<char, 22>;
using PackedKey = std::array<uint64_t, 3>;  // the same bytes as big-endian words

struct SectionRow {
    uint64_t key = 0;
    uint16_t codenum = store::kNoSection;  // kNoSection for a division header
    int bucket = -1;                       // division header: its bucket
    int image = 0;
    int overlay = 0;  // 5 marked, 6 list of contents, 7 both
    bool cut = false;  // superseded: shown dimmed
    int indent = 0;
    std::string number;        // column 0
    const char* history = "";  // column 2: history or kind label (a static text)
    std::string headerTitle;   // division header: its title (column 7)
    std::string baseNumber;    // column-0 text of the row's version base; empty: the row's own
    PackedKey sortKey{};       // the number sort's text, made when sorting
    std::string sortText;      // the sorted column's text, made when sorting
    char language = ' ';       // the language letter the number sort compares
    size_t entry = 0;        // index into the snapshot (sections)

    bool isHeader() const { return codenum == store::kNoSection; }
};

struct TreeNode {
    std::string text;
    int image = 0;
    int selectedImage = 26;
    bool bold = false;
    int parent = -1;  // -1 a top-level node
    std::vector<int> children;
    uint16_t codenum = store::kNoSection;
    uint64_t key = 0;
    std::string sortDate;  // version nodes: "0<date>  <time>"
    bool oemText = false;  // the text holds section text (a title) in the OEM code page
};

// Counts of the last walk.
enum CountIndex {
    kCountEnglish, kCountEnglishMarked, kCountEnglishSuperseded,
    kCountFrench, kCountFrenchMarked, kCountFrenchSuperseded,
    kCountStructured, kCountBucketsInUse, kCountExternal, kCountHiddenStructured,
    kCountContents, kCountHiddenInvalid,
};
using SectionCounts = std::array<int, 12>;

// The selection record every section command reads.
struct SectionSelection {
    uint16_t current = store::kNoSection;
    int rowIcon = 0;
    int editable = 0;
    int currentVersion = 0;
    int derivedCopies = 0;
    int division = -1;
};

// The project window's switches; without a frame the settings decide.
struct ListSwitches {
    int byDivision = 0;
    int retired = 0;
    int structured = 1;
};

class PFileViewers {
public:
    // settings and io outlive this object; titles may be null.
    PFileViewers(store::KRVPIO& io, store::SystemSettings& settings, DivisionTitleCache* titles);
    // Writes the column order back to the settings when it was changed.
    ~PFileViewers();
    PFileViewers(const PFileViewers&) = delete;
    PFileViewers& operator=(const PFileViewers&) = delete;

    void setSlot(int slot) { slot_ = slot; }
    int slot() const { return slot_; }
    // The frame's switches (null: none; the settings then decide).
    void setFrameSwitches(const ListSwitches* switches) { frame_ = switches; }
    void setBuildTree(bool on) { buildTree_ = on; }

    // Reads the slot's sections from the store and rebuilds rows and tree in
    // sort mode (99: 0). 0, or -33 for a slot not open.
    int refreshViews(bool keepScroll, int sortMode);
    // Rebuilds rows and tree from the last read under the current switches.
    void rebuild(int sortMode);
    // Sorts the rows (mode 0 by number, 1 and 2 column then number, 5 pages, else that column's text).
    void sortRows(int sortMode);

    // The counting walk over the store for a query: counts (or null), the
    // number-width class (1, 3, 4 or 5; only grows). Returns the entries walked.
    int countSections(SectionCounts* counts, int* widthClass, const store::SectionQuery& query, bool skipSuperseded,
                      bool hideStructured);

    const std::vector<SectionRow>& rows() const { return rows_; }
    // Counts the rebuilds of the rows: what was worked out from the rows'
    // texts holds while it stays the same.
    unsigned rowsVersion() const { return rowsVersion_; }
    const std::vector<TreeNode>& tree() const { return *tree_; }
    // The same nodes, kept as they are by whoever holds them past the next rebuild.
    std::shared_ptr<const std::vector<TreeNode>> sharedTree() const { return tree_; }
    const std::vector<EntryFields>& entries() const { return entries_; }
    const SectionCounts& counts() const { return counts_; }
    const std::array<int, kDivisionBuckets>& divisionCounts() const { return divisionCounts_; }
    bool grouped() const { return grouped_; }
    bool retiredShown() const { return retired_; }
    int sortMode() const { return sortMode_; }
    int widthClass() const { return widthClass_; }
    int hiddenStructured() const { return counts_[kCountHiddenStructured]; }
    // At least one superseded section of either language was counted.
    bool anySuperseded() const {
        return counts_[kCountEnglishSuperseded] + counts_[kCountFrenchSuperseded] > 0;
    }
    bool frenchUi() const { return frenchUi_; }
    store::KRVPIO& store() { return io_; }
    const store::SystemSettings& settings() const { return settings_; }

    // The row showing a section, or -1.
    int rowOf(uint16_t codenum) const;
    // The text of a row's column ("" for a column switched off).
    std::string cellText(const SectionRow& row, int column) const;

    // Selection state kept for the list view.
    uint16_t currentSelection = store::kNoSection;
    uint16_t selectedListCode = store::kNoSection;
    SectionSelection selection;
    int divisionSwitchChanged = 0;
    int retiredSwitchChanged = 0;
    // Column switches (9) and order (8, and a copy taken at construction).
    std::array<int, 9> columnSwitches{};
    std::array<int, 8> columnOrder{};
    std::array<int, 8> columnOrderAtStart{};
    bool columnEnabled(int column) const;
    // Called when the number-width class or a switch changed, so the view refits its columns.
    std::function<void()> refitColumns;
    // Where the list stood before a refresh that keeps its scroll position.
    int scrollAmount = 0;

private:
    void buildRows();
    void buildTree();
    std::vector<TreeNode> makeTree() const;
    std::string numberCell(const EntryFields& e) const;
    // The number order: the base's number under its group, a division header
    // before its sections; then indent and edited date.
    int compareByNumber(const SectionRow& a, const SectionRow& b) const;
    // The entry's version base in the snapshot (itself for a base), or null.
    const EntryFields* baseOf(const EntryFields& e) const;

    store::KRVPIO& io_;
    store::SystemSettings& settings_;
    DivisionTitleCache* titles_;
    const ListSwitches* frame_ = nullptr;
    int slot_ = -1;
    bool frenchUi_ = false;
    bool buildTree_ = true;
    bool grouped_ = false;
    bool retired_ = false;
    bool hideStructured_ = false;
    int sortMode_ = 0;
    int widthClass_ = 0;
    std::vector<EntryFields> entries_;
    std::vector<uint8_t> hasEarlier_;  // per entry: the store finds an earlier version
    std::vector<int> codeIndex_;       // group and entry bits -> entry index, -1 none
    std::string projectTitle_;
    std::vector<SectionRow> rows_;
    unsigned rowsVersion_ = 0;
    std::shared_ptr<const std::vector<TreeNode>> tree_ = std::make_shared<const std::vector<TreeNode>>();
    SectionCounts counts_{};
    std::array<int, kDivisionBuckets> divisionCounts_{};
};

// ---- column sizing and selection helpers of the list view -------------------

struct ColumnSizing {
    int widthClass = 0;
    bool grouped = false;
    bool retired = false;
    bool anySuperseded = false;
    int extraWidth = 0;  // 2 on the desktop family that draws wider headers
    std::array<bool, kColumns> enabled{};  // column 0 is always on
    // The width of each of columns 1 to 6.
    std::array<int, kColumns> fixed{0, 21, 61, 42, 118, 42, 66, 0};
    // The section column of width classes below 3, 3, 4 and 5 or more, and
    // what grouping by division and showing retired sections each add.
    std::array<int, 4> numberWidths{52, 64, 80, 96};
    int numberStep = 16;
    // The least the section column takes when grouped: a division heading's
    // code and bullets, bold, after its icon.
    int headingWidth = 0;
};
// Widths of the eight columns for a list width; the title takes the rest.
std::array<int, kColumns> sizeColumns(int width, const ColumnSizing& s);

// How the list measures its texts, for fitColumnWidths.
struct ColumnTextMeasure {
    // A text's width in pixels in the list's font.
    std::function<int(std::string_view)> textWidth;
    // Each column's title in the header's font, with the header's margins.
    std::array<int, kColumns> titleWidths{};
    // The margins around a cell's text.
    int cellPadding = 0;
    // The row icon before the section number.
    int iconWidth = 16;
    // A text's width in the bold font of division headings; textWidth when unset.
    std::function<int(std::string_view)> headingTextWidth;
};
// Makes the fixed widths of the section column and of columns 1 to 6 those
// that hold their title and the widest text the column can show (the widest
// section number of each width class after the row icon, a division
// heading, a full edit date and time, every history label ...) in the fonts
// the list is drawn with.
void fitColumnWidths(ColumnSizing& s, const ColumnTextMeasure& m, bool frenchUi);

// The selection record of a row.
SectionSelection selectionOfRow(store::KRVPIO& io, const SectionRow& row);

// Sections Ctrl+A (-1), the external bucket (57) or a division selects.
std::vector<uint16_t> sectionsOfDivision(store::KRVPIO& io, int slot, int division);

}  // namespace orvalin::workspace

namespace orvalin::workspace {

// What a double click on a row asks for.
enum class OpenAction {
    None,          // a division row, or nothing selected
    EditExternal,  // an external file: edit it in its own program
    Open,          // open the section in the editor
    AlreadyCopied  // a structured master whose working copy is in the project's language (string 177)
};
OpenAction doubleClickAction(const store::KRVPIO& io, const SectionSelection& s, bool projectFrench);

}  // namespace orvalin::workspace
