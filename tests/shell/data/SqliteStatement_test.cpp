// Text goes into the reference databases through bound parameters and comes
// back byte for byte.
#include "shell/data/SqliteStatement.h"

#include <gtest/gtest.h>

#include <string>

using namespace orvalin::shell::sql;

namespace {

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
    const std::string values[] = {"", "O'Brien\"; DROP TABLE T; --", "nul\0inside"s, "B\xE9ton"};
    for (const std::string& v : values) {
        SCOPED_TRACE(v);
        {
            Statement insert(d.db, "INSERT INTO T (A) VALUES (?)");
            ASSERT_EQ(insert.rc, SQLITE_OK);
            ASSERT_EQ(bindText(insert.stmt, 1, v), SQLITE_OK);
            ASSERT_EQ(sqlite3_step(insert.stmt), SQLITE_DONE);
        }
        Statement select(d.db, "SELECT A FROM T WHERE rowid = last_insert_rowid()");
        ASSERT_EQ(sqlite3_step(select.stmt), SQLITE_ROW);
        EXPECT_EQ(columnText(select.stmt, 0), v);
    }
    Statement count(d.db, "SELECT count(*) FROM T");
    ASSERT_EQ(sqlite3_step(count.stmt), SQLITE_ROW);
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
    Statement range(d.db, "SELECT ?");
    EXPECT_EQ(bindText(range.stmt, 2, "x"), SQLITE_RANGE);
}
