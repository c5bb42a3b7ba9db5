// The header page as plain code: switching the running-header kind with and
// without saved custom layouts, and the resets of a kind's custom layout.
#include "shell/properties/HeaderKind.h"

#include <gtest/gtest.h>

#include "sectiontext/headers/HdrLayout.h"
#include "store/projectfile/TransactionRecord.h"
#include "tests/shell/properties/ProjectFixture.h"

namespace orvalin::shell::properties {
namespace {

// Switches a project's running header between kinds and resets custom layouts, by loading the
// values, selecting or requesting, and applying. The live layout lies in the header's layout
// bytes, with room in it for a packed word per kind, so a switch moves layouts between the live
// place and those words. customHeader tells whether the live layout is a custom one. Questions and
// side effects go through callbacks, which the tests answer or count.
class HeaderKindTest : public ProjectFixture {
protected:
    void SetUp() override {
        // The framework calls only the overriding SetUp, so the base one has to be called by hand,
        // and first.
        ProjectFixture::SetUp();
        text::HdrLayout csc;
        text::setHdrLayoutDefaults(csc);
        text::setHdrLayoutItems(csc, 2, false);
        cscWord = text::packedHdrLayoutCSC(csc);
        // A zero word stands for no saved layout, so a zero here would quietly turn the tests with
        // a saved layout into tests without one.
        ASSERT_NE(cscWord, 0u);
        text::HdrLayout krv;
        text::setHdrLayoutDefaults(krv);
        text::setHdrLayoutItems(krv, 1, false);
        krvWord = text::packedHdrLayoutKRV(krv);
        ASSERT_NE(krvWord, 0u);
    }
    // Decodes a fresh copy on each call. A change to it reaches the project only when written back
    // with toBytes().
    text::HdrLayout live() { return text::HdrLayout::fromBytes(header().layout.data()); }
    // A KRV project whose live layout (columns wide) is its own, with the
    // given saved CSC word.
    void customKrv(int columns, uint32_t savedCsc) {
        text::HdrLayout l;
        text::setHdrLayoutDefaults(l);
        text::setHdrLayoutItems(l, 1, false);
        l.columns = static_cast<uint8_t>(columns);
        // The columns are set before the fit, which works to that width. The header sees none of
        // this until toBytes() below.
        text::fitHdrLayoutToWidth(l);
        l.cscWord = savedCsc;
        l.toBytes(header().layout.data());
        header().headerOptions = 1;
        header().customHeader = 1;
    }

    uint32_t cscWord = 0;
    uint32_t krvWord = 0;
};

TEST_F(HeaderKindTest, SwitchingAKrvCustomLayoutToCsc) {
    struct Case { const char* name; uint32_t savedCsc; bool flagAfter; };
    const Case cases[] = {
        {"with a saved CSC layout", 1, true},
        {"without one", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The table's 1 only says that a word is wanted; the real one is computed in SetUp and put
        // in here.
        customKrv(72, c.savedCsc ? cscWord : 0);
        HeaderKindValues v;
        v.load(target());
        EXPECT_EQ(v.selected, 1);
        EXPECT_EQ(v.customKind, 1);
        v.select(2);
        EXPECT_TRUE(v.apply(target(), {}));
        EXPECT_EQ(header().headerOptions & 7, 2);
        EXPECT_EQ(live().kind, 2);
        EXPECT_NE(live().krvWord, 0u);  // the KRV layout is kept in its word
        // A saved word makes the new live layout a custom one, so the flag stays 1. Without it the
        // standard layout comes in and the flag drops to 0.
        EXPECT_EQ(header().customHeader, c.flagAfter ? 1 : 0);
        EXPECT_EQ(record.kind, 0);
    }
}

TEST_F(HeaderKindTest, ASavedLayoutBecomesTheLiveCustomOne) {
    text::HdrLayout l = live();
    l.cscWord = cscWord;
    l.toBytes(header().layout.data());
    ASSERT_EQ(header().customHeader, 0);
    HeaderKindValues v;
    v.load(target());
    EXPECT_TRUE(v.select(2));  // a CSC layout is there to reset
    EXPECT_TRUE(v.apply(target(), {}));
    EXPECT_EQ(header().customHeader, 1);
    EXPECT_EQ(live().kind, 2);
    // The saved word is used up: its layout is now the live one and is not kept in both places.
    EXPECT_EQ(live().cscWord, 0u);
}

TEST_F(HeaderKindTest, ResetAsksForTheWidthThatFitsTheStandardHeader) {
    struct Case { const char* name; int columns; bool ok; std::string asked; int width; int flag; };
    // At 80 columns the reset asks for 5.94 inches. OK stores 594 and clears the flag, while
    // Cancel leaves both the width and the custom layout. At 72 columns the callback is not
    // reached, so asked stays empty and 660 remains.
    const Case cases[] = {
        {"80 columns, OK", 80, true, "5.94", 594, 0},
        {"80 columns, Cancel keeps the layout", 80, false, "5.94", 660, 1},
        {"72 columns, no question", 72, true, "", 660, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        header().defaultFormat.width = 660;
        customKrv(c.columns, 0);
        record.kind = 0;
        HeaderKindValues v;
        v.load(target());
        v.requestReset();
        std::string asked;
        HeaderKindValues::Prompts prompts;
        prompts.confirmWidth = [&](const std::string& inches) {
            asked = inches;
            return c.ok;
        };
        // False even when the layout and width were reset: the result reports a change of kind,
        // and a reset keeps the kind.
        EXPECT_FALSE(v.apply(target(), prompts));
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(header().defaultFormat.width & 0x7FFF, c.width);
        EXPECT_EQ(header().customHeader, c.flag);
    }
}

TEST_F(HeaderKindTest, AResetLeavesAnotherOperationsLabelAlone) {
    // The width question used to clear whatever label the record held.
    customKrv(80, 0);
    record.kind = 15;
    record.phase = 2;
    HeaderKindValues v;
    v.load(target());
    v.requestReset();
    HeaderKindValues::Prompts prompts;
    // Agreeing takes apply() through the step that changes the width; the 594 checked at the end
    // proves that it ran while the label stayed.
    prompts.confirmWidth = [](const std::string&) { return true; };
    v.apply(target(), prompts);
    EXPECT_EQ(record.kind, 15);
    EXPECT_EQ(record.phase, 2);
    EXPECT_EQ(header().defaultFormat.width & 0x7FFF, 594);
}

TEST_F(HeaderKindTest, AKindChangeClosesTheHeaderDesigner) {
    int closed = 0;
    HeaderKindValues::Prompts prompts;
    prompts.closeHeaderDesigner = [&] { ++closed; };
    HeaderKindValues v;
    v.load(target());
    // The kind is unchanged, so the designer must stay open. confirmWidth can be left unset
    // because no reset is requested.
    v.apply(target(), prompts);
    EXPECT_EQ(closed, 0);
    v.select(2);
    v.apply(target(), prompts);
    // The count runs over both calls, so 1 means that the change of kind closed the designer
    // exactly once.
    EXPECT_EQ(closed, 1);
}

}  // namespace
}  // namespace orvalin::shell::properties
