#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "sgml/CharEntities.h"
#include "sgml/NoCase.h"
#include "sgml/ParseLog.h"
#include "sgml/SGMLParser.h"
#include "sgml/TagNames.h"
#include "sgml/designations.h"
#include "tests/sgml/SgmlTestSupport.h"
#include "tests/support/LinkSwapper.h"
#include "tests/support/TestFolder.h"

using namespace orvalin::sgml;
using namespace orvalin::sgml::testing;
using orvalin::testing::TestFolder;
using orvalin::testing::LinkSwapper;

namespace {

const std::string kJoin = "\xB7";

std::string fixture(const std::string& name) {
    return std::string(ORVALIN_FIXTURES) + "/sgml/" + name;
}

// The text delivered with the first tag named name (start or end as asked).
std::string textBefore(const std::vector<ReadTag>& tags, const std::string& name, int isStart) {
    for (const ReadTag& t : tags)
        if (t.name == name && t.isStart == isStart)
            return t.text;
    return "<no such tag>";
}

std::vector<std::string> names(const std::vector<ReadTag>& tags) {
    std::vector<std::string> out;
    for (const ReadTag& t : tags)
        out.push_back((t.isStart ? "" : "/") + t.name);
    return out;
}

std::string logText(const TestFolder& folder) {
    return TestFolder::read(folder.file("EViewer.txt"));
}

}  // namespace

TEST(TagNames, FirstSlotWinsAndLongNamesUseTheirFirstEight) {
    struct Case {
        const char* name;
        int id;
        bool known;
        bool noEnd;
    } cases[] = {
        {"TERM", 53, true, false},     {"Execution", 35, true, false}, {"snsupport", 43, true, false},
        {"ORGNAME", 12, true, false},  {"SUP", 57, true, false},       {"FR", 56, true, false},
        {"xyz", 0, false, false},      {"graphic", 63, true, true},    {"!DOCTYPE", 1, true, true},
        {"LoC", 45, true, true},       {"tol.unit", 163, true, false}, {"DEL", 168, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TagLookup found = lookupTagId(c.name);
        EXPECT_EQ(found.id, c.id);
        EXPECT_EQ(found.known, c.known);
        EXPECT_EQ(found.noEndTag, c.noEnd);
    }
}

// The lookup reads a name's first eight bytes at once; a plain reading of
// the tables must agree with it on table names in any case, their prefixes
// and extensions, and bytes next to the letters.
TEST(TagNames, LookupAgreesWithAPlainReadingOfTheTables) {
    auto key = [](std::string_view name) {
        std::string k(8, ' ');
        for (size_t i = 0; i < 8 && i < name.size(); ++i)
            k[i] = name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 32) : name[i];
        return k;
    };
    auto plain = [&](std::string_view name) {
        TagLookup r;
        for (int i = 0; i < kTagNameCount; ++i) {
            if (key(kTagNames[static_cast<size_t>(i)]) == key(name)) {
                r.id = i;
                r.known = true;
                break;
            }
        }
        for (std::string_view n : kNoEndTagNames)
            r.noEndTag = r.noEndTag || key(n) == key(name);
        return r;
    };
    std::vector<std::string> names = {"", "`", "{", "@", "[", "\xE1", "\xC1", std::string("p\0", 2), std::string(8, '\0'), std::string(3, '\0'),
                                      "P", "tol.unix", "\xEDmpty", "empty\x80", "LoC"};
    for (std::string_view n : kTagNames) {
        std::string lower(n), upper(n);
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        names.insert(names.end(), {std::string(n), lower, upper, upper + "x", lower + "{", std::string(n) + " "});
        for (size_t k = 1; k < n.size(); ++k)
            names.emplace_back(n.substr(0, k));
    }
    for (const std::string& n : names) {
        SCOPED_TRACE(n);
        const TagLookup fast = lookupTagId(n);
        const TagLookup expected = plain(n);
        EXPECT_EQ(fast.id, expected.id);
        EXPECT_EQ(fast.known, expected.known);
        EXPECT_EQ(fast.noEndTag, expected.noEndTag);
    }
}

