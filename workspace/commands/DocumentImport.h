// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Importing word-processor documents (RTF, Word, Write) as sections: the
// document is read into a section's records, written out in the editor's
// line format behind the project's format line, and added to the project
// as a section of its own. Word and Write documents are converted by the
// text converters (LibreOffice) first.
//
// The preview of a section file's running header, as the add-files dialog
// shows it for the file under the cursor, is made here too.

#include <string>

namespace orvalin::text {
class TextConverters;
}

namespace orvalin::store {
class KRVPIO;
}

namespace orvalin::workspace {

// The document as line-format text with the project's format line in
// front; empty when the document could not be imported (the user was told).
std::string importedSectionText(const store::KRVPIO& io, int slot, const std::string& path,
                                text::TextConverters& converters);

// Imports the document and adds it to the project: 0 or a result code
// (each failure told to the user, naming the document).
int importDocumentAsSection(store::KRVPIO& io, int slot, const std::string& path, text::TextConverters& converters);

// A header's section-number text as the preview shows it: without a
// leading "Section" or "Sect" and the words before the number, spaced.
std::string previewSectionNumber(std::string text);

// The preview of the running header of the file at path for the project in
// slot; structured tells whether a structured header was read. Lines end
// with CR LF; empty fields when no header could be read.
std::string headerPreview(const store::KRVPIO& io, int slot, const std::string& path, bool* structured);

}  // namespace orvalin::workspace
