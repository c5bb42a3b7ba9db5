// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/LoadedLibrary.h"

#include <dlfcn.h>

namespace orvalin::platform {

// Tries the names in order with dlopen and keeps the first handle; RTLD_NOW resolves every
// function at once, so an incomplete library fails here.
LoadedLibrary::LoadedLibrary(std::initializer_list<const char*> names) {
    for (const char* name : names)
        if ((handle_ = dlopen(name, RTLD_NOW | RTLD_LOCAL)) != nullptr)
            return;
}

void* LoadedLibrary::symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

}  // namespace orvalin::platform
