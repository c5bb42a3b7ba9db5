// SPDX-License-Identifier: GPL-3.0-or-later
// Seeds for master_fuzz: every element of the tag-name table placed in every
// parent it may stand in (and in some it may not), once bare with a word of
// text and once with the attributes the reader looks at and a language
// variant inside. Not built by the test suite: see build.sh.
//   master_seeds FOLDER [DICT]   writes FOLDER/<parent>-<element>-<form>.sgm,
//                                and a libFuzzer dictionary of the tags and
//                                attributes to DICT
#include "sgml/TagNames.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

using orvalin::sgml::kTagNames;

namespace {

// The parents, each a master with "@" where the element goes.
struct Parent {
    // First part of each seed's file name, so it must differ from parent to parent, or one
    // parent's seeds would overwrite another's.
    const char* name;
    std::string master;
};

// Must stay above kSect, which copies it: constants of one file are built in the order they are
// defined.
const std::string kHeader = "<header><no>01 33 00</no><title><eng>Title</eng><fr>Titre</fr></title></header>";
// Leaves sect open; whoever uses it adds the content and the closing tag.
const std::string kSect = "<sect id=S013300>" + kHeader;
// Leaves para open after its title, so that a text, table or subpara can follow; the user writes
// the closing tag.
const std::string kArticle = "<para><title><eng>Summary</eng></title>";

std::string inSection(const std::string& body) {
    return "<krv>" + kSect + "<sectcon><aprvldt>2007-04-02</aprvldt>" + body + "</sectcon></sect></krv>";
}

// Covers the general part only; the products and execution parents call inSection with their own
// part element.
std::string inPart(const std::string& body) {
    return inSection("<general>" + body + "</general>");
}

// Puts the body in the English and the French variant, with a word on each side, so that an inline
// element stands in running text.
std::string inText(const std::string& body) {
    return inPart(kArticle + "<text><eng>Before " + body + " after.</eng><fr>Avant " + body +
                  " apr&egrave;s.</fr></text></para>");
}

// Writes only the table and its title, so the group has to bring its own tgroup tags.
std::string inTable(const std::string& group) {
    return inPart(kArticle + "<table><tblttl><eng>Table</eng></tblttl>" + group + "</table></para>");
}

// Each master is otherwise complete, so the element lands beside content the parent already has;
// in "row", for example, it follows a whole entry. Every master needs its '@': main() replaces at
// the position found, and std::string::replace throws when that position is npos.
const std::vector<Parent>& parents() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::vector<Parent> list = {
        {"top", "@"},
        {"krv", "<krv>@</krv>"},
        {"sect", "<krv>" + kSect + "@<sectcon><general>" + kArticle +
                     "<text><eng>Body.</eng></text></para></general></sectcon></sect></krv>"},
        {"header", "<krv><sect id=S1><header><no>01 33 00</no>@<title><eng>T</eng></title></header>"
                   "<sectcon></sectcon></sect></krv>"},
        {"title", "<krv><sect id=S1><header><no>01 33 00</no><title><eng>T</eng>@</title></header>"
                  "<sectcon></sectcon></sect></krv>"},
        {"sectcon", inSection("@")},
        {"general", inPart("@")},
        {"products", inSection("<products>@</products>")},
        {"execution", inSection("<execution>@</execution>")},
        {"para", inPart(kArticle + "@<text><eng>Body.</eng></text></para>")},
        {"subpara", inPart(kArticle + "<subpara>@<text><eng>Item.</eng></text></subpara></para>")},
        {"specnote", inSection("<specnote>@<text><eng>Note.</eng></text></specnote>")},
        {"infosht", inSection("<infosht>@</infosht>")},
        {"partnote", inPart("<sndesc>@</sndesc>")},
        {"text", inPart(kArticle + "<text>@</text></para>")},
        {"eng", inText("@")},
        {"options", inText("<options><p>one</p>@</options>")},
        {"action", inText("<action><sectref rid=S1>01 11 00</sectref>@</action> - <action>Title</action>")},
        {"standref", inText("<standref idref=CSA>@CSA A23.1-04</standref>")},
        {"sectref", inText("<sectref rid=S033000>@03 30 00</sectref>")},
        {"frac", inText("<frac><nu>1</nu>@<de>2</de></frac>")},
        {"sup", inText("m<sup>@2</sup>")},
        {"OL", inText("<OL><LI>@</LI><LI>two</LI></OL>")},
        {"UOL", inText("<UOL><LI>one<UOL><LI>@</LI></UOL></LI></UOL>")},
        {"DL", inText("<DL><DT>Term</DT>@<DD>Description.</DD></DL>")},
        {"REFLIST", inText("<REFLIST><REFHEAD>Head</REFHEAD>@<REFREF>R</REFREF><REFTIT>T</REFTIT></REFLIST>")},
        {"REVLIST", inText("<REVLIST><REVTTL>Revisions</REVTTL><REVH>1</REVH>@<REVI>Item</REVI></REVLIST>")},
        {"table", inTable("@<tgroup cols=2><tbody><row><entry><eng>a</eng></entry></row></tbody></tgroup>")},
        {"tgroup", inTable("<tgroup cols=2><colspec colname=c1 colwidth=2*>@<tbody><row><entry><eng>a</eng>"
                           "</entry></row></tbody></tgroup>")},
        {"thead", inTable("<tgroup cols=2><thead>@<row><entry><eng>h</eng></entry></row></thead><tbody><row>"
                          "<entry><eng>a</eng></entry></row></tbody></tgroup>")},
        {"row", inTable("<tgroup cols=2><tbody><row><entry><eng>a</eng></entry>@</row></tbody></tgroup>")},
        {"entry", inTable("<tgroup cols=2><tbody><row><entry>@</entry><entry><fr>b</fr></entry></row></tbody>"
                          "</tgroup>")},
        {"front", "<krv><front>@</front>" + kSect + "<sectcon></sectcon></sect></krv>"},
        {"div", "<krv><div id=D1>@" + kSect + "<sectcon></sectcon></sect></div></krv>"},
        {"minispec", "<krv><minispec id=M013300><header><no>01 33 00</no></header>@<sectcon><general>" +
                         kArticle + "<text><eng>Body.</eng></text></para></general></sectcon></minispec></krv>"},
        {"bm", "<krv>" + kSect + "<sectcon></sectcon></sect><bm>@</bm></krv>"},
    };
    return list;
}

