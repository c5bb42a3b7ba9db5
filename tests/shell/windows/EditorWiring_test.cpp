// The whole road of one edit through the running program: the sample
// project opens in a project window, a section opened from its list goes to
// the stand-in editor (tests/peers/krve2000.cpp, the desktop's application
// for the index type), and the editor's save and exit come back through the
// main window into the project as a new revision.

#include "tests/shell/ProgramBackedServices.h"
#include "platform/TempFiles.h"
#include "shell/app/Application.h"
#include "shell/windows/ApplicationCommands.h"
#include "shell/app/ProgramServices.h"
#include "shell/windows/ProjectFrame.h"
#include "shell/windows/SectionPanes.h"
#include "store/projectfile/KRVPIO.h"
#include "store/projectfile/SectionDirectory.h"
#include "tests/support/StandInEditors.h"
#include "tests/support/TestFolder.h"
#include "workspace/editing/COrvalinDoc.h"
#include "workspace/editing/SectionEditing.h"
#include "workspace/list/SectionListPane.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace orvalin::shell;
using namespace orvalin::shell::testing;
using orvalin::testing::TestFolder;

namespace {

// Runs the event loop until the condition holds or the time is up. The condition is tested first,
// so one that already holds returns true without handling an event. The 20 ms cap on each round
// keeps the elapsed time checked even when events keep coming.
bool waitFor(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

bool peer(const char* method, const QList<QVariant>& args = {}) {
    QDBusMessage m = QDBusMessage::createMethodCall("org.hwx.KRVE2000", "/org/hwx/KRVE2000/Test",
                                                    "org.hwx.KRVE2000.Test", method);
    m.setArguments(args);
    return QDBusConnection::sessionBus().call(m, QDBus::Block, 3000).type() == QDBusMessage::ReplyMessage;
}

TEST(EditorWiring, ASectionOfTheSampleProjectGoesToTheEditorFromItsListAndComesBack) {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "runs under dbus-run-session";
    TestFolder dir;
    // The temporary folder and the XDG folders are redirected before the application starts, so
    // the check for leftover files below sees this run alone and the user's own file associations
    // play no part.
    orvalin::platform::setPrivateTempFolderForTests(dir.file("tmp"));
    ::setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", dir.file("none").c_str(), 1);
    ::setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", dir.file("none").c_str(), 1);
    // Declared ahead of the application, so it is destroyed after it, also when an ASSERT leaves
    // the test early.
    const orvalin::testing::StandInEditorsStopper stopper{dir.file("stand-ins.pid")};
    dir.write("data/applications/krve2000-test.desktop",
              "[Desktop Entry]\nType=Application\nName=KRVE2000\nExec=\"" + orvalin::testing::kStandInEditor +
                  "\" --pid-file \"" + stopper.pidFile + "\" %f\n");
    dir.write("config/mimeapps.list",
              "[Default Applications]\napplication/x-orvalin-section-index=krve2000-test.desktop\n");
    // The test works on a copy, so the sample in the build folder stays as it was built.
    const std::string sample = dir.file("KRVProDemo.spp");
    std::filesystem::copy_file(std::string(ORVALIN_BINARY_DIR) + "/KRVProDemo.spp", sample);

    ProgramEditingServices services;
    services.iniPath = dir.file("profile.ini");
    auto app = std::make_unique<Application>(services);
    keepToTheTest(*app);
    ASSERT_EQ(app->start({}), Application::StartResult::Running);
    app->closeSplash();
    orvalin::platform::ScriptedMessageSink sink;
    orvalin::platform::setMessageSink(&sink);
    AppContext& ctx = app->context();

    ProjectFrame* frame = ctx.commands->openDocumentFile(sample);
    ASSERT_NE(frame, nullptr);
    // Replaces the question about saving with a fixed No, so closing the changed project at the
    // end needs no user.
    frame->askSave = [](const std::string&) { return orvalin::platform::MsgAnswer::No; };
    orvalin::workspace::SectionListPane* pane = SectionPaneFactory::listPaneOf(*frame);
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(pane->editing(), nullptr);
    orvalin::store::KRVPIO& io = *ctx.store->storeIO();
    const int slot = frame->slot();
    // Finds a section by its number instead of its code, because an edit gives the section a new
    // code. Walks the entries the query lets through and returns the first with that number, or
    // kNoSection.
    auto current = [&](const std::string& number) {
        orvalin::store::SectionQuery q;
        orvalin::store::initSectionQuery(q);
        orvalin::store::addSectionQueryCriterion(q, orvalin::store::kAnyType, orvalin::store::kAnyState,
                                                 orvalin::store::kAnyFlags, false);
        for (uint16_t c = io.firstSection(slot, true, q); c != orvalin::store::kNoSection;
             c = io.nextSection(c, true, q))
            if (orvalin::store::fieldText(io.sectionEntry(c).descriptor.number) == number)
                return c;
        return orvalin::store::kNoSection;
    };
    const uint16_t painting = current("099100");
    ASSERT_NE(painting, orvalin::store::kNoSection);

    // Emits the list's own signal, so opening takes the same path as a choice made in the list.
    emit pane->view()->openRequested(painting, orvalin::workspace::OpenAction::Open);
    ASSERT_EQ(pane->editing()->documents().size(), 1u);
    // Work data exists while the section is out for editing. Its disappearance is what the wait
    // below takes as the sign that the save and exit have been handled.
    ASSERT_NE(io.getSectionWorkData(painting), nullptr);
    ASSERT_TRUE(peer("Edit", {QString("1.1 PAINT EVERY DOOR TWICE")}));
    // The "0002" sent with the save is the page count, which the new revision must show as 2
    // below.
    ASSERT_TRUE(peer("Advise", {QString("/DOSAVEEXIT"), QString("0002")}));
    ASSERT_TRUE(waitFor([&] { return io.getSectionWorkData(painting) == nullptr; }));
    const uint16_t edited = current("099100");
    // The edit is stored under a new code, so from here on the section is read through edited, not
    // painting.
    ASSERT_NE(edited, painting);
    EXPECT_EQ(io.sectionEntry(edited).descriptor.state, orvalin::store::kEntryEdited);
    EXPECT_EQ(io.sectionEntry(edited).descriptor.pageCount, 2);
    // Room for 65536 bytes. The read reports in n how many were filled, and only those go into the
    // string searched.
    std::vector<char> buf(1 << 16);
    size_t n = 0;
    ASSERT_EQ(io.readSectionText(edited, buf, &n), 0);
    EXPECT_NE(std::string(buf.data(), n).find("1.1 PAINT EVERY DOOR TWICE"), std::string::npos);
    // The list shows the new revision.
    const int row = pane->viewers().rowOf(edited);
    // Asserted before the row is used as an index: a negative row cast to size_t would point far
    // outside the rows.
    ASSERT_GE(row, 0);
    EXPECT_NE(pane->viewers().rows()[size_t(row)].image, 2);

    // The editor lets go: the main window closes the run.
    ASSERT_TRUE(peer("Disconnect"));
    ASSERT_TRUE(waitFor([&] { return pane->editing()->documents().empty(); }));
    // No index or work file is left behind (the new project of the start-up has its own).
    for (const auto& e : std::filesystem::directory_iterator(dir.file("tmp"))) {
        const std::string name = e.path().filename().string();
        // rfind with position 0 is a prefix test, so a name that starts with ZUR fails, and so
        // does any .spd file.
        EXPECT_TRUE(name.rfind("ZUR", 0) != 0 && e.path().extension() != ".spd") << name;
    }
    frame->close();
    app->shutdown();
    app.reset();
    // The sink is a local of this test, so the program-wide pointer to it is cleared before it
    // goes out of scope, and only once the application is gone.
    orvalin::platform::setMessageSink(nullptr);
    orvalin::platform::setPrivateTempFolderForTests("");
    // The environment belongs to the whole process, so later tests in the same program would
    // otherwise still see these folders.
    for (const char* v : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS"})
        ::unsetenv(v);
}

}  // namespace
