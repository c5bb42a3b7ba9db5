// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The files of a fuzz driver: a folder of the process's own, so that
// parallel jobs never share files, removed when the process ends.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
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

// The bytes of a file; empty when it cannot be read.
inline std::string readFile(const std::string& path) {
    std::string bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    char buffer[65536];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        bytes.append(buffer, got);
    std::fclose(f);
    return bytes;
}

// A project input: the ".spp" file's bytes, then, after this line, its
// journal's when it has one.
constexpr std::string_view kJournalSeparator = "\n--SPP-JOURNAL--\n";

// Writes input's project bytes to project and its journal's, if any, to
// journal (removed otherwise); true when there was a journal.
inline bool writeProjectAndJournal(std::string_view input, const std::string& project, const std::string& journal) {
    const size_t split = input.find(kJournalSeparator);
    writeFile(project, input.substr(0, split));
    std::remove(journal.c_str());
    if (split == std::string_view::npos)
        return false;
    writeFile(journal, input.substr(split + kJournalSeparator.size()));
    return true;
}

// The folder a seed generator writes into, made if missing: its first
// argument; nothing (after telling how it is used) when it was given none.
inline std::optional<std::filesystem::path> seedFolder(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [DICT]\n", argv[0]);
        return std::nullopt;
    }
    std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out);
    return out;
}

// A broken promise of the code under test: stops the run where it is.
inline void check(bool ok) {
    if (!ok)
        __builtin_trap();
}

}  // namespace orvalin::fuzz
