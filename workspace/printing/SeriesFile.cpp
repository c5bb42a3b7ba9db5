// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/printing/SeriesFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace orvalin::workspace {

namespace {

// Writes a series file: a count, one offset slot per section, then the texts end to end, with
// numbers as 32 bits, lowest byte first. create() lays down the count and zeroed slots, append()
// adds a text and fills its slot, and close() flushes it all to disk, in that order. A slot left
// at 0 has no text.
void putU32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

SeriesFileWriter::~SeriesFileWriter() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool SeriesFileWriter::create(const std::string& path, uint32_t count) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        error_ = std::strerror(errno);
        return false;
    }
    count_ = count;
    // Three sections make a head of 16 bytes, so the first text starts at 16.
    std::vector<unsigned char> head(4 + 4 * size_t(count), 0);
    putU32(head.data(), count);
    end_ = 0;
    if (!writeAt(0, head.data(), head.size()))
        return false;
    end_ = head.size();
    return true;
}

// pwrite() may take fewer bytes than asked, so the loop continues from where it stopped.
bool SeriesFileWriter::writeAt(uint64_t offset, const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = ::pwrite(fd_, p, n, off_t(offset));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            error_ = std::strerror(errno);
            return false;
        }
        p += w;
        n -= size_t(w);
        offset += uint64_t(w);
    }
    return true;
}

bool SeriesFileWriter::append(uint32_t index, const std::string& text) {
    // Offsets have 32 bits, so the file may not grow past 0xFFFFFFFF.
    if (fd_ < 0 || index >= count_ || end_ + text.size() > 0xFFFFFFFFull)
        return false;
    const uint64_t at = end_;
    if (!writeAt(at, text.data(), text.size()))
        return false;
    end_ += text.size();
    // The offset goes in after its text: a slot never points at a partial text.
    unsigned char slot[4];
    putU32(slot, static_cast<uint32_t>(at));
    return writeAt(4 + 4 * uint64_t(index), slot, 4);
}

bool SeriesFileWriter::close() {
    if (fd_ < 0)
        return false;
    const bool ok = ::fsync(fd_) == 0;
    // Closed even when the flush failed, so the descriptor is not leaked.
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (!ok || !closed)
        error_ = std::strerror(errno);
    return ok && closed;
}

// Index 4 gives "DIV_03", 50 "DIV_A", 57 "DIV_Z".
std::string divisionPdfName(int index) {
    char name[16];
    if (index <= 49)
        std::snprintf(name, sizeof name, "DIV_%2.2d", index - 1);
    else if (index <= 57)
        std::snprintf(name, sizeof name, "DIV_%c", "ABCDEFGZ"[index - 50]);
    else
        return "XXX";
    return name;
}

}  // namespace orvalin::workspace
