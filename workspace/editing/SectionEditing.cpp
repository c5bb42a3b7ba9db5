// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/editing/SectionEditing.h"

#include "platform/MessageSink.h"
#include "platform/NumberedStrings.h"
#include "store/files/FileUtilities.h"
#include "store/projectfile/KRVPIO.h"
#include "store/projectfile/ProjectRecords.h"
#include "store/settings/SYSIO.h"
#include "store/projectfile/SectionFormats.h"
#include "store/projectfile/TransactionRecord.h"
#include "workspace/editing/COrvalinDoc.h"
#include "workspace/editing/DesktopAssociation.h"
#include "workspace/external/ExternalSections.h"
#include "workspace/editing/EditIndexFile.h"
#include "workspace/editing/EditorResults.h"
#include "workspace/editing/TDDEClient.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace orvalin::workspace {

using store::kRoleOwnData;
using store::kTypeStructured;

namespace {

constexpr int kStateExternalFile = 7;
constexpr int kInstallerProject = 6;

constexpr uint16_t kFilterMaster = 14;

// The data path of a section that holds its own data, made usable: 0, or
// -59 when the stored path leads out of the private temporary folder.
int ownDataPath(std::string& path) {
    // path is replaced only on success, by the translated path that then goes into the index line.
    const std::optional<std::string> usable = ownDataFilePath(path);
    if (!usable)
        return platform::kFileBadArgument;
    path = *usable;
    return 0;
}

}  // namespace

// Members are destroyed in reverse order, so the frame and its child view go before the document
// that the view was built on. Keep doc declared first.
struct SectionEditing::Run {
    std::unique_ptr<COrvalinDoc> doc;
    std::unique_ptr<CChildFrame> frame;
    COrvalinView* view = nullptr;  // a child of the frame
    // Set once closeEditor has begun, so that a close arriving during the teardown returns at
    // once.
    bool closing = false;
};

SectionEditing::SectionEditing(const Setup& setup, QObject* parent) : QObject(parent), s_(setup) {
    if (!s_.starter)
        s_.starter = startAssociatedProgram;
}

SectionEditing::~SectionEditing() {
    // Runs go through closeEditor instead of just being destroyed with the vector, because it also
    // delivers the editor's last notifications and clears the store's document marks.
    while (!runs_.empty())
        closeEditor(runs_.back()->doc.get());
}


// ---- opening ----

int SectionEditing::openSection(uint16_t code, int runMode, int language) {
    // The refusals are checked first, then files of an outside type, then the filter step of
    // structured sections, and last the editor run itself. The early exits free the section's run
    // options, so that they cannot carry over into a later opening. The result 1 does not prove
    // that an editor is running: a section that is already out and a declined filter choice return
    // it too.
    store::KRVPIO& io = s_.io;
    const int image = s_.rows.rowImage(code);
    // A section whose edit could not be stored stays out with no editor: it
    // opens again on its kept work file, so that the edit can be stored.
    const bool resumeKept = io.isWorkKept(code) && !findDocument(code) && !documentOf(code);
    if ((image == kImageOut || image == kImageSavedOut) && !resumeKept) {
        platform::messageSink().statusString(kStatusAlreadyOpen);
        io.freeEditRunOptions(code);
        return 1;
    }
    const store::SectionEntry e = io.sectionEntry(code);
    // A stamped entry is refused unless its state is the temporary-contents one.
    if (e.isStamped() && e.descriptor.state != store::kStateTemporaryContents) {
        platform::messageSink().statusString(kStatusEarlierVersion);
        io.freeEditRunOptions(code);
        return 0;
    }
    // All three bits are needed: 0x20 in the flags, and 0x10 in both optionSet and optionValue. A
    // value bit without its set bit does not count.
    if (e.descriptor.state == kStateExternalFile &&
        !((e.descriptor.flags & 0x20) && (e.descriptor.optionSet & 0x10) && (e.descriptor.optionValue & 0x10))) {
        platform::messageSink().statusString(kStatusExternalNotOpened);
        io.freeEditRunOptions(code);
        return 0;
    }
    if (e.descriptor.state == kStateExternalFile) {
        // A file of its own type: the desktop's program for it opens (or
        // prints) it, and nothing is lent out.
        io.freeEditRunOptions(code);
        const bool print = runMode == kRunPrint || runMode == kRunPrintAll || runMode == kRunPrintOle;
        return openExternalSection(io, code, print) == 0 ? 1 : 0;
    }
    const int slot = store::decodeCodenum(code).slot;
    const store::ProjectHeader* header = io.isValidSlot(slot) ? io.slot(slot).header.get() : nullptr;
    // 1 asks for French and 2 follows the project header; any other value, or 2 without a header,
    // gives English.
    bool french = language == 1 || (language == 2 && header && header->language != 0);
    if (e.descriptor.type == kTypeStructured) {
        if (header && header->kind == kInstallerProject) {
            warnId(232);
            io.freeEditRunOptions(code);
            return 0;
        }
        const store::EditRunOptions* o = io.getEditRunOptions(code);
        // Options that already name a structured section skip the filter choice and open the code
        // as it is.
        if (!(o && o->structuredSection)) {
            // On success code may now be that of a freshly spawned revision, and everything below
            // works on that one. The entry e read above still describes the original.
            if (!spawnFilteredSection(code, french)) {
                io.freeEditRunOptions(code);
                return 1;
            }
            s_.rows.refresh();
        }
    }
    // Counted before the attempt, so a failed run uses up its number as well. The number becomes
    // part of the index file's name.
    if (runMode == kRunExecFile)
        ++execFileCount;
    if (createEditDocument(code, runMode, french, realProject, execFileCount) != 0)
        return 0;
    // Only these two modes leave a run open. The others were closed again inside
    // createEditDocument, so their rows must not show the section as out.
    if (runMode == kRunEditor || runMode == kRunExecFile)
        s_.rows.setRowImage(code, kImageOut);
    return 1;
}

