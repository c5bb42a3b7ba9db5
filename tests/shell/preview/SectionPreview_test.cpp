// The section preview: pages rendered from a real store, compared with an
// earlier version, linked to the standards, kept one at a time; the form's
// strip; and the sample project's preview as a user sees it.
#include "shell/preview/SectionPreview.h"

#include <gtest/gtest.h>

#include <QIcon>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QUrl>

#include <filesystem>
#include <vector>

#include "platform/TempFiles.h"
#include "shell/app/KrvpioProjectStore.h"
#include "shell/preview/HTMLFormView.h"
#include "shell/preview/SectionTreePreview.h"
#include "tests/support/TestFolder.h"

namespace orvalin::shell::preview {
namespace {

using orvalin::testing::TestFolder;

// Renders sections from a project store in a temporary folder and shows them in the Qt form,
// checking both the page files and what the form displays. The fixture opens a project, its
// helpers add sections and link versions, and the tests hand the resulting codes to LoadSection,
// or let a tree selection drive the form. A fake standards source counts how often it is opened
// and closed. The form tests need no store: they size and show the widget, then read the text,
// visibility and geometry of its children.
std::string line(int code, const std::string& text) { return std::string(1, char(code)) + text + "\r\n"; }

// A line starts with a code byte, put before the text by line(), and ends in CR LF. Here the code
// is 0 except on the line with the caller's paragraph, which carries 1.
std::string sectionText(const std::string& paragraph) {
    std::string title = "1.1 GENERAL";
    // "1.1 GENERAL" has 11 characters, so ten blanks are added and ".1" follows on the same line
    // after 21 characters.
    title.resize(21, ' ');
    return line(0, "SECTION 03 30 00 - CONCRETE") + line(0, "") + line(0, "PART 1 - GENERAL") + line(0, "") +
           line(0, title + ".1   Submittals to Section 01 33 00.") + line(1, ".2   " + paragraph) + line(0, "");
}

struct FakeStandards : PreviewStandards {
    struct Catalogue : text::StandardsCatalogue {
        // Answers any reference with the same number and leaves the lookup argument untouched, so
        // the tests do not hang on the contents of a catalogue.
        long lookupStandard(text::StandardLookup&, int, std::string_view) override { return 1234567; }
    } catalogue;
    bool opens = true;
    int opened = 0, closed = 0;
    // Counts the attempt before deciding, so opened includes openings that gave null. The pointer
    // leads to a member, so the fake must outlive the rendering that uses it.
    text::StandardsCatalogue* openReporting() override {
        ++opened;
        return opens ? &catalogue : nullptr;
    }
    void close() override { ++closed; }
};

class SectionPreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tests look for their pages under this folder. The setting is not held by the
        // fixture, so TearDown has to set it again or later tests would inherit it.
        platform::setPrivateTempFolderForTests(folder.file("tmp"));
        const std::string path = folder.file("p.spp");
        // The call fills in slot, which the helpers and TearDown then use. A fatal failure here
        // skips the test body, but TearDown still runs.
        ASSERT_EQ(io().createProject(3, &slot, false, 0, false, &path, true), 0);
    }
    void TearDown() override {
        io().closeProject(slot);
        platform::setPrivateTempFolderForTests("");
    }
    store::KRVPIO& io() { return store_.krvpio(); }

    // Returns the new section's code. A refusal by the store is recorded with EXPECT, so the test
    // fails but goes on with whatever code holds, 0 at the start.
    uint16_t add(const std::string& text, int32_t type = 0, uint8_t marker = 0) {
        store::SectionDescriptor d;
        d.type = type, d.state = 3;
        // The explicit length of 7 keeps the closing NUL in the string; built from the bare
        // literal it would stop at six characters.
        d.number = std::string("033000\0", 7);
        d.marker = marker;
        uint16_t code = 0;
        EXPECT_EQ(io().addSectionBuffer(slot, d, nullptr, &code, text, true, nullptr), 0);
        return code;
    }
    // A new version of code with text, linked to it.
    uint16_t edit(uint16_t code, const std::string& text) {
        // The new section has to exist first, because the link takes both codes. The earlier one
        // is stamped only once its successor is in place.
        const uint16_t next = add(text);
        io().linkSectionVersion(next, code);
        io().stampSection(code);
        return next;
    }
    // The page's text with its non-breaking blanks as blanks.
    static std::string read(const std::string& path) {
        std::string page = TestFolder::read(path);
        // The search resumes at the blank just written, which cannot begin another match, so a run
        // such as "&nbsp;&nbsp;" turns into two blanks and the loop ends.
        for (size_t at = 0; (at = page.find("&nbsp;", at)) != std::string::npos;)
            page.replace(at, 6, " ");
        return page;
    }

