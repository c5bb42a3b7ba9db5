#pragma once
// Section bodies made from a seed: PART headings, article titles over one or
// more lines, numbered paragraphs at several levels (with and without code
// bytes), continuation lines, specifier's notes, unnumbered lines, plain
// text runs and directives, blank lines, and in all of them section-number
// references and standard designations in their usual forms, some broken
// over two lines. The same seed always gives the same text. Tests use them
// where one reading of section text must agree with another.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace orvalin::text::testing {

// A small deterministic generator (no dependence on the library's engines).
class VariedRandom {
public:
    explicit VariedRandom(uint32_t seed) : state_(seed * 2654435761u + 12345u) {}
    uint32_t next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }
    // 0 to n - 1.
    int below(int n) { return n <= 0 ? 0 : int(next() % uint32_t(n)); }
    template <class T>
    const T& pick(const std::vector<T>& from) {
        return from[size_t(below(int(from.size())))];
    }

private:
    uint32_t state_;
};

// A line of section text: code byte, text, CR LF.
inline std::string variedLine(int code, const std::string& text) {
    return std::string(1, static_cast<char>(code)) + text + "\r\n";
}

// Margin text in columns 1 to 21 and the body from column 22.
inline std::string variedTwoColumns(const std::string& margin, const std::string& body) {
    std::string line = margin;
    line.resize(21, ' ');
    return line + body;
}

// The body of a section (after its header and the blank line that ends it),
// citing numbers from `cited`.
inline std::string variedBody(uint32_t seed, const std::vector<std::string>& cited) {
    VariedRandom r(seed);
    const std::vector<std::string> titles = {"Submittal Procedures", "Quality Control", "Cast-in-Place Concrete",
                                             "Structural Steel", "Painting", "B\x82ton arm\x82",
                                             "Temporary Facilities"};
    const std::vector<std::string> standards = {
        "CSA A23.1-04",   "CSA A23.2-14",        "ASTM C33",          "ASTM C33/C33M-18", "CAN/CSA-S16-14",
        "CSA S16-14 (R2019)", "ASTM A615/A615M-16", "CAN/ULC-S102-10", "ULC S702",        "CSA A23.1-14",
        "ANSI/ASHRAE 90.1-2010", "CGSB 1-GP-71",   "ASTM C150"};
    const auto number = [&]() -> std::string {
        const std::string& n = r.pick(cited);
        // Six-digit numbers are also cited with their blanks.
        if (n.size() == 6 && r.below(2))
            return n.substr(0, 2) + " " + n.substr(2, 2) + " " + n.substr(4);
        return n;
    };
    // One paragraph's words: references, standards and plain words.
    const auto words = [&]() -> std::string {
        switch (r.below(12)) {
        case 0: return "Refer to Section " + number() + " - " + r.pick(titles) + ".";
        case 1: return "Coordinate with [Section " + number() + "] - " + r.pick(titles) + ".";
        case 2: return "See [" + number() + "] " + r.pick(titles) + " and Section " + number() + ".";
        case 3: return "Conform to " + r.pick(standards) + " and " + r.pick(standards) + ".";
        case 4: return "Do work to " + r.pick(standards) + ", as shown, 25 mm thick.";
        case 5: return "Work of Section " + number() + ".";
        case 6: return "Test to " + r.pick(standards) + "; refer to [Section " + number() + " " + r.pick(titles) + "].";
        case 7: return "Drawing 01330 shows the " + r.pick(titles) + " at 45\xF8.";
        case 8: return "Submit under Section " + number() + " - " + r.pick(titles) + " to " + r.pick(standards) + ".";
        case 9: return "Plain words only.";
        case 10: return "Refer to Section " + number() + " [" + number() + "] - " + r.pick(titles) + ".";
        default: return "Provide " + r.pick(standards) + " materials.";
        }
    };
    std::string t;
    const int parts = 1 + r.below(3);
    for (int part = 1; part <= parts; ++part) {
        t += variedLine(0, (r.below(6) == 0 ? "PARTIE " : "PART ") + std::to_string(part) + " - GENERAL");
        t += variedLine(0, "");
        const int articles = 1 + r.below(3);
        for (int a = 1; a <= articles; ++a) {
            const std::string article = std::to_string(part) + "." + std::to_string(a);
            const std::string title = r.pick(std::vector<std::string>{"SUMMARY", "RELATED WORK", "MATERIALS"});
            int level = 1;
            t += variedLine(0, variedTwoColumns(article + " " + title, ".1   " + words()));
            if (r.below(3) == 0)
                t += variedLine(0, variedTwoColumns("REQUIREMENTS", words()));
            const int paragraphs = r.below(6);
            for (int p = 0; p < paragraphs; ++p) {
                switch (r.below(10)) {
                case 0:  // a specifier's note
                    t += variedLine(0, std::string(21, ' ') + "SPEC NOTE: " + words());
                    break;
                case 1:  // an unnumbered line in paragraph position
                    t += variedLine(0, std::string(21, ' ') + words());
                    break;
                case 2:  // a plain text run and a directive
                    t += variedLine(0, "");
                    t += variedLine(0, "Text " + words());
                    t += variedLine(0, "$TABLE");
                    t += variedLine(0, "");
                    break;
                case 3:  // a reference broken over two lines of one paragraph
                    t += variedLine(level, "." + std::to_string(p + 2) + "   Also refer to Section");
                    t += variedLine(level, number() + " - " + r.pick(titles) + ".");
                    break;
                case 4:  // a paragraph without code, continued below
                    t += variedLine(0, std::string(21, ' ') + "." + std::to_string(p + 2) + "   " + words());
                    t += variedLine(0, std::string(26, ' ') + words());
                    break;
                case 5:
                    t += variedLine(0, "");
                    break;
                default: {
                    // Deeper or shallower, within the levels a section uses.
                    level = std::max(1, std::min(4, level + r.below(3) - 1));
                    t += variedLine(level, "." + std::to_string(p + 2) + "   " + words());
                    if (r.below(4) == 0)
                        t += variedLine(level, words());
                    break;
                }
                }
            }
            t += variedLine(0, "");
        }
    }
    return t;
}

}  // namespace orvalin::text::testing
