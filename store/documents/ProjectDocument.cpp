// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/documents/ProjectDocument.h"

#include "platform/BinaryFile.h"
#include "platform/NumberedStrings.h"
#include "store/files/FileUtilities.h"
#include "store/projectfile/KRVPIO.h"
#include "store/settings/ProjectDefaultsSlots.h"
#include "store/settings/SYSIO.h"
#include "store/projectfile/TransactionRecord.h"

#include <strings.h>
#include <unistd.h>

namespace orvalin::store {

namespace {

const char* const kCaption = "KRV-Edit Professional";
const char* const kTooManyProjects = "ERROR: Too many projects open (maximum is 8).";
// The transaction that labels the import of an old-format project.
constexpr uint16_t kImportPlusPrjKind = 29;
constexpr int16_t kImportPhase = 3;

platform::MsgAnswer show(const std::string& text, platform::MsgIcon icon = platform::MsgIcon::Warning,
                         platform::MsgButtons buttons = platform::MsgButtons::Ok) {
    return platform::messageSink().messageBox({text, kCaption, buttons, icon});
}

std::string withCode(const char* text, int rc) { return std::string(text) + std::to_string(rc) + "."; }

bool endsWithNoCase(const std::string& s, const char* suffix) {
    const size_t n = std::char_traits<char>::length(suffix);
    return s.size() >= n && ::strcasecmp(s.c_str() + s.size() - n, suffix) == 0;
}

std::string fileNameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a save under a new name writes: the chosen name with ".spp" in
// place of its extension, as the store names it.
std::string sppPathFor(const std::string& chosen) {
    const auto slash = chosen.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : chosen.substr(0, slash + 1);
    std::string name = fileNameOf(chosen);
    if (const auto dot = name.find_last_of('.'); dot != std::string::npos && dot > 0)
        name.resize(dot);
    return folder + name + ".spp";
}

// The folder part of path with its trailing "/" ("" when it has none).
std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A message about one file names it on a line of its own after the message.
std::string naming(const std::string& text, const std::string& path) { return text + "\n" + path; }

// Whether the file begins as a project file does (the header's tag), so that
// one that cannot be opened is told apart from one that is no project at all.
bool beginsAsProject(const std::string& path) {
    platform::BinaryFile file;
    uint8_t tag[4] = {};
    return file.open(path, platform::BinaryFile::Mode::Read) == 0 && file.readAt(0, tag, sizeof tag) == 0 &&
           hasHeaderTag(tag);
}

}  // namespace

ProjectDocument::ProjectDocument(KRVPIO& io, SYSIO& settings, ProjectDocumentHost& host, int kind)
    : io_(io), settings_(settings), host_(host), kind_(kind) {}

ProjectDocument::~ProjectDocument() = default;

const char* ProjectDocument::prefix() const {
    return kind_ == kOldProjectKind ? "Create KRV-2 Project: " : "KRV-3 Project: ";
}

bool ProjectDocument::report(int rc, const char* text) {
    lastResult_ = rc;
    failed_ = rc != 0;
    if (rc != 0)
        show(withCode(text, rc));
    return rc == 0;
}

bool ProjectDocument::writable() const {
    // acceptsChanges: not opened for reading only, and not marked read-only
    // unless saving is forced.
    return io_.acceptsChanges(slot_);
}

bool ProjectDocument::canSave() const { return slot_ != 0 && io_.isValidSlot(slot_) && io_.getModifiedState(slot_) != 0; }

// ---- new -------------------------------------------------------------------

bool ProjectDocument::onNewDocument() {
    if (kind_ == kOldProjectKind)
        return false;
    const SystemSettings& s = settings_.settings();
    int slot = 0;
    const int rc = io_.createProject(kProjectKind, &slot, s.DefaultNewProjectLanguage == 1,
                                     s.DefaultNewProjectHeaderLayout, s.HeaderSectionNumberWidthAdjust != 0,
                                     nullptr, true);
    lastResult_ = rc;
    failed_ = rc != 0;
    if (rc == kNoFreeSlot) {
        show(kTooManyProjects);
        return false;
    }
    if (rc != 0) {
        show(withCode("KRV-3 Project: Unable to open a new project; error=", rc));
        return false;
    }
    slot_ = slot;
    applyNewProjectDefaults();
    if (title_.empty())
        title_ = io_.slot(slot_).header->titleText();
    return true;
}

void ProjectDocument::applyNewProjectDefaults() {
    switch (settings_.settings().OpenProjectWithSavedProperties) {
    case 1: applyRegistryProjectDefaults(io_, slot_, settings_.profile()); break;
    case 2: applyDatabaseProjectDefaults(io_, slot_, settings_.defaultsSource()); break;
    default: break;  // createProject gave the built-in header
    }
}

// ---- open ------------------------------------------------------------------

bool ProjectDocument::onOpenDocument(const std::string& path) {
    if (kind_ == kOldProjectKind) {
        // A new project receives the old one; it is always saved under a new name.
        const SystemSettings& s = settings_.settings();
        int slot = 0;
        int rc = io_.createProject(kProjectKind, &slot, s.DefaultNewProjectLanguage == 1,
                                   s.DefaultNewProjectHeaderLayout, false, nullptr, true);
        if (!report(rc, "Create KRV-2 Project: Unable to initialise a new project; error="))
            return false;
        slot_ = slot;
        TransactionRecord* record = io_.transactionRecord();
        const bool labelled = record && record->open(kImportPlusPrjKind, kImportPhase);
        rc = importer_ ? importer_->importOldProject(io_, slot_, path) : kNotAvailable;
        if (labelled)
            record->endTransaction(kImportPlusPrjKind);
        lastResult_ = rc;
        failed_ = rc != 0;
        if (rc == kNotAvailable) {
            show(naming("Create KRV-2 Project: Old-format projects (\".prj\") cannot be imported by this version "
                        "of the program.\n" +
                            withCode("Unable to import old project; error=", rc),
                        path));
        } else if (rc != 0) {
            show(naming(withCode("Create KRV-2 Project: Unable to import old project; error=", rc), path));
        }
        if (rc != 0) {
            io_.discardProject(slot_);
            slot_ = 0;
            return false;
        }
        title_ = io_.slot(slot_).header->titleText();
        path_.clear();
        modified_ = true;
        return true;
    }

    int slot = 0;
    int rc = io_.openProject(path, 3, &slot);
    lastResult_ = rc;
    failed_ = rc != 0 && rc != kOpenedReadOnly;
    switch (rc) {
    case kNewerVersion:
        show(naming("ERROR:\tUnable to open this project file as it was created in a newer version of KRV-Edit.\n"
                    "\tPlease upgrade your version of KRV-Edit and try again.",
                    path));
        return false;
    case kNoFreeSlot: show(kTooManyProjects); return false;
    case kOpenedReadOnly:
        show(naming("KRV-3 Project: Project file is on a read-only drive; edits will be discarded.", path));
        [[fallthrough]];
    case 0: break;
    case kShortRead:
    case kBadRecordTag:
        if (!beginsAsProject(path)) {
            show(naming(withCode("KRV-3 Project: The file is not a project; error=", rc), path));
            return false;
        }
        [[fallthrough]];
    default:
        show(naming(withCode("KRV-3 Project: Unable to initialise an old project; error=", rc), path));
        return false;
    }
    slot_ = slot;
    path_ = path;
    title_ = fileNameOf(path);
    rc = io_.loadProject(slot_);
    lastResult_ = rc;
    if (rc == kGroupChainDamaged) {
        keepReadOnly();
        show(naming("KRV-3 Project: Errors were detected while reading section data; the latest edits may be "
                    "unavailable.\nThe project is opened read-only: save it under a new name to keep what was "
                    "read.",
                    path));
        return true;
    }
    if (rc != 0) {
        failed_ = true;
        show(naming(withCode("KRV-3 Project: Unable to load old project data; error=", rc), path));
        // The store frees the slot on most load errors; a slot it kept must not stay taken.
        if (io_.isValidSlot(slot_))
            io_.discardProject(slot_);
        slot_ = 0;
        return false;
    }
    host_.openLinkedProjects(slot_);
    return true;
}

void ProjectDocument::keepReadOnly() {
    // Committing a project read with damage would write what could not be
    // read out of the user's file for good: it is kept as a read-only one
    // is, and only a save under a new name writes what was read.
    ProjectSlot& sl = io_.slot(slot_);
    sl.openMode = 1;
    sl.header->readOnly = 1;
    sl.saveEvenIfReadOnly = 0;
    damaged_ = true;
}

bool ProjectDocument::nothingRead() const {
    return damaged_ && (slot_ == 0 || !io_.isValidSlot(slot_) || io_.countSections(slot_) == 0);
}

// ---- save ------------------------------------------------------------------

bool ProjectDocument::serializeStore(const std::string& path) {
    int newSlot = 0;
    const int rc = io_.saveProjectAs(slot_, path, &newSlot, io_.slot(slot_).header->kind, nullptr);
    lastResult_ = rc;
    failed_ = rc != 0;
    if (rc != 0) {
        std::string text = std::string(prefix()) + "Unable to save the new project; error=";
        if (rc == kTargetIsSource)
            text = std::string(prefix()) + "The new name is this project's own file; use Save instead.\n" +
                   "Unable to save the new project; error=";
        show(text + std::to_string(rc) + ".");
        return false;
    }
    io_.releaseLinkedProjects(newSlot);
    io_.closeProject(newSlot);
    slot_ = 0;
    if (kind_ != kOldProjectKind)
        savedUnderNewName_ = true;
    return true;
}

bool ProjectDocument::onSaveDocument(const std::string& path) {
    if (slot_ == 0 || !io_.isValidSlot(slot_))
        return false;
    bool ok = true;
    // 2. A path other than the slot's (byte for byte) is a save under a new name.
    if (path != io_.slot(slot_).path.value_or(""))
        ok = serializeStore(path);
    // 3. No save-as took place (or it failed): commit in place.
    if (slot_ != 0) {
        if (writable()) {
            const int rc = io_.commitProject(slot_);
            if (rc != 0) {
                // The store keeps the project open with its edits; so does the document.
                report(rc, "KRV-3 Project: Unable to save an old project; error=");
                ok = false;
            } else {
                io_.slot(slot_).saveEvenIfReadOnly = 0;
            }
        } else {
            show("Project is read-only; all changes are discarded.\nSaveAs to a new project to make changes.",
                 platform::MsgIcon::Information);
        }
    }
    // 4. A new file was written: open it in place of the old one.
    if (slot_ == 0) {
        int slot = 0;
        int rc = io_.openProject(path, 3, &slot);
        if (rc != 0 && rc != kOpenedReadOnly) {
            report(rc, "KRV-3 Project: Unable to re-open an old project after save; error=");
            return false;
        }
        slot_ = slot;
        rc = io_.loadProject(slot_);
        if (rc == kGroupChainDamaged)
            keepReadOnly();
        if (rc != 0 && rc != kGroupChainDamaged) {
            report(rc, "KRV-3 Project: Unable to re-load an old project after save; error=");
            if (io_.isValidSlot(slot_))
                io_.discardProject(slot_);
            slot_ = 0;
            return false;
        }
        host_.openLinkedProjects(slot_);
        host_.refreshViews(slot_);
    }
    if (ok)
        modified_ = false;
    return ok;
}

bool ProjectDocument::doSave(const std::string& proposed, bool prompt) {
    std::string target = proposed;
    if (!prompt) {
        // A path that is not an existing writable file is asked for.
        prompt = target.empty() || !fileExists(target) || ::access(target.c_str(), W_OK) != 0;
    }
    if (prompt) {
        std::optional<std::string> chosen = host_.promptSavePath(proposed.empty() ? title_ : proposed);
        if (!chosen || chosen->empty())
            return false;
        target = sppPathFor(*chosen);
    }
    if (!onSaveDocument(target))
        return false;
    if (prompt || target != path_) {
        path_ = target;
        title_ = fileNameOf(target);
        host_.savedAs(target);
    }
    return true;
}

bool ProjectDocument::doFileSave() {
    saveRequested_ = true;
    return doSave(path_, false);
}

void ProjectDocument::preparePath() {
    if (path_.empty())
        path_ = folderOf(settings_.settings().SaveFilePath + "x") + title_;
    if (endsWithNoCase(path_, ".prj"))
        path_.resize(path_.size() - 4);
}

void ProjectDocument::rememberSaveFolder() {
    const std::string folder = folderOf(path_);
    if (!folder.empty())
        settings_.settings().SaveFilePath = folder;
}

bool ProjectDocument::fileSave() {
    if (slot_ == 0 || !io_.isValidSlot(slot_))
        return false;
    if (kind_ == kOldProjectKind || io_.slot(slot_).temporary) {
        // Never saved (or an import): always under a new name.
        if (kind_ == kOldProjectKind)
            path_.clear();
        preparePath();
        const bool ok = kind_ == kOldProjectKind ? doSave(path_, true) : doFileSave();
        if (ok)
            rememberSaveFolder();
        return ok;
    }
    if (writable()) {
        const int rc = io_.commitProject(slot_);
        if (rc != 0) {
            report(rc, "KRV-3 Project: Unable to save an old project; error=");
            return false;
        }
        modified_ = false;
        io_.slot(slot_).saveEvenIfReadOnly = 0;
        return true;
    }
    show("Project is read-only; no changes were saved.\nSaveAs to a new project to make changes.",
         platform::MsgIcon::Information);
    return false;
}

bool ProjectDocument::fileSaveAs() {
    if (slot_ == 0 || !io_.isValidSlot(slot_))
        return false;
    if (kind_ == kOldProjectKind)
        path_.clear();
    preparePath();
    const bool ok = doSave(path_, true);
    if (ok)
        rememberSaveFolder();
    return ok;
}

// ---- close -----------------------------------------------------------------

void ProjectDocument::closeEditorWindows() {
    if (slot_ == 0)
        return;
    for (uint16_t code : host_.listedSectionCodes())
        host_.closeSectionEditor(static_cast<uint16_t>(((slot_ - 1) << 12) | (code & 0x0FFF)));
}

bool ProjectDocument::platformSaveModified() {
    if (!modified_)
        return true;
    switch (host_.askSaveChanges(title_)) {
    case platform::MsgAnswer::Cancel: return false;
    case platform::MsgAnswer::Yes:
        if (kind_ == kOldProjectKind) {
            saveRequested_ = true;
            path_.clear();
            preparePath();
            return doSave(path_, true);
        }
        return doFileSave();
    default: return true;
    }
}

bool ProjectDocument::saveModified() {
    closeEditorWindows();
    int m = slot_ != 0 && io_.isValidSlot(slot_) ? io_.getModifiedState(slot_) : 0;
    if (m != 0 && promptOnClose)
        modified_ = true;
    else
        m = 0;
    preparePath();
    savedUnderNewName_ = false;
    saveRequested_ = false;
    bool ok = platformSaveModified();
    if (m != 0) {
        if (!ok)
            return false;
        while (m == 2 && !saveRequested_) {
            const platform::MsgAnswer a =
                show(platform::numberedStrings().text(114), platform::MsgIcon::Question,
                     platform::MsgButtons::AbortRetryIgnore);
            if (a == platform::MsgAnswer::Abort)
                return false;
            if (a != platform::MsgAnswer::Retry)
                break;
            ok = platformSaveModified();
            if (!ok)
                return false;
            // Answering No again asks again.
        }
    }
    if (ok && savedUnderNewName_)
        rememberSaveFolder();
    return ok;
}

bool ProjectDocument::onCloseDocument() {
    if (slot_ != 0 && io_.isValidSlot(slot_)) {
        io_.releaseLinkedProjects(slot_);
        const int rc = io_.discardProject(slot_);
        if (rc != 0) {
            const std::string text = std::string("KRV-3 Project: Unable to discard and close a") +
                                     (kind_ == kOldProjectKind ? "n old" : "") + " project; error=" +
                                     std::to_string(rc) + ".";
            if (show(text, platform::MsgIcon::Warning, platform::MsgButtons::OkCancel) ==
                platform::MsgAnswer::Cancel)
                return false;
        }
    }
    slot_ = 0;
    modified_ = false;
    return true;
}

bool ProjectDocument::close() { return saveModified() && onCloseDocument(); }

}  // namespace orvalin::store
