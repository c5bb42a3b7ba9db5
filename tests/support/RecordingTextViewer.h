#pragma once
// A text viewer for tests: records what it was asked to show and keeps the
// file until the test closes its window.

#include "platform/TextViewer.h"
#include "tests/support/TestFolder.h"

#include <functional>
#include <string>
#include <vector>

namespace orvalin::testing {

class RecordingTextViewer : public platform::TextViewer {
public:
    bool show(const std::string& path, const std::vector<std::string>& lines,
              std::function<void()> whenClosed) override {
        ++calls;
        shownPath = path;
        shownLines = lines;
        contentWhileShown = TestFolder::read(path);
        closed = std::move(whenClosed);
        return accept;
    }
    void closeWindow() {
        if (closed)
            closed();
        closed = nullptr;
    }
    bool accept = true;
    int calls = 0;
    std::string shownPath;
    std::vector<std::string> shownLines;
    std::string contentWhileShown;
    std::function<void()> closed;
};

}  // namespace orvalin::testing