    // Declared before store_ and so destroyed after it: the folder with the project file outlives
    // the store that has it open.
    TestFolder folder;
    KrvpioProjectStore store_;
    int slot = 0;
    store::SystemSettings settings;
};

TEST_F(SectionPreviewTest, APageOfItsOwnInThePrivateFolderGoneWithItsObject) {
    const uint16_t code = add(sectionText("Concrete to CSA A23.1."));
    std::string path;
    {
        // The inner block ends the result's life before the last check. The path is copied out, so
        // it can still be tested once the page has been removed.
        PreviewResult r = LoadSection(io(), code, {}, settings, nullptr);
        ASSERT_EQ(r.rc, 0);
        path = r.page.path();
        // A search backwards from position 0 can match only at the front, which makes this a
        // prefix test. The slash keeps a sibling folder such as "tmp2" from passing.
        EXPECT_EQ(path.rfind(folder.file("tmp") + "/", 0), 0u) << path;
        EXPECT_EQ(path.substr(path.size() - 4), ".htm");
        // The standard's reference gets an anchor even with no catalogue. It is a bare one without
        // HREF, which is how the linking test below tells the two apart.
        EXPECT_NE(read(path).find("Concrete to <A>"), std::string::npos) << read(path);
        // The store lent nothing out for the page.
        EXPECT_EQ(io().getSectionWorkData(code), nullptr);
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(SectionPreviewTest, ChangesAreMarkedAgainstTheEarlierVersion) {
    const uint16_t first = add(sectionText("Old paragraph about formwork."));
    const uint16_t second = edit(first, sectionText("New paragraph about rebar."));
    PreviewChoices choices;
    choices.showChanges = true;
    // The second body does not contain the old paragraph, so finding it in the page proves that
    // the linked earlier version was read too.
    PreviewResult marked = LoadSection(io(), second, choices, settings, nullptr);
    ASSERT_EQ(marked.rc, 0);
    const std::string page = read(marked.page.path());
    EXPECT_NE(page.find("New paragraph about rebar."), std::string::npos);
    EXPECT_NE(page.find("Old paragraph about formwork."), std::string::npos) << "the deletion is shown";

    choices.showChanges = false;
    // Same section and same store; only the choice differs, so the old paragraph seen above came
    // from the comparison.
    PreviewResult plain = LoadSection(io(), second, choices, settings, nullptr);
    ASSERT_EQ(plain.rc, 0);
    EXPECT_EQ(read(plain.page.path()).find("Old paragraph"), std::string::npos);

    // A first version has nothing to compare with and renders without error.
    choices.showChanges = true;
    EXPECT_EQ(LoadSection(io(), first, choices, settings, nullptr).rc, 0);
}

TEST_F(SectionPreviewTest, StandardsAreLinkedOnlyWhenTheCatalogueOpens) {
    const uint16_t code = add(sectionText("Concrete to CSA A23.1-04."));
    PreviewChoices choices;
    choices.links = true;
    FakeStandards standards;
    PreviewResult linked = LoadSection(io(), code, choices, settings, &standards);
    ASSERT_EQ(linked.rc, 0);
    EXPECT_FALSE(linked.linksOff);
    EXPECT_NE(read(linked.page.path()).find("HREF="), std::string::npos) << read(linked.page.path());
    // One opening matched by one closing: the catalogue is not held once the page is made.
    EXPECT_EQ(standards.opened, 1);
    EXPECT_EQ(standards.closed, 1);

    // The source now gives null. The section must still render with result 0, and linksOff tells
    // the caller that the links asked for are absent.
    standards.opens = false;
    PreviewResult unlinked = LoadSection(io(), code, choices, settings, &standards);
    ASSERT_EQ(unlinked.rc, 0);
    EXPECT_TRUE(unlinked.linksOff);
    EXPECT_EQ(read(unlinked.page.path()).find("HREF="), std::string::npos);
}

TEST_F(SectionPreviewTest, SectionsThatCannotBeShownGiveTheStoresResult) {
    // The marker does not stop the section from being stored, as add() checks; the refusal comes
    // when the preview asks for its body.
    const uint16_t refused = add(sectionText("x"), 0, 1);
    EXPECT_EQ(LoadSection(io(), refused, {}, settings, nullptr).rc, store::kNoStoredBody);
    const uint16_t lent = add(sectionText("y"));
    std::string work;
    // While the section is checked out its text is lent to the caller, and the preview passes on
    // the store's refusal with no page in the result.
    ASSERT_EQ(io().checkOutSection(lent, work, false, 1), 0);
    PreviewResult r = LoadSection(io(), lent, {}, settings, nullptr);
    EXPECT_EQ(r.rc, store::kCheckedOut);
    EXPECT_TRUE(r.page.empty());
    // Ends the loan before TearDown closes the project.
    io().discardSection(lent);
}

TEST_F(SectionPreviewTest, OnlyThePageOnShowStaysOnDisk) {
    const uint16_t a = add(sectionText("First."));
    const uint16_t b = add(sectionText("Second."));
    const uint16_t c = add(sectionText("Third."));
    QTreeWidget tree;
    auto* root = new QTreeWidgetItem(&tree, {"Project"});
    root->setData(0, Qt::UserRole, -1);
    for (uint16_t code : {a, b, c}) {
        auto* item = new QTreeWidgetItem(root, {"03 30 00"});
        // The item holds the low twelve bits of the code, so 0x1005 would be kept as 5. The
        // project's slot reaches the link separately, through the callback given below.
        item->setData(0, Qt::UserRole, int(code & 0xFFF));
    }
    CHTMLFormView form({});
    // Declared after the tree and the form it points to, so it is destroyed before them.
    SectionTreePreview link(io(), [this] { return slot; }, settings, nullptr, &tree, &form, [] { return false; });
    std::vector<std::string> shown;
    for (int i = 0; i < 3; ++i) {
        // The link answers the selection at once, without the event loop, so the next statement
        // already reads the new page's path.
        tree.setCurrentItem(root->child(i));
        shown.push_back(link.previewFile());
    }
    // This also proves that the third page got a path of its own: had an earlier one been used
    // again, that file would still exist.
    EXPECT_FALSE(std::filesystem::exists(shown[0]));
    EXPECT_FALSE(std::filesystem::exists(shown[1]));
    EXPECT_TRUE(std::filesystem::exists(shown[2]));
    EXPECT_NE(form.browser()->toPlainText().toStdString().find("Third."), std::string::npos);

    // The project root stands for no section: the splash page, no file.
    tree.setCurrentItem(root);
    EXPECT_TRUE(link.previewFile().empty());
    EXPECT_FALSE(std::filesystem::exists(shown[2]));
    EXPECT_NE(form.browser()->toPlainText().toStdString().find("Select a section"), std::string::npos);
}

TEST(HTMLFormView, LinkControlsMoveTheBrowserAndWebLinksLeaveTheProgram) {
    CHTMLFormView::Initial initial;
    initial.links = true;
    initial.linksAvailable = true;
    initial.storeHome = "https://store.example";
    CHTMLFormView form(initial);
    form.resize(900, 400);
    EXPECT_TRUE(form.linksShown());
    // The strip with link controls is 28 pixels high, the one without them 18, so hiding them
    // gives the browser ten more pixels.
    EXPECT_EQ(form.browser()->geometry().top(), 28);
    form.showLinkControls(false);
    EXPECT_EQ(form.browser()->geometry().top(), 18);

    std::vector<std::string> opened;
    // Takes the handler's place, so addresses are recorded in the order they arrive instead of
    // being opened outside the test.
    form.openExternal = [&](const QUrl& url) { opened.push_back(url.toString().toStdString()); };
    form.openStoreHome();
    form.navigateTo(QUrl("http://example.org/page"));
    EXPECT_EQ(opened, (std::vector<std::string>{"https://store.example", "http://example.org/page"}));
}

// The splash page goes in after the form's window first painted, unless a
// page was shown first or the browser was asked for.
TEST(HTMLFormView, TheSplashPageFollowsTheFirstPaintAndGivesWayToAPageShownBefore) {
    TestFolder dir;
    const std::string page = dir.write("page.html", "<html><body><p>Shown before the paint.</p></body></html>");
    struct Case {
        bool showPageFirst;
        const char* expected;
    };
    for (const Case& c : {Case{false, "Select a section"}, Case{true, "Shown before the paint."}}) {
        CHTMLFormView form({});
        // Looked up by name because browser() puts the splash page in at once, as the last check
        // shows, and would spoil a test of when it arrives.
        auto* raw = form.findChild<QTextBrowser*>("browser1127");
        ASSERT_NE(raw, nullptr);
        EXPECT_TRUE(raw->toPlainText().isEmpty());
        if (c.showPageFirst)
            form.showPage(page);
        form.resize(400, 300);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        // Polls in steps of 10 ms, for about two seconds at most, and stops at the first text.
        // qWait runs the event loop, without which neither the paint nor what follows it could
        // happen.
        for (int i = 0; i < 200 && raw->toPlainText().isEmpty(); ++i)
            QTest::qWait(10);
        // Time for a splash page that should not come to come.
        QTest::qWait(100);
        // Both texts are checked: the expected one is there and the other case's is not, so a
        // splash page that came late and replaced the shown page would fail.
        EXPECT_NE(raw->toPlainText().indexOf(c.expected), -1) << c.showPageFirst;
        EXPECT_EQ(raw->toPlainText().indexOf(c.showPageFirst ? "Select a section" : "Shown before"), -1);
    }

    // Never shown: the browser asked for holds the splash page at once.
    CHTMLFormView unseen({});
    EXPECT_NE(unseen.browser()->toPlainText().indexOf("Select a section"), -1);
}

// Once the form has painted, that is.
TEST(HTMLFormView, TheArrowsHaveIconsWheneverTheLinkControlsShow) {
    CHTMLFormView::Initial on;
    on.links = on.linksAvailable = true;
    CHTMLFormView withLinks(on);
    CHTMLFormView withoutLinks({});
    for (CHTMLFormView* form : {&withLinks, &withoutLinks}) {
        form->resize(900, 400);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    }
    // Exposure alone may come before the work that follows the first paint, so the event loop gets
    // 50 ms more.
    QTest::qWait(50);
    // This form gets its link controls after painting, the other has them from the start, so both
    // ways to the icons are covered.
    withoutLinks.showLinkControls(true);
    for (CHTMLFormView* form : {&withLinks, &withoutLinks})
        for (const char* name : {"button1093", "button1094"}) {
            auto* arrow = form->findChild<QPushButton*>(name);
            ASSERT_NE(arrow, nullptr);
            EXPECT_FALSE(arrow->icon().isNull()) << name;
        }
}

// From the right edge leftwards: the store link, then forward and back with
// their captions, each shown only where it clears the boxes on the left. A
// form first shown too narrow for any of them lays them out once widened.
TEST(HTMLFormView, LinkControlsShowOnlyWhereTheyClearTheBoxes) {
    CHTMLFormView::Initial initial;
    initial.links = initial.linksAvailable = true;
    CHTMLFormView form(initial);
    auto* separate = form.findChild<QWidget*>("check1250");
    auto* store = form.findChild<QWidget*>("static1341");
    auto* back = form.findChild<QWidget*>("button1093");
    auto* forward = form.findChild<QWidget*>("button1094");
    auto* backLabel = form.findChild<QWidget*>("static1342");
    auto* forwardLabel = form.findChild<QWidget*>("static1343");
    ASSERT_TRUE(separate && store && back && forward && backLabel && forwardLabel);
    // This order is also the order of the flags in the expected rows: store link, forward with its
    // caption, back with its caption.
    const std::vector<QWidget*> placed{store, forward, forwardLabel, back, backLabel};
    // isVisible() is true only when the parent is shown as well, so the flags mean something only
    // after form.show().
    auto shown = [&] {
        std::vector<bool> v;
        for (QWidget* w : placed)
            v.push_back(w->isVisible());
        return v;
    };
    form.resize(40, 300);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(shown(), std::vector<bool>(5, false));
    EXPECT_TRUE(separate->isVisible());

    form.resize(1200, 300);
    EXPECT_EQ(shown(), std::vector<bool>(5, true));
    // QRect::right() is x + width - 1, hence the -1 here and the + 1 in the lines below. The store
    // link ends 6 pixels short of the edge, with its last pixel at 1193.
    EXPECT_EQ(store->geometry().right(), 1200 - 6 - 1);
    EXPECT_EQ(store->width(), store->sizeHint().width());
    // Captions touch their arrows. The gaps are 12 pixels before the store link and 6 between the
    // back caption and the forward arrow, and both return in the widths summed below.
    EXPECT_EQ(forwardLabel->geometry().right() + 1 + 12, store->x());
    EXPECT_EQ(forwardLabel->x(), forward->geometry().right() + 1);
    EXPECT_EQ(backLabel->geometry().right() + 1 + 6, forward->x());
    EXPECT_EQ(backLabel->x(), back->geometry().right() + 1);

    // The boxes end at leftLimit; a control shows when its left edge is past it.
    const int leftLimit = separate->x() + separate->width() + 3;
    const int storeWidth = store->width();
    const int forwardWidth = forward->width() + forwardLabel->width() + 12;
    const int backWidth = back->width() + backLabel->width() + 6;
    struct Case {
        int width;
        std::vector<bool> expected;
    };
    // The comparison is strict. Were leftLimit 300 and storeWidth 80, a form 386 wide would put
    // the store link at 300 and hide it, while 387 puts it at 301 and shows it. An arrow and its
    // caption count as one block, so they appear together.
    const Case cases[] = {
        {leftLimit + 6, {false, false, false, false, false}},
        {leftLimit + 6 + storeWidth, {false, false, false, false, false}},
        {leftLimit + 6 + storeWidth + 1, {true, false, false, false, false}},
        {leftLimit + 6 + storeWidth + forwardWidth + 1, {true, true, true, false, false}},
        {leftLimit + 6 + storeWidth + forwardWidth + backWidth, {true, true, true, false, false}},
        {leftLimit + 6 + storeWidth + forwardWidth + backWidth + 1, {true, true, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        form.resize(c.width, 300);
        EXPECT_EQ(shown(), c.expected);
    }

    form.showLinkControls(false);
    EXPECT_EQ(shown(), std::vector<bool>(5, false));
    EXPECT_FALSE(separate->isVisible());
    // Resized while the controls are hidden: showing them again must place them for 1200 pixels,
    // not for the width they last had.
    form.resize(1200, 300);
    form.showLinkControls(true);
    EXPECT_EQ(shown(), std::vector<bool>(5, true));
    EXPECT_TRUE(separate->isVisible());
}

TEST(HTMLFormView, WithoutAStandardsDatabaseTheLinkControlsStayHidden) {
    CHTMLFormView::Initial initial;
    initial.links = true;
    initial.linksAvailable = false;
    CHTMLFormView form(initial);
    // The wish for links is itself turned down, not just the controls, and the browser takes the
    // same place as when they are hidden by hand.
    EXPECT_FALSE(form.links());
    EXPECT_FALSE(form.linksShown());
    EXPECT_EQ(form.browserTop(), 18);
}

}  // namespace
}  // namespace orvalin::shell::preview
