#include "shell/windows/editormessages.h"

#include <gtest/gtest.h>

using namespace orvalin::shell;

TEST(EditorMessages, UnpackingAndForwardedValue) {
    EditorCommandWords w = packEditorCommand(1, "0012660010", "0000B0C1");
    EXPECT_EQ(commandOf(w.wParam), 1);
    EXPECT_EQ(pageWidthOf(w.wParam), 660);
    EXPECT_EQ(pageCountOf(w.wParam), 12);
    EXPECT_EQ(sectionCodeOf(w.lParam), 0xB0C1);
    EXPECT_EQ(charSizeOf(w.lParam), 10);
    // The command byte is replaced by the character size.
    EXPECT_EQ(forwardedEditorValue(w.wParam, w.lParam), 0x0A0C0294u);
    EXPECT_EQ(slotOfCode(0x0000), 1);
    EXPECT_EQ(slotOfCode(0x7FFF), 8);
    EXPECT_EQ(slotOfCode(0xB0C1), 4);  // bit 15 is not part of the slot
}
