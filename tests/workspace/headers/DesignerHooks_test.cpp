// SPDX-License-Identifier: GPL-3.0-or-later
// A project list with the header designer: the designer follows the list's
// selection and the list's Change and Resize commands drive it.

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <map>

#include "platform/MessageSink.h"
#include "store/projectfile/KRVPIO.h"
#include "workspace/commands/SectionCommandRules.h"
#include "workspace/headers/HeaderDesignerLink.h"
#include "workspace/list/SectionListPane.h"
#include "tests/support/TestFolder.h"

using namespace orvalin::workspace;
using namespace orvalin::store;
using orvalin::testing::TestFolder;
using namespace std::string_literals;

namespace {

// Stands in for the real designer: it records what the pane sends and reports whatever mode the
// test puts in modeNow. It is the widget as well as the link, so the pane can place and close it
// like a real window.
class FakeDesigner : public QWidget, public HeaderDesignerLink {
public:
    int family() const override { return 1; }
    bool hasItemPane(int item) const override { return item >= 1 && item <= 5; }
    void showItemText(int item, const std::string& text) override { shown[item] = text; }
    void setRowRuler(int rows) override { ruler = rows; }
    void checkItemWidths() override {}
    int mode() const override { return modeNow; }
    void changeOrOk() override { ++changes; }
    void resizeOrCancel() override { ++resizes; }
    // Agrees to close in mode 0 only; a test sets another mode to make the designer refuse.
    bool requestClose() override { return modeNow == 0; }
    void showLayoutStatus(uint16_t) override {}
    void projectHeaderChanged() override {}
    QWidget* designerWidget() override { return this; }

    std::map<int, std::string> shown;
    int ruler = 0, modeNow = 0, changes = 0, resizes = 0;
};

// The s suffix matters: a plain "\0" converted to a string would be empty, and the line would lose
// its leading zero byte.
std::string line(const std::string& text) { return "\0"s + text + "\r\n"; }

// Builds three header lines, a blank one and a body line. 16 characters of project name, 10 blanks
// and a title padded to 30 put the number at offset 56, where the page and date lines also begin.
// The title must not exceed 30 characters, or the unsigned padding length wraps round.
std::string sectionText(const std::string& title, const std::string& number) {
    return line("Harbour Terminal" + std::string(10, ' ') + title + std::string(30 - title.size(), ' ') + number) +
           line(std::string(56, ' ') + "Page 1") + line(std::string(56, ' ') + "2004-10-01") + line("") +
           line("PART 1 - GENERAL");
}

class DesignerHooks : public ::testing::Test {
protected:
    void SetUp() override {
        setSystemSettingsDefaults(settings);
        const std::string path = folder.file("p.spp");
        ASSERT_EQ(io.createProject(3, &slot, false, 1, false, &path, true), 0);
        first = add("312300", sectionText("Earthwork", "Section 31 23 00"));
        second = add("033000", sectionText("Concrete", "Section 03 30 00"));
        // Declared after io and settings, the pane is also destroyed before them, which matters
        // because it is built on both.
        pane = std::make_unique<SectionListPane>(io, settings, nullptr, slot);
        // Each opening makes a new fake, and designer points to the latest one. The fixture does
        // not delete it, so the pointer is of use only while the window exists.
        pane->setHeaderDesignerFactory([this](int, uint16_t, HeaderChangeCallback, QWidget*) -> HeaderDesignerLink* {
            designer = new FakeDesigner;
            return designer;
        });
    }
    uint16_t add(const char* number, const std::string& text) {
        SectionDescriptor d;
        d.state = 3;
        d.number = makeField(number, 7);
        uint16_t c = kNoSection;
        EXPECT_EQ(io.addSectionBuffer(slot, d, nullptr, &c, text, true, nullptr), 0);
        return c;
    }
    void select(uint16_t c) {
        pane->view()->clearSelection();
        pane->view()->selectSectionRow(c);
        // selectRow takes a row number, not a section code, hence the lookup through rowOf.
        pane->view()->selectRow(pane->viewers().rowOf(c), 1);
    }

