// SPDX-License-Identifier: GPL-3.0-or-later
#include "sgml/InlineElements.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>

#include "sectiontext/lineformat/FormatConstants.h"
#include "sgml/LayoutEngine.h"
#include "sgml/NoCase.h"
#include "sgml/ParseLog.h"
#include "sgml/SGMLParser.h"
#include "sgml/TagNames.h"
#include "sgml/Text.h"
#include "sgml/designations.h"

namespace orvalin::sgml {

namespace {

// Turns inline elements, references and lists of a parsed SGML tree into laid-out text. Output has
// two routes: given a LineWriter, text goes through the layout engine, otherwise it goes to the
// first label writer or, lacking that, the second. References are also rendered into scratch
// blocks while the tree is being built, so that designations, section numbers and titles reach the
// shared paragraph context; this depends on children being read in document order. Lists set up
// the engine's current frame between a push and a pop, and share a marker level and an indent that
// the parser holds.
constexpr char kFiller = static_cast<char>(0xB6);
constexpr char kHardSpace = static_cast<char>(0xB0);
constexpr unsigned char kDegree = 0xF8;
constexpr size_t kTitleLimit = 140;
constexpr int kBlockCells = 640;

// Group of the options in the filter's skip counters.
constexpr int kOptionsGroup = 3;

// Sub- and superscript forms of 0-9 and '-'. 6 and 8 have forms of their own
// in the superscript row (0xE6 and 0xE8), like every other digit.
constexpr unsigned char kSubscript[11] = {0xAA, 0xA9, 0xA8, 0xA7, 0xA6, 0xA5, 0xA4, 0xAF, 0xAE, 0xAD, 0x20};
// Both rows are indexed by what mapIndex returns: the digit itself, or 10 for '-'. A superscript
// '2' thus reads entry 2, 0xFD. The order of the entries and mapIndex have to change together.
constexpr unsigned char kSuperscript[11] = {0xE0, 0xE1, 0xFD, 0xFC, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xE2};

// Returns -1 for a character without a small form, so the result has to be tested before it is
// used as an index.
int mapIndex(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c == '-')
        return 10;
    return -1;
}

// The result is a view into the caller's characters and lasts no longer than they do. A text made
// up of nothing but c gives an empty view.
std::string_view trimLeadingView(std::string_view s, char c) {
    size_t a = 0;
    while (a < s.size() && s[a] == c)
        ++a;
    return s.substr(a);
}

std::string_view trimTrailingView(std::string_view s, char c) {
    while (!s.empty() && s.back() == c)
        s.remove_suffix(1);
    return s;
}

std::string_view trimmedView(std::string_view s, char c = ' ') {
    return trimTrailingView(trimLeadingView(s, c), c);
}

std::string trimmed(std::string_view s, char c = ' ') {
    return std::string(trimmedView(s, c));
}

// Trailing characters are the ones dropped, so shortening the string in place is enough and
// nothing has to be copied.
std::string trimTrailing(std::string s, char c) {
    s.resize(trimTrailingView(s, c).size());
    return s;
}


// Writes a text through the line writer, else the first label writer, else
// the second. Laid out straight from the string, not through a Text copy.
void writeText(SGMLParser& parser, std::string_view text, LineWriter* writer, LabelWriter* first,
               LabelWriter* second) {
    if (writer)
        parser.layout().layoutText(text, *writer);
    else
        Text(text).outputLabelsTo(first ? first : second);
}

// Inline, a text laid out straight from its string: they run for every piece
// of a paragraph. Callers that know the kind of the node skip the test.
inline void writeTextNode(Text& text, SGMLParser& parser, LineWriter* writer, LabelWriter* first,
                          LabelWriter* second) {
    if (writer)
        parser.layout().layoutText(text.text(), *writer);
    else
        text.outputLabelsTo(first ? first : second);
}

// Unlike a text run, a tag is handed both label writers, and the choice between them is made
// further down, where text is written.
inline void writeTagNode(Tag& tag, int language, LineWriter* writer, LabelWriter* first, LabelWriter* second) {
    if (writer)
        tag.outputTo(language, *writer);
    else
        tag.outputLabelsTo(language, first, second);
}

// The casts rely on a node being either a Text or a Tag, with isText telling which.
inline void writeNode(Node& node, SGMLParser& parser, int language, LineWriter* writer, LabelWriter* first,
                      LabelWriter* second) {
    if (node.isText())
        writeTextNode(static_cast<Text&>(node), parser, writer, first, second);
    else
        writeTagNode(static_cast<Tag&>(node), language, writer, first, second);
}

// Depth-first search for the first text run whose enclosing tag has the id wanted, where 0 accepts
// any tag. current is the id of element itself, and depth is how many levels below it may be
// entered: with depth 0 just its direct children are looked at. An empty run that matches ends the
// search at its own level with acc still empty, and the level above then goes on to its next
// child.
void collectWalk(Tag& element, int wanted, int depth, int current, bool remove, std::string& acc) {
    if (depth < 0 || !element.children())
        return;
    BackList& children = *element.children();
    for (size_t i = 0; i < children.size() && acc.empty(); ++i) {
        Node* child = children[i].get();
        if (child->isText()) {
            if (wanted == 0 || wanted == current) {
                acc = std::string(static_cast<Text*>(child)->text());
                // The text has been copied by now, and the return follows at once because removing
                // the child changes the list being walked.
                if (remove)
                    element.removeChild(child);
                return;
            }
        } else if (depth > 0) {
            std::string inner;
            Tag* tag = static_cast<Tag*>(child);
            collectWalk(*tag, wanted, depth - 1, tag->tagId(), remove, inner);
            acc = inner;
        }
    }
}

// Renders with the query-only writer, so the result is what lands in the block. It is returned as
// a string of its own, which outlives the scratch block.
std::string renderedText(Tag& element, int language) {
    ScratchBlock block(element.parser().layout());
    element.parser().layout().renderIntoBlock(element, *block, language, element.parser().writers().queryOnlyWriter());
    return block->text();
}

// What a render into a block takes from the engine besides the element, when
// that is all it takes: the current frame has no header waiting (which the
// render would lay out and use up) and there is room for the render's frame.
struct RenderInputs {
    int attr;
    int firstRightIndent;
    int nextRightIndent;
    bool operator==(const RenderInputs&) const = default;
};

std::optional<RenderInputs> cleanRenderInputs(LayoutEngine& engine) {
    const ParaDefFrame& f = engine.frame();
    // With no value returned, the constructor of Refph keeps no match and keptMatchHolds refuses
    // one, so both fall back to a full render.
    if (f.headerPending || engine.frameDepth() >= LayoutEngine::kFrames - 1)
        return std::nullopt;
    return RenderInputs{engine.textAttr(), f.firstRightIndent, f.nextRightIndent};
}

// Pieces kept one after another in a string, each after its length.
void appendCounted(PooledString& out, std::string_view piece) {
    // The length goes in as the raw bytes of a size_t, so a piece may contain any character and
    // the borders between pieces count: the runs "ab", "c" do not compare equal to "a", "bc". The
    // result is meant for comparison within the running program.
    const size_t n = piece.size();
    out.append(reinterpret_cast<const char*>(&n), sizeof n);
    out.append(piece);
}

// Whether the next piece of rest is piece; rest moves past it.
bool takeCounted(std::string_view& rest, std::string_view piece) {
    size_t n = 0;
    if (rest.size() < sizeof n)
        return false;
    // Copied bytewise because a length can start at an unaligned offset, for instance right after
    // a piece of three characters.
    std::memcpy(&n, rest.data(), sizeof n);
    rest.remove_prefix(sizeof n);
    // substr stops at the end of rest, so a piece cut short compares unequal and the removal below
    // stays in range. On false, rest has already moved past the length, so the caller has to give
    // up the comparison.
    if (n != piece.size() || rest.substr(0, n) != piece)
        return false;
    rest.remove_prefix(n);
    return true;
}

// The key, then the text runs of an element that holds nothing else, as
// counted pieces (in one allocation); false when it holds an element.
bool keyAndTextRuns(const Tag& element, std::string_view key, PooledString& out) {
    // The first pass adds up the size and looks for child elements before out is touched, so out
    // keeps its old content when the answer is false.
    size_t size = sizeof(size_t) + key.size();
    if (element.children()) {
        for (const auto& child : *element.children()) {
            if (!child->isText())
                return false;
            size += sizeof(size_t) + static_cast<const Text&>(*child).text().size();
        }
    }
    out.clear();
    out.reserve(size);
    appendCounted(out, key);
    if (element.children()) {
        for (const auto& child : *element.children())
            appendCounted(out, static_cast<const Text&>(*child).text());
    }
    return true;
}

// Whether the element holds text runs only, and exactly those of rest (as
// keyAndTextRuns wrote them).
bool sameTextRuns(const Tag& element, std::string_view rest) {
    if (element.children()) {
        for (const auto& child : *element.children()) {
            if (child->isText() ? !takeCounted(rest, static_cast<const Text&>(*child).text()) : true)
                return false;
        }
    }
    // Runs left over in rest mean that the element now has fewer of them than were recorded. An
    // element without children matches an empty rest.
    return rest.empty();
}

// A reference title as the reference element keeps it: at most 140 characters.
std::string titleOf(std::string text) {
    if (text.size() > kTitleLimit)
        text.resize(kTitleLimit);
    return text;
}

}  // namespace

