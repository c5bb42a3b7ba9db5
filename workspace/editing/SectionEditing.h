// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// SectionEditing: the editor operations of one project's list view. It puts
// a section in front of the external editor (openSection: refusals, the
// filtered working copy of a structured section, the work file, the index
// file, the editor document with its view and frame) and turns what the
// editor reports into changes of the project store (applyEditorCommand:
// 1 save, 2 save and close, 3 discard, 5 discard if open), labelled by the
// program-wide transaction record and auto-saved when the project asks.
//
// The section list itself is reached through SectionRows (its row images,
// its refresh and the filter dialog of a structured section); the main
// window through EditorEvents. The editor documents are owned here from
// their opening until closeEditor; the store's per-section mark points to
// the open one. Index and work files live in the private temporary folder
// under names made with mkstemp, so nobody else can plant or read them.
//
// Nothing is lost: a check-in that fails leaves the section checked out
// with its work file in place, and the message names that file.

#include "store/projectfile/StoreServices.h"
#include "workspace/editing/COrvalinView.h"
#include "workspace/editing/EditorEvents.h"
#include "workspace/editing/EditorResults.h"

#include <QObject>
#include <QRect>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvalin::store {
class KRVPIO;
struct SystemSettings;
}  // namespace orvalin::store

namespace orvalin::workspace {

class COrvalinDoc;
class TDDEClient;

// The row images of a section that is out to an editor, and of one saved
// from an editor that still runs.
inline constexpr int kImageOut = 2;
inline constexpr int kImageSavedOut = 3;

// What the editor operations need of the section list.
class SectionRows {
public:
    virtual ~SectionRows() = default;
    // The image of the section's row (kImageOut, kImageSavedOut, ...); -1
    // when there is no row or it cannot be read.
    virtual int rowImage(uint16_t code) = 0;
    virtual void setRowImage(uint16_t code, int image) = 0;
    virtual void refresh() = 0;
    // The section filter dialog of a structured section: -1 cancelled, else
    // the choice (2 filter value 2, 1 filter value 4, other 0).
    virtual int chooseFilter(uint16_t code) = 0;
    // The project document is marked modified (the store holds changes), or
    // its modified mark is cleared.
    virtual void markModified() {}
    virtual void clearModified() {}
};

// Rows that show nothing: no image, no refresh, a filter dialog answering 0.
class NoSectionRows : public SectionRows {
public:
    int rowImage(uint16_t) override { return -1; }
    void setRowImage(uint16_t, int) override {}
    void refresh() override {}
    int chooseFilter(uint16_t) override { return 0; }
};

inline constexpr int kIndexFileNotWritten = -28;
inline constexpr int kNoSuchEditor = -61;
// The external editor could not be started (the run is closed, the section released).
inline constexpr int kEditorNotStarted = -62;

// Status texts of an open that is refused. The document-type names hold id
// 140, so "already open" has an id of its own.
inline constexpr int kStatusAlreadyOpen = 57350;
inline constexpr int kStatusEarlierVersion = 143;
inline constexpr int kStatusExternalNotOpened = 198;

class SectionEditing : public QObject, public ProjectViewLink {
    Q_OBJECT
public:
    struct Setup {
        store::KRVPIO& io;
        const store::SystemSettings& settings;
        TDDEClient& client;
        EditorEvents& events;
        SectionRows& rows;
        // Interface language: the index file is ".spe" under French, else ".spd".
        bool interfaceFrench = false;
        // The project slot the list shows (for a project made around one file).
        int slot = 0;
        // Starts the editor on the index file (default: the desktop's association).
        EditorStarter starter;
        // Where on the screen the editor windows stand: the frames' rectangle
        // (default: the primary screen's work area).
        std::function<QRect()> editorArea = nullptr;
    };
    explicit SectionEditing(const Setup& setup, QObject* parent = nullptr);
    ~SectionEditing() override;

    // Run mode 0-15; language 0 English, 1 French, 2 the project's. 1 when
    // handled (open, found open already, or no filtered copy made), 0 when
    // refused or failed.
    int openSection(uint16_t code, int runMode, int language);
    int spawnFilteredSection(uint16_t& code, bool french);
    int createEditDocument(uint16_t code, int runMode, bool french, bool realProject, int& execFileCount);

    // The editor's result: applies it and, on success, marks the project
    // changed, rebuilds the version links and refreshes the list.
    void onEditorCommand(int command, uint16_t code, EditorDocumentLink* doc, uint32_t value) override;
    bool isWrapperProject() const override { return !realProject; }
    // The project is the code's (the slot a list follows may have changed).
    void writeBackSectionFile(uint16_t code) override;
    void closeProjectDocument() override {
        if (closeProject)
            closeProject();
    }
    int applyEditorCommand(int command, uint16_t code, COrvalinDoc* doc, uint32_t value);
    void setSectionWidth(uint16_t newCode, int width, bool ownWidth, int oldWidth);
    int autoSaveSection(uint16_t code, const std::string& description);
    // A project made around one section file: writes its section back
    // beside the source file (the old file kept as ".bak"; for a ".mas"
    // source the ".doc" beside it goes). 0 when there is nothing to write
    // (the file was never saved from the editor), else the export's result.
    int writeBackSectionFile() { return writeBackProject(s_.slot); }
    int writeBackProject(int slot);
    // Lets every open editor window follow its view.
    void updateEditorViews() override;

    // The open editor document of a section (the store's mark), or null.
    COrvalinDoc* documentOf(uint16_t code) const;
    // The document opened as, or now holding, code; null when none.
    COrvalinDoc* findDocument(uint16_t code) const;
    // Closes the document: its view shuts the run down and reports the end.
    void closeEditor(COrvalinDoc* doc);
    const std::vector<COrvalinDoc*> documents() const;

    // The project document's real-project flag (0 for a project made around
    // one section file) and the count of EXECFILE runs started from here.
    bool realProject = true;
    int execFileCount = 0;
    // Closes the project document (a project made around one file, once its editor has gone).
    std::function<void()> closeProject;

    // Connect and print waits; tests shorten them.
    void setWaitSteps(int connectStepMs, int printUnitMs) {
        connectStepMs_ = connectStepMs;
        printUnitMs_ = printUnitMs;
    }

private:
    struct Run;
    Run* runOf(const COrvalinDoc* doc) const;
    QRect editorArea() const;
    uint16_t firstCurrentSection(int slot);
    void clearChangeMarks(int slot);

    Setup s_;
    std::vector<std::unique_ptr<Run>> runs_;
    int connectStepMs_ = 250;
    int printUnitMs_ = 1000;
};

}  // namespace orvalin::workspace
