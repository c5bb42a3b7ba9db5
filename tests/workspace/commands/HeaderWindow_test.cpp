// The header window and the upper-casing of titles as a project list runs them.

#include "workspace/commands/HeaderWindow.h"
#include "workspace/commands/SectionCommandRules.h"
#include "workspace/list/SectionListPane.h"

#include <gtest/gtest.h>

#include "platform/MessageSink.h"
#include "store/projectfile/KRVPIO.h"
#include "tests/support/TestFolder.h"

using namespace orvalin::workspace;
using namespace orvalin::store;
using orvalin::testing::TestFolder;
using namespace std::string_literals;

namespace {

// Builds one line as the store holds it: a zero byte, the text, CR LF. The s suffix matters, since
// a plain "\0" literal would be taken as an empty C string and the zero byte would be lost.
std::string line(const std::string& text) { return "\0"s + text + "\r\n"; }

// The padding puts the right-hand part of each header line at the same column: 7 + 19 + 9 + 21 =
// 56 characters come before "Section", which equals the 56 blanks before the page and the date.
const std::string kSection = line("Project" + std::string(19, ' ') + "Earthwork" + std::string(21, ' ') +
                                  "Section 31 23 00") +
                             line(std::string(56, ' ') + "Page 1") + line(std::string(56, ' ') + "2004-10-01") +
                             line("") + line("PART 1 - GENERAL");

class ListCommands : public ::testing::Test {
protected:
    // Both sections are stored before the pane is built, so its list can show them. The external
    // one is added first, which makes the fallback check in TheHeaderWindowSection meaningful.
    void SetUp() override {
        setSystemSettingsDefaults(settings);
        const std::string path = folder.file("p.spp");
        ASSERT_EQ(io.createProject(3, &slot, false, 1, false, &path, true), 0);
        external = add("EXT01", kSection, kTypeExternal, 7);
        code = add("312300", kSection);
        pane = std::make_unique<SectionListPane>(io, settings, nullptr, slot);
    }

    uint16_t add(const char* number, const std::string& text, int type = 0, int state = 3) {
        SectionDescriptor d;
        d.type = type;
        d.state = state;
        d.number = makeField(number, 7);
        uint16_t c = kNoSection;
        EXPECT_EQ(io.addSectionBuffer(slot, d, nullptr, &c, text, type == 0, nullptr), 0);
        return c;
    }

    // Clears the old selection first, then marks the section by its code and the grid row by the
    // index that rowOf finds for that code.
    void select(uint16_t c) {
        pane->view()->clearSelection();
        pane->view()->selectSectionRow(c);
        pane->view()->selectRow(pane->viewers().rowOf(c), 1);
    }

    TestFolder folder;
    KRVPIO io;
    SystemSettings settings;
    int slot = 0;
    uint16_t code = kNoSection, external = kNoSection;
    std::unique_ptr<SectionListPane> pane;
    orvalin::platform::ScriptedMessageSink sink;
    // Declared after sink because it refers to it; members are destroyed in reverse order, so the
    // scope ends while the sink still exists.
    orvalin::platform::ScopedMessageSink scope{sink};
};

}  // namespace

// One command both opens and closes the window, so its text is read before each run.
TEST_F(ListCommands, TheHeaderWindowOpensOnTheSectionAndCloses) {
    select(code);
    EXPECT_EQ(commandState(kCmdHeaderWindow, pane->ruleContext()).text, "Open Header Window");
    ASSERT_TRUE(pane->runCommand(kCmdHeaderWindow));
    ASSERT_NE(pane->headerWindow(), nullptr);
    const QString shown = pane->headerWindow()->toPlainText();
    EXPECT_TRUE(shown.startsWith("Project")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("Earthwork"));
    EXPECT_TRUE(shown.contains("2004-10-01"));
    EXPECT_EQ(commandState(kCmdHeaderWindow, pane->ruleContext()).text, "Close Header Window");
    ASSERT_TRUE(pane->runCommand(kCmdHeaderWindow));
    EXPECT_EQ(pane->headerWindow(), nullptr);
}

TEST_F(ListCommands, TheHeaderWindowSection) {
    // With no section given, the answer is the line section although the external one was added
    // earlier. Once that section is stamped, nothing is left to fall back on and kNoSection comes
    // back.
    EXPECT_EQ(headerWindowSection(io, slot, kNoSection), code);
    EXPECT_EQ(headerWindowSection(io, slot, external), external);
    EXPECT_TRUE(sectionHeaderLines(io, external).empty());
    io.stampSection(code);
    EXPECT_EQ(headerWindowSection(io, slot, kNoSection), kNoSection);
}

TEST_F(ListCommands, UpperCasingAsksForTheScopeFirst) {
    select(code);
    int asked = 0;
    int answer = -1;
    // Captures by reference, so changing answer later changes what the next run is told. With -1
    // the command still counts as run but leaves the section unstamped.
    pane->askTitleScope = [&] {
        ++asked;
        return answer;
    };
    ASSERT_TRUE(pane->runCommand(kCmdTitlesUppercase));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(io.sectionEntry(code).isStamped());
    answer = 1;
    ASSERT_TRUE(pane->runCommand(kCmdTitlesUppercase));
    EXPECT_TRUE(io.sectionEntry(code).isStamped());
    // The new revision is listed; the old one no longer offers the command.
    EXPECT_FALSE(pane->runCommand(kCmdTitlesUppercase));
    select(external);
    EXPECT_FALSE(pane->runCommand(kCmdTitlesUppercase));
    // Four runs but only two questions: the refused ones stop before asking.
    EXPECT_EQ(asked, 2);
}
