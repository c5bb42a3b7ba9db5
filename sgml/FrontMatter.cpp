// SPDX-License-Identifier: GPL-3.0-or-later
#include "sgml/FrontMatter.h"

#include "sgml/SGMLParser.h"

namespace orvalin::sgml {

// The content is read in the constructor's body, not in the base's, because a virtual call made
// while Tag is still being constructed would reach Tag's own createChild and miss the id-to-class
// choice made here.
TagTop::TagTop(SGMLParser& parser, int tagId) : Tag(parser, tagId, nullptr, false, BaseOnly{}) {
    readContent();
}

Tag* TagTop::createChild(int id) {
    std::unique_ptr<Tag> node;
    switch (id) {
    case 6: node = std::make_unique<Logo>(parser_, id); break;
    case 7: node = std::make_unique<Effdt>(parser_, id); break;
    case 8: node = std::make_unique<Pubttl>(parser_, id); break;
    case 9: node = std::make_unique<Disclaim>(parser_, id); break;
    case 10: node = std::make_unique<Copyrt>(parser_, id); break;
    case 11: node = std::make_unique<KRVdesc>(parser_, id); break;
    case 17: node = std::make_unique<Overview>(parser_, id); break;
    case 18: node = std::make_unique<Newsltr>(parser_, id); break;
    case 19: node = std::make_unique<Glossary>(parser_, id); break;
    case 20: node = std::make_unique<Revgrp>(parser_, id); break;
    case 21:
    case 22: node = std::make_unique<LoR>(parser_, id); break;
    // An id without a class of its own still becomes a plain Tag, so the tree stays complete.
    default: node = std::make_unique<Tag>(parser_, id, nullptr, false); break;
    }
    // Bound before the move, since node gives up the object on the next line.
    Tag& added = *node;
    appendChild(std::move(node));
    return &added;
}

}  // namespace orvalin::sgml