TEST(CharEntities, DecodesReferencesAndStopsAtAStrayAmpersand) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"caf&eacute;", "caf\x82"},
        {"&pound;5", "\x9C" "5"},  // the code page's pound sign, not '#'
        {"a &xyz; b", "a ? b"},
        {"A & B &eacute;", "A & B &eacute;"},  // nothing decoded after a lone '&'
        {"&a.b &eacute;", "&a.b &eacute;"},
        {"&nbsp;abc", "\xB6\xB0" "abc"},
        {"x&nbsp;y", "x\xB0y"},
        {"&lt;&gt;", "<>"},
        {"&eacutex;", "\x82"},  // looked up by its first six characters
        {"&verylongname;", "&verylongname;"},
        {"&sup2;&deg;", "\xFD\xF8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        std::string out;
        EXPECT_TRUE(decodeEntities(out, c.in, nullptr));
        EXPECT_EQ(out, c.out);
    }
}

// Names are looked up among those that share their first byte; every name
// of the table must still be found, by its first six characters, with the
// first entry winning where the table names one twice.
TEST(CharEntities, EveryNameIsFoundAndTheFirstOfTwoWins) {
    for (int i = 0; i < charEntityCount(); ++i) {
        const std::string name(charEntityName(i));
        SCOPED_TRACE(name);
        int first = i;
        for (int j = 0; j < i; ++j) {
            if (charEntityName(j).substr(0, 6) == name.substr(0, 6)) {
                first = j;
                break;
            }
        }
        EXPECT_GE(findCharEntity(name), 0);
        EXPECT_EQ(findCharEntity(name), findCharEntity(charEntityName(first)));
        EXPECT_EQ(findCharEntity(name + "zz"), name.size() >= 6 ? findCharEntity(name) : -1);
        EXPECT_EQ(findCharEntity(name.substr(0, 1) + "\x01"), -1);
    }
    struct Case {
        const char* name;
        int code;
    } cases[] = {
        {"divide", 0x2F}, {"pound", 0x9C}, {"lt", 0x3C},  {"thetasym", 0xE9}, {"acircu", 0x83},
        {"Delta", 0xD2},  {"delta", 0xEB}, {"", -1},      {"\xFF", -1},        {"Z", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(findCharEntity(c.name), c.code);
    }
}

TEST(CharEntities, BoundedOutputSaysItWasCut) {
    std::string out;
    EXPECT_FALSE(decodeEntities(out, "abcdef", nullptr, 4));
    EXPECT_EQ(out, "abcd");
}

TEST(TagReader, TextBetweenTagsKeepsLinesApartAndMarksJoins) {
    SGMLParser parser;
    struct Case {
        std::string text;
        std::string expected;  // text delivered with the end tag </p>
    } cases[] = {
        {"<p>abc\ndef</p>", "abc def"},
        {"<p>\nText</p>", kJoin + "Text"},
        {"<p>a < b and 3<4</p>", "a < b and 3<4"},
        {"<p>one <!-- note > x --> two</p>", "one  x --> two"},
        {"<p>caf&eacute; &amp; more</p>", "caf\x82 & more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto tags = readText(parser, c.text);
        EXPECT_EQ(textBefore(tags, "p", 0), c.expected);
    }
}

TEST(TagReader, AttributesQuotedUnquotedAndAcrossLines) {
    SGMLParser parser;
    auto tags = readText(parser, "<para id=\"P 1\" PRIVPUB=private\n  class=x>t</para>");
    ASSERT_FALSE(tags.empty());
    EXPECT_EQ(tags[0].id, tagPara);
    std::vector<std::pair<std::string, std::string>> expected{{"id", "P 1"}, {"PRIVPUB", "private"}, {"class", "x"}};
    EXPECT_EQ(tags[0].attributes, expected);
}

TEST(TagReader, ElementsWithoutEndTagGetOneSuppliedOnce) {
    SGMLParser parser;
    auto tags = readText(parser, "<p>a<graphic file=x></graphic>b<empty>c</p>");
    EXPECT_EQ(names(tags), (std::vector<std::string>{"p", "graphic", "/graphic", "empty", "/empty", "/p"}));
    EXPECT_EQ(tags[1].id, tagGraphic);
    EXPECT_EQ(tags[2].id, tagGraphic);
    EXPECT_EQ(tags[5].text, "c");
}

TEST(TagReader, UnknownTagsAreLoggedWhenATraceFolderIsSet) {
    TestFolder folder;
    SGMLParser parser;
    parser.setTraceFolder(folder.path());
    auto tags = readText(parser, "<xyz>t</xyz>");
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0].id, 0);
    EXPECT_NE(logText(folder).find("WARNING: Tag 'xyz' not found in the tag array."), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(folder.file("EViewer.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(TagReader, NoTraceFolderWritesNoLog) {
    TestFolder folder;
    char* previous = ::getcwd(nullptr, 0);
    ASSERT_NE(previous, nullptr);
    ASSERT_EQ(::chdir(folder.path().c_str()), 0);
    SGMLParser parser;
    readText(parser, "<xyz>t</xyz>");
    EXPECT_FALSE(parser.log().isOpen());
    EXPECT_GT(parser.log().linesReported(), 0);
    EXPECT_TRUE(parser.log().path().empty());
    EXPECT_TRUE(TestFolder::read(folder.file("EViewer.txt")).empty());
    EXPECT_EQ(::chdir(previous), 0);
    std::free(previous);
}

TEST(TagReader, ManualStandrefGetsTheOtherOrganisation) {
    SGMLParser parser;
    auto tags = readText(parser, "<p>See <standref>XYZ 12</standref>.</p>");
    ASSERT_GE(tags.size(), 2u);
    EXPECT_EQ(tags[1].id, tagStandref);
    EXPECT_EQ(tags[1].attributes, (std::vector<std::pair<std::string, std::string>>{{"idref", "OTHR"}}));
}

TEST(TagReader, DesignationsInRunningTextAreWrappedAsStandref) {
    SGMLParser parser;
    CsaFinder finder;
    parser.setDesignationFinder(&finder);
    auto tags = readText(parser, "<p>Concrete to CSA A23.1. Also (CSA B51) and CSAX 3.</p>");
    EXPECT_EQ(names(tags), (std::vector<std::string>{"p", "standref", "/standref", "standref", "/standref", "/p"}));
    ASSERT_EQ(tags.size(), 6u);
    EXPECT_EQ(tags[1].attributes, (std::vector<std::pair<std::string, std::string>>{{"idref", "CSA"}}));
    EXPECT_EQ(tags[1].text, "Concrete to ");
    EXPECT_EQ(tags[2].text, "CSA A23.1");
    // After a delimiter other than a blank the filler keeps the parenthesis tight.
    EXPECT_EQ(tags[3].text, ". Also (\xB6");
    EXPECT_EQ(tags[4].text, "CSA B51");
    EXPECT_EQ(tags[5].text, ") and CSAX 3.");
}

TEST(TagReader, AMarkedReferenceLeftOpenStopsTaggingOnlyUntilItsElementEnds) {
    // The document marked the first designation itself but never closed the
    // mark: its own text is not tagged again, and designations after the
    // element it stands in are still found.
    SGMLParser parser;
    CsaFinder finder;
    parser.setDesignationFinder(&finder);
    auto tags = readText(parser, "<p>See <standref idref=CSA>CSA A23.1</p>\n<p>Also CSA B51 here.</p>");
    ASSERT_EQ(names(tags), (std::vector<std::string>{"p", "standref", "/p", "p", "standref", "/standref", "/p"}));
    EXPECT_EQ(tags[2].text, "CSA A23.1");
    EXPECT_EQ(tags[5].text, "CSA B51");
    // Closed as it should be, it is read once and the text after it is tagged.
    tags = readText(parser, "<p>See <standref idref=CSA>CSA A23.1</standref>, then CSA B51.</p>");
    ASSERT_EQ(names(tags), (std::vector<std::string>{"p", "standref", "/standref", "standref", "/standref", "/p"}));
    EXPECT_EQ(tags[2].text, "CSA A23.1");
    EXPECT_EQ(tags[4].text, "CSA B51");
}

TEST(TagReader, DesignationSplitAcrossPiecesIsStillWrapped) {
    SGMLParser parser;
    CsaFinder finder;
    parser.setDesignationFinder(&finder);
    // The designation starts near the end of the first 79-character piece.
    std::string text = "<p>" + std::string(70, 'x') + " CSA A23.1 and more text after it</p>";
    auto tags = readText(parser, text);
    ASSERT_EQ(names(tags), (std::vector<std::string>{"p", "standref", "/standref", "/p"}));
    EXPECT_EQ(tags[2].text, "CSA A23.1");
}

TEST(TagReader, EntityFilesAreReadInPlaceOfTheirReference) {
    TestFolder log;
    SGMLParser parser;
    parser.setTraceFolder(log.path());
    auto tags = readFile(parser, fixture("master/013300.sgm"));
    std::vector<std::string> paraTexts;
    for (const ReadTag& t : tags)
        if (t.name == "para" && !t.isStart)
            paraTexts.push_back(t.text);
    EXPECT_EQ(paraTexts, (std::vector<std::string>{"From entity one.", "Inline ? stays text.", "Level two.",
                                                   "Level three.", "", ""}));
    EXPECT_EQ(textBefore(tags, "no", 0), "01\xB0" "33\xB0" "00");
    EXPECT_EQ(textBefore(tags, "fr", 0), "Documents et \x82" "chantillons");
    EXPECT_EQ(parser.tagReader().entityCount(), 5);
    std::string text = logText(log);
    EXPECT_NE(text.find("Found entity instance 'sec1', path 's1.sgm'."), std::string::npos);
    EXPECT_NE(text.find("ERROR: Exceeded entity level, entity not processed."), std::string::npos);
    EXPECT_NE(text.find("ERROR: Unable to open entity file ''."), std::string::npos);
    // The DOCTYPE and the declarations come as tags 1 and 2.
    ASSERT_GE(tags.size(), 2u);
    EXPECT_EQ(tags[0].id, tagDoctype);
    EXPECT_EQ(tags[2].id, tagEntity);
}

TEST(TagReader, ReferencesOnlyRightAfterMarkupOpenEntities) {
    TestFolder folder;
    folder.write("s1.sgm", "<q>inside</q>\n");
    folder.write("main.sgm",
                 "<!ENTITY sec1 SYSTEM \"s1.sgm\">\n<p>\n&sec1;\n</p><p>x &sec1;</p>\n<p>a line of plain text\n&sec1;</p>\n");
    SGMLParser parser;
    auto tags = readFile(parser, folder.file("main.sgm"));
    int inside = 0;
    for (const ReadTag& t : tags)
        inside += t.name == "q" && t.isStart;
    EXPECT_EQ(inside, 1);
}

// Entity files outside the master's folder, or that are not regular files,
// are refused; the reading goes on and what was read is kept.
TEST(TagReader, HostileEntityFilesAreRefused) {
    TestFolder outside;
    outside.write("secret.sgm", "<q>secret</q>\n");
    TestFolder folder;
    folder.write("sub/inner.sgm", "<q>inner</q>\n");
    ASSERT_EQ(::symlink("/dev/zero", folder.file("zero.sgm").c_str()), 0);
    ASSERT_EQ(::symlink(outside.file("secret.sgm").c_str(), folder.file("link.sgm").c_str()), 0);
    ASSERT_EQ(::mkfifo(folder.file("fifo.sgm").c_str(), 0600), 0);
    ::mkdir(folder.file("dir.sgm").c_str(), 0700);
    struct Case {
        std::string path;
        bool read;
    } cases[] = {
        {"../" + outside.path().substr(outside.path().rfind('/') + 1) + "/secret.sgm", false},
        {outside.file("secret.sgm"), false},
        {"C:\\secret.sgm", false},
        {"/dev/zero", false},
        {"zero.sgm", false},
        {"link.sgm", false},
        {"fifo.sgm", false},
        {"dir.sgm", false},
        {"sub\\inner.sgm", true},
        {"SUB/INNER.SGM", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        folder.write("main.sgm", "<!ENTITY e SYSTEM \"" + c.path + "\">\n<p>before</p>\n&e;\n<p>after</p>\n");
        SGMLParser parser;
        auto tags = readFile(parser, folder.file("main.sgm"));
        int q = 0;
        for (const ReadTag& t : tags)
            q += t.name == "q" && t.isStart;
        EXPECT_EQ(q, c.read ? 1 : 0);
        EXPECT_EQ(textBefore(tags, "p", 0), "before");
        ASSERT_FALSE(tags.empty());
        EXPECT_EQ(tags.back().name, "p");
        EXPECT_EQ(tags.back().text, "after");
    }
}

// An entity file swapped for a link to a file outside the master's folder
// while the reader checks and opens it is never read through the link: the
// reader used to check the name and then open it again, and a swap between
// the two took about one read in ten outside.
TEST(TagReader, AnEntityFileSwappedForALinkIsNeverReadOutside) {
    TestFolder outside;
    const std::string secret = outside.write("secret.sgm", "<q>secret</q>\n");
    TestFolder folder;
    folder.write("main.sgm", "<!ENTITY e SYSTEM \"e.sgm\">\n<p>before</p>\n&e;\n<p>after</p>\n");
    LinkSwapper swapper(folder.file("e.sgm"), secret, "<q>inner</q>\n");
    int inner = 0;
    int leaked = 0;
    for (int round = 0; round < 2000 && leaked == 0; ++round) {
        SGMLParser parser;
        for (const ReadTag& t : readFile(parser, folder.file("main.sgm"))) {
            if (t.name == "q" && !t.isStart) {
                inner += t.text == "inner";
                leaked += t.text == "secret";
            }
        }
    }
    EXPECT_EQ(leaked, 0);
    EXPECT_GT(inner, 0);  // the race ran: the file was read where it was a file
    EXPECT_GT(swapper.swaps(), 0);
}

TEST(TagReader, AnEntityNamingItsOwnMasterEndsAtTheLevelLimit) {
    TestFolder folder;
    folder.write("self.sgm", "<!ENTITY me SYSTEM \"self.sgm\">\n<p>x</p>\n&me;\n");
    SGMLParser parser;
    auto tags = readFile(parser, folder.file("self.sgm"));
    int paras = 0;
    for (const ReadTag& t : tags)
        paras += t.name == "p" && t.isStart;
    EXPECT_EQ(paras, 3);
}

TEST(TagReader, AMemoryTextReadsNoEntityFiles) {
    SGMLParser parser;
    auto tags = readText(parser, "<!ENTITY e SYSTEM \"s1.sgm\">\n<p>a</p>\n&e;\n<p>b</p>");
    EXPECT_EQ(names(tags), (std::vector<std::string>{"!ENTITY", "/!ENTITY", "p", "/p", "p", "/p"}));
}

// Hostile inputs end cleanly and keep what was read.
TEST(TagReader, HostileInputsEndCleanly) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> names;
        std::string lastText;
    } cases[] = {
        {"unclosed elements", "<sect><para>Some text", {"sect", "para", "/"}, "Some text"},
        {"file ends inside a tag", "<p>kept<q attr=1", {"p", "q"}, "kept"},
        {"file ends inside a comment", "<p>kept<!-- never closed", {"p"}, ""},
        {"lone angle at the end", "<p>kept</p><", {"p", "/p", ""}, ""},
        {"tag never closed", "<p>a<abc " + std::string(5000, 'z') + "</p>", {"p", "/p"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SGMLParser parser;
        auto tags = readText(parser, c.text);
        EXPECT_EQ(names(tags), c.names);
        if (!c.lastText.empty() && !tags.empty()) {
            EXPECT_EQ(tags.back().text, c.lastText);
        }
    }
}

TEST(TagReader, ThirtyAttributesAndLongValuesAreCutAndLogged) {
    TestFolder log;
    SGMLParser parser;
    parser.setTraceFolder(log.path());
    std::string tag = "<para";
    for (int i = 0; i < 30; ++i)
        tag += " a" + std::to_string(i) + "=v" + std::to_string(i);
    tag += " >t</para>";
    auto tags = readText(parser, tag);
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0].attributes.size(), 10u);
    EXPECT_EQ(tags[1].text, "t");
    EXPECT_NE(logText(log).find("WARNING: More than 10 attributes"), std::string::npos);

    auto longTags = readText(parser, "<para id=\"" + std::string(300, 'v') + "\" " + std::string(60, 'n') + "=1>t</para>");
    ASSERT_EQ(longTags.size(), 2u);
    ASSERT_EQ(longTags[0].attributes.size(), 2u);
    EXPECT_EQ(longTags[0].attributes[0].second, std::string(40, 'v'));
    // Names are kept in the pool with at most 14 characters.
    EXPECT_EQ(longTags[0].attributes[1].first, std::string(14, 'n'));
    EXPECT_EQ(longTags[1].text, "t");
}

TEST(TagReader, AHundredThousandCharacterRunIsCutAndReadingGoesOn) {
    TestFolder log;
    SGMLParser parser;
    parser.setTraceFolder(log.path());
    std::string run(100000, 'w');
    for (size_t i = 50; i < run.size(); i += 50)
        run[i] = ' ';
    auto tags = readText(parser, "<p>" + run + "</p><q>next</q>");
    ASSERT_EQ(names(tags), (std::vector<std::string>{"p", "/p", "q", "/q"}));
    EXPECT_EQ(tags[1].text.size(), static_cast<size_t>(TagServr::kPendingCapacity));
    EXPECT_EQ(tags[3].text, "next");
    EXPECT_NE(logText(log).find("characters dropped"), std::string::npos);
}

TEST(TagReader, DevZeroAsMasterIsRefused) {
    SGMLParser parser;
    parser.setInputFile("/dev/zero");
    parser.resetParse();
    EXPECT_EQ(parser.tagReader().startFileInput(1, 0), 0);
}

TEST(TagReader, FindElementTextLooksOnlyAtTheFirstCharacters) {
    SGMLParser parser;
    std::string text = "<sect><aprvldt>2007-04-02</aprvldt>" + std::string(700, ' ') + "<late>x</late>";
    parser.setInputBuffer(text.data(), static_cast<int>(text.size()));
    parser.resetParse();
    ASSERT_TRUE(parser.startBufferInput());
    std::string found;
    EXPECT_TRUE(parser.tagReader().findElementText("APRVLDT", 640, found));
    EXPECT_EQ(found, "2007-04-02");
    EXPECT_FALSE(parser.tagReader().findElementText("late", 640, found));
    EXPECT_FALSE(parser.tagReader().findElementText("APRVLDT", 0, found));
}

TEST(TagReader, CommentsDoNotSwallowTheTextBeforeThem) {
    SGMLParser parser;
    auto tags = readText(parser, "<p>before<!-- c -->after</p>");
    EXPECT_EQ(textBefore(tags, "p", 0), "beforeafter");
}

TEST(TagReader, CommentsOfAnyLengthAreSkippedToTheirEnd) {
    // The bound on an unclosed tag is no bound on a comment.
    for (const size_t length : {size_t{100}, TagServr::kMaxTagText - 10, TagServr::kMaxTagText + 10, size_t{20000}}) {
        SCOPED_TRACE(length);
        std::string body;
        for (size_t i = 0; body.size() < length; ++i)
            body += i % 9 == 8 ? "\n[note] " : "comment ";
        SGMLParser parser;
        auto tags = readText(parser, "<p>before<!-- " + body + " -->after</p>");
        EXPECT_EQ(names(tags), (std::vector<std::string>{"p", "/p"}));
        const std::string text = textBefore(tags, "p", 0);
        EXPECT_EQ(text.size(), 11u);
        EXPECT_EQ(text.substr(0, 40), "beforeafter");
    }
}

TEST(TagReader, TheStandardRulesWrapDesignationsOfTheOrganisationTable) {
    SGMLParser parser;
    struct Case {
        std::string text;
        std::string idref;
        std::string designation;
    } cases[] = {
        {"<p>Concrete to CAN/CSA-A23.1-04, cured.</p>", "CAN/CSA", "CAN/CSA-A23.1-04"},
        {"<p>Galvanize to ASTM A123/A123M.</p>", "ASTM", "ASTM A123/A123M"},
        {"<p>Boards to CAN/CGSB-51.34-M86 as shown.</p>", "CAN/CGSB", "CAN/CGSB-51.34-M86"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto tags = readText(parser, c.text);
        ASSERT_EQ(names(tags), (std::vector<std::string>{"p", "standref", "/standref", "/p"}));
        EXPECT_EQ(tags[1].attributes, (std::vector<std::pair<std::string, std::string>>{{"idref", c.idref}}));
        EXPECT_EQ(tags[2].text, c.designation);
    }
    auto plain = readText(parser, "<p>No standard named here.</p>");
    EXPECT_EQ(names(plain), (std::vector<std::string>{"p", "/p"}));
}

// The reader's rules skip text that has no place where an acronym could
// begin before they search it; on every text they must find what the full
// search finds. Each acronym is put after each kind of byte and shifted
// across the eight-byte steps of the skip.
TEST(TagReader, TheStandardRulesFindTheAcronymsTheFullSearchFinds) {
    const DesignationFinder& rules = standardDesignationRules();
    const std::vector<std::string> words = {"CSA", "ASTM", "CAN/CSA", "UL", "AA", "CISC/CPMA", "NFPA", "AWWA",
                                            "Csa", "CS", "C", "XCSA", "C\xD3" "A", "\xC3SA", "csa", "ASTMCSA"};
    const std::vector<std::string> before = {"", " ", ">", "(", ")", ";", ":", ",", "\xB0", "x", "/", "-",
                                             "\n", "[", "A", "\xA0"};
    std::vector<std::string> buffers;
    for (const std::string& w : words)
        for (const std::string& b : before)
            for (size_t pad = 0; pad <= 9; ++pad)
                buffers.push_back(std::string(pad, 'x') + b + w + (pad % 2 ? " A23.1 and" : ""));
    buffers.push_back("Submit Shop AB Drawings to CSA and ASTM; UL (AA) CSA, CAN/CSA-A23.1 ASTM\xB0" "A123");
    buffers.push_back("AB CD EF GH IJ KL MN OP QR ST UV WX YZ AA");
    auto same = [](const std::optional<DesignationFinder::Acronym>& a, const std::optional<OrgAcronym>& b) {
        return a.has_value() == b.has_value() && (!a || (a->position == b->position && a->delimiter == b->delimiter));
    };
    for (const std::string& buffer : buffers) {
        const size_t n = buffer.size();
        for (size_t from = 0; from <= n; ++from) {
            for (size_t limit : {n, from + 1, from + 9, n > 0 ? n - 1 : 0}) {
                for (size_t lineStart : {size_t{0}, from, n + 5}) {
                    const auto fast = rules.findAcronym(buffer, from, limit, lineStart);
                    const auto full = findStandardOrgAcronym(buffer, from, limit, lineStart, false);
                    if (!same(fast, full))
                        ADD_FAILURE() << "'" << buffer << "' from " << from << " limit " << limit << " line start "
                                      << lineStart;
                }
            }
        }
    }
}

// An organisation's acronym with no number after it: the rules put a
// standref in front of it but find no end for it. Tagging the same acronym
// again after that standref made reading go on for ever.
TEST(TagReader, AnAcronymWhoseDesignationHasNoEndIsTaggedOnce) {
    SGMLParser parser;
    for (const std::string& text : {std::string("\n>AMMA<\x01\0\0\0", 11), std::string("<p>AMMA<</p>")}) {
        SCOPED_TRACE(text);
        auto tags = readText(parser, text);
        ASSERT_LT(tags.size(), 10u);
        std::string all;
        int wrapped = 0;
        for (const ReadTag& t : tags) {
            all += t.text;
            wrapped += t.name == "standref" && t.isStart;
        }
        EXPECT_LE(wrapped, 1);
        EXPECT_NE(all.find("AMMA"), std::string::npos);
    }
}

// A long line full of designations: every one is wrapped, the inserted tags
// never overrun the line buffer and no text is lost.
TEST(TagReader, ALineFullOfDesignationsIsWrappedWholeAndKept) {
    SGMLParser parser;
    CsaFinder finder;
    parser.setDesignationFinder(&finder);
    std::string words;
    for (int i = 0; i < 40; ++i)
        words += "CSA A" + std::to_string(i) + " ";
    auto tags = readText(parser, "<p>" + words + "</p><q>after</q>");
    std::string all;
    int wrapped = 0;
    for (const ReadTag& t : tags) {
        all += t.text;
        wrapped += t.name == "standref" && t.isStart;
    }
    // The first follows the '>' of <p>: a filler keeps it tight to it.
    EXPECT_EQ(all, "\xB6" + words + "after");
    EXPECT_EQ(wrapped, 40);
    EXPECT_EQ(tags.back().name, "q");
}

TEST(TagReader, APushedBackTagComesAgainWithItsPendingText) {
    SGMLParser parser;
    std::string text = "<p>one<graphic>two</p>";
    parser.setInputBuffer(text.data(), static_cast<int>(text.size()));
    parser.resetParse();
    ASSERT_TRUE(parser.startBufferInput());
    int isStart = 0;
    int id = 0;
    ASSERT_TRUE(parser.getNextTag(&isStart, &id));  // <p>
    parser.clearPending(isStart);
    ASSERT_TRUE(parser.getNextTag(&isStart, &id));  // <graphic>
    EXPECT_EQ(id, tagGraphic);
    parser.ungetTag();
    parser.clearPending(isStart);  // nothing is cleared while a tag waits
    EXPECT_EQ(parser.pendingText(), "one");
    ASSERT_TRUE(parser.getNextTag(&isStart, &id));
    EXPECT_EQ(id, tagGraphic);
    EXPECT_EQ(isStart, 1);
    parser.clearPending(isStart);
    EXPECT_TRUE(parser.pendingText().empty());
    ASSERT_TRUE(parser.getNextTag(&isStart, &id));  // the supplied </graphic>
    EXPECT_EQ(id, tagGraphic);
    EXPECT_EQ(isStart, 0);
}

// A tag that closes inside the line buffer is read where it stands; one that
// runs past the buffer's end is collected piece by piece. Shifting each tag
// across the end of the first 79-character piece must not change what is read.
TEST(TagReader, TagsReadTheSameWhereverThePieceEnds) {
    const std::vector<std::string> tags = {
        "<para PRIVPUB=public>", "</para>", "</\npara>", "<p\ta=1>", "<colspec colname=c1 colwidth=\"12*\">",
        "<table frame=[all]>", "<!-- a [note] here -->", "<standref idref=CSA>", "<empty>",
        "<entry a=\"x\ny\" b=2\n c = 3>", "<!ENTITY x SYSTEM \"x.sgm\">", "<!doctype krv [ <!ENTITY y SYSTEM \"y.sgm\"> ]>",
        "<!doctype krv>",
    };
    auto read = [](const std::string& tag, size_t pad) {
        SGMLParser parser;
        const std::string text = "<p>" + std::string(pad, 'x') + tag + "tail text</p>";
        std::vector<ReadTag> all = readText(parser, text);
        std::vector<std::string> out;
        for (size_t i = 1; i < all.size(); ++i) {
            const ReadTag& t = all[i];
            std::string line = std::to_string(t.isStart) + " " + t.name + " [" + (i == 1 ? "" : t.text) + "]";
            for (const auto& [n, v] : t.attributes)
                line += " " + n + "=" + v;
            out.push_back(line);
        }
        return out;
    };
    for (const std::string& tag : tags) {
        const std::vector<std::string> inside = read(tag, 10);
        ASSERT_FALSE(inside.empty()) << tag;
        for (size_t pad = 60; pad <= 90; ++pad) {
            SCOPED_TRACE(tag + " after " + std::to_string(pad));
            EXPECT_EQ(read(tag, pad), inside);
        }
    }
}

// A '<' starts markup only when the name after it is at most 41 characters
// (an end tag's '/' not counted); a longer one is text. The name is measured
// once when the markup is searched for after text and reused when the tag is
// read, so the same name must be judged alike with and without text before it.
TEST(TagReader, NamesLongerThanTheLimitAreText) {
    for (size_t length : {40u, 41u, 42u, 43u}) {
        for (const std::string& before : {std::string(), std::string("some text ")}) {
            for (bool end : {false, true}) {
                const std::string name(length, 'n');
                const std::string tag = std::string(end ? "</" : "<") + name + ">";
                SCOPED_TRACE(tag + " after '" + before + "'");
                SGMLParser parser;
                auto tags = readText(parser, "<p>" + before + tag + "after</p>");
                const bool markup = length <= 41;
                if (markup) {
                    ASSERT_EQ(tags.size(), 3u);
                    EXPECT_EQ(tags[1].name, name.substr(0, 41));
                    EXPECT_EQ(tags[1].isStart, end ? 0 : 1);
                    EXPECT_EQ(tags[1].text, before.empty() ? "" : "some text ");
                    EXPECT_EQ(tags[2].text, "after");
                } else {
                    ASSERT_EQ(tags.size(), 2u);
                    EXPECT_EQ(tags[1].text, before + tag + "after");
                }
            }
        }
    }
}

// A closed log formats nothing but still counts every line, formatted or not,
// so that callers can tell something was reported; once open, the lines are
// written indented by the depth.
TEST(ParseLog, AClosedLogCountsLinesAndAnOpenOneWritesThem) {
    ParseLog closed;
    closed.linef("WARNING: %s %d", "count", 1);
    closed.line("plain");
    EXPECT_EQ(closed.linesReported(), 2);
    EXPECT_TRUE(closed.path().empty());

    TestFolder folder;
    ParseLog open;
    open.setTraceFolder(folder.path());
    ASSERT_TRUE(open.open(1));
    open.setDepth(2);
    open.linef("Found %s '%d'.", "entity", 7);
    open.close();
    EXPECT_EQ(open.linesReported(), 1);
    EXPECT_EQ(TestFolder::read(folder.file("EViewer.txt")), "      Found entity '7'.\n");
}

// Names compare without regard to case by the ASCII letters alone: every pair
// of bytes must compare as their upper-case forms do.
TEST(NoCase, EveryPairOfBytesComparesAsItsUpperCaseForms) {
    for (int x = 0; x < 256; ++x) {
        for (int y = 0; y < 256; ++y) {
            const std::string a = "n" + std::string(1, static_cast<char>(x)) + "Z";
            const std::string b = "N" + std::string(1, static_cast<char>(y)) + "z";
            const bool expected = asciiUpper(static_cast<char>(x)) == asciiUpper(static_cast<char>(y));
            if (equalNoCase(a, b) != expected)
                ADD_FAILURE() << "bytes " << x << " and " << y;
        }
    }
    EXPECT_FALSE(equalNoCase("standref", "standre"));
    EXPECT_TRUE(startsWithNoCase("StandRef idref", "STANDREF"));
    EXPECT_EQ(findNoCase("a </STANDREF> b", "</standref>"), 2u);
}
