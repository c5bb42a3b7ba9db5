/*
 * Checks that an external file stored as a project section is printed through the system's print
 * commands and leaves no temporary copy behind. The fixture creates a project in a test folder and
 * sends temporary files there, so leftovers can be looked for. One test runs without a print
 * command and expects only a message. The full one starts its own CUPS scheduler, prints a
 * generated PDF to a queue that writes PDF files, then waits for the result and reads its text
 * back. That test is skipped when the tools or root rights are absent.
 */
#include "workspace/printing/ExternalPrint.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <set>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

#include "platform/MessageSink.h"
#include "platform/NumberedStrings.h"
#include "platform/Process.h"
#include "platform/TempFiles.h"
#include "tests/support/TestFolder.h"

using namespace orvalin::workspace;
using namespace orvalin::store;
using orvalin::platform::Process;
using orvalin::platform::ScopedMessageSink;
using orvalin::platform::ScriptedMessageSink;
using orvalin::testing::TestFolder;
namespace fs = std::filesystem;

namespace {

// A one-page PDF whose page shows text, with a correct cross-reference table.
std::string pdfWithText(const std::string& text) {
    // The text goes into a PDF string unescaped, so it must not hold unbalanced parentheses or
    // backslashes.
    const std::string stream = "BT /F1 24 Tf 72 700 Td (" + text + ") Tj ET";
    // Order matters: entry i becomes object i + 1, and references such as "4 0 R" rely on that.
    // Adding an object in the middle means renumbering them.
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, since the cross-reference table needs the offset of
        // its first byte.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    // Entry 0 is the head of the free list, so five objects make a table of six.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t o : offsets) {
        char line[32];
        // A cross-reference entry must be exactly 20 bytes: 10 digits, a blank, 5 digits, a blank,
        // "n", a blank and the newline. The blank before the newline is needed for that.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// Gives the program's exit code, or -1 when it couldn't be started or ran longer than 60 seconds.
int run(const std::string& program, const std::vector<std::string>& args) {
    Process p = Process::start(program, args, {{}, true, false});
    if (!p.started())
        return -1;
    const std::optional<int> code = p.waitFor(60000);
    if (!code) {
        // Kills the whole group so helpers started by the program end too; the wait() then
        // collects the dead process.
        p.killGroup();
        p.wait();
        return -1;
    }
    return *code;
}

// A CUPS scheduler of the test's own, in its folder, on a Unix socket, with
// a queue "PDF" that writes PDF files; stopped and removed with the object.
// One at a time on the machine (an flock), as cups-pdf writes into one folder.
class PrivateCups {
public:
    PrivateCups() {
        // O_CLOEXEC keeps the descriptor out of the programs started below. A flock belongs to the
        // open file, so a child that inherited it could hold the lock after the destructor closes
        // it here.
        lock_ = ::open("/tmp/orvalin-cups-test.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0666);
        if (lock_ >= 0)
            ::flock(lock_, LOCK_EX);
        const std::string d = folder_.path();
        for (const char* sub : {"spool", "cache", "state", "log", "sr", "tmp"})
            fs::create_directories(d + "/" + sub);
        std::error_code ec;
        // Copied before the two configuration files are written, because those replace the copies
        // in "sr"; the rest of the system's settings stay available to the scheduler.
        fs::copy("/etc/cups", d + "/sr", fs::copy_options::recursive, ec);
        // The filters run as lp: they must reach TempDir through the folder.
        fs::permissions(d, fs::perms(0711), ec);
        // World-writable with the sticky bit, like /tmp, as the filters don't run as the user who
        // owns the folder.
        fs::permissions(d + "/tmp", fs::perms(01777), ec);
        // Only the group changes; uid_t(-1) leaves the owner alone. If it fails, the constructor
        // returns with ready_ still false.
        if (const group* lp = ::getgrnam("lp"))
            if (::chown((d + "/spool").c_str(), uid_t(-1), lp->gr_gid) != 0)
                return;
        // With group lp set above, 0710 lets that group pass through the spool folder without
        // listing it.
        fs::permissions(d + "/spool", fs::perms(0710), ec);
        folder_.write("sr/cupsd.conf",
                      "Listen " + d + "/cups.sock\nLogLevel warn\nWebInterface No\nBrowsing No\n"
                      "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                      "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                      "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
        // Every path here points into the test folder, so the scheduler's spool, state and logs
        // stay apart from the system's.
        folder_.write("sr/cups-files.conf", "ServerRoot " + d + "/sr\nRequestRoot " + d + "/spool\nCacheDir " + d +
                                                "/cache\nStateDir " + d + "/state\nTempDir " + d +
                                                "/tmp\nErrorLog " + d + "/log/error_log\nAccessLog " + d +
                                                "/log/access_log\nPageLog " + d + "/log/page_log\nPrintcap " + d +
                                                "/printcap\nSystemGroup root\n");
        // "-f" keeps cupsd in the foreground, so it remains this process's child and can be waited
        // for and stopped.
        cupsd_ = Process::start("/usr/sbin/cupsd", {"-f", "-c", d + "/sr/cupsd.conf", "-s",
                                                    d + "/sr/cups-files.conf"},
                                {{}, true, true});
        if (!cupsd_.started())
            return;
        // An exit within half a second means the start failed. The code is kept for log(), and no
        // queue is attempted.
        if (const std::optional<int> ended = cupsd_.waitFor(500)) {
            early_ = *ended;
            return;
        }
        ::setenv("CUPS_SERVER", (d + "/cups.sock").c_str(), 1);
        // The socket answers a moment after the start; a busy machine takes longer.
        for (int i = 0; i < 300 && !ready_; ++i) {
            // One command does two jobs: success proves the socket answers and also creates the
            // queue. It finds the private scheduler through CUPS_SERVER, set just above. The
            // pauses add up to at most 300 x 200 ms, one minute.
            ready_ = run("/usr/sbin/lpadmin", {"-p", "PDF", "-v", "cups-pdf:/", "-E", "-P",
                                               "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"}) == 0;
            if (!ready_)
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    // The scheduler is stopped before the lock is released, so the next test never runs beside it.
    // It gets ten seconds to end by itself before its group is killed.
    ~PrivateCups() {
        if (cupsd_.started()) {
            cupsd_.terminate();
            if (!cupsd_.waitFor(10000)) {
                cupsd_.killGroup();
                cupsd_.wait();
            }
        }
        ::unsetenv("CUPS_SERVER");
        if (lock_ >= 0)
            ::close(lock_);
    }
    bool ready() const { return ready_; }
    // Text for a failed assertion: the early exit code, the files present and the error log. A
    // code of -1 means no early exit was seen.
    std::string log() const {
        std::string listing;
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(folder_.path(), ec))
            listing += e.path().string() + "\n";
        return "cupsd ended: " + std::to_string(early_) + "\n" + listing + TestFolder::read(folder_.file("log/error_log"));
    }

private:
    int lock_ = -1;
    // Declared before cupsd_ and so destroyed after it: the folder outlives the process object
    // that runs in it.
    TestFolder folder_;
    Process cupsd_;
    bool ready_ = false;
    int early_ = -1;
};

// Decides between running and skipping the CUPS test; one absent program, backend or driver file
// is enough to skip it.
bool cupsInstalled() {
    for (const char* p : {"/usr/bin/lp", "/usr/sbin/lpadmin", "/usr/bin/lpstat", "/usr/bin/pdftotext",
                          "/usr/lib/cups/backend/cups-pdf", "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"})
        if (!fs::exists(p))
            return false;
    return ::geteuid() == 0;  // the cups-pdf backend runs only for a scheduler started as root
}

class ExternalPrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the project is created, so temporary copies land in "tmp" under the test's
        // folder, where the tests look for leftovers.
        orvalin::platform::setPrivateTempFolderForTests(folder.file("tmp"));
        const std::string path = folder.file("p.spp");
        ASSERT_EQ(io.createProject(3, &slot, false, 1, false, &path, true), 0);
    }
    void TearDown() override { orvalin::platform::setPrivateTempFolderForTests(""); }

    uint16_t addExternal(const std::string& name, const std::string& bytes) {
        SectionDescriptor d;
        d.role = 3;
        d.type = 5;
        d.state = 7;
        d.flags = 0x20;
        d.number = makeField("EXT01", 7);
        uint16_t c = kNoSection;
        // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
        // If the add fails without setting c, the caller gets kNoSection.
        EXPECT_EQ(io.addSectionBuffer(slot, d, &name, &c, bytes, false, nullptr), 0);
        return c;
    }

    // Stands before io so that the project's files are still there when io is destroyed.
    TestFolder folder;
    KRVPIO io;
    int slot = 0;
};

}  // namespace

TEST(ExternalPrintRoute, ByExtension) {
    // Case is ignored, as "a.PDF" and "spec.RTF" show, and a name without an extension is
    // unsupported.
    const std::pair<const char*, PrintRoute> cases[] = {
        {"a.PDF", PrintRoute::Direct},       {"a.ps", PrintRoute::Direct},      {"notes.txt", PrintRoute::Direct},
        {"plan.jpeg", PrintRoute::Direct},   {"spec.doc", PrintRoute::ConvertFirst},
        {"spec.RTF", PrintRoute::ConvertFirst}, {"tool.exe", PrintRoute::Unsupported},
        {"noext", PrintRoute::Unsupported}};
    for (const auto& [name, route] : cases)
        EXPECT_EQ(printRouteOf(name), route) << name;
}

TEST_F(ExternalPrintTest, WithoutCupsTheUserIsToldAndNothingStays) {
    const uint16_t c = addExternal("notes.pdf", pdfWithText("Hello"));
    ScriptedMessageSink sink;
    ScopedMessageSink scope(sink);
    ExternalPrinter none("");
    EXPECT_FALSE(none.available());
    EXPECT_NE(printExternalSection(none, io, c), 0);
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].text, orvalin::platform::formatNumbered(240));
    // Either state is fine: the temp folder was never created, or it was created and emptied
    // again.
    EXPECT_TRUE(!fs::exists(folder.file("tmp")) || fs::is_empty(folder.file("tmp")));
}

