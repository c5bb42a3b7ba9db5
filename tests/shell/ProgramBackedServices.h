#pragma once
// Fake services that take the program's own settings, store and start-up
// shell command, and, for the editing tests, its editor conversation and
// project panes; every other step stays a fake.

#include "shell/app/ProgramServices.h"
#include "tests/shell/FakeServices.h"

namespace orvalin::shell::testing {

class ProgramProjectServices : public FakeServices {
public:
    std::unique_ptr<SystemSettings> makeSettings(Profile& profile) override { return program.makeSettings(profile); }
    std::unique_ptr<ProjectStore> makeStore() override { return program.makeStore(); }
    bool processShellCommand(AppContext& c, const CommandLine& cl) override {
        return program.processShellCommand(c, cl);
    }
    bool openFile(AppContext& c, const std::string& path) override { return program.openFile(c, path); }
    ProgramServices program;
};

class ProgramEditingServices : public ProgramProjectServices {
public:
    std::unique_ptr<ProgramObject> makeDdeClient() override { return program.makeDdeClient(); }
    ProjectPaneFactory* projectPanes(AppContext& c) override { return program.projectPanes(c); }
};

}  // namespace orvalin::shell::testing
