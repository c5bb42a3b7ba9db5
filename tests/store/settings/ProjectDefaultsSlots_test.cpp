/*
 * Checks the functions that move project defaults between an open project, addressed by its slot,
 * and the profile or data source. The fixture creates and commits one project, so each test starts
 * with a clean header. The tests then change the profile, the scripted data source or the header,
 * call a function and look at three things: its return code, the header's dirty mark and what the
 * profile holds. The dirty mark matters because it has to be set when a header in memory changes
 * and stay clear when nothing did.
 */
#include "store/settings/ProjectDefaultsSlots.h"

#include "platform/MessageSink.h"
#include "sectiontext/lineformat/ProjectConstants.h"
#include "store/projectfile/KRVPIO.h"
#include "store/settings/Profile.h"
#include "store/settings/ProjectDefaults.h"
#include "store/settings/SYSIO.h"
#include "tests/support/TestFolder.h"

#include <gtest/gtest.h>

using namespace orvalin::store;
using orvalin::testing::TestFolder;
namespace text = orvalin::text;

namespace {

// Returns whatever the test last put into read, so one object can act as a filled, empty or
// failing data source in turn.
class ScriptedDefaults : public ProjectDefaultsSource {
public:
    ProjectDefaultsRead readFirstRow() override { return read; }
    ProjectDefaultsRead read;
};

class ProjectDefaultsSlotsTest : public ::testing::Test {
protected:
    ProjectDefaultsSlotsTest() {
        EXPECT_EQ(io.createProject(3, &slot, false, 1, false, &path, true), 0);
        EXPECT_EQ(io.commit(slot), 0);  // header on disk, nothing dirty
        // Cleared by hand as well, so that a later mark can only come from the call being tested.
        io.slot(slot).headerDirty = 0;
    }
    ProjectHeader& header() { return *io.slot(slot).header; }
    bool dirty() { return io.slot(slot).headerDirty != 0; }
    // The slot's project as a fresh open reads it.
    ProjectHeader reread() {
        // Closing and loading again shows what really reached the file. The project may come back
        // in another slot, so the member is updated, and a reference taken earlier from header()
        // must not be used afterwards.
        EXPECT_EQ(io.closeProject(slot), 0);
        int s = 0;
        EXPECT_EQ(io.openProject(path, 2, &s), 0);
        EXPECT_EQ(io.loadProject(s), 0);
        slot = s;
        return header();
    }

    // The order of the members matters: path needs dir, scope needs sink, and sysio needs profile
    // and source, and members are built in the order they are declared.
    TestFolder dir;
    const std::string path = dir.file("Job.spp");
    orvalin::platform::ScriptedMessageSink sink;
    orvalin::platform::ScopedMessageSink scope{sink};
    KRVPIO io;
    int slot = 0;
    MemoryProfile profile;
    std::shared_ptr<ScriptedDefaults> source = std::make_shared<ScriptedDefaults>();
    SYSIO sysio{profile, source};
};

}  // namespace

TEST_F(ProjectDefaultsSlotsTest, SlotsThatAreNoOpenProjectAreRefused) {
    // None of these is the slot of the fixture's project. The values include zero, a negative one
    // and one far out of range.
    for (int s : {0, -1, 2, 8, 9, 0xFFFE}) {
        SCOPED_TRACE(s);
        EXPECT_EQ(applyRegistryProjectDefaults(io, s, profile), -33);
        EXPECT_EQ(applyDatabaseProjectDefaults(io, s, *source), -33);
        EXPECT_EQ(storeProjectAsDefaults(io, sysio, s), -33);
        EXPECT_EQ(saveProjectDefaults(io, sysio, s), -33);
        EXPECT_EQ(projectMatchesDefaults(io, sysio, s), -33);
    }
    // A refused call must not have written to the profile either.
    EXPECT_TRUE(profile.log.empty());
    // The built-in header is only for saving and comparing.
    EXPECT_EQ(applyRegistryProjectDefaults(io, kBuiltInProject, profile), -33);
    EXPECT_EQ(storeProjectAsDefaults(io, sysio, kBuiltInProject), -33);
}

