#pragma once
// Helpers of the structured-reader tests: reading a text's tags, a recording
// line writer, and a small designation finder that knows one organisation.

#include <cstring>
#include <string>
#include <vector>

#include "sgml/LayoutEngine.h"
#include "sgml/SGMLParser.h"
#include "sgml/TagNames.h"
#include "tests/support/TestFolder.h"

namespace orvalin::sgml::testing {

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

inline int recordingWriter(int code, unsigned char* cells, int start, int count, int flag) {
    if (code >= 'n')
        return code == 'r' ? 1 : 0;
    WrittenLine line;
    line.start = start;
    line.count = count;
    line.flag = flag;
    for (int i = 0; i < count; ++i) {
        line.chars += static_cast<char>(cells[2 * (start + i)]);
        line.attrs += static_cast<char>(cells[2 * (start + i) + 1]);
    }
    recordedLines().push_back(line);
    return 1;
}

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
// runs to the next blank, '<' or line end; a final '.' is not part of it).
class CsaFinder : public DesignationFinder {
public:
    const char* findAcronym(const char* text, const char* limit, const char* end, const char* lineStart,
                            char* delimiter) const override {
        for (const char* p = text; p + 3 <= limit; ++p) {
            if (std::strncmp(p, "CSA", 3) != 0)
                continue;
            if (p == lineStart) {
                *delimiter = 0;
                return p;
            }
            if (p > lineStart && std::strchr(" >)(;:,\xB0", p[-1]) && p[-1] != 0) {
                *delimiter = p[-1];
                return p;
            }
        }
        return end + 1;
    }
    int matchPrefix(int* code, const char* text) const override {
        if (std::strncmp(text, "CSA ", 4) != 0 || !(text[4] >= 'A' && text[4] <= 'Z'))
            return 0;
        *code = 0 | (3 << 6) | (1 << 8);
        return 1;
    }
    int matchBody(int, const char* text, const char* end) const override {
        const char* p = text + 4;
        while (p <= end && *p != ' ' && *p != '<' && *p != '\n' && *p != ')' && *p != ',')
            ++p;
        return static_cast<int>(p - text);
    }
    void trimEnd(const char* text, int* length) const override {
        if (*length > 0 && (text[*length - 1] == '.' || text[*length - 1] == '-'))
            --*length;
    }
    int normalize(char* out, const char* designation, int length, int) const override {
        if (length < 1 || length > 84)
            return -1;
        std::memcpy(out, designation, static_cast<size_t>(length));
        out[length] = '\0';
        for (int i = 0; i < length; ++i)
            if (out[i] == ' ')
                out[i] = '\xB0';
        return 5;
    }
};

}  // namespace orvalin::sgml::testing
