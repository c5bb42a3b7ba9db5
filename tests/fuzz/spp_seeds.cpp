// SPDX-License-Identifier: GPL-3.0-or-later
// Seeds for spp_fuzz: project files made through the store's own API, each
// record kind in each place: an empty project; sections of every role and
// kind (plain, structured, link, external, contents, own data, saved, with
// flags and a page count) in one group and over three (127+ entries);
// revisions checked in with parent links across a group boundary; retired
// (stamped and superseded) sections; a French project with its own header
// layout; an installer project with a release, masters in packages,
// delivery and deletion entries (some naming files out of place); with a kept
// journal, a journal marked done, a complete journal standing for the last
// commit and one cut off half-written; and the sample projects given on the
// command line. Not built by the test suite: see build.sh.
//   spp_seeds FOLDER [DICT] [sample.spp ...]
#include "platform/TempFiles.h"
#include "store/projectfile/DirectoryJournal.h"
#include "store/projectfile/InstallerEntries.h"
#include "store/projectfile/KRVPIO.h"
#include "store/projectfile/ProjectRelease.h"
#include "store/projectfile/SectionDirectory.h"
#include "tests/fuzz/FuzzFiles.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

using namespace orvalin::store;
namespace fs = std::filesystem;

namespace {

fs::path out;
fs::path work;

using orvalin::fuzz::readFile;

void seed(const std::string& name, const std::string& project, const std::string* journal = nullptr) {
    std::ofstream f(out / (name + ".seed"), std::ios::binary);
    f << project;
    if (journal)
        f << orvalin::fuzz::kJournalSeparator << *journal;
}

void fail(const char* what, int rc) {
    std::fprintf(stderr, "spp_seeds: %s: %d\n", what, rc);
    std::exit(1);
}

SectionDescriptor descriptor(int i, int role = kRoleSection, int type = 0, int state = 3) {
    SectionDescriptor d;
    d.role = role;
    d.type = type;
    d.state = state;
    const std::string number = std::to_string(100000 + i * 11);
    d.number = makeField(number, 7);
    d.title = makeField("Section " + std::to_string(i), 80);
    d.headerNumber = makeField(number.substr(0, 2) + " " + number.substr(2, 2) + " " + number.substr(4, 2), 48);
    d.headerDate = makeField("2026-01-15", 16);
    d.date = makeField("2026/01/15", 11);
    d.time = makeField("09:00:00", 9);
    d.pageCount = 1;
    return d;
}

std::string lineText(int i) {
    std::string text = std::string(1, '\0') + "Running header " + std::to_string(i) + "\r\n" + '\0' + "\r\n";
    text += std::string(1, '\x01') + "PART 1 - GENERAL\r\n";
    text += std::string(1, '\x02') + "1.1 Text of section " + std::to_string(i) + "\tTab\x1A" + "\r\n";
    return text;
}

const char* kStructured =
    "<krv><sect id=S013300><header><no>01 33 00</no><title><eng>Title</eng><fr>Titre</fr></title>"
    "</header><sectcon><general><para><title><eng>Summary</eng></title><text><eng>Body.</eng></text>"
    "</para></general></sectcon></sect></krv>";

uint16_t add(KRVPIO& io, int s, const SectionDescriptor& d, std::string_view text, const std::string* part1) {
    uint16_t code = kNoSection;
    if (const int rc = io.addSectionBuffer(s, d, part1, &code, text, true, nullptr); rc != 0)
        fail("add section", rc);
    return code;
}

// Every kind of entry, from `first` on.
void addKinds(KRVPIO& io, int s, int first) {
    add(io, s, descriptor(first), lineText(first), nullptr);
    SectionDescriptor flagged = descriptor(first + 1);
    flagged.flags = 0x81;
    flagged.pageCount = 3;
    flagged.optionSet = 1;
    flagged.optionValue = 1;
    flagged.marker = 1;
    const std::string source = "src/" + std::to_string(first + 1) + ".txt";
    add(io, s, flagged, lineText(first + 1), &source);
    add(io, s, descriptor(first + 2, kRoleSection, kTypeStructured), kStructured, nullptr);
    const std::string linked = (work / "linked.spp").string();
    add(io, s, descriptor(first + 3, kRoleLink, 7), "", &linked);
    const std::string external = (work / "external.doc").string();
    add(io, s, descriptor(first + 4, kRoleSection, kTypeExternal), "external body", &external);
    add(io, s, descriptor(first + 5, kRoleContentsTop), lineText(first + 5), nullptr);
    add(io, s, descriptor(first + 6, kRoleContentsBottom), lineText(first + 6), nullptr);
    add(io, s, descriptor(first + 7, kRoleOwnData, 0, 12), lineText(first + 7), nullptr);
    add(io, s, descriptor(first + 8, kRoleSection, 0, 5), lineText(first + 8), nullptr);  // saved
    add(io, s, descriptor(first + 9, kRoleSection, 0, kStateSuperseded), lineText(first + 9), nullptr);
}

// A revision of code checked in: the new entry's parent is code, which is
// stamped. Returns the new codenum.
uint16_t revise(KRVPIO& io, uint16_t code, int i) {
    if (const int rc = io.openSection(code, 0, false, false, 1, false, nullptr, false); rc != 0)
        fail("open section", rc);
    uint16_t revised = kNoSection;
    if (const int rc = io.zcloseSection(code, lineText(i) + "\x02Revised.\r\n", &revised, false); rc != 0)
        fail("check in", rc);
    return revised;
}

// Creates a project at path, lets build fill it, commits and closes it.
template <class Build>
std::string make(const std::string& name, bool french, Build build, int kind = 3) {
    const std::string path = (work / (name + ".spp")).string();
    fs::remove(path);
    KRVPIO io;
    int s = 0;
    if (const int rc = io.createProject(kind, &s, french, 1, french, &path, true); rc != 0)
        fail("create", rc);
    io.slot(s).header->setTitle(french ? "Projet d'essai" : "Seed project");
    io.slot(s).headerDirty = 1;
    build(io, s);
    if (const int rc = io.commit(s); rc != 0)
        fail("commit", rc);
    io.slot(s).temporary = 0;
    if (const int rc = io.closeProject(s); rc != 0)
        fail("close", rc);
    const std::string bytes = readFile(path);
    seed(name, bytes);
    return path;
}

// The journal file's tag set back to a standing journal's, its checksum
// made to hold again.
std::string standing(std::string journal) {
    if (journal.size() < 40)
        return journal;
    std::memcpy(journal.data(), "SPPJRNL\x1A", 8);
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t k = 0; k + 8 < journal.size(); ++k) {
        h ^= static_cast<uint8_t>(journal[k]);
        h *= 0x100000001b3ull;
    }
    for (int k = 0; k < 8; ++k)
        journal[journal.size() - 8 + k] = static_cast<char>((h >> (8 * k)) & 0xFF);
    return journal;
}

