// SPDX-License-Identifier: GPL-3.0-or-later
// The ODBC calls of the project defaults, reached through the ODBC driver
// manager loaded when the first of them is made. Linked to the program, the
// manager would be loaded and bound before the first window on every start,
// though the defaults are first read well after it.
//
// Each call here stands for the manager's own. Without the manager, no
// handle is made (SQL_ERROR) and every other call fails, as it does on a
// handle that was not made.

#include <sql.h>
#include <sqlext.h>

#include "platform/LoadedLibrary.h"

namespace {

const orvalin::platform::LoadedLibrary& odbcLibrary() {
    static const orvalin::platform::LoadedLibrary library{"libodbc.so.2", "libodbc.so"};
    return library;
}

}  // namespace

// The manager's function of the same name, looked up once; SQL_ERROR without it.
#define ORVALIN_ODBC_FORWARD(name, ...)                     \
    static auto* const real = odbcLibrary().function(&name, #name);\
    return real ? real(__VA_ARGS__) : SQLRETURN(SQL_ERROR)

SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output) {
    if (output)
        *output = SQL_NULL_HANDLE;
    ORVALIN_ODBC_FORWARD(SQLAllocHandle, type, input, output);
}

SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle) {
    ORVALIN_ODBC_FORWARD(SQLFreeHandle, type, handle);
}

SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV env, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) {
    ORVALIN_ODBC_FORWARD(SQLSetEnvAttr, env, attribute, value, length);
}

SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) {
    ORVALIN_ODBC_FORWARD(SQLSetConnectAttr, dbc, attribute, value, length);
}

SQLRETURN SQL_API SQLDriverConnect(SQLHDBC dbc, SQLHWND window, SQLCHAR* in, SQLSMALLINT inLength, SQLCHAR* out,
                                   SQLSMALLINT outMax, SQLSMALLINT* outLength, SQLUSMALLINT completion) {
    ORVALIN_ODBC_FORWARD(SQLDriverConnect, dbc, window, in, inLength, out, outMax, outLength, completion);
}

SQLRETURN SQL_API SQLDisconnect(SQLHDBC dbc) { ORVALIN_ODBC_FORWARD(SQLDisconnect, dbc); }

SQLRETURN SQL_API SQLExecDirect(SQLHSTMT stmt, SQLCHAR* text, SQLINTEGER length) {
    ORVALIN_ODBC_FORWARD(SQLExecDirect, stmt, text, length);
}

SQLRETURN SQL_API SQLFetch(SQLHSTMT stmt) { ORVALIN_ODBC_FORWARD(SQLFetch, stmt); }

SQLRETURN SQL_API SQLGetData(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT type, SQLPOINTER value,
                             SQLLEN length, SQLLEN* indicator) {
    ORVALIN_ODBC_FORWARD(SQLGetData, stmt, column, type, value, length, indicator);
}

SQLRETURN SQL_API SQLCloseCursor(SQLHSTMT stmt) { ORVALIN_ODBC_FORWARD(SQLCloseCursor, stmt); }

SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLCHAR* state,
                                SQLINTEGER* native, SQLCHAR* text, SQLSMALLINT textMax, SQLSMALLINT* textLength) {
    ORVALIN_ODBC_FORWARD(SQLGetDiagRec, type, handle, record, state, native, text, textMax, textLength);
}
