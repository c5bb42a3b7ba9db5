// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/editing/COrvalinView.h"

#include "platform/MessageSink.h"
#include "store/projectfile/KRVPIO.h"
#include "workspace/editing/COrvalinDoc.h"
#include "workspace/editing/EditIndexFile.h"
#include "workspace/editing/EditorEvents.h"
#include "workspace/editing/TDDEClient.h"
#include "workspace/editing/editorvocabulary.h"

#include <QGuiApplication>
#include <QMoveEvent>
#include <QResizeEvent>

#include <cstdio>

namespace orvalin::workspace {

namespace {

// Runs one external editor session from the view's side: it starts the editor, sends the command
// for the run mode, keeps the editor window in step with the frame and ends the session.
// initialUpdate() opens the conversation and launches; activateFrame() then applies the rectangle
// the frame recorded before it had a view. Editor messages go to EditorEvents through the
// callbacks, while the document holds the codes and the stored mark that destroyRun() reports at
// the end. The list widget itself serves as the log of these steps.
constexpr const char* kCaption = "KRV-Edit Professional";
constexpr int kEditorNotAnswering = 141;

void warn(const std::string& text) {
    platform::messageSink().messageBox({text, kCaption, platform::MsgButtons::Ok, platform::MsgIcon::Warning});
}

std::string format(const char* fmt, int a, int b) {
    char buf[96];
    std::snprintf(buf, sizeof buf, fmt, a, b);
    return buf;
}

}  // namespace

const char* runModeCommand(int runMode) {
    static constexpr const char* kCommands[16] = {
        "/FILEOPEN",   "/GLOBREPL",    "/STDSCHECK",   "/SPELLCHECK", "/PRINTDOCUMENT", "/PRINTDOCUMENTSERIES",
        "/DROPSPECS",  "/DROPOPTIONS", "/REFORMAT",    "/RENUMBER",   "/SEPARATE_Y",    "/SEPARATE_N",
        "/UNSEPARATE", "/NOCOMMAND",   nullptr,        "/EXPORTWP6"};
    // Null, for mode 14 and for modes outside the table such as the document's initial 16, makes
    // initialUpdate() send no command.
    return runMode >= 0 && runMode < 16 ? kCommands[runMode] : nullptr;
}

void installEditorCallbacks(TDDEClient& client, EditorEvents& events) {
    // Both callbacks keep a reference to events, which must therefore outlive their use by the
    // client.
    client.setCallbacks([&events](const std::string& topic) { events.editorDisconnected(topicCode(topic)); },
                        [&events](const std::string& topic, const std::string& item, const std::string& data) {
                            const EditorCommandWords w = packEditorCommand(editorNotificationNumber(item), data, topic);
                            events.editorCommand(w.wParam, w.lParam, item == "/READYTOPRINT");
                        });
}

// ---- frame ----

CChildFrame::CChildFrame(QWidget* parent) : QWidget(parent) {}

// With a view the editor window is moved at once; with null the rectangle is only recorded for the
// first activation. The size comes from onResized(): at (100, 50) with a reported size of 800 by
// 600 it becomes left 100, top 51, right 898, bottom 649.
void CChildFrame::followEditor(COrvalinView* view) {
    if (view) {
        const QPoint p = view->mapToGlobal(QPoint(0, 0));
        view->link().moveWindow(p.x(), p.y() + 1);
        view->log(format("MoveEditorWindow: left=%d top=%d", p.x(), p.y() + 1));
        return;
    }
    const QPoint p = mapToGlobal(QPoint(0, 0));
    recorded_.left = p.x();
    recorded_.top = p.y() + 1;
    recorded_.right = recorded_.left + width_;
    recorded_.bottom = recorded_.top + height_;
}

void CChildFrame::onMoved() { followEditor(view_); }

void CChildFrame::standAt(const QRect& area) {
    // The first placement always counts as a resize, so a size is reported even when the area
    // equals the widget's present size.
    const bool resized = !placed_ || area.size() != size();
    placed_ = true;
    setGeometry(area);
    if (resized)
        onResized(0, area.width(), area.height());
}

void CChildFrame::onResized(int sizeKind, int width, int height) {
    width -= 2;
    height -= 2;
    // Before a view is attached the size is kept for followEditor() to record; afterwards it goes
    // straight to the editor.
    if (view_) {
        view_->link().resizeWindow(sizeKind, width, height);
        view_->log(format("ReSizeEditorWindow: cx=%d cy=%d", width, height));
    } else {
        width_ = width;
        height_ = height;
    }
}

void CChildFrame::activateFrame(int editorKind) {
    if (editorKind == kMicrosWord)
        show();
}

void CChildFrame::moveEvent(QMoveEvent* e) {
    QWidget::moveEvent(e);
    onMoved();
}

void CChildFrame::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const int kind = isMaximized() ? 2 : isMinimized() ? 1 : 0;
    onResized(kind, e->size().width(), e->size().height());
}

// ---- view ----

COrvalinView::COrvalinView(COrvalinDoc& doc, TDDEClient& client, store::KRVPIO& io,
                           const store::SystemSettings& settings, EditorEvents& events, EditorStarter starter,
                           CChildFrame* frame)
    : QListWidget(frame), doc_(doc), client_(client), io_(io), events_(events), starter_(std::move(starter)),
      link_(client, io, settings), frame_(frame) {
    doc_.view = this;
    if (!doc_.loadLog().empty())
        addItem(QString::fromStdString(doc_.loadLog()));
}

COrvalinView::~COrvalinView() {
    destroyRun();
    if (doc_.view == this)
        doc_.view = nullptr;
}

void COrvalinView::log(const std::string& row) { addItem(QString::fromStdString(row)); }