// ---- Tag's own output ----

void Tag::outputTo(int language, LineWriter& writer) {
    if (!children_)
        return;
    for (auto& child : *children_) {
        // One test of the kind (a virtual call) per child.
        if (child->isText()) {
            writeTextNode(static_cast<Text&>(*child), parser_, &writer, nullptr, nullptr);
            continue;
        }
        Tag& tag = static_cast<Tag&>(*child);
        // Children other than text run on in the same paragraph; a tagText child has its paragraph
        // ended right after it is written.
        tag.outputTo(language, writer);
        if (tag.tagId() == tagText)
            parser_.layout().endParagraph(writer);
    }
}

void Tag::outputLabelsTo(int language, LabelWriter* first, LabelWriter* second) {
    if (!children_)
        return;
    for (auto& child : *children_) {
        writeNode(*child, parser_, language, nullptr, first, second);
        if (!child->isText() && static_cast<Tag&>(*child).tagId() == tagText) {
            // Where outputTo ends the paragraph after a tagText child, the label route calls the
            // chosen writer with two null pointers and 1 instead.
            LabelWriter* w = first ? first : second;
            if (w)
                (*w)(nullptr, nullptr, 1);
        }
    }
}

// Picks the section number and the two titles out of the header's direct children. An argument is
// left as it was when nothing usable is found for it, and a later tagNo or tagTitle child replaces
// what an earlier one gave. Loose text is just logged.
void Tag::parseHeader(std::string& number, std::string& titleEN, std::string& titleFR) {
    if (!children_)
        return;
    for (size_t i = 0; i < children_->size(); ++i) {
        Node* child = (*children_)[i].get();
        if (child->isText()) {
            parser_.log().line(static_cast<Text*>(child)->text());
            continue;
        }
        Tag& tag = static_cast<Tag&>(*child);
        if (tag.tagId() == tagNo) {
            // The last argument takes the run out of the tree as it is read, so later output of
            // the header does not write the number again from it.
            std::string text = collectTextFrom(tag, 0, 0, tagNo, true);
            // Hard spaces and fillers are dropped wherever they stand in the number, not just at
            // its ends; ordinary blanks stay.
            text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == kHardSpace || c == kFiller; }),
                       text.end());
            if (!text.empty())
                number = text;
        } else if (tag.tagId() == tagTitle) {
            for (int language = 0; language < 2; ++language) {
                // The title is rendered once per language because an EFText child writes itself
                // for its own language alone. Fillers come off before blanks: a title followed by
                // a blank and two fillers loses the fillers first, which exposes the blank to
                // trimmed.
                std::string text = trimTrailing(renderedText(tag, language), kFiller);
                if (!text.empty())
                    (language == 0 ? titleEN : titleFR) = trimmed(text);
            }
        }
    }
}

