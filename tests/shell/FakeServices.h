/*
 * Lets an Application run its start-up and shutdown in a test without real settings, stores,
 * printers or installers behind it. FakeServices is the factory: a test sets its public fields
 * before start(), and its make methods copy some of them into the fakes they hand out. The
 * settings, store and logged objects keep a reference to the log inside FakeServices, so that
 * object must outlive the application that owns them. FakeEditorDoc stands apart and records calls
 * in its own fields.
 */
#pragma once
// Fakes of the services the shell reaches through its interfaces. Each fake
// writes what happens to it into one shared log, so a test can check the
// order of start-up and shutdown.

#include "shell/app/AppContext.h"
#include "shell/app/AppServices.h"
#include "shell/app/Application.h"
#include "shell/windows/MainWindow.h"
#include "store/settings/Profile.h"

#include <map>
#include <string>
#include <vector>

namespace orvalin::shell::testing {

using Log = std::vector<std::string>;

using store::MemoryProfile;

// The const queries leave no entry in the log, so an expected sequence lists only the non-const
// calls and the destructor.
class FakeSettings : public SystemSettings {
public:
    explicit FakeSettings(Log& log) : log_(log) {}
    ~FakeSettings() override { log_.push_back("~settings"); }
    void setDefaults() override { log_.push_back("settings.setDefaults"); }
    // An empty storedLanguage stands for no stored choice: the result is false and french is left
    // as the caller had it. Otherwise the result is true, and french is set only by the exact text
    // FRENCH; any other text gives false.
    bool readUILanguage(bool& french) override {
        log_.push_back("settings.readUILanguage");
        if (storedLanguage.empty())
            return false;
        french = storedLanguage == "FRENCH";
        return true;
    }
    void fixFolders() override { log_.push_back("settings.fixFolders"); }
    std::string currentFolder() const override { return "/work/"; }
    std::string programFileName() const override { return programFile; }
    std::string programFolder() const override { return "/opt/orvalin/"; }
    std::string programFilesFolder() const override { return programFiles; }
    void loadSettings() override { log_.push_back("settings.loadSettings"); }
    void saveSettings() override { log_.push_back("settings.saveSettings"); }
    void enableDebuggingData() override { log_.push_back("settings.enableDebuggingData"); }
    void setUILanguage(bool french) override {
        log_.push_back(french ? "settings.setUILanguage(FRENCH)" : "settings.setUILanguage(ENGLISH)");
    }
    bool openLastProject() const override { return openLast; }

