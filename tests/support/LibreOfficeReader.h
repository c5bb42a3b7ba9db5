#pragma once
// Runs LibreOffice in headless mode to read documents the tests produced, as
// a user's word processor would: each test gets its own profile folder, so
// conversions can run side by side.

#include "platform/Process.h"

#include <filesystem>
#include <string>
#include <vector>

namespace orvalin::testing {

inline const char* libreOfficeProgram() {
    return "/usr/lib/libreoffice/program/soffice";
}

// Converts the files to `format` ("txt:Text", "fodt", ...) into outFolder
// with a private profile under profileFolder. The exit code of soffice, or
// -1 when it did not start or did not finish within two minutes.
inline int convertWithLibreOffice(const std::vector<std::string>& files, const std::string& format,
                                  const std::string& outFolder, const std::string& profileFolder) {
    std::vector<std::string> args{libreOfficeProgram(), "--headless", "--norestore",
                                  "-env:UserInstallation=file://" + profileFolder, "--convert-to", format, "--outdir",
                                  outFolder};
    args.insert(args.end(), files.begin(), files.end());
    platform::Process::Options options;
    options.silent = true;
    platform::Process p = platform::Process::start(libreOfficeProgram(), args, options);
    if (!p.started())
        return -1;
    const auto rc = p.waitFor(120000);
    if (!rc) {
        p.terminate();
        p.wait();
        return -1;
    }
    return *rc;
}

// The file's name with its extension replaced, in folder.
inline std::string convertedName(const std::string& folder, const std::string& file, const std::string& extension) {
    return folder + "/" + std::filesystem::path(file).stem().string() + "." + extension;
}

}  // namespace orvalin::testing