// Opens the project at path as its writer, lets change act, commits, and
// writes seeds of the file before and after with the journal the commit
// kept (marked done, standing, cut off).
template <class Change>
void journalled(const std::string& name, const std::string& path, Change change) {
    const std::string before = readFile(path);
    KRVPIO io;
    int s = 0;
    if (const int rc = io.openProject(path, 2, &s); rc != 0)
        fail("open writer", rc);
    if (const int rc = io.loadProject(s); rc != 0)
        fail("load", rc);
    change(io, s);
    if (const int rc = io.commit(s); rc != 0)
        fail("commit", rc);
    const std::string journal = readFile(journalPathFor(path));
    const std::string after = readFile(path);
    if (const int rc = io.closeProject(s); rc != 0)
        fail("close", rc);
    if (journal.empty()) {
        std::fprintf(stderr, "spp_seeds: %s: the commit kept no journal\n", name.c_str());
        std::exit(1);
    }
    const std::string complete = standing(journal);
    const std::string half = complete.substr(0, complete.size() / 2);
    seed(name + "-after-done", after, &journal);
    seed(name + "-after-standing", after, &complete);
    seed(name + "-before-standing", before, &complete);
    seed(name + "-before-half", before, &half);
    seed(name + "-after-no-journal", after);
}

void writeDictionary(const char* path) {
    std::ofstream dict(path, std::ios::binary);
    for (const char* entry : {"\"HWX\\x11\"", "\"EVT\\x11\\x00\\x01\"", "\"PXZ\\x11\\x00\\x01\"",
                              "\"KRV\\x11\\x00\\x01\"", "\"\\x11MET\"", "\"SPPJRNL\\x1A\"", "\"SPPJDONE\"",
                              "\"\\x0A--SPP-JOURNAL--\\x0A\"", "\"\\xA0\\x02\"", "\"\\xD0\\x03\"",
                              "\"\\x80\\x81\\x00\\x00\"", "\"\\x70\\x06\"", "\"\\xFF\\xFF\\xFF\\xFF\"",
                              "\"\\x00\\x80\"", "\"<krv>\"", "\"\\x0D\\x0A\""})
        dict << entry << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [DICT] [sample.spp ...]\n", argv[0]);
        return 2;
    }
    out = argv[1];
    fs::create_directories(out);
    work = fs::temp_directory_path() / ("spp-seeds-" + std::to_string(::getpid()));
    fs::create_directories(work);
    orvalin::platform::setPrivateTempFolderForTests((work / "private").string());

    make("empty", false, [](KRVPIO&, int) {});
    const std::string kinds = make("kinds-one-group", false, [](KRVPIO& io, int s) { addKinds(io, s, 0); });
    make("french-own-layout", true, [](KRVPIO& io, int s) {
        HdrLayoutBytes layout = io.defaultLayout();
        layout[0] ^= 1;
        io.setProjectHeaderLayout(s, layout);
        io.setLocNumberSuffix(s, "B");
        addKinds(io, s, 0);
    });
    const std::string groups = make("three-groups", false, [](KRVPIO& io, int s) {
        for (int i = 0; i < 130; i += 10)
            addKinds(io, s, i);
    });
    make("revisions", false, [](KRVPIO& io, int s) {
        // A chain within a group and one across the boundary of the first.
        std::vector<uint16_t> codes;
        for (int i = 0; i < 62; ++i)
            codes.push_back(add(io, s, descriptor(i), lineText(i), nullptr));
        uint16_t c = revise(io, codes[1], 1);
        c = revise(io, c, 2);
        revise(io, codes[60], 60);
        revise(io, codes[61], 61);
        revise(io, codes[0], 0);
    });
    make("retired", false, [](KRVPIO& io, int s) {
        for (int i = 0; i < 6; ++i) {
            const uint16_t code = add(io, s, descriptor(i), lineText(i), nullptr);
            if (i % 2)
                io.stampSectionState(code, kStateSuperseded);
        }
    });

    make(
        "installer", false,
        [](KRVPIO& io, int s) {
            setReleaseField(*io.slot(s).header, 0x10000000u | (3u << 8));
            io.slot(s).headerDirty = 1;
            // Masters in division and discipline packages, one in none.
            for (int i = 0; i < 4; ++i) {
                SectionDescriptor d = descriptor(i, kRoleSection, kTypeStructured, 0);
                setInstallerPackages(d, i ? (1u << i) : 0, i == 2 ? 0x7FFE : 0);
                add(io, s, d, kStructured, nullptr);
            }
            // Delivery entries of each format, one named out of its folder;
            // deletion entries with and without packages, one naming a file
            // outside the targets.
            auto entry = [&](int i, uint8_t flags, uint8_t formats, uint32_t division, const std::string& part1,
                             const std::string& number) {
                SectionDescriptor d = descriptor(i, 3, kTypeExternal, 7);
                d.flags = flags;
                d.optionSet = 0x08;
                d.optionValue = i % 2 ? 0x08 : 0x09;
                d.number = makeField(number, 7);
                setInstallerPackages(d, division, 0, formats);
                add(io, s, d, "delivered body\r\n", &part1);
            };
            entry(10, 0x20, kDeliverStructured | kDeliverWord | kDeliverLineFormat, 0, "readme.txt", "900001");
            entry(11, 0x20, kDeliverWord, 1u << 3, "../../escape.txt", "900002");
            entry(12, 0x40, 0, 1u << 1, "", "100011");
            entry(13, 0x40, 0, 0, "", "100022");
            entry(14, 0x40, 0, 1u << 2, "", "../keep");
        },
        6);

    journalled("kinds-journal", kinds, [](KRVPIO& io, int s) {
        add(io, s, descriptor(50), lineText(50), nullptr);
        io.slot(s).header->setTitle("Changed");
        io.slot(s).headerDirty = 1;
    });
    journalled("groups-journal", groups, [](KRVPIO& io, int s) {
        const uint16_t first = io.firstSection(s, false, SectionQuery{});
        if (!(first & kNoSection))
            revise(io, first, 900);
        for (int i = 0; i < 70; ++i)
            add(io, s, descriptor(700 + i), lineText(i), nullptr);
    });

    int k = 0;
    for (int a = 3; a < argc; ++a)
        if (fs::exists(argv[a]))
            seed("sample-" + std::to_string(k++), readFile(argv[a]));
    if (argc > 2)
        writeDictionary(argv[2]);
    fs::remove_all(work);
    return 0;
}
