/*
 * Checks that readOnlyTitle adds its suffix only when the mark is exactly 1, in French or English
 * by the flag, so marks 0, 2 and -1 give back the bare name.
 */
#include "shell/windows/DocTemplates.h"

#include <gtest/gtest.h>

using namespace orvalin::shell;

TEST(DocTemplates, ReadOnlyTitleIsMarkedOnlyForMarkOne) {
    struct Case {
        int mark;
        bool french;
        const char* title;
    } cases[] = {
        {1, false, "Plan.spp [Read-Only]"},
        {1, true, "Plan.spp [Lecture seule]"},
        {0, false, "Plan.spp"},
        {2, true, "Plan.spp"},   // other marks leave the title alone
        {-1, false, "Plan.spp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mark);
        EXPECT_EQ(readOnlyTitle("Plan.spp", c.mark, c.french), c.title);
    }
}
