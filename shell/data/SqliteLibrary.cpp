// SPDX-License-Identifier: GPL-3.0-or-later
// The SQLite calls of the reference databases, reached through the SQLite
// library loaded when the first of them is made. Linked to the program, the
// library would be loaded and bound before the first window on every start,
// though the databases are first opened well after it.
//
// Each call here stands for the library's own. Without the library, a
// database does not open (SQLITE_CANTOPEN) and every other call fails or
// gives nothing back, as it does on a database that did not open.

#include <sqlite3.h>

#include "platform/LoadedLibrary.h"

#include <strings.h>

namespace {

const orvalin::platform::LoadedLibrary& sqliteLibrary() {
    static const orvalin::platform::LoadedLibrary library{"libsqlite3.so.0", "libsqlite3.so"};
    return library;
}

const char kNoLibrary[] = "the SQLite library could not be loaded";

}  // namespace

// The library's function of the same name, looked up once; fallback without it.
#define ORVALIN_SQLITE_FORWARD(name, fallback, ...)                    \
    static auto* const real = sqliteLibrary().function(&name, #name);            \
    return real ? real(__VA_ARGS__) : fallback

int sqlite3_open(const char* filename, sqlite3** db) {
    if (db)
        *db = nullptr;
    ORVALIN_SQLITE_FORWARD(sqlite3_open, SQLITE_CANTOPEN, filename, db);
}

int sqlite3_open_v2(const char* filename, sqlite3** db, int flags, const char* vfs) {
    if (db)
        *db = nullptr;
    ORVALIN_SQLITE_FORWARD(sqlite3_open_v2, SQLITE_CANTOPEN, filename, db, flags, vfs);
}

int sqlite3_close(sqlite3* db) { ORVALIN_SQLITE_FORWARD(sqlite3_close, SQLITE_OK, db); }

const char* sqlite3_errmsg(sqlite3* db) { ORVALIN_SQLITE_FORWARD(sqlite3_errmsg, kNoLibrary, db); }

int sqlite3_busy_timeout(sqlite3* db, int ms) { ORVALIN_SQLITE_FORWARD(sqlite3_busy_timeout, SQLITE_MISUSE, db, ms); }

int sqlite3_exec(sqlite3* db, const char* sql, int (*callback)(void*, int, char**, char**), void* arg,
                 char** errmsg) {
    if (errmsg)
        *errmsg = nullptr;
    ORVALIN_SQLITE_FORWARD(sqlite3_exec, SQLITE_MISUSE, db, sql, callback, arg, errmsg);
}

int sqlite3_changes(sqlite3* db) { ORVALIN_SQLITE_FORWARD(sqlite3_changes, 0, db); }

int sqlite3_prepare_v2(sqlite3* db, const char* sql, int bytes, sqlite3_stmt** stmt, const char** tail) {
    if (stmt)
        *stmt = nullptr;
    ORVALIN_SQLITE_FORWARD(sqlite3_prepare_v2, SQLITE_MISUSE, db, sql, bytes, stmt, tail);
}

int sqlite3_step(sqlite3_stmt* stmt) { ORVALIN_SQLITE_FORWARD(sqlite3_step, SQLITE_MISUSE, stmt); }

int sqlite3_reset(sqlite3_stmt* stmt) { ORVALIN_SQLITE_FORWARD(sqlite3_reset, SQLITE_OK, stmt); }

int sqlite3_finalize(sqlite3_stmt* stmt) { ORVALIN_SQLITE_FORWARD(sqlite3_finalize, SQLITE_OK, stmt); }

int sqlite3_bind_int(sqlite3_stmt* stmt, int index, int value) {
    ORVALIN_SQLITE_FORWARD(sqlite3_bind_int, SQLITE_MISUSE, stmt, index, value);
}

int sqlite3_bind_int64(sqlite3_stmt* stmt, int index, sqlite3_int64 value) {
    ORVALIN_SQLITE_FORWARD(sqlite3_bind_int64, SQLITE_MISUSE, stmt, index, value);
}

int sqlite3_bind_double(sqlite3_stmt* stmt, int index, double value) {
    ORVALIN_SQLITE_FORWARD(sqlite3_bind_double, SQLITE_MISUSE, stmt, index, value);
}

int sqlite3_bind_text(sqlite3_stmt* stmt, int index, const char* text, int bytes, void (*destructor)(void*)) {
    ORVALIN_SQLITE_FORWARD(sqlite3_bind_text, SQLITE_MISUSE, stmt, index, text, bytes, destructor);
}

int sqlite3_column_count(sqlite3_stmt* stmt) { ORVALIN_SQLITE_FORWARD(sqlite3_column_count, 0, stmt); }

const char* sqlite3_column_name(sqlite3_stmt* stmt, int column) {
    ORVALIN_SQLITE_FORWARD(sqlite3_column_name, nullptr, stmt, column);
}

int sqlite3_column_int(sqlite3_stmt* stmt, int column) { ORVALIN_SQLITE_FORWARD(sqlite3_column_int, 0, stmt, column); }

sqlite3_int64 sqlite3_column_int64(sqlite3_stmt* stmt, int column) {
    ORVALIN_SQLITE_FORWARD(sqlite3_column_int64, 0, stmt, column);
}

double sqlite3_column_double(sqlite3_stmt* stmt, int column) {
    ORVALIN_SQLITE_FORWARD(sqlite3_column_double, 0.0, stmt, column);
}

const unsigned char* sqlite3_column_text(sqlite3_stmt* stmt, int column) {
    ORVALIN_SQLITE_FORWARD(sqlite3_column_text, nullptr, stmt, column);
}

int sqlite3_column_bytes(sqlite3_stmt* stmt, int column) {
    ORVALIN_SQLITE_FORWARD(sqlite3_column_bytes, 0, stmt, column);
}

int sqlite3_stricmp(const char* a, const char* b) { ORVALIN_SQLITE_FORWARD(sqlite3_stricmp, strcasecmp(a, b), a, b); }
