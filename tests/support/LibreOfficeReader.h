#pragma once
// Runs LibreOffice in headless mode to read documents the tests produced, as
// a user's word processor would. It goes through the program's own converter,
// so each conversion has a private profile, a time limit, and one more start
// when LibreOffice stalls.

#include "sectiontext/import/DocConvert.h"

#include <filesystem>
#include <string>
#include <vector>

namespace orvalin::testing {

// Converts the files to `format` ("txt:Text", "fodt", ...) into outFolder:
// 0, or -1 when LibreOffice is missing or a file was not converted.
inline int convertWithLibreOffice(const std::vector<std::string>& files, const std::string& format,
                                  const std::string& outFolder) {
    text::LibreOfficeConverter office;
    std::filesystem::create_directories(outFolder);
    return office.convertAll(files, format, outFolder, {}) == text::ConvertResult::ok ? 0 : -1;
}

// The file's name with its extension replaced, in folder.
inline std::string convertedName(const std::string& folder, const std::string& file, const std::string& extension) {
    return folder + "/" + std::filesystem::path(file).stem().string() + "." + extension;
}

}  // namespace orvalin::testing
