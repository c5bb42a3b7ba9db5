/*
 * Builds small catalogues of standards in test folders and checks how an organisation code and a
 * cited designation become a product id with title, edition and revision. Catalogue does the
 * common setup: createDatabase writes the rows to a file, then a set is constructed over the
 * folders and opened, and lookups come after that. Other tests handle the files themselves, to
 * cover a missing, damaged or replaced database and the rebuilding of columns. One test carries
 * the result further, through the reference passes into the titles and links of an HTML page.
 */
#include "shell/data/TechStandardsSet.h"
#include "shell/data/StandardsSetObject.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/MessageSink.h"
#include "sectiontext/model/DocExportMeta.h"
#include "sectiontext/export/HTMLExport.h"
#include "sectiontext/model/ReferencePasses.h"
#include "tests/support/TestFolder.h"

using namespace orvalin::shell;
using orvalin::testing::TestFolder;
namespace text = orvalin::text;

namespace {

// alt1 and alt2 are not parameters and keep the defaults of StandardRow; a test that needs
// alternate numbers sets them on the returned row.
StandardRow row(double id, std::string docNo, std::string type, std::string number, std::string edition,
                std::string revision, std::string title) {
    StandardRow r;
    r.productId = id;
    r.docNo = std::move(docNo);
    r.docType = std::move(type);
    r.number = std::move(number);
    r.edition = std::move(edition);
    r.revision = std::move(revision);
    r.title = std::move(title);
    return r;
}

// A catalogue in a program folder of its own.
struct Catalogue {
    // Declared before the set, so the set is destroyed first, while the folder with its file still
    // exists.
    TestFolder folder;
    std::unique_ptr<CDAOTechStandardsSet> set;

    explicit Catalogue(const std::vector<StandardRow>& rows) {
        std::string error;
        // EXPECT and not ASSERT, since a fatal assertion cannot return from a constructor. After a
        // failure here the test body still runs, so the first message reported is the one to read.
        EXPECT_EQ(CDAOTechStandardsSet::createDatabase(folder.file(kStandardsFile), rows, error), 0) << error;
        // No catalogue is written under "common", so the one in the program folder is opened.
        set = std::make_unique<CDAOTechStandardsSet>(folder.file("common"), folder.path());
        EXPECT_EQ(set->openSilent(), 0) << set->error();
    }
};

// Shared by the tests and const; a test that needs more rows copies it. The A23.1 rows differ in
// revision, while the A3001 rows have equal revisions and differ in edition. The quotation marks
// in the first title are there to be dropped by the lookup.
const std::vector<StandardRow> testRows = {
    row(4001, "CSA A23.1-19", "192", "A23.1", "2019", "R2024", "Concrete \"materials\""),
    row(4002, "CSA A23.1-14", "192", "A23.1", "2014", "", "Concrete materials (2014)"),
    row(4003, "CSA A3001-18", "192", "A3001", "2013", "", "Cementitious materials (2013)"),
    row(4004, "CSA A3001-18", "192", "A3001", "2018", "", "Cementitious materials"),
    row(4005, "CSA A3001-08", "192", "A3001", "", "", "Cementitious materials, no edition"),
    row(4006, "CAN/CGSB-51.34-M86", "003", "51.34", "1986", "", "Vapour barrier"),
    row(4007, "CAN/CSA-S16-19", "000", "S16", "2019", "", "Design of steel structures"),
};

}  // namespace

// The edition in the citation does not choose the row: "A23.1-14" still gives 4001, because its
// revision R2024 wins over the empty one of 4002.
TEST(TechStandardsSet, LookupTakesTheCurrentRevision) {
    Catalogue c(testRows);
    text::StandardLookup found;
    EXPECT_EQ(c.set->lookupStandard(found, 192, "A23.1-14"), 4001);
    // The row holds the title with quotation marks round the second word; the lookup hands it back
    // without them.
    EXPECT_EQ(found.title, "Concrete materials");
    EXPECT_EQ(found.revision, "R2024");
    EXPECT_EQ(found.edition, "2019");
    // The row was found under the code asked for. After a retry this field holds the other
    // organisation's code instead.
    EXPECT_EQ(found.matchedOrgCode, kStandardFoundFirst);

    // Equal revisions: the greatest edition that is not empty.
    EXPECT_EQ(c.set->lookupStandard(found, 192, "A3001"), 4004);
    // Of the editions 2013, 2018 and none, 2018 is taken.
    EXPECT_EQ(found.edition, "2018");
}

