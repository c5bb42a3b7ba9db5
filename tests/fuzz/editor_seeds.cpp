// SPDX-License-Identifier: GPL-3.0-or-later
// Seeds for editor_fuzz: index lines written by the program's own writer for
// every editor, run mode and language, then each field in turn given each
// odd form (missing, signed, beyond its width, hexadecimal, unknown words,
// blanks and tabs between, a path with blanks, leading out of the private
// folder, at and beyond the longest path); and editor notifications for every
// advise item with short, exact and long advise data; and association
// files naming the editor in each way, with each form of Exec line.
// Not built by the test suite: see build.sh.
//   editor_seeds FOLDER [DICT]
#include "workspace/editing/EditIndexFile.h"
#include "workspace/editing/editorvocabulary.h"
#include "tests/fuzz/FuzzFiles.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace orvalin::workspace;
namespace fs = std::filesystem;

int main(int argc, char** argv) {
    const auto folder = orvalin::fuzz::seedFolder(argc, argv);
    if (!folder)
        return 2;
    const fs::path& out = *folder;
    int k = 0;
    auto seed = [&](const std::string& text) {
        std::ofstream(out / ("seed-" + std::to_string(k++)), std::ios::binary) << text;
    };
    for (int editor = 0; editor <= 3; ++editor)
        for (int mode = 0; mode <= 16; ++mode)
            for (bool french : {false, true})
                if (auto line = formatIndexLine(0x1041, editor, mode, french, editor == 1 ? 1234 : 0,
                                                editor == 1 ? "140737488355328" : "sect0001.krv"))
                    seed(*line);

    // Each of the nine fields in turn replaced by each odd form.
    const std::vector<std::string> fields = {"00001041", "2", "02", "02", "KRVEDIT", "EDITOR", "ENG", "0",
                                             "my folder/sect 0001.krv"};
    const std::vector<std::string> odd = {"", "-1", "+5", "0", "99", "999999999999999999", "9999999999999999999",
                                          "0x1F", "FFFFFFFF", "krvedit", "EDITORX", std::string(30, 'W'),
                                          "../../etc/passwd", "/etc/passwd", "\t", "a\x01" "b",
                                          std::string(4095, 'p'), std::string(4096, 'p')};
    for (size_t f = 0; f < fields.size(); ++f)
        for (const std::string& o : odd) {
            std::string line;
            for (size_t i = 0; i < fields.size(); ++i)
                line += (i ? " " : "") + (i == f ? o : fields[i]);
            seed(line + "\r\n");
        }
    seed("00001041\t2\t02 02  KRVEDIT\vEDITOR\fENG 0   path with  blanks   \r\nsecond line\r\n");
    seed("00001041 2 02 02 KRVEDIT EDITOR ENG 0 path\rrest");
    seed("00001041 2 02 02 KRVEDIT EDITOR ENG 0");
    seed("");

    // The desktop's association files: the default, an added association
    // or a listed type, with each form of Exec line.
    const std::vector<std::string> execs = {
        "krve %f", "\"/opt/my editor/krve\" --open=%f", "krve", "krve %F %u %U %%", "krve \"unclosed",
        "krve\\s%f", "env A=\"b\\\"c\" krve %i %c %k %f", "\"\"", "", "  ", "krve \"%f\"", "%f", "krve %",
        "krve \\n%f\\t\\r\\\\ \\q"};
    const std::vector<std::string> how = {
        "[Default Applications]\napplication/x-orvalin-section-index=krve.desktop\n",
        "[Added Associations]\napplication/x-orvalin-section-index=none.desktop;krve.desktop;\n",
        "[Default Applications]\napplication/x-orvalin-section-index=../krve.desktop;/krve.desktop\n", ""};
    for (const std::string& h : how)
        for (const std::string& e : execs)
            seed("# association\n" + h +
                 "[Desktop Entry]\nType=Application\nMimeType=text/plain;application/x-orvalin-section-index;\n"
                 "Exec=" + e + "\n");
    seed("[Desktop Entry]\nType=Application\nHidden=true\nExec=krve %f\n"
         "MimeType=application/x-orvalin-section-index\n");
    seed("[Desktop Entry]\nType=Link\nExec=krve %f\nMimeType=application/x-orvalin-section-index\n");
    seed("[Desktop Entry]\r\n Type = Application \r\nExec= krve %f\r\n"
         "MimeType=application/x-orvalin-section-index\r\n[Desktop Entry]\nExec=other\n");

    // Notifications: topic, item and advise data cut at 0x1F.
    const std::vector<std::string> items = {"/DOSAVE", "/DOSAVEEXIT", "/DODISCARD", "/DOSAVEAS", "/READYTOPRINT",
                                            "/GETPRINTEDPAGECNT", "/dosave", "/OTHER"};
    for (const std::string& item : items)
        for (const std::string& data : {"", "0003", "0300", "0012066010", "00120660", "12a4b6c8d0", "9999999999999"})
            seed(topicText(0x1041) + "\x1F" + item + "\x1F" + data);
    seed("zzzz\x1F/DOSAVE\x1F" "0001");
    seed(std::string(60, 'F') + "\x1F" + std::string(60, 'I') + "\x1F" + std::string(60, '9'));

    if (argc > 2) {
        std::ofstream dict(argv[2], std::ios::binary);
        for (int i = 0; i < 3; ++i)
            dict << '"' << editorKeyword(i) << "\"\n";
        for (int i = 0; i < 16; ++i)
            dict << '"' << runModeKeyword(i) << "\"\n";
        for (const std::string& item : items)
            dict << '"' << item << "\"\n";
        for (const char* w : {"[Default Applications]", "[Added Associations]", "[Desktop Entry]", "Exec=",
                              "Type=Application", "MimeType=", "Hidden=true", "application/x-orvalin-section-index",
                              "krve.desktop", "%f", "%F", "%u", "%%", "\\\\s", "ENG", "FRN", "\\x1F", "\\x0D\\x0A",
                              "..", "/", "\\\\"})
            dict << '"' << w << "\"\n";
    }
    return 0;
}
