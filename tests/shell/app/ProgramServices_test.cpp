/*
 * Runs the application's start and shutdown with the real settings, project store and standards
 * set, while FakeServices stands in for the remaining steps. RealStoreServices logs each step,
 * passes it to ProgramServices and records what the installer step could see, so that tests can
 * look at state that is gone once start returns. Further tests cover the profile's location and
 * the printer queries without an application. Program settings, printer device and environment
 * variables are shared by the whole process, so each test that sets one directly also puts it
 * back.
 */
#include "shell/app/ProgramServices.h"

#include "tests/shell/FakeServices.h"
#include "shell/app/Application.h"
#include "shell/app/KrvpioProjectStore.h"
#include "shell/data/StandardsSetObject.h"
#include "shell/app/SysioSettings.h"
#include "tests/support/TestFolder.h"

#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

using namespace orvalin::shell;
using namespace orvalin::shell::testing;
using orvalin::testing::TestFolder;

namespace {

// The program's settings object and project store under the fakes of the
// steps that are not theirs, with the profile in a test file.
class RealStoreServices : public FakeServices {
public:
    std::unique_ptr<SystemSettings> makeSettings(Profile& profile) override {
        log.push_back("makeSettings");
        return ProgramServices().makeSettings(profile);
    }
    std::unique_ptr<ProjectStore> makeStore() override {
        log.push_back("makeStore");
        auto s = ProgramServices().makeStore();
        // A borrowed pointer: the caller owns the store, so it may be used only while the
        // application keeps that store alive. The cast is unchecked and relies on makeStore
        // building this type.
        real = static_cast<KrvpioProjectStore*>(s.get());
        return s;
    }
    std::unique_ptr<ProgramObject> makeStandardsSet() override {
        log.push_back("makeStandardsSet");
        return ProgramServices().makeStandardsSet();
    }
    bool runInstaller(AppContext& c, int slot) override {
        // Taken during the call, because the project is closed again by the time start returns. A
        // value of -1 afterwards means that the installer step did not run or had no store.
        installerSawKind = real ? real->projectKind(slot) : -1;
        settingsDuringRun = orvalin::store::programSettings();
        return FakeServices::runInstaller(c, slot);
    }
    KrvpioProjectStore* real = nullptr;
    int installerSawKind = -1;
    orvalin::store::SYSIO* settingsDuringRun = nullptr;
};

class ProgramServicesTest : public ::testing::Test {
protected:
    ProgramServicesTest() {
        // Only the path is set here; a test can still write the file itself before it calls start.
        services.iniPath = dir.file("profile.ini");
        app = std::make_unique<Application>(services);
        keepToTheTest(*app);
    }
    std::string makeProject(const std::string& name, int kind) {
        orvalin::store::KRVPIO io;
        int s = 0;
        const std::string path = dir.file(name);
        EXPECT_EQ(io.createProject(kind, &s, false, 1, false, &path, true), 0);
        io.slot(s).headerDirty = 1;  // a new project is written by its first commit
        EXPECT_EQ(io.closeProject(s), 0);
        return path;
    }
    TestFolder dir;
    orvalin::platform::ScriptedMessageSink sink;
    orvalin::platform::ScopedMessageSink scope{sink};
    RealStoreServices services;
    // Declared after services, which it refers to, so that it is destroyed first.
    std::unique_ptr<Application> app;
};

}  // namespace

TEST(ProgramServices, ProfileIsTheUsersIniFileUnderTheConfigFolder) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // The test run has to provide this variable; the expected path below is built from it.
    ASSERT_NE(config, nullptr);
    auto p = ProgramServices().makeProfile();
    auto* q = dynamic_cast<orvalin::store::QSettingsProfile*>(p.get());
    ASSERT_NE(q, nullptr);
    // Both sides are cleaned so that a doubled or trailing slash in the variable makes no
    // difference.
    EXPECT_EQ(QDir::cleanPath(QString::fromStdString(q->userFile())).toStdString(),
              QDir::cleanPath(QString(config) + "/HWX/KRV-Edit Professional.ini").toStdString());
}

