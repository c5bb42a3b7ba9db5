// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Printing an external-file section through the desktop's printing service:
// CUPS prints PDF, PostScript, plain text and images itself ("lp", started
// by absolute path with an argument vector); word-processor documents are
// first made into PDF by LibreOffice headless. The section's file is copied
// out of the project into a private folder for the run and removed after.

#include <cstdint>
#include <string>

#include "store/projectfile/KRVPIO.h"

namespace orvalin::workspace {

enum class PrintRoute { Direct, ConvertFirst, Unsupported };

// How a file of this name is printed (by its extension, any case).
PrintRoute printRouteOf(const std::string& fileName);

// The absolute path of CUPS's "lp", or "" when it is not installed.
std::string findLp();

struct ExternalPrintResult {
    bool ok = false;
    std::string message;  // what went wrong, for the user
};

class ExternalPrinter {
public:
    // lp and office: absolute paths; empty: the installed ones.
    explicit ExternalPrinter(std::string lp = findLp(), std::string office = {});
    bool available() const { return !lp_.empty(); }
    // The CUPS queue to print to; empty: the default one.
    std::string destination;

    // Sends the file to the printer (after making it a PDF when it needs
    // it), with title as the job's name.
    ExternalPrintResult printFile(const std::string& path, const std::string& title);

private:
    ExternalPrintResult submit(const std::string& path, const std::string& title);
    std::string lp_;
    std::string office_;
};

// Prints the file of an external-file section, with a message: printed,
// not printable, or no printing service. 0 or a negative code.
int printExternalSection(ExternalPrinter& printer, store::KRVPIO& io, uint16_t code);

}  // namespace orvalin::workspace
