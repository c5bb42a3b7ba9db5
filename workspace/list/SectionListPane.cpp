// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/list/SectionListPane.h"

#include "workspace/copying/CopyMenu.h"
#include "workspace/exports/OutputMenu.h"

#include "workspace/editing/EditIndexFile.h"
#include "workspace/list/ListSectionRows.h"
#include "workspace/list/SectFilterDialogs.h"
#include "workspace/editing/SectionEditing.h"

#include <QVBoxLayout>

namespace orvalin::workspace {

SectionTreeView::SectionTreeView(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
}

void SectionTreeView::fill(const PFileViewers& viewers) {
    busy_ = true;
    clear();
    const auto& nodes = viewers.tree();
    if (!nodes.empty()) {
        std::vector<QTreeWidgetItem*> items(nodes.size(), nullptr);
        auto make = [&](int n, QTreeWidgetItem* parent, auto& self) -> void {
            const TreeNode& node = nodes[size_t(n)];
            auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
            item->setText(0, node.oemText ? oemToDisplay(node.text) : QString::fromStdString(node.text));
            item->setIcon(0, sectionListIcon(node.image == 25 ? 16 : node.image));
            item->setData(0, Qt::UserRole, int(node.codenum));
            if (node.bold) {
                QFont f = item->font(0);
                f.setBold(true);
                item->setFont(0, f);
            }
            for (int child : node.children)
                self(child, item, self);
            item->setExpanded(true);
        };
        make(0, nullptr, make);
    }
    busy_ = false;
}

bool SectionTreeView::selectSection(uint16_t codenum) {
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        QTreeWidgetItem* item = *it;
        const bool version = item->parent() && item->parent()->parent();
        if ((item->data(0, Qt::UserRole).toInt() & 0xFFF) == (codenum & 0xFFF) &&
            (version || item->childCount() == 0) && item->parent()) {
            busy_ = true;
            scrollToItem(item);
            setCurrentItem(item);
            busy_ = false;
            return true;
        }
    }
    return false;
}

SectionListPane::SectionListPane(store::KRVPIO& io, store::SystemSettings& settings, DivisionTitleCache* titles,
                                 int slot, const ListSwitches* switches, QWidget* parent)
    : QWidget(parent), viewers_(std::make_unique<PFileViewers>(io, settings, titles)) {
    if (switches) {
        switches_ = *switches;
    } else {
        switches_.byDivision = settings.ViewSectionListByDivision;
        switches_.retired = settings.ViewRetiredSections;
        switches_.structured = 1;
    }
    viewers_->setSlot(slot);
    viewers_->setFrameSwitches(&switches_);
    view_ = new SectionListView(*viewers_, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    view_->setupColumns();
    new ListExportMenu(*view_, settings, this);
    new ListCopyMenu(*view_, this);
    connect(view_, &SectionListView::rowSelected, this, [this](uint16_t code) {
        if (tree_ && viewers_->settings().TrackListToTree)
            tree_->selectSection(code);
    });
}

SectionListPane::~SectionListPane() {
    editing_.reset();  // its editor runs end while the list is still there
    delete view_;      // before the viewers it shows
    view_ = nullptr;
}

void SectionListPane::attachEditor(TDDEClient& client, EditorEvents& events, bool interfaceFrench) {
    editorRows_ = std::make_unique<ListSectionRows>(*viewers_);
    editorRows_->refreshList = [this] { refresh(false); };
    editorRows_->filterChooser = [this, interfaceFrench](uint16_t) {
        if (!statistics_)
            return 0;
        return askSectionFilter(*statistics_, viewers_->settings().DefaultFiltertoPrivatePublic, interfaceFrench, this);
    };
    editing_ = std::make_unique<SectionEditing>(SectionEditing::Setup{
        viewers_->store(), viewers_->settings(), client, events, *editorRows_, interfaceFrench, viewers_->slot(), {}});
    // The project's language, or the other one.
    connect(view_, &SectionListView::openRequested, this, [this](uint16_t code, OpenAction action) {
        if (action == OpenAction::Open)
            editing_->openSection(code, kRunEditor, 2);
    });
    connect(view_, &SectionListView::commandRequested, this, [this](int command, uint16_t code) {
        if (command == SectionListView::kOpenSection) {
            editing_->openSection(code, kRunEditor, 2);
        } else if (command == SectionListView::kOpenOtherLanguage) {
            const int slot = store::decodeCodenum(code).slot;
            const store::KRVPIO& io = viewers_->store();
            const bool french = io.isValidSlot(slot) && io.slot(slot).header && io.slot(slot).header->language;
            editing_->openSection(code, kRunEditor, french ? 0 : 1);
        }
    });
}

void SectionListPane::onEditorCommand(int command, uint16_t code, EditorDocumentLink* doc, uint32_t value) {
    if (editing_)
        editing_->onEditorCommand(command, code, doc, value);
}

bool SectionListPane::isWrapperProject() const { return editing_ && editing_->isWrapperProject(); }

void SectionListPane::writeBackSectionFile(uint16_t code) {
    if (editing_)
        editing_->writeBackSectionFile(code);
}

void SectionListPane::closeProjectDocument() {
    if (editing_)
        editing_->closeProjectDocument();
}

void SectionListPane::updateEditorViews() {
    if (editing_)
        editing_->updateEditorViews();
}

SectionTreeView* SectionListPane::makeTree(QWidget* parent) {
    auto* tree = new SectionTreeView(parent);
    tree_ = tree;
    tree->fill(*viewers_);
    // A section chosen in the tree is selected in the list too, when the user wants that.
    connect(tree, &QTreeWidget::currentItemChanged, this, [this, tree](QTreeWidgetItem* item) {
        if (!item || tree->busy() || !viewers_->settings().TrackTreeToList)
            return;
        const int code = item->data(0, Qt::UserRole).toInt();
        if (code & store::kNoSection)
            return;
        view_->clearSelection();
        view_->selectSectionRow(uint16_t(code));
    });
    return tree;
}

void SectionListPane::refresh(bool refit) {
    if (refit)
        viewers_->divisionSwitchChanged = 1;
    view_->refresh(true, viewers_->sortMode());
    if (tree_)
        tree_->fill(*viewers_);
}

std::vector<uint16_t> SectionListPane::listedSectionCodes() const {
    std::vector<uint16_t> out;
    for (const SectionRow& r : viewers_->rows())
        if (!r.isHeader())
            out.push_back(uint16_t(r.codenum & 0xFFF));
    return out;
}

}  // namespace orvalin::workspace
