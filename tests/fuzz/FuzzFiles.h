// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The files of a fuzz driver: a folder of the process's own, so that
// parallel jobs never share files, removed when the process ends.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

namespace orvalin::fuzz {

// The process's folder, made below the temporary folder under prefix on
// first use; setUp, when given, prepares it once.
inline const std::string& ownFolder(const char* prefix, void (*setUp)(const std::string&) = nullptr) {
    // Never freed: the clean-up at exit still needs it.
    static const std::string& path = *new std::string([&] {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        if (setUp)
            setUp(pattern);
        std::atexit([] { std::filesystem::remove_all(ownFolder(nullptr)); });
        return pattern;
    }());
    return path;
}

inline void writeFile(const std::string& path, std::string_view bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        std::abort();
    std::fclose(f);
}

// A broken promise of the code under test: stops the run where it is.
inline void check(bool ok) {
    if (!ok)
        __builtin_trap();
}

}  // namespace orvalin::fuzz
