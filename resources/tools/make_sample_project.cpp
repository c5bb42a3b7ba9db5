// SPDX-License-Identifier: GPL-3.0-or-later
// Builds the sample project that the program ships, through the project
// store itself, from the line-format texts in resources/sample.
//
//   make_sample_project <sections.txt> <language en|fr> <title> <output.spp>
//
// sections.txt names one section a line (language, six-digit number, title,
// file of its text, TAB-separated; '#' starts a comment). A text file holds
// one line a text line: its tab column, a TAB, then the text in UTF-8, which
// is written in the OEM code page and folded into lines of at most 66
// characters, the folded part one tab column further in. Each section gets
// the running header real sections carry, on the standard layout's columns:
// the project name and the section title on the left; the section number,
// the page and the date in the right column.

#include "store/projectfile/KRVPIO.h"
#include "sectiontext/headers/HdrLayout.h"
#include "sectiontext/lineformat/ANSI_OEM_Cnvrt.h"
#include "store/projectfile/SectionDirectory.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace orvalin::store;

constexpr size_t kFoldAt = 66;

// UTF-8 text as ANSI (Latin-1) bytes, then in the OEM code page of section
// text; the few letters Latin-1 lacks are spelled out.
std::string toOem(const std::string& utf8) {
    std::string ansi;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            ansi += static_cast<char>(c == '\t' ? ' ' : c);
            ++i;
            continue;
        }
        const int n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        char32_t cp = c & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
        for (int k = 1; k < n && i + k < utf8.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += n;
        if (cp == U'œ')
            ansi += "oe";
        else if (cp == U'Œ')
            ansi += "OE";
        else if (cp == U'’')
            ansi += '\'';
        else
            ansi += cp < 0x100 ? static_cast<char>(cp) : '?';
    }
    static const orvalin::text::ANSI_OEM_Cnvrt convert;
    return convert.toOem(ansi);
}

// One text line as line-format lines: code byte, text, CR LF.
void appendLine(std::string& out, int code, std::string text) {
    while (true) {
        std::string head = text;
        std::string rest;
        if (text.size() > kFoldAt) {
            size_t cut = text.rfind(' ', kFoldAt);
            if (cut == std::string::npos || cut == 0)
                cut = kFoldAt;
            head = text.substr(0, cut);
            rest = text.substr(cut + 1);
        }
        out += static_cast<char>(code);
        out += head;
        out += "\r\n";
        if (rest.empty())
            return;
        text = rest;
        code = code < 11 ? code + 1 : code;
    }
}

bool readText(const std::string& path, std::string& body) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t tab = line.find('\t');
        int code = 0;
        if (tab != std::string::npos) {
            code = std::atoi(line.substr(0, tab).c_str());
            line = line.substr(tab + 1);
        }
        appendLine(body, code < 0 || code > 11 ? 0 : code, toOem(line));
    }
    return true;
}

constexpr const char* kHeaderDate = "2026-01-15";
constexpr int kLinesPerPage = 55;

// Words of text in lines of at most width characters (a longer word is cut).
std::vector<std::string> wrapWords(const std::string& text, size_t width) {
    std::vector<std::string> lines;
    std::stringstream words(text);
    std::string line;
    for (std::string word; words >> word;) {
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        if (!line.empty())
            line += ' ';
        line += word.substr(0, width);
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// The section's running header (OEM texts) and the empty line that ends it.
std::string runningHeader(const std::string& project, const std::string& title, const std::string& number) {
    using namespace orvalin::text;
    HdrLayout layout;
    setHdrLayoutDefaults(layout);
    const auto width = [&](int item) { return size_t(layout.item(item)->lastCol - layout.item(item)->firstCol + 1); };
    const std::vector<std::string> left = wrapWords(project, width(kHdrItemP));
    const std::vector<std::string> middle = wrapWords(title, width(kHdrItemS));
    const std::string shown = number.substr(0, 2) + " " + number.substr(2, 2) + " " + number.substr(4, 2);
    const std::vector<std::pair<int, std::string>> right = {
        {kHdrItemSN, "Section " + shown}, {kHdrItemPg, "Page 1"}, {kHdrItemDt, kHeaderDate}};
    const size_t rows = std::max({right.size(), left.size(), middle.size()});
    std::string out;
    for (size_t r = 0; r < rows; ++r) {
        std::string line;
        const auto put = [&](int item, const std::string& text) {
            if (text.empty())
                return;
            line.resize(size_t(layout.item(item)->firstCol - 1), ' ');
            line += text;
        };
        put(kHdrItemP, r < left.size() ? left[r] : "");
        put(kHdrItemS, r < middle.size() ? middle[r] : "");
        if (r < right.size())
            put(right[r].first, right[r].second);
        out += '\0' + line + "\r\n";
    }
    return out + '\0' + "\r\n";
}

std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream s(line);
    std::string field;
    while (std::getline(s, field, '\t'))
        out.push_back(field);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s sections.txt en|fr title output.spp\n", argv[0]);
        return 2;
    }
    const std::string index = argv[1];
    const std::string language = argv[2];
    const std::string folder = index.substr(0, index.find_last_of('/') + 1);
    const bool french = language == "fr";
    const std::string output = argv[4];
    std::remove(output.c_str());

    KRVPIO io;
    int slot = 0;
    if (int rc = io.createProject(3, &slot, french, 1, false, &output, true); rc != 0) {
        std::fprintf(stderr, "cannot create %s: %d\n", output.c_str(), rc);
        return 1;
    }
    io.slot(slot).header->setTitle(toOem(argv[3]));
    io.slot(slot).headerDirty = 1;

    std::ifstream in(index);
    std::string line;
    int added = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const std::vector<std::string> f = split(line);
        if (f.size() != 4 || f[0] != language)
            continue;
        std::string body = runningHeader(toOem(argv[3]), toOem(f[2]), f[1]);
        if (!readText(folder + f[3], body)) {
            std::fprintf(stderr, "cannot read %s\n", (folder + f[3]).c_str());
            return 1;
        }
        SectionDescriptor d;
        d.role = kRoleSection;
        d.type = 0;
        d.state = 3;
        d.number = makeField(f[1], 7);
        d.title = makeField(toOem(f[2]), 80);
        // What the header says, as the list shows it.
        d.headerNumber = makeField(f[1].substr(0, 2) + " " + f[1].substr(2, 2) + " " + f[1].substr(4, 2), 48);
        d.headerDate = makeField(kHeaderDate, 16);
        const auto lines = static_cast<int>(std::count(body.begin(), body.end(), '\n'));
        d.pageCount = static_cast<uint8_t>(1 + (lines - 1) / kLinesPerPage);
        d.date = makeField("2026/01/15", 11);
        d.time = makeField("09:00:00", 9);
        d.optionSet = 0x01;
        d.optionValue = french ? 1 : 0;
        uint16_t code = 0;
        const std::string part1 = f[3];
        if (int rc = io.addSectionBuffer(slot, d, &part1, &code, body, true, nullptr); rc != 0) {
            std::fprintf(stderr, "cannot add %s: %d\n", f[1].c_str(), rc);
            return 1;
        }
        ++added;
    }
    if (added == 0) {
        std::fprintf(stderr, "no %s sections in %s\n", language.c_str(), index.c_str());
        return 1;
    }
    if (int rc = io.commit(slot); rc != 0) {
        std::fprintf(stderr, "cannot commit %s: %d\n", output.c_str(), rc);
        return 1;
    }
    io.slot(slot).temporary = 0;
    return io.closeProject(slot) == 0 ? 0 : 1;
}
