/*
 * Checks the message sink, the numbered strings and the clock, which the program reaches through
 * global access functions and a test can replace. ScopedMessageSink and ScopedClock put a
 * replacement in for the length of a block. A string table is set by hand and has to be taken out
 * again with nullptr.
 */
#include "platform/Clock.h"
#include "platform/MessageSink.h"
#include "platform/NumberedStrings.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace orvalin::platform;

TEST(MessageSink, ScriptedAnswersThenDefaults) {
    ScriptedMessageSink sink;
    ScopedMessageSink scope(sink);
    // One answer is scripted for two boxes. The first box uses it up, and the second falls back on
    // the default, which is Yes for a YesNo box.
    sink.script(MsgAnswer::Ignore);
    EXPECT_EQ(messageSink().messageBox({"t", "c", MsgButtons::AbortRetryIgnore, MsgIcon::Warning}),
              MsgAnswer::Ignore);
    EXPECT_EQ(messageSink().messageBox({"t2", "c", MsgButtons::YesNo, MsgIcon::Question}),
              MsgAnswer::Yes);
    messageSink().statusString(203);
    messageSink().statusText("done");
    ASSERT_EQ(sink.boxes.size(), 2u);
    EXPECT_EQ(sink.boxes[0].text, "t");
    EXPECT_EQ(sink.statusIds, std::vector<int>{203});
    EXPECT_EQ(sink.statusTexts, std::vector<std::string>{"done"});
}

TEST(NumberedStrings, BothLanguagesForEveryBuiltinId) {
    for (int id : builtinStrings().ids()) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(builtinStrings().text(id, Language::English).empty());
        EXPECT_FALSE(builtinStrings().text(id, Language::French).empty());
    }
    EXPECT_EQ(builtinStrings().text(999999), "");
}

// Two parts of the program once gave one id two texts; the later silently won.
TEST(NumberedStrings, NoBuiltinIdIsGivenTwice) {
    EXPECT_EQ(builtinStrings().repeatedIds(), std::vector<int>{});
    // Id 7 stands first and third in the table and is reported once.
    StringTable table({{7, "a", "a"}, {8, "b", "b"}, {7, "c", "c"}});
    EXPECT_EQ(table.repeatedIds(), std::vector<int>{7});
}

TEST(NumberedStrings, InsertsAreFilledInOrder) {
    // Two values for three inserts: %3 has no value and stays in the text as it is.
    EXPECT_EQ(fillInserts("error %1 in %2 (%3)", {"-52", "commit"}), "error -52 in commit (%3)");
    StringTable t({{7, "x %1", "y %1"}});
    t.setLanguage(Language::French);
    // From here the global setting points at the local table, so it must be reset before t goes
    // out of scope.
    setNumberedStrings(&t);
    EXPECT_EQ(formatNumbered(7, {"a"}), "y a");
    setNumberedStrings(nullptr);
}

TEST(Clock, InjectedClockIsSeenAndRestored) {
    FixedClock fixed({2024, 2, 29, 23, 59, 58, 4});
    {
        ScopedClock scope(fixed);
        EXPECT_EQ(currentClock().now().day, 29);
        fixed.advanceMs(2500);
        EXPECT_EQ(currentClock().tickMs(), 2500);
    }
    EXPECT_NE(&currentClock(), static_cast<const Clock*>(&fixed));
}

TEST(Clock, LocalTimeOfAFileTime) {
    // Mid-1971 is 1971 in every time zone.
    EXPECT_EQ(localTimeOf(int64_t(86400) * 540).year, 1971);
    // A time no calendar year can hold gives zeros, never garbage.
    EXPECT_EQ(localTimeOf(INT64_MAX), LocalDateTime{});
}
