#include "sectiontext/export/HTMLExport.h"

#include "sectiontext/model/DocExportMeta.h"
#include "sectiontext/lineformat/FormatConstants.h"
#include "sectiontext/model/ReferencePasses.h"
#include "sectiontext/model/SectionCompare.h"
#include "tests/sectiontext/sectiontextfixtures.h"

#include <gtest/gtest.h>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace orvalin::text;
using namespace orvalin::text::testing;

namespace {

std::string pageOf(const DEList& lines) {
    std::string page;
    for (const std::string& line : lines.lines)
        page += line + "\n";
    return page;
}

// The page as a real HTML parser reads it.
class ParsedPage {
public:
    // The parser is told to stay quiet about errors and not to use the network. It may still give
    // no document, so tests assert ok() before they look at elements.
    explicit ParsedPage(const std::string& html) {
        doc_ = htmlReadMemory(html.data(), static_cast<int>(html.size()), "page.htm", "UTF-8",
                              HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    }
    // The document owns its nodes, so pointers returned by elements() are valid only while this
    // object lives. Copying is deleted because two owners would free the same document twice.
    ~ParsedPage() { xmlFreeDoc(doc_); }
    ParsedPage(const ParsedPage&) = delete;
    ParsedPage& operator=(const ParsedPage&) = delete;

    bool ok() const { return doc_ != nullptr; }
    // Every element of this name (lower case), in document order.
    std::vector<xmlNode*> elements(const char* name) const {
        std::vector<xmlNode*> found;
        collect(xmlDocGetRootElement(doc_), name, found);
        return found;
    }
    // libxml2 returns an allocated copy that the caller must free. Entities are already decoded in
    // it, so it can be compared with the original title. A missing attribute gives the same empty
    // string as an empty one.
    static std::string attribute(xmlNode* node, const char* name) {
        xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
        std::string out = value ? reinterpret_cast<const char*>(value) : "";
        xmlFree(value);
        return out;
    }
    // Collects the text of the node and everything below it, with entities decoded. Escaped markup
    // therefore shows up here as typed characters, while real tags leave no trace.
    static std::string textOf(xmlNode* node) {
        xmlChar* value = xmlNodeGetContent(node);
        std::string out = value ? reinterpret_cast<const char*>(value) : "";
        xmlFree(value);
        return out;
    }
    std::string bodyText() const {
        const auto bodies = elements("body");
        return bodies.empty() ? std::string() : textOf(bodies.front());
    }

private:
    // Walks the siblings in a loop and goes down into the children by recursion, adding a node
    // before what it contains, which gives document order. A null start ends at once.
    static void collect(xmlNode* node, const char* name, std::vector<xmlNode*>& found) {
        for (; node; node = node->next) {
            if (node->type == XML_ELEMENT_NODE && xmlStrcasecmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0)
                found.push_back(node);
            collect(node->children, name, found);
        }
    }
    htmlDocPtr doc_ = nullptr;
};

class Catalogue : public StandardsCatalogue {
public:
    // Blanks and hard spaces are left out before comparing, so the designation matches whichever
    // of them the text holds. The result is the product number that later appears in the link, or
    // 0 when nothing was found; the title is set in both cases.
    long lookupStandard(StandardLookup& found, int, std::string_view designation) override {
        std::string d;
        for (char c : designation)
            if (c != ' ' && c != static_cast<char>(hardSpaceCode))
                d += c;
        found.title = "unknown";
        if (d == "A23.1") {
            // Written unescaped, this title would close the attribute and the tag and start a
            // script element.
            found.title = "Concrete \"><script>alert(1)</script> materials";
            found.edition = "2019";
            found.revision = "R2024";
            return 4001;
        }
        return 0;
    }
};

// The section preview's road: load, compile, link, export.
struct Preview {
    // Members are destroyed in reverse order, so the exporter and the passes go before the loader
    // whose list they were given. Keep the loader first.
    std::unique_ptr<DocExportMeta> loader;
    CListRefIDElement ids;
    CListStdNoElement standards;
    std::unique_ptr<CompileMetaDataReferences> compile;
    std::unique_ptr<HyperlinkMetaDataReferences> links;
    std::unique_ptr<HTMLExport> html;

