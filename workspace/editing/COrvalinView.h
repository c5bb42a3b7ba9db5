// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// COrvalinView: the one view of an editor document, and CChildFrame, its
// frame. The view starts the run at its initial update (external editor:
// the conversation topic is added, the editor started through the index
// file's desktop association and sent the run-mode command), relays focus
// changes, and when it goes it shuts the editor's document down and tells
// the main window the run has ended. It keeps a short activity log.
//
// The frame stands in for the external editor's window: it stays hidden,
// and its moves and size changes are passed on to the editor's window.
// Word embedding and printing through another program's print command do
// not exist on Linux: those runs say so in a message and do nothing else.

#include "store/projectfile/StoreServices.h"
#include "workspace/editing/EDIIntrf.h"

#include <QListWidget>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvalin::workspace {

class COrvalinDoc;
class COrvalinView;
class EditorEvents;
class TDDEClient;

// Starts the program associated with a file; false with the reason.
using EditorStarter = std::function<bool(const std::string& path, std::string& message)>;

// The client's callbacks: the editor's disconnect goes to the main window
// as +101 with the topic's code, its advise data as +109 (packed; posted
// for "/READYTOPRINT", sent otherwise).
void installEditorCallbacks(TDDEClient& client, EditorEvents& events);

// The editor command of a run mode (external editor); null when the mode sends none.
const char* runModeCommand(int runMode);

class CChildFrame : public QWidget {
public:
    explicit CChildFrame(QWidget* parent = nullptr);
    void setView(COrvalinView* v) { view_ = v; }
    COrvalinView* activeView() const { return view_; }

    // With a view: tells the editor where the view is. Without: records the
    // frame's own rectangle from its last size.
    void followEditor(COrvalinView* view);
    void onMoved();
    // size kind 2 maximised, 1 minimised, 0 normal
    void onResized(int sizeKind, int width, int height);
    // Shown only for a run that embeds its editor, which none does here.
    void activateFrame(int editorKind);
    // Puts the (hidden) frame on area, given in screen coordinates. A hidden
    // window hears nothing of its own moves, so a changed size is reported
    // here as the platform reports one; where the editor window then goes is
    // followEditor's.
    void standAt(const QRect& area);

    struct Rect {
        int left = 0, top = 0, right = 0, bottom = 0;
    };
    Rect recorded() const { return recorded_; }

protected:
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    COrvalinView* view_ = nullptr;
    Rect recorded_;
    int width_ = 0, height_ = 0;
    bool placed_ = false;
};

class COrvalinView : public QListWidget {
public:
    COrvalinView(COrvalinDoc& doc, TDDEClient& client, store::KRVPIO& io, const store::SystemSettings& settings,
                 EditorEvents& events, EditorStarter starter, CChildFrame* frame);
    ~COrvalinView() override;

    // False when the external editor could not be started: the opener
    // closes the run at once, and the section is released.
    bool initialUpdate();
    void activateFrame();
    void focusGained();
    void focusLost();
    // The main window moved: the editor follows the view.
    void updateFromDocument();
    // The view goes: shut down, forget the topic, report the end. Runs once.
    void destroyRun();
    int releaseNextInSeries(uint16_t code);
    // False, after telling the user why, when the editor did not start.
    bool launchEditor();
    void printViaShell();

    void log(const std::string& row);
    std::vector<std::string> logRows() const;
    EDIIntrf& link() { return link_; }
    COrvalinDoc& document() { return doc_; }
    const store::EditRunOptions* runOptions() const { return options_.get(); }
    bool destroyed() const { return destroyed_; }

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    COrvalinDoc& doc_;
    TDDEClient& client_;
    store::KRVPIO& io_;
    EditorEvents& events_;
    EditorStarter starter_;
    int seriesPosition_ = 0;
    std::unique_ptr<store::EditRunOptions> options_;
    int firstActivationDone_ = 0;
    EDIIntrf link_;
    CChildFrame* frame_ = nullptr;
    bool destroyed_ = false;
};

}  // namespace orvalin::workspace
