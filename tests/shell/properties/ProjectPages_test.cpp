// The project property pages as plain code over an open project: what each
// page loads and writes back, the transaction labels, the reset of the
// sections' own formats and the header re-fit after OK.
#include "shell/properties/ProjectPages.h"

#include <gtest/gtest.h>

#include "sectiontext/headers/HdrLayout.h"
#include "shell/properties/PropertyTransaction.h"
#include "store/projectfile/TransactionRecord.h"
#include "store/settings/SYSIO.h"
#include "tests/shell/properties/ProjectFixture.h"

namespace orvalin::shell::properties {
namespace {

using namespace std::string_literals;

// Drives the project property pages without a window: values are loaded from an open project,
// edited, applied, and then read back from the header, the slot's dirty flag and the transaction
// record. The base fixture creates the project; this one names it and clears the dirty flag, so a
// nonzero flag later comes from the code under test. Table tests over the project share one header
// and put it back before each row. After an apply the record's kind must be 0 again, because a
// label left behind would stop the next transaction from beginning.
class ProjectPagesTest : public ProjectFixture {
protected:
    void SetUp() override {
        ProjectFixture::SetUp();
        io.slot(slot).header->setTitle("Hospital wing");
        io.slot(slot).headerDirty = 0;
    }
    // Returns the code the store gave the new section. The checks use EXPECT because gtest's
    // ASSERT macros need a function that returns void.
    uint16_t addSection(const char* number, int type) {
        store::SectionDescriptor d;
        d.type = type;
        d.state = 3;
        // The terminator is part of the stored number here, so "033300" goes in as seven
        // characters.
        d.number = std::string(number) + '\0';
        uint16_t code = 0;
        // The s suffix keeps all four characters of the text, NUL, x, CR and LF; a plain literal
        // turned into a string would end at the leading NUL and be empty.
        EXPECT_EQ(io.addSectionBuffer(slot, d, nullptr, &code, "\0x\r\n"s, true, nullptr), 0);
        return code;
    }
};

TEST(PropertyTransaction, BeginsOnlyOnAnIdleEnabledRecordAndEndsOnlyItsOwnKind) {
    struct Case { const char* name; int32_t enabled; uint16_t kind; bool begins; uint16_t after; };
    const Case cases[] = {
        {"idle", 1, 0, true, 0},
        {"another operation's label stays", 1, 15, false, 15},
        {"disabled", 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store::TransactionRecord r;
        r.enabled = c.enabled;
        r.kind = c.kind;
        EXPECT_EQ(beginPropertyTransaction(&r, kPropFont, 3), c.begins);
        if (c.begins) {
            EXPECT_EQ(r.kind, kPropFont);
            EXPECT_EQ(r.phase, 3);
        }
        // End runs even in the rows where begin refused. With kind 15 already in the record it
        // must do nothing, or a property page would wipe the label of an operation still under
        // way.
        endPropertyTransaction(&r, kPropFont);
        EXPECT_EQ(r.kind, c.after);
    }
    // Both calls accept a null record: begin reports false and end returns quietly, so a project
    // without a record can still use the pages.
    EXPECT_FALSE(beginPropertyTransaction(nullptr, kPropFont, 3));
    endPropertyTransaction(nullptr, kPropFont);
}

TEST_F(ProjectPagesTest, GeneralLoadsAndAppliesLanguageAndTitle) {
    struct Case { const char* name; int language; std::string title; uint8_t storedLanguage; std::string stored; bool dirty; };
    const Case cases[] = {
        {"no change", 0, "Hospital wing", 0, "Hospital wing", false},
        {"French", 1, "Hospital wing", 1, "Hospital wing", true},
        {"new title", 0, "School", 0, "School", true},
        {"title cut to 80", 0, std::string(95, 'T'), 0, std::string(80, 'T'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from the same language, title and clean flag; otherwise the title
        // "School" from one row would be loaded by the next.
        header().language = 0;
        header().setTitle("Hospital wing");
        io.slot(slot).headerDirty = 0;
        GeneralValues v;
        v.load(target());
        EXPECT_EQ(v.language, 0);
        EXPECT_EQ(v.title, "Hospital wing");
        v.language = c.language;
        v.title = c.title;
        v.apply(target());
        EXPECT_EQ(header().language, c.storedLanguage);
        EXPECT_EQ(header().titleText(), c.stored);
        // Dirty follows a real difference only. Applying language 0 and the old title again leaves
        // the flag at 0, while a 95-character title is cut to 80 and marks the header.
        EXPECT_EQ(io.slot(slot).headerDirty != 0, c.dirty);
        EXPECT_EQ(record.kind, 0);  // the label is its own and is cleared
    }
}

TEST_F(ProjectPagesTest, ResetOfSectionFormatsTouchesOnlyTextSections) {
    const uint16_t text = addSection("033300", 0);
    const uint16_t structured = addSection("044400", store::kTypeStructured);
    io.setSectionFlag(text, 0x10, true);         // its own font
    io.setSectionAuxFlag(text, 0x04, true);      // its own header layout
    io.setSectionFlag(structured, 0x10, true);
    GeneralValues v;
    v.load(target());
    v.resetSectionFormats = true;
    v.apply(target());
    // The mask 0xFC leaves the two lowest bits out of the check. Of the other six only 0x80 may be
    // set, so the 0x10 given above must be gone.
    EXPECT_EQ(io.sectionEntry(text).format.flags & 0xFC, 0x80);
    EXPECT_EQ(io.sectionEntry(text).format.auxFlags & 0x04, 0);
    EXPECT_TRUE(io.testSectionFlag(structured, 0x10));
    EXPECT_EQ(record.kind, 0);
}

TEST_F(ProjectPagesTest, FontCountsACaseOnlyChangeButStoresNothing) {
    struct Case { const char* name; std::string face; int size; bool changed; std::string storedFace; int storedSize; bool dirty; };
    const Case cases[] = {
        {"same", "Courier New", 11, false, "Courier New", 11, false},
        {"letter case only", "COURIER NEW", 11, true, "Courier New", 11, false},
        {"new face", "DejaVu Sans Mono", 11, true, "DejaVu Sans Mono", 11, true},
        {"new size", "Courier New", 14, true, "Courier New", 14, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        header().defaultFormat = store::SectionFormat::defaults();
        io.slot(slot).headerDirty = 0;
        FontValues v;
        v.load(target());
        EXPECT_EQ(v.face, "Courier New");
        EXPECT_EQ(v.size, 11);
        v.face = c.face;
        v.size = c.size;
        // The return value and the stored result are separate answers: "COURIER NEW" returns true,
        // yet the header keeps "Courier New" and stays clean. A caller can't take true to mean
        // that the header was written.
        EXPECT_EQ(v.apply(target()), c.changed);
        EXPECT_EQ(header().defaultFormat.fontText(), c.storedFace);
        EXPECT_EQ(header().defaultFormat.fontSize, c.storedSize);
        EXPECT_EQ(io.slot(slot).headerDirty != 0, c.dirty);
        EXPECT_EQ(record.kind, 0);
    }
}

TEST_F(ProjectPagesTest, JudgingTheDefaultsButtonsLeavesTheHeaderAlone) {
    // A header whose defaults-changed word is set: asking whether it matches
    // the stored defaults used to clear that word in the project itself.
    header().reserved484 = 0x1234;
    io.slot(slot).headerDirty = 0;
    store::MemoryProfile profile;
    store::SYSIO sysio(profile);
    // A copy by value, not a reference, so the comparison below sees changes made to the live
    // header.
    const store::ProjectHeader before = header();
    judgeDefaultsButtons(header(), sysio);
    EXPECT_EQ(header(), before);
    EXPECT_EQ(io.slot(slot).headerDirty, 0);
}

TEST_F(ProjectPagesTest, DefaultsButtonsWriteAtOnce) {
    store::MemoryProfile profile;
    store::SYSIO sysio(profile);
    // A margin of 40 makes the project differ from the stored defaults, which enables saving;
    // restoring stays disabled until defaults have been saved.
    header().margins[0] = 40;
    DefaultsButtons b = judgeDefaultsButtons(header(), sysio);
    EXPECT_TRUE(b.saveEnabled);
    EXPECT_FALSE(b.restoreEnabled);
    b = saveProjectAsDefaults(target(), sysio);
    EXPECT_FALSE(b.saveEnabled);
    EXPECT_TRUE(b.restoreEnabled);
    EXPECT_FALSE(judgeDefaultsButtons(header(), sysio).saveEnabled);
    // Restoring removes the saved defaults but the project keeps its margin of 40, so the two
    // differ again and both buttons flip back.
    b = restoreBuiltInDefaults(target(), sysio);
    EXPECT_TRUE(b.saveEnabled);
    EXPECT_FALSE(b.restoreEnabled);
}

class RefitTest : public ProjectPagesTest {
protected:
    // Decodes a fresh copy on each call. A change to the returned layout reaches the project only
    // through toBytes on the header's bytes.
    text::HdrLayout layout() { return text::HdrLayout::fromBytes(header().layout.data()); }
};

TEST_F(RefitTest, SkippedWithoutAChangeOrPrinterOrWhenTheWidthAlreadyFits) {
    const store::ProjectHeader before = header();
    EXPECT_FALSE(refitProjectHeader(target(), false, false, false, 80));  // nothing changed
    EXPECT_FALSE(refitProjectHeader(target(), true, false, false, -1));   // no printer
    EXPECT_FALSE(refitProjectHeader(target(), false, true, false, 72));   // the layout already has 72
    EXPECT_EQ(header(), before);
    EXPECT_EQ(io.slot(slot).headerDirty, 0);
}

TEST_F(RefitTest, AWidthChangeGivesTheProjectACustomHeaderOfItsKind) {
    text::HdrLayout words = layout();
    // Two different marker values show that the refit carries each word over to its own place
    // instead of building the layout from nothing or swapping them.
    words.krvWord = 0x11;
    words.cscWord = 0x22;
    words.toBytes(header().layout.data());
    ASSERT_EQ(header().customHeader, 0);
    EXPECT_TRUE(refitProjectHeader(target(), true, false, false, 80));
    EXPECT_EQ(header().customHeader, 1);
    const text::HdrLayout fitted = layout();
    EXPECT_EQ(fitted.columns, 80);
    EXPECT_EQ(fitted.kind, 1);
    EXPECT_EQ(fitted.krvWord, 0x11u);
    EXPECT_EQ(fitted.cscWord, 0x22u);
    EXPECT_NE(io.slot(slot).headerDirty, 0);
    EXPECT_EQ(record.kind, 0);
    // Its own layout now has 80 columns: the same length again changes nothing.
    EXPECT_FALSE(refitProjectHeader(target(), true, false, false, 80));
}

}  // namespace
}  // namespace orvalin::shell::properties