    std::string storedLanguage;
    std::string programFile = "Orvalin";
    // A folder that should not exist, so the search for contents help files finds nothing until a
    // test names a folder of its own.
    std::string programFiles = "/nonexistent";
    bool openLast = false;

private:
    Log& log_;
};

// The codes are fixed at construction, while view can be changed at any time to play a document
// with or without a view.
class FakeEditorDoc : public EditorDocumentLink {
public:
    FakeEditorDoc(uint16_t atOpen, uint16_t current, std::optional<uint16_t> before = std::nullopt)
        : atOpen_(atOpen), current_(current), before_(before) {}
    uint16_t codeAtOpen() const override { return atOpen_; }
    uint16_t currentCode() const override { return current_; }
    std::optional<uint16_t> codeBeforeFirstSave() const override { return before_; }
    bool hasView() const override { return view; }
    // Nothing is released and the result is the same for each code; the codes are kept in call
    // order for the test to compare.
    int releaseNextInSeries(uint16_t code) override {
        released.push_back(code);
        return 0;
    }
    // Counts instead of setting a flag, so a document closed twice shows up as 2.
    void close() override { ++closed; }
    bool view = true;
    std::vector<uint16_t> released;
    int closed = 0;

private:
    uint16_t atOpen_, current_;
    std::optional<uint16_t> before_;
};

// Results come from the public fields, which a test may change between calls. The log is held by
// reference, which is what lets the const method projectKindAt write to it.
class FakeStore : public ProjectStore {
public:
    explicit FakeStore(Log& log) : log_(log) {}
    ~FakeStore() override { log_.push_back("~store"); }
    int openProject(const std::string& path, int mode, int& slot) override {
        log_.push_back("store.openProject(" + path + "," + std::to_string(mode) + ")");
        // Both 0 and -11 leave the project open in slot 1. With any other result the caller's slot
        // is untouched and nothing is marked as in use.
        if (openResult == 0 || openResult == -11) {
            slot = 1;
            inUse[1] = true;
        }
        return openResult;
    }
    // A failing loadResult does not free the slot: the project stays open until closeProject is
    // called, and the caller has to do that.
    int loadProject(int slot) override {
        log_.push_back("store.loadProject");
        return loadResult;
    }
    int closeProject(int slot) override {
        log_.push_back("store.closeProject(" + std::to_string(slot) + ")");
        inUse.erase(slot);
        return 0;
    }
    void releaseLinkedProjects(int) override { log_.push_back("store.releaseLinkedProjects"); }
    // Looks only for the key and not at the bool stored with it, so a slot becomes free by erasing
    // its entry, as closeProject does, and not by storing false.
    bool isSlotInUse(int slot) const override { return inUse.count(slot) != 0; }
    int projectKind(int) const override { return kind; }
    // Gives the same kind as projectKind but logs the path, so a test can tell a look at the file
    // from a query on an open slot.
    int projectKindAt(const std::string& path) const override {
        log_.push_back("store.projectKindAt(" + path + ")");
        return kind;
    }
    int readOnlyMark(int) const override { return 0; }
    // Throws std::out_of_range for a slot whose format the test has not put into formats.
    ProjectPageFormat projectPageFormat(int slot) const override { return formats.at(slot); }
    std::vector<uint16_t> ownSections(int slot, int type) const override {
        std::vector<uint16_t> out;
        // Bits 12 to 14 of a code hold its slot less one: 0x1005 gives 1 + 1 = slot 2, and 0x0005
        // gives slot 1. Bit 15 is ignored. A negative type accepts every type, and the codes come
        // out in the order they were added.
        for (auto [code, t] : sections)
            if (((code >> 12) & 7) + 1 == slot && (type < 0 || t == type))
                out.push_back(code);
        return out;
    }
    // The documents belong to the test that put them into docs; a code without an entry gives
    // null.
    EditorDocumentLink* openEditorDocument(uint16_t code) const override {
        auto it = docs.find(code);
        return it == docs.end() ? nullptr : it->second;
    }
    void clearOpenEditorDocument(uint16_t code) override { cleared.push_back(code); }
    // No entry gives nullopt, which differs from an entry holding an empty list: that list is
    // returned as it is.
    std::optional<std::vector<uint16_t>> seriesCodes(uint16_t code) const override {
        auto it = series.find(code);
        if (it == series.end())
            return std::nullopt;
        return it->second;
    }
    void setSeriesPageCount(uint16_t code, int count) override { pageCounts[code] = count; }
    // Attaching and detaching get different log entries. The pointer is kept without ownership, so
    // a test can compare it with the record in the context.
    void useTransactionRecord(store::TransactionRecord* record) override {
        log_.push_back(record ? "store.useTransactionRecord" : "store.useTransactionRecord(null)");
        transactionRecord = record;
    }

