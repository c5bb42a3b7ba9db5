// Text goes into the reference databases through bound parameters and comes
// back byte for byte.
#include "shell/data/SqliteStatement.h"

#include "tests/support/TestFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orvalin::shell::sql;

namespace {

// A fresh in-memory database with one text column for each test. It has to be declared before the
// statements that use it, because locals are destroyed in reverse order and sqlite3_close refuses
// to close while a statement is still open.
struct Database {
    sqlite3* db = nullptr;
    Database() {
        EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "CREATE TABLE T (A TEXT)", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    ~Database() { sqlite3_close(db); }
};

}  // namespace

TEST(SqliteStatement, BoundTextComesBackWhole) {
    Database d;
    using namespace std::string_literals;
    // The s suffix keeps the zero byte and what follows it; a plain literal would end at nul. The
    // last value holds a lone E9 byte, which is not valid UTF-8 and must not be altered on the
    // way.
    const std::string values[] = {"", "O'Brien\"; DROP TABLE T; --", "nul\0inside"s, "B\xE9ton"};
    for (const std::string& v : values) {
        SCOPED_TRACE(v);
        {
            // The inner block ends the insert statement before the row is read back.
            Statement insert(d.db, "INSERT INTO T (A) VALUES (?)");
            ASSERT_EQ(insert.rc, SQLITE_OK);
            ASSERT_EQ(bindText(insert.stmt, 1, v), SQLITE_OK);
            ASSERT_EQ(sqlite3_step(insert.stmt), SQLITE_DONE);
        }
        // last_insert_rowid belongs to the connection, so the same handle must be used to find the
        // row just written.
        Statement select(d.db, "SELECT A FROM T WHERE rowid = last_insert_rowid()");
        ASSERT_EQ(sqlite3_step(select.stmt), SQLITE_ROW);
        EXPECT_EQ(columnText(select.stmt, 0), v);
    }
    Statement count(d.db, "SELECT count(*) FROM T");
    ASSERT_EQ(sqlite3_step(count.stmt), SQLITE_ROW);
    // Four rows, one per value, also show that the DROP TABLE text was stored and not run.
    EXPECT_EQ(sqlite3_column_int(count.stmt, 0), 4);
}

TEST(SqliteStatement, NullReadsEmptyAndBadSqlIsReported) {
    Database d;
    Statement null(d.db, "SELECT NULL");
    ASSERT_EQ(sqlite3_step(null.stmt), SQLITE_ROW);
    EXPECT_EQ(columnText(null.stmt, 0), "");

    Statement bad(d.db, "SELEC nothing");
    EXPECT_NE(bad.rc, SQLITE_OK);
    EXPECT_EQ(bad.stmt, nullptr);
    // The statement has one parameter and SQLite counts them from 1, so index 2 is out of range.
    Statement range(d.db, "SELECT ?");
    EXPECT_EQ(bindText(range.stmt, 2, "x"), SQLITE_RANGE);
}

// The one maker of the reference databases (section cross-reference and
// standards catalogue): rows in one transaction, and after a failure a reason
// and no rows.
TEST(SqliteStatement, CreateDatabaseKeepsAllRowsOrNone) {
    orvalin::testing::TestFolder dir;
    const std::vector<std::string> rows = {"one", "two", "three"};
    // The maker calls this once per row with an index from 0, while the SQL parameter is number 1.
    // It refers to rows by reference, so the vector must stay alive during the call.
    const auto bind = [&](sqlite3_stmt* s, size_t i) { bindText(s, 1, rows[i]); };
    std::string error;
    const std::string good = dir.file("good.db");
    ASSERT_EQ(createDatabase(good, "CREATE TABLE T (A TEXT UNIQUE)", "INSERT INTO T VALUES (?1)", rows.size(), bind,
                             error),
              0)
        << error;
    const auto count = [](const std::string& path) {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        // Stays at -1 if the table cannot be read, which tells a missing table from an empty one
        // that gives 0.
        int n = -1;
        {
            // The block finalizes the statement before the connection is closed below it.
            Statement s(db, "SELECT count(*) FROM T");
            if (s.rc == SQLITE_OK && sqlite3_step(s.stmt) == SQLITE_ROW)
                n = sqlite3_column_int(s.stmt, 0);
        }
        sqlite3_close(db);
        return n;
    };
    EXPECT_EQ(count(good), 3);

    // The third row breaks the table's rule: none of the rows stays.
    const std::vector<std::string> twice = {"one", "two", "one"};
    const std::string bad = dir.file("bad.db");
    EXPECT_EQ(createDatabase(bad, "CREATE TABLE T (A TEXT UNIQUE)", "INSERT INTO T VALUES (?1)", twice.size(),
                             [&](sqlite3_stmt* s, size_t i) { bindText(s, 1, twice[i]); }, error),
              -1);
    EXPECT_NE(error.find("UNIQUE"), std::string::npos) << error;
    // A count of 0 and not -1 means the table itself is still there. The undo covers the rows,
    // including the two that had gone in without error.
    EXPECT_EQ(count(bad), 0);

    // A database that already has the table is not filled again.
    EXPECT_EQ(createDatabase(good, "CREATE TABLE T (A TEXT UNIQUE)", "INSERT INTO T VALUES (?1)", rows.size(), bind,
                             error),
              -1);
    EXPECT_NE(error.find("already exists"), std::string::npos) << error;
    // The refused second run leaves the three rows of the first as they were.
    EXPECT_EQ(count(good), 3);
    // A folder that does not exist.
    EXPECT_EQ(createDatabase(dir.file("missing/x.db"), "CREATE TABLE T (A)", "INSERT INTO T VALUES (?1)", 0, bind,
                             error),
              -1);
    EXPECT_FALSE(error.empty());
}
