// Project documents against a real store in a temporary folder.
#include "store/documents/ProjectDocument.h"

#include "platform/BinaryFile.h"
#include "platform/MessageSink.h"
#include "store/projectfile/KRVPIO.h"
#include "store/settings/SYSIO.h"
#include "tests/store/CommitFixture.h"

#include <gtest/gtest.h>

#include <deque>
#include <sys/stat.h>

namespace orvalin::store::testing {
namespace {

using platform::MsgAnswer;

// Stands in for the user and the surrounding program. Answers are queued in paths and answers
// before a call and taken from the front, one per question, while what the document asks or
// reports is appended to the vectors. A test can therefore check both the outcome and the order of
// calls.
class FakeHost : public ProjectDocumentHost {
public:
    std::optional<std::string> promptSavePath(const std::string& proposed) override {
        proposals.push_back(proposed);
        // An empty queue acts as a cancelled file dialog, so a test that wants a cancel simply
        // queues no path.
        if (paths.empty())
            return std::nullopt;
        std::string p = paths.front();
        paths.pop_front();
        return p;
    }
    MsgAnswer askSaveChanges(const std::string&) override {
        ++asked;
        // With nothing queued the close prompt is declined, so a test that forgets its answer
        // drops the changes instead of saving them.
        if (answers.empty())
            return MsgAnswer::No;
        MsgAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
    std::vector<uint16_t> listedSectionCodes() override { return listed; }
    bool closeSectionEditor(uint16_t codenum) override {
        // Codes are recorded as received, slot bits included, which lets a test check the composed
        // value and not just the section part.
        closedEditors.push_back(codenum);
        return true;
    }
    int openLinkedProjects(int slot) override {
        linkedOpened.push_back(slot);
        return 0;
    }
    void refreshViews(int slot) override { refreshed.push_back(slot); }
    void savedAs(const std::string& path) override { saved.push_back(path); }

    std::deque<std::string> paths;
    std::deque<MsgAnswer> answers;
    std::vector<std::string> proposals;
    std::vector<uint16_t> listed;
    std::vector<uint16_t> closedEditors;
    std::vector<int> linkedOpened;
    std::vector<int> refreshed;
    std::vector<std::string> saved;
    int asked = 0;
};

// Gives each test one KRVPIO, one host and one message sink, shared by the documents it makes
// through makeDoc. Documents are locals of the test body, so they are destroyed before the store
// and host they were given.
class ProjectDocumentTest : public StoreFileTest {
protected:
    ProjectDocumentTest() : sysio(profile) {}
    void SetUp() override {
        StoreFileTest::SetUp();
        // The trailing slash matters: the proposed save path is this setting with the title
        // appended directly, as in folder + "/" + "NewProject".
        sysio.settings().SaveFilePath = folder.path() + "/";
    }

    std::unique_ptr<ProjectDocument> makeDoc(int kind = ProjectDocument::kProjectKind) {
        return std::make_unique<ProjectDocument>(io, sysio, host, kind);
    }
    // A committed project of n sections at name.
    std::string project(const std::string& name, int n = 2) {
        // Sections are plain(0) to plain(n-1), and plain(i) is found under the name "10000i".
        // Tests that add a section pick a number of n or more, so it cannot collide with one
        // already there.
        std::vector<SectionSpec> specs;
        for (int i = 0; i < n; ++i)
            specs.push_back(plain(i));
        const std::string p = folder.file(name);
        writeProject(p, specs);
        return p;
    }
    std::vector<std::string> boxTexts() const {
        std::vector<std::string> out;
        for (const auto& b : sink.boxes)
            out.push_back(b.text);
        return out;
    }