// An element written bare (a word of text) or with the attributes the
// reader and the tables decode and a language variant inside.
std::string element(std::string_view name, bool full) {
    // The name must not be empty, since front() is read from it next.
    const std::string n(name);
    // Names starting with '!' are markup declarations, which take no end tag. They return before
    // full is looked at, so their bare and full seeds have the same content.
    if (n.front() == '!')
        return n == "!entity" ? "<!ENTITY e SYSTEM \"missing.sgm\">&e;" : "<!DOCTYPE krv [ <!ENTITY x SYSTEM x.sgm> ]>";
    if (!full)
        return "<" + n + ">word</" + n + ">";
    // The same attributes go on every element, whether or not they suit it, with most values
    // unquoted and colwidth quoted, so that both spellings occur.
    return "<" + n +
           " id=X1 PRIVPUB=private idref=CSA rid=S1 cols=3 colname=c1 spanname=s1 namest=c1 nameend=c2"
           " colwidth=\"2*\" valign=bottom align=center TBLWIDTH=FULL>"
           "<eng>English CSA A23.1-04</eng><fr>Fran&ccedil;ais</fr></" +
           n + ">";
}

// For example, parent "krv", id 7, name "!entity" and full false give "krv-007-_entity-bare.sgm".
// The id keeps two names apart that become equal once their '!' or '.' is replaced.
std::string fileName(std::string_view parent, int id, std::string_view name, bool full) {
    std::string safe;
    for (char c : name)
        safe += (c == '!' || c == '.') ? '_' : c;
    char number[8];
    // Padding to three digits makes a parent's files sort in table order for ids up to 999.
    std::snprintf(number, sizeof number, "%03d", id);
    return std::string(parent) + "-" + number + "-" + safe + (full ? "-full" : "-bare") + ".sgm";
}

}  // namespace

// The tags of every element and the words the reader acts on, as libFuzzer
// dictionary entries.
void writeDictionary(const char* path) {
    std::ofstream dict(path, std::ios::binary);
    // Writes one quoted entry per line, escaped as libFuzzer reads it; the text is passed
    // unescaped.
    auto entry = [&](std::string_view text) {
        dict << '"';
        for (char c : text) {
            // Plain char may be signed: a byte such as 0xE9 would then be negative, and %02X would
            // print it as FFFFFFE9 and be cut by the buffer.
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || byte >= 0x7F) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", byte);
                dict << hex;
            } else {
                // A quote would end the entry early and a backslash would start an escape, so both
                // get a backslash in front: colwidth="2*" is written as colwidth=\"2*\".
                dict << (c == '"' || c == '\\' ? "\\" : "") << c;
            }
        }
        dict << "\"\n";
    };
    // Start and end tags are separate entries, so the fuzzer can insert one without the other.
    for (std::string_view name : kTagNames) {
        entry("<" + std::string(name) + ">");
        entry("</" + std::string(name) + ">");
    }
    // The leading blank lets an attribute be inserted straight after a tag name or another
    // attribute. The final newline goes through the hexadecimal branch and is written as \x0A.
    for (const char* word : {" PRIVPUB=private", " PRIVPUB=public", " idref=CSA", " idref=ASTM", " rid=S1",
                             " cols=3", " colname=c1", " spanname=s1", " namest=c1", " nameend=c2",
                             " colwidth=\"2*\"", " colwidth=72pt", " valign=bottom", " TBLWIDTH=FULL", "<!--",
                             "-->", "&eacute;", "&nbsp;", "&e;", "CSA A23.1-04", "ASTM C150-07", "CAN/CSA-A23.1",
                             "01 33 00", "2007-04-02", "\n"})
        entry(word);
}

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s FOLDER [DICT]\n", argv[0]);
        return 2;
    }
    // The dictionary depends on the tag names and the word list only, not on the seeds.
    if (argc == 3)
        writeDictionary(argv[2]);
    const std::filesystem::path folder(argv[1]);
    // An existing folder is accepted: seeds of the same name are overwritten and other files in it
    // stay.
    std::filesystem::create_directories(folder);
    int written = 0;
    for (const Parent& parent : parents()) {
        // Found once per parent; it holds for every element because each seed starts from a fresh
        // copy of the master.
        const size_t at = parent.master.find('@');
        // The index is also the number in the file name, so a change in the order of kTagNames
        // renames seeds, and those of an earlier run remain beside them.
        for (int id = 0; id < static_cast<int>(kTagNames.size()); ++id) {
            // With the 36 parents listed above, each tag name adds 36 * 2 = 72 files.
            for (bool full : {false, true}) {
                std::string master = parent.master;
                master.replace(at, 1, element(kTagNames[static_cast<size_t>(id)], full));
                // The stream is a temporary, so the file is flushed and closed at the end of this
                // statement, before the next one is opened.
                std::ofstream(folder / fileName(parent.name, id, kTagNames[static_cast<size_t>(id)], full),
                              std::ios::binary)
                    << master;
                ++written;
            }
        }
    }
    std::printf("%d seeds in %s\n", written, folder.c_str());
    return 0;
}
