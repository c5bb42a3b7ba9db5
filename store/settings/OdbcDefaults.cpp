// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/settings/OdbcDefaults.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <string>
#include <vector>

namespace orvalin::store {

namespace {

// Frees the ODBC handles in reverse order of their making.
struct OdbcHandles {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    bool connected = false;

    ~OdbcHandles() {
        if (stmt != SQL_NULL_HSTMT)
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        if (connected)
            SQLDisconnect(dbc);
        if (dbc != SQL_NULL_HDBC)
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        if (env != SQL_NULL_HENV)
            SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
};

std::string diagnostic(SQLSMALLINT type, SQLHANDLE handle) {
    std::string out;
    SQLCHAR state[6] = {};
    SQLCHAR text[512] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    for (SQLSMALLINT i = 1; i <= 4; ++i) {
        if (!SQL_SUCCEEDED(SQLGetDiagRec(type, handle, i, state, &native, text,
                                         static_cast<SQLSMALLINT>(sizeof text), &len)))
            break;
        if (!out.empty())
            out += "; ";
        out += reinterpret_cast<const char*>(state);
        out += ' ';
        out += reinterpret_cast<const char*>(text);
    }
    return out;
}

// The column as text; nothing for NULL or when it cannot be fetched.
std::optional<std::string> fetchText(SQLHSTMT stmt, SQLUSMALLINT column) {
    std::string value;
    char buf[256];
    for (;;) {
        SQLLEN ind = 0;
        SQLRETURN rc = SQLGetData(stmt, column, SQL_C_CHAR, buf, sizeof buf, &ind);
        if (rc == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(rc))
            return std::nullopt;
        if (ind == SQL_NULL_DATA)
            return std::nullopt;
        size_t got;
        if (ind == SQL_NO_TOTAL || ind >= static_cast<SQLLEN>(sizeof buf))
            got = sizeof buf - 1;  // truncated: the NUL takes the last byte
        else
            got = static_cast<size_t>(ind);
        if (value.size() < kDefaultsColumnTextMax)
            value.append(buf, std::min(got, kDefaultsColumnTextMax - value.size()));
        if (rc == SQL_SUCCESS)
            break;
    }
    return value;
}

// The columns that hold numbers (integers and booleans): fetched as
// integers, so that a driver that hands them over as REAL or DOUBLE ("3.0",
// "700.0") still gives the number.
constexpr bool isNumberColumn(size_t index) {
    switch (index) {
    case 3: case 6: case 10: case 12: case 16:
        return false;
    default:
        return index < 25;
    }
}

// A number column as decimal text; nothing for NULL. A value that does not
// convert to a number comes back as the driver's text, which the readers
// then skip as unreadable.
std::optional<std::string> fetchNumber(SQLHSTMT stmt, SQLUSMALLINT column) {
    SQLBIGINT value = 0;
    SQLLEN ind = 0;
    const SQLRETURN rc = SQLGetData(stmt, column, SQL_C_SBIGINT, &value, sizeof value, &ind);
    if (SQL_SUCCEEDED(rc))
        return ind == SQL_NULL_DATA ? std::nullopt : std::optional<std::string>(std::to_string(value));
    return fetchText(stmt, column);
}

}  // namespace

OdbcProjectDefaults::OdbcProjectDefaults(std::string connection)
    : connection_(std::move(connection)) {}

std::string OdbcProjectDefaults::query() {
    std::string q = "SELECT ";
    // Only the program's own column names go into the text.
    for (size_t i = 0; i < text::projectPropertyKeys.size(); ++i) {
        if (i)
            q += ',';
        q += '[';
        q += text::projectPropertyKeys[i];
        q += ']';
    }
    q += " FROM [Project]";
    return q;
}

ProjectDefaultsRead OdbcProjectDefaults::readFirstRow() {
    ProjectDefaultsRead r;
    OdbcHandles h;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h.env))) {
        r.diagnostic = "no ODBC environment";
        return r;
    }
    SQLSetEnvAttr(h.env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, h.env, &h.dbc))) {
        r.diagnostic = diagnostic(SQL_HANDLE_ENV, h.env);
        return r;
    }
    SQLSetConnectAttr(h.dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(10), 0);
    SQLSetConnectAttr(h.dbc, SQL_ATTR_ACCESS_MODE,
                      reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0);
    std::vector<SQLCHAR> conn(connection_.begin(), connection_.end());
    conn.push_back(0);
    SQLRETURN rc = SQLDriverConnect(h.dbc, nullptr, conn.data(), SQL_NTS, nullptr, 0, nullptr,
                                    SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        r.diagnostic = diagnostic(SQL_HANDLE_DBC, h.dbc);
        return r;
    }
    h.connected = true;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, h.dbc, &h.stmt))) {
        r.diagnostic = diagnostic(SQL_HANDLE_DBC, h.dbc);
        return r;
    }
    std::string q = query();
    std::vector<SQLCHAR> sql(q.begin(), q.end());
    sql.push_back(0);
    if (!SQL_SUCCEEDED(SQLExecDirect(h.stmt, sql.data(), SQL_NTS))) {
        r.diagnostic = diagnostic(SQL_HANDLE_STMT, h.stmt);
        return r;
    }
    r.opened = true;
    rc = SQLFetch(h.stmt);
    if (rc == SQL_NO_DATA)
        return r;
    if (!SQL_SUCCEEDED(rc)) {
        // A row that cannot be fetched is as good as none.
        r.diagnostic = diagnostic(SQL_HANDLE_STMT, h.stmt);
        return r;
    }
    ProjectDefaultsRow row;
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = isNumberColumn(i) ? fetchNumber(h.stmt, static_cast<SQLUSMALLINT>(i + 1))
                                   : fetchText(h.stmt, static_cast<SQLUSMALLINT>(i + 1));
    r.first = std::move(row);
    SQLCloseCursor(h.stmt);
    return r;
}

}  // namespace orvalin::store
