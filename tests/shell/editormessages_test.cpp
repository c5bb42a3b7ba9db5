#include "shell/editormessages.h"

#include <gtest/gtest.h>

using namespace orvalin::shell;

TEST(EditorMessages, NotificationNumbersAreExactTexts) {
    const std::pair<const char*, int> cases[] = {
        {"/DOSAVE", 1},       {"/DOSAVEEXIT", 2},        {"/DODISCARD", 3}, {"/DOSAVEAS", 4},
        {"/READYTOPRINT", 6}, {"/GETPRINTEDPAGECNT", 7}, {"/dosave", 0},    {"/DOSAVE ", 0},
        {"", 0},
    };
    for (auto [item, n] : cases) {
        SCOPED_TRACE(item);
        EXPECT_EQ(editorNotificationNumber(item), n);
    }
}

TEST(EditorMessages, PackingOfBothPayloads) {
    struct Case {
        int n;
        const char* data;
        const char* topic;
        uint32_t w, l;
    };
    const Case cases[] = {
        // 10 digits: pages 12, width 660, char size 10
        {1, "0012660010", "00001003", 0x010C0294u, 0x000A1003u},
        // 4 digits: page count only
        {7, "0003", "0000A041", 0x07030000u, 0x0000A041u},
        // page count above 255 keeps its low 8 bits
        {2, "0300", "1", 0x022C0000u, 0x00000001u},
        // a group stops at its first non-digit
        {3, "12x4660010", "ffff", 0x030C0294u, 0x000AFFFFu},
        // a topic longer than 16 bits keeps its low 16 bits
        {6, "", "12345678", 0x06000000u, 0x00005678u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        EditorCommandWords w = packEditorCommand(c.n, c.data, c.topic);
        EXPECT_EQ(w.wParam, c.w);
        EXPECT_EQ(w.lParam, c.l);
    }
}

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