std::string collectTextFrom(Tag& element, int wanted, int depth, int current, bool remove) {
    std::string acc;
    collectWalk(element, wanted, depth, current, remove, acc);
    return acc;
}

// ---- EFText ----

EFText::EFText(SGMLParser& parser, int tagId, Tag* parent) : Tag(parser, tagId, parent, false, BaseOnly{}) {
    // The language has to be set before the content is read, because a Refph built inside asks the
    // context for it: 0 for tagEng, 1 for any other id. Once the content is read it becomes 2,
    // which equals neither.
    if (context_)
        context_->setTextLanguage(tagId == tagEng ? 0 : 1);
    // Read here and not in the base constructor, so that this class's textRunAdded and childBuilt,
    // and a capture_ that is already initialised, are in place while children arrive.
    readContent();
    if (context_)
        context_->setTextLanguage(2);
}

// Title capture of a section reference: an action holding a sectref, a text
// run " - ", then an action whose text is the referenced section's title.
void EFText::textRunAdded(const Text& text) {
    // The dash counts just while one is awaited. Other text in between leaves the state alone, so
    // the capture keeps waiting.
    if (capture_ == WaitingForDash && trimmedView(text.text()) == "-")
        capture_ = DashSeen;
}

void EFText::childBuilt(Tag& child) {
    ParagraphContext* ctx = context_;
    if (!ctx || child.tagId() != tagAction)
        return;
    // Action clears the section-reference flag before reading its content, so a flag found set
    // here comes from a reference inside the action just built. If that action already supplied
    // the title itself, no capture starts.
    if (capture_ == Start && ctx->afterSectionRef() && ctx->hasReferencedSections() &&
        !ctx->lastReferencedSectionHasTitle()) {
        capture_ = WaitingForDash;
    } else if (capture_ == DashSeen && !ctx->afterSectionRef() && child.children() && !child.children()->empty()) {
        // The title is taken from this action's last child, and just when that is a text run. The
        // state returns to Start either way, so a later action is not mistaken for the title of an
        // old reference.
        Node* last = child.children()->back().get();
        if (last->isText() && ctx->hasReferencedSections() && !ctx->lastReferencedSectionHasTitle()) {
            const Text* text = static_cast<const Text*>(last);
            ctx->setLastReferencedSectionTitle(titleOf(std::string(text->text())), text);
        }
        capture_ = Start;
    }
}

void EFText::outputTo(int language, LineWriter& writer) {
    outputVariant(language, &writer, nullptr, nullptr);
}

void EFText::outputLabelsTo(int language, LabelWriter* first, LabelWriter* second) {
    outputVariant(language, nullptr, first, second);
}

void EFText::outputVariant(int language, LineWriter* writer, LabelWriter* first, LabelWriter* second) {
    // Writes nothing unless the language asked for is the one this element holds, so a paragraph
    // with both variants prints one of them.
    if (!((language == 0 && tagId_ == tagEng) || (language == 1 && tagId_ == tagFr)) || !children_)
        return;
    bool joinPunctuation = false;
    for (auto& child : *children_) {
        if (child->isText()) {
            Text& text = static_cast<Text&>(*child);
            if (joinPunctuation) {
                // After a reference, action or empty field, blanks standing before punctuation are
                // dropped: a run of two blanks and ", as" is written as ", as". A run of nothing
                // but blanks gives npos and is written unchanged, as is one that starts without a
                // blank.
                size_t blanks = text.text().find_first_not_of(' ');
                if (blanks != std::string::npos && blanks > 0 &&
                    std::string_view(".,;:").find(text.text()[blanks]) != std::string_view::npos) {
                    writeText(parser_, text.text().substr(blanks), writer, first, second);
                    joinPunctuation = false;
                    continue;
                }
            }
            writeTextNode(text, parser_, writer, first, second);
            joinPunctuation = false;
            continue;
        }
        Tag& tag = static_cast<Tag&>(*child);
        const int id = tag.tagId();
        // Children left out here or as tagDel skip the update of joinPunctuation below. In the
        // sequence action, omitted option, " .", the full stop therefore still closes up to the
        // action.
        if ((id == tagAction || id == tagEmpty || id == tagOptions) &&
            (tag.visibility() == visibilityPrivate || tag.visibility() == visibilityPublic) &&
            parser_.filter.leavesOut(tag.visibility(), kOptionsGroup))
            continue;
        if (id == tagDel)
            continue;
        writeTagNode(tag, language, writer, first, second);
        joinPunctuation = id == tagParentRf || id == tagAction || id == tagEmpty;
    }
}

