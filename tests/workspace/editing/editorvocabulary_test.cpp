#include "workspace/editing/editorvocabulary.h"

#include <gtest/gtest.h>

using namespace orvalin::workspace;

TEST(EditorVocabulary, NotificationNumbersAreExactTexts) {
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

TEST(EditorVocabulary, PackingOfDoSavePayloads) {
    struct Case {
        int n;
        const char* data;
        const char* topic;
        uint32_t w, l;
    };
    const Case cases[] = {
        // 10 digits: pages 12, width 68, char size 10
        {1, "0012068010", "00001003", 0x010C0044u, 0x000A1003u},
        {1, "0012660010", "00001003", 0x010C0294u, 0x000A1003u},
        // 4 digits: page count only
        {1, "0012", "00001003", 0x010C0000u, 0x00001003u},
        {7, "0003", "0000A041", 0x07030000u, 0x0000A041u},
        // a page count above 255 is held at 255, never wrapped (300 is not 44)
        {2, "0300", "1", 0x02FF0000u, 0x00000001u},
        {2, "9999999999", "1", 0x02FF03E7u, 0x00E70001u},
        // a group stops at its first non-digit
        {3, "12x4660010", "ffff", 0x030C0294u, 0x000AFFFFu},
        // shorter or longer payloads than the two forms
        {1, "", "1", 0x01000000u, 0x00000001u},
        {1, "12", "1", 0x010C0000u, 0x00000001u},
        {1, "00120680", "1", 0x010C0000u, 0x00000001u},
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

TEST(EditorVocabulary, TopicIsTheCodeInEightHexDigits) {
    EXPECT_EQ(topicText(0x1041), "00001041");
    EXPECT_EQ(topicText(0x7FFF), "00007FFF");
    EXPECT_EQ(topicCode(topicText(0x1203)), 0x1203);
}
