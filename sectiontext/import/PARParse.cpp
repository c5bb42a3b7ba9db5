// SPDX-License-Identifier: GPL-3.0-or-later
#include "sectiontext/import/PARParse.h"

#include <algorithm>
#include <cctype>

namespace orvalin::text {

namespace {

constexpr int kNumberCap = 1000000;  // larger numbers all read as this

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::size_t skipBlanks(std::string_view s, std::size_t i) {
    while (i < s.size() && isBlank(s[i]))
        ++i;
    return i;
}

bool startsWithNoCase(std::string_view s, std::size_t at, std::string_view word) {
    if (at > s.size() || s.size() - at < word.size())
        return false;
    for (std::size_t k = 0; k < word.size(); ++k) {
        if (std::toupper(static_cast<unsigned char>(s[at + k])) != static_cast<unsigned char>(word[k]))
            return false;
    }
    return true;
}

// A number: decimal digits not beginning with 0, ended by a blank, TAB,
// point or the end of the line.
struct Number {
    int value = 0;
    std::size_t end = 0;  // index of the character after the digits
};

std::optional<Number> readNumber(std::string_view s, std::size_t i, bool hardSpaceEnds = false) {
    if (i >= s.size() || s[i] < '1' || s[i] > '9')
        return std::nullopt;
    Number n;
    std::size_t j = i;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') {
        n.value = std::min(n.value * 10 + (s[j] - '0'), kNumberCap);
        ++j;
    }
    if (j < s.size() && !isBlank(s[j]) && s[j] != '.' && !(hardSpaceEnds && s[j] == '\xA0'))
        return std::nullopt;
    n.end = j;
    return n;
}

bool wordStart(std::string_view s, std::size_t i) { return i == 0 || isBlank(s[i - 1]); }

// ".n" with n above 0.
std::optional<Number> paragraphNumberAt(std::string_view s, std::size_t i) {
    if (i >= s.size() || s[i] != '.')
        return std::nullopt;
    return readNumber(s, i + 1);
}

constexpr std::size_t kNoteWordLength = 9;
constexpr std::size_t kColonReach = 20;

// "SPEC NOTE" or "REDACTEUR" (any case) with a ":" within 20 characters after it.
bool noteAt(std::string_view s, std::size_t i) {
    if (!startsWithNoCase(s, i, "SPEC NOTE") && !startsWithNoCase(s, i, "REDACTEUR"))
        return false;
    const std::size_t from = i + kNoteWordLength;
    const std::size_t to = std::min(s.size(), from + kColonReach);
    return s.substr(from, to - from).find(':') != std::string_view::npos;
}

bool partAt(std::string_view s) { return startsWithNoCase(s, 0, "PART ") || startsWithNoCase(s, 0, "PARTIE "); }

struct Article {
    int major = 0;
    int minor = 0;  // 0: a division-style article (a number and a blank)
    std::size_t end = 0;
};

std::optional<Article> articleAt(std::string_view s, bool division) {
    const auto major = readNumber(s, 0);
    if (!major || major->value >= 100 || major->value > (division ? 9 : 3))
        return std::nullopt;
    if (major->end < s.size() && s[major->end] == '.') {
        // Word processors often tie the title to the article number with a no-break space.
        if (const auto minor = readNumber(s, major->end + 1, true))
            return Article{major->value, minor->value, minor->end};
        return std::nullopt;
    }
    if (division && major->end < s.size() && s[major->end] == ' ')
        return Article{major->value, 0, major->end};
    return std::nullopt;
}

// Where the next paragraph begins on a line whose paragraph started before
// `from`: the next word that is a paragraph number or a note word.
std::size_t nextParagraphWord(std::string_view s, std::size_t from) {
    for (std::size_t i = from; i < s.size(); ++i) {
        if (wordStart(s, i) && (paragraphNumberAt(s, i) || noteAt(s, i)))
            return i;
    }
    return s.size();
}

// A note runs to the next note word, or to a paragraph number that follows
// a sentence's end ("." or ":").
std::size_t noteEnd(std::string_view s, std::size_t from) {
    for (std::size_t i = from; i < s.size(); ++i) {
        if (!wordStart(s, i))
            continue;
        if (noteAt(s, i))
            return i;
        if (paragraphNumberAt(s, i)) {
            std::size_t k = i;
            while (k > 0 && isBlank(s[k - 1]))
                --k;
            if (k > 0 && (s[k - 1] == '.' || s[k - 1] == ':'))
                return i;
        }
    }
    return s.size();
}

std::string trimmedRight(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && isBlank(s[n - 1]))
        --n;
    return std::string(s.substr(0, n));
}

}  // namespace

