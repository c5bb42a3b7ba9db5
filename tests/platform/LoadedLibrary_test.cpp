// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/LoadedLibrary.h"

#include <gtest/gtest.h>

#include <cstring>

namespace orvalin::platform {
namespace {

struct Case {
    const char* what;
    std::initializer_list<const char*> names;
    bool loads;
};

// A name that does not load is passed over and the next one is tried. The library stays unloaded
// when the list runs out or was empty.
TEST(LoadedLibrary, TheFirstNameThatLoadsIsTheOneUsed) {
    const Case cases[] = {
        {"soname", {"libc.so.6"}, true},
        {"a missing name before one that loads", {"liborvalin-no-such-library.so.9", "libc.so.6"}, true},
        {"no name loads", {"liborvalin-no-such-library.so.9", "/nonexistent/libc.so.6"}, false},
        {"not a library", {"/etc/hostname"}, false},
        {"no names", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LoadedLibrary library(c.names);
        EXPECT_EQ(library.loaded(), c.loads);
        // Looking up a function in a library that did not load gives null, so callers must test
        // the pointer before they call through it.
        auto* length = library.function(&std::strlen, "strlen");
        EXPECT_EQ(length != nullptr, c.loads);
        if (length) {
            EXPECT_EQ(length("section"), 7u);
        }
        // A name the library lacks is absent, not a crash.
        EXPECT_EQ(library.symbol("orvalin_no_such_function"), nullptr);
    }
}

}  // namespace
}  // namespace orvalin::platform
