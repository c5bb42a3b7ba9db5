/*
 * Checks how sections are marked and written out as Word, line-format or external files, and what
 * the user is asked and told on the way. Every test works on a fresh project in a temporary
 * folder, with callbacks standing in for the folder browser, the export dialog and the list
 * selection, and a scripted sink collecting the message boxes. An answer, a folder or a selection
 * has to be set before the call that asks for it. The settings carry the last folder used from one
 * export to the next, so the order of exports within a test matters.
 */
#include "workspace/exports/ExportCommands.h"
#include "workspace/exports/SectionOutput.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/MessageSink.h"
#include "platform/NumberedStrings.h"
#include "store/conversion/SectionRtfExport.h"
#include "tests/support/TestFolder.h"

using namespace orvalin::workspace;
using namespace orvalin::store;
using orvalin::platform::MsgAnswer;
using orvalin::platform::ScopedMessageSink;
using orvalin::platform::ScriptedMessageSink;
using orvalin::testing::TestFolder;

namespace {

// The prompts made here capture the fixture, so a test can change nextFolder or selected between
// two calls on the same ExportCommands object and the next call sees the new value.
class ExportCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The defaults come first because the folder questions take their start folder from these
        // settings.
        setSystemSettingsDefaults(settings);
        const std::string path = folder.file("p.spp");
        ASSERT_EQ(io.createProject(3, &slot, false, 1, false, &path, true), 0);
        // The store is given the exporter by pointer. The object is a fixture member, so it is
        // there for every export a test runs.
        io.bodyServices.rtf = &rtf;
        std::filesystem::create_directories(out());
        std::filesystem::create_directories(other());
    }

    // Adds a section with a short body and returns its code. State 4 is what the tests count as
    // edited; the default 3 is not. Type 1 with state 0 makes the structured master of the marking
    // test.
    uint16_t add(const char* number, int32_t type = 0, int32_t state = 3, bool french = false) {
        SectionDescriptor d;
        d.type = type;
        d.state = state;
        d.number = makeField(number, 7);
        d.title = makeField(std::string("Title ") + number, 80);
        uint16_t c = kNoSection;
        EXPECT_EQ(io.addSectionBuffer(slot, d, nullptr, &c, "body\r\n", false, nullptr), 0);
        if (french && c != kNoSection) {
            // The language is not set through the descriptor, so a French section is made
            // afterwards: the entry is read into a copy, the bits 0x81 are added to its format
            // flags, and the bytes are written back over the stored entry. Without the copy back
            // the change would be lost.
            SectionEntry e = io.sectionEntry(c);
            e.format.flags |= 0x81;
            const std::vector<uint8_t> bytes = writeSectionEntry(e);
            std::copy(bytes.begin(), bytes.end(), io.getSectionEntry(c).begin());
        }
        return c;
    }

    // An external file entry standing for the stored source name.
    uint16_t addExternal(const std::string& source, uint8_t kept47 = 0) {
        // This role, type, state and flag combination is what sets the entry apart from the
        // line-format sections made by add. The number is the same for each external entry, so
        // tests tell them apart by the returned code.
        SectionDescriptor d;
        d.role = 3;
        d.type = 5;
        d.state = 7;
        d.flags = 0x20;
        d.optionSet = d.optionValue = 0x08;
        d.kept47 = kept47;
        d.number = makeField("EXT01", 7);
        uint16_t c = kNoSection;
        EXPECT_EQ(io.addSectionBuffer(slot, d, &source, &c, "external bytes", false, nullptr), 0);
        return c;
    }

    // Without a dialog the projectExport prompt stays empty, which suits the tests that call
    // exportSectionFile and nothing else. Tests that call exportSections pass one.
    ExportCommands commands(std::function<bool(ProjectExportData&)> dialog = {}) {
        ExportPrompts p;
        p.chooseFolder = [this](const std::string& title, const std::string& start) -> std::optional<std::string> {
            // Recorded before the answer is chosen, so a cancelled question is in the list too.
            asked.push_back({title, start});
            // An empty nextFolder plays Cancel.
            if (nextFolder.empty())
                return std::nullopt;
            return nextFolder;
        };
        p.projectExport = std::move(dialog);
        p.selectedSections = [this](bool onlyEdited) {
            std::vector<uint16_t> out;
            // Keeps the order of selected. With onlyEdited set, a section in state 3 drops out and
            // one in state 4 stays.
            for (uint16_t c : selected)
                if (!onlyEdited || io.sectionEntry(c).descriptor.state == 4)
                    out.push_back(c);
            return out;
        };
        return ExportCommands(io, settings, slot, std::move(p));
    }

    std::string out() const { return folder.file("out"); }
    std::string other() const { return folder.file("other"); }
    // Expected messages are built from the same numbered strings the program uses, so the tests
    // pin the message number and its arguments, not the wording.
    static std::string text(int id, std::vector<std::string> args = {}) {
        return orvalin::platform::formatNumbered(id, args);
    }

    TestFolder folder;
    KRVPIO io;
    WordRtfExporter rtf;
    SystemSettings settings;
    int slot = 0;
    // The title and start folder of each folder question, in the order asked.
    std::vector<std::pair<std::string, std::string>> asked;
    std::string nextFolder;
    std::vector<uint16_t> selected;
};

}  // namespace

