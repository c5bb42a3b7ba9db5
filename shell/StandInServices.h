// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The services the program starts with until the real settings object and
// project store are plugged in: settings kept in the profile (the interface
// language, "OpenLastProject", "ViewDebuggingData") with the program's
// folders taken from where it runs, and a store that has no project slots.

#include "shell/AppServices.h"

namespace orvalin::shell {

class ProfileSystemSettings : public SystemSettings {
public:
    explicit ProfileSystemSettings(std::unique_ptr<Profile> profile);
    void setDefaults() override;
    bool readUILanguage(bool& french) override;
    void fixFolders() override;
    std::string currentFolder() const override { return currentFolder_; }
    std::string programFileName() const override { return programFileName_; }
    std::string programFolder() const override { return programFolder_; }
    std::string programFilesFolder() const override { return programFilesFolder_; }
    void loadSettings() override;
    void saveSettings() override;
    void enableDebuggingData() override;
    void setUILanguage(bool french) override { french_ = french; }
    bool openLastProject() const override { return openLastProject_; }

private:
    std::unique_ptr<Profile> profile_;
    bool french_ = false;
    bool openLastProject_ = false;
    std::string currentFolder_, programFileName_, programFolder_, programFilesFolder_;
};

class NoProjectStore : public ProjectStore {
public:
    int openProject(const std::string&, int, int&) override { return -19; }
    int loadProject(int) override { return -33; }
    int closeProject(int) override { return -33; }
    void releaseLinkedProjects(int) override {}
    bool isSlotInUse(int) const override { return false; }
    int projectKind(int) const override { return 0; }
    int readOnlyMark(int) const override { return 0; }
    ProjectPageFormat projectPageFormat(int) const override { return {}; }
    std::vector<uint16_t> ownSections(int, int) const override { return {}; }
    EditorDocumentLink* openEditorDocument(uint16_t) const override { return nullptr; }
    void clearOpenEditorDocument(uint16_t) override {}
    std::optional<std::vector<uint16_t>> seriesCodes(uint16_t) const override { return std::nullopt; }
    void setSeriesPageCount(uint16_t, int) override {}
};

class StandInServices : public AppServices {
public:
    std::unique_ptr<Profile> makeProfile() override;
    std::unique_ptr<SystemSettings> makeSettings() override;
    std::unique_ptr<ProjectStore> makeStore() override;
};

}  // namespace orvalin::shell
