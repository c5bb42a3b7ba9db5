// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Front and back matter of a master (logo, publication title, disclaimer,
// overview, glossary, lists of references ...). They are not converted: each
// is read whole into a TagTop tree, so the tag stream moves past it, and the
// tree is only ever written to a trace dump.

#include "sgml/Tag.h"

namespace orvalin::sgml {

class TagTop : public Tag {
public:
    TagTop(SGMLParser& parser, int tagId);

protected:
    Tag* createChild(int childTagId) override;
};

// The children of front and back matter; they differ only in their class name
// in the trace dump (KRVdesc also writes nothing).
#define ORVALIN_FRONT_CLASS(Name)                                                                      \
    class Name : public Tag {                                                                          \
    public:                                                                                            \
        Name(SGMLParser& parser, int tagId) : Tag(parser, tagId, nullptr, false) {}                    \
    };
ORVALIN_FRONT_CLASS(Logo)
ORVALIN_FRONT_CLASS(Effdt)
ORVALIN_FRONT_CLASS(Pubttl)
ORVALIN_FRONT_CLASS(Disclaim)
ORVALIN_FRONT_CLASS(Copyrt)
ORVALIN_FRONT_CLASS(Overview)
ORVALIN_FRONT_CLASS(Newsltr)
ORVALIN_FRONT_CLASS(Glossary)
ORVALIN_FRONT_CLASS(Revgrp)
ORVALIN_FRONT_CLASS(LoR)
#undef ORVALIN_FRONT_CLASS

class KRVdesc : public Tag {
public:
    KRVdesc(SGMLParser& parser, int tagId) : Tag(parser, tagId, nullptr, false) {}
    void outputTo(int, LineWriter&) override {}
};

}  // namespace orvalin::sgml
