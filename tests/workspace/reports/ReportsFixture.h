#pragma once
// A small project made in the test: line-format sections with a running
// header ("Section <number>" over the title) whose bodies cite sections and
// standards, and a cross-reference table in memory.

#include "platform/MessageSink.h"
#include "platform/TempFiles.h"
#include "store/projectfile/KRVPIO.h"
#include "store/projectfile/SectionDirectory.h"
#include "store/projectfile/SectionHeaders.h"
#include "store/projectfile/TransactionRecord.h"
#include "tests/support/TestFolder.h"
#include "workspace/reports/SectionXref.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace reportsfixture {

using namespace orvalin::store;
using namespace orvalin::workspace;

// A line of section text: its code byte, the text, CR LF.
inline std::string line(int code, const std::string& text) {
    return std::string(1, static_cast<char>(code)) + text + "\r\n";
}

inline std::string padded(std::string s, size_t width) {
    s.resize(width, ' ');
    return s;
}

// A header line of the standard layout: project in columns 1-25, title in
// 27-55, the right column from 57.
inline std::string headerLine(const std::string& project, const std::string& title, const std::string& right) {
    return line(0, padded(project, 25) + " " + padded(title, 29) + " " + right);
}

// Text with a format line, an identification line and a running header
// (project, title, "Section <number>", page, date), then one article whose
// paragraphs are the given texts.
inline std::string sectionText(const std::string& number, const std::string& title,
                               const std::vector<std::string>& paragraphs) {
    const std::string rule = "@" + std::string(72, '_') + "\r\n";
    std::string t = line(0, "\x03! 72 10 Courier") + line(0, "KRV-ID " + number) + rule +
                    headerLine("Library", title, "Section " + number) + headerLine("", "", "Page 1") +
                    headerLine("", "", "2026-01-15") + rule + line(0, "") + line(0, "PART 1 GENERAL") + line(0, "");
    std::string article = "1.1 GENERAL";
    article.resize(21, ' ');
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        const std::string text = "." + std::to_string(i + 1) + "   " + paragraphs[i];
        t += i == 0 ? line(0, article + text) : line(1, text);
        t += line(0, "");
    }
    return t;
}

// The table rows the tests look numbers up in.
class MemoryXref : public SectionXrefSource {
public:
    struct Row {
        std::string number2004, title1995, title2004;
        bool changed = false;
    };
    std::map<std::string, Row> rows;
    bool opens = true;
    int opened = 0;

    std::unique_ptr<SectionXref> open(std::string& error) override {
        ++opened;
        if (!opens) {
            error = "no table";
            return nullptr;
        }
        return std::make_unique<Table>(rows);
    }

private:
    class Table : public SectionXref {
    public:
        explicit Table(const std::map<std::string, Row>& r) : rows_(r) {}
        bool lookup(int, std::string_view index, std::string_view key, SectionXrefRow& out) override {
            const auto it = rows_.find(std::string(key));
            if (index != kXrefIndex1995 || it == rows_.end())
                return false;
            out = {it->first, it->second.number2004, it->second.title1995, it->second.title2004, it->second.changed};
            return true;
        }

    private:
        const std::map<std::string, Row>& rows_;
    };
};

class ReportsProject : public ::testing::Test {
protected:
    void SetUp() override {
        orvalin::platform::setPrivateTempFolderForTests(dir.file("tmp"));
        io.setTransactionRecord(&transactions);
        io.headerAccess = &headers;
        const std::string path = dir.file("Job.spp");
        ASSERT_EQ(io.createProject(3, &slot, false, 1, false, &path, true), 0);
        io.slot(slot).header->setTitle("Library");
        xref.rows = {
            {"01330", {"013300", "Submittal Procedures", "Submittal Procedures", false}},
            {"01450", {"014500", "Quality Control", "Quality Control", false}},
            {"03300", {"033000", "Cast-in-Place Concrete", "Cast-in-Place Concrete", false}},
            {"05120", {"051200", "Structural Steel", "Structural Steel Framing", true}},
            {"09900", {"099100", "Painting", "Painting and Coating", false}},
        };
    }
    void TearDown() override {
        io.discardProject(slot);
        orvalin::platform::setPrivateTempFolderForTests("");
    }

    uint16_t addSection(const std::string& number, const std::string& title,
                        const std::vector<std::string>& paragraphs, const std::string& stored = {}) {
        SectionDescriptor d;
        d.state = 3;
        d.number = makeField(stored.empty() ? number : stored, 7);
        d.title = makeField(title, 80);
        uint16_t code = kNoSection;
        EXPECT_EQ(io.addSectionBuffer(slot, d, nullptr, &code, sectionText(number, title, paragraphs), true, nullptr),
                  0);
        return code;
    }
    // The section's current text (format line and header included).
    std::string textOf(uint16_t code) {
        EXPECT_EQ(io.openSection(code, 2, false, false, 1, false, nullptr, false), 0);
        const std::string text = io.getSectionWorkData(code) ? *io.getSectionWorkData(code) : std::string();
        io.resetSection(code);
        return text;
    }

    orvalin::testing::TestFolder dir;
    KRVPIO io;
    KrvpioHeaderServices headers{io};
    TransactionRecord transactions;
    int slot = 0;
    orvalin::platform::ScriptedMessageSink sink;
    orvalin::platform::ScopedMessageSink useSink{sink};
    MemoryXref xref;
};

}  // namespace reportsfixture
