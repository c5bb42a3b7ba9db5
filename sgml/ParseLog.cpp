// SPDX-License-Identifier: GPL-3.0-or-later
#include "sgml/ParseLog.h"

#include <cstdarg>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvalin::sgml {

ParseLog::~ParseLog() {
    close();
}

bool ParseLog::open(int language) {
    close();
    // The count restarts even when the open below fails or no folder is set, because lines are
    // counted while the log is closed too.
    reported_ = 0;
    if (traceFolder_.empty())
        return false;
    path_ = traceFolder_;
    if (path_.back() != '/')
        path_ += '/';
    path_ += language == 1 ? "EViewer.txt" : "FViewer.txt";
    // Private, replaced, never through a link planted under the name.
    ::unlink(path_.c_str());
    // O_EXCL makes this fail if anything turns up under the name again after the unlink, so no
    // existing file is ever reused.
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;  // nowhere to say it: the log is the only channel

    file_ = ::fdopen(fd, "w");
    // Until fdopen succeeds the descriptor belongs to this function; afterwards fclose in close()
    // releases both.
    if (!file_) {
        ::close(fd);
        return false;
    }
    return true;
}

void ParseLog::close() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

void ParseLog::line(std::string_view message) {
    ++reported_;
    if (!file_)
        return;
    // Depth 0 and depth 1 both give three blanks, depth 2 gives six.
    int blanks = 3 * (depth_ > 0 ? depth_ : 1);
    std::fprintf(file_, "%*s%.*s\n", blanks, "", static_cast<int>(message.size()), message.data());
    std::fflush(file_);
}

void ParseLog::linef(const char* format, ...) {
    if (!file_) {
        // A closed log only counts the line: nothing to format.
        ++reported_;
        return;
    }
    va_list args;
    va_start(args, format);
    // The measuring pass uses up its argument list, so it runs on a copy and args stays at its
    // start for the second pass.
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // The extra byte holds the terminator vsnprintf writes. A format error (negative n) still logs
    // an empty line.
    std::vector<char> text(n > 0 ? static_cast<size_t>(n) + 1 : 1, '\0');
    if (n > 0)
        std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    line(std::string_view(text.data(), n > 0 ? static_cast<size_t>(n) : 0));
}

void ParseLog::raw(std::string_view text) {
    if (file_) {
        std::fwrite(text.data(), 1, text.size(), file_);
        std::fflush(file_);
    }
}

}  // namespace orvalin::sgml
