// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/external/ProjectLinks.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>

#include "platform/MessageSink.h"
#include "platform/NumberedStrings.h"
#include "store/projectfile/KRVPIO.h"
#include "store/projectfile/ProjectRelease.h"
#include "store/projectfile/SectionDirectory.h"
#include "store/projectfile/TransactionRecord.h"
#include "workspace/commands/SectionFileAdder.h"
#include "workspace/editing/EditorResults.h"
#include "workspace/external/ExternalSections.h"

namespace orvalin::workspace {

namespace {

// Builds the descriptor of a link entry, stores it in a project slot, and reads title and release
// from the project to be linked. addProjectLink checks the kind and the slot, stamps the file,
// lets linkDescriptor build the entry, adds it together with the path from storedLinkPath under a
// labelled transaction, then saves it. readLinkedProjectInfo stands apart from that path and uses
// a slot of its own.
constexpr uint16_t kAddExternal = 7;  // "ADDExtSectn"
constexpr int kModeReadOnly = 1;

}  // namespace

void ProjectLinkSpec::reset() {
    *this = ProjectLinkSpec{};
    // Must follow the assignment, which empties every field, the release included.
    release = todayDate();
}

store::SectionDescriptor linkDescriptor(const ProjectLinkSpec& s, const std::string& fileDate,
                                        const std::string& fileTime) {
    store::SectionDescriptor d;
    d.role = 4;
    d.type = 7;
    d.state = 13;
    if (s.flag1296)
        d.flags |= 0x10;
    if (s.kind == 1 || s.kind == 2)
        d.flags |= 0x08;
    if (s.kind == 2)
        d.flags |= 0x20;
    // Only a titled link carries language, release and title. 'F' sets the low bit of both option
    // bytes, 'E' only that of optionSet, and 0 neither, so an unset language stays distinct from
    // English.
    if (s.kind == 1) {
        if (s.language) {
            d.optionSet |= 0x01;
            if (s.language == 'F')
                d.optionValue |= 0x01;
        }
        d.headerDate = store::makeField(s.release, 16);
        d.title = store::makeField(s.title, 80);
    }
    if (s.pathMode == 2)
        d.kept47 |= 0x01;
    d.date = store::makeField(fileDate, 11);
    d.time = store::makeField(fileTime, 9);
    // Taken from the project path in path mode 2 as well: "/work/plant.spp" gives "plant".
    d.headerNumber = store::makeField(nameWithoutExtension(s.projectPath), 48);
    return d;
}

LinkedProjectInfo readLinkedProjectInfo(store::KRVPIO& io, const std::string& path) {
    LinkedProjectInfo info;
    int slot = 0;
    info.result = io.openProject(path, kModeReadOnly, &slot);
    // A refusal to write does not matter here, since the project is only read.
    if (info.result == store::kWriteRefusedReadOnly)
        info.result = 0;
    if (info.result != 0 || slot == 0)
        return info;
    info.result = io.loadProject(slot);
    if (info.result == 0 && io.isValidSlot(slot)) {
        info.title = io.slot(slot).header->titleText();
        info.release = store::headerReleaseName(*io.slot(slot).header).substr(0, 15);
    }
    // Also reached after a failed load, so the slot is given back while info.result keeps the
    // load's code.
    if (io.isValidSlot(slot))
        io.closeProject(slot);
    return info;
}

std::string storedLinkPath(const ProjectLinkSpec& s) { return s.pathMode == 2 ? s.secondPath : s.projectPath; }

int addProjectLink(store::KRVPIO& io, int slot, const ProjectLinkSpec& spec, uint16_t* codeOut) {
    // Set first, so that every failing exit leaves kNoSection in the caller's variable; the real
    // code is handed out only once the save has succeeded.
    if (codeOut)
        *codeOut = store::kNoSection;
    if (spec.kind != 1 && spec.kind != 2) {
        platform::messageSink().messageBox(
            {"Project LinkType is Unknown!", "", platform::MsgButtons::Ok, platform::MsgIcon::Warning});
        return kUnknownLinkKind;
    }
    if (!io.isValidSlot(slot))
        return store::kBadSlot;
    std::string date, time;
    fileStamp(spec.projectPath, date, time);
    const store::SectionDescriptor d = linkDescriptor(spec, date, time);
    // Both kinds record the path they link to: the store follows the entry
    // by it, and a titled link without it would lead nowhere.
    const std::string target = storedLinkPath(spec);
    uint16_t code = store::kNoSection;
    int rc = labelledStoreCall(io, kAddExternal, [&] {
        return io.addSectionBuffer(slot, d, &target, &code, std::string_view(), false, nullptr);
    });
    if (rc == 0) {
        rc = autoSaveSection(io, code, "the new external project link");
        if (rc == 0) {
            if (codeOut)
                *codeOut = code;
            pointOutManyEntries(io, slot);
            return 0;
        }
        return rc;
    }
    // A full project has its own numbered message; other results are shown with the path and the
    // code.
    if (rc == store::kGroupsFull)
        warnId(213);
    else
        warn(format("KRVPView::OnProjectLinkToProject - Unable to add section '%s' to the project, rc=%d.",
                    spec.projectPath, rc));
    return rc;
}

}  // namespace orvalin::workspace
