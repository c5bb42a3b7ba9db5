// Every shell test process keeps its profile and desktop files in a private
// folder: the variables must be set before the first QSettings is made.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct ShellTestEnvironment {
    std::string root;
    ShellTestEnvironment() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "orvalin-shell-XXXXXX").string();
        if (::mkdtemp(tmpl.data())) {
            root = tmpl;
            ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
            ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        }
        ::unsetenv("DISPLAY");
    }
    ~ShellTestEnvironment() {
        std::error_code ec;
        if (!root.empty())
            std::filesystem::remove_all(root, ec);
    }
};

ShellTestEnvironment g_environment;

}  // namespace
