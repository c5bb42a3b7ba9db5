#pragma once
// Helpers of the structured-reader tests: reading a text's tags, a recording
// line writer, and a small designation finder that knows one organisation.

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include "sgml/LayoutEngine.h"
#include "sgml/NodePool.h"
#include "sgml/SGMLParser.h"
#include "sgml/TagNames.h"
#include "tests/support/TestFolder.h"

namespace orvalin::sgml::testing {

// Blocks of the calling thread's node pages that are handed out and not
// freed: what the element trees and everything else the thread keeps in the
// pools hold. A block a dropped tree fails to free stays counted here (the
// leak checker cannot see it: its page is still the pool's).
inline std::size_t poolBlocksOut() {
    const nodepool::Lists& pool = nodepool::lists;
    std::size_t out = 0;
    for (std::size_t cls = 0; cls < nodepool::kClasses; ++cls) {
        if (const nodepool::Page* page = pool.current[cls])
            out += page->live;
        for (const nodepool::Page* head : {pool.partial[cls], pool.full[cls]})
            for (const nodepool::Page* page = head; page; page = page->after)
                out += page->live;
    }
    return out;
}

struct ReadTag {
    int isStart = 0;
    int id = 0;
    std::string name;
    std::string text;  // decoded text delivered with the tag
    std::vector<std::pair<std::string, std::string>> attributes;
};

// Reads every tag of the parser's current input (set up by the caller).
inline std::vector<ReadTag> readAllTags(SGMLParser& parser) {
    std::vector<ReadTag> tags;
    int isStart = 0;
    int id = 0;
    while (parser.getNextTag(&isStart, &id)) {
        ReadTag t;
        t.isStart = isStart;
        t.id = id;
        t.name = parser.lastTagName();
        t.text = parser.pendingText();
        const auto& pairs = parser.pendingPairs();
        for (int i = 1; i <= static_cast<int>(pairs.size()); ++i) {
            std::string n;
            std::string v;
            parser.getAttribute(i, pairs, n, v);
            t.attributes.emplace_back(n, v);
        }
        tags.push_back(std::move(t));
        parser.clearPending(isStart);
        if (tags.size() > 100000)
            break;
    }
    return tags;
}

// Sets the text up as memory input and reads its tags.
inline std::vector<ReadTag> readText(SGMLParser& parser, const std::string& text) {
    parser.setInputBuffer(text.data(), static_cast<int>(text.size()));
    parser.resetParse();
    if (!parser.startBufferInput())
        return {};
    return readAllTags(parser);
}

// Sets a file up as input and reads its tags.
inline std::vector<ReadTag> readFile(SGMLParser& parser, const std::string& path) {
    parser.setInputFile(path);
    parser.resetParse();
    if (!parser.tagReader().startFileInput(1, 0))
        return {};
    return readAllTags(parser);
}

inline std::string hex(unsigned char c) {
    return std::string(1, static_cast<char>(c));
}

// One line handed to a writer.
struct WrittenLine {
    int start = 0;
    int count = 0;
    int flag = 0;
    std::string chars;   // the count characters
    std::string attrs;   // their attribute bytes
};

// The lines written through recordingWriter since the last clear.
inline std::vector<WrittenLine>& recordedLines() {
    static std::vector<WrittenLine> lines;
    return lines;
}

// Records every line written through it in recordedLines(); answers 'r'
// like the editor-text writer.
class RecordingWriter : public LineWriter {
public:
    int write(int code, const Cell* cells, int start, int count, int flag) override {
        if (code >= queryFirst)
            return code == editorTextLetter ? 1 : 0;
        WrittenLine line;
        line.start = start;
        line.count = count;
        line.flag = flag;
        for (int i = 0; i < count; ++i) {
            line.chars += static_cast<char>(cells[start + i].ch);
            line.attrs += static_cast<char>(cells[start + i].attr);
        }
        recordedLines().push_back(line);
        return 1;
    }
};

inline RecordingWriter recordingWriter;

// The recorded lines' characters, with trailing blanks and 0xB6 fillers
// dropped, as the editor-text writer drops them.
inline std::vector<std::string> recordedText() {
    std::vector<std::string> out;
    for (const WrittenLine& l : recordedLines()) {
        std::string s = l.chars;
        while (!s.empty() && (s.back() == ' ' || s.back() == '\xB6'))
            s.pop_back();
        out.push_back(s);
    }
    return out;
}

// Knows the organisation CSA and designations "CSA <number>" (the number
// runs to the next blank, '<', ')', ',' or line end; a final '.' is not part
// of it), so that tests of the reader do not depend on the full rules.
class CsaFinder : public DesignationFinder {
public:
    std::optional<Acronym> findAcronym(std::string_view buffer, size_t from, size_t limit,
                                       size_t lineStart) const override {
        for (size_t p = from; p + 3 <= limit && p + 3 <= buffer.size(); ++p) {
            if (buffer.substr(p, 3) != "CSA")
                continue;
            if (p == lineStart)
                return Acronym{p, -1};
            if (p > 0 && std::string_view(" >)(;:,\xB0").find(buffer[p - 1]) != std::string_view::npos)
                return Acronym{p, static_cast<unsigned char>(buffer[p - 1])};
        }
        return std::nullopt;
    }
    bool matchPrefix(int& code, std::string_view text) const override {
        if (text.substr(0, 4) != "CSA " || text.size() < 5 || !(text[4] >= 'A' && text[4] <= 'Z'))
            return false;
        code = 0 | (3 << 6) | (1 << 8);
        return true;
    }
    size_t matchBody(int, std::string_view text) const override {
        size_t p = 4;
        while (p < text.size() && std::string_view(" <\n),").find(text[p]) == std::string_view::npos)
            ++p;
        return std::min(p, text.size());
    }
    void trimEnd(std::string_view text, size_t& length) const override {
        if (length > 0 && (text[length - 1] == '.' || text[length - 1] == '-'))
            --length;
    }
    int normalize(std::string& out, std::string_view designation, int) const override {
        if (designation.empty() || designation.size() > 84)
            return -1;
        out = std::string(designation);
        for (char& c : out)
            if (c == ' ')
                c = '\xB0';
        return 5;
    }
};

}  // namespace orvalin::sgml::testing