PARParse::PARParse(std::string_view text, bool divisionFlag) : text_(text), division_(divisionFlag) {}

bool PARParse::blockEndsBefore(std::string_view line) const {
    if (partAt(line)) {
        std::size_t i = line.find(' ');
        i = skipBlanks(line, i);
        const auto n = readNumber(line, i);
        return n && n->value == last_[0] + 1;
    }
    if (const auto a = articleAt(line, division_)) {
        if (a->minor == 0)
            return a->major == last_[1] + 1;
        return (a->major == last_[1] + 1 && a->minor == 1) || (a->major == last_[1] && a->minor == minor_ + 1);
    }
    return depth_ == 0 && noteAt(line, 0);
}

int PARParse::numberedDepth(int number) {
    int d = depth_;
    if (number == 1) {
        d = std::min(depth_ + 1, kDeepest);
    } else if (number == last_[static_cast<std::size_t>(depth_)] + 1) {
        d = depth_;
    } else if (depth_ >= 2) {
        d = 1;
        for (int k = depth_ - 1; k >= 2; --k) {
            if (last_[static_cast<std::size_t>(k)] == number - 1) {
                d = k;
                break;
            }
        }
    } else {
        // Out of sequence right under a heading: still a paragraph of that heading.
        d = depth_ + 1;
    }
    last_[static_cast<std::size_t>(d)] = number;
    depth_ = d;
    return d;
}

std::uint8_t PARParse::takeParagraph(std::string& text) {
    text.clear();
    std::uint8_t level = 0;
    for (;;) {
        if (haveLine_)
            break;
        if (pos_ >= text_.size())
            return kEndOfText;
        const std::size_t lf = text_.find('\n', pos_);
        std::size_t end = lf == std::string_view::npos ? text_.size() : lf;
        std::string_view raw = text_.substr(pos_, end - pos_);
        pos_ = lf == std::string_view::npos ? text_.size() : lf + 1;
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        raw.remove_prefix(std::min(raw.size(), skipBlanks(raw, 0)));
        opensBlock_ = nextOpensBlock_;
        nextOpensBlock_ = false;
        if (!raw.empty() || opensBlock_) {
            line_.assign(raw);
            lineAt_ = 0;
            haveLine_ = true;
            break;
        }
        // An empty line inside a block is passed over; the line after it opens a block.
        nextOpensBlock_ = true;
    }

    if (opensBlock_)
        std::replace(line_.begin() + static_cast<std::ptrdiff_t>(lineAt_), line_.end(), '\t', ' ');
    const std::string_view s = std::string_view(line_).substr(lineAt_);
    std::size_t end = s.size();
    bool uncertain = false;
    std::optional<Article> article;
    std::optional<Number> number;
    if (s.empty()) {
        level = static_cast<std::uint8_t>(levelOfDepth(depth_));
    } else if (opensBlock_ && partAt(s)) {
        const std::size_t i = skipBlanks(s, s.find(' '));
        const auto n = readNumber(s, i);
        last_[0] = n ? n->value : -1;
        last_[1] = last_[0] - 1;
        depth_ = 0;
        level = 0;
        if (s.size() > 28)
            end = nextParagraphWord(s, 4);
    } else if (opensBlock_ && (article = articleAt(s, division_))) {
        if (article->minor > 0)
            division_ = false;
        last_[1] = article->major;
        minor_ = article->minor;
        depth_ = 1;
        level = 0;
        end = nextParagraphWord(s, article->end);
        if (const std::size_t nbsp = s.find('\xA0'); nbsp < end)
            line_[lineAt_ + nbsp] = ' ';
    } else if ((number = paragraphNumberAt(s, 0))) {
        const int d = numberedDepth(number->value);
        level = static_cast<std::uint8_t>(levelOfDepth(d));
        uncertain = d >= 3 && number->value == last_[static_cast<std::size_t>(d - 1)];
        end = nextParagraphWord(s, number->end);
    } else if (noteAt(s, 0)) {
        level = static_cast<std::uint8_t>(std::max(levelOfDepth(depth_), 1));
        end = noteEnd(s, kNoteWordLength);
    } else {
        level = static_cast<std::uint8_t>(levelOfDepth(depth_));
    }

    text = trimmedRight(s.substr(0, end));
    const std::size_t rest = skipBlanks(s, end);
    if (rest < s.size()) {
        // The rest of the line begins the next paragraph of the same block.
        // Only the start moves: cutting the front off a long line once per
        // paragraph would cost time in the square of its length.
        lineAt_ += rest;
        opensBlock_ = false;
    } else {
        haveLine_ = false;
        line_.clear();
        lineAt_ = 0;
    }
    if (uncertain)
        level |= kUncertain;
    if (haveLine_)
        return level;

    // The last paragraph of a line ends its block when the next line begins
    // the next PART or article (or a note right under a PART heading).
    if (pos_ >= text_.size())
        return level | kBlockEnd;
    const std::size_t lf = text_.find('\n', pos_);
    std::string_view next = text_.substr(pos_, (lf == std::string_view::npos ? text_.size() : lf) - pos_);
    if (!next.empty() && next.back() == '\r')
        next.remove_suffix(1);
    next.remove_prefix(std::min(next.size(), skipBlanks(next, 0)));
    if (blockEndsBefore(next)) {
        nextOpensBlock_ = true;
        return level | kBlockEnd;
    }
    return level;
}