// None of these codes has a matching row of its own, so the lookup has to try related codes.
// matchedOrgCode then tells which code gave the row: asking 128 for A23.1 ends at 192, but asking
// 128 for S16 ends at 0.
TEST(TechStandardsSet, RetriesUnderRelatedOrganisations) {
    Catalogue c(testRows);
    struct Case {
        int code;
        const char* designation;
        long id;
        int matched;
    };
    const Case cases[] = {
        {128, "A23.1", 4001, 192},       // CAN3 catalogued under CSA
        {0, "A23.1-19", 4001, 192},      // CAN/CSA catalogued under CSA
        {67, "51-GP-34M", 4006, 3},      // CGSB: "-GP-" becomes ".", then the "M" goes
        {128, "S16", 4007, 0},           // CAN3, then CAN/CSA
        {5, "C33", 0, kStandardNotFound},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.designation);
        // Declared inside the loop, so that values left by one case cannot satisfy the next.
        text::StandardLookup found;
        EXPECT_EQ(c.set->lookupStandard(found, k.code, k.designation), k.id);
        EXPECT_EQ(found.matchedOrgCode, k.matched);
        // The current index has to be docNo again after a hit and after a miss, however many
        // searches the lookup needed.
        EXPECT_EQ(c.set->currentIndex(), CDAOTechStandardsSet::docNo);
        // A miss returns id 0 and still fills in a title that can be shown.
        if (k.id == 0) {
            EXPECT_EQ(found.title, "unknown");
        }
    }
}

// A joint standard is stored under "C33/C33M", so a citation of one half can match just through
// the alternate numbers. The second part feeds in designations with characters that mean something
// in a query.
TEST(TechStandardsSet, AlternateNumbersAndHostileDesignations) {
    std::vector<StandardRow> rows = testRows;
    StandardRow joint = row(4100, "ASTM C33/C33M-18", "005", "C33/C33M", "2018", "", "Concrete aggregates");
    joint.alt1 = "C33";
    joint.alt2 = "C33M";
    rows.push_back(joint);
    Catalogue c(rows);
    text::StandardLookup found;
    EXPECT_EQ(c.set->lookupStandard(found, 5, "C33M"), 4100);
    EXPECT_EQ(c.set->currentIndex(), CDAOTechStandardsSet::docNo);
    // The results are not checked in the loop, because "[A23.1]" does find a row. The two lookups
    // after it show that the table and its rows survived.
    for (const char* hostile : {"A23.1' OR '1'='1", "A23.1\"; DROP TABLE Standards; --", "%", "[A23.1]"}) {
        SCOPED_TRACE(hostile);
        text::StandardLookup none;
        c.set->lookupStandard(none, 192, hostile);
    }
    // The brackets and hard spaces of a citation are not part of the number.
    EXPECT_EQ(c.set->lookupStandard(found, 192, "[A23.1]"), 4001);
    EXPECT_EQ(c.set->lookupStandard(found, 192, "A23.1-19"), 4001) << "the table is still there";
}

