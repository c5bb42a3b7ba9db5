// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a project window shows of its sections: the list (SectionListView)
// and the tree of version chains, both built by one PFileViewers that the
// pane owns. The window hands its switches in through switches() and asks
// for a refresh; everything else is the list's own.

#include <QPointer>
#include <QTreeWidget>
#include <QWidget>

#include <memory>
#include <vector>

#include "workspace/PFileViewers.h"
#include "workspace/SectionListView.h"

namespace orvalin::workspace {

// The section tree: the project root, one node per version chain, the
// chain's versions under it.
class SectionTreeView : public QTreeWidget {
    Q_OBJECT
public:
    explicit SectionTreeView(QWidget* parent = nullptr);
    void fill(const PFileViewers& viewers);
    // Selects the version node of a section; false when it has none.
    bool selectSection(uint16_t codenum);
    bool busy() const { return busy_; }

private:
    bool busy_ = false;
};

class SectionListPane : public QWidget {
    Q_OBJECT
public:
    // switches: the window's (null: the settings' view-by-division and retired switches).
    SectionListPane(store::KRVPIO& io, store::SystemSettings& settings, DivisionTitleCache* titles, int slot,
                    const ListSwitches* switches = nullptr, QWidget* parent = nullptr);
    ~SectionListPane() override;

    PFileViewers& viewers() { return *viewers_; }
    SectionListView* view() const { return view_; }
    // The window's switches; read at every refresh.
    ListSwitches& switches() { return switches_; }
    // A tree that follows the list (owned by whoever places it).
    SectionTreeView* makeTree(QWidget* parent = nullptr);

    // Reads the store again and rebuilds list and tree; refit fits the columns anew.
    void refresh(bool refit);
    // The 12-bit codes of the rows that stand for a section.
    std::vector<uint16_t> listedSectionCodes() const;

private:
    std::unique_ptr<PFileViewers> viewers_;
    ListSwitches switches_;
    SectionListView* view_;
    QPointer<SectionTreeView> tree_;
};

}  // namespace orvalin::workspace