// With the edited and English choice, 011000 is marked and the French 014000, also edited, is
// counted as not in the language. The sections that fail the choice itself are not counted: the
// result is 1 marked and 1 left out.
TEST_F(ExportCommandsTest, MarkingTakesAListAsItIsAndTheQueryOtherwise) {
    const uint16_t edited = add("011000", 0, 4);
    const uint16_t plain = add("012000", 0, 3);
    const uint16_t master = add("013000", 1, 0);
    const uint16_t french = add("014000", 0, 4, true);
    const uint16_t external = addExternal("notes.txt");

    struct Case {
        const char* what;
        OutputChoice choice;
        bool withList;
        std::vector<uint16_t> marked;
        int notInLanguage;
    };
    OutputChoice editedEnglish;
    editedEnglish.sectionChoice = 1;
    editedEnglish.language = kLanguageEnglish;
    OutputChoice all;
    all.sectionChoice = 2;
    OutputChoice masters;
    masters.sectionChoice = 3;
    // Differs from the previous choice in one field, so the extra mark on the external entry is
    // due to includeExternal.
    OutputChoice allWithExternal = all;
    allWithExternal.includeExternal = true;
    const Case cases[] = {
        {"edited, English", editedEnglish, false, {edited}, 1},
        {"all line-format sections", all, false, {edited, plain, french}, 0},
        {"structured masters", masters, false, {master}, 0},
        {"with external files", allWithExternal, false, {edited, plain, french, external}, 0},
        // A list is taken as it is: the external entry without include-external.
        {"a list", editedEnglish, true, {plain, external}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint16_t> list{plain, external};
        // A null list makes the query decide. With a list, the choice passed along has no effect:
        // 012000 is marked although it is not edited, and nothing is counted as left out for its
        // language.
        const OutputMarks m = markSectionsForOutput(io, slot, c.choice, c.withList ? &list : nullptr);
        EXPECT_EQ(m.marked, int(c.marked.size()));
        EXPECT_EQ(m.notInLanguage, c.notInLanguage);
        // Looks at the unmarked sections as well. The cases share one project, so a mark left by
        // an earlier case shows up here: 012000 is marked in the second case and must be clear in
        // the third.
        for (uint16_t code : {edited, plain, master, french, external})
            EXPECT_EQ(io.isSectionSelected(code) != 0,
                      std::find(c.marked.begin(), c.marked.end(), code) != c.marked.end())
                << std::hex << code;
    }
}

// Runs Word and line-format exports of one section in turn, so that a folder remembered for the
// wrong kind would show in the next question's start folder. The file name is ES, the section
// number and the kind's extension.
TEST_F(ExportCommandsTest, OneSectionAsksBeforeReplacingAndEachKindKeepsItsFolder) {
    const uint16_t c = add("033000");
    ScriptedMessageSink sink;
    ScopedMessageSink scope(sink);
    ExportCommands ex = commands();

    nextFolder = out();
    ASSERT_EQ(ex.exportSectionFile(c, ExportKind::Word), 0);
    const std::string rtfPath = out() + "/ES033000.rtf";
    EXPECT_TRUE(TestFolder::read(rtfPath).starts_with("{\\rtf1"));
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].text, text(175, {rtfPath}));
    EXPECT_EQ(asked.back().first, "Select target folder for Word sections");

    // The next Word export starts where the last one went; line format keeps its own.
    nextFolder = other();
    // Read before the export, because a successful export replaces the setting with the folder
    // chosen.
    const std::string lineFormatStart = settings.ExportEditorFormatPath;
    ASSERT_EQ(ex.exportSectionFile(c, ExportKind::LineFormat), 0);
    EXPECT_EQ(asked.back(), (std::pair<std::string, std::string>{"Select target folder for KRV-Edit/Plus sections",
                                                                 lineFormatStart}));
    EXPECT_TRUE(TestFolder::read(other() + "/ES033000.mas").ends_with("body\r\n"));
    nextFolder = out();
    sink.script(MsgAnswer::No);
    EXPECT_EQ(ex.exportSectionFile(c, ExportKind::Word), kExportTargetExists);
    // The folder was chosen without a closing slash and is remembered with one.
    EXPECT_EQ(asked.back().second, out() + "/");
    // Asked once; No leaves the file and says nothing more.
    ASSERT_EQ(sink.boxes.size(), 3u);
    EXPECT_EQ(sink.boxes[2].text, text(176, {rtfPath}));

    // Yes replaces it.
    std::filesystem::resize_file(rtfPath, 0);
    sink.script(MsgAnswer::Yes);
    // The file has just been emptied, so an RTF start found in it below proves that it was written
    // anew.
    ASSERT_EQ(ex.exportSectionFile(c, ExportKind::Word), 0);
    EXPECT_TRUE(TestFolder::read(rtfPath).starts_with("{\\rtf1"));
    EXPECT_EQ(sink.boxes.back().text, text(175, {rtfPath}));
    // The Word exports into the first folder have not moved the line-format one.
    EXPECT_EQ(settings.ExportEditorFormatPath, other() + "/");

    // Cancel in the folder browser: nothing written, nothing said.
    nextFolder.clear();
    const size_t before = sink.boxes.size();
    // Cancel returns 0 just as a finished export does, so the unchanged number of boxes is what
    // tells the two apart here.
    EXPECT_EQ(ex.exportSectionFile(c, ExportKind::LineFormat), 0);
    EXPECT_EQ(sink.boxes.size(), before);
}

