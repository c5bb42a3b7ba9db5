/*
 * Drives the dialogs for adding an external section and for linking to another project, without
 * showing them. Input goes straight into the public widgets, accept() stands for the OK button,
 * and the result is read from the spec record the dialog was built on. accept() may refuse to
 * close, so the tests look at result() before they rely on the record. Messages land in a scripted
 * sink that the fixture sets up for each test.
 */
#include "workspace/external/ExternalSectionDialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>

#include "platform/MessageSink.h"
#include "store/projectfile/KRVPIO.h"
#include "store/projectfile/ProjectRelease.h"
#include "tests/support/TestFolder.h"

using namespace orvalin::workspace;
using orvalin::platform::ScopedMessageSink;
using orvalin::platform::ScriptedMessageSink;
using orvalin::testing::TestFolder;

namespace {

struct DialogTest : ::testing::Test {
    TestFolder folder;
    // The sink must be declared before the scope, which takes it in its initializer. Members are
    // destroyed in reverse order, so the scope ends while the sink still exists.
    ScriptedMessageSink sink;
    ScopedMessageSink scope{sink};
};

}  // namespace

TEST_F(DialogTest, AddExternalOkChecksWhatTheUserTyped) {
    struct Case {
        const char* name;
        const char* number;
        const char* pages;
        bool withFile;
        bool accepted;
        int kind, invalid, pageCount;
    };
    // A bad number and a bad page count are treated differently: 1100 closes the dialog and sets
    // numberInvalid, while 300 pages keeps it open. 254 is still accepted.
    const Case cases[] = {
        {"a good entry", "011100", "12", false, true, 1, 0, 12},
        {"a four-digit number closes all the same", "1100", "1", false, true, 1, 1, 1},
        {"too many pages keep it open", "011100", "300", false, false, 1, 0, 0},
        {"a missing file drops to the first kind", "011100", "254", true, true, 1, 0, 254},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExternalSectionSpec spec;
        spec.reset();
        AddExternalSectionDialog d(spec);
        d.number->setText(c.number);
        d.pageCount->setText(c.pages);
        if (c.withFile) {
            d.kindGroup->button(2)->click();
            // Nothing was written under this name, so kind 2 has no file to point at and the entry
            // is stored as kind 1.
            d.filePath->setText(QString::fromStdString(folder.file("gone.pdf")));
        }
        d.accept();
        EXPECT_EQ(d.result() == QDialog::Accepted, c.accepted);
        // A dialog that stayed open has stored no answer to compare.
        if (!c.accepted)
            continue;
        EXPECT_EQ(spec.kind, c.kind);
        EXPECT_EQ(spec.numberInvalid, c.invalid);
        EXPECT_EQ(spec.pageCount, c.pageCount);
    }
}

TEST_F(DialogTest, CheckingDeletionClearsTheFileAndTheFlag) {
    ExternalSectionSpec spec;
    spec.reset();
    AddExternalSectionDialog d(spec);
    d.kindGroup->button(2)->click();
    d.filePath->setText("/some/file.pdf");
    d.usageGroup->button(3)->click();
    EXPECT_TRUE(d.usageGroup->button(3)->isEnabled());
    // One tick has to undo everything that depends on a file: the path is emptied, the 1200 flag
    // is cleared and usage falls back from 3 to 1, with button 3 locked.
    d.deletion->setChecked(true);
    EXPECT_TRUE(d.filePath->text().isEmpty());
    EXPECT_FALSE(d.flag1200->isChecked());
    EXPECT_TRUE(d.usageGroup->button(1)->isChecked());
    EXPECT_FALSE(d.usageGroup->button(3)->isEnabled());
}

TEST_F(DialogTest, LinkDialogReadsTheChosenProject) {
    orvalin::store::KRVPIO io;
    const std::string path = folder.file("other.spp");
    int slot = 0;
    ASSERT_EQ(io.createProject(3, &slot, false, 1, false, &path, true), 0);
    io.slot(slot).header->setTitle("Other");
    io.slot(slot).header->reserved420 = orvalin::store::kReleaseKnownBit | (1 << 8);
    // Title and release were set directly on the header, so it is marked as changed before the
    // project is closed. The dialog later reads both from the file.
    io.slot(slot).headerDirty = 1;
    ASSERT_EQ(io.closeProject(slot), 0);

    orvalin::workspace::ProjectLinkSpec spec;
    spec.reset();
    AddLinkToProjectDialog d(spec, io);
    // The name ends like a project file but the content is not one, so the refusal has to come
    // from reading the file.
    d.projectPath->setText(QString::fromStdString(folder.write("notes.spp", "not a project")));
    d.accept();
    EXPECT_NE(d.result(), QDialog::Accepted);
    ASSERT_FALSE(sink.boxes.empty());
    EXPECT_NE(sink.boxes.back().text.find("is invalid"), std::string::npos);

    // The same dialog is used again after the refusal. Choosing a project fills the title at once,
    // before accept().
    d.chooseProject(path);
    EXPECT_EQ(d.title->text(), "Other");
    d.accept();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(spec.kind, 1);
    EXPECT_EQ(spec.title, "Other");
    EXPECT_EQ(spec.release, "June 1996");
    EXPECT_EQ(spec.projectPath, path);
    EXPECT_EQ(spec.pathMode, 1);
}
