/*
 * Checks how section numbers are typed, stored, shown and validated, and how a typed output path
 * is completed. A typed number is split into digits and a suffix inside a SectionDescriptor, and
 * the display text is rebuilt from those fields. The validators report through a message sink, so
 * each case installs a scripted one and counts the boxes it receives. Most tests are tables of an
 * input and its expected result, where a new edge case is one more row.
 */
#include "workspace/list/sectionnumbers.h"

#include <gtest/gtest.h>

#include "platform/MessageSink.h"

using namespace orvalin::workspace;
using orvalin::platform::MsgAnswer;
using orvalin::platform::MsgIcon;
using orvalin::platform::ScopedMessageSink;
using orvalin::platform::ScriptedMessageSink;
using orvalin::store::SectionDescriptor;
using orvalin::store::sectionNumberOf;

TEST(SectionNumbers, TypedNumberIsStoredAndShownAgain) {
    struct Case {
        const char* typed;
        const char* stored;
        // The suffix value sits in the low bits with 0x80 added: ".05" becomes 0x85. Without a
        // usable suffix the field is 0.
        uint8_t suffix1;
        // What setNumberFromText returns: 1 only where a suffix was read, so a bare "." or ".xx"
        // gives 0.
        int taken;
        const char* shown;
    };
    const Case cases[] = {
        {"01 11 00.05", "011100", 0x85, 1, "01 11 00.05"},
        {"01100", "01100", 0, 0, "01100"},
        {"011100", "011100", 0, 0, "01 11 00"},
        {"01 11 00", "011100", 0, 0, "01 11 00"},
        {"01 1", "011", 0, 0, "011"},
        {"01 11 00.", "011100", 0, 0, "01 11 00"},
        {"01 11 00.xx", "011100", 0, 0, "01 11 00"},
        {"", "", 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        SectionDescriptor d;
        // A leftover second suffix, there to prove that storing a new number clears it even when
        // nothing replaces it.
        d.suffix2 = 0x81;
        EXPECT_EQ(setNumberFromText(d, c.typed), c.taken);
        EXPECT_EQ(sectionNumberOf(d), c.stored);
        EXPECT_EQ(d.suffix1, c.suffix1);
        EXPECT_EQ(d.suffix2, 0);
        EXPECT_EQ(getNumberText(d), c.shown);
    }
}

TEST(SectionNumbers, FiveCharacterNumberNeverShowsASuffix) {
    SectionDescriptor d;
    setNumberFromText(d, "01100");
    // Set directly, because typing five characters would never store a suffix; the display must
    // ignore it all the same.
    d.suffix1 = 0x85;
    EXPECT_EQ(getNumberText(d), "01100");
}

TEST(SectionNumbers, SpacedDisplayByLength) {
    // Six digits are split into pairs by blanks and further pairs follow a dot: "1122334455" gives
    // "11 22 33.44.55". Five-character numbers and already spaced ones stay as they are.
    const std::pair<const char*, const char*> cases[] = {
        {"112233", "11 22 33"},     {"112233.44", "11 22 33.44"}, {"1122334455", "11 22 33.44.55"},
        {"11 22 33", "11 22 33"},   {"11223344", "11 22 33.44"},  {"01100", "01100"},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(formatSectionNumberSpaced(in), out);
    }
}

TEST(SectionNumbers, ValidateSectionNumber) {
    // Lengths 5, 6 and 8 can pass, 7 and 10 can't. The upper limit depends on length: "499999" is
    // accepted, but with eight digits "48999999" is the last one shown to pass and "49000000" is
    // refused.
    const std::pair<const char*, int> cases[] = {
        {"00000", 0}, {"A1234", 0},    {"1234567", 0}, {"1234567890", 0}, {"01100", 1},
        {"499999", 1}, {"48999999", 1}, {"49000000", 0}, {"512345", 0},   {"", 0},
        {"0111 0", 0}, {"01110000", 1},
    };
    for (const auto& [text, ok] : cases) {
        SCOPED_TRACE(text);
        ScriptedMessageSink sink;
        ScopedMessageSink scope(sink);
        EXPECT_EQ(validateSectionNumber(text, true), ok);
        ASSERT_EQ(sink.boxes.size(), ok ? 0u : 1u);
        if (!ok) {
            EXPECT_EQ(sink.boxes[0].icon, MsgIcon::Warning);
            // The warning must quote the rejected text. For the empty input this holds trivially,
            // as an empty string is found in any text.
            EXPECT_NE(sink.boxes[0].text.find(text), std::string::npos);
        }
    }
    ScriptedMessageSink quiet;
    ScopedMessageSink scope(quiet);
    // With false the same refusal comes back without a box.
    EXPECT_EQ(validateSectionNumber("00000", false), 0);
    EXPECT_TRUE(quiet.boxes.empty());
}

TEST(SectionNumbers, ValidateByteValue) {
    // Only the leading digits count, so "12abc" passes as 12. The twenty nines exceed 64 bits and
    // must not wrap round into 0 to 255.
    const std::pair<const char*, int> cases[] = {
        {"0", 1}, {"255", 1}, {"256", 0}, {"-1", 0}, {"99999999999999999999", 0}, {"12abc", 1},
    };
    for (const auto& [text, ok] : cases) {
        SCOPED_TRACE(text);
        ScriptedMessageSink sink;
        ScopedMessageSink scope(sink);
        EXPECT_EQ(validateByteValue(text, true), ok);
        EXPECT_EQ(sink.boxes.size(), ok ? 0u : 1u);
    }
}

TEST(SectionNumbers, NormalizeFilePath) {
    struct Case {
        const char* path;
        bool allowDrive;
        MsgAnswer answer;
        const char* out;
        size_t boxes;
    };
    // Only its last part is used: "contents.txt" completes a path that names a folder.
    const char* def = "C:\\work\\contents.txt";
    const Case cases[] = {
        {"C:\\x\\y.txt", false, MsgAnswer::Ok, "\\x\\y.txt", 1},
        {"C:\\x\\y.txt", true, MsgAnswer::Ok, "C:\\x\\y.txt", 0},
        {"reports", false, MsgAnswer::Ok, "reports\\contents.txt", 0},
        {"out\\reports", false, MsgAnswer::Yes, "out\\reports\\contents.txt", 1},
        {"out\\reports", false, MsgAnswer::No, "out\\reports", 1},
        {"out\\", false, MsgAnswer::Ok, "out\\contents.txt", 0},
        {"y.txt", false, MsgAnswer::Ok, ".\\y.txt", 0},
        {"\\", false, MsgAnswer::Ok, "\\", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ScriptedMessageSink sink;
        // The answer matters only in cases that raise a box. For "out\reports" Yes means a folder
        // and appends the file name, No keeps the path; both return 1.
        sink.script(c.answer);
        ScopedMessageSink scope(sink);
        std::string p = c.path;
        EXPECT_EQ(normalizeFilePath(p, def, true, c.allowDrive), 1);
        EXPECT_EQ(p, c.out);
        EXPECT_EQ(sink.boxes.size(), c.boxes);
    }
    ScriptedMessageSink sink;
    ScopedMessageSink scope(sink);
    std::string empty;
    // An empty path is the one input here that is refused, with a message, even though a default
    // is supplied.
    EXPECT_EQ(normalizeFilePath(empty, def, true, false), 0);
    EXPECT_EQ(sink.boxes.size(), 1u);
}