// One folder goes through three states: no database, a damaged one, then two sound ones of which
// the one in common data must win.
TEST(TechStandardsSet, MissingDamagedAndReplacedFiles) {
    TestFolder folder;
    CDAOTechStandardsSet none(folder.file("common"), folder.file("program"));
    EXPECT_EQ(none.openSilent(), kStandardsDatabaseError);
    text::StandardLookup found;
    // A lookup on a set that failed to open returns 0, like a miss.
    EXPECT_EQ(none.lookupStandard(found, 192, "A23.1"), 0);

    folder.write("program/TechStds.db", "this is not a database at all, just some text of a damaged file");
    // Catches the message boxes as long as scoped lives, so that they can be counted and read
    // here.
    orvalin::platform::ScriptedMessageSink sink;
    orvalin::platform::ScopedMessageSink scoped(sink);
    // Returns the same code as openSilent, but also shows one box that holds the error number.
    EXPECT_EQ(none.openReporting(), kStandardsDatabaseError);
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_NE(sink.boxes[0].text.find("-47"), std::string::npos);

    // A catalogue of the user's in the common data folder replaces the shipped one.
    std::string error;
    // The damaged file goes first, so that createDatabase starts without a file of that name.
    std::filesystem::remove(folder.file("program/TechStds.db"));
    ASSERT_EQ(CDAOTechStandardsSet::createDatabase(folder.file("program/TechStds.db"), testRows, error), 0);
    std::filesystem::create_directories(folder.file("common/Halvorn Technology"));
    // The id 77 occurs in this file alone, so the lookup at the end tells which of the two was
    // opened.
    ASSERT_EQ(CDAOTechStandardsSet::createDatabase(folder.file("common/Halvorn Technology/TechStds.db"),
                                                   {row(77, "CSA A23.1-24", "192", "A23.1", "2024", "", "Users' row")},
                                                   error),
              0);
    bool commonExists = false;
    EXPECT_EQ(CDAOTechStandardsSet::resolveDatabasePath(folder.file("common"), folder.file("program"), &commonExists),
              folder.file("common/Halvorn Technology/TechStds.db"));
    EXPECT_TRUE(commonExists);
    CDAOTechStandardsSet users(folder.file("common"), folder.file("program"));
    ASSERT_EQ(users.openSilent(), 0);
    EXPECT_EQ(users.lookupStandard(found, 192, "A23.1"), 77);
}

// The later of an edition and its alternate counts: 1998 with 2010 passes against 2004, while 2010
// fails against 2004 with 2012. A first edition that is empty or not a year, such as "n/a",
// passes.
TEST(TechStandardsSet, EditionAtLeast) {
    struct Case {
        const char* first;
        const char* firstAlt;
        const char* second;
        const char* secondAlt;
        int result;
    };
    const Case cases[] = {
        {"1998", "", "2004", "", 0}, {"2004", "", "1998", "", 1}, {"", "", "2004", "", 1},
        {"n/a", "", "2004", "", 1},  {"1998", "2010", "2004", "", 1}, {"2010", "", "2004", "2012", 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.first) + "/" + k.second);
        EXPECT_EQ(CDAOTechStandardsSet::editionAtLeast(k.first, k.firstAlt, k.second, k.secondAlt), k.result);
    }
}

TEST(TechStandardsSet, RebuildDerivesColumnsFromTheDesignation) {
    // The first two rows bring just a designation, so organisation and number must be taken from
    // it: "CSA A23.1-19" has to be found as 192 and A23.1. The quotation marks round the second
    // designation must not get in the way.
    std::vector<StandardRow> rows = {row(5001, "CSA A23.1-19", "", "", "", "", "Concrete"),
                                     row(5002, "\"ASTM C150/C150M-20\"", "", "", "", "", "Portland cement"),
                                     row(5003, "NOPREFIX", "999", "X", "", "", "Left alone")};
    Catalogue c(rows);
    // Catalogue has opened the set. It is closed for the rebuild and opened again before the
    // lookups.
    c.set->closeIfOpen();
    // Success is 1 here, unlike openSilent and createDatabase, where it is 0. Without a database
    // file the result is 0.
    EXPECT_EQ(c.set->rebuildDerivedColumns(), 1);
    ASSERT_EQ(c.set->openSilent(), 0);
    text::StandardLookup found;
    EXPECT_EQ(c.set->lookupStandard(found, 192, "A23.1"), 5001);
    EXPECT_EQ(c.set->lookupStandard(found, 5, "C150M"), 5002) << "the second half of a joint number";

    CDAOTechStandardsSet missing(c.folder.file("x"), c.folder.file("nowhere"));
    EXPECT_EQ(missing.rebuildDerivedColumns(), 0);
}