// 1 means go on, with code replaced by the spawned revision where one was made; 0 means stop,
// whether through a failed check, a cancelled choice or a failed spawn.
int SectionEditing::spawnFilteredSection(uint16_t& code, bool french) {
    store::KRVPIO& io = s_.io;
    if (io.checkSectionRecord(code, french) != 0)
        return 0;
    const int choice = s_.rows.chooseFilter(code);
    if (choice < 0)
        return 0;
    // The dialog's choice is not the store's filter value: choice 1 becomes 4, choice 2 stays 2,
    // and anything else becomes 0.
    const int filter = choice == 2 ? 2 : choice == 1 ? 4 : 0;
    if (s_.settings.DefaultProjectEditor == kMicrosWord)
        return 1;
    if (s_.settings.DefaultProjectEditor != kKrvEdit)
        return 0;
    // 1 when the number is not expanded, 3 when it is expanded with width adjustment, 2 when
    // expanded without. createEditDocument derives the same value for its check-out, so change
    // both together.
    const int numberFormat =
        !s_.settings.HeaderSectionNumberFormatExpanded ? 1 : s_.settings.HeaderSectionNumberWidthAdjust ? 3 : 2;
    uint16_t fresh = store::kNoSection;
    const int rc =
        labelledStoreCall(io, kFilterMaster, [&] { return io.spawnSection(code, &fresh, numberFormat, filter, french); });
    if (rc == 0) {
        // A failed auto-save warns by itself and does not stop the opening, since the revision
        // already exists in the store.
        autoSaveSection(fresh, "the spawned section");
        code = fresh;
        return 1;
    }
    if (rc == store::kGroupsFull)
        warnId(213);
    return 0;
}

