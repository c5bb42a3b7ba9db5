// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the lower layers show a text file to the user: reports and listings
// written to a temporary file and shown read-only.
//
// The shell installs its own text window; until then a null viewer stands in
// that shows nothing. A viewer that accepts a file (show() returns true) calls
// whenClosed exactly once, when it no longer needs the file (at once, or later
// when its window closes); the owner of the file may delete it only then. A
// viewer that refuses (false) never calls whenClosed.

#include <functional>
#include <string>
#include <vector>

namespace orvalin::platform {

class TextViewer {
public:
    virtual ~TextViewer() = default;
    // path is the file that holds lines (bytes as stored, one entry a line).
    // whenClosed may be empty when the caller does not need to know.
    virtual bool show(const std::string& path, const std::vector<std::string>& lines,
                      std::function<void()> whenClosed) = 0;
};

// Shows nothing and refuses every file.
class NullTextViewer : public TextViewer {
public:
    bool show(const std::string&, const std::vector<std::string>&, std::function<void()>) override {
        return false;
    }
};

// The viewer in force (a null one until the shell or a test installs another).
TextViewer& textViewer();

// Installs viewer for good (the shell at start-up); null restores the null viewer.
void setTextViewer(TextViewer* viewer);

class ScopedTextViewer {
public:
    explicit ScopedTextViewer(TextViewer& viewer);
    ~ScopedTextViewer();
    ScopedTextViewer(const ScopedTextViewer&) = delete;
    ScopedTextViewer& operator=(const ScopedTextViewer&) = delete;

private:
    TextViewer* previous_;
};

}  // namespace orvalin::platform