    // Declaration order counts here: sysio is constructed from profile, and scoped from sink. Each
    // must come after what it refers to, and is then destroyed before it.
    MemoryProfile profile;
    SYSIO sysio;
    KRVPIO io;
    FakeHost host;
    platform::ScriptedMessageSink sink;
    platform::ScopedMessageSink scoped{sink};
};

TEST_F(ProjectDocumentTest, NewProjectLivesInATemporaryFileUntilSavedUnderANewName) {
    auto doc = makeDoc();
    ASSERT_TRUE(doc->onNewDocument());
    const int s = doc->slot();
    ASSERT_TRUE(io.isValidSlot(s));
    EXPECT_TRUE(io.slot(s).temporary);
    addSection(io, s, plain(7), {});

    // The save prompt starts from SaveFilePath and the title; the chosen name gets ".spp".
    host.paths.push_back(folder.file("Fresh.prj"));
    // A plain save has to ask for a name here, since the project has only its temporary file. The
    // queued "Fresh.prj" comes back as "Fresh.spp", so the extension is replaced and not added to.
    ASSERT_TRUE(doc->fileSave());
    ASSERT_EQ(host.proposals.size(), 1u);
    EXPECT_EQ(host.proposals[0], folder.path() + "/NewProject");
    EXPECT_EQ(doc->path(), folder.file("Fresh.spp"));
    EXPECT_EQ(doc->title(), "Fresh.spp");
    EXPECT_FALSE(doc->isModified());
    // The slot is read again through the document instead of reusing s, because saving under a new
    // name may leave the project in another slot.
    ASSERT_TRUE(io.isValidSlot(doc->slot()));
    EXPECT_FALSE(io.slot(doc->slot()).temporary);
    EXPECT_EQ(host.refreshed, std::vector<int>{doc->slot()});
    EXPECT_EQ(host.saved, std::vector<std::string>{folder.file("Fresh.spp")});
    EXPECT_EQ(sysio.settings().SaveFilePath, folder.path() + "/");
    // The streamed boxTexts()[0] is evaluated only when the expectation fails, that is when there
    // is at least one box, so it does not index an empty vector.
    EXPECT_TRUE(sink.boxes.empty()) << boxTexts()[0];

    EXPECT_EQ(readProject(folder.file("Fresh.spp")).sections.count("100007"), 1u);
}

TEST_F(ProjectDocumentTest, ANinthProjectIsRefusedWithTheTooManyProjectsMessage) {
    // The documents are kept in a vector because each must stay alive to hold its slot while the
    // ninth is tried.
    std::vector<std::unique_ptr<ProjectDocument>> docs;
    for (int i = 0; i < 8; ++i) {
        docs.push_back(makeDoc());
        ASSERT_TRUE(docs.back()->onNewDocument());
    }
    const std::string p = project("Ninth.spp");
    auto ninth = makeDoc();
    EXPECT_FALSE(ninth->onOpenDocument(p));
    // Slots are numbered from 1, so 0 means the document holds none.
    EXPECT_EQ(ninth->slot(), 0);
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].text, "ERROR: Too many projects open (maximum is 8).");
    // A new project needs a slot just as an opened one does, so it is refused too.
    EXPECT_FALSE(makeDoc()->onNewDocument());
}

TEST_F(ProjectDocumentTest, OpenFailuresShowTheirMessagesNamingTheFileAndKeepNoSlot) {
    const std::string newer = project("Newer.spp");
    {
        // Version byte above what this program writes.
        std::string bytes = readAll(newer);
        bytes[4] = 3;
        folder.write("Newer.spp", bytes);
    }
    const std::string brokenTrailer = project("Trailer.spp");
    {
        std::string bytes = readAll(brokenTrailer);
        // XOR with a nonzero mask is certain to change the byte whatever it held, so the damage
        // does not depend on the file's content.
        bytes[668] ^= 0x55;
        folder.write("Trailer.spp", bytes);
    }
    // Two kinds of foreign file: 700 bytes fail with -31, while the 20-byte text fails with -54.
    // Both must end in the same "not a project" wording.
    folder.write("Junk.spp", std::string(700, 'x'));
    folder.write("Short.spp", "Dear site engineer,\n");
    const std::string otherTag = project("Tag.spp");
    {
        // "HWX" without the header's marker: the reader's own tag check
        // refuses it, and it used to pass for a damaged project here.
        std::string bytes = readAll(otherTag);
        bytes[3] = 0x12;
        folder.write("Tag.spp", bytes);
    }
    struct Case {
        std::string path;
        std::string message;
    };
    // The text does not follow from the error number alone: the wrong tag and the broken trailer
    // both give -31, yet one is reported as no project and the other as an old project that cannot
    // be initialised.
    const Case cases[] = {
        {newer,
         "ERROR:\tUnable to open this project file as it was created in a newer version of KRV-Edit.\n"
         "\tPlease upgrade your version of KRV-Edit and try again."},
        // Files that are no project at all say so.
        {folder.file("Junk.spp"), "KRV-3 Project: The file is not a project; error=-31."},
        {folder.file("Short.spp"), "KRV-3 Project: The file is not a project; error=-54."},
        {otherTag, "KRV-3 Project: The file is not a project; error=-31."},
        {brokenTrailer, "KRV-3 Project: Unable to initialise an old project; error=-31."},
        {folder.file("Missing.spp"), "KRV-3 Project: Unable to initialise an old project; error=-42."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The sink is shared by all cases, so it is emptied to make the count of one box apply to
        // this case.
        sink.boxes.clear();
        auto doc = makeDoc();
        EXPECT_FALSE(doc->onOpenDocument(c.path));
        EXPECT_EQ(doc->slot(), 0);
        ASSERT_EQ(sink.boxes.size(), 1u);
        EXPECT_EQ(sink.boxes[0].text, c.message + "\n" + c.path);
    }
    // All cases used the same store, so a slot leaked by one of them would still be valid here.
    for (int s = 1; s <= kSlotCount; ++s)
        EXPECT_FALSE(io.isValidSlot(s));
}

// A project read with damage used to open as an ordinary project: the next
// save committed what was read over the user's file, and a file cut short
// (5000 bytes of a larger one) opened empty and lost everything so. It now
// opens read-only with its warning; a save under a new name keeps what was
// read, and the file itself stays as it was.
TEST_F(ProjectDocumentTest, AProjectReadWithDamageOpensReadOnly) {
    // 70 sections are enough to need a second group: the first holds 64 and the second the
    // remaining 6. That gives a place to cut the file where one group survives whole.
    const std::string whole = project("Whole.spp", 70);
    uint32_t secondGroup = 0;
    {
        // A separate store reads the group offset, so the slots of io are untouched when the
        // documents open later.
        KRVPIO probe;
        int ps = 0;
        ASSERT_EQ(probe.openProject(whole, 1, &ps), 0);
        ASSERT_EQ(probe.loadProject(ps), 0);
        ASSERT_EQ(probe.slot(ps).directory->groupCount, 2);
        secondGroup = probe.slot(ps).directory->groupOffset[1];
        probe.discardProject(ps);
    }
    const std::string bytes = readAll(whole);
    // Makes sure that cutting at 5000 bytes really shortens the file; otherwise the first case
    // would open an undamaged project.
    ASSERT_GT(bytes.size(), 5000u);
    // "Half.spp" ends 100 bytes into the second group, so the 64 sections of the first are
    // readable and 6 are lost. "Cut.spp" yields nothing, which is the one case where nothingRead()
    // must be true.
    struct Case {
        const char* name;
        size_t length;
        int sections;  // what could be read
    } cases[] = {
        {"Cut.spp", 5000, 0},
        {"Half.spp", secondGroup + 100, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.write(c.name, bytes.substr(0, c.length));
        sink.boxes.clear();
        auto doc = makeDoc();
        ASSERT_TRUE(doc->onOpenDocument(path));
        ASSERT_EQ(sink.boxes.size(), 1u);
        EXPECT_EQ(sink.boxes[0].text,
                  "KRV-3 Project: Errors were detected while reading section data; the latest edits may be "
                  "unavailable.\nThe project is opened read-only: save it under a new name to keep what was read.\n" +
                      path);
        EXPECT_TRUE(doc->damaged());
        EXPECT_FALSE(doc->writable());
        EXPECT_EQ(io.countSections(doc->slot()), c.sections);
        EXPECT_EQ(doc->nothingRead(), c.sections == 0);

        // Neither a save nor a close writes over the file.
        doc->setModified(true);
        // Both the document and the store are marked as changed, so a save has something to write.
        // Without this an untouched file would prove nothing.
        io.slot(doc->slot()).headerDirty = 1;
        EXPECT_FALSE(doc->fileSave());
        // The result is not checked here; the byte comparison after the close shows whether this
        // path wrote to the file.
        doc->onSaveDocument(path);
        host.answers.push_back(MsgAnswer::Yes);
        // Closing succeeds even though the user said Yes and nothing could be saved: a damaged
        // project must not become impossible to close.
        EXPECT_TRUE(doc->close());
        EXPECT_EQ(readAll(path), bytes.substr(0, c.length));
    }

    // Saved under a new name, what was read is kept in a sound project.
    const std::string half = folder.file("Half.spp");
    auto doc = makeDoc();
    ASSERT_TRUE(doc->onOpenDocument(half));
    host.paths.push_back(folder.file("Rescued.spp"));
    ASSERT_TRUE(doc->fileSaveAs());
    // The damaged source must still be the same cut-off bytes after the rescue, which reads from
    // it and writes elsewhere.
    EXPECT_EQ(readAll(half), bytes.substr(0, secondGroup + 100));
    EXPECT_EQ(readProject(folder.file("Rescued.spp")).sections.size(), 64u);
}

TEST_F(ProjectDocumentTest, OpenLoadsTheProjectAndOpensItsLinks) {
    const std::string p = project("Open.spp", 3);
    auto doc = makeDoc();
    ASSERT_TRUE(doc->onOpenDocument(p));
    EXPECT_EQ(doc->title(), "Open.spp");
    EXPECT_EQ(io.countSections(doc->slot()), 3);
    EXPECT_EQ(host.linkedOpened, std::vector<int>{doc->slot()});
    // Loading and opening links must not count as a change, or an untouched project would offer to
    // be saved.
    EXPECT_FALSE(doc->canSave());
    EXPECT_TRUE(sink.boxes.empty());
}

TEST_F(ProjectDocumentTest, AProjectMarkedReadOnlyIsNeverCommitted) {
    const std::string p = project("Locked.spp");
    {
        // The flag is set through a separate store and committed, so the document meets it as part
        // of the file and not as leftover state in io.
        KRVPIO other;
        int s = 0;
        ASSERT_EQ(other.openProject(p, 3, &s), 0);
        ASSERT_EQ(other.loadProject(s), 0);
        other.slot(s).header->readOnly = 1;
        // The header field is written directly, so the dirty mark is set by hand along with it for
        // the commit.
        other.slot(s).headerDirty = 1;
        ASSERT_EQ(other.commit(s), 0);
        other.discardProject(s);
    }
    // Taken after the flag is committed, so the later comparison covers just what the document
    // does.
    const std::string before = readAll(p);
    auto doc = makeDoc();
    ASSERT_TRUE(doc->onOpenDocument(p));
    EXPECT_TRUE(sink.boxes.empty());
    EXPECT_FALSE(doc->writable());
    // Gives the save and the close an edit to refuse; the message at each differs, since the first
    // keeps the edit in memory and the second drops it.
    addSection(io, doc->slot(), plain(9), {});
    EXPECT_FALSE(doc->fileSave());
    EXPECT_EQ(sink.boxes.back().text,
              "Project is read-only; no changes were saved.\nSaveAs to a new project to make changes.");
    EXPECT_EQ(sink.boxes.back().icon, platform::MsgIcon::Information);
    // Yes at the close prompt saves nothing either; the changes are dropped.
    host.answers.push_back(MsgAnswer::Yes);
    EXPECT_TRUE(doc->close());
    EXPECT_EQ(sink.boxes.back().text,
              "Project is read-only; all changes are discarded.\nSaveAs to a new project to make changes.");
    EXPECT_EQ(readAll(p), before);
}

TEST_F(ProjectDocumentTest, AFailedCommitReportsFailureAndKeepsTheProjectOpenWithItsEdits) {
    const std::string p = project("Fails.spp");
    auto doc = makeDoc();
    ASSERT_TRUE(doc->onOpenDocument(p));
    const int s = doc->slot();
    addSection(io, s, plain(5), {});
    doc->setModified(true);
    // The hook is static and makes writes fail for all BinaryFile objects until it is cleared. The
    // checks in between are EXPECT, not ASSERT, because an early return would leave it set for
    // later tests.
    platform::BinaryFile::setWriteHook([](const std::string&, uint64_t, size_t) { return false; });
    EXPECT_FALSE(doc->fileSave());
    EXPECT_FALSE(doc->onSaveDocument(p));
    platform::BinaryFile::setWriteHook(nullptr);
    ASSERT_GE(sink.boxes.size(), 2u);
    // rfind with position 0 is a prefix test; the error number itself is left open.
    EXPECT_EQ(sink.boxes[0].text.rfind("KRV-3 Project: Unable to save an old project; error=-", 0), 0u);
    EXPECT_TRUE(doc->failed());
    EXPECT_EQ(doc->slot(), s);
    EXPECT_TRUE(io.isValidSlot(s));
    EXPECT_TRUE(doc->isModified());
    // The 2 committed sections plus the added one: the edit survives the failed commit in memory,
    // which is what makes the later retry worthwhile.
    EXPECT_EQ(io.countSections(s), 3);
    // Once writing works again the same document saves.
    EXPECT_TRUE(doc->fileSave());
    EXPECT_EQ(readProject(p).sections.count("100005"), 1u);
}

TEST_F(ProjectDocumentTest, SaveAsWritesTheNewFileAndReopensIt) {
    const std::string p = project("Old.spp", 2);
    auto doc = makeDoc();
    ASSERT_TRUE(doc->onOpenDocument(p));
    addSection(io, doc->slot(), plain(4), {});
    // The name has no extension and its folder is spelled with a detour. The "sub" folder has to
    // exist before the save, or the path would not resolve.
    host.paths.push_back(folder.file("sub/../Copy"));
    ASSERT_EQ(::mkdir(folder.file("sub").c_str(), 0755), 0);
    ASSERT_TRUE(doc->fileSaveAs());
    EXPECT_EQ(doc->title(), "Copy.spp");
    EXPECT_TRUE(io.isValidSlot(doc->slot()));
    EXPECT_EQ(readProject(folder.file("Copy.spp")).sections.size(), 3u);
    EXPECT_EQ(readProject(p).sections.size(), 2u);  // the old file keeps what it had
    // The folder is remembered as the user spelled it, without resolving "sub/..".
    EXPECT_EQ(sysio.settings().SaveFilePath, folder.file("sub/../"));
}

TEST_F(ProjectDocumentTest, SaveAsOntoTheOwnFileUnderAnotherSpellingIsRefused) {
    const std::string p = project("Same.spp", 2);
    auto doc = makeDoc();
    ASSERT_TRUE(doc->onOpenDocument(p));
    // Neither spelling equals p as text: one goes through "d/..", the other through a symbolic
    // link. Comparing strings would miss both, and the save would land on the file that is still
    // open.
    ASSERT_EQ(::mkdir(folder.file("d").c_str(), 0755), 0);
    ASSERT_EQ(::symlink(p.c_str(), folder.file("Alias.spp").c_str()), 0);
    for (const std::string& other : {folder.file("d/../Same.spp"), folder.file("Alias.spp")}) {
        SCOPED_TRACE(other);
        sink.boxes.clear();
        host.paths.push_back(other);
        EXPECT_FALSE(doc->fileSaveAs());
        ASSERT_FALSE(sink.boxes.empty());
        EXPECT_NE(sink.boxes[0].text.find("error=-44."), std::string::npos);
        EXPECT_EQ(doc->path(), p);
        EXPECT_TRUE(io.isValidSlot(doc->slot()));
    }
    EXPECT_EQ(readProject(p).sections.size(), 2u);
}

TEST_F(ProjectDocumentTest, AFailedSaveAsStreamReachesTheResult) {
    const std::string p = project("Stream.spp", 1);
    auto doc = makeDoc();
    ASSERT_TRUE(doc->onOpenDocument(p));
    const std::string target = folder.file("Out.spp");
    // Only paths containing "Out" fail. That also matches a temporary copy named after the target,
    // such as ".Out.a1B2c3.tmp", while writes to "Stream.spp" still go through.
    platform::BinaryFile::setWriteHook(
        [target](const std::string& path, uint64_t, size_t) { return path.find("Out") == std::string::npos; });
    host.paths.push_back(target);
    EXPECT_FALSE(doc->fileSaveAs());
    platform::BinaryFile::setWriteHook(nullptr);
    ASSERT_FALSE(sink.boxes.empty());
    EXPECT_EQ(sink.boxes[0].text.rfind("KRV-3 Project: Unable to save the new project; error=", 0), 0u);
    // After the failure the document must still belong to the old file and slot, so the user can
    // go on working.
    EXPECT_EQ(doc->path(), p);
    EXPECT_TRUE(io.isValidSlot(doc->slot()));
}

TEST_F(ProjectDocumentTest, ClosingWithUnsavedSectionEditsAsksAgainAndAbortKeepsItOpen) {
    const std::string p = project("Edits.spp", 1);
    auto doc = makeDoc();
    ASSERT_TRUE(doc->onOpenDocument(p));
    const int s = doc->slot();
    host.listed = {0x041, 0x042};
    addSection(io, s, plain(3), {});  // entries changed: state 2
    ASSERT_EQ(io.getModifiedState(s), 2);

    host.answers = {MsgAnswer::No};
    // Two questions in a row: No goes to the host's save prompt, then Abort to the message box
    // that appears because the edits are still unsaved.
    sink.script(MsgAnswer::Abort);
    EXPECT_FALSE(doc->close());
    EXPECT_TRUE(io.isValidSlot(s));
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].buttons, platform::MsgButtons::AbortRetryIgnore);
    EXPECT_EQ(sink.boxes[0].icon, platform::MsgIcon::Question);
    // A full section code carries the slot, counted from 0, in its top four bits and the section
    // in the lower twelve. For slot 2 the base is 0x1000, so 0x041 becomes 0x1041.
    const uint16_t base = static_cast<uint16_t>((s - 1) << 12);
    EXPECT_EQ(host.closedEditors, (std::vector<uint16_t>{uint16_t(base | 0x041), uint16_t(base | 0x042)}));

    // Cancel at the prompt keeps it open without the second question.
    sink.boxes.clear();
    // Cancel is decided at the first prompt, so nothing is scripted for the sink.
    host.answers = {MsgAnswer::Cancel};
    EXPECT_FALSE(doc->close());
    EXPECT_TRUE(sink.boxes.empty());

    // Retry asks to save again; Yes saves in place and the project closes.
    host.answers = {MsgAnswer::No, MsgAnswer::Yes};
    sink.script(MsgAnswer::Retry);
    EXPECT_TRUE(doc->close());
    EXPECT_FALSE(io.isValidSlot(s));
    EXPECT_EQ(readProject(p).sections.count("100003"), 1u);
}

TEST_F(ProjectDocumentTest, IgnoreClosesWithoutSavingAndTheFileKeepsWhatWasCommitted) {
    const std::string p = project("Ignore.spp", 1);
    // Bytes are compared, not sections, so even a rewrite with equal content would be noticed if
    // it changed the file.
    const std::string before = readAll(p);
    auto doc = makeDoc();
    ASSERT_TRUE(doc->onOpenDocument(p));
    addSection(io, doc->slot(), plain(3), {});
    // The same No as in the abort case; the answer Ignore at the second question is what lets the
    // close go through.
    host.answers = {MsgAnswer::No};
    sink.script(MsgAnswer::Ignore);
    EXPECT_TRUE(doc->close());
    EXPECT_EQ(readAll(p), before);
}

TEST_F(ProjectDocumentTest, ASaveAsPathEndingInPrjLosesItsExtensionInAnyCase) {
    for (const char* name : {"Old.prj", "OLD2.PRJ"}) {
        SCOPED_TRACE(name);
        auto doc = makeDoc();
        ASSERT_TRUE(doc->onNewDocument());
        // Sets the path without creating a file, so the proposal comes from the path alone.
        // "OLD2.PRJ" must be proposed as "OLD2", the last four characters being cut.
        doc->setPath(folder.file(name));
        host.proposals.clear();
        EXPECT_FALSE(doc->fileSaveAs());  // cancelled
        ASSERT_EQ(host.proposals.size(), 1u);
        EXPECT_EQ(host.proposals[0], folder.file(std::string(name).substr(0, std::string(name).size() - 4)));
        // Ends this round's project before the next name is tried; no answer is queued, so the
        // host says No to a save.
        doc->close();
    }
}

TEST_F(ProjectDocumentTest, AnOldFormatProjectGivesAClearMessageUntilItsImportExists) {
    folder.write("Old.prj", "old");
    // No importer is set on this document, which is what leads to error -90 instead of an import.
    auto doc = makeDoc(ProjectDocument::kOldProjectKind);
    EXPECT_FALSE(doc->onOpenDocument(folder.file("Old.prj")));
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_NE(sink.boxes[0].text.find("\".prj\""), std::string::npos);
    EXPECT_NE(sink.boxes[0].text.find("error=-90."), std::string::npos);
    EXPECT_EQ(doc->slot(), 0);
    for (int s = 1; s <= kSlotCount; ++s)
        EXPECT_FALSE(io.isValidSlot(s));
}

TEST_F(ProjectDocumentTest, AnImportedProjectIsAlwaysSavedUnderANewSppName) {
    // The importer receives a slot that already has a header and fills it in; returning 0 reports
    // success. It is declared before the document, so it outlives the pointer handed to
    // setImporter.
    struct Importer : OldProjectImporter {
        int importOldProject(KRVPIO& io, int slot, const std::string&) override {
            io.slot(slot).header->setTitle("Imported");
            return 0;
        }
    } importer;
    folder.write("Legacy.prj", "old");
    auto doc = makeDoc(ProjectDocument::kOldProjectKind);
    doc->setImporter(&importer);
    ASSERT_TRUE(doc->onOpenDocument(folder.file("Legacy.prj")));
    // The imported content exists in no ".spp" file yet, so the document counts as changed from
    // the start.
    EXPECT_TRUE(doc->isModified());
    EXPECT_EQ(doc->title(), "Imported");
    // The host answers with the old file's own name. The replaced extension turns it into
    // "Legacy.spp", which keeps the save away from the file that was imported.
    host.paths.push_back(folder.file("Legacy.prj"));
    ASSERT_TRUE(doc->fileSave());
    ASSERT_EQ(host.proposals.size(), 1u);
    EXPECT_EQ(doc->path(), folder.file("Legacy.spp"));
    EXPECT_EQ(readProject(folder.file("Legacy.spp")).openResult, 0);
}

}  // namespace
}  // namespace orvalin::store::testing