// Finds or checks out the data, writes the index file that names it, then builds document, frame
// and view and starts the run. Each stage runs only if rc is still 0, and a later failure undoes
// the check-out made here. Returns 0 or the failing stage's code.
int SectionEditing::createEditDocument(uint16_t code, int runMode, bool french, bool isRealProject,
                                       int& execCount) {
    store::KRVPIO& io = s_.io;
    const store::SectionEntry e = io.sectionEntry(code);
    // The extension follows the language of the interface, not that of the section.
    const std::string ext = s_.interfaceFrench ? ".spe" : ".spd";
    int editor = s_.settings.DefaultProjectEditor;
    std::string data;
    int64_t number = 0;
    int rc = 0;
    // True only if this call lent the section out. Reopening kept work leaves it false, so the
    // failure paths below never discard an edit that could not be stored earlier.
    bool checkedOut = false;
    std::optional<std::string> indexPath;

    // The order of the tests matters: own data and external types are settled before the default
    // editor is looked at, and kept work comes before a new check-out, which would not open the
    // kept file.
    if (e.descriptor.role == kRoleOwnData) {
        rc = io.readLinkedProjectPath(code, data);
        if (rc == 0)
            rc = ownDataPath(data);
    } else if (e.descriptor.type == store::kTypeExternal) {
        // Such a section goes to the program of its own file type through
        // that program's print command, which Linux desktops do not offer.
        warn("An external file section cannot be printed through the print command of its own program on "
             "Linux; export it and print it from that program.");
        rc = kNoSuchEditor;
    } else if (editor == kKrvEdit && io.isWorkKept(code)) {
        data = *io.getSectionWorkData(code);
    } else if (editor == kKrvEdit) {
        const int numberFormat =
            !s_.settings.HeaderSectionNumberFormatExpanded ? 1 : s_.settings.HeaderSectionNumberWidthAdjust ? 3 : 2;
        rc = io.checkOutSection(code, data, french, numberFormat);
        checkedOut = rc == 0;
    } else if (editor == kMicrosWord) {
        warn("Word cannot be embedded in the editor window on Linux: choose the external section editor as the "
             "default editor to edit this section.");
        rc = kNoSuchEditor;
    } else {
        rc = kNoSuchEditor;
    }
    if (rc != 0) {
        warn(format("KRVPView: Unable to create temporary data file for editing, rc=%d.", rc));
    } else {
        // For the third such run this gives "ZURExec3", for other modes plain "ZUR".
        const std::string prefix = runMode == kRunExecFile ? "ZURExec" + std::to_string(execCount) : "ZUR";
        indexPath = store::makeTempFileName(prefix, ext);
        std::optional<std::string> line = formatIndexLine(code, editor, runMode, french, number, data);
        int err = 0;
        if (indexPath && line) {
            if (FILE* f = std::fopen(indexPath->c_str(), "wb")) {
                // errno can still be 0 after a short write; EIO makes sure that err is set and the
                // failure is noticed.
                if (std::fwrite(line->data(), 1, line->size(), f) != line->size())
                    err = errno ? errno : EIO;
                // Buffered bytes may reach the disk only on closing, so a full disk can show up
                // here first. An earlier error is kept as the one to report.
                if (std::fclose(f) != 0 && !err)
                    err = errno;
            } else {
                err = errno;
            }
            ::chmod(indexPath->c_str(), S_IRUSR);
        } else {
            // With a path in hand, the missing part is the line, which formatIndexLine refuses for
            // a line break, a NUL or an overlong path.
            err = indexPath ? EINVAL : (errno ? errno : ENOENT);
        }
        if (err) {
            char buf[512];
            std::snprintf(buf, sizeof buf,
                          "KRVPView: Unable to create temporary index file for editing, msg='%s', rc=%d.",
                          std::strerror(err), err);
            warn(buf);
            // The file may be read-only and half written by now; it is removed so that no unusable
            // index file stays behind.
            if (indexPath) {
                ::chmod(indexPath->c_str(), S_IRUSR | S_IWUSR);
                ::unlink(indexPath->c_str());
            }
            rc = kIndexFileNotWritten;
        }
    }

    if (rc == 0) {
        store::EditRunOptions* o = io.getEditRunOptions(code);
        // Creates the options on first use, so a section for which none of the settings below
        // apply gets no options object. Ownership goes to the store, hence the pointer is fetched
        // again.
        auto options = [&]() -> store::EditRunOptions& {
            if (!o) {
                io.setEditRunOptions(code, std::make_unique<store::EditRunOptions>());
                o = io.getEditRunOptions(code);
            }
            return *o;
        };
        if (!isRealProject)
            options().suppressRepaginate = 1;
        if (s_.settings.SuppressAutoFormatOnOpenAndPrint)
            options().suppressReformat = 1;
        // Either setting writes both fields, so that the run gets the pair as the settings have
        // it.
        if (s_.settings.DefaultPrintAlignCSCArticleTitles || s_.settings.PrintAlignCSCPartName) {
            options().alignCscPartName = s_.settings.PrintAlignCSCPartName;
            options().alignCscArticleTitle = s_.settings.DefaultPrintAlignCSCArticleTitles;
        }

        auto run = std::make_unique<Run>();
        run->doc = std::make_unique<COrvalinDoc>(*indexPath);
        run->frame = std::make_unique<CChildFrame>();
        run->view = new COrvalinView(*run->doc, s_.client, io, s_.settings, s_.events, s_.starter, run->frame.get());
        // The frame takes its place before it has a view, so that it records
        // the rectangle the editor window is first given.
        run->frame->standAt(editorArea());
        run->frame->setView(run->view);
        run->view->link().setWaitSteps(connectStepMs_, printUnitMs_);
        COrvalinDoc* doc = run->doc.get();
        // A document asking to be closed comes back to closeEditor, which owns the teardown; it
        // must not be deleted directly.
        doc->closer = [this](COrvalinDoc* d) { closeEditor(d); };
        // This mark is what documentOf and markedEditorDocument look up; closeEditor clears it
        // again.
        if (const store::EntryAt r = store::entryAt(io, code))
            r.state->editorDocument[r.index] = doc;
        const int slot = store::decodeCodenum(code).slot;
        doc->title = io.getSectionNumberText(code) + " of Project " +
                     (io.isValidSlot(slot) ? io.slot(slot).path.value_or("") : std::string());
        // The run must be in the list before the view starts, because closeEditor ignores
        // documents it cannot find there, and the start may already lead to a close.
        runs_.push_back(std::move(run));
        // Turns null if the run is closed while initialUpdate is still working. The view is gone
        // as well then, so it may be used below only while guard holds.
        QPointer<COrvalinDoc> guard(doc);
        COrvalinView* view = runs_.back()->view;
        const bool started = view->initialUpdate();
        // Modes other than editing and exec-file are finished when initialUpdate returns, so their
        // run closes right here, as does one that failed to start.
        if ((!started || (runMode != kRunEditor && runMode != kRunExecFile)) && guard)
            closeEditor(guard);
        else if (guard)
            view->activateFrame();  // the editor window takes the frame's place
        if (!started) {
            // Whatever the close reported, the section is not left lent out to an editor that never came.
            if (checkedOut && io.getSectionWorkData(code))
                io.discardSection(code);
            rc = kEditorNotStarted;
        }
    } else if (checkedOut) {
        // The section was lent out but its index file could not be written, so no editor will ever
        // bring it back.
        io.discardSection(code);
    }
    (void)execCount;
    // The workPart1 entry of own data is dropped after success and failure alike, once the run has
    // been started with its path.
    if (e.descriptor.role == kRoleOwnData)
        if (const store::EntryAt r = store::entryAt(io, code))
            r.state->workPart1[r.index].reset();
    io.freeEditRunOptions(code);
    return rc;
}