TEST_F(ProjectDefaultsSlotsTest, RegistryDefaultsChangeTheHeaderAndReachTheFile) {
    profile.setUser(SYSIO::kProjectSection, "ProjectBM", "010,020,030,040");
    profile.setUser(SYSIO::kProjectSection, "ProjectSFDocWidth", "700");
    // Success is 0 here, unlike the data source variant, which returns 1 when it applied a row.
    ASSERT_EQ(applyRegistryProjectDefaults(io, slot, profile), 0);
    EXPECT_TRUE(dirty());
    ASSERT_EQ(io.commit(slot), 0);
    EXPECT_FALSE(dirty());
    // The same values again change nothing, so the header stays clean.
    ASSERT_EQ(applyRegistryProjectDefaults(io, slot, profile), 0);
    EXPECT_FALSE(dirty());
    const ProjectHeader h = reread();
    EXPECT_EQ(h.margins, (std::array<uint16_t, 4>{10, 20, 30, 40}));
    // The top bit is masked off, so only the width proper is compared.
    EXPECT_EQ(h.defaultFormat.width & 0x7FFF, 700);
    EXPECT_TRUE(h.defaultFormat.flags & 0x08);
}

TEST_F(ProjectDefaultsSlotsTest, DataSourceRowEmptyTableAndFailure) {
    ProjectDefaultsRow row;
    row[text::keyProjectSFDocWidth] = "640";
    source->read.opened = true;
    source->read.first = row;
    // The three results are 1 for an applied row, 0 for an empty table and -1 for a failed read.
    EXPECT_EQ(applyDatabaseProjectDefaults(io, slot, *source), 1);
    EXPECT_EQ(header().defaultFormat.width & 0x7FFF, 640);
    EXPECT_TRUE(dirty());

    // Resets the mark and keeps a copy, so the two calls that follow can be shown to leave the
    // header untouched.
    io.slot(slot).headerDirty = 0;
    const ProjectHeader before = header();
    source->read.first.reset();  // empty table
    EXPECT_EQ(applyDatabaseProjectDefaults(io, slot, *source), 0);
    source->read.opened = false;  // no data source
    source->read.diagnostic = "IM002 Data source name not found";
    EXPECT_EQ(applyDatabaseProjectDefaults(io, slot, *source), -1);
    // Only the failure puts up a message; the empty table before it was silent.
    EXPECT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(header(), before);
    EXPECT_FALSE(dirty());
}

TEST_F(ProjectDefaultsSlotsTest, StoredProjectMatchesItsDefaultsAndClearsTheChangedWord) {
    header().margins = {11, 12, 13, 14};
    header().reserved484 = 7;
    ASSERT_EQ(storeProjectAsDefaults(io, sysio, slot), 1);
    EXPECT_EQ(profile.readText(SYSIO::kProjectSection, "ProjectBM"), "011,012,013,014");
    // Storing the project clears this word, and because that alters the header, the project
    // becomes dirty.
    EXPECT_EQ(header().reserved484, 0u);
    EXPECT_TRUE(dirty());

    io.slot(slot).headerDirty = 0;
    header().setTitle("Another title");  // kind, language, title and read-only mark are the project's own
    EXPECT_EQ(projectMatchesDefaults(io, sysio, slot), 1);
    EXPECT_FALSE(dirty());  // the word was already clear
    header().reserved484 = 3;
    // The comparison ignores the changed word, but clears it as a side effect, so even a mere
    // comparison can make the header dirty.
    EXPECT_EQ(projectMatchesDefaults(io, sysio, slot), 1);
    EXPECT_EQ(header().reserved484, 0u);
    EXPECT_TRUE(dirty());
    header().margins[2] = 99;
    EXPECT_EQ(projectMatchesDefaults(io, sysio, slot), 0);
    // The stored defaults hold margins of 11 to 14, which the built-in header does not have.
    EXPECT_EQ(projectMatchesDefaults(io, sysio, kBuiltInProject), 0);
}

TEST_F(ProjectDefaultsSlotsTest, BuiltInHeaderSavedAsDefaultsMatchesThem) {
    header().margins = {1, 2, 3, 4};
    ASSERT_EQ(saveProjectDefaults(io, sysio, slot), 1);
    EXPECT_EQ(profile.readText(SYSIO::kProjectSection, "ProjectBM"), "001,002,003,004");
    EXPECT_FALSE(dirty());  // saving does not change the project
    ASSERT_EQ(saveProjectDefaults(io, sysio, kBuiltInProject), 1);
    EXPECT_EQ(profile.readText(SYSIO::kProjectSection, "ProjectBM"), "025,025,025,025");
    EXPECT_EQ(projectMatchesDefaults(io, sysio, kBuiltInProject), 1);
    // The built-in defaults have replaced the stored ones, so the project with margins 1 to 4 no
    // longer matches.
    EXPECT_EQ(projectMatchesDefaults(io, sysio, slot), 0);
}