TEST(TechStandardsSet, ShippedSampleCatalogue) {
    const std::string shipped = std::string(ORVALIN_BINARY_DIR) + "/" + kStandardsFile;
    // Ends the test with one clear failure when the build has not put the catalogue there, before
    // the lookups fail one by one.
    ASSERT_TRUE(std::filesystem::exists(shipped));
    CDAOTechStandardsSet set("", ORVALIN_BINARY_DIR);
    ASSERT_EQ(set.openSilent(), 0) << set.error();
    struct Case {
        int code;
        const char* designation;
        long id;
    };
    // These ids belong to the shipped file, not to testRows: 51-GP-34M is 4008 here and 4006
    // there. Changing ids in the sample means changing them here.
    const Case cases[] = {{192, "A23.1-19", 4001}, {192, "A3001-18", 4004}, {67, "51-GP-34M", 4008},
                          {192, "B651", 9999999},  {5, "C33/C33M", 4010}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.designation);
        text::StandardLookup found;
        EXPECT_EQ(set.lookupStandard(found, k.code, k.designation), k.id);
    }
}

// Runs the whole path: the section is parsed into a list, the compile pass gathers the standards
// cited, the link pass looks them up in the catalogue, and the HTML export writes the resulting
// marks.
TEST(TechStandardsSet, PreviewLinksFromTheCatalogue) {
    Catalogue c(testRows);
    // The text contains zero bytes, at which a plain string literal would end, so its length of 37
    // is given. Any change to the text needs a new count. A23.1 is in the catalogue and A9999 is
    // not.
    const std::string section = std::string("\0SECTION 03300\n\0\n\0PART 1 - GENERAL\n\0\n", 37) +
                                std::string(1, '\1') + ".1   Concrete to CSA A23.1 and CSA A9999.\n";
    text::DocExportMeta loader(0);
    loader.setBuffer(section);
    ASSERT_EQ(loader.parseSection(false), 1);
    text::MyMetaList& list = *loader.metaList();
    text::CListRefIDElement ids;
    text::CListStdNoElement standards;
    text::CompileMetaDataReferences compile(list, ids, standards);
    compile.exportToList(false, true);
    // Takes the standards and the number map that the compile pass has filled, so that pass must
    // have run before.
    text::HyperlinkMetaDataReferences links(list, true, c.set.get(), false, standards, compile.standardNoMap());
    links.exportToList(false, true);
    text::HTMLExport html(list, &links.marks());
    html.exportToList(false, false);
    std::string page;
    for (const std::string& line : html.output()->lines)
        page += line + "\n";
    // Edition, revision and title of row 4001 in one attribute. A quotation mark left in the title
    // would end the attribute early.
    EXPECT_NE(page.find("TITLE=\"Rev 2019 (R2024) - Concrete materials\""), std::string::npos) << page;
    EXPECT_NE(page.find("product_id=4001"), std::string::npos);
    // The title given to A9999, which has no row.
    EXPECT_NE(page.find("TITLE=\"Standard not available\""), std::string::npos);
}

// With no file in either folder there is no object at all, so callers have to be ready for null.
TEST(TechStandardsSet, ProgramObjectOnlyWhenAFileExists) {
    TestFolder folder;
    EXPECT_EQ(makeStandardsSetObject(folder.file("common"), folder.file("program")), nullptr);
    std::string error;
    std::filesystem::create_directories(folder.file("program"));
    ASSERT_EQ(CDAOTechStandardsSet::createDatabase(folder.file("program/TechStds.db"), testRows, error), 0);
    auto object = makeStandardsSetObject(folder.file("common"), folder.file("program"));
    ASSERT_NE(object, nullptr);
    CDAOTechStandardsSet* set = standardsCatalogueOf(object.get());
    ASSERT_NE(set, nullptr);
    // Getting the object does not replace opening: the set is opened here before the first lookup.
    ASSERT_EQ(set->openSilent(), 0);
    text::StandardLookup found;
    EXPECT_EQ(set->lookupStandard(found, 192, "A23.1"), 4001);
}
