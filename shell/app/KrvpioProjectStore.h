// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's project store for the shell: it owns the one KRVPIO with its
// eight slots and answers the shell's questions from the slots' headers and
// group directories.
//
// The store reads the user's auto-save preference from the program-wide
// settings object at the moment a project is opened (off while there is
// none) and reports what it does on its own through the message sink.
// A check-in takes the section's number and title from its running header
// through the store's real header services; sections export to RTF through
// the real RTF export. Structured sections are read as line format, and their
// headers read, by the store's own structured master reader, which this object
// installs for the program while it lives.
// Deleting this object deletes the KRVPIO, which frees every slot still in
// use without a commit.

#include "shell/app/AppServices.h"
#include "store/projectfile/KRVPIO.h"
#include "store/projectfile/SectionHeaders.h"
#include "store/conversion/SectionRtfExport.h"

namespace orvalin::sgml {
class SGMLParser;
class ParserHeaderReader;
}  // namespace orvalin::sgml
namespace orvalin::store {
class ParserStructuredConverter;
}  // namespace orvalin::store

#include <memory>

namespace orvalin::shell {

class KrvpioProjectStore : public ProjectStore {
public:
    KrvpioProjectStore();
    ~KrvpioProjectStore() override;

    store::KRVPIO& krvpio() { return *pio_; }
    // The program's structured master reader: its last parse's statistics and
    // reference summaries stay there for the section filter.
    sgml::SGMLParser& structuredParser() { return *parser_; }
    store::KRVPIO* storeIO() override { return pio_.get(); }

    int openProject(const std::string& path, int mode, int& slot) override;
    int loadProject(int slot) override { return pio_->loadProject(slot); }
    int closeProject(int slot) override { return pio_->closeProject(slot); }
    void releaseLinkedProjects(int slot) override;
    bool isSlotInUse(int slot) const override { return pio_->isValidSlot(slot); }
    int projectKind(int slot) const override;
    int projectKindAt(const std::string& path) const override;
    int readOnlyMark(int slot) const override;
    ProjectPageFormat projectPageFormat(int slot) const override;
    std::vector<uint16_t> ownSections(int slot, int type = -1) const override;
    EditorDocumentLink* openEditorDocument(uint16_t code) const override;
    void clearOpenEditorDocument(uint16_t code) override;
    std::optional<std::vector<uint16_t>> seriesCodes(uint16_t code) const override;
    void setSeriesPageCount(uint16_t code, int count) override;
    void useTransactionRecord(store::TransactionRecord* record) override { pio_->setTransactionRecord(record); }

private:
    class ProgramStoreSettings;
    std::unique_ptr<ProgramStoreSettings> settings_;
    std::unique_ptr<store::MessageSinkStoreNotices> notices_;
    std::unique_ptr<store::KRVPIO> pio_;
    std::unique_ptr<store::KrvpioHeaderServices> headers_;
    store::WordRtfExporter rtf_;
    std::unique_ptr<sgml::SGMLParser> parser_;
    std::unique_ptr<store::ParserStructuredConverter> converter_;
    std::unique_ptr<sgml::ParserHeaderReader> headerReader_;
};

}  // namespace orvalin::shell
