// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the shell needs of the layers below it and of the objects that later
// parts of the program supply, as narrow interfaces.
//
// The application context holds one object of each (or none where the object
// may be absent); the program plugs in the real settings object and project
// store, tests plug in fakes. AppServices makes them in start-up order and
// carries the start-up steps whose objects are not the shell's own, so that
// every step keeps its place in the order even while it does nothing yet.

#include "shell/windows/DocTemplates.h"
#include "store/settings/Profile.h"
#include "store/settings/SYSIO.h"
#include "store/projectfile/TransactionRecord.h"
#include "workspace/editing/EditorEvents.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvalin::store {
class KRVPIO;
}

namespace orvalin::shell {

class AppContext;
class ProjectPaneFactory;
struct CommandLine;

// A program-wide object that the shell only creates, holds and deletes (the
// DDE client, the SGML parser, the division-title cache, the standards set).
class ProgramObject {
public:
    virtual ~ProgramObject() = default;
};

// The per-user profile (the registry's place) is the store's: sections and
// names as the program spells them, "\" in a section a level separator.
using store::Profile;

// The system settings object as the shell uses it: the start-up and shutdown
// steps it takes part in, and the few values the shell reads. The program's
// is the store's SYSIO (SysioSettings); tests put in a fake that logs the order.
class SystemSettings {
public:
    virtual ~SystemSettings() = default;
    // Built-in defaults into the settings record.
    virtual void setDefaults() = 0;
    // The stored interface language: true and french set when a value is
    // stored ("FRENCH" in any case is French, any other text English);
    // false, french unchanged, when none is stored.
    virtual bool readUILanguage(bool& french) = 0;
    // Fixes the program's folders (current folder, program file, program folder ...).
    virtual void fixFolders() = 0;
    virtual std::string currentFolder() const = 0;
    // The program file's name with its extension, no folder.
    virtual std::string programFileName() const = 0;
    // The program's folder with a trailing "/".
    virtual std::string programFolder() const = 0;
    virtual std::string programFilesFolder() const = 0;
    virtual void loadSettings() = 0;
    virtual void saveSettings() = 0;
    // Writes "ViewDebuggingData" = 1.
    virtual void enableDebuggingData() = 0;
    virtual void setUILanguage(bool french) = 0;
    virtual bool openLastProject() const = 0;
    // The store's settings object behind this one (null for a stand-in).
    virtual store::SYSIO* settingsIO() { return nullptr; }
};

// The default section format of a project, as far as the line length needs it.
struct ProjectPageFormat {
    int width = 0;     // hundredths of an inch (low 15 bits of the width word)
    int fontSize = 0;  // points
    std::string fontName;
};

// An open editor document, as the main window reaches it (the workspace's
// editor documents are such links).
using workspace::EditorDocumentLink;

// The project store as the shell uses it. Slots are 1 to 8.
class ProjectStore {
public:
    virtual ~ProjectStore() = default;
    // mode 1 read-only, 2 exclusive, 3 shared; 0 or -11 opened, else a store result.
    virtual int openProject(const std::string& path, int mode, int& slot) = 0;
    virtual int loadProject(int slot) = 0;
    virtual int closeProject(int slot) = 0;
    virtual void releaseLinkedProjects(int slot) = 0;
    virtual bool isSlotInUse(int slot) const = 0;
    // The project header's kind byte (6 = installer project) and read-only mark.
    virtual int projectKind(int slot) const = 0;
    // The kind byte of the project file's header, read alone: no slot taken,
    // nothing loaded. 0 when the file or its header cannot be read.
    virtual int projectKindAt(const std::string& path) const = 0;
    virtual int readOnlyMark(int slot) const = 0;
    virtual ProjectPageFormat projectPageFormat(int slot) const = 0;
    // The slot's own ordinary sections in directory order (links not followed);
    // with type >= 0 only sections of that type.
    virtual std::vector<uint16_t> ownSections(int slot, int type = -1) const = 0;
    // The editor document open on a section, or null.
    virtual EditorDocumentLink* openEditorDocument(uint16_t code) const = 0;
    virtual void clearOpenEditorDocument(uint16_t code) = 0;
    // The print-series codes of the section's run options; nothing without run
    // options or without a series list.
    virtual std::optional<std::vector<uint16_t>> seriesCodes(uint16_t code) const = 0;
    virtual void setSeriesPageCount(uint16_t code, int count) = 0;
    // The program-wide transaction record that labels the store's operations
    // (null: none); it outlives the store.
    virtual void useTransactionRecord(store::TransactionRecord* record) = 0;
    // The store's KRVPIO behind this one (null for a stand-in): project
    // documents work on it directly.
    virtual store::KRVPIO* storeIO() { return nullptr; }
};

// Where the shell starts its program-wide objects and the steps that belong
// to other parts of the program. Every default does nothing.
class AppServices {
public:
    virtual ~AppServices() = default;
    // Platform initialisation before anything else; false ends the program.
    virtual bool initialisePlatform() { return true; }
    virtual std::unique_ptr<Profile> makeProfile() = 0;
    // The settings object over the profile made before it (it outlives the object).
    virtual std::unique_ptr<SystemSettings> makeSettings(Profile& profile) = 0;
    // Notes the default printer as start-up and current printer.
    virtual void rememberDefaultPrinter(AppContext&) {}
    // The document template of an id (129 project, 132 old-format project,
    // 130/131 English/French editor document, 133 division titles, 134 header
    // designer, 135/136 file-prompt filters); the shell adds them in its order.
    virtual DocTemplate makeTemplate(int id);
    // Registers the automation server of the project document.
    virtual void registerAutomation(AppContext&) {}
    virtual std::unique_ptr<ProjectStore> makeStore() = 0;
    // Takes the printer defaults for the line-length computation.
    virtual void attachPrinter(AppContext&) {}
    virtual std::unique_ptr<ProgramObject> makeDdeClient() { return nullptr; }
    virtual std::unique_ptr<ProgramObject> makeParser() { return nullptr; }
    virtual std::unique_ptr<ProgramObject> makeDivisionTitleCache() { return nullptr; }
    // The standards record set, or null when its database file is missing.
    virtual std::unique_ptr<ProgramObject> makeStandardsSet() { return nullptr; }
    // What fills the project windows' panes (kept by the services, which
    // outlive the windows); null: the panes stay empty.
    virtual ProjectPaneFactory* projectPanes(AppContext&) { return nullptr; }
    // The master installer on an installer project; true when it ended with OK.
    virtual bool runInstaller(AppContext&, int slot) { return false; }
    // The start-up shell command: open the named file, or a new or the last
    // project; false ends the program.
    virtual bool processShellCommand(AppContext&, const CommandLine&) { return true; }
    // Opens a file handed over by the desktop (or a second start) while running.
    virtual bool openFile(AppContext&, const std::string& path) { return false; }
    // Makes the start-up printer the default again when it was changed.
    virtual void restoreDefaultPrinter(AppContext&) {}
    // Characters per line of the default printer; -1 without a printer.
    virtual int printerLineChars(int width, int fontSize, const std::string& fontName) { return -1; }
};

}  // namespace orvalin::shell
