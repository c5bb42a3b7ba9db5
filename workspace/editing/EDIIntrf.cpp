// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/editing/EDIIntrf.h"

#include "sectiontext/headers/HdrLayout.h"
#include "store/projectfile/KRVPIO.h"
#include "store/projectfile/ProjectRecords.h"
#include "store/settings/SYSIO.h"
#include "workspace/editing/EditIndexFile.h"
#include "store/projectfile/StoreServices.h"
#include "workspace/editing/TDDEClient.h"
#include "workspace/editing/editorvocabulary.h"

#include <cstdio>

#include "store/projectfile/SectionFormats.h"

namespace orvalin::workspace {

namespace {

// Runs one conversation with the external editor through the client, addressed by the topic that
// setCodenum makes from the section's code, so setCodenum has to come before the calls that talk
// to the editor. sendEditorCommand is the main path: it connects, sends settings, file names and
// page layout, starts the advise links and only then executes the command, releasing the documents
// one by one for a print series. Window moves, size changes and focus are passed on only while the
// link is live. endSession stops the advise links and then shuts down.
constexpr int kConnectRetries = 31;

std::string format(const char* fmt, auto... args) {
    char buf[256];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

const char* yesNo(int v) { return v ? "Y" : "N"; }

// Header item alignment as the editor reads it: 0, 1, 3 for 2, else 2.
const char* alignWord(int a) {
    switch (a) {
    case 0: return "0";
    case 1: return "1";
    case 2: return "3";
    default: return "2";
    }
}

bool startsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

}  // namespace

int silentMessage(const std::string&, int, int) { return 0; }

EDIIntrf::EDIIntrf(TDDEClient& client, store::KRVPIO& io, const store::SystemSettings& settings)
    : client_(client), io_(io), settings_(settings) {}

void EDIIntrf::setCodenum(uint16_t codenum) {
    codenum_ = codenum;
    topic_ = topicText(codenum);
}

void EDIIntrf::clearFlags() {
    connected_ = 0;
    suppressReformatSent_ = 0;
    pageCountRequested_ = 0;
}

bool EDIIntrf::live() {
    // The editor may have ended the conversation since: the flag follows.
    if (connected_ && !client_.isConnected(topic_))
        connected_ = 0;
    return connected_ != 0;
}

int EDIIntrf::connected() const { return connected_ && client_.isConnected(topic_) ? 1 : 0; }

int EDIIntrf::poke(const char* item, const std::string& data) {
    return client_.poke(topic_, item, data) ? 0 : kNotIssued;
}

// After one pause it connects directly if the topic is already offered; otherwise the editor gets
// time to start, with one attempt per step. A complete failure takes 33 pauses of connectStepMs_:
// one before the topic check, one after it and one after each of the 31 attempts. The conversation
// is then removed from the client.
int EDIIntrf::ddeInit() {
    TDDEClient::Hold hold(client_);
    connected_ = 0;
    client_.pause(connectStepMs_);
    if (client_.topicCount(topic_) > 0 && client_.connect(topic_)) {
        connected_ = 1;
        return 0;
    }
    client_.pause(connectStepMs_);
    for (int attempt = 0; attempt < kConnectRetries; ++attempt) {
        if (client_.connect(topic_)) {
            connected_ = 1;
            return 0;
        }
        client_.pause(connectStepMs_);
    }
    client_.removeConversation(topic_);
    // The user sees nothing of this, since silentMessage discards its text; the caller learns of
    // the failure from kNoAnswer alone.
    silentMessage("EDIIntrf::ddeInit: Timeout error attempting to connect to Server.", 0x30, 0);
    return kNoAnswer;
}

int EDIIntrf::sendSettings(int suppressRepaginate) {
    if (!live())
        return kNotConnected;
    TDDEClient::Hold hold(client_);
    const int slot = store::decodeCodenum(codenum_).slot;
    std::string path;
    uint16_t set = 0, values = 0;
    std::array<uint16_t, 4> margins{};
    if (io_.isValidSlot(slot)) {
        const store::ProjectSlot& ps = io_.slot(slot);
        path = ps.path.value_or("");
        if (ps.header) {
            set = ps.header->pFlagsSet;
            values = ps.header->pFlagsValues;
            margins = ps.header->margins;
        }
    }
    std::string system;
    if (settings_.EditOpenWindowsFull) system += "[OPENWINDOWSFULL]";
    if (settings_.EditFitTextInWindow) system += "[FITTEXT]";
    if (settings_.EditShowIconBar) system += "[ICONBAR]";
    int rc = 0;
    // The chain stops at the first refused item and rc keeps its code. [TOPLINE] needs bit value 4
    // in both words: set = 4 with values = 0 means the flag is given but off, so an empty text
    // goes out.
    if ((rc = poke("/RESETEDITDDE", "")) || (rc = poke("/SETSYSTEMFLAGS", system)) ||
        (rc = poke("/SETPROJECTFLAGS", (set & 4) && (values & 4) ? "[TOPLINE]" : "")) ||
        (rc = poke("/SETPRINTMARGINS", format("%d %d %d %d", margins[0], margins[1], margins[2], margins[3]))) ||
        (rc = poke("/SETPROJNAME", path)) || (rc = poke("/SETFILENAME", path)))
        return rc;
    if (suppressRepaginate || settings_.SuppressRepaginateOnSave)
        return poke("/SUPPRESSREPAGINATE", "");
    return 0;
}

int EDIIntrf::sendFileNames() {
    TDDEClient::Hold hold(client_);
    std::string spec;
    if (!(codenum_ & store::kNoSection)) {
        // Work data with a length of 0 is used as the file path itself; otherwise the section's
        // linked path is read and resolved. A linked path that can't be resolved is sent as empty.
        const std::string* work = io_.getSectionWorkData(codenum_);
        if (work && io_.getSectionWorkDataLength(codenum_) == 0)
            spec = *work;
        else if (io_.readLinkedProjectPath(codenum_, spec) == 0)
            spec = ownDataFilePath(spec).value_or(std::string());
    }
    if (int rc = poke("/SETFILESPEC", spec))
        return rc;
    // Has to come after sendSettings, which sends the project path under the same item. With spec
    // "/a/b/s.spd" and pdfName "SECTION-01100", the name is cut to 12 characters and
    // "/a/b/SECTION-0110.pdf" goes out.
    if (options_ && options_->printToPdf && !spec.empty()) {
        const size_t cut = spec.find_last_of('/');
        const std::string folder = cut == std::string::npos ? std::string() : spec.substr(0, cut + 1);
        if (int rc = poke("/SETFILENAME", folder + options_->pdfName.substr(0, 12) + ".pdf"))
            return rc;
    }
    std::string title;
    if (!(codenum_ & store::kNoSection))
        title = store::fieldText(io_.sectionEntry(codenum_).descriptor.headerNumber).substr(0, 47);
    return poke("/SETSECTIONNAME", title);
}

int EDIIntrf::sendPageLayout(uint16_t codenum) {
    TDDEClient::Hold hold(client_);
    const store::SectionEntry e = io_.sectionEntry(codenum);
    int width = e.format.width & 0x7FFF;
    const int slot = store::decodeCodenum(codenum).slot;
    if (io_.isValidSlot(slot) && io_.slot(slot).header) {
        const store::SectionFormat& project = io_.slot(slot).header->defaultFormat;
        // The project's width applies only when it has its own and the section doesn't: project 80
        // and a section without the flag give 80, while a section with its own 72 keeps 72. The
        // mask drops the top bit of the stored value.
        if ((project.flags & store::kOwnWidth) && !(e.format.flags & store::kOwnWidth))
            width = project.width & 0x7FFF;
    }
    if (int rc = poke("/SETPAGEWIDTH", format("%d", width)))
        return rc;
    const store::HdrLayoutBytes* pending = (codenum & store::kNoSection) ? nullptr : io_.getPendingLayout(codenum);
    const text::HdrLayout layout = text::HdrLayout::fromBytes(pending ? pending->data() : e.layout.data());
    std::string main;
    for (int n = 1; n <= 5; ++n) {
        const text::HdrLayoutItem* it = layout.item(n);
        if (n > 1)
            main += ' ';
        // The precision pads with zeros: rows 1 to 3 and columns 5 to 40 become "01 03 005 040".
        main += format("%2.2d %2.2d %3.3d %3.3d", it->firstRow, it->lastRow, it->firstCol, it->lastCol);
    }
    if (int rc = poke("/SETHEADERMAINLAYOUT", main))
        return rc;
    // Bits 1 and 2 hold the style: flags = 2 gives style 1 and "Y N", flags = 4 gives 2 and "N Y",
    // flags = 6 gives 3 and "Y Y".
    const int style = (layout.flags >> 1) & 3;
    if (int rc = poke("/SETHEADERLINES", format("%s %s", yesNo(style == 1 || style == 3), yesNo(style >= 2))))
        return rc;
    return poke("/SETHEADERJUST", format("%s %s %s %s %s", alignWord(layout.item(2)->align),
                                         alignWord(layout.item(1)->align), alignWord(layout.item(3)->align),
                                         alignWord(layout.item(4)->align), alignWord(layout.item(5)->align)));
}

int EDIIntrf::sendEditorCommand(const std::string& command, const store::EditRunOptions* options) {
    TDDEClient::Hold hold(client_);
    if (int rc = ddeInit())
        return rc;
    // Set before sendFileNames, which takes the PDF name from it. Only the pointer is kept, so the
    // options have to outlive its use here.
    options_ = options;
    if (int rc = sendSettings(options ? options->suppressRepaginate : 0))
        return rc;
    if (int rc = sendFileNames())
        return rc;
    if (int rc = sendPageLayout(codenum_))
        return rc;
    // The links come up before the command runs, so data it triggers has a link to arrive on.
    for (const char* item : kAdviseItems)
        if (!client_.adviseStart(topic_, item, true))
            return kNotIssued;

    std::string text = command;
    if (command == "/NOCOMMAND") {
        text = "/FILEOPEN";
    } else if (startsWith(command, "/PRINTDOCUMENT")) {
        // The prefix also covers "/PRINTDOCUMENTSERIES". With separator pages on, floating footer
        // off and pages 1 to 5 the text is "/PRINTDOCUMENT Y N 1 5"; without options it ends in "N
        // N 0 0".
        text = format("%s %s %s %d %d", command.c_str(), yesNo(options && options->separatorPages),
                      yesNo(options && options->floatingFooter), options ? options->firstPage : 0,
                      options ? options->lastPage : 0);
        if (options && options->sendBackPageCount) text += " [SENDBACKPAGECNT]";
        if (options && options->alignCscPartName) text += " [ALIGNCSCPARTNAME]";
        if (options && options->alignCscArticleTitle) text += " [ALIGNCSCARTICLETITLE]";
    } else if (command == "/EXPORTWP6") {
        text = command + " " + (options ? options->exportPath : std::string());
    }
    if (options) {
        if (options->suppressReformat) {
            text += " [SUPPRESSREFORMAT]";
            suppressReformatSent_ = 1;
        }
        if (text == "/FILEOPEN") {
            if (options->alignCscPartName) text += " [ALIGNCSCPARTNAME]";
            if (options->alignCscArticleTitle) text += " [ALIGNCSCARTICLETITLE]";
        }
        // Remembered, like suppressReformatSent_, because releaseDocument repeats both flags for
        // each document of a series.
        pageCountRequested_ = options->sendBackPageCount ? 1 : 0;
    }
    if (!client_.execute(topic_, text))
        return kNotIssued;
    if (command == "/NOCOMMAND")
        return 0;
    if (startsWith(text, "/PRINTDOCUMENT") && options && options->waitSeconds > 0)
        client_.pause(options->waitSeconds * printUnitMs_);
    if (startsWith(text, "/PRINTDOCUMENTSERIES") && options) {
        // A copy: the options may be replaced while the series is released.
        const std::vector<uint16_t> series = options->seriesCodes;
        // Positions start at 1 because 0 means stop: two sections give releases 1 and 2, then the
        // "/STOPPRINTER" below. Each layout is sent ahead of its release.
        for (size_t i = 0; i < series.size(); ++i) {
            sendPageLayout(series[i]);
            if (int rc = releaseDocument(static_cast<int>(i + 1)))
                return rc;
        }
        return releaseDocument(0);
    }
    return 0;
}

int EDIIntrf::releaseDocument(int position) {
    std::string text = "/STOPPRINTER";
    if (position > 0) {
        text = format("/PRINTRELEASEDOCUMENT %d", position);
        if (suppressReformatSent_) text += " [SUPPRESSREFORMAT]";
        if (pageCountRequested_) text += " [SENDBACKPAGECNT]";
    }
    return client_.execute(topic_, text) ? 0 : kNotIssued;
}

int EDIIntrf::moveWindow(int left, int top) {
    // The frame can move before the editor answers or after it has gone; nothing is sent then.
    if (!live())
        return kNotConnected;
    return poke("/RETMOVEWINDOW", format("%d %d", left, top));
}

int EDIIntrf::resizeWindow(int sizeKind, int width, int height) {
    if (!live())
        return kNotConnected;
    const char* kind = sizeKind == 2 ? "MAX" : sizeKind == 1 ? "MIN" : "NORM";
    return poke("/RETRESIZEWINDOW", format("%s %d %d", kind, width, height));
}

int EDIIntrf::setWindowActive(int active) {
    if (!live())
        return kNotConnected;
    return client_.execute(topic_, active ? "/RETACTIVEWINDOW" : "/RETINACTIVEWINDOW") ? 0 : kNotIssued;
}

int EDIIntrf::endSession() {
    TDDEClient::Hold hold(client_);
    // An editor that has gone has no links left to stop.
    if (live())
        for (const char* item : kAdviseItems)
            if (!client_.adviseStop(topic_, item))
                return kNotIssued;
    return shutdown();
}

int EDIIntrf::shutdown() {
    TDDEClient::Hold hold(client_);
    // The command needs the topic, so it goes out before the removal. Its result isn't looked at:
    // the conversation is dropped whether or not the editor still answers.
    if (live())
        client_.execute(topic_, "/CMDSHUTDOWN");
    client_.removeConversation(topic_);
    connected_ = 0;
    return 0;
}

}  // namespace orvalin::workspace
