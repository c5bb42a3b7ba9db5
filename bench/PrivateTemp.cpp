// Every benchmark program works in a temporary folder of its own: the
// program's shared per-user folder is emptied by whichever program next takes
// its claim, which would pull a benchmark's project away in the middle of a run.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct PrivateTemp {
    std::string folder;
    PrivateTemp() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base == '/' ? base : "/tmp") + "/orvalin-bench-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            return;  // the shared folder still works when nothing else runs
        folder = pattern;
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    ~PrivateTemp() {
        if (!folder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    }
};

const PrivateTemp privateTemp;

}  // namespace
