// The section commands as the project list runs them: the list's keys, its
// double clicks and its context menu, with the real editor link.

#include "tests/workspace/editing/EditorFixture.h"
#include "sgml/SGMLParser.h"
#include "sgml/StructuredHeaders.h"
#include "store/conversion/StructuredConversion.h"
#include "workspace/commands/SectionCommandMenu.h"
#include "workspace/commands/SectionFileAdder.h"
#include "workspace/list/ParserStatistics.h"
#include "workspace/list/SectionListPane.h"

#include <QAction>
#include <QMenu>
#include <QApplication>
#include <QTest>
#include <QTimer>

using namespace editorfixture;

namespace {

// The program associated with the index file starts and ends at once
// without a word: the editor never answers.
class SilentEditorList : public EditorLinkTest {
protected:
    void SetUp() override {
        EditorLinkTest::SetUp();
        dir.write("data/applications/krve2000-test.desktop",
                  "[Desktop Entry]\nType=Application\nName=Silent\nExec=/bin/true %f\nMimeType=" +
                      std::string("application/x-orvalin-section-index") + ";\n");
        setSystemSettingsDefaults(settings);
        pane = std::make_unique<SectionListPane>(io, settings, nullptr, slot);
        pane->attachEditor(*client, router, false);
        router.editing = pane->editing();
        pane->editing()->setWaitSteps(2, 1);
        pane->resize(700, 300);
        pane->show();
        pane->view()->selectSectionRow(code);
        pane->view()->selectRow(pane->viewers().rowOf(code), 1);
    }
    void TearDown() override {
        pane.reset();
        EditorLinkTest::TearDown();
    }
    void pressEnter() { QTest::keyClick(pane->view(), Qt::Key_Return); }

    std::unique_ptr<SectionListPane> pane;
};

}  // namespace

// "Close Section" on a run whose editor never answered ends the run and
// releases the section; it used to ask for the open again (status 140).
TEST_F(SilentEditorList, CloseSectionEndsARunWhoseEditorNeverAnswered) {
    pressEnter();
    ASSERT_EQ(pane->editing()->documents().size(), 1u);
    ASSERT_NE(io.getSectionWorkData(code), nullptr);
    const RuleContext open = pane->ruleContext();
    EXPECT_EQ(commandState(kCmdOpenClose, open).text, "Close Section");
    messages.statusIds.clear();
    pressEnter();
    EXPECT_TRUE(pane->editing()->documents().empty());
    EXPECT_EQ(io.getSectionWorkData(code), nullptr);
    EXPECT_EQ(std::count(messages.statusIds.begin(), messages.statusIds.end(), kStatusAlreadyOpen), 0);
    EXPECT_EQ(commandState(kCmdOpenClose, pane->ruleContext()).text, "Open Section");
}

// A disabled command never runs, whether a key or the menu asks for it.
TEST_F(SilentEditorList, DisabledCommandsDoNotRunFromKeysOrMenus) {
    io.stampSection(code);
    pane->switches().retired = 1;
    pane->refresh(false);
    pane->view()->selectSectionRow(code);
    pane->view()->selectRow(pane->viewers().rowOf(code), 1);
    pressEnter();
    EXPECT_TRUE(pane->editing()->documents().empty());
    EXPECT_EQ(io.getSectionWorkData(code), nullptr);
    EXPECT_FALSE(pane->runCommand(kCmdRetire));
    EXPECT_FALSE(pane->runCommand(kCmdOpenClose));
    EXPECT_TRUE(pane->runCommand(kCmdRestore));
    EXPECT_FALSE(io.sectionEntry(code).isStamped());
}

// A double click on a section opens it; on an open one it does nothing.
TEST_F(SilentEditorList, DoubleClickOpensButNeverCloses) {
    QWidget* viewport = pane->view()->viewport();
    const int row = pane->viewers().rowOf(code);
    const QPoint at = pane->view()->visualRect(pane->view()->model()->index(row, 7)).center();
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
    ASSERT_EQ(pane->editing()->documents().size(), 1u);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
    EXPECT_EQ(pane->editing()->documents().size(), 1u);
    EXPECT_NE(io.getSectionWorkData(code), nullptr);
}

// A structured section added from its file is asked for its filter when it is opened.
TEST_F(SilentEditorList, AnAddedStructuredSectionReachesTheFilterDialog) {
    orvalin::sgml::SGMLParser parser;
    orvalin::sgml::ParserHeaderReader headers(parser);
    orvalin::store::ParserStructuredConverter converter(parser);
    orvalin::text::setStructuredHeaderReader(&headers);
    io.bodyServices.converter = &converter;
    pane->setSectionStatistics(std::make_unique<ParserStatistics>(&parser));
    const std::string sgm = dir.write(
        "013300.sgm",
        "<!DOCTYPE krv SYSTEM \"krv.dtd\">\n<sect id=S013300><header><no>01 33 00</no><title>"
        "<eng>Submittal Procedures</eng><fr>Documents</fr></title></header><sectcon><aprvldt>2007-04-02</aprvldt>"
        "<general><para><title><eng>Summary</eng></title><text><eng>Text.</eng></text></para></general>"
        "</sectcon></sect>\n");
    uint16_t structured = kNoSection;
    ASSERT_EQ(addSectionFile(io, slot, sgm, kAddFileLineFormatLayout, nullptr, &structured), 0);
    ASSERT_EQ(io.sectionEntry(structured).descriptor.type, kTypeStructured);
    pane->refresh(false);
    pane->view()->clearSelection();
    pane->view()->selectSectionRow(structured);
    pane->view()->selectRow(pane->viewers().rowOf(structured), 1);
    QString asked;
    QTimer::singleShot(0, [&] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            asked = dialog->windowTitle();
            dialog->close();
        }
    });
    pressEnter();
    EXPECT_FALSE(asked.isEmpty());
    // Cancelled: nothing was copied or opened.
    EXPECT_TRUE(pane->editing()->documents().empty());
    io.bodyServices.converter = nullptr;
    orvalin::text::setStructuredHeaderReader(nullptr);
}
