// The installer dialog on screen (offscreen): what it shows on an installer
// project, and OK installing into the shown folders and remembering them.
#include "shell/installer/AutostartInstaller.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <filesystem>

#include "shell/app/KrvpioProjectStore.h"
#include "store/projectfile/InstallerEntries.h"
#include "store/projectfile/ProjectRelease.h"
#include "tests/support/TestFolder.h"

namespace orvalin::shell::installer {
namespace {

using orvalin::testing::TestFolder;

// Stands in for the message and progress windows: it declines the progress display, never reports
// a cancel, and keeps the message texts so that a test can compare them.
struct SilentFeedback : InstallerFeedback {
    std::vector<std::string> messages;
    bool openProgress() override { return false; }
    void setProgressRange(int, int) override {}
    void setProgressPosition(int) override {}
    void closeProgress() override {}
    bool pump() override { return false; }
    void message(Icon, const std::string& text) override { messages.push_back(text); }
};

class AutostartInstallerTest : public ::testing::Test {
protected:
    // Builds a release project with one structured section, the smallest input from which the
    // dialog can install something. If an assertion fails here the test body is skipped, but
    // TearDown still runs.
    void SetUp() override {
        const std::string path = folder.file("release.spp");
        store::KRVPIO& io = store_.krvpio();
        ASSERT_EQ(io.createProject(6, &slot, false, 0, false, &path, true), 0);
        // Bit 28 marks the release index as present and the index itself starts at bit 8. Without
        // that bit the release would be read as 2008, and the title and default folders would
        // change with it.
        store::setReleaseField(*io.slot(slot).header, (1u << 28) | (31u << 8));  // 2011
        store::SectionDescriptor d;
        d.type = store::kTypeStructured, d.state = 0;
        // The explicit length keeps the closing NUL in the seven-byte field; without it the string
        // would end after six digits.
        d.number = std::string("041111\0", 7);
        // Bit 1 of the first mask is the package whose structured files go to the folder "01".
        store::setInstallerPackages(d, 1u << 1, 0);
        uint16_t code = 0;
        ASSERT_EQ(io.addSectionBuffer(slot, d, nullptr, &code, "<sect id=\"S1\"><header><no>04 11 11</no></header></sect>",
                                      false, nullptr),
                  0);
        // The default targets are built below this folder, so each test writes inside its own
        // temporary folder.
        sysio.settings().documentsFolder = folder.file("docs");
    }
    void TearDown() override { store_.krvpio().closeProject(slot); }

    TestFolder folder;
    KrvpioProjectStore store_;
    int slot = 0;
    store::MemoryProfile profile;
    // Takes the profile declared just above: members are constructed in declaration order, so the
    // two must not be swapped.
    store::SYSIO sysio{profile};
    SilentFeedback feedback;
};

TEST_F(AutostartInstallerTest, OpensWithStructuredAndWordOnTheReleasesFolders) {
    AutostartInstaller dialog(store_.krvpio(), slot, sysio, profile, false, nullptr, &feedback);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Master Installer  (revision 2011)");
    EXPECT_TRUE(dialog.findChild<QCheckBox*>("check1267")->isChecked());
    EXPECT_TRUE(dialog.findChild<QCheckBox*>("check1261")->isChecked());
    EXPECT_FALSE(dialog.findChild<QCheckBox*>("check1260")->isChecked());
    EXPECT_EQ(dialog.findChild<QLineEdit*>("edit1263")->text().toStdString(),
              folder.file("docs") + "/Masters 2011/Structured/DUZI2008/");
    // Structured masters share one folder between both languages, so the second folder field is
    // off while that format is current.
    EXPECT_FALSE(dialog.findChild<QLineEdit*>("edit1270")->isEnabled());
    EXPECT_TRUE(dialog.findChild<QRadioButton*>("radio1328")->isChecked());
    // The Word box is checked: its export options may be set.
    EXPECT_TRUE(dialog.findChild<QPushButton*>("button1331")->isEnabled());
}

TEST_F(AutostartInstallerTest, WordExportOptionsChangeOnlyTheInstallersSettings) {
    // The options sheet used to write the user's own Word-export preferences,
    // which start-up then saved: an install changed the user's exports.
    sysio.settings().DefaultWordExportCSCPageLayout = 0;
    // A full copy, so the comparison at the end notices a change to any compared setting and not
    // just to the page layout.
    const store::SystemSettings before = sysio.settings();
    AutostartInstaller dialog(store_.krvpio(), slot, sysio, profile, false, nullptr, &feedback);
    EXPECT_EQ(dialog.findChild<QLabel*>("static1347")->text().toStdString(), "KRV Format");
    // Queued before the click because the click does not return while the modal sheet is open. The
    // timer fires inside the sheet's own event loop, picks the other layout and closes it.
    QTimer::singleShot(0, [] {
        QWidget* sheet = QApplication::activeModalWidget();
        ASSERT_NE(sheet, nullptr);
        sheet->findChild<QRadioButton*>("radio1343")->click();
        static_cast<QDialog*>(sheet)->accept();
    });
    // Blocks until the queued function has accepted the sheet.
    dialog.findChild<QPushButton*>("button1331")->click();
    EXPECT_EQ(dialog.wordExportSettings().DefaultWordExportCSCPageLayout, 1);
    EXPECT_EQ(dialog.findChild<QLabel*>("static1347")->text().toStdString(), "CSC Legacy Format");
    EXPECT_EQ(sysio.settings(), before);
}

TEST_F(AutostartInstallerTest, OkWithoutAFormatStaysOpen) {
    AutostartInstaller dialog(store_.krvpio(), slot, sysio, profile, false, nullptr, &feedback);
    // Both boxes start checked, so these two clicks leave no format selected.
    dialog.findChild<QCheckBox*>("check1267")->click();
    dialog.findChild<QCheckBox*>("check1261")->click();
    dialog.accept();
    EXPECT_EQ(dialog.installResult(), 1);  // nothing ran
    ASSERT_EQ(feedback.messages.size(), 1u);
    EXPECT_EQ(feedback.messages[0], "Choose at least one master format to install.");
}

TEST_F(AutostartInstallerTest, OkInstallsIntoTheTypedFolderAndRemembersIt) {
    AutostartInstaller dialog(store_.krvpio(), slot, sysio, profile, false, nullptr, &feedback);
    dialog.findChild<QCheckBox*>("check1261")->click();  // Word off: structured only
    QLineEdit* english = dialog.findChild<QLineEdit*>("edit1263");
    const std::string target = folder.file("masters");
    english->setText(QString::fromStdString(target));
    // setText does not emit textEdited, which Qt reserves for typing, so the signal is sent by
    // hand to make the dialog take the new folder as an edit.
    emit english->textEdited(english->text());
    dialog.accept();
    EXPECT_EQ(dialog.installResult(), 0);
    EXPECT_TRUE(std::filesystem::exists(target + "/01/041111.sgm"));
    std::string stored;
    // Structured masters are remembered under the release year and the name "Professional"; a
    // return of 1 means a value was found. The folder was typed without a closing slash and is
    // stored with one.
    ASSERT_EQ(sysio.getInstallationFolderValue("2011", "Professional", stored), 1);
    EXPECT_EQ(stored, target + "/");
}

}  // namespace
}  // namespace orvalin::shell::installer
