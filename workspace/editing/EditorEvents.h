// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What an editor run tells the main window, and how the main window
// reaches an open editor document. The run tells: the run's end (+100 with the
// closing command, 2 stored or 5 discard if open), the editor's disconnect
// (+101), the view's destruction (+102, the store forgets the open editor)
// and the editor's notifications (+109, packed as editorvocabulary.h says;
// "ready to print" is posted, every other one sent). The shell implements it
// over the main window's messages; tests record or route the calls.

#include <cstdint>
#include <optional>

namespace orvalin::workspace {

// An open editor document, as the main window reaches it.
class EditorDocumentLink {
public:
    virtual ~EditorDocumentLink() = default;
    virtual uint16_t codeAtOpen() const = 0;
    virtual uint16_t currentCode() const = 0;
    // The code that its first save replaced; nothing before the first save.
    virtual std::optional<uint16_t> codeBeforeFirstSave() const = 0;
    virtual bool hasView() const = 0;
    // The next step of a print series (its first view's).
    virtual int releaseNextInSeries(uint16_t code) = 0;
    // Closes the document through the framework.
    virtual void close() = 0;
};

// A project list view as the main window reaches it: the editor's results
// for its project, the write-back of a project made around one section
// file, and the editor windows following the main window.
class ProjectViewLink {
public:
    virtual ~ProjectViewLink() = default;
    virtual void onEditorCommand(int command, uint16_t code, EditorDocumentLink* doc, uint32_t value) = 0;
    // True for a project made from a single section file.
    virtual bool isWrapperProject() const = 0;
    virtual void writeBackSectionFile(uint16_t code) = 0;
    virtual void closeProjectDocument() = 0;
    // Lets the project's editor windows follow the frame.
    virtual void updateEditorViews() = 0;
};

class EditorEvents {
public:
    virtual ~EditorEvents() = default;
    virtual void editorClosed(int command, uint16_t code) = 0;
    virtual void editorDisconnected(uint16_t code) = 0;
    virtual void editorViewDestroyed(uint16_t code) = 0;
    virtual void editorCommand(uint32_t wParam, uint32_t lParam, bool posted) = 0;
};

}  // namespace orvalin::workspace
