// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/preview/SectionTreePreview.h"

#include <QTreeWidget>

#include "platform/MessageSink.h"

namespace orvalin::shell::preview {

// Keeps the form showing a page for the tree's current item. A selection change and the form's
// refresh callback both end in refreshPreview, but only the first is held back while busy_ reports
// true. refreshPreview turns the item into a section code, has LoadSection render it and gives the
// file to the form, or falls back to the splash page. page_ owns the file on show and is replaced
// only after the form has been given something else.
SectionTreePreview::SectionTreePreview(store::KRVPIO& io, std::function<int()> slot,
                                       const store::SystemSettings& settings, PreviewStandards* standards,
                                       QTreeWidget* tree, CHTMLFormView* form, std::function<bool()> busy,
                                       QObject* parent)
    : QObject(parent),
      io_(io),
      slot_(std::move(slot)),
      settings_(settings),
      standards_(standards),
      tree_(tree),
      form_(form),
      busy_(std::move(busy)) {
    if (tree_)
        connect(tree_, &QTreeWidget::currentItemChanged, this,
                [this](QTreeWidgetItem* item, QTreeWidgetItem*) { currentChanged(item); });
    if (form_)
        form_->refresh = [this] { refreshPreview(); };
}

// The form owns this object and its refresh callback; it is never called
// once the form's destruction has begun, so nothing is undone here.
SectionTreePreview::~SectionTreePreview() = default;

void SectionTreePreview::currentChanged(QTreeWidgetItem*) {
    if (busy_ && busy_())
        return;
    refreshPreview();
}

void SectionTreePreview::refreshPreview() {
    if (!form_)
        return;
    QTreeWidgetItem* item = tree_ ? tree_->currentItem() : nullptr;
    // The project root and the chain nodes stand for no one version.
    const int raw = item && item->parent() ? item->data(0, Qt::UserRole).toInt() : -1;
    // A missing item, or one without a parent, arrives here as -1.
    if (raw < 0 || (raw & store::kNoSection)) {
        platform::messageSink().statusText("");
        form_->showSplashPage();
        page_ = PreviewPage();
        return;
    }
    // Slots count from 1 but are stored from 0 in the top four bits: slot 3 with item value 5
    // gives 0x2005.
    const uint16_t code = uint16_t(((slot_() - 1) << 12) | (raw & 0xFFF));
    // Runs before the checks below, so the list follows even to a section that ends on the splash
    // page.
    if (settings_.TrackTreeToList && selectInList)
        selectInList(code);
    if (!io_.sectionExists(code) || io_.sectionEntry(code).descriptor.type == store::kTypeExternal) {
        form_->showSplashPage();
        page_ = PreviewPage();
        return;
    }
    const QString text = item->text(0);
    PreviewChoices choices;
    // The size test guards text[4]: "0012/1" gives false, "0012" gives true.
    choices.compareWithBase = !(text.size() > 4 && text[4] == QLatin1Char('/'));
    choices.showChanges = form_->showChanges();
    choices.links = form_->links();
    choices.separateWindow = form_->separateWindow();
    PreviewResult result = LoadSection(io_, code, choices, settings_, standards_);
    // Done before rc is looked at, so the box is cleared even if rendering failed afterwards.
    // switchLinksOff does not call refresh, so this cannot loop.
    if (result.linksOff)
        form_->switchLinksOff();
    if (result.rc != 0) {
        form_->showSplashPage();
        page_ = PreviewPage();
        return;
    }
    // The new page first, then the old one goes.
    form_->showPage(result.page.path());
    page_ = std::move(result.page);
}

}  // namespace orvalin::shell::preview