    TestFolder folder;
    KRVPIO io;
    SystemSettings settings;
    int slot = 0;
    uint16_t first = kNoSection, second = kNoSection;
    std::unique_ptr<SectionListPane> pane;
    FakeDesigner* designer = nullptr;
    orvalin::platform::ScriptedMessageSink sink;
    orvalin::platform::ScopedMessageSink scope{sink};
};

TEST_F(DesignerHooks, TheDesignerShowsAndFollowsTheSelectedSection) {
    select(first);
    // Without an open designer the Change command is disabled.
    EXPECT_FALSE(commandState(kCmdDesignerChange, pane->ruleContext()).enabled);
    ASSERT_TRUE(pane->runCommand(kCmdHeaderWindow));
    ASSERT_NE(pane->headerDesigner(), nullptr);
    // Only the first 9 characters are compared, the length of "Earthwork", so padding after the
    // title does not matter.
    EXPECT_EQ(designer->shown[2].substr(0, 9), "Earthwork");
    EXPECT_EQ(designer->shown[3], "Section 31 23 00");
    // Three rows, as many as the header lines above the blank one in sectionText.
    EXPECT_EQ(designer->ruler, 3);
    select(second);
    EXPECT_EQ(designer->shown[2].substr(0, 8), "Concrete");
    EXPECT_EQ(designer->shown[3], "Section 03 30 00");
    // During a change what the user typed stays.
    designer->modeNow = 2;
    // If the designer still followed the selection, item 3 would turn back into "Section 31 23
    // 00".
    select(first);
    EXPECT_EQ(designer->shown[3], "Section 03 30 00");
}

TEST_F(DesignerHooks, ChangeAndResizeCommandsDriveTheDesigner) {
    select(first);
    ASSERT_TRUE(pane->runCommand(kCmdHeaderWindow));
    CommandState change = commandState(kCmdDesignerChange, pane->ruleContext());
    EXPECT_TRUE(change.enabled);
    EXPECT_EQ(change.text, "Header &Change");
    ASSERT_TRUE(pane->runCommand(kCmdDesignerChange));
    ASSERT_TRUE(pane->runCommand(kCmdDesignerResize));
    EXPECT_EQ(designer->changes, 1);
    EXPECT_EQ(designer->resizes, 1);
    // In mode 1 the same two commands carry the OK and Cancel texts of a resize, so their state
    // has to be asked for again after the mode changes.
    designer->modeNow = 1;
    EXPECT_EQ(commandState(kCmdDesignerChange, pane->ruleContext()).text, "   Header &Resize: OK");
    EXPECT_EQ(commandState(kCmdDesignerResize, pane->ruleContext()).text, "   Header &Resize: Cancel");
    // In the middle of a resize the header window stays open.
    ASSERT_TRUE(pane->runCommand(kCmdHeaderWindow));
    // The command reports true although the designer refused to close, so its result does not tell
    // whether the window is gone.
    EXPECT_NE(pane->headerDesigner(), nullptr);
    designer->modeNow = 0;
    ASSERT_TRUE(pane->runCommand(kCmdHeaderWindow));
    EXPECT_EQ(pane->headerDesigner(), nullptr);
}

TEST_F(DesignerHooks, ReopenedTheDesignerTakesItsFormerPlace) {
    select(first);
    ASSERT_TRUE(pane->runCommand(kCmdHeaderWindow));
    designer->setGeometry(40, 50, 610, 130);
    // Read back instead of comparing with the numbers set, since the platform may adjust a
    // window's geometry.
    const QRect placed = designer->geometry();
    ASSERT_TRUE(pane->runCommand(kCmdHeaderWindow));
    ASSERT_EQ(pane->headerDesigner(), nullptr);
    // This opening creates another FakeDesigner, so the old place can only come from what the pane
    // remembered.
    ASSERT_TRUE(pane->runCommand(kCmdHeaderWindow));
    ASSERT_NE(pane->headerDesigner(), nullptr);
    EXPECT_EQ(designer->geometry(), placed);
    // Closed by its own window, too.
    designer->show();
    designer->setGeometry(70, 80, 620, 140);
    const QRect moved = designer->geometry();
    designer->close();
    // Qt carries out deleteLater from an event loop, and none runs here, so the pending deletions
    // are sent by hand. After this the old designer pointer must not be used; moved was copied out
    // before the close.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(pane->headerDesigner(), nullptr);
    ASSERT_TRUE(pane->runCommand(kCmdHeaderWindow));
    EXPECT_EQ(designer->geometry(), moved);
}

TEST_F(DesignerHooks, SectionLayoutsViewedDisableChangeAndResize) {
    // Changed after SetUp built the pane, so the test relies on the pane noticing later changes to
    // the settings.
    settings.ViewHeaderSectionLayout = 1;
    select(first);
    // The designer has to be open here, because a closed one disables Change by itself and would
    // hide the effect of the setting.
    ASSERT_TRUE(pane->runCommand(kCmdHeaderWindow));
    EXPECT_FALSE(commandState(kCmdDesignerChange, pane->ruleContext()).enabled);
    EXPECT_FALSE(commandState(kCmdDesignerResize, pane->ruleContext()).enabled);
}

}  // namespace
