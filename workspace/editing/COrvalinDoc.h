// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// COrvalinDoc: one section handed to an editor, opened from its index file
// (EditIndexFile.h). It knows the section, editor kind, run mode, language
// and data of the run, and the two codes the results move: the current code
// (the newest revision of this run) and the code at first save (0xFFFF until
// the run has saved once). The index file goes with the document: its
// read-only mark is taken off and it is deleted when the document is
// destroyed, whatever the editor did to it.

#include "store/projectfile/StoreServices.h"
#include "workspace/editing/EditorEvents.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <string>

namespace orvalin::workspace {

class COrvalinView;

class COrvalinDoc : public QObject, public store::EditorDocument, public EditorDocumentLink {
    Q_OBJECT
public:
    // Loads the index file; an undecodable first line warns
    // "KRVDoc: Unable to decode temporary index file name." and leaves the
    // initial values.
    explicit COrvalinDoc(const std::string& indexPath, QObject* parent = nullptr);
    ~COrvalinDoc() override;

    int editorKind = 3;
    int runMode = 16;
    // The code the run was opened with (the editor's topic), the newest
    // revision of the run, and the code its first save replaced.
    uint16_t openCode = 0xFFFF;
    uint16_t latestCode = 0xFFFF;
    uint16_t firstSaveCode = 0xFFFF;
    std::string dataPath;
    int french = 0;
    int64_t textAddress = 0;
    int64_t textLength = 0;
    int stored = 0;

    const std::string& pathName() const { return indexPath_; }
    bool loaded() const { return loaded_; }
    // The log row the first view shows at its top.
    const std::string& loadLog() const { return loadLog_; }
    std::string title;

    // Asked before the document closes: nothing here is ever modified behind
    // the editor's back (no embedded item), so it may always close.
    bool saveModified() { return true; }

    COrvalinView* view = nullptr;
    // How the document is closed (its owner's close); set by the opener.
    std::function<void(COrvalinDoc*)> closer;

    // EditorDocumentLink
    uint16_t codeAtOpen() const override { return openCode; }
    uint16_t currentCode() const override { return latestCode; }
    std::optional<uint16_t> codeBeforeFirstSave() const override;
    bool hasView() const override { return view != nullptr; }
    int releaseNextInSeries(uint16_t code) override;
    void close() override;

private:
    std::string indexPath_;
    std::string loadLog_;
    bool loaded_ = false;
};

}  // namespace orvalin::workspace
