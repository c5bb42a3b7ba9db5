// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The elements that stand inside paragraph text: language variants,
// references, options and actions, placeholders, sub- and superscripts,
// fractions, lists and definition lists, processing marks.
//
// Classes built by the generic constructor read their content exactly as a
// generic element; only their output differs. EFText, Refph and Action read
// their content themselves.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "sgml/Tag.h"

namespace orvalin::sgml {

struct CellBlock;
class DesignationFinder;

// eng (55) and fr (56): text of one language.
class EFText : public Tag {
public:
    EFText(SGMLParser& parser, int tagId, Tag* parent);
    void outputTo(int language, LineWriter& writer) override;
    void outputLabelsTo(int language, LabelWriter* first, LabelWriter* second) override;

protected:
    void textRunAdded(const Text& text) override;
    void childBuilt(Tag& child) override;

private:
    void outputVariant(int language, LineWriter* writer, LabelWriter* first, LabelWriter* second);

    enum Capture { Start, WaitingForDash, DashSeen };
    Capture capture_ = Start;
};

// sectref, termref, standref, PARENTrf: id 52, one generic child with the real id.
class Refph : public Tag {
public:
    Refph(SGMLParser& parser, int tagId, Tag* parent);
    void outputTo(int language, LineWriter& writer) override;
    void outputLabelsTo(int language, LabelWriter* first, LabelWriter* second) override;
    Tag* reference() const;

private:
    void refphOutput(int language, LineWriter* writer, LabelWriter* first, LabelWriter* second);
    bool keptMatchHolds(const Tag& ref) const;

    // The constructor's match of a standard reference and everything its
    // render read, so that output can skip laying out and matching the same
    // runs again while none of it has changed. Apart from the element, and
    // only when kept: most references (section references, standard
    // references in the other language) keep none, and every byte of the
    // element is read again when a large section is laid out.
    struct KeptMatch {
        static void* operator new(std::size_t size) { return poolAllocate(size); }
        static void operator delete(void* block, std::size_t size) noexcept { poolFree(block, size); }
        bool matched = false;
        PooledString designation;
        PooledString source;  // IDREF, then the reference's text runs, each after its length
        int attr = 0;
        int firstRightIndent = 0;
        int nextRightIndent = 0;
        const DesignationFinder* finder = nullptr;
    };
    std::unique_ptr<KeptMatch> kept_;
};

// options (62): choices written in brackets.
class Options : public Tag {
public:
    Options(SGMLParser& parser, int tagId, Tag* parent);
    void outputTo(int language, LineWriter& writer) override;
    void outputLabelsTo(int language, LabelWriter* first, LabelWriter* second) override;

protected:
    Options(SGMLParser& parser, int tagId, Tag* parent, BaseOnly);
    void optionsOutput(int language, LineWriter* writer, LabelWriter* first, LabelWriter* second);
};

// action (60): an option that may give a section reference its title.
class Action : public Options {
public:
    Action(SGMLParser& parser, int tagId, Tag* parent);
};

// empty (61): a blank to fill in.
class Empty : public Tag {
public:
    Empty(SGMLParser& parser, int tagId, Tag* parent) : Tag(parser, tagId, parent, false) {}
    void outputTo(int language, LineWriter& writer) override;
    void outputLabelsTo(int language, LabelWriter* first, LabelWriter* second) override;
};

// sup (57) and sub (58).
class SubSuper : public Tag {
public:
    SubSuper(SGMLParser& parser, int tagId, Tag* parent) : Tag(parser, tagId, parent, false) {}
    void outputTo(int language, LineWriter& writer) override;
    void outputLabelsTo(int language, LabelWriter* first, LabelWriter* second) override;
    // The text written for the element's character data.
    std::string mappedText() const;
};

// frac (59).
class Fraction : public Tag {
public:
    Fraction(SGMLParser& parser, int tagId, Tag* parent) : Tag(parser, tagId, parent, false) {}
    void outputTo(int language, LineWriter& writer) override;
    std::string fractionText() const;
};

// OL, UOL, SL, NL.
class Ulst : public Tag {
public:
    Ulst(SGMLParser& parser, int tagId, Tag* parent) : Tag(parser, tagId, parent, false) {}
    void outputTo(int language, LineWriter& writer) override;
};

// DL, REVLIST, ORGLIST, REFLIST, FOOTLIST, SYML, VARL.
class Dlst : public Tag {
public:
    Dlst(SGMLParser& parser, int tagId, Tag* parent) : Tag(parser, tagId, parent, false) {}
    void outputTo(int language, LineWriter& writer) override;
};

// graphic (63): written like any element.
class Graphic : public Tag {
public:
    Graphic(SGMLParser& parser, int tagId, Tag* parent) : Tag(parser, tagId, parent, false) {}
};

// PISPEC (166): a paragraph mark in running text.
class ProcInst : public Tag {
public:
    ProcInst(SGMLParser& parser, int tagId, Tag* parent) : Tag(parser, tagId, parent, false) {}
    void outputTo(int language, LineWriter& writer) override;
};

// The first character data of an element (see the element tree): with depth
// above 0 the search goes that many levels down; wanted 0 takes any text, else
// only text of elements with that id (current is the id of element itself).
// With remove set the Text found is taken out of the tree.
std::string collectTextFrom(Tag& element, int wanted, int depth, int current, bool remove);

// The list marker lines "$LIST n" (begin) and "$LISTEND n" (end).
void writeListMarker(SGMLParser& parser, bool begin, LineWriter& writer);

// A block's cells as a normalised standard designation (organisation from
// key), using the parser's designation rules; false when it is not one.
bool matchStandardDesignation(const SGMLParser& parser, std::string& out, const CellBlock& block,
                              std::string_view key);
// A block's cells as a section number text (at most 14 characters).
bool sectionRefText(std::string& out, const CellBlock& block);

}  // namespace orvalin::sgml
