/*
 * Checks the cache of division titles, which reads all rows of one language from a source and then
 * answers by division code within the current catalogue. A fake source supplies the rows, counts
 * its reads and fails on demand, so the tests can tell a cached answer from a new read. A lookup
 * needs both a successful load and a chosen catalogue, and loading another language clears that
 * choice.
 */
#include "workspace/list/DivisionTitleCache.h"

#include <gtest/gtest.h>

#include "platform/MessageSink.h"

using namespace orvalin::workspace;
using orvalin::platform::ScopedMessageSink;
using orvalin::platform::ScriptedMessageSink;

namespace {

// Rows handed in by the test; counts its reads and can fail.
class RowSource : public DivisionTitleSource {
public:
    int readTitles(std::vector<DivisionTitleRecord>& out, std::string& error) override {
        ++reads;
        if (failWith) {
            error = "database is locked";
            return failWith;
        }
        // Hands out a copy, so a test can alter rows between two reads and see whether the cache
        // read again.
        out = rows;
        return 0;
    }
    // The second value is the catalogue counted from 1, while the cache counts from 0: the rows
    // with 2 answer for setCurrentCatalogue(1).
    std::vector<DivisionTitleRecord> rows{
        {1, 1, 0, "03", "Concrete", "Béton"},
        {2, 2, 0, "03", "Concrete 2004", "Béton 2004"},
        {3, 2, 0, "09", "Finishes", "Revêtements de finition"},
        {4, 3, 0, "07", "Other catalogue", "Autre"},
        {5, 2, 0, "123", "Long code", "Code long"},
    };
    int reads = 0;
    int failWith = 0;
};

}  // namespace

TEST(DivisionTitleCache, LookupsNeedALoadAndACatalogue) {
    RowSource src;
    DivisionTitleCache cache(&src);
    EXPECT_EQ(cache.titleFor("03"), "");
    EXPECT_EQ(cache.upperTitleFor("03"), "");
    ASSERT_EQ(cache.load(0), 0);
    // Loaded, but no catalogue is chosen yet, so the title is still empty and not "Unknown".
    EXPECT_EQ(cache.titleFor("03"), "");
    cache.setCurrentCatalogue(1);
    EXPECT_EQ(cache.titleFor("03"), "Concrete 2004");
    EXPECT_EQ(cache.titleFor("44"), "Unknown");
    // For a missing code the upper-case lookup gives an empty string where titleFor gives
    // "Unknown".
    EXPECT_EQ(cache.upperTitleFor("44"), "");
    cache.setCurrentCatalogue(0);
    EXPECT_EQ(cache.titleFor("03"), "Concrete");
    EXPECT_EQ(cache.count(0), 1);
    EXPECT_EQ(cache.count(1), 2);
    EXPECT_EQ(cache.skipped(), 2);  // the third catalogue and the three-character code
}

TEST(DivisionTitleCache, LanguageChangeRereadsAndResetsCatalogue) {
    RowSource src;
    DivisionTitleCache cache(&src);
    cache.load(0);
    cache.load(0);
    // The second load of the same language is answered from the cache.
    EXPECT_EQ(src.reads, 1);
    cache.setCurrentCatalogue(1);
    cache.load(1);
    EXPECT_EQ(src.reads, 2);
    EXPECT_EQ(cache.currentCatalogue(), -1);
    cache.setCurrentCatalogue(1);
    EXPECT_EQ(cache.titleFor("09"), "Revêtements de finition");
    // The accented letter takes two bytes in UTF-8, so upper-casing byte by byte as ASCII would
    // leave it small.
    EXPECT_EQ(cache.upperTitleFor("09"), "REVÊTEMENTS DE FINITION");
}

TEST(DivisionTitleCache, DatabaseErrorIsReportedAndLeavesCacheEmpty) {
    RowSource src;
    src.failWith = -53;
    ScriptedMessageSink sink;
    ScopedMessageSink scope(sink);
    DivisionTitleCache cache(&src);
    EXPECT_EQ(cache.load(0), -53);
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_NE(sink.boxes[0].text.find("database is locked"), std::string::npos);
    EXPECT_EQ(cache.loadedLanguage(), -1);
    cache.setCurrentCatalogue(0);
    EXPECT_EQ(cache.titleFor("03"), "");
    // Asking again fails again without a second box; once it reads, a later failure shows.
    EXPECT_EQ(cache.load(0), -53);
    EXPECT_EQ(sink.boxes.size(), 1u);
    src.failWith = 0;
    EXPECT_EQ(cache.load(0), 0);
    src.failWith = -53;
    // Asks for the other language on purpose: language 0 is loaded by now, so load(0) would not
    // read and could not fail.
    EXPECT_EQ(cache.load(1), -53);
    EXPECT_EQ(sink.boxes.size(), 2u);
    // Without any database at all the same happens.
    DivisionTitleCache none;
    EXPECT_NE(none.load(1), 0);
}

TEST(DivisionTitleCache, MoreThanFortyRowsAreBoundedAndLongTitlesCut) {
    RowSource src;
    src.rows.clear();
    // Codes run from "00" to "44". The first 40 rows are kept, so "39" is the last one found and
    // the five from "40" on are skipped.
    for (int i = 0; i < 45; ++i) {
        char code[3] = {char('0' + i / 10), char('0' + i % 10), 0};
        // The second title starts with 50 UTF-8 lead bytes that lack their continuation bytes, so
        // the load also has to cope with malformed text.
        src.rows.push_back({i, 1, 0, code, std::string(100, 'e'), std::string(50, '\xC3') + std::string(60, 'x')});
    }
    DivisionTitleCache cache(&src);
    ASSERT_EQ(cache.load(0), 0);
    cache.setCurrentCatalogue(0);
    EXPECT_EQ(cache.count(0), DivisionTitleCache::kMaxEntries);
    EXPECT_EQ(cache.skipped(), 5);
    EXPECT_EQ(cache.titleFor("39").size(), 80u);
    EXPECT_EQ(cache.titleFor("40"), "Unknown");
}

TEST(DivisionTitleCache, ReloadKeepsLanguageAndCatalogue) {
    RowSource src;
    DivisionTitleCache cache(&src);
    // With no language loaded there is nothing to repeat, so this succeeds without a read.
    EXPECT_EQ(cache.reload(), 0);
    EXPECT_EQ(src.reads, 0);
    cache.load(0);
    cache.setCurrentCatalogue(1);
    // Row 1 is "03" in the second catalogue. The new title shows only if the reload reads again
    // and, unlike a change of language, keeps the catalogue.
    src.rows[1].english = "Cast Concrete";
    EXPECT_EQ(cache.reload(), 0);
    EXPECT_EQ(cache.titleFor("03"), "Cast Concrete");
}