// ---- Refph ----

Refph::Refph(SGMLParser& parser, int tagId, Tag* parent)
    : Tag(parser, tagParentRf, parent, false, BaseOnly{false}) {
    // The Refph itself carries tagParentRf, and the element actually read becomes its first child
    // as a plain Tag. EFText can so recognise a reference by one id, while reference() gives
    // access to the real one.
    auto child = std::make_unique<Tag>(parser_, tagId, this, false);
    Tag& ref = *child;
    appendChild(std::move(child));
    childAdded(ref);
    ParagraphContext* ctx = context_;
    if (!ctx)
        return;
    if (tagId == tagStandref) {
        // The language is compared first: references in the other language
        // need not have their attribute looked up.
        if (ctx->textLanguage() != ctx->standardsLanguage())
            return;
        // A view into the attribute pool, which nothing here adds to.
        const std::string_view idref = ref.attributeView("IDREF");
        if (idref.empty())
            return;
        ScratchBlock blockScratch(parser_.layout());
        CellBlock& block = *blockScratch;
        // The engine inputs and the log count are taken before the render, because the render can
        // use up a waiting header and can log lines, and both decide below whether the match may
        // be kept.
        const std::optional<RenderInputs> inputs = cleanRenderInputs(parser_.layout());
        const long logged = parser_.log().linesReported();
        parser_.layout().renderIntoBlock(ref, block, ctx->textLanguage(), parser_.writers().queryOnlyWriter());
        // Reused by every reference of the thread: the designation is
        // normalised into storage that is already there.
        thread_local std::string designation;
        const bool matched = matchStandardDesignation(parser_, designation, block, idref);
        // Output renders the reference again (a plain Tag: text runs lay out
        // the same in either language). Keep this match for it when the
        // render read only the runs and the inputs kept here, and logged nothing.
        if (inputs && parser_.log().linesReported() == logged) {
            auto keep = std::make_unique<KeptMatch>();
            if (keyAndTextRuns(ref, idref, keep->source)) {
                // A failed match is kept too: refphOutput then knows, without rendering again,
                // that there is nothing to write.
                keep->matched = matched;
                keep->attr = inputs->attr;
                keep->firstRightIndent = inputs->firstRightIndent;
                keep->nextRightIndent = inputs->nextRightIndent;
                // Matches depend on the finder's rules, so the finder in use is remembered and a
                // different one makes the kept match invalid.
                keep->finder = parser_.designationFinder();
                if (matched)
                    keep->designation.assign(designation);
                kept_ = std::move(keep);
            }
        }
        if (matched) {
            // Outer fillers are trimmed for the recorded reference alone; the kept designation
            // retains them for output.
            const std::string_view recorded = trimmedView(designation, kFiller);
            if (!recorded.empty())
                ctx->collectStandardReference(recorded, idref, ctx->partNumber() == 1);
        }
        // Reached whether or not the designation matched, but not by references in the other
        // language or without an IDREF.
        ++standardRefCount_;
    } else if (tagId == tagSectref) {
        // A section reference without RID is neither flagged, collected nor counted.
        if (ref.attributeView("RID").empty())
            return;
        // Set even if no usable section number is found below. Action and EFText test this flag to
        // decide whether a title belongs to a reference.
        ctx->setAfterSectionRef();
        ScratchBlock blockScratch(parser_.layout());
        CellBlock& block = *blockScratch;
        parser_.layout().renderIntoBlock(ref, block, ctx->textLanguage(), parser_.writers().queryOnlyWriter());
        std::string text;
        if (sectionRefText(text, block)) {
            // sectionRefText strips blanks but not fillers, so those at the end are removed here,
            // and a text of fillers alone is not collected.
            while (!text.empty() && text.back() == kFiller)
                text.pop_back();
            if (!text.empty()) {
                // Null when the reference has no content.
                Node* first = ref.children() && !ref.children()->empty() ? ref.children()->front().get() : nullptr;
                ctx->collectSectionReference(ctx->textLanguage(), text, first, &ref, ctx->partNumber() == 1);
            }
        }
        ++sectionRefCount_;
    }
}

// True when a render of ref now would read the same runs with the same
// engine inputs as the constructor's, and the match the same key and rules.
bool Refph::keptMatchHolds(const Tag& ref) const {
    if (!kept_ || parser_.designationFinder() != kept_->finder)
        return false;
    const std::optional<RenderInputs> inputs = cleanRenderInputs(parser_.layout());
    // takeCounted moves rest past the key, and sameTextRuns expects it to start at the first run.
    // The order of the && terms below therefore matters.
    std::string_view rest = kept_->source;
    return inputs && *inputs == RenderInputs{kept_->attr, kept_->firstRightIndent, kept_->nextRightIndent} &&
           takeCounted(rest, ref.attributeView("IDREF")) && sameTextRuns(ref, rest);
}