    // Works in a constructor, where the ASSERT macros of gtest cannot be used, so a failed step is
    // reported and the test goes on. Both pointers may be null: no catalogue, and no older section
    // to compare with.
    Preview(const std::string& text, StandardsCatalogue* catalogue, DocExportMeta* old = nullptr, int layout = 0) {
        loader = std::make_unique<DocExportMeta>(layout);
        loader->setBuffer(text);
        EXPECT_EQ(loader->parseSection(false), 1);
        // Done first, so that the passes and the export see the list with the comparison's result.
        if (old)
            compareMetaLists(*loader, *old);
        MyMetaList& list = *loader->metaList();
        compile = std::make_unique<CompileMetaDataReferences>(list, ids, standards);
        compile->exportToList(false, true);
        // Takes the standards and the number map that the compile pass has filled, so that pass
        // must have run already.
        links = std::make_unique<HyperlinkMetaDataReferences>(list, true, catalogue, false, standards,
                                                              compile->standardNoMap(), "https://store.test");
        links->exportToList(false, true);
        // The link places arrive as separate marks, not as tags inside the text. That is how the
        // exporter can tell its own anchors from typed ones that look the same.
        html = std::make_unique<HTMLExport>(list, &links->marks());
        EXPECT_EQ(html->exportToList(false, false), 1);
    }
    std::string page() const { return pageOf(*html->output()); }
};

// Seven underline marks lie under the seven letters of "SECTION", the only underlining the section
// text itself asks for. The blank line ends the header.
const std::string header = plainLine("SECTION 03300 - CAST-IN-PLACE CONCRETE") + attributeLine('@', "_______") +
                           plainLine("");

}  // namespace

TEST(HTMLExport, HostileSectionTextStaysText) {
    // Has the shape of an anchor with a coloured bold label, but it is typed section text and so
    // must be shown, not obeyed.
    const std::string forged =
        "<A TITLE=\"x\" HREF=\"https://evil.test\"><FONT COLOR=DARKBLUE><B>click</B></FONT></A>";
    const std::string text = header + plainLine("PART 1 - GENERAL") + plainLine("") +
                             plainLine(twoColumns("1.1 MATERIALS", ".1   Concrete to CSA A23.1 <script>x</script>.")) +
                             plainLine("") + codeLine(1, ".2   " + forged) + plainLine("") +
                             codeLine(1, ".3   Plain <U>markup</U> & \"quotes\" [______] done.");
    Catalogue catalogue;
    Preview preview(text, &catalogue);
    const std::string page = preview.page();

    // Read as unsigned char, because a plain char may be signed and a byte above 127 would then be
    // negative and pass the check.
    for (unsigned char c : page)
        ASSERT_LT(c, 128u) << "the page is pure ASCII";
    ParsedPage parsed(page);
    ASSERT_TRUE(parsed.ok());
    EXPECT_TRUE(parsed.elements("script").empty());
    for (xmlNode* u : parsed.elements("u"))
        EXPECT_EQ(ParsedPage::textOf(u), "SECTION") << "only the header's own underline";

    const auto anchors = parsed.elements("a");
    // Only the reference to CSA A23.1 may become a link; a second anchor would be the typed one.
    ASSERT_EQ(anchors.size(), 1u);
    // Built from the catalogue's answer: edition 2019, revision R2024 in brackets, then the title.
    // The quote and the script tag come back unchanged, which shows that they were escaped in the
    // attribute.
    EXPECT_EQ(ParsedPage::attribute(anchors[0], "title"),
              "Rev 2019 (R2024) - Concrete \"><script>alert(1)</script> materials");
    EXPECT_EQ(ParsedPage::attribute(anchors[0], "href"),
              "https://store.test/cgi-bin/joint.cgi/halvo/cgi-bin/detail?product_id=4001");
    EXPECT_EQ(ParsedPage::textOf(anchors[0]), "CSA A23.1");

    const std::string body = parsed.bodyText();
    EXPECT_NE(body.find(forged), std::string::npos) << "the forged anchor shows as its text";
    EXPECT_NE(body.find("<script>x</script>"), std::string::npos);
    EXPECT_NE(body.find("Plain <U>markup</U> & \"quotes\" [______] done."), std::string::npos);

    const auto metas = parsed.elements("meta");
    ASSERT_EQ(metas.size(), 1u);
    EXPECT_EQ(ParsedPage::attribute(metas[0], "content"), "text/html; charset=utf-8");
}

// Three standards on one line make it thousands of characters long once
// each is an anchor with an escaped French title: the whole line shows,
// with every anchor whole.
TEST(HTMLExport, LinesWithManyAnchorsAreNotCut) {
    class LongTitles : public StandardsCatalogue {
    public:
        // Answers every designation with the same long title and number, so all three references
        // become links. The revision is left alone, and the expected title then has no brackets
        // after the edition.
        long lookupStandard(StandardLookup& found, int, std::string_view) override {
            found.title.clear();
            // Eight copies make the title long. The string literal is split after the last
            // accented letter because a hex escape takes in all hex digits that follow, and the
            // "c" of "cution" is one.
            for (int i = 0; i < 8; ++i)
                found.title += "B\xC3\xA9ton : constituants et ex\xC3\xA9" "cution des travaux ";
            found.edition = "2019";
            return 4001;
        }
    } catalogue;
    const std::string text = header + plainLine("PART 1 - GENERAL") + plainLine("") +
                             codeLine(1, ".1   Use CSA A23.1, CSA A23.2 and CSA A23.3 as shown.");
    Preview preview(text, &catalogue);
    ParsedPage parsed(preview.page());
    ASSERT_TRUE(parsed.ok());
    const auto anchors = parsed.elements("a");
    ASSERT_EQ(anchors.size(), 3u) << preview.page();
    const char* shown[] = {"CSA A23.1", "CSA A23.2", "CSA A23.3"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(ParsedPage::textOf(anchors[i]), shown[i]);
        const std::string title = ParsedPage::attribute(anchors[i], "title");
        EXPECT_TRUE(title.starts_with("Rev 2019 - B\xC3\xA9ton")) << title;
        std::size_t repeats = 0;
        // The word occurs once in each copy, so eight finds prove that the title was not cut
        // anywhere, its end included.
        for (std::size_t at = title.find("travaux"); at != std::string::npos; at = title.find("travaux", at + 1))
            ++repeats;
        EXPECT_EQ(repeats, 8u) << "the whole title";
    }
    const std::string body = parsed.bodyText();
    EXPECT_EQ(body.find("<A"), std::string::npos) << "no anchor shows as text";
    EXPECT_NE(body.find("Use CSA A23.1, CSA A23.2 and CSA A23.3 as shown."), std::string::npos) << body;
}

TEST(HTMLExport, TwoColumnPageOutline) {
    const std::string text = header + plainLine("PART 1 - GENERAL") + plainLine("") +
                             plainLine(twoColumns("1.1 SUMMARY", ".1   Section includes forms.")) +
                             codeLine(2, ".1   Sub paragraph.");
    Preview preview(text, nullptr);
    const std::vector<std::string> lines(preview.html->output()->lines.begin(), preview.html->output()->lines.end());
    // Guards the fixed indexes below.
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], "<HTML><HEAD><META http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">");
    EXPECT_EQ(lines[1], "<TITLE>\n</TITLE></HEAD><BODY><PRE style=\"font-family: Courier New; font-size: 8pt\">");
    EXPECT_EQ(lines[2], "<U>SECTION</U> 03300 - CAST-IN-PLACE CONCRETE");
    EXPECT_EQ(lines.back(), "</BODY></HTML>");

