// Damaged documents from users through the import's readers: seeded random
// damage (bytes replaced, put in, cut off) of a sound RTF document through
// the header reader, the plain text and the paragraph cutter, and of Word
// compound files through the compound file reader and the type probe. Every
// read stays in its bytes, every loop ends within a bound the input's length
// gives, and the documented limits hold for whatever comes out.
//
// The generators are std::mt19937 with fixed seeds, so a failure names a case
// that repeats exactly.

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/MessageSink.h"
#include "sectiontext/import/CompoundFile.h"
#include "sectiontext/import/DocConvert.h"
#include "sectiontext/import/PARParse.h"
#include "sectiontext/import/RTFParse.h"
#include "tests/sectiontext/import/ImportFixtures.h"

using namespace orvalin::text;

namespace {

// Replaces, puts in or cuts off bytes at random; the replacements are mostly
// bytes that steer the reader in question.
std::string damaged(std::string text, std::mt19937& rng, std::string_view steer, int maxChanges) {
    std::uniform_int_distribution<int> byte(0, 255);
    const int changes = 1 + static_cast<int>(rng() % static_cast<unsigned>(maxChanges));
    for (int n = 0; n < changes && !text.empty(); ++n) {
        const std::size_t at = rng() % text.size();
        const char c = byte(rng) < 192 ? steer[rng() % steer.size()] : static_cast<char>(byte(rng));
        switch (rng() % 8) {
        case 0:
            text.insert(at, std::string(1 + rng() % 40, c));
            break;
        case 1:
            text.resize(at);
            break;
        case 2:
            text.insert(at, 1, c);
            break;
        default:
            text[at] = c;
            break;
        }
    }
    return text;
}

const std::string kSoundRtf =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1 Courier;}}{\\colortbl;\\red0\\green0\\blue0;}"
    "{\\stylesheet{\\s1 Heading 1;}}{\\info{\\title Concrete}}\\uc1"
    "{\\header\\pard Tower Block\\tab CAST-IN-PLACE CONCRETE\\tab Section 03 30 00\\par"
    "{\\*\\bkmkstart x}General\\tab\\tab Page {\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}\\par"
    "\\tab\\tab 2001-12-31\\par}"
    "\\pard PART 1 - GENERAL\\par\\pard 1.1\\tab SCOPE\\par .1 Caf\\'e9 \\u8212? {\\b bold}\\~x\\par"
    "\\pard .2 Second paragraph. .3 Third on the same line.\\par SPEC NOTE: choose one.\\par"
    "{\\pict\\bin4 {}\\}}{\\footnote note}\\trowd\\cellx100 a\\cell b\\cell\\row\\line"
    "PART 2 - PRODUCTS\\par 2.1\\tab MATERIALS\\par .1 Cement.\\par .1 Repeat.\\par}";

}  // namespace

TEST(DamagedImport, RtfOfAnyDamageReadsWithinItsLimits) {
    orvalin::platform::ScriptedMessageSink sink;  // the readers warn about documents cut short
    orvalin::platform::ScopedMessageSink scope(sink);
    std::mt19937 rng(20261218);
    constexpr int kMaxLines = 6;
    int headersRead = 0;
    for (int k = 0; k < 1500; ++k) {
        SCOPED_TRACE("case " + std::to_string(k));
        const std::string rtf = damaged(kSoundRtf, rng, "{}\\\\\\;'*~_-0123456789ubinucparheadr \r\n", 1 + k % 10);

        RTFParse header(rtf, kMaxLines);
        header.parseDocument();
        ASSERT_LE(header.lineCount(), kMaxLines);
        for (const std::string& line : header.lines())
            ASSERT_LE(line.size(), rtf.size() * 4);
        headersRead += header.lineCount() > 0 ? 1 : 0;

        int lines = -1;
        const std::string text = RTFParse::plainText(rtf, &lines);
        ASSERT_GE(lines, 0);
        // No token gives more bytes than it took.
        ASSERT_LE(text.size(), rtf.size());

        for (const bool division : {false, true}) {
            PARParse parser(text, division);
            std::vector<ImportParagraph> batch;
            std::size_t batches = 0;
            while (parser.nextBatch(batch)) {
                ASSERT_LE(++batches, text.size() + 1) << "the paragraph cutter does not end";
                ASSERT_LE(batch.size(), PARParse::kBatchSize);
                for (const ImportParagraph& p : batch) {
                    ASSERT_TRUE(p.level <= 11 || p.level == PARParse::kNoteLevel) << int(p.level);
                    ASSERT_LE(p.text.size(), text.size() + PARParse::kUncertainText.size());
                }
            }
        }
    }
    // The damage leaves most headers readable: the reader was reached.
    EXPECT_GT(headersRead, 300);
}

TEST(DamagedImport, CompoundFilesOfAnyDamageAnswerWithinTheirBytes) {
    std::mt19937 rng(1218);
    int wordFound = 0;
    for (const char* name : {"word97.doc", "word6.doc", "word-nosummary.doc"}) {
        std::ifstream in(importtest::importFixture(name), std::ios::binary);
        const std::string sound{std::istreambuf_iterator<char>(in), {}};
        ASSERT_GT(sound.size(), 512u) << name;
        for (int k = 0; k < 400; ++k) {
            SCOPED_TRACE(std::string(name) + " case " + std::to_string(k));
            // Most damage goes to the header and the sector numbers, where it steers the reader.
            std::string doc = sound;
            for (int n = 1 + static_cast<int>(rng() % 6); n > 0; --n) {
                const std::size_t at = rng() % 4 == 0 ? rng() % doc.size() : rng() % 512;
                static constexpr char kSteer[] = {'\0', '\x01', '\x09', '\x0C', '\x06', '\xFE', '\xFF', '\x7F', '\x80'};
                doc[at] = rng() % 2 ? kSteer[rng() % sizeof kSteer] : static_cast<char>(rng());
            }
            if (k % 10 == 0)
                doc.resize(rng() % doc.size());

            const CompoundFile file(doc);
            (void)file.hasStream("\x05SummaryInformation");
            for (const std::size_t count : {std::size_t{4}, std::size_t{100000}}) {
                const auto start = file.streamStart("WordDocument", count);
                if (start) {
                    ASSERT_LE(start->size(), count);
                }
            }
            const std::string_view bytes(doc);
            const DocSignature s = probeDocument(bytes.substr(0, 8), bytes);
            wordFound += s == DocSignature::word97 || s == DocSignature::word6 ? 1 : 0;
        }
    }
    // Damage outside the parts read leaves the document recognised.
    EXPECT_GT(wordFound, 100);
}