// ---- documents ----

SectionEditing::Run* SectionEditing::runOf(const COrvalinDoc* doc) const {
    // Compares addresses only. A null or unknown document gives null, which the callers use as the
    // test for a run that still exists.
    for (const auto& r : runs_)
        if (r->doc.get() == doc)
            return r.get();
    return nullptr;
}

// Goes by the store's mark, but returns the document only if this object runs it. findDocument
// goes by the documents' own codes instead and needs no mark.
COrvalinDoc* SectionEditing::documentOf(uint16_t code) const {
    const store::EntryAt r = store::entryAt(s_.io, code);
    if (!r)
        return nullptr;
    auto* doc = dynamic_cast<COrvalinDoc*>(r.state->editorDocument[r.index]);
    return runOf(doc) ? doc : nullptr;
}

COrvalinDoc* SectionEditing::findDocument(uint16_t code) const {
    // After a save both the code opened and the newest one lead to the document; the revisions in
    // between do not.
    for (const auto& r : runs_)
        if (r->doc->openCode == code || r->doc->latestCode == code)
            return r->doc.get();
    return nullptr;
}

const std::vector<COrvalinDoc*> SectionEditing::documents() const {
    std::vector<COrvalinDoc*> out;
    for (const auto& r : runs_)
        out.push_back(r->doc.get());
    return out;
}

