// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The loader of the section model: reads a section's line-format text and
// turns it into its list of records (see DocMeta.h).
//
// A loader is made for one text with the text layout, given the text
// (setBuffer), and run once with parseSection (or createMetaList and
// buildMetaList). Every list it builds begins with the running-header record
// and ends with a footer record; in between stand the body's records in
// text order. The list belongs to the loader until someone takes it
// (takeList) or unless it was borrowed.

#include "sectiontext/lineformat/KRVParser.h"
#include "sectiontext/model/MetaData.h"

namespace orvalin::text {

class DocExportMeta : public KRVParser, public MetaData {
public:
    explicit DocExportMeta(int layout = 0) : KRVParser(layout) {}

    // createMetaList(layout of the reader), then buildMetaList.
    int parseSection(bool firstLineFlag);
    // Reads the whole text into records; 1, or 0 when the text has no line.
    // With firstLineFlag the first line (the format line) is skipped.
    int buildMetaList(bool firstLineFlag);

protected:
    // Record making from the current line, shared with loaders that make
    // their lines themselves (the document import). addRecord takes the
    // text by the variant: 0 the whole display, 1 the margin part, 2 and 3
    // the text after the indent. A reader that keeps less than the records
    // (ReferenceScan) replaces them and reads the text by the same rules.
    virtual void addRecord(int kind, int variant, bool withAttributes);
    // A paragraph record (variant 3) whose kind follows from the line.
    virtual void addParagraphRecord();
    virtual void appendToRecord(int variant, bool withAttributes);
    // The record that lines are appended to (null before the first).
    DocMeta* lastRecord() const { return record_; }

private:
    void readBody();
    void readTitleBlock();
    void readParagraphBlock();
    void readTextBlock();
    DocMeta& add(std::unique_ptr<DocMeta> record, std::string_view text, std::string_view attributes);

    DocMeta* record_ = nullptr;  // the record that lines are appended to
    // Line breaks in record_'s text and attribute text, kept as lines are
    // appended: counting them again for every line of a long paragraph took
    // time in the square of its length.
    std::size_t textBreaks_ = 0;
    std::size_t attributeBreaks_ = 0;
};

}  // namespace orvalin::text
