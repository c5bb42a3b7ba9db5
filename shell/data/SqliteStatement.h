// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The few SQLite steps the program's reference databases share: a prepared
// statement that is finalised with its scope, and text in and out of it.
// Values always travel as bound parameters, never inside the SQL text.
//
// No Qt here: the build steps that make the shipped databases use it.

#include <sqlite3.h>

#include <cstddef>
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

}  // namespace orvalin::shell::sql
