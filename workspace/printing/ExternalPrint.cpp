// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/printing/ExternalPrint.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <unistd.h>

#include "platform/MessageSink.h"
#include "platform/NumberedStrings.h"
#include "platform/Process.h"
#include "platform/TempFiles.h"
#include "sectiontext/import/DocConvert.h"

namespace orvalin::workspace {

namespace {

// Prints a file through "lp", as it stands or after LibreOffice has made a PDF of it; the
// extension alone picks the route. An external section is first copied into a run folder, then
// passed to the printer object, and the outcome comes back as a result whose text ends up in a
// message box. The folders are deleted when their scope ends, so the wait for "lp" to exit has to
// come before that: CUPS has its own copy of the file by then.
constexpr int kSubmitTimeLimitMs = 60000;
// A failed export returns the store's own code instead of one of these.
constexpr int kNotPrintable = -61;
constexpr int kNoPrintingService = -62;
constexpr int kPrintFailed = -63;

// The last extension with its dot: "Plan.V2.PDF" gives ".pdf", a name without one gives "". The
// unsigned char matters, as tolower() is undefined for negative values.
std::string lowerExtension(const std::string& name) {
    std::string ext = std::filesystem::path(name).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

void tell(platform::MsgIcon icon, const std::string& text) {
    platform::messageSink().messageBox({text, "", platform::MsgButtons::Ok, icon});
}

// A private folder that goes with everything in it.
struct RunFolder {
    // mkdtemp() fills in the X's in place. On failure path stays empty, which users of the folder
    // must test.
    RunFolder() {
        std::string pattern = platform::privateTempFolder() + "/prnXXXXXX";
        if (::mkdtemp(pattern.data()))
            path = pattern;
    }
    // The error_code form keeps a failed removal from throwing out of the destructor.
    ~RunFolder() {
        std::error_code ec;
        if (!path.empty())
            std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

}  // namespace

PrintRoute printRouteOf(const std::string& fileName) {
    static const char* const direct[] = {".pdf", ".ps", ".eps", ".txt", ".text", ".png", ".jpg", ".jpeg",
                                         ".gif", ".tif", ".tiff", ".bmp", ".pnm", ".pbm", ".pgm", ".ppm"};
    static const char* const convert[] = {".doc", ".docx", ".rtf", ".odt", ".wpd", ".wri", ".sxw", ".xls",
                                          ".xlsx", ".ods", ".ppt", ".pptx", ".odp"};
    const std::string ext = lowerExtension(fileName);
    for (const char* e : direct)
        if (ext == e)
            return PrintRoute::Direct;
    for (const char* e : convert)
        if (ext == e)
            return PrintRoute::ConvertFirst;
    return PrintRoute::Unsupported;
}

std::string findLp() {
    for (const char* p : {"/usr/bin/lp", "/usr/local/bin/lp", "/bin/lp"})
        if (::access(p, X_OK) == 0)
            return p;
    return {};
}

// A path that is relative or not executable is cleared, which makes available() false. The office
// path is not checked until a document needs converting.
ExternalPrinter::ExternalPrinter(std::string lp, std::string office) : lp_(std::move(lp)), office_(std::move(office)) {
    if (!lp_.empty() && (lp_[0] != '/' || ::access(lp_.c_str(), X_OK) != 0))
        lp_.clear();
}

// "--" ends the options, so a path starting with "-" is still read as a file. Without "-d" the job
// goes to CUPS's default queue.
ExternalPrintResult ExternalPrinter::submit(const std::string& path, const std::string& title) {
    std::vector<std::string> args;
    if (!destination.empty())
        args.insert(args.end(), {"-d", destination});
    args.insert(args.end(), {"-t", title, "--", path});
    platform::Process::Options options;
    options.silent = true;
    platform::Process lp = platform::Process::start(lp_, args, options);
    if (!lp.started())
        return {false, "the printing service could not be started"};
    const std::optional<int> code = lp.waitFor(kSubmitTimeLimitMs);
    // No exit code within the limit counts as no answer; the whole process group is killed and
    // waited for before returning.
    if (!code) {
        lp.killGroup();
        lp.wait();
        return {false, "the printing service did not answer"};
    }
    if (*code != 0)
        return {false, "the printing service refused the file (is a printer set up?)"};
    return {true, {}};
}

ExternalPrintResult ExternalPrinter::printFile(const std::string& path, const std::string& title) {
    if (!available())
        return {false, platform::formatNumbered(240)};
    switch (printRouteOf(path)) {
    case PrintRoute::Direct:
        return submit(path, title);
    case PrintRoute::ConvertFirst: {
        text::LibreOfficeConverter office(office_);
        if (!office.available())
            return {false, platform::formatNumbered(183)};
        // Must outlive submit(): the PDF lies in this folder, which is removed when the case is
        // left.
        RunFolder out;
        std::string pdf;
        if (out.path.empty() || office.convert(path, "pdf", out.path, pdf, {}) != text::ConvertResult::ok)
            return {false, "LibreOffice could not make it into a PDF"};
        return submit(pdf, title);
    }
    case PrintRoute::Unsupported:
        break;
    }
    return {false, "files of this type cannot be printed from here"};
}

int printExternalSection(ExternalPrinter& printer, store::KRVPIO& io, uint16_t code) {
    if (!printer.available()) {
        tell(platform::MsgIcon::Warning, platform::formatNumbered(240));
        return kNoPrintingService;
    }
    RunFolder run;
    std::string name;
    // Without a folder nothing is exported, and kPrintFailed takes the same message path as a
    // store error.
    const int rc = run.path.empty() ? kPrintFailed : io.exportSection(code, name, run.path, nullptr, false, 0, false, nullptr);
    if (rc != 0) {
        tell(platform::MsgIcon::Warning, platform::formatNumbered(243, {io.getSectionNumberText(code), std::to_string(rc)}));
        return rc;
    }
    const std::string shown = std::filesystem::path(name).filename().string();
    const ExternalPrintResult r = printer.printFile(name, shown);
    if (!r.ok) {
        tell(platform::MsgIcon::Warning, platform::formatNumbered(243, {shown, r.message}));
        // The result carries no code, so the route is asked again: "plan.dwg" gives -61, a refused
        // "plan.pdf" -63.
        return printRouteOf(name) == PrintRoute::Unsupported ? kNotPrintable : kPrintFailed;
    }
    tell(platform::MsgIcon::Information, platform::formatNumbered(244, {shown}));
    return 0;
}

}  // namespace orvalin::workspace
