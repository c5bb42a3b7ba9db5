/*
 * Makes a private folder under the system's temporary directory on construction and deletes it
 * with its contents on destruction. In between, names are joined to its path, and files are
 * written and read whole, as raw bytes.
 */
#include "tests/support/TestFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace orvalin::testing {

TestFolder::TestFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "orvalin-test-XXXXXX").string();
    // mkdtemp fills in the X's in place, so it needs the string's own writable buffer.
    if (!::mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TestFolder::~TestFolder() {
    std::error_code ec;
    // A test may have taken the owner's rights off the folder. The error code keeps the destructor
    // from throwing.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::string TestFolder::file(const std::string& name) const { return path_ + "/" + name; }

std::string TestFolder::write(const std::string& name, const std::string& bytes) const {
    std::filesystem::path p = file(name);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p.string();
}

std::string TestFolder::read(const std::string& fullPath) {
    std::ifstream in(fullPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace orvalin::testing
