// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The section filter's view of what the SGML parser's last parse left: the
// section number, the counters of the three Parts and of the notes before
// PART 1, and the three reference summaries with their elements.

#include "workspace/list/SectionStatistics.h"

namespace orvalin::sgml {
class SGMLParser;
}

namespace orvalin::workspace {

SectionParseResults parseResultsOf(const sgml::SGMLParser& parser);

class ParserStatistics : public SectionStatisticsSource {
public:
    // The parser is borrowed; null answers "not available".
    explicit ParserStatistics(const sgml::SGMLParser* parser) : parser_(parser) {}
    int lastParse(SectionParseResults& out) override;

private:
    const sgml::SGMLParser* parser_;
};

}  // namespace orvalin::workspace