TEST_F(ExportCommandsTest, AnExternalNameLeadingOutOfTheFolderIsRefused) {
    // The name uses backslashes and climbs two levels from the target folder, which leads above
    // the test folder itself. The checks below look one level up and two, so a partly resolved
    // name would be found as well.
    const uint16_t c = addExternal("..\\..\\escape.txt", 1);
    ScriptedMessageSink sink;
    ScopedMessageSink scope(sink);
    ExportCommands ex = commands();
    nextFolder = out();
    EXPECT_EQ(ex.exportSectionFile(c, ExportKind::External), kExportOutsideFolder);
    EXPECT_FALSE(std::filesystem::exists(folder.file("escape.txt")));
    EXPECT_FALSE(std::filesystem::exists(folder.path() + "/../escape.txt"));
    ASSERT_EQ(sink.boxes.size(), 1u);
    // The message carries the refusal's code and the target folder, not the name that was refused.
    EXPECT_EQ(sink.boxes[0].text, text(155, {std::to_string(kExportOutsideFolder), out()}));
}

// Two English sections and one French one are exported in English: the report says 2 written and 1
// left out for its language. Section choice 2 takes them regardless of state.
TEST_F(ExportCommandsTest, ProjectExportReportsAndReplacesAllOnYes) {
    add("011000", 0, 4);
    add("021000", 0, 4);
    add("031000", 0, 4, true);
    ScriptedMessageSink sink;
    ScopedMessageSink scope(sink);
    // Collects the language each dialog starts with, one value per exportSections call. English
    // arrives as 1 and either language as 3.
    std::vector<int> languages;
    ExportCommands ex = commands([&languages](ProjectExportData& d) {
        EXPECT_EQ(d.options.exportType, 1);
        languages.push_back(d.exportLanguage);
        d.sectionChoice = 2;
        return true;
    });
    nextFolder = out();
    ex.exportSections(false, false, kLanguageEnglish);
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].text, text(228, {"2", "1"}));
    EXPECT_TRUE(std::filesystem::exists(out() + "/ES011000.mas"));
    EXPECT_TRUE(std::filesystem::exists(out() + "/ES021000.mas"));
    EXPECT_EQ(settings.ExportEditorFormatPath, out() + "/");

    // Again into the same folder: one question, then every file anew.
    std::filesystem::resize_file(out() + "/ES011000.mas", 0);
    std::filesystem::resize_file(out() + "/ES021000.mas", 0);
    sink.script(MsgAnswer::Yes);
    ex.exportSections(false, false, kLanguageEnglish);
    ASSERT_EQ(sink.boxes.size(), 3u);
    // The question names the folder and is asked once, although two files are in the way. One Yes
    // covers both, and the box after it is already the report.
    EXPECT_EQ(sink.boxes[1].text, text(176, {out()}));
    EXPECT_EQ(sink.boxes[2].text, text(228, {"2", "1"}));
    EXPECT_TRUE(TestFolder::read(out() + "/ES011000.mas").ends_with("body\r\n"));
    EXPECT_TRUE(TestFolder::read(out() + "/ES021000.mas").ends_with("body\r\n"));

    // Cancel in the folder browser still reports: nothing written.
    nextFolder.clear();
    ex.exportSections(false, false, kLanguageEither);
    // With either language nothing can be left out for its language, so the report is the form
    // with a single count.
    EXPECT_EQ(sink.boxes.back().text, text(156, {"0"}));
    EXPECT_EQ(languages, (std::vector<int>{1, 1, 3}));
}