// Null when there is no child or the first one is text; otherwise the element that the constructor
// wrapped.
Tag* Refph::reference() const {
    if (!children_ || children_->empty() || children_->front()->isText())
        return nullptr;
    return static_cast<Tag*>(children_->front().get());
}

void Refph::outputTo(int language, LineWriter& writer) {
    refphOutput(language, &writer, nullptr, nullptr);
}

void Refph::outputLabelsTo(int language, LabelWriter* first, LabelWriter* second) {
    refphOutput(language, nullptr, first, second);
}

void Refph::refphOutput(int language, LineWriter* writer, LabelWriter* first, LabelWriter* second) {
    Tag* ref = reference();
    if (!ref) {
        parser_.log().line("Refph::outputTo - No childlist defined!");
        return;
    }
    // Section and term references are written as they stand. A standard reference is written as
    // its normalised designation or not at all, and other kinds write nothing.
    switch (ref->tagId()) {
    case tagSectref:
    case tagTermref:
        writeNode(*ref, parser_, language, writer, first, second);
        break;
    case tagStandref: {
        if (keptMatchHolds(*ref)) {
            if (kept_->matched)
                writeText(parser_, kept_->designation, writer, first, second);
            break;
        }
        ScratchBlock blockScratch(parser_.layout());
        CellBlock& block = *blockScratch;
        parser_.layout().renderIntoBlock(*ref, block, 0, parser_.writers().queryOnlyWriter());
        std::string idref = ref->attribute("IDREF");
        std::string designation;
        // The result has to be tested: on failure designation may hold the text as found, which is
        // not to be written.
        if (!idref.empty() && matchStandardDesignation(parser_, designation, block, idref))
            writeText(parser_, designation, writer, first, second);
        break;
    }
    default:
        break;
    }
}

// ---- Options and Action ----

Options::Options(SGMLParser& parser, int tagId, Tag* parent) : Tag(parser, tagId, parent, true) {}

// Hands BaseOnly on to Tag so that a derived class can prepare the context before it reads the
// content itself, as Action does.
Options::Options(SGMLParser& parser, int tagId, Tag* parent, BaseOnly base)
    : Tag(parser, tagId, parent, true, base) {}

void Options::outputTo(int language, LineWriter& writer) {
    optionsOutput(language, &writer, nullptr, nullptr);
}

void Options::outputLabelsTo(int language, LabelWriter* first, LabelWriter* second) {
    optionsOutput(language, nullptr, first, second);
}

void Options::optionsOutput(int language, LineWriter* writer, LabelWriter* first, LabelWriter* second) {
    // EFText makes the same test for its own children; this one covers options written from
    // elsewhere, and drops the brackets along with the content.
    if ((visibility_ == visibilityPrivate || visibility_ == visibilityPublic) &&
        parser_.filter.leavesOut(visibility_, kOptionsGroup))
        return;
    // These arrays have no terminating null, which is why the length 3 is passed with them.
    static constexpr char open[] = {kFiller, '[', kFiller};
    static constexpr char close[] = {kFiller, ']', kFiller};
    writeText(parser_, std::string_view(open, 3), writer, first, second);
    if (children_) {
        const size_t count = children_->size();
        std::string chars;  // one option's characters, trimmed as views of them
        for (size_t i = 0; i < count; ++i) {
            ScratchBlock blockScratch(parser_.layout());
            CellBlock& block = *blockScratch;
            parser_.layout().renderIntoBlock(*(*children_)[i], block, language, parser_.writers().queryOnlyWriter());
            // An option that renders to nothing is skipped, but first and last go by position in
            // the child list, so its neighbour does not take over its role.
            if (block.used == 0)
                continue;
            chars.resize(static_cast<size_t>(std::clamp(block.used, 0, block.capacity())));
            cellsToChars(chars.data(), block.cells.data(), static_cast<int>(chars.size()));
            std::string_view text = trimmedView(chars);
            // Fillers stay at the outer ends of the list and go from the joints. With three
            // options that each render as filler, letter, filler, the first keeps its leading
            // filler, the middle one keeps none and the last keeps its trailing one. A single
            // option counts as last, so it loses the leading filler and keeps the trailing one.
            const bool isFirst = i == 0;
            const bool isLast = i + 1 == count;
            if (!isFirst || isLast)
                text = trimLeadingView(text, kFiller);
            if (!isLast)
                text = trimTrailingView(text, kFiller);
            writeText(parser_, text, writer, first, second);
        }
    }
    writeText(parser_, std::string_view(close, 3), writer, first, second);
}

// The flag is cleared before the content is read, so afterwards it tells whether this very action
// held a section reference. If so, and its last child is text, that text becomes the title of the
// section referenced last.
Action::Action(SGMLParser& parser, int tagId, Tag* parent) : Options(parser, tagId, parent, BaseOnly{}) {
    ParagraphContext* ctx = context_;
    if (ctx)
        ctx->clearAfterSectionRef();
    readContent();
    if (!ctx || !ctx->afterSectionRef() || !ctx->hasReferencedSections() || !children_ || children_->empty() ||
        !children_->back()->isText())
        return;
    const Text* text = static_cast<const Text*>(children_->back().get());
    std::string_view title = trimmedView(text->text());
    // find_first_not_of returns npos for a text of dashes alone; taking the minimum with the size
    // turns that into removing everything. As an example, " -- Scope " is trimmed to "-- Scope",
    // then loses its dashes and the blank after them and ends as "Scope".
    title.remove_prefix(std::min(title.find_first_not_of('-'), title.size()));
    title.remove_prefix(std::min(title.find_first_not_of(' '), title.size()));
    ctx->setLastReferencedSectionTitle(titleOf(std::string(title)), text);
}