TEST_F(ProgramServicesTest, FrenchSwitchIsWrittenBackWithTheDebuggingValue) {
    // The stored language is English, so the French seen after the start can only come from the
    // switch.
    dir.write("profile.ini", "[Settings]\nUILanguage=English\nOpenLastProject=1\n");
    ASSERT_EQ(app->start({"/f"}), Application::StartResult::Running);
    EXPECT_TRUE(app->context().french);
    EXPECT_EQ(services.startupFlagSeen, 1);  // loaded before the shell command
    auto* settings = dynamic_cast<SysioSettings*>(app->context().settings.get());
    ASSERT_NE(settings, nullptr);
    // The global pointer must lead to the object inside the application's settings, not to a
    // second one with values of its own.
    EXPECT_EQ(orvalin::store::programSettings(), &settings->sysio());
    ASSERT_NE(services.real, nullptr);
    EXPECT_EQ(services.real->krvpio().transactionRecord(), app->context().transactionRecord.get());
    // The file is read only after shutdown. ViewDebuggingData and WindowPos were not in the text
    // written above, so finding them shows that the program has saved them.
    app->shutdown();
    // The settings object is withdrawn at shutdown, so later code finds null and no stale address.
    EXPECT_EQ(orvalin::store::programSettings(), nullptr);
    const std::string ini = TestFolder::read(dir.file("profile.ini"));
    EXPECT_NE(ini.find("UILanguage=French"), std::string::npos) << ini;
    EXPECT_NE(ini.find("ViewDebuggingData=1"), std::string::npos) << ini;
    EXPECT_NE(ini.find("WindowPos="), std::string::npos) << ini;
}

TEST_F(ProgramServicesTest, InstallerProjectIsOpenedReadOnlyAndClosedAgain) {
    const std::string project = makeProject("Install.spp", 6);
    // Kind 6 sends the start to the installer, after which the program ends without running the
    // shell command.
    EXPECT_EQ(app->start({project}), Application::StartResult::Ended);
    EXPECT_EQ(services.installerSawKind, 6);
    EXPECT_NE(services.settingsDuringRun, nullptr);
    ASSERT_NE(services.real, nullptr);
    for (int s = 1; s <= 8; ++s)
        EXPECT_FALSE(services.real->isSlotInUse(s)) << s;
    EXPECT_EQ(std::count(services.log.begin(), services.log.end(), "processShellCommand"), 0);
}

TEST_F(ProgramServicesTest, OrdinaryOrDamagedProjectGoesOnToTheShellCommand) {
    // One readable project of another kind and one file that is no project at all; both must take
    // the same way.
    const std::string files[] = {makeProject("Job.spp", 3), dir.write("Damaged.spp", "HWX not a project")};
    for (const std::string& project : files) {
        SCOPED_TRACE(project);
        // Each file gets its own services and application, so the log counts start from zero. The
        // services come first because they must outlive the application.
        RealStoreServices other;
        other.iniPath = dir.file("other.ini");
        Application a(other);
        keepToTheTest(a);
        ASSERT_EQ(a.start({project}), Application::StartResult::Running);
        EXPECT_EQ(std::count(other.log.begin(), other.log.end(), "processShellCommand"), 1);
        // Still the initial value, so the installer step was never reached.
        EXPECT_EQ(other.installerSawKind, -1);
        for (int s = 1; s <= 8; ++s)
            EXPECT_FALSE(other.real->isSlotInUse(s)) << s;
        // The project file is left as it was.
        EXPECT_FALSE(TestFolder::read(project).empty());
    }
}

