/*
 * Reads short SGML fragments into element trees and checks the trees, what is counted and
 * collected while reading, and the lines their output writes. The helpers load a text into a
 * parser, take its first start tag and build the root from that id; the constructor then reads on
 * to the end of the element, so a tree is complete once it exists. A fake paragraph takes the
 * place of the root where the inline elements need a context to report references to. For output,
 * the layout engine is reset, the tree is written through it, and the paragraph is ended to bring
 * out the last line. Recorded lines are shared by the tests and have to be cleared before a
 * layout, and a tree's attributes are offsets into the pool of the parser that read it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "sgml/InlineElements.h"
#include "sgml/LayoutEngine.h"
#include "sgml/ParseLog.h"
#include "sgml/SGMLParser.h"
#include "sgml/TagNames.h"
#include "sgml/Text.h"
#include "tests/sgml/SgmlTestSupport.h"

using namespace orvalin::sgml;
using namespace orvalin::sgml::testing;

namespace {

// A paragraph that records what its inline elements collect.
class FakeParagraph : public Tag, public ParagraphContext {
public:
    // The base constructor is called in a form that leaves the content unread, because the
    // elements inside call back into this object. Bases are constructed before members, so reading
    // there would reach vectors that do not exist yet. The body sets the context first and reads
    // second.
    FakeParagraph(SGMLParser& parser, int tagId, int standardsLanguage = 0)
        : Tag(parser, tagId, nullptr, true, BaseOnly{}), standardsLanguage_(standardsLanguage) {
        setContext(this);
        readContent();
    }
    int textLanguage() const override { return language; }
    void setTextLanguage(int l) override { language = l; }
    bool afterSectionRef() const override { return afterRef; }
    void setAfterSectionRef() override { afterRef = true; }
    void clearAfterSectionRef() override { afterRef = false; }
    int partNumber() const override { return 1; }
    int standardsLanguage() const override { return standardsLanguage_; }
    // Designation and id are kept in one string with a bar between them, so a test can compare
    // both at once, as in "CSA\xB0" "A23.1|CSA". The last argument is ignored and the result is
    // the same 1 for any reference.
    int collectStandardReference(std::string_view designation, std::string_view id, bool) override {
        standards.push_back(std::string(designation) + "|" + std::string(id));
        return 1;
    }
    // A map index above 1 is refused with false and leaves no record. An accepted reference adds
    // an entry to both vectors, so sections and titles stay the same length and the newest title
    // belongs to the newest section.
    bool collectSectionReference(int mapIndex, const std::string& text, Node*, Tag*, bool) override {
        if (mapIndex > 1)
            return false;
        sections.push_back(text);
        titles.emplace_back();
        return true;
    }
    bool hasReferencedSections() const override { return !sections.empty(); }
    // The emptiness test has to come first, since back() on an empty vector is undefined. An empty
    // title counts as no title, which is the state right after a reference was collected.
    bool lastReferencedSectionHasTitle() const override { return !titles.empty() && !titles.back().empty(); }
    // Fills the slot that collecting the reference made and adds none, so a second title for the
    // same reference replaces the first. Without a reference the title is dropped.
    void setLastReferencedSectionTitle(const std::string& title, const Text*) override {
        if (!titles.empty())
            titles.back() = title;
    }

    // Starts at 2, which is neither of the languages 0 and 1 that the output tests use. The
    // counter test expects 2 here after a paragraph with an English element has been read.
    int language = 2;
    bool afterRef = false;
    std::vector<std::string> standards;
    std::vector<std::string> sections;
    std::vector<std::string> titles;

private:
    int standardsLanguage_;
};

// Sets the text up and reads its first start tag; the caller builds the element.
int startOn(SGMLParser& parser, const std::string& text) {
    // The buffer is set and the parse state reset before input starts, and the first tag can be
    // read only after that.
    parser.setInputBuffer(text.data(), static_cast<int>(text.size()));
    parser.resetParse();
    // Input that cannot be started gives -1, and the id also begins at -1, so a text without a
    // start tag does not pass for an element unless the parser sets an id itself.
    if (!parser.startBufferInput())
        return -1;
    int isStart = 0;
    int id = -1;
    parser.getNextTag(&isStart, &id);
    return id;
}

// The id is read in a statement of its own because the element's constructor goes on from where
// the start tag ended. The parser has to outlive the returned tree.
std::unique_ptr<Tag> readElement(SGMLParser& parser, const std::string& text) {
    int id = startOn(parser, text);
    return std::make_unique<Tag>(parser, id, nullptr, false);
}

// Works like readElement but with a root that acts as its own paragraph context, so references
// found during the reading can be looked up in the result afterwards.
std::unique_ptr<FakeParagraph> readParagraph(SGMLParser& parser, const std::string& text, int standardsLanguage = 0) {
    int id = startOn(parser, text);
    return std::make_unique<FakeParagraph>(parser, id, standardsLanguage);
}

// A missing child list and an empty one both give an empty vector here. A test that cares about
// the difference has to look at children() itself.
std::vector<std::string> childClasses(const Tag& tag) {
    std::vector<std::string> out;
    if (tag.children())
        for (const auto& c : *tag.children())
            out.push_back(c->className());
    return out;
}

// Lays an element out as editor text and returns the written lines.
std::vector<std::string> layOut(SGMLParser& parser, Tag& tag, int language = 0) {
    // The recorder is shared, so lines of an earlier layout would otherwise come first in the
    // result. The engine is reset for the same reason: the same parser may lay out several times.
    recordedLines().clear();
    parser.layout().reset();
    tag.outputTo(language, recordingWriter);
    // The engine holds the line it is filling until something ends it. Without this call the last
    // line, often the only one, would be missing from the result.
    parser.layout().endParagraph(recordingWriter);
    return recordedText();
}

}  // namespace

TEST(ElementTree, ChildrenAreBuiltInDocumentOrderWithTheirClasses) {
    SGMLParser parser;
    // The fixture mixes elements that have classes of their own with xyz, which has none and
    // becomes a plain Tag. The empty element has no end tag, and what follows it must still become
    // its siblings, not its children.
    auto root = readElement(parser,
                            "<text>a<sup>2</sup><sub>3</sub><frac><nu>1</nu><de>2</de></frac><empty>"
                            "<options><p>x</p></options><graphic><OL><LI>i</LI></OL><DL></DL><PISPEC></PISPEC>"
                            "<sectref>s</sectref><eng>e</eng><action>a</action><xyz>q</xyz>z</text>");
    EXPECT_EQ(root->tagId(), tagText);
    EXPECT_EQ(childClasses(*root),
              (std::vector<std::string>{"Text", "SubSuper", "SubSuper", "Fraction", "Empty", "Options", "Graphic",
                                        "Ulst", "Dlst", "ProcInst", "Refph", "EFText", "Action", "Tag", "Text"}));
    // Index 10 is the Refph in the list just compared, counting from 0. A sectref does not stand
    // in the tree directly: it is wrapped in a Refph whose own id is tagParentRf, and reference()
    // leads to the sectref.
    const auto& refph = static_cast<const Refph&>(*(*root->children())[10]);
    EXPECT_EQ(refph.tagId(), tagParentRf);
    ASSERT_NE(refph.reference(), nullptr);
    EXPECT_EQ(refph.reference()->tagId(), tagSectref);
}

TEST(ElementTree, TreesOutliveTheThreadThatBuiltThem) {
    // Freed nodes are kept per thread for reuse: trees dropped on another
    // thread, after their builder is gone, must be released cleanly and
    // leave later trees intact (the address checker watches the blocks).
    const std::string text = "<text>a<sup>2</sup><options><p>x</p><p>y</p></options><OL><LI>i</LI></OL>z</text>";
    // Declared ahead of the trees and therefore destroyed after them. It also belongs to the
    // test's thread, so only the builder thread and its per-thread node storage are gone when the
    // trees are dropped.
    SGMLParser builderParser;
    std::vector<std::unique_ptr<Tag>> trees;
    std::thread builder([&] {
        for (int i = 0; i < 3; ++i)
            trees.push_back(readElement(builderParser, text));
    });
    // Joining ends the builder's thread storage before the trees are used, and makes its writes to
    // the vector visible here without a lock.
    builder.join();
    SGMLParser parser;
    const std::vector<std::string> expected = childClasses(*readElement(parser, text));
    for (const auto& tree : trees)
        EXPECT_EQ(childClasses(*tree), expected);
    // The nodes are released on this thread although another one allocated them. The trees read
    // next may be built from those very blocks, so a block released wrongly would show in their
    // shape.
    trees.clear();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(childClasses(*readElement(parser, text)), expected);
}

namespace {

// Class names and texts of a tree, depth first, with each element's
// attributes as the tree keeps them (offsets into the parser's pool).
std::string shapeOf(const Node& node) {
    // A text gives its characters in quotes, an element its class, id, attributes and then its
    // children in parentheses with a blank after each child. A superscript 2 with id N becomes
    // SubSuper/N('2' ).
    if (node.isText())
        return "'" + std::string(static_cast<const Text&>(node).text()) + "'";
    const Tag& tag = static_cast<const Tag&>(node);
    std::string out = node.className() + "/" + std::to_string(tag.tagId());
    // Names and values appear as pool offsets, so two shapes can be compared only when the same
    // parser read both trees. Equal strings share an offset there, which lets a second reading of
    // one text give the same shape.
    for (const AttrPair& pair : tag.attributes())
        out += "@" + std::to_string(pair.name) + "=" + std::to_string(pair.value);
    out += "(";
    if (tag.children())
        for (const auto& child : *tag.children())
            out += shapeOf(*child) + " ";
    return out + ")";
}

}  // namespace

// Several trees of one thread live side by side and are dropped in any
// order: each keeps its nodes intact while the others are built and dropped,
// and once all are gone the thread's pools hold what they held before.
TEST(ElementTree, TreesLiveSideBySideAndAreDroppedInAnyOrder) {
    const std::string texts[] = {
        "<text>To <standref idref=CSA>CSA A23.1</standref> and <sup>2</sup>, long enough to leave the node.</text>",
        "<para PRIVPUB=public><options><p>by pump</p><p>by bucket</p></options><OL><LI>i</LI><LI>ii</LI></OL></para>",
        "<text><eng>English <sectref rid=S1>01 33 00</sectref></eng><fr>Fran&ccedil;ais</fr><frac><nu>1</nu>"
        "<de>2</de></frac></text>",
    };
    // Indexes of the trees in the order they are dropped: oldest first, newest first, and twice
    // starting with the middle one. Every order names all three, so no tree is left when the pool
    // count is compared.
    const std::vector<int> orders[] = {{0, 1, 2}, {2, 1, 0}, {1, 0, 2}, {1, 2, 0}};
    for (const std::vector<int>& order : orders) {
        SCOPED_TRACE(::testing::Message() << order[0] << order[1] << order[2]);
        // The pools belong to a thread, so a new thread gives each order pools untouched by the
        // orders before it. Joining at once keeps the captured references alive and lets only one
        // order run at a time.
        std::thread([&] {
            SGMLParser parser;
            CsaFinder finder;
            parser.setDesignationFinder(&finder);
            // Taken once the parser is set up and before the first tree, so blocks that the set-up
            // may hold do not disturb the comparison at the end.
            const std::size_t before = poolBlocksOut();
            std::unique_ptr<Tag> trees[3];
            std::string shapes[3];
            for (int i = 0; i < 3; ++i) {
                trees[i] = readElement(parser, texts[i]);
                shapes[i] = shapeOf(*trees[i]);
            }
            for (int dropped : order) {
                // The second reading is a temporary that is gone at the end of the comparison. Its
                // blocks are taken and given back while the other trees live, and those are then
                // checked for damage.
                trees[dropped].reset();
                // A tree read between the drops takes freed blocks, not live ones.
                EXPECT_EQ(shapeOf(*readElement(parser, texts[dropped])), shapes[dropped]);
                for (int i = 0; i < 3; ++i) {
                    if (trees[i]) {
                        EXPECT_EQ(shapeOf(*trees[i]), shapes[i]) << i;
                    }
                }
            }
            EXPECT_EQ(poolBlocksOut(), before);
        }).join();
    }
}

TEST(ElementTree, ElementsWithoutContentHaveNoChildList) {
    SGMLParser parser;
    auto empty = readElement(parser, "<para></para>");
    // An element without content has a null list, not an empty one, so code that walks children
    // has to test the pointer first.
    EXPECT_EQ(empty->children(), nullptr);
    // An English element with nothing in it leaves no node at all: the paragraph's list holds only
    // the text after it, and no counter moves.
    auto emptyEng = readElement(parser, "<para><eng></eng>x</para>");
    EXPECT_EQ(childClasses(*emptyEng), std::vector<std::string>{"Text"});
    EXPECT_EQ(emptyEng->statistics(), StatCounters{});
}

// A child list keeps one child in place and more in a block that grows: its
// order must hold through every change of form, through removals in either
// form and through moves of either form.
TEST(ElementTree, ChildListsKeepTheirOrderInEveryForm) {
    auto texts = [](const BackList& list) {
        std::string out;
        for (const auto& node : list)
            out += std::string(static_cast<const Text&>(*node).text()) + ",";
        return out;
    };
    auto listOf = [](int n) {
        BackList list;
        for (int i = 0; i < n; ++i)
            list.push_back(std::make_unique<Text>(std::to_string(i)));
        return list;
    };
    // Lists the numbers below n without the given one, so expectedOf(4, 2) is "0,1,3,". An index
    // of -1 matches none and keeps them all.
    auto expectedOf = [](int n, int without) {
        std::string out;
        for (int i = 0; i < n; ++i)
            if (i != without)
                out += std::to_string(i) + ",";
        return out;
    };
    // A length of 1 covers the form kept in place, and the longer ones cover the block at several
    // stages of its growth.
    for (int n : {1, 2, 4, 5, 9, 17}) {
        SCOPED_TRACE(n);
        BackList list = listOf(n);
        ASSERT_EQ(list.size(), static_cast<std::size_t>(n));
        EXPECT_EQ(texts(list), expectedOf(n, -1));
        // Each text is put in front of those gathered so far, so walking from last to first yields
        // the forward order again and can be compared with the same expected string.
        std::string backwards;
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            backwards = std::string(static_cast<const Text&>(**it).text()) + "," + backwards;
        EXPECT_EQ(backwards, expectedOf(n, -1));
        BackList moved(std::move(list));
        // The list moved from must be empty, whichever form it had. If it still held nodes, two
        // lists would own them.
        EXPECT_TRUE(list.empty());
        EXPECT_EQ(texts(moved), expectedOf(n, -1));
        // The target already holds three nodes in a block. The assignment has to release them and
        // take over the other form when n is 1.
        BackList assigned = listOf(3);
        assigned = std::move(moved);
        EXPECT_EQ(texts(assigned), expectedOf(n, -1));
        // First, middle and last position. With n of 1 all three are 0 and the list becomes empty;
        // with n of 2 a single child is left of a list that had grown into a block. The append
        // afterwards shows that the list can still take children.
        for (int at : {0, n / 2, n - 1}) {
            BackList cut = listOf(n);
            cut.erase(cut.begin() + at);
            EXPECT_EQ(texts(cut), expectedOf(n, at));
            cut.push_back(std::make_unique<Text>("x"));
            EXPECT_EQ(texts(cut), expectedOf(n, at) + "x,");
        }
    }
    // An element's list: there once made, even with nothing in it.
    MaybeBackList maybe;
    // Being there and having children are separate states. Removing the only child leaves an empty
    // list that still counts as present, and just reset() takes it away.
    EXPECT_FALSE(maybe);
    maybe.emplace();
    EXPECT_TRUE(maybe);
    EXPECT_TRUE(maybe->empty());
    maybe->push_back(std::make_unique<Text>("a"));
    maybe->erase(maybe->begin());
    EXPECT_TRUE(maybe);
    maybe.reset();
    EXPECT_FALSE(maybe);
}

TEST(ElementTree, VisibilityFromPrivPub) {
    // Options count as common without PRIVPUB and also with "both". Other elements are not counted
    // unless they carry the attribute. The name and value match in any case, with or without
    // quotes.
    struct Case {
        std::string text;
        int visibility;
    } cases[] = {
        {"<p><options>x</options></p>", visibilityCommon},
        {"<p><options PRIVPUB=\"Private\">x</options></p>", visibilityPrivate},
        {"<p><options privpub=PUBLIC>x</options></p>", visibilityPublic},
        {"<p><options PRIVPUB=both>x</options></p>", visibilityCommon},
        {"<p><xyz class=a>x</xyz></p>", visibilityNotCounted},
        {"<p><xyz PRIVPUB=private>x</xyz></p>", visibilityPrivate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SGMLParser parser;
        auto root = readElement(parser, c.text);
        ASSERT_NE(root->children(), nullptr);
        const Tag& child = static_cast<const Tag&>(*root->children()->front());
        EXPECT_EQ(child.visibility(), c.visibility);
    }
}

TEST(ElementTree, EachElementKeepsItsOwnAttributes) {
    // The pending pairs are handed to each element as it starts: a parent's
    // pairs must not leak into its children or the other way round.
    SGMLParser parser;
    // The children differ on purpose: one has no attributes, one has eight, one has a long value
    // and a child with an attribute of its own. A pair handed to the wrong element changes a count
    // below.
    auto root = readElement(parser,
                            "<p ID=p1 PRIVPUB=private><xyz>a</xyz>"
                            "<xyz Class=c1 a=1 b=2 c=3 d=4 e=5 f=6 g=7>b</xyz>"
                            "<xyz idref=\"A-very-long-reference-value-1234\"><sup rid=s2>x</sup></xyz></p>");
    struct Case {
        // An empty path means the root itself. The path {2, 0} goes to the root's third child and
        // then to that child's first, the sup with rid.
        std::vector<int> path;  // child indexes from the root
        std::vector<std::string> names;
        std::vector<std::string> values;
    } cases[] = {
        {{}, {"ID", "PRIVPUB"}, {"p1", "private"}},
        {{0}, {}, {}},
        {{1}, {"Class", "a", "b", "c", "d", "e", "f", "g"}, {"c1", "1", "2", "3", "4", "5", "6", "7"}},
        {{2}, {"idref"}, {"A-very-long-reference-value-1234"}},
        {{2, 0}, {"rid"}, {"s2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.empty() ? std::string("none") : c.names.front());
        const Tag* tag = root.get();
        for (int i : c.path) {
            ASSERT_NE(tag->children(), nullptr);
            tag = static_cast<const Tag*>((*tag->children())[static_cast<size_t>(i)].get());
        }
        // The count has to match before the loop runs, because the loop takes its number of steps
        // from the expected names and asks the parser for an attribute at each of them.
        ASSERT_EQ(tag->attrCount(), static_cast<int>(c.names.size()));
        for (size_t i = 0; i < c.names.size(); ++i) {
            std::string name;
            std::string value;
            // The parser numbers attributes from 1 while the vectors start at 0, hence the added
            // one. The result is the length of the value, so ID=p1 gives 2.
            EXPECT_EQ(parser.getAttribute(static_cast<int>(i) + 1, tag->attributes(), name, value),
                      static_cast<int>(c.values[i].size()));
            EXPECT_EQ(name, c.names[i]);
            EXPECT_EQ(value, c.values[i]);
            // Lookups by name ignore case and agree in both forms.
            std::string lower = c.names[i];
            for (char& ch : lower)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            EXPECT_EQ(tag->attribute(lower), c.values[i]);
            EXPECT_EQ(tag->attributeView(lower), c.values[i]);
            EXPECT_TRUE(parser.findAttribute(tag->attributes(), c.names[i], value));
            EXPECT_EQ(value, c.values[i]);
        }
        // A leftover value shows that a search without a hit empties its output and does not just
        // return false.
        std::string value = "stale";
        EXPECT_FALSE(parser.findAttribute(tag->attributes(), "absent", value));
        EXPECT_EQ(value, "");
        EXPECT_EQ(tag->attributeView("absent"), "");
    }
    EXPECT_EQ(root->visibility(), visibilityPrivate);
    // A pair still pending here would be picked up by whichever element starts next.
    EXPECT_TRUE(parser.pendingPairs().empty());
}

TEST(ElementTree, CountersAreSummedBottomUp) {
    SGMLParser parser;
    CsaFinder finder;
    parser.setDesignationFinder(&finder);
    // The public options stand one level deeper, inside xyz, and the references inside the English
    // element. The paragraph's totals are right only if every level adds its children's counters
    // to its own.
    auto para = readParagraph(parser,
                              "<para><options PRIVPUB=private>a</options><options>b</options>"
                              "<xyz><options PRIVPUB=public>c</options></xyz>"
                              "<eng>See <standref idref=CSA>CSA A23.1</standref> and "
                              "<sectref rid=s1>01 33 00</sectref>.</eng></para>");
    const StatCounters& s = para->statistics();
    EXPECT_EQ(s.privateCount, 1);
    EXPECT_EQ(s.publicCount, 1);
    EXPECT_EQ(s.commonCount, 1);
    EXPECT_EQ(s.standardRefs, 1);
    EXPECT_EQ(s.sectionRefs, 1);
    // The literal is split because a hex escape takes in all hex digits that follow, and the A of
    // A23.1 is one. The designation has \xB0 where the text had a blank.
    EXPECT_EQ(para->standards, std::vector<std::string>{"CSA\xB0" "A23.1|CSA"});
    EXPECT_EQ(para->sections, std::vector<std::string>{"01 33 00"});
    EXPECT_EQ(para->language, 2);
}

TEST(ElementTree, AnElementCutOffByTheEndOfItsInputKeepsWhatWasRead) {
    SGMLParser parser;
    // Neither element has an end tag. When the input runs out both keep their content: the
    // paragraph has a text and the options, and the options have "two".
    auto root = readElement(parser, "<para>one<options>two");
    ASSERT_NE(root->children(), nullptr);
    EXPECT_EQ(childClasses(*root), (std::vector<std::string>{"Text", "Options"}));
    const Tag& options = static_cast<const Tag&>(*(*root->children())[1]);
    ASSERT_NE(options.children(), nullptr);
    EXPECT_EQ(static_cast<const Text&>(*options.children()->front()).text(), "two");
}

TEST(ElementTree, TraceDumpMarksTheEndOfATextRunOnce) {
    SGMLParser parser;
    auto root = readElement(parser, "<para id=p1>a<eng></eng>b<fr></fr>c</para>");
    // The empty elements leave no nodes, but the runs on either side of them are not merged: three
    // texts stand next to each other.
    ASSERT_EQ(childClasses(*root), (std::vector<std::string>{"Text", "Text", "Text"}));
    recordedLines().clear();
    root->traceDump(recordingWriter, 0);
    std::string all;
    for (const std::string& l : recordedText())
        all += l + "\n";
    // The mark belongs to the whole run of neighbouring texts. One mark for each text would give
    // three here.
    EXPECT_EQ(std::count(all.begin(), all.end(), '\xFE'), 1);
    EXPECT_EQ(all.substr(0, all.find('\n')), "038              para");
    EXPECT_NE(all.find("\xC4\xC4\xC4id:p1"), std::string::npos);
}

TEST(ElementTree, TrimDropsAndCollapses) {
    const std::string longText = "Concrete reinforcing steel, placed and tied";
    // The flags stand in the order trim() takes them. Leading and trailing drop the character c,
    // while collapsing joins blanks whatever c is: with c as x, "x  a" loses its x and the two
    // blanks become one, giving " a".
    struct Case {
        std::string text;
        bool leading, collapse, trailing;
        char c;
        bool changed;
        std::string result;
    } cases[] = {
        {"  a   b  ", true, true, true, ' ', true, "a b"},
        {"\xB6x\xB6", false, false, true, '\xB6', true, "\xB6x"},
        {"", true, true, true, ' ', false, ""},
        {"a b", true, true, true, ' ', false, "a b"},
        {"   ", true, true, true, ' ', true, ""},
        {"a  \xB6", false, true, true, '\xB6', true, "a "},  // blanks joined before the trailing marks go
        {"  a  ", false, true, false, ' ', true, " a "},
        {"  a", true, false, false, ' ', true, "a"},
        {"a  ", false, false, true, ' ', true, "a"},
        {"xxaxx", true, true, true, 'x', true, "a"},
        {"x  a", true, true, false, 'x', true, " a"},
        {"  " + longText + "   ", true, false, true, ' ', true, longText},
        {"  " + longText + "  and  wired", true, true, true, ' ', true, longText + " and wired"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Text t(c.text);
        // The result tells whether the text changed. An empty text and one already in shape, such
        // as "a b", give false.
        EXPECT_EQ(t.trim(c.leading, c.collapse, c.trailing, c.c), c.changed);
        EXPECT_EQ(t.text(), c.result);
        // The length is one more than the number of characters: 4 for "a b" and 1 for an empty
        // text.
        EXPECT_EQ(t.length(), static_cast<int>(c.result.size()) + 1);
    }
}

// ---- Inline output ----

TEST(InlineElements, SuperAndSubscripts) {
    // Raised digits with a character of their own are replaced by it, and a raised o or 0 both
    // become the degree sign \xF8. That sign joins the run before it, but the run after it gets
    // the usual blank, so 20, o and C come out as "20\xF8 C". A lowered dash writes nothing.
    struct Case {
        std::string text;
        std::string line;
    } cases[] = {
        {"<t>m<sup>2</sup></t>", "m\xFD"},
        {"<t>20<sup>o</sup>C</t>", "20\xF8 C"},
        {"<t>20<sup>0</sup></t>", "20\xF8"},
        {"<t>x<sup>68</sup></t>", "x\xE6\xE8"},  // 6 and 8 have forms of their own
        {"<t>H<sub>2</sub>O</t>", "H\xA8 O"},
        {"<t>a<sub>-</sub></t>", "a"},
        {"<t>a<sub>x</sub></t>", "ax"},
        {"<t>a<sup></sup>b</t>", "a b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SGMLParser parser;
        auto root = readElement(parser, c.text);
        auto lines = layOut(parser, *root);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], c.line);
    }
}

TEST(InlineElements, FractionsPutCompoundPartsInParentheses) {
    SGMLParser parser;
    auto root = readElement(parser, "<t><frac><nu>1+2</nu><de>3</de></frac></t>");
    // Only a part that is itself an expression is enclosed: 1+2 gets parentheses and the single 3
    // does not.
    EXPECT_EQ(layOut(parser, *root), std::vector<std::string>{"(1+2) / 3"});
}

TEST(InlineElements, OptionsAreBracketedTightly) {
    SGMLParser parser;
    auto root = readElement(parser, "<t>Use<options><p>first</p><p>second</p></options>here.</t>");
    // No blank goes between the brackets and the text on either side, unlike other runs. The two
    // paragraphs inside are still separated by one.
    EXPECT_EQ(layOut(parser, *root), std::vector<std::string>{"Use[first second]here."});
}

TEST(InlineElements, FilteredOptionsAreLeftOutAndCounted) {
    SGMLParser parser;
    auto root = readElement(parser, "<t><eng>A<options PRIVPUB=private>x</options>B<empty>C</eng></t>");
    // Set after the tree is complete, so it is the output that leaves the options out. The tree
    // still contains them, and the counter rises when they are skipped.
    parser.filter.filter = 2;
    EXPECT_EQ(layOut(parser, *root), std::vector<std::string>{"A B [______] C"});
    EXPECT_EQ(parser.filter.skipped[17], 1);
}

TEST(InlineElements, LanguageVariantsFollowTheLanguage) {
    SGMLParser parser;
    auto root = readElement(parser, "<t><eng>English</eng><fr>Fran&ccedil;ais</fr></t>");
    // One tree is laid out twice with different languages, which also shows that output leaves the
    // tree as it was. Only the element of the requested language is written.
    EXPECT_EQ(layOut(parser, *root, 0), std::vector<std::string>{"English"});
    EXPECT_EQ(layOut(parser, *root, 1), std::vector<std::string>{"Fran\x87" "ais"});
}

TEST(InlineElements, PunctuationJoinsTheReferenceBeforeIt) {
    SGMLParser parser;
    auto root = readElement(parser, "<t><eng>See <sectref rid=x>01 33 00</sectref>  , then</eng></t>");
    // The text after the reference starts with two blanks and a comma. The blanks are dropped and
    // the comma follows the number directly.
    EXPECT_EQ(layOut(parser, *root), std::vector<std::string>{"See 01 33 00, then"});
}

TEST(InlineElements, NestedNumberedListsNumberFromTheirColumns) {
    SGMLParser parser;
    auto root = readElement(parser, "<t><OL><LI>one</LI><LI>two<OL><LI>inner</LI></OL></LI></OL></t>");
    auto lines = layOut(parser, *root);
    std::vector<std::string> nonEmpty;
    for (const std::string& l : lines)
        if (!l.empty())
            nonEmpty.push_back(l);
    // Only the outer numbered list writes markers. The inner one numbers from 1 again and is set
    // further in. Lines without text are removed first, since they are not the subject here.
    EXPECT_EQ(nonEmpty, (std::vector<std::string>{"$LIST 1", "(1) one", "(2) two", "       (1) inner", "$LISTEND 1"}));
    // A list has to take back its indent and level when it ends, or the next list from this parser
    // would start too far in.
    EXPECT_EQ(parser.listIndent(), 0);
    EXPECT_EQ(parser.listMarkerLevel(), 0);
}

TEST(InlineElements, NestedUnnumberedListsWriteMarkerLevels) {
    SGMLParser parser;
    auto root = readElement(parser, "<t><UOL><LI>a<UOL><LI>b</LI></UOL></LI></UOL></t>");
    std::vector<std::string> markers;
    for (const std::string& l : layOut(parser, *root))
        if (l.rfind("$LIST", 0) == 0)
            markers.push_back(l);
    // Here the inner list does write its own pair of markers, with level 2, unlike a nested
    // numbered list. The pairs close in reverse order of opening.
    EXPECT_EQ(markers, (std::vector<std::string>{"$LIST 1", "$LIST 2", "$LISTEND 2", "$LISTEND 1"}));
}

TEST(InlineElements, DefinitionListTermsHeadTheirDescriptions) {
    SGMLParser parser;
    auto root = readElement(parser,
                            "<t><DL><DT>Term</DT><DD>Its description.</DD><DT>Next</DT><DD>Another.</DD></DL></t>");
    std::vector<std::string> nonEmpty;
    for (const std::string& l : layOut(parser, *root))
        if (!l.empty())
            nonEmpty.push_back(l);
    EXPECT_EQ(nonEmpty,
              (std::vector<std::string>{"$LIST 1", "  Term  Its description.", "  Next  Another.", "$LISTEND 1"}));
}

TEST(InlineElements, AReferenceOpeningAnItemLeavesItsNumberOrTermInPlace) {
    // The reference is laid out apart to be matched; that must not start the
    // item's pending header there, where it would be lost.
    struct Case {
        const char* list;
        const char* line;
    } cases[] = {
        {"<OL><LI><standref idref=CSA>CSA A23.1-04</standref>, Concrete materials.</LI></OL>",
         "(1) CSA A23.1-04, Concrete materials."},
        {"<DL><DT>Concrete</DT><DD><standref idref=CSA>CSA A23.1-04</standref> applies.</DD></DL>",
         "  Concrete  CSA A23.1-04 applies."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        SGMLParser parser;
        auto root = readElement(parser, std::string("<t>") + c.list + "</t>");
        const auto lines = layOut(parser, *root);
        // The line is searched for among all lines, since the list's markers stand around it. A
        // lost header would leave the reference without its number or term, and nothing would
        // match.
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end());
    }
}

TEST(InlineElements, RunsLaidOutIntoABlockJoinWithBlanksPastTheLineWidth) {
    // A block is 640 cells wide: past 72 cells its runs still get their blank.
    SGMLParser parser;
    // Five cells for "word " and seventy for the rest make 75, so the text is already past a line
    // of 72 when the options begin. With their 23 cells it comes to 98, well inside the block.
    const std::string words = "word " + std::string(70, 'w');
    auto root = readElement(parser, "<t>" + words + "<options><p>option one</p><p>option two</p></options></t>");
    parser.layout().reset();
    CellBlock block;
    parser.layout().renderIntoBlock(*root, block, 0, parser.writers().queryOnlyWriter());
    std::string text = block.text();
    // The block's text still contains \xB6 cells, which are no part of the wording, so they are
    // taken out before the comparison.
    text.erase(std::remove(text.begin(), text.end(), '\xB6'), text.end());
    EXPECT_EQ(text, words + "[option one option two]");
}

TEST(InlineElements, OrganisationListsWriteTheOrganisationNames) {
    SGMLParser parser;
    auto root = readElement(parser,
                            "<t><ORGLIST><ORGNAME>CSA</ORGNAME><ORGADDR>Toronto</ORGADDR></ORGLIST></t>");
    std::string all;
    for (const std::string& l : layOut(parser, *root))
        all += l + "|";
    EXPECT_NE(all.find("CSA"), std::string::npos);
    EXPECT_NE(all.find("Toronto"), std::string::npos);
}

TEST(InlineElements, StandardReferencesAreWrittenNormalised) {
    SGMLParser parser;
    CsaFinder finder;
    parser.setDesignationFinder(&finder);
    auto root = readElement(parser, "<t>To <standref idref=CSA>CSA A23.1</standref>.</t>");
    // The blank inside the designation becomes \xB0 on output too, and the full stop joins the
    // reference without a blank.
    EXPECT_EQ(layOut(parser, *root), std::vector<std::string>{"To CSA\xB0" "A23.1."});
}

namespace {

// The first element of the given class in a tree, depth first.
Tag* firstOfClass(Tag& tag, std::string_view name) {
    // The element itself is tested before its children, so the root can be the result. Texts are
    // skipped because the cast is valid only for elements. Null means no element has the class.
    if (tag.className() == name)
        return &tag;
    if (tag.children())
        for (auto& child : *tag.children())
            if (!child->isText())
                if (Tag* found = firstOfClass(static_cast<Tag&>(*child), name))
                    return found;
    return nullptr;
}

// The texts a reference's labelled output writes.
class TextLabels : public LabelWriter {
public:
    // A call without text leaves no entry, so an empty vector means that nothing was written. The
    // record and the number are not looked at.
    void write(const ParaKindRecord*, const char* text, int) override {
        if (text)
            texts.emplace_back(text);
    }
    std::vector<std::string> texts;
};

}  // namespace

// A standard reference read in the standards language keeps the match of its
// reading for output; output must still write what laying the reference out
// and matching it at that moment gives, whatever changed in between. Two
// parsers read the same paragraph and see the same change: one works the
// designation out afresh, the other writes the reference.
TEST(InlineElements, StandardReferenceOutputIsTheMatchOfItsCurrentLayout) {
    const std::string plain = "<para><eng>See <standref idref=CSA>CSA A23.1</standref>.</eng></para>";
    // Relies on the reference having a text as its first child, which holds for the plain input.
    auto textOf = [](Refph& refph) -> Text& { return static_cast<Text&>(*refph.reference()->children()->front()); };
    struct Case {
        const char* name;
        std::string input;
        // Runs on both parsers between reading and output, so it has to do the same to each of
        // them.
        std::function<void(SGMLParser&, Refph&)> change;
        // The expected text is also spelled out, because comparing the two parsers alone would
        // pass if both were wrong in the same way.
        std::vector<std::string> written;
    };
    const std::vector<Case> cases = {
        {"unchanged", plain, [](SGMLParser&, Refph&) {}, {"CSA\xB0" "A23.1"}},
        {"engine cleared", plain, [](SGMLParser& p, Refph&) { p.layout().reset(); }, {"CSA\xB0" "A23.1"}},
        {"text run replaced", plain,
         [&](SGMLParser&, Refph& r) { textOf(r).assign(UString("CSA B44")); }, {"CSA\xB0" "B44"}},
        {"text run added", plain,
         [](SGMLParser&, Refph& r) { r.reference()->appendChild(std::make_unique<Text>("-04")); }, {"CSA\xB0" "A23.1\xB0-04"}},
        {"text run removed", plain,
         [](SGMLParser&, Refph& r) { r.reference()->removeChild(r.reference()->children()->front().get()); }, {}},
        {"rules replaced", plain, [](SGMLParser& p, Refph&) { p.setDesignationFinder(nullptr); }, {}},
        {"underlined text", plain, [](SGMLParser& p, Refph&) { p.layout().pushTextAttr(0x80); }, {"CSA\xB0" "A23.1"}},
        {"header waiting", plain,
         [](SGMLParser& p, Refph&) {
             // A waiting header with the caption "CSA" could be laid out along with the reference
             // and spoil the match. The designation must come out unchanged, and the header must
             // be treated alike on both sides.
             ParaDefFrame& f = p.layout().frame();
             f.setCaption("CSA");
             f.headerPending = 1;
         },
         {"CSA\xB0" "A23.1"}},
        {"frames full", plain,
         [](SGMLParser& p, Refph&) {
             // Pushes as many frames as the limit, one more than fit on top of the bottom one, so
             // the stack is full and the overflow is logged. Laying out in that state must still
             // give the designation.
             for (int i = 0; i < LayoutEngine::kFrames; ++i)
                 p.layout().pushParaDef();
         },
         {"CSA\xB0" "A23.1"}},
        {"element in the reference",
         "<para><eng>See <standref idref=CSA>CSA A23<sup>x</sup></standref>.</eng></para>",
         [](SGMLParser&, Refph&) {}, {"CSA\xB0" "A23x"}},
        {"read in the other language",
         "<para><fr>Voir <standref idref=CSA>CSA A23.1</standref>.</fr></para>", [](SGMLParser&, Refph&) {},
         {"CSA\xB0" "A23.1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CsaFinder finder;
        SGMLParser fresh;
        SGMLParser kept;
        fresh.setDesignationFinder(&finder);
        kept.setDesignationFinder(&finder);
        auto freshPara = readParagraph(fresh, c.input);
        auto keptPara = readParagraph(kept, c.input);
        auto* freshRef = static_cast<Refph*>(firstOfClass(*freshPara, "Refph"));
        auto* keptRef = static_cast<Refph*>(firstOfClass(*keptPara, "Refph"));
        ASSERT_NE(freshRef, nullptr);
        ASSERT_NE(keptRef, nullptr);
        c.change(fresh, *freshRef);
        c.change(kept, *keptRef);

        std::vector<std::string> expected;
        {
            // Repeats the whole work for the changed reference: lay it out into a lent block, then
            // match the cells with its IDREF. No match leaves the expected list empty. The braces
            // give the block back before the output is compared.
            ScratchBlock block(fresh.layout());
            fresh.layout().renderIntoBlock(*freshRef->reference(), *block, 0, fresh.writers().queryOnlyWriter());
            std::string designation;
            if (matchStandardDesignation(fresh, designation, *block, freshRef->reference()->attribute("IDREF")))
                expected.push_back(designation);
        }
        TextLabels labels;
        keptRef->outputLabelsTo(0, &labels, nullptr);
        EXPECT_EQ(labels.texts, expected);
        EXPECT_EQ(labels.texts, c.written);
        // Using a kept match must not be noticeable elsewhere either: log lines, frame depth and
        // the waiting header have to end up as they do after the full layout.
        EXPECT_EQ(kept.log().linesReported(), fresh.log().linesReported());
        EXPECT_EQ(kept.layout().frameDepth(), fresh.layout().frameDepth());
        EXPECT_EQ(kept.layout().frame().headerPending, fresh.layout().frame().headerPending);
    }
}

TEST(InlineElements, AReferenceTakesItsTitleFromTheActionAfterADash) {
    SGMLParser parser;
    auto para = readParagraph(parser,
                              "<para><eng><action><sectref rid=s1>01 33 00</sectref></action> - "
                              "<action>Submittal Procedures</action></eng></para>");
    EXPECT_EQ(para->sections, std::vector<std::string>{"01 33 00"});
    // The reference is collected with an empty title, and the action after the dash fills it in.
    // One entry, not two, shows that the slot was used.
    EXPECT_EQ(para->titles, std::vector<std::string>{"Submittal Procedures"});
}

TEST(InlineElements, HeaderElementsSplitIntoNumberAndTitles) {
    SGMLParser parser;
    auto header = readElement(parser,
                              "<header><no>01&nbsp;33&nbsp;00</no><title><eng> Submittals </eng>"
                              "<fr>Documents</fr></title></header>");
    std::string number;
    std::string en;
    std::string fr;
    header->parseHeader(number, en, fr);
    // The no-break spaces are removed from the number, so "01 33 00" is stored as six digits. The
    // titles only lose the blanks around them.
    EXPECT_EQ(number, "013300");
    EXPECT_EQ(en, "Submittals");
    EXPECT_EQ(fr, "Documents");
}

// The laid-out lines go through the parser's editor-text writer into the
// line format: indent codes, underline lines, emphasis brackets.
TEST(InlineElements, ListsBecomeEditorTextThroughTheParsersWriters) {
    SGMLParser parser;
    auto root = readElement(parser, "<t><OL><LI>one</LI><LI>two</LI></OL></t>");
    std::string out;
    parser.layout().reset();
    // The writer's output goes into the string until reset() is called, so the string has to exist
    // for that whole stretch.
    parser.writers().memory().set(&out);
    root->outputTo(0, parser.writers().editorTextWriter());
    parser.layout().endParagraph(parser.writers().editorTextWriter());
    parser.writers().memory().reset();
    // "(1)" is underlined: its line is followed by an underline line.
    EXPECT_NE(out.find(std::string("\0$LIST 1\r\n", 10)), std::string::npos);
    // The lengths are given because the literals start with a zero character, at which a plain
    // conversion would stop. This one has 16 characters, and 17 takes in the literal's closing
    // zero as well, which matches the code that opens the next line.
    EXPECT_NE(out.find(std::string("\0(1) one\r\n@___\r\n", 17)), std::string::npos);
    EXPECT_NE(out.find(std::string("\0$LISTEND 1\r\n", 13)), std::string::npos);
}

TEST(InlineElements, DesignationsAreCollectedNormalisedWithTheStandardRules) {
    SGMLParser parser;
    auto para = readParagraph(parser, "<para><eng>Concrete to CAN/CSA-A23.1-04, cured.</eng></para>");
    ASSERT_EQ(para->standards.size(), 1u);
    // The text has no standref, so the id after the bar comes from the designation itself. Only
    // this part is compared, and the form of the designation before the bar is left open.
    EXPECT_EQ(para->standards[0].substr(para->standards[0].find('|')), "|CAN/CSA");
    EXPECT_EQ(para->statistics().standardRefs, 1);
    std::string out;
    parser.layout().reset();
    parser.writers().memory().set(&out);
    para->outputTo(0, parser.writers().editorTextWriter());
    parser.layout().endParagraph(parser.writers().editorTextWriter());
    parser.writers().memory().reset();
    // Collecting the designation does not alter the sentence: output has the hyphens and the comma
    // as they were read.
    EXPECT_NE(out.find("Concrete to CAN/CSA-A23.1-04, cured."), std::string::npos);
}

TEST(InlineElements, LabelledOutputHandsTextsToTheLabelWriter) {
    SGMLParser parser;
    auto root = readElement(parser, "<t><text><eng>Hello</eng><fr>Bonjour</fr><empty></text><text>x</text></t>");
    std::string out;
    parser.writers().memory().set(&out);
    // The label writer is null, so the texts go to the writer in the last argument, the reverse of
    // the reference test above. Language 1 leaves out "Hello", and each inner text element ends
    // its own line.
    root->outputLabelsTo(1, nullptr, &parser.writers().labelledWriter());
    parser.writers().memory().reset();
    EXPECT_EQ(out, "Bonjour[______]\r\nx\r\n");
}
