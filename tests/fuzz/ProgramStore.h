// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The project store as the program sets it up, for the fuzz drivers of
// project files: structured bodies converted by the parser, running headers
// read and laid out by the store's services, Word text made by the store's
// exporter.
#include "sectiontext/headers/HDRUtils.h"
#include "sgml/SGMLParser.h"
#include "sgml/StructuredHeaders.h"
#include "store/conversion/SectionRtfExport.h"
#include "store/conversion/StructuredConversion.h"
#include "store/projectfile/KRVPIO.h"
#include "store/projectfile/SectionHeaders.h"

namespace orvalin::fuzz {

struct ProgramStore {
    store::KRVPIO io;
    store::KrvpioHeaderServices headers{io};
    store::WordRtfExporter rtf;
    sgml::SGMLParser parser;
    store::ParserStructuredConverter converter{parser};
    sgml::ParserHeaderReader headerReader{parser};
    ProgramStore() {
        io.headerAccess = &headers;
        io.bodyServices.headers = &headers;
        io.bodyServices.rtf = &rtf;
        io.bodyServices.converter = &converter;
        text::setStructuredHeaderReader(&headerReader);
    }
    ~ProgramStore() { text::setStructuredHeaderReader(nullptr); }
    ProgramStore(const ProgramStore&) = delete;
    ProgramStore& operator=(const ProgramStore&) = delete;
};

}  // namespace orvalin::fuzz