// The machine-wide data folder (the second XDG data folder) holds the
// user's catalogue; the test program's own folder holds none.
TEST_F(ProgramServicesTest, StandardsSetExistsOnlyWithACatalogueFile) {
    const char* old = std::getenv("XDG_DATA_DIRS");
    // Copied at once, since setenv may invalidate the text that getenv returned. Afterwards old
    // serves only to tell an unset variable from an empty one.
    const std::string saved = old ? old : "";
    ::setenv("XDG_DATA_DIRS", dir.file("common").c_str(), 1);
    // The pass without a file has to come first, because the catalogue made in the second pass
    // stays in the shared test folder.
    for (bool withFile : {false, true}) {
        SCOPED_TRACE(withFile);
        const std::string catalogue = dir.file("common/Halvorn Technology/TechStds.db");
        if (withFile) {
            // The folder has to exist before the database file can be created in it.
            std::filesystem::create_directories(dir.file("common/Halvorn Technology"));
            std::string error;
            ASSERT_EQ(CDAOTechStandardsSet::createDatabase(catalogue, {}, error), 0) << error;
        }
        RealStoreServices other;
        other.iniPath = dir.file("other.ini");
        Application a(other);
        keepToTheTest(a);
        ASSERT_EQ(a.start({}), Application::StartResult::Running);
        CDAOTechStandardsSet* set = standardsCatalogueOf(a.context().standardsSet.get());
        if (!withFile) {
            EXPECT_EQ(a.context().standardsSet, nullptr);
            continue;
        }
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(std::filesystem::path(set->GetDefaultDBName()).lexically_normal(),
                  std::filesystem::path(catalogue).lexically_normal());
        // Finding the file is not enough: the catalogue created without content must also open.
        EXPECT_EQ(set->openSilent(), 0);
    }
    if (old)
        ::setenv("XDG_DATA_DIRS", saved.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_DIRS");
}

#include "sectiontext/headers/PrinterLine.h"
#include "shell/app/QtPrinterDevice.h"

// Without a printer the line-length query answers -1 and shows nothing.
TEST(ProgramServicesPrinter, NoPrinterGivesNoLineLength) {
    QtPrinterDevice none{QString()};
    EXPECT_FALSE(none.hasPrinter());
    EXPECT_FALSE(none.pointFont("Courier New", 10).has_value());
    // The device is a local object behind a global pointer, so it is taken out again before it
    // goes out of scope. The query is repeated after that, and having no device at all must also
    // give -1.
    orvalin::text::setPrinterDevice(&none);
    ProgramServices services;
    EXPECT_EQ(services.printerLineChars(650, 10, "Courier New"), -1);
    orvalin::text::setPrinterDevice(nullptr);
    EXPECT_EQ(services.printerLineChars(650, 10, "Courier New"), -1);
}

#include "shell/app/PrintSupport.h"

#include <QFileInfo>

// The print system is reached through the module built beside the program;
// a printer it does not know gives no font and no line length.
TEST(ProgramServicesPrinter, ThePrintModuleAnswersForThePrintSystem) {
    namespace ps = orvalin::shell::printsupport;
    // Asserted rather than expected, because the answers below mean nothing without the module.
    ASSERT_TRUE(ps::available());
    // The program finds it in its own folder.
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral(ORVALIN_BINARY_DIR "/liborvalin_printsupport.so")));
    const QString byDefault = ps::defaultPrinterName();
    // A machine may have no default printer, so an empty name passes; any other name must appear
    // in the list.
    EXPECT_TRUE(byDefault.isEmpty() || ps::printerNames().contains(byDefault)) << byDefault.toStdString();
    EXPECT_FALSE(ps::pointFont("No Such Printer 7f3a", "Courier New", 10).has_value());
    QtPrinterDevice unknown{QString("No Such Printer 7f3a")};
    // A name is enough for hasPrinter, even one that the print system does not know. The failure
    // shows only when a font is asked for, and the line length then becomes -1.
    EXPECT_TRUE(unknown.hasPrinter());
    EXPECT_FALSE(unknown.pointFont("Courier New", 10).has_value());
    orvalin::text::setPrinterDevice(&unknown);
    ProgramServices services;
    EXPECT_EQ(services.printerLineChars(650, 10, "Courier New"), -1);
    orvalin::text::setPrinterDevice(nullptr);
}
