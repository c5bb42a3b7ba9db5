#pragma once
// A fresh folder for one test, removed with everything in it when the object dies.

#include <string>

namespace orvalin::testing {

class TestFolder {
public:
    TestFolder();
    ~TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string file(const std::string& name) const;
    // Writes bytes to path() + "/" + name, making folders on the way; returns the full path.
    std::string write(const std::string& name, const std::string& bytes) const;
    // The whole file, or "" when it cannot be read.
    static std::string read(const std::string& fullPath);

private:
    std::string path_;
};

}  // namespace orvalin::testing