    ParsedPage parsed(preview.page());
    ASSERT_TRUE(parsed.ok());
    // The header's underline, the left column with PART and the title, the right column with the paragraphs.
    EXPECT_EQ(parsed.elements("u").size(), 1u);
    const auto cells = parsed.elements("td");
    std::vector<std::string> leftCells;
    // Width 170 is the mark of the left column, the same value that the table test further down
    // expects in its cell tag.
    for (xmlNode* cell : cells)
        if (ParsedPage::attribute(cell, "width") == "170")
            leftCells.push_back(ParsedPage::textOf(cell));
    ASSERT_FALSE(leftCells.empty());
    EXPECT_NE(preview.page().find("&nbsp;&nbsp;&nbsp;&nbsp;\n"), std::string::npos) << "level 2 is indented";
    const std::string body = parsed.bodyText();
    EXPECT_NE(body.find("PART 1 - GENERAL"), std::string::npos);
    EXPECT_NE(body.find("1.1"), std::string::npos);
    EXPECT_NE(body.find("Section includes forms."), std::string::npos);
    EXPECT_NE(body.find("Sub paragraph."), std::string::npos);
    // The table is closed again at the end of the document, and the state is back at -1.
    EXPECT_EQ(preview.html->tableMachineState(), -1);
}

TEST(HTMLExport, RevisionMarks) {
    // The two texts differ only in paragraph .2. The comparison must therefore give exactly one
    // struck and one added passage, and the equal paragraphs around them stay unmarked.
    const std::string oldText = header + plainLine("PART 1 - GENERAL") + plainLine("") +
                                codeLine(1, ".1   Kept paragraph.") + plainLine("") +
                                codeLine(1, ".2   Removed paragraph.") + plainLine("") +
                                codeLine(1, ".3   Last paragraph.");
    const std::string newText = header + plainLine("PART 1 - GENERAL") + plainLine("") +
                                codeLine(1, ".1   Kept paragraph.") + plainLine("") +
                                codeLine(1, ".2   Added paragraph.") + plainLine("") +
                                codeLine(1, ".3   Last paragraph.");
    DocExportMeta old(0);
    old.setBuffer(oldText);
    ASSERT_EQ(old.parseSection(false), 1);
    // The newer text is the one exported; the older one serves only for comparison. It is declared
    // before the preview and so outlives it.
    Preview preview(newText, nullptr, &old);
    ParsedPage parsed(preview.page());
    ASSERT_TRUE(parsed.ok());
    const auto struck = parsed.elements("strike");
    ASSERT_EQ(struck.size(), 1u);
    EXPECT_NE(ParsedPage::textOf(struck[0]).find("Removed paragraph."), std::string::npos);
    const auto added = parsed.elements("em");
    ASSERT_EQ(added.size(), 1u);
    EXPECT_NE(ParsedPage::textOf(added[0]).find("Added paragraph."), std::string::npos);
}