std::vector<std::string> COrvalinView::logRows() const {
    std::vector<std::string> rows;
    for (int i = 0; i < count(); ++i)
        rows.push_back(item(i)->text().toStdString());
    return rows;
}

bool COrvalinView::initialUpdate() {
    // Null is passed on purpose: the editor is not running yet, so the position is recorded
    // instead of sent.
    if (frame_)
        frame_->followEditor(nullptr);
    // The code is set before the topic is used to open the conversation, because the callbacks
    // find the section again from the topic.
    link_.setCodenum(doc_.openCode);
    client_.addConversation(link_.topic());
    // The run works on its own copy of the options, which releaseNextInSeries() later steps
    // through.
    if (const store::EditRunOptions* o = io_.getEditRunOptions(doc_.openCode))
        options_ = std::make_unique<store::EditRunOptions>(*o);

    switch (doc_.editorKind) {
    case kMicrosWord:
        warn("A section cannot be opened in Word embedded in the editor window on Linux: "
             "choose the external section editor as the default editor.");
        return true;
    case kPrintAppViaOle: printViaShell(); return true;
    case kKrvEdit: break;
    default: return true;
    }
    const int mode = doc_.runMode;
    // An editor that did not start never answers: waiting for it would only
    // keep the section lent out to nobody.
    if (mode != kRunExecFile && mode != kRunPrintOle && !launchEditor())
        return false;
    const char* command = runModeCommand(mode);
    if (!command)
        return true;
    const bool withOptions = mode == kRunEditor || mode == kRunPrint || mode == kRunPrintAll || mode == kRunExportWp;
    // A missing answer is shown in the status line only; the view stays open, unlike after a
    // failed launch.
    if (link_.sendEditorCommand(command, withOptions ? options_.get() : nullptr) == kNoAnswer)
        platform::messageSink().statusString(kEditorNotAnswering);
    return true;
}

bool COrvalinView::launchEditor() {
    if (doc_.editorKind != kKrvEdit)
        return false;
    std::string message;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // An empty starter counts as a failed launch, so the warning appears and initialUpdate()
    // returns false.
    const bool ok = starter_ && starter_(doc_.pathName(), message);
    QGuiApplication::restoreOverrideCursor();
    if (!ok)
        warn("Error: " + message);
    return ok;
}

void COrvalinView::printViaShell() {
    if (doc_.editorKind != kPrintAppViaOle)
        return;
    warn("Error: Printing a section through the print command of another program is not available on Linux.");
}

void COrvalinView::activateFrame() {
    // The recorded rectangle is applied at most once; later moves and resizes reach the editor
    // through the frame.
    if (doc_.editorKind != kKrvEdit || firstActivationDone_)
        return;
    if (frame_ && doc_.runMode == kRunEditor) {
        const CChildFrame::Rect r = frame_->recorded();
        link_.resizeWindow(0, r.right - r.left, r.bottom - r.top);
        log(format("ReSizeEditorWindow: cx=%d cy=%d", r.right - r.left, r.bottom - r.top));
        // The offsets are added to the recorded corner: left 100 and top 51 place the window at
        // 104, 74.
        link_.moveWindow(r.left + 4, r.top + 23);
        log(format("MoveEditorWindow: left=%d top=%d", r.left + 4, r.top + 23));
    }
    firstActivationDone_ = 1;
}

void COrvalinView::focusGained() {
    if (doc_.editorKind != kKrvEdit)
        return;
    log("ACTIVE Editor");
    if (doc_.runMode == kRunEditor)
        link_.setWindowActive(1);
}

void COrvalinView::focusLost() {
    if (doc_.editorKind != kKrvEdit)
        return;
    log("INACTIVE Editor");
    // Inactive is sent in every run mode, whereas focusGained() sends active only for kRunEditor.
    link_.setWindowActive(0);
}

void COrvalinView::focusInEvent(QFocusEvent* e) {
    QListWidget::focusInEvent(e);
    focusGained();
}

void COrvalinView::focusOutEvent(QFocusEvent* e) {
    QListWidget::focusOutEvent(e);
    focusLost();
}

void COrvalinView::updateFromDocument() {
    if (frame_)
        frame_->followEditor(this);
}

// The reported code is ignored; the position alone picks the next section. With two codes,
// successive calls send the layout of the first and release 1, send the second and release 2, then
// release 0.
int COrvalinView::releaseNextInSeries(uint16_t) {
    // Whatever the editor reports, the release never reads past the series:
    // once every section has gone out, the series is ended.
    if (!options_ || seriesPosition_ < 0 || static_cast<size_t>(seriesPosition_) >= options_->seriesCodes.size())
        return link_.releaseDocument(0);
    const uint16_t code = options_->seriesCodes[static_cast<size_t>(seriesPosition_)];
    link_.sendPageLayout(code);
    ++seriesPosition_;
    return link_.releaseDocument(seriesPosition_);
}

// Ends the run once, however often it is called; the destructor calls it while the document still
// points to this view.
void COrvalinView::destroyRun() {
    if (destroyed_)
        return;
    destroyed_ = true;
    const bool external = doc_.editorKind == kKrvEdit;
    events_.editorViewDestroyed(doc_.openCode);
    if (external)
        link_.endSession();
    client_.removeConversation(link_.topic());
    link_.clearFlags();
    if (external) {
        // A report the editor sent while it was shut down (a last save) is
        // stored before the end of the run discards what is left.
        client_.deliverPending();
        // Both values are read after the pending reports are delivered, so a last save can still
        // turn 5 into 2 and move the latest code.
        events_.editorClosed(doc_.stored ? 2 : 5, doc_.latestCode);
    }
}

}  // namespace orvalin::workspace