// The second argument of exportSections set to true makes it work on the selected rows, and either
// language then reaches the dialog as 4 where a whole project gives 3.
TEST_F(ExportCommandsTest, NothingToExportIsSaidAndADivisionTakesItsSelectedRows) {
    const uint16_t a = add("011000", 0, 3);
    const uint16_t b = add("012000", 0, 4);
    add("013000", 0, 4);
    ScriptedMessageSink sink;
    ScopedMessageSink scope(sink);
    int choice = 1;
    // Captures choice by reference, so setting it later changes what the same dialog answers on
    // the next call.
    ExportCommands ex = commands([&](ProjectExportData& d) {
        EXPECT_EQ(d.exportLanguage, 4);
        d.sectionChoice = choice;
        return true;
    });
    nextFolder = out();
    selected = {a};
    ex.exportSections(false, true, kLanguageEither);  // Edited only: a is not
    ASSERT_EQ(sink.boxes.size(), 1u);
    // The one selected section is in state 3 and the choice is edited only, so nothing is left to
    // export. This is said with a message of its own instead of the usual report of 0 files.
    EXPECT_EQ(sink.boxes[0].text, text(167, {"0"}));
    EXPECT_TRUE(std::filesystem::is_empty(out()));

    selected = {a, b};
    choice = 2;
    ex.exportSections(false, true, kLanguageEither);
    EXPECT_EQ(sink.boxes.back().text, text(156, {"2"}));
    EXPECT_TRUE(std::filesystem::exists(out() + "/ES011000.mas"));
    EXPECT_TRUE(std::filesystem::exists(out() + "/ES012000.mas"));
    // This section is edited and would fit the choice, but it is not among the selected rows.
    EXPECT_FALSE(std::filesystem::exists(out() + "/ES013000.mas"));
}

// A refusal after some files were written still reports those files.
TEST_F(ExportCommandsTest, ARefusalAfterFilesWereWrittenStillReportsThem) {
    // The plain section is added before the external entry and is written first. The refusal then
    // comes with one file already in the folder.
    add("011000", 0, 4);
    addExternal("..\\..\\escape.txt", 1);
    ScriptedMessageSink sink;
    ScopedMessageSink scope(sink);
    ExportCommands ex = commands([](ProjectExportData& d) {
        d.sectionChoice = 2;
        d.includeExternal = 1;
        return true;
    });
    nextFolder = out();
    ex.exportSections(false, false, kLanguageEither);
    EXPECT_TRUE(std::filesystem::exists(out() + "/ES011000.mas"));
    ASSERT_EQ(sink.boxes.size(), 2u);
    // The refusal is shown first and the report with its count of 1 after it.
    EXPECT_EQ(sink.boxes[0].text, text(155, {std::to_string(kExportOutsideFolder), out()}));
    EXPECT_EQ(sink.boxes[1].text, text(156, {"1"}));
}

// A long export shows its progress; stopped, it reports what it wrote.
TEST_F(ExportCommandsTest, AStoppedExportReportsWhatItWrote) {
    add("011000", 0, 4);
    add("021000", 0, 4);
    add("031000", 0, 4);
    ScriptedMessageSink sink;
    ScopedMessageSink scope(sink);
    // Built by hand because commands() sets no progress prompt.
    ExportPrompts p;
    p.chooseFolder = [this](const std::string&, const std::string&) -> std::optional<std::string> { return out(); };
    p.projectExport = [](ProjectExportData& d) {
        d.sectionChoice = 2;
        return true;
    };
    std::vector<std::pair<int, int>> steps;
    p.progress = [&steps](int done, int total) {
        steps.push_back({done, total});
        // Called before each file with the number already written, and false stops the run. Calls
        // with 0 and 1 let two files through; the call with 2 stops before the third.
        return done < 2;
    };
    ExportCommands(io, settings, slot, std::move(p)).exportSections(false, false, kLanguageEither);
    EXPECT_EQ(steps, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}}));
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].text, text(156, {"2"}));
    EXPECT_FALSE(std::filesystem::exists(out() + "/ES031000.mas"));
    // The store outlives the export object, and the callback refers to the local steps, so it must
    // not stay behind in io after the run.
    EXPECT_FALSE(io.exportProgress);
}