TEST(HTMLExport, CharacterTable) {
    MyMetaList list(0);
    HTMLExport html(list);
    // A code comes out as itself, as an entity or as a small piece of markup, such as the red
    // bracket. A tab becomes one blank. 176 and 255, the two bytes the exporter uses for kept
    // blanks, both become a non-breaking space.
    const std::map<unsigned char, std::string> expected = {
        {9, " "},          {'A', "A"},           {'"', "&quot;"},        {'\'', "'"},
        {'<', "&lt;"},     {'&', "&amp;"},       {'[', "<FONT COLOR=RED>[</FONT>"},
        {130, "&eacute;"}, {164, "<sub>6</sub>"}, {174, "&laquo"},     {176, "&nbsp;"},
        {255, "&nbsp;"},   {246, "&divide"},     {253, "<sup>2</sup>"}, {201, "&#201;"},
        {158, "&#382;"},   {179, "&#179;"}};
    for (const auto& [code, text] : expected) {
        // Cast to int so that a failure names the code as a number and not as a possibly
        // unprintable character.
        SCOPED_TRACE(static_cast<int>(code));
        EXPECT_EQ(html.characterText(code), text);
    }
}

TEST(HTMLExport, AttributeChangesAndTheBoundedStack) {
    MyMetaList list(0);
    HTMLExport html(list);
    std::string out;
    // 3 is bold (1) and underline (2) together, so both tags open. The return value is the new
    // state, which the caller passes in at the next change.
    EXPECT_EQ(html.attributeChange(out, 0, 3, false), 3);
    EXPECT_EQ(out, "<U><B>");
    out.clear();
    EXPECT_EQ(html.attributeChange(out, 3, 0, false), 0);
    EXPECT_EQ(out, "</U></B>");

    // Far deeper nesting than the stack holds neither overruns it nor loses balance.
    out.clear();
    // Forty groups are opened with states 0 to 3 in turn and then closed again. The output is not
    // cleared afterwards, so the final "<B>" also shows that these eighty calls wrote nothing.
    for (int i = 0; i < 40; ++i)
        html.openGroup(out, i % 4, -26);
    for (int i = 0; i < 40; ++i)
        html.closeGroup(out, 255);
    html.openGroup(out, 1, -26);
    // Closing returns 1, the state given when the group was opened. The current state is passed as
    // 0, so bold has to be turned on again and "<B>" is written.
    EXPECT_EQ(html.closeGroup(out, 0), 1);
    EXPECT_EQ(out, "<B>");
}

TEST(HTMLExport, TableMachineWithoutBody) {
    MyMetaList list(0);
    HTMLExport html(list);
    // No driver runs here, so the output list has to be made by hand before anything is written.
    html.makeOutput();
    // Asks for the right cell when no table is open yet. The machine must first write the table,
    // the row and an empty left cell, or the text would land in the wrong column. endDocument then
    // closes cell, row and table in that order before the body.
    html.tableCell(2);
    html.endDocument();
    const std::vector<std::string> lines(html.output()->lines.begin(), html.output()->lines.end());
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[2], "    <td width=170 valign=top></td>");
    EXPECT_EQ(lines[4], "    </td>");
    EXPECT_EQ(lines[5], "  </tr>");
    EXPECT_EQ(lines[6], "</table>");
    EXPECT_EQ(lines[7], "</BODY></HTML>");
}

TEST(HTMLExport, SingleColumnPageIsOneCell) {
    const std::string text = plainLine("SECTION 03300") + plainLine("") + plainLine("PART 2 - PRODUCTS") +
                             plainLine("") + plainLine("2.1 MATERIALS") + plainLine("") +
                             codeLine(1, ".1   Cement.") + codeLine(2, "Type GU.");
    // Layout 1 has one column, so heading, title and paragraphs share one table cell and no new
    // cell may be opened between them.
    Preview preview(text, nullptr, nullptr, 1);
    ParsedPage parsed(preview.page());
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed.elements("table").size(), 1u);
    ASSERT_EQ(parsed.elements("td").size(), 1u);
    const std::string cell = ParsedPage::textOf(parsed.elements("td")[0]);
    for (const char* piece : {"PART 2 - PRODUCTS", "2.1 MATERIALS", "Cement.", "Type GU."})
        EXPECT_NE(cell.find(piece), std::string::npos) << piece;
}
