// A new, empty project in a store of its own, with the transaction record
// its property pages label their changes with.
#pragma once

#include <gtest/gtest.h>

#include "shell/properties/ProjectPages.h"
#include "store/projectfile/TransactionRecord.h"
#include "tests/support/TestFolder.h"

namespace orvalin::shell::properties {

class ProjectFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string path = folder.file("p.spp");
        ASSERT_EQ(io.createProject(3, &slot, false, 1, false, &path, true), 0);
        io.slot(slot).headerDirty = 0;
    }
    void TearDown() override { io.closeProject(slot); }
    ProjectSheetTarget target() { return {io, slot, &record}; }
    store::ProjectHeader& header() { return *io.slot(slot).header; }

    orvalin::testing::TestFolder folder;
    store::KRVPIO io;
    store::TransactionRecord record;
    int slot = 0;
};

}  // namespace orvalin::shell::properties
