// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What fills a project window's list and tree: the workspace's section list
// pane over the frame's project slot, with the frame's switches, the
// program's settings and the division-title cache. The frame's strip shows
// how many structured sections are hidden and, for a large project, how
// full it is.

#include "shell/windows/ImageLst.h"
#include "shell/windows/ProjectFrame.h"

#include <QIcon>

#include <memory>

namespace orvalin::workspace {
class SectionListPane;
}

namespace orvalin::shell::preview {
class PreviewStandards;
}

namespace orvalin::shell {

class SectionPaneFactory : public ProjectPaneFactory {
public:
    explicit SectionPaneFactory(AppContext& ctx);
    ~SectionPaneFactory() override;

    QWidget* makeListView(ProjectFrame& frame) override;
    QWidget* makeTreeView(ProjectFrame& frame) override;
    // The preview column, rendering what the frame's tree selects.
    QWidget* makePreview(ProjectFrame& frame) override;
    void refreshViews(ProjectFrame& frame, bool refit) override;
    std::vector<uint16_t> listedSectionCodes(ProjectFrame& frame) override;
    int listFixedColumnsWidth(ProjectFrame& frame) override;
    int listTitleWidth(ProjectFrame& frame) override;
    int treeContentWidth(ProjectFrame& frame) override;

    // The list pane of a frame, or null.
    static workspace::SectionListPane* listPaneOf(ProjectFrame& frame);

    // A list row's picture: its image with its overlay (0 none) drawn on top.
    QIcon listIcon(int image, int overlay);

private:
    void showCounts(ProjectFrame& frame, workspace::SectionListPane& pane);
    AppContext& ctx_;
    ImageLst listImages_;
    bool imagesBuilt_ = false;
    // The standards catalogue as the previews open it; null without one.
    std::unique_ptr<preview::PreviewStandards> standards_;
    bool standardsChecked_ = false;
    // Standard links open in a separate window: kept for the program run.
    bool separateLinkWindow_ = false;
};

}  // namespace orvalin::shell
