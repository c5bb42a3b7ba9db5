/*
 * Checks how the program for a section index file is found and how its command line is built,
 * without starting one. The first test feeds Exec lines to desktopExecArguments. The second points
 * the XDG folders at a temporary tree and adds, then removes, desktop entries and defaults, so its
 * steps depend on their order.
 */
#include "workspace/editing/DesktopAssociation.h"

#include "tests/support/TestFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace orvalin::workspace;
using orvalin::testing::TestFolder;

TEST(DesktopAssociation, ExecLinesSplitAsTheDesktopDoes) {
    using V = std::vector<std::string>;
    struct Case {
        const char* exec;
        std::optional<V> args;
    };
    // The blank in the path shows whether the file name is put in after the line is split; put in
    // before, it would fall apart into two arguments.
    const std::string f = "/tmp/a b/ZUR1.spd";
    // An Exec line without a file code gets the file appended, so "krve" gives krve and the path.
    // %i, %c and %k add no argument, %% becomes a single percent sign, and an open quote or an
    // empty line gives no command at all.
    const Case cases[] = {
        {"krve %f", V{"krve", f}},
        {"krve", V{"krve", f}},
        {"\"/opt/My Editor/krve\" --x %U", V{"/opt/My Editor/krve", "--x", f}},
        {"krve --icon %i %c %k %f", V{"krve", "--icon", f}},
        {"krve 100%% %f", V{"krve", "100%", f}},
        {"krve \"say \\\"hi\\\" \\$HOME\" %f", V{"krve", "say \"hi\" $HOME", f}},
        {"krve\\s%f", V{"krve", f}},
        // A file name never becomes more than one argument, nor a command.
        {"sh -c %f", V{"sh", "-c", f}},
        {"krve \"open", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exec);
        EXPECT_EQ(desktopExecArguments(c.exec, f), c.args);
    }
}

TEST(DesktopAssociation, DefaultApplicationOfTheIndexType) {
    TestFolder dir;
    ::setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", dir.file("none").c_str(), 1);
    ::setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", dir.file("sys").c_str(), 1);
    // The type follows from the file name's ending, in either case of letters; an ending that is
    // not an index file's gives an empty type.
    EXPECT_EQ(indexFileMimeType("/t/ZUR1.spd"), kSectionIndexMimeType);
    EXPECT_EQ(indexFileMimeType("/t/ZUR1.SPE"), kSectionIndexMimeType);
    EXPECT_EQ(indexFileMimeType("/t/ZUR1.spp"), "");
    EXPECT_FALSE(associatedCommand(kSectionIndexMimeType, "/t/x.spd"));

    // Only listed: found by its MimeType key.
    dir.write("sys/applications/other.desktop",
              "[Desktop Entry]\nType=Application\nExec=other %f\nMimeType=application/x-orvalin-section-index;\n");
    EXPECT_EQ(associatedCommand(kSectionIndexMimeType, "/t/x.spd"), (std::vector<std::string>{"other", "/t/x.spd"}));

    // The user's default wins; a default naming no entry is passed over.
    dir.write("data/applications/krve.desktop", "[Desktop Entry]\nType=Application\nExec=krve --edit %f\n");
    // The list is tried from left to right: the first two names lead to no usable entry, the third
    // does. krve.desktop has no MimeType key, so it is found through this list alone.
    dir.write("config/mimeapps.list",
              "[Default Applications]\napplication/x-orvalin-section-index=gone.desktop;../x.desktop;krve.desktop;\n");
    EXPECT_EQ(associatedCommand(kSectionIndexMimeType, "/t/x.spd"),
              (std::vector<std::string>{"krve", "--edit", "/t/x.spd"}));

    std::string message;
    // An association exists at this point, so the message shows that the missing file itself is
    // what gets reported.
    EXPECT_FALSE(startAssociatedProgram(dir.file("missing.spd"), message));
    EXPECT_EQ(message, "The specified file was not found.");
    // With the default list emptied and other.desktop gone, only krve.desktop is left, and nothing
    // ties it to the type any more.
    dir.write("config/mimeapps.list", "");
    ::unlink(dir.file("sys/applications/other.desktop").c_str());
    EXPECT_FALSE(startAssociatedProgram(dir.write("ZUR2.spd", "x"), message));
    // The user learns what to install and how to associate it.
    EXPECT_EQ(message, "No section editor is installed for the type application/x-orvalin-section-index. Associate "
                       "one with it, for example: xdg-mime default <editor>.desktop "
                       "application/x-orvalin-section-index");
    // The environment belongs to the whole process, so the variables are removed before other
    // tests run.
    for (const char* v : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS"})
        ::unsetenv(v);
}