std::uint8_t PARParse::nextParagraph(std::string& text) { return takeParagraph(text); }

void PARParse::storeRecord(std::vector<ImportParagraph>& batch, std::uint8_t level, std::string text, int depth) {
    if (depth > top_ && top_ + 1 < static_cast<int>(uncertain_.size())) {
        uncertain_[static_cast<std::size_t>(top_ + 1)] = uncertain_[static_cast<std::size_t>(top_)];
        ++top_;
    } else if (depth < top_) {
        top_ = depth;
    }
    batch.push_back(ImportParagraph{level, std::move(text)});
}

bool PARParse::nextBatch(std::vector<ImportParagraph>& batch) {
    batch.clear();
    // Positions of uncertain paragraphs belong to the batch they were found in.
    uncertain_.fill(0);
    while (batch.size() < kBatchSize) {
        Pending p;
        if (heldBack_) {
            p = std::move(*heldBack_);
            heldBack_.reset();
        } else {
            p.level = takeParagraph(p.text);
            p.depth = depth_;
            if (p.level == kEndOfText)
                break;
        }
        const bool uncertain = (p.level & kUncertain) != 0;
        const bool blockEnd = (p.level & kBlockEnd) != 0;
        if (uncertain && batch.size() + 2 > kBatchSize) {
            heldBack_ = std::move(p);  // no room for its note: it opens the next batch
            break;
        }
        const auto level = static_cast<std::uint8_t>(p.level & ~(kUncertain | kBlockEnd));
        storeRecord(batch, level, std::move(p.text), p.depth);
        if (uncertain) {
            uncertain_[static_cast<std::size_t>(top_)] = batch.size();
            storeRecord(batch, kNoteLevel, std::string(kUncertainText), p.depth);
        }
        if (blockEnd)
            break;
    }
    const std::size_t p = uncertain_[static_cast<std::size_t>(top_)];
    if (p > 0) {
        std::size_t last = batch.size();
        while (last > 0 && batch[last - 1].level == kNoteLevel)
            --last;
        for (std::size_t i = p; i < last; ++i) {
            if (batch[i].level != kNoteLevel && batch[i].level > 0)
                --batch[i].level;
        }
    }
    return !batch.empty();
}

}  // namespace orvalin::text