    int openResult = 0;
    int loadResult = 0;
    int kind = 0;
    std::map<int, bool> inUse;
    std::map<int, ProjectPageFormat> formats;
    std::vector<std::pair<uint16_t, int>> sections;  // code, type
    std::map<uint16_t, EditorDocumentLink*> docs;
    std::map<uint16_t, std::vector<uint16_t>> series;
    std::vector<uint16_t> cleared;
    std::map<uint16_t, int> pageCounts;
    store::TransactionRecord* transactionRecord = nullptr;

private:
    Log& log_;
};

// Stands in for objects of which only the lifetime matters. Its creation is logged by the make
// method and its end here, as in ~dde.
struct LoggedObject : ProgramObject {
    LoggedObject(Log& log, std::string name) : log_(log), name_(std::move(name)) {}
    ~LoggedObject() override { log_.push_back("~" + name_); }
    Log& log_;
    std::string name_;
};

class FakeServices : public AppServices {
public:
    bool initialisePlatform() override {
        log.push_back("initialisePlatform");
        return platformOk;
    }
    std::unique_ptr<Profile> makeProfile() override {
        log.push_back("makeProfile");
        // With a path the profile is a real file, so a test can fill it before start() and read it
        // after shutdown(). Without one nothing reaches the disk.
        if (!iniPath.empty())
            return std::make_unique<store::QSettingsProfile>(iniPath, std::string());
        return std::make_unique<MemoryProfile>();
    }
    std::unique_ptr<SystemSettings> makeSettings(Profile&) override {
        log.push_back("makeSettings");
        auto s = std::make_unique<FakeSettings>(log);
        s->storedLanguage = storedLanguage;
        s->programFile = programFile;
        s->programFiles = programFiles;
        s->openLast = openLast;
        // Borrowed from the object that the caller is about to own, so it is good only until the
        // application deletes its settings. The fields above were copied once; later changes to
        // FakeServices do not reach this object.
        settings = s.get();
        return s;
    }
    void rememberDefaultPrinter(AppContext&) override { log.push_back("rememberDefaultPrinter"); }
    DocTemplate makeTemplate(int id) override {
        log.push_back("makeTemplate(" + std::to_string(id) + ")");
        // The base class makes the real template, so the ids that end up in the context can be
        // checked as well as the order of the calls.
        return AppServices::makeTemplate(id);
    }
    void registerAutomation(AppContext&) override { log.push_back("registerAutomation"); }
    std::unique_ptr<ProjectStore> makeStore() override {
        log.push_back("makeStore");
        auto s = std::make_unique<FakeStore>(log);
        // Only the kind is copied. A test that needs another openResult or loadResult during
        // start-up has to override this method.
        s->kind = projectKind;
        store = s.get();
        return s;
    }
    void attachPrinter(AppContext& c) override {
        log.push_back("attachPrinter");
        // Taken at the moment of the call, because the log has no entry for the window being
        // shown. The null test comes first, so a missing window gives false.
        mainWindowAtPrinter = c.mainWindow != nullptr && c.mainWindow->isVisible();
    }
    std::unique_ptr<ProgramObject> makeDdeClient() override {
        log.push_back("makeDdeClient");
        return std::make_unique<LoggedObject>(log, "dde");
    }
    std::unique_ptr<ProgramObject> makeParser() override {
        log.push_back("makeParser");
        return std::make_unique<LoggedObject>(log, "parser");
    }
    std::unique_ptr<ProgramObject> makeDivisionTitleCache() override {
        log.push_back("makeDivisionTitleCache");
        return std::make_unique<LoggedObject>(log, "divisionTitles");
    }
    std::unique_ptr<ProgramObject> makeStandardsSet() override {
        log.push_back("makeStandardsSet");
        return nullptr;  // its database is missing
    }
    bool runInstaller(AppContext&, int slot) override {
        log.push_back("runInstaller(" + std::to_string(slot) + ")");
        return installerOk;
    }
    bool processShellCommand(AppContext& c, const CommandLine& cl) override {
        log.push_back("processShellCommand");
        // Must be sampled here: the flag has changed again by the time start() returns.
        startupFlagSeen = c.startupFlag;
        return shellCommandOk;
    }
    // Goes to its own list and not to the log, so opening files does not disturb an expected
    // order.
    bool openFile(AppContext&, const std::string& path) override {
        opened.push_back(path);
        return true;
    }
    void restoreDefaultPrinter(AppContext&) override { log.push_back("restoreDefaultPrinter"); }
    int printerLineChars(int width, int size, const std::string& font) override {
        // Joins the arguments with slashes, so one string comparison checks all three: width 80,
        // size 10 and font Courier give 80/10/Courier.
        lineQuery = std::to_string(width) + "/" + std::to_string(size) + "/" + font;
        return 72;
    }

    // Lives here and not in the fakes, since the entries their destructors write are read after
    // the fakes are gone.
    Log log;
    bool platformOk = true;
    bool shellCommandOk = true;
    bool installerOk = true;
    bool openLast = false;
    int projectKind = 0;
    std::string iniPath;
    std::string storedLanguage;
    std::string programFile = "Orvalin";
    std::string programFiles = "/nonexistent";
    FakeSettings* settings = nullptr;
    FakeStore* store = nullptr;
    bool mainWindowAtPrinter = false;
    // Stays at -1 if the shell command never ran, which tells that case from a flag seen as 0.
    int startupFlagSeen = -1;
    std::vector<std::string> opened;
    std::string lineQuery;
};

// Keeps an application to the test's language bundles and bus name, and off the desktop.
inline void keepToTheTest(Application& app) {
    // Set on the context after the application is constructed and before start(), so start-up
    // finds the test's values in place.
    app.context().bundleFolder = ORVALIN_BINARY_DIR;
    app.context().busName = "org.hwx.OrvalinTest";
    app.registerWithDesktop = false;
}

}  // namespace orvalin::shell::testing