// ---- Empty, SubSuper, Fraction, ProcInst ----

void Empty::outputTo(int, LineWriter& writer) {
    parser_.layout().layoutText("[______]", writer);
}

void Empty::outputLabelsTo(int, LabelWriter* first, LabelWriter* second) {
    Text("[______]").outputLabelsTo(first ? first : second);
}

std::string SubSuper::mappedText() const {
    // The walk takes a Tag it may change, hence the const_cast; with remove false it changes
    // nothing. Just the first text run directly inside the element is used.
    std::string text = collectTextFrom(const_cast<SubSuper&>(*this), 0, 0, tagId_, false);
    if (text.empty())
        return {};
    // Whatever is written starts with one filler, the degree sign included.
    std::string out(1, kFiller);
    ParseLog& log = parser_.log();
    if (tagId_ == tagSup) {
        std::string t = trimmed(text);
        // A lone 'o' or '0' becomes the degree sign, with or without blanks around it. A
        // superscript "10" does not match and goes through the table as 0xE1, 0xE0.
        if (t == "o" || t == "0") {
            if (t == "0")
                log.line("   NOTE: SubSuper::outputTo - Found superscript '0', changed to 'o' (degree).");
            out += static_cast<char>(kDegree);
            return out;
        }
    }
    const unsigned char* map = tagId_ == tagSup ? kSuperscript : kSubscript;
    for (char c : text) {
        if (c == ' ') {
            out += c;
            continue;
        }
        int i = mapIndex(c);
        if (i >= 0) {
            out += static_cast<char>(map[i]);
        } else {
            // A character without a small form is kept at full size, so no text is lost, and a
            // note is logged.
            out += c;
            if (tagId_ == tagSup)
                log.linef("   NOTE: SubSuper::outputTo - Superscript '%c' not supported; using full-size.", c);
            else
                log.linef("   NOTE: SubSuper::outputTo - Subscript '%c' not supported; using full-size.", c);
        }
    }
    return out;
}

void SubSuper::outputTo(int, LineWriter& writer) {
    std::string text = mappedText();
    if (!text.empty())
        parser_.layout().layoutText(text, writer);
}

void SubSuper::outputLabelsTo(int, LabelWriter* first, LabelWriter* second) {
    std::string text = mappedText();
    if (!text.empty())
        Text(text).outputLabelsTo(first ? first : second);
}

// The tagNu child is the numerator and any other child element the denominator, a later one
// replacing an earlier one. A missing part is left empty around the slash.
std::string Fraction::fractionText() const {
    std::string numerator;
    std::string denominator;
    if (children_) {
        for (auto& child : *children_) {
            if (child->isText())
                continue;
            Tag& part = static_cast<Tag&>(*child);
            std::string text = trimmed(collectTextFrom(part, 0, 0, part.tagId(), false));
            // A part holding a blank, an operator, a parenthesis or the letter x is bracketed so
            // the slash cannot be misread: "a+b" over "c" gives "(a+b) / c".
            if (text.find_first_of(" +-*/()x") != std::string::npos)
                text = "(" + text + ")";
            (part.tagId() == tagNu ? numerator : denominator) = text;
        }
    }
    return numerator + " / " + denominator;
}

void Fraction::outputTo(int, LineWriter& writer) {
    parser_.layout().layoutText(fractionText(), writer);
}

void ProcInst::outputTo(int, LineWriter& writer) {
    // A filler is added just when the current line already holds something, so a line does not
    // start with it.
    if (parser_.layout().line().used > 0)
        parser_.layout().layoutText(std::string_view(&kFiller, 1), writer);
}

// ---- Lists ----

void writeListMarker(SGMLParser& parser, bool begin, LineWriter& writer) {
    // The level is a counter shared through the parser. It goes up before the opening text is made
    // and down after the closing one, so both carry the same number: starting from 0, a list gives
    // "$LIST 1" and "$LISTEND 1", and a list inside it gets 2.
    int& level = parser.listMarkerLevel();
    char text[32];
    if (begin) {
        ++level;
        std::snprintf(text, sizeof text, "$LIST %d", level);
    } else {
        std::snprintf(text, sizeof text, "$LISTEND %d", level);
        --level;
    }
    LayoutEngine& engine = parser.layout();
    engine.endParagraph(writer);
    engine.endParagraph(writer);
    // The marker gets a frame of its own with zero indents, and its paragraph is ended before the
    // pop, so it is laid out from that frame and the caller's settings come back untouched.
    engine.pushParaDef();
    engine.frame().blankLinesBeforeText = 0;
    engine.frame().firstTextIndent = 0;
    engine.frame().nextTextIndent = 0;
    engine.layoutText(text, writer);
    engine.endParagraph(writer);
    engine.endParagraph(writer);
    engine.popParaDef();
}

