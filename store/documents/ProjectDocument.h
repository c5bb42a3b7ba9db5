// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An open project as a document: the steps of new, open, save, save under a
// new name and close, turned into operations of the project store, with the
// user's prompts and the failure messages.
//
// States: created (slot 0) -> open (slot set by onNewDocument or
// onOpenDocument) -> [saving under a new name: slot 0 between the write of
// the new file and its reopening] -> closed (onCloseDocument discards the
// slot). A new project lives in a temporary file until its first save, which
// is always a save under a new name.
//
// Failures are shown through the message sink and leave the document as it
// was: an open that fails leaves no slot; a failed commit keeps the project
// open with its edits and the document modified (the store keeps the slot);
// a failed save under a new name keeps the old slot, which the save then
// commits in place when it may; a failed discard can keep the document open.
// A project read with damage stays open read-only: only a save under a new
// name writes what was read, never a commit over the damaged file. Every
// message about a file names it.
// A save that did not write everything answers false.
//
// The windows around the document (the save prompts, the project's section
// list, the editor windows, linked projects) are reached through
// ProjectDocumentHost, so that the steps run and are tested without widgets.

#include "platform/MessageSink.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvalin::store {

class KRVPIO;
class SYSIO;

// What a project document needs of the windows and the application.
class ProjectDocumentHost {
public:
    virtual ~ProjectDocumentHost() = default;
    // The file prompt of a save: the chosen path, or nothing when cancelled.
    // proposed is the path (or name) the prompt starts with.
    virtual std::optional<std::string> promptSavePath(const std::string& proposed) = 0;
    // Whether to save the changes of the document titled title: Yes, No or Cancel.
    virtual platform::MsgAnswer askSaveChanges(const std::string& title) = 0;
    // The 12-bit section codes (group and entry bits) of the section list's
    // rows that stand for a section.
    virtual std::vector<uint16_t> listedSectionCodes() { return {}; }
    // Closes the editor document open on codenum; whether one was open.
    virtual bool closeSectionEditor(uint16_t codenum) { return false; }
    // Opens the projects linked from slot read-only; how many were opened.
    virtual int openLinkedProjects(int slot) { return 0; }
    // The project's list now shows slot (after a save under a new name).
    virtual void refreshViews(int slot) {}
    // A save under a new name wrote path (the recent-file list takes it).
    virtual void savedAs(const std::string& path) {}
};

// Imports an old-format project into a slot (the old-format reader).
class OldProjectImporter {
public:
    virtual ~OldProjectImporter() = default;
    // 0 or a store result.
    virtual int importOldProject(KRVPIO& io, int slot, const std::string& prjPath) = 0;
};

class ProjectDocument {
public:
    static constexpr int kProjectKind = 3;
    static constexpr int kOldProjectKind = 5;

    // kind 3 a project file, 5 the import of an old-format project. The
    // store, the settings and the host outlive the document.
    ProjectDocument(KRVPIO& io, SYSIO& settings, ProjectDocumentHost& host, int kind = kProjectKind);
    ~ProjectDocument();
    ProjectDocument(const ProjectDocument&) = delete;
    ProjectDocument& operator=(const ProjectDocument&) = delete;

    // ---- the document's steps ----
    // A new project in a temporary file with the defaults of the settings.
    bool onNewDocument();
    // Opens and loads a ".spp" file (kind 5: creates a project and imports the ".prj").
    bool onOpenDocument(const std::string& path);
    // Commits in place, or writes a new file at path and reopens it.
    bool onSaveDocument(const std::string& path);
    // Closes the editor windows, asks whether to save, guards unsaved
    // section edits; false keeps the document open.
    bool saveModified();
    // Releases linked projects and discards the slot; false keeps the document open.
    bool onCloseDocument();
    // saveModified then onCloseDocument.
    bool close();

    // ---- commands ----
    bool fileSave();
    bool fileSaveAs();
    // Save commands are enabled while the project has changes.
    bool canSave() const;

    // ---- state ----
    int slot() const { return slot_; }
    int kind() const { return kind_; }
    int lastResult() const { return lastResult_; }
    bool failed() const { return failed_; }
    bool isModified() const { return modified_; }
    void setModified(bool m) { modified_ = m; }
    const std::string& path() const { return path_; }
    void setPath(const std::string& p) { path_ = p; }
    const std::string& title() const { return title_; }
    void setTitle(const std::string& t) { title_ = t; }
    // 1: a project with changes counts as modified when it closes.
    int promptOnClose = 1;
    // False for a wrapper project made from a single section file.
    bool realProject = true;
    void setImporter(OldProjectImporter* importer) { importer_ = importer; }

    // The project was read with damage: it is open read-only, so that no
    // commit writes the loss over the file.
    bool damaged() const { return damaged_; }
    // Read with damage and no section could be read: an open that showed
    // nothing of the file (the recent-file list does not take it).
    bool nothingRead() const;

    // Whether the slot's project may be committed: its header is not marked
    // read-only (or saving is forced) and the store could open it for writing.
    bool writable() const;

private:
    // The platform's save: a prompt when asked (or when the path is not an
    // existing writable file), then onSaveDocument; the path and title follow.
    bool doSave(const std::string& proposed, bool prompt);
    bool doFileSave();
    // The path is proposed from SaveFilePath and the title when empty; ".prj" is dropped.
    void preparePath();
    void rememberSaveFolder();
    // The platform's save-modified step (ask, then save on Yes).
    bool platformSaveModified();
    bool serializeStore(const std::string& path);
    void closeEditorWindows();
    // Keeps a project read with damage from being committed over its file.
    void keepReadOnly();
    void applyNewProjectDefaults();
    bool report(int rc, const char* text);
    const char* prefix() const;

    KRVPIO& io_;
    SYSIO& settings_;
    ProjectDocumentHost& host_;
    OldProjectImporter* importer_ = nullptr;
    int slot_ = 0;
    int kind_;
    int lastResult_ = 0;
    bool failed_ = false;
    bool savedUnderNewName_ = false;
    bool saveRequested_ = false;
    bool modified_ = false;
    bool damaged_ = false;
    std::string path_;
    std::string title_;
};

}  // namespace orvalin::store
