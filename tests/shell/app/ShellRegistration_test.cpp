/*
 * Checks how the program registers its file type in a user's data folder. A call to
 * registerShellFileType writes a desktop entry and MIME package files under that folder, then runs
 * the matching database update tools. The tests run it on a temporary folder with a recording
 * runner in place of real processes, so both the files and the commands can be compared. Repeated
 * calls on the same folder show that files with unchanged content are neither rewritten nor
 * announced to the tools.
 */
#include "shell/app/ShellRegistration.h"

#include "tests/support/TestFolder.h"

#include "workspace/editing/DesktopAssociation.h"

#include <gtest/gtest.h>

using namespace orvalin::shell;
using orvalin::testing::TestFolder;

namespace {
// Stands in for starting programs: each call is kept as one string, the program and its arguments
// joined by spaces. The returned function captures this object's address, so the object must
// outlive every use of it.
struct Runs {
    std::vector<std::string> calls;
    ProgramRunner runner() {
        return [this](const QString& p, const QStringList& a) {
            calls.push_back((p + " " + a.join(" ")).toStdString());
        };
    }
};
}  // namespace

TEST(ShellRegistration, WritesOnlyWhatIsMissingOrChanged) {
    TestFolder dir;
    QString data = QString::fromStdString(dir.path());
    Runs runs;
    RegistrationResult first = registerShellFileType(data, "/opt/orvalin/Orvalin", runs.runner());
    EXPECT_TRUE(first.desktopWritten);
    EXPECT_TRUE(first.mimeWritten);
    EXPECT_FALSE(first.failed);
    EXPECT_EQ(runs.calls, (std::vector<std::string>{"update-mime-database " + dir.path() + "/mime",
                                                    "update-desktop-database " + dir.path() + "/applications"}));
    std::string desktop = TestFolder::read(dir.file("applications/orvalin.desktop"));
    EXPECT_NE(desktop.find("Exec=\"/opt/orvalin/Orvalin\" %f\n"), std::string::npos);
    EXPECT_NE(desktop.find("MimeType=application/x-orvalin-project;"), std::string::npos);
    EXPECT_NE(TestFolder::read(dir.file("mime/packages/orvalin-spp.xml")).find("*.spp"), std::string::npos);
    const std::string index = TestFolder::read(dir.file("mime/packages/orvalin-section-index.xml"));
    EXPECT_NE(index.find(std::string("\"") + orvalin::workspace::kSectionIndexMimeType + "\""), std::string::npos);
    EXPECT_NE(index.find("*.spd"), std::string::npos);
    EXPECT_NE(index.find("*.spe"), std::string::npos);

    // Emptied so that the next check sees only what the second call ran. The third call needs no
    // clearing, because the second is expected to add nothing.
    runs.calls.clear();
    RegistrationResult second = registerShellFileType(data, "/opt/orvalin/Orvalin", runs.runner());
    EXPECT_FALSE(second.desktopWritten);
    EXPECT_FALSE(second.mimeWritten);
    EXPECT_TRUE(runs.calls.empty());

    // The program moved: only the desktop entry changes.
    RegistrationResult moved = registerShellFileType(data, "/usr/bin/Orvalin", runs.runner());
    EXPECT_TRUE(moved.desktopWritten);
    EXPECT_FALSE(moved.mimeWritten);
    EXPECT_EQ(runs.calls, (std::vector<std::string>{"update-desktop-database " + dir.path() + "/applications"}));
}

TEST(ShellRegistration, UnwritableFolderIsQuietlySkipped) {
    TestFolder dir;
    // A plain file named applications stops a folder of that name from being made. The desktop
    // entry then fails while the MIME files are still written, so one command runs, not two.
    dir.write("applications", "a file where the folder should be");
    Runs runs;
    RegistrationResult r = registerShellFileType(QString::fromStdString(dir.path()), "/x/Orvalin", runs.runner());
    EXPECT_TRUE(r.failed);
    EXPECT_FALSE(r.desktopWritten);
    EXPECT_TRUE(r.mimeWritten);
    EXPECT_EQ(runs.calls.size(), 1u);
    // An empty data folder counts as a failure and is not taken as the current folder.
    EXPECT_TRUE(registerShellFileType("", "/x/Orvalin", runs.runner()).failed);
}

TEST(ShellRegistration, ExecPathIsQuotedForTheDesktopEntry) {
    // Two layers of escaping meet here. A dollar sign, backquote or double quote gets a backslash
    // for the quoted argument, and that backslash is doubled for the entry's string value, so
    // $HOME is written with two backslashes in front. A single backslash becomes four by the same
    // path. A percent sign is doubled because %f and its like are field codes, and a line break is
    // dropped since it would end the Exec line.
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/Orvalin", "\"/opt/Orvalin\""},
        {"/home/a b/Orvalin", "\"/home/a b/Orvalin\""},
        {"/x/100%/Orvalin", "\"/x/100%%/Orvalin\""},
        {"/x/$HOME/`id`/\"q\"", "\"/x/\\\\$HOME/\\\\`id\\\\`/\\\\\"q\\\\\"\""},
        {"/x\\y", "\"/x\\\\\\\\y\""},
        {"/x\ny", "\"/xy\""},
    };
    for (auto [path, quoted] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(desktopExecQuote(path), quoted);
    }
}