void Ulst::outputTo(int language, LineWriter& writer) {
    LayoutEngine& engine = parser_.layout();
    int& listIndent = parser_.listIndent();
    engine.endParagraph(writer);
    engine.endParagraph(writer);
    engine.pushParaDef();
    const bool numbered = tagId_ == tagOL;
    int counter = 0;
    int h = 0;
    if (numbered) {
        // h keeps the indent from before this list raises it. Starting from 0, an outer numbered
        // list has h 0 and text at column 5, and one nested in it has h 7 and text at column 12.
        h = listIndent;
        listIndent += 7;
    }
    if (children_) {
        engine.endParagraphWithBlankLines(1, writer);
        // A numbered list nested in another has h above 0 and writes no markers. An unnumbered one
        // leaves h at 0 and so writes them at any depth.
        if (h == 0)
            writeListMarker(parser_, true, writer);
        engine.frame().blankLinesBeforeText = 0;
        engine.frame().firstTextIndent = 3;
        engine.frame().nextTextIndent = 6;
        for (auto& child : *children_) {
            if (child->isText())
                continue;
            Tag& item = static_cast<Tag&>(*child);
            if (item.tagId() == tagTable) {
                engine.endParagraph(writer);
                item.outputTo(language, writer);
                engine.endParagraph(writer);
            } else if (item.tagId() == tagLI) {
                // The previous paragraph is ended before the frame is changed for this item, so it
                // cannot pick up the new indents or number.
                engine.endParagraph(writer);
                if (numbered) {
                    ++counter;
                    ParaDefFrame& f = engine.frame();
                    f.blankLinesBefore = 0;
                    f.blankLinesAfterHeader = -1;
                    f.headerIndent = h;
                    f.headerLeader = ' ';
                    f.blankLinesBeforeText = -1;
                    f.firstTextIndent = h + 5;
                    f.nextTextIndent = h + 5;
                    std::string caption = std::to_string(counter);
                    caption.insert(caption.begin(), '(');
                    caption.push_back(')');
                    f.setCaption(caption);
                    f.captionGap = 0;
                    f.numberAttr = 0x80;
                    f.captionAttr = 0x80;
                    f.underlineToEnd = 0;
                    f.underlineMode = 1;
                    // Laying out text uses a waiting header up, so this is set again for each
                    // numbered item.
                    f.headerPending = 1;
                }
                item.outputTo(language, writer);
                // Puts the list's own columns back after an item, since a numbered item has moved
                // them to h + 5 and a table may follow.
                ParaDefFrame& f = engine.frame();
                f.blankLinesBeforeText = 1;
                f.firstTextIndent = 3;
                f.nextTextIndent = 6;
            }
        }
        // Taken back before the test for 0 below, so the closing blank line comes after lists that
        // are not inside a numbered one.
        if (numbered)
            listIndent -= 7;
        if (h == 0)
            writeListMarker(parser_, false, writer);
        if (listIndent == 0)
            engine.endParagraphWithBlankLines(1, writer);
    } else if (numbered) {
        // Undoes the increase for a numbered list without children, which would otherwise shift
        // the lists after it.
        listIndent -= 7;
    }
    engine.endParagraph(writer);
    engine.popParaDef();
}

