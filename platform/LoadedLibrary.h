// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A shared library opened when first needed rather than bound to the program
// at start: the libraries only a few commands use would otherwise be loaded
// and bound before the first window on every start.

#include <initializer_list>

namespace orvalin::platform {

class LoadedLibrary {
public:
    // Opens the first of names that loads (a soname, then its unversioned
    // name, or a path); none loading leaves the library absent.
    LoadedLibrary(std::initializer_list<const char*> names);
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    // The library's function of that name, typed as the declaration given;
    // null when the library or the name is absent.
    template <typename Function>
    Function* function(Function*, const char* name) const {
        return reinterpret_cast<Function*>(symbol(name));
    }
    void* symbol(const char* name) const;

private:
    void* handle_ = nullptr;
};

}  // namespace orvalin::platform
