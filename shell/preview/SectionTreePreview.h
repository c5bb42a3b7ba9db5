// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What ties a project window's section tree to its preview: selecting a
// version in the tree renders that section into a page of its own and shows
// it; an item without a section, an external file or a section that cannot
// be rendered shows the splash page. Only the page on show is kept on disk.
//
// A version item whose text has "/" as its fifth character is compared with
// its direct parent, any other section item with the first version of its
// chain.

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

#include "shell/preview/HTMLFormView.h"
#include "shell/preview/SectionPreview.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace orvalin::shell::preview {

class SectionTreePreview : public QObject {
    Q_OBJECT
public:
    // slot: the window's project slot now (a save under a new name moves it).
    // busy: true while the tree is being rebuilt (its selection changes then mean nothing).
    SectionTreePreview(store::KRVPIO& io, std::function<int()> slot, const store::SystemSettings& settings,
                       PreviewStandards* standards, QTreeWidget* tree, CHTMLFormView* form,
                       std::function<bool()> busy, QObject* parent = nullptr);
    ~SectionTreePreview() override;

    // Renders the tree's current item again (the form's boxes call it too).
    void refreshPreview();
    const std::string& previewFile() const { return page_.path(); }
    // The list follows the tree when TrackTreeToList is on.
    std::function<void(uint16_t code)> selectInList;

private:
    void currentChanged(QTreeWidgetItem* item);

    store::KRVPIO& io_;
    std::function<int()> slot_;
    const store::SystemSettings& settings_;
    PreviewStandards* standards_;
    QPointer<QTreeWidget> tree_;
    QPointer<CHTMLFormView> form_;
    std::function<bool()> busy_;
    PreviewPage page_;
};

}  // namespace orvalin::shell::preview