void Dlst::outputTo(int language, LineWriter& writer) {
    LayoutEngine& engine = parser_.layout();
    // One block serves the headings of this list in turn. The frame holds a pointer to it, so it
    // has to live until that pointer is cleared at the end.
    ScratchBlock termsScratch(parser_.layout());
    CellBlock& terms = *termsScratch;
    engine.endParagraph(writer);
    engine.endParagraph(writer);
    engine.pushParaDef();
    // The frame's header lines (blank lines around them, column, pad
    // character) and the columns of the text that follows them.
    auto header = [&](int before, int afterHeader, int indent, int leader) {
        ParaDefFrame& f = engine.frame();
        f.blankLinesBefore = before;
        f.blankLinesAfterHeader = afterHeader;
        f.headerIndent = indent;
        f.headerLeader = leader;
    };
    auto textColumns = [&](int first, int next) {
        ParaDefFrame& f = engine.frame();
        f.blankLinesBeforeText = -1;
        f.firstTextIndent = first;
        f.nextTextIndent = next;
    };
    // w is the header column that takes effect after the first description, for the kinds that set
    // firstDescription.
    int w = 0;
    bool firstDescription = false;
    auto setKind = [&](int headerIndent, int leader, int first, int next, int indent, bool flag) {
        engine.endParagraphWithBlankLines(1, writer);
        writeListMarker(parser_, true, writer);
        header(0, -1, headerIndent, leader);
        textColumns(first, next);
        w = indent;
        firstDescription = flag;
    };
    // Fixes the columns by kind of list: for tagDL the terms stand at 2, and the text starts at 0
    // and continues at 4. Other ids start with the frame as pushed, and a tagRefhead or tagRevttl
    // child sets its columns.
    switch (tagId_) {
    case tagDL: setKind(2, ' ', 0, 4, 2, true); break;
    case tagOrglist: setKind(0, '.', 12, 12, 0, false); break;
    case tagSyml: setKind(2, '.', 12, 15, 0, false); break;
    case tagVarl: setKind(3, ' ', 8, 11, 3, true); break;
    default: break;
    }
    // The heading is not written yet: it is rendered into terms and hung on the frame as a caption
    // waiting for the next text. headerPending is set after the render, because a render with a
    // header waiting would use that header up. The attribute is pushed around the render alone, so
    // the description does not inherit it.
    auto layHeading = [&](Tag& heading, int attr) {
        engine.pushTextAttr(attr);
        engine.renderIntoBlock(heading, terms, language, writer);
        engine.popTextAttr();
        ParaDefFrame& f = engine.frame();
        f.captionBlock = &terms;
        f.captionGap = 2;
        f.headerPending = 1;
    };
    if (children_) {
        for (auto& child : *children_) {
            if (child->isText())
                continue;
            Tag& item = static_cast<Tag&>(*child);
            switch (item.tagId()) {
            case tagVar:
            case tagSym:
            case tagRevh:
            case tagOrgname:      // organisation names read under the first id of their name
            case tagOrgnameList:
                layHeading(item, 0x50);
                break;
            case tagDT:
                layHeading(item, 0x40);
                break;
            case tagDD:
            case tagReftit:
            case tagDesc:
            case tagRevi:
            case tagOrgaddr:
                item.outputTo(language, writer);
                engine.endParagraph(writer);
                // Happens once per list: from the second term on, the header asks for one blank
                // line before it and stands at column w.
                if (firstDescription) {
                    header(1, -1, w, ' ');
                    firstDescription = false;
                }
                break;
            case tagRefhead:
                engine.endParagraphWithBlankLines(1, writer);
                writeListMarker(parser_, true, writer);
                header(0, 1, -1, ' ');
                layHeading(item, 0x80);
                // The paragraph is ended before the frame changes again, so the heading is not
                // laid out with the settings meant for the entries below it.
                engine.endParagraph(writer);
                header(0, -1, 0, ' ');
                textColumns(0, 4);
                break;
            case tagRevttl:
                engine.endParagraphWithBlankLines(1, writer);
                header(1, 1, -1, 0xCD);
                layHeading(item, 0x80);
                engine.endParagraph(writer);
                engine.endParagraphWithBlankLines(1, writer);
                header(0, -1, 2, '.');
                textColumns(12, 12);
                break;
            case tagRefref:
                item.outputTo(language, writer);
                // The paragraph is left open, so the next child continues on the same line after
                // the comma.
                engine.layoutText(", ", writer);
                break;
            default:
                break;
            }
        }
    }
    writeListMarker(parser_, false, writer);
    engine.endParagraph(writer);
    // Cleared while terms still exists, so the frame does not keep a pointer to a block that is
    // given up on return.
    engine.frame().captionBlock = nullptr;
    engine.popParaDef();
}

// ---- Designations and section numbers ----

bool matchStandardDesignation(const SGMLParser& parser, std::string& out, const CellBlock& block,
                              std::string_view key) {
    const int n = block.used;
    // The limit equals the size of chars, so the copy below stays within it. On this return out is
    // not touched, whereas the later failures leave the plain text in it.
    if (n < 1 || n > 84)
        return false;
    // The block's characters are read in place: they are normalised into out
    // and kept as they stand only when that fails.
    std::array<char, 84> chars;
    const size_t count = static_cast<size_t>(std::min(n, block.capacity()));
    for (size_t i = 0; i < count; ++i)
        chars[i] = static_cast<char>(block.cells[i].ch);
    const std::string_view text(chars.data(), count);
    int code = 0;
    // The key selects the organisation, and the spelling found at the start of the text is added
    // to its code. With entry 5 and the second spelling the code is 0x10000 + 256 + 5 = 0x10105;
    // with no spelling found it stays 5, and with no entry it is 0. The parts stay apart as long
    // as entries are below 256.
    if (const auto entry = standardOrgEntryNamedBy(key)) {
        code = *entry;
        for (int s = 1; s <= static_cast<int>(text::standardsOrgSpellingCount); ++s) {
            const std::string_view spelling = standardOrgSpelling(static_cast<StandardOrgCode>(*entry | ((s - 1) << 8)));
            // An empty spelling marks the end of those the organisation has.
            if (spelling.empty())
                break;
            // The text mostly spells the organisation as the table does: a
            // plain comparison settles that before the one without case.
            if (text.starts_with(spelling) || startsWithNoCase(text, spelling)) {
                code = 0x10000 + (s - 1) * 256 + code;
                break;
            }
        }
    }
    const DesignationFinder* rules = parser.designationFinder();
    if (!rules) {
        out.assign(text);
        return false;
    }
    // Callers may pass a string that is used again and again, as Refph's constructor does, so the
    // previous designation has to go first.
    out.clear();
    // A negative result means that no rule fitted; whatever was put in out is then replaced by the
    // plain text.
    if (rules->normalize(out, text, code) < 0) {
        out.assign(text);
        return false;
    }
    return true;
}

bool sectionRefText(std::string& out, const CellBlock& block) {
    // The first 40 characters, without their outer blanks, read in place.
    std::array<char, 40> chars;
    // The lower bound turns a negative count into 0, and the upper one keeps the copy inside
    // chars. Cells past the fortieth are ignored.
    const size_t count = static_cast<size_t>(std::clamp(std::min(block.used, block.capacity()), 0, 40));
    for (size_t i = 0; i < count; ++i)
        chars[i] = static_cast<char>(block.cells[i].ch);
    std::string_view text(chars.data(), count);
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    // More than 14 characters after trimming is not accepted as a section number, and out is left
    // as it was. An empty text is accepted and returns true, so the caller has to test for it.
    if (text.size() > 14)
        return false;
    out.assign(text);
    return true;
}

}  // namespace orvalin::sgml
