// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The record driver: sends the export events of DocExport for a section's
// record list (DocMeta.h) instead of reading its text.
//
// The list is usually borrowed from the loader that built it (borrowList)
// and may have been compared or rewritten by the reference passes. For each
// record the driver serves its lines (MetaData::nextLine) and calls one of
// the five emit operations, which subclasses may override as a whole: the
// running header, a PART heading, a title, a paragraph or note, the lines of
// a text record. Blank records give startParagraph and blankParagraph;
// footers give nothing. With lineFormat the output is meant for the line
// format again: directive lines are kept and line codes rebuilt.

#include "sectiontext/export/DocExport.h"
#include "sectiontext/model/MetaData.h"

#include <optional>

namespace orvalin::text {

class DocExportMetaEmission : public DocExport, public MetaData {
public:
    // Single column and reader layout 1 when arg is 1; two-column, layout 0 otherwise.
    explicit DocExportMetaEmission(int arg);

    // Makes the output list and runs exportMetaData.
    int exportToList(bool followPartners, bool lineFormat);
    // Walks the record list (each record's partner instead when
    // followPartners is set and it has one); 0 when there is no list.
    int exportMetaData(bool followPartners, bool lineFormat);

    virtual void emitHeader(bool lineFormat);
    virtual void emitPart(bool lineFormat);
    virtual void emitTitle(bool lineFormat);
    // `zero` is always 0.
    virtual void emitParagraph(bool lineFormat, int zero);
    // kind -7 for a text record, -8 for a right-column table record.
    virtual void emitTextLines(int kind, bool lineFormat);

protected:
    // The reference passes take a text record as a whole: one
    // emitTextLines per record, its lines not served first.
    virtual bool takesTextRecordsWhole() const { return false; }

    // Where the line-format exporter merges lines into lines already
    // written; cleared at every header, footer, text, title and PART record.
    std::optional<DEList::Position> mergeCursor;
};

}  // namespace orvalin::text
