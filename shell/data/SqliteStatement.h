// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The few SQLite steps the program's reference databases share: a prepared
// statement that is finalised with its scope, text in and out of it, and the
// making of a database from its schema and rows.
// Values always travel as bound parameters, never inside the SQL text.
//
// No Qt here: the build steps that make the shipped databases use it.

#include <sqlite3.h>

#include <cstddef>
#include <functional>
#include <string>

namespace orvalin::shell::sql {

class Statement {
public:
    Statement(sqlite3* db, const char* text) { rc = sqlite3_prepare_v2(db, text, -1, &stmt, nullptr); }
    ~Statement() { sqlite3_finalize(stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* stmt = nullptr;
    // The result of the prepare step.
    int rc = SQLITE_OK;
};

// The column's text with any bytes it holds; empty for NULL.
inline std::string columnText(sqlite3_stmt* s, int column) {
    const unsigned char* t = sqlite3_column_text(s, column);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<std::size_t>(sqlite3_column_bytes(s, column)))
             : std::string();
}

// Binds a copy of text to parameter index (from 1); the SQLite result.
inline int bindText(sqlite3_stmt* s, int index, const std::string& text) {
    return sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Makes a reference database at path: runs schema, then the insert once for
// each of rows rows, bindRow(statement, i) binding row i's values, all in one
// transaction. 0, or -1 with SQLite's reason in error; after a failure no row
// is kept (what the schema made may stay).
inline int createDatabase(const std::string& path, const char* schema, const char* insert, std::size_t rows,
                          const std::function<void(sqlite3_stmt*, std::size_t)>& bindRow, std::string& error) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        error = db ? sqlite3_errmsg(db) : "cannot create " + path;
        sqlite3_close(db);
        return -1;
    }
    // The reason is taken where the first step fails, before a later call replaces it.
    bool ok = true;
    const auto check = [&](bool passed) {
        if (ok && !passed) {
            error = sqlite3_errmsg(db);
            ok = false;
        }
        return ok;
    };
    const auto run = [&](const char* sql) {
        return check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK);
    };
    if (run(schema) && run("BEGIN")) {
        Statement s(db, insert);
        check(s.rc == SQLITE_OK);
        for (std::size_t i = 0; ok && i < rows; ++i) {
            bindRow(s.stmt, i);
            check(sqlite3_step(s.stmt) == SQLITE_DONE);
            sqlite3_reset(s.stmt);
        }
    }  // the statement is finalised before the transaction ends and the connection closes
    if (ok)
        run("COMMIT");
    sqlite3_close(db);  // an unfinished transaction is rolled back
    return ok ? 0 : -1;
}

}  // namespace orvalin::shell::sql
