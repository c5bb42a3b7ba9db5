// The installer session as Tessil sees it: the running installation's
// properties and its way of telling the user something.
//
// On Windows the installer hands a custom action an opaque handle and the
// action calls the installer's property functions with it. Here the
// installer (or a test) hands a TessilSession instead: a plain C structure of
// callbacks, so that any host can drive the action through dlopen without
// linking anything of ours.
//
// Result codes are the installer's: 0 success, 6 invalid handle, 87 invalid
// parameter, 234 more data (the value did not fit; the buffer holds as much
// as fits, always terminated, and *size is set to the value's length), 1627
// function failed.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

enum {
    kTessilSuccess = 0,
    kTessilInvalidHandle = 6,
    kTessilInvalidParameter = 87,
    kTessilMoreData = 234,
    kTessilFunctionFailed = 1627
};

typedef struct TessilSession {
    void* context;
    // Copies the property's value into buffer (at most *size bytes with the
    // terminating NUL) and sets *size to the value's length without it.
    unsigned (*getProperty)(void* context, const char* name, char* buffer, unsigned* size);
    unsigned (*setProperty)(void* context, const char* name, const char* value);
    // Tells the user something: a message box in an interactive install, the
    // installer's log in a silent one. Never blocks a silent install.
    void (*showMessage)(void* context, const char* text);
} TessilSession;

// The custom action: combines the three master-format choices into
// "SPECFORMAT" and reports the installation's properties. Always returns 0,
// so that the installation goes on whatever the session answered.
unsigned WKRVDisp(TessilSession* session);

#ifdef __cplusplus
}
#endif
