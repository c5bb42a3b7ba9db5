// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The print-series file the section editor reads to print several sections
// as one print. All integers are unsigned 32-bit little-endian:
//
//   OFFSET      SIZE  DESCRIPTION
//   0           4     n, the number of sections in the series
//   4 * i       4     file offset of section i's text (i = 1 to n); 0 when
//                     section i has no text in the file
//   4 + 4n      rest  the texts of the sections that have one, in series
//                     order, back to back
//
// A slot gets its offset only once its text is wholly in the file, so a
// failed write leaves 0 there, never an offset to a partial text.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvalin::workspace {

class SeriesFileWriter {
public:
    // Creates the file at path with n and n zero offsets; false (errno-style
    // text in error()) when it cannot be created.
    bool create(const std::string& path, uint32_t count);
    ~SeriesFileWriter();
    SeriesFileWriter() = default;
    SeriesFileWriter(const SeriesFileWriter&) = delete;
    SeriesFileWriter& operator=(const SeriesFileWriter&) = delete;

    // Appends the text of section index (0-based) and then records its
    // offset; false when a write failed (the slot stays 0).
    bool append(uint32_t index, const std::string& text);
    bool close();
    const std::string& error() const { return error_; }

private:
    bool writeAt(uint64_t offset, const void* data, size_t n);
    int fd_ = -1;
    uint32_t count_ = 0;
    uint64_t end_ = 0;
    std::string error_;
};

// The PDF name of a one-print-per-division run for division index i (1 to
// 59): "DIV_00" to "DIV_48", "DIV_A" to "DIV_G" and "DIV_Z", then "XXX".
std::string divisionPdfName(int index);

}  // namespace orvalin::workspace