// Takes one run down in a fixed order: pending notifications, the view's end, the store's marks,
// the list entry, then the objects. Calling it for a document without a run does nothing, so a
// second request after the close has no effect.
void SectionEditing::closeEditor(COrvalinDoc* doc) {
    if (!runOf(doc))
        return;
    // Never pull a run away while the conversation waits for an answer: the
    // close comes back once the wait is over.
    if (s_.client.waiting()) {
        // The document may be gone before the queued call runs; guard is null then and the call
        // does nothing.
        QPointer<COrvalinDoc> guard(doc);
        QMetaObject::invokeMethod(
            this,
            [this, guard] {
                if (guard)
                    closeEditor(guard);
            },
            Qt::QueuedConnection);
        return;
    }
    Run* run = runOf(doc);
    if (run->closing)
        return;
    run->closing = true;
    // What the editor said while the run's command waited (a save and exit
    // during a batch command) reaches the store before the close discards
    // the work file. Delivering it may close the run itself: the flag above
    // keeps that from happening twice.
    s_.client.deliverPending();
    if (run->view)
        run->view->destroyRun();
    // The main window forgets the mark on the view's report; no mark may
    // outlive the document whatever it did.
    for (uint16_t code : {doc->openCode, doc->latestCode, doc->firstSaveCode})
        if (const store::EntryAt e = store::entryAt(s_.io, code); e && e.state->editorDocument[e.index] == doc)
            e.state->editorDocument[e.index] = nullptr;
    // The run is looked up afresh, because the calls above can open or close other runs and so
    // move entries of the vector.
    for (auto it = runs_.begin(); it != runs_.end(); ++it) {
        if ((*it)->doc.get() != doc)
            continue;
        // Taken out of the list before anything is destroyed, so that code running during the
        // destruction no longer finds this run.
        std::unique_ptr<Run> run = std::move(*it);
        runs_.erase(it);
        // The frame takes its child view along and must go first, since the view was built on a
        // reference to the document.
        run->frame.reset();
        run->doc.reset();
        return;
    }
}

// ---- a project made around one section file ----

uint16_t SectionEditing::firstCurrentSection(int slot) {
    store::SectionQuery q;
    store::initSectionQuery(q);
    store::addSectionQueryCriterion(q, store::kAnyType, store::kAnyState, store::kAnyFlags, false);  // role 0
    return s_.io.firstSection(slot, true, q);
}

// Resets marks only, never data: those of the header and of group 1. Changes in other groups would
// stay marked.
void SectionEditing::clearChangeMarks(int slot) {
    store::ProjectSlot& ps = s_.io.slot(slot);
    ps.headerDirty = 0;
    if (store::SectionGroupState* g = s_.io.groupState(slot, 1)) {
        g->groupDirty = 0;
        g->entryDirty.fill(0);
        g->nextLinkDirty = 0;
        g->countDirty = 0;
    }
}

void SectionEditing::writeBackSectionFile(uint16_t code) { writeBackProject(store::decodeCodenum(code).slot); }