// The section's PDF goes through a private CUPS queue that writes PDF files:
// the printed PDF appears and holds the file's text.
TEST_F(ExternalPrintTest, APdfSectionPrintsThroughCups) {
    if (!cupsInstalled())
        GTEST_SKIP() << "CUPS with cups-pdf is not installed (or the test does not run as root)";
    PrivateCups cups;
    ASSERT_TRUE(cups.ready()) << cups.log();
    const passwd* pw = ::getpwuid(::geteuid());
    ASSERT_NE(pw, nullptr);
    const fs::path out = fs::path(pw->pw_dir) / "PDF";
    // A snapshot from before printing. The output folder isn't the test's own and may hold older
    // PDFs, so only a path absent from this set counts as the result. With ec, a folder that
    // doesn't exist yet simply gives an empty set.
    std::set<fs::path> before;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(out, ec))
        before.insert(e.path());

    const uint16_t c = addExternal("OrvalinPrintTest.pdf", pdfWithText("Orvalin external print"));
    ScriptedMessageSink sink;
    ScopedMessageSink scope(sink);
    ExternalPrinter printer;
    // Must match the queue name PrivateCups creates.
    printer.destination = "PDF";
    // A return of 0 doesn't mean the PDF is there: the scheduler works on the job by itself, which
    // is why the test polls below.
    ASSERT_EQ(printExternalSection(printer, io, c), 0);
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].text, orvalin::platform::formatNumbered(244, {"OrvalinPrintTest.pdf"}));
    // The copy made for the run is gone.
    EXPECT_TRUE(fs::is_empty(folder.file("tmp")));

    fs::path printed;
    // Up to 600 x 100 ms, one minute. Empty files are passed over, as the name can appear before
    // the content.
    for (int i = 0; i < 600 && printed.empty(); ++i) {
        for (const auto& e : fs::directory_iterator(out, ec))
            if (!before.count(e.path()) && e.path().extension() == ".pdf" && fs::file_size(e.path(), ec) > 0)
                printed = e.path();
        if (printed.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(printed.empty()) << "no PDF appeared in " << out << "\n" << cups.log();
    // cups-pdf writes the file in steps: read it once it holds the whole PDF.
    const std::string textFile = folder.file("printed.txt");
    std::string text;
    for (int i = 0; i < 100 && text.find("Orvalin external print") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // The end marker is checked first, so pdftotext isn't run on a half-written file. The loop
        // allows 100 tries with 200 ms pauses, about 20 seconds.
        if (TestFolder::read(printed.string()).find("%%EOF") != std::string::npos &&
            run("/usr/bin/pdftotext", {printed.string(), textFile}) == 0)
            text = TestFolder::read(textFile);
    }
    EXPECT_NE(text.find("Orvalin external print"), std::string::npos) << text;
    // The result lies in the user's home folder, so removing the test folder wouldn't take it
    // away.
    fs::remove(printed, ec);
}
