// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The structured master reader's diagnostic log.
//
// The reader never shows problems to the user: it writes them as lines of this
// log and goes on. The log is closed unless a trace folder has been set (no
// folder is set by default), so a normal run writes nothing. When a folder is
// set, each reading pass replaces "EViewer.txt" (English) or "FViewer.txt"
// (French) in it; the file is created for this user alone (mode 0600) and a
// symbolic link in its place is not followed.
//
// A line is three blanks for each open input level (three when none is open),
// the message and a line end.

#include <cstdio>
#include <string>
#include <string_view>

namespace orvalin::sgml {

class ParseLog {
public:
    ParseLog() = default;
    ~ParseLog();
    ParseLog(const ParseLog&) = delete;
    ParseLog& operator=(const ParseLog&) = delete;

    // The folder of the log file; "" (the default) keeps the log closed.
    void setTraceFolder(std::string folder) { traceFolder_ = std::move(folder); }
    const std::string& traceFolder() const { return traceFolder_; }

    // Opens (replacing) the log for one reading pass when a trace folder is
    // set; language 1 English, 0 French. True when the log is open afterwards.
    bool open(int language);
    void close();
    bool isOpen() const { return file_ != nullptr; }
    // The path of the open (or last opened) log file; "" when none.
    const std::string& path() const { return path_; }

    // Depth used for the indentation of the following lines.
    void setDepth(int levels) { depth_ = levels; }

    // Writes one line (indented by the depth); nothing when the log is closed.
    void line(std::string_view message);
    // printf-style form of line().
    void linef(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Writes the text as it stands, without indentation or line end.
    void raw(std::string_view text);

    // Lines written since the log was opened (counted also while closed, so
    // callers can tell that something was reported).
    long linesReported() const { return reported_; }

private:
    std::string traceFolder_;
    std::string path_;
    std::FILE* file_ = nullptr;
    int depth_ = 0;
    long reported_ = 0;
};

}  // namespace orvalin::sgml