// Replaces the section file on disk with the project's current revision. Returns 0 when there is
// nothing to write, otherwise the result of the step that decided.
int SectionEditing::writeBackProject(int slot) {
    if (!s_.io.isValidSlot(slot))
        return 0;
    const uint16_t code = firstCurrentSection(slot);
    // kNoSection is tested as a bit mask, not for equality.
    if (code & store::kNoSection)
        return 0;
    // The low six bits hold the entry counted from 0, so 0 is the first entry. The file on disk
    // already matches it, and only the change marks need clearing.
    if ((code & 63) == 0) {
        // Still the file as added: never saved from the editor.
        if (s_.io.getModifiedState(slot) != 0) {
            s_.rows.clearModified();
            clearChangeMarks(slot);
        }
        return 0;
    }
    std::string source;
    // Returns before any mark is cleared, so the project still counts as modified.
    if (const int rc = s_.io.readLinkedProjectPath(code, source); rc != 0)
        return rc;
    // For "/work/spec/0123.mas" this gives folder "/work/spec", name "0123", extension ".mas" and
    // base "/work/spec/0123". A bare file name uses the folder ".". Only the last dot splits, so
    // "a.b.doc" has the name "a.b".
    const size_t slash = source.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : source.substr(0, slash);
    const std::string file = slash == std::string::npos ? source : source.substr(slash + 1);
    const size_t dot = file.find_last_of('.');
    const std::string name = dot == std::string::npos ? file : file.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : file.substr(dot);
    const std::string base = folder + "/" + name;
    // A .mas source stays where it is, and only a .doc of the same name is cleared away. Any other
    // source is renamed to .bak in place of an older backup, which both keeps the previous text
    // and frees its name before the export.
    if (ext == ".mas") {
        if (store::fileExists(base + ".doc"))
            store::removeFile(base + ".doc");
    } else {
        if (store::fileExists(base + ".bak"))
            store::removeFile(base + ".bak");
        if (store::fileExists(source))
            store::renameFile(source, base + ".bak");
    }
    std::string written;
    store::ExportNames used;
    const int rc = s_.io.exportSection(code, written, folder, nullptr, true, 0, false, &used);
    if (rc != 0) {
        std::string text = platform::numberedStrings().text(155);
        const std::string what = rc == store::kExportTargetExists ? "File already exists" : std::to_string(rc);
        // Each mark is replaced once, and %1 goes first. Its value is a fixed phrase or a number,
        // so it cannot bring in a %2 of its own.
        for (auto [mark, value] : {std::pair<std::string, std::string>{"%1", what}, {"%2", folder}})
            if (size_t at = text.find(mark); at != std::string::npos)
                text.replace(at, 2, value);
        platform::messageSink().messageBox({text, "", platform::MsgButtons::Ok, platform::MsgIcon::None});
    } else {
        // The written file gets the revision's own time; -1 means that the descriptor has none,
        // and the file then keeps the time of writing.
        const std::time_t t = store::descriptorTime(s_.io.sectionEntry(code).descriptor);
        if (t != -1)
            store::setFileTime(written, t);
    }
    s_.rows.clearModified();
    clearChangeMarks(slot);
    return rc;
}

void SectionEditing::updateEditorViews() {
    const QRect area = editorArea();
    for (const auto& r : runs_) {
        if (!r->view)
            continue;
        // The frame moves first, so that the view's update works from the new place.
        r->frame->standAt(area);
        r->view->updateFromDocument();
    }
}

QRect SectionEditing::editorArea() const {
    // The caller's area wins, then the primary screen's usable part; without a screen a fixed 800
    // by 600 keeps the rectangle from being empty.
    if (s_.editorArea)
        return s_.editorArea();
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
}

// ---- results ----

void SectionEditing::onEditorCommand(int command, uint16_t code, EditorDocumentLink* doc, uint32_t value) {
    // A failed or unknown command stops here, with the rows and links left as they were. A link of
    // another type casts to null, and the document is then looked up by code.
    if (applyEditorCommand(command, code, dynamic_cast<COrvalinDoc*>(doc), value) != 0)
        return;
    const int slot = store::decodeCodenum(code).slot;
    if (!s_.io.isValidSlot(slot))
        return;
    // Asked after the command, because an auto-saving project may have stored its changes by now.
    if (s_.io.getModifiedState(slot) != 0)
        s_.rows.markModified();
    // The links are rebuilt before the refresh, since a save may have added a revision that the
    // rows must show.
    s_.io.rebuildSectionLinks(slot);
    s_.rows.refresh();
}

int SectionEditing::autoSaveSection(uint16_t code, const std::string& description) {
    return workspace::autoSaveSection(s_.io, code, description);
}

void SectionEditing::setSectionWidth(uint16_t newCode, int width, bool ownWidth, int oldWidth) {
    workspace::setSectionWidth(s_.io, newCode, width, ownWidth, oldWidth);
}

int SectionEditing::applyEditorCommand(int command, uint16_t code, COrvalinDoc* doc, uint32_t value) {
    // A missing document is first looked for among this object's own runs; the shared function
    // falls back to the store's mark only after that, and only for a save.
    return workspace::applyEditorCommand(s_.io, command, code, doc ? doc : documentOf(code), value);
}

}  // namespace orvalin::workspace
