// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/windows/SectionPanes.h"

#include <QHeaderView>
#include <QTimer>

#include "shell/app/AppContext.h"
#include "shell/data/DivisionTitlesService.h"
#include "shell/app/EditorConversation.h"
#include "shell/app/KrvpioProjectStore.h"
#include "shell/windows/ApplicationCommands.h"
#include "shell/windows/MainWindow.h"
#include "shell/windows/StripFillStyle.h"

#include <QApplication>
#include <QCursor>
#include <QPointer>
#include "shell/data/StandardsSetObject.h"
#include "shell/preview/HTMLFormView.h"
#include "shell/preview/SectionTreePreview.h"
#include "shell/designer/HeaderDesignerWindow.h"
#include "sectiontext/model/ReferencePasses.h"
#include "workspace/list/ParserStatistics.h"
#include "workspace/list/SectionListPane.h"

namespace orvalin::shell {

namespace {

// Builds a project frame's panes (section list, section tree and HTML preview) and answers
// questions about their widths, listed codes and icons. The order of making them matters: the list
// pane makes the tree and the preview works from the tree, so a pane comes out null while the one
// it needs is missing. makeListView() does most of the wiring, through callbacks for the header
// designer, dragging and copying. The state of a drag is kept in the main window, where the lists
// of all projects find it.
workspace::ListSwitches switchesOf(const ProjectFrame& frame) {
    return {frame.viewByDivision, frame.retiredSections, frame.structuredSections};
}

// The program's standards catalogue, opened for one page at a time.
class CatalogueStandards : public preview::PreviewStandards {
public:
    explicit CatalogueStandards(CDAOTechStandardsSet& set) : set_(set) {}
    // The set is handed out only after it opened, which a result of 0 tells; otherwise the caller
    // gets null and has no catalogue to read.
    text::StandardsCatalogue* openReporting() override { return set_.openReporting() == 0 ? &set_ : nullptr; }
    void close() override { set_.closeIfOpen(); }

private:
    // Borrowed, not owned: the set must outlive this object.
    CDAOTechStandardsSet& set_;
};

}  // namespace

SectionPaneFactory::SectionPaneFactory(AppContext& ctx) : ctx_(ctx) {}
SectionPaneFactory::~SectionPaneFactory() = default;

workspace::SectionListPane* SectionPaneFactory::listPaneOf(ProjectFrame& frame) {
    // The cast gives null for a frame without a list pane and for a pane of another type alike, so
    // callers need one check.
    return dynamic_cast<workspace::SectionListPane*>(frame.pane(ProjectFrame::Pane::List));
}

QWidget* SectionPaneFactory::makeListView(ProjectFrame& frame) {
    store::SYSIO* sysio = ctx_.settings ? ctx_.settings->settingsIO() : nullptr;
    // A list needs the settings and a valid slot to read; without either no pane is made. Missing
    // division titles are no obstacle, as the list then gets a null cache.
    if (!sysio || !frame.store().isValidSlot(frame.slot()))
        return nullptr;
    DivisionTitlesService* titles = divisionTitlesOf(ctx_.divisionTitleCache.get());
    const workspace::ListSwitches switches = switchesOf(frame);
    auto* pane = new workspace::SectionListPane(frame.store(), sysio->settings(), titles ? &titles->cache() : nullptr,
                                                frame.slot(), &switches);
    pane->setObjectName("sectionList");
    // The header's wide sections drawn on the painting thread, not by a pool
    // of threads started for them.
    if (QStyle* strips = StripFillStyle::forApplication())
        pane->view()->header()->setStyle(strips);
    // The header window is the running-header designer.
    {
        store::KRVPIO& io = frame.store();
        const store::SystemSettings& settings = sysio->settings();
        const bool french = ctx_.french;
        // The store and the settings are captured by reference and must outlive the pane. The
        // language is copied, so it stays as it was when the list was made.
        pane->setHeaderDesignerFactory([&io, &settings, french](int slot, uint16_t code,
                                                                workspace::HeaderChangeCallback onChange,
                                                                QWidget* parent) -> workspace::HeaderDesignerLink* {
            return new designer::HeaderDesignerWindow(io, settings, slot, code, french, std::move(onChange), parent);
        });
    }
    // The callback uses this factory and its image list, so the factory must live as long as the
    // view asks for icons.
    pane->view()->listModel()->setIconProvider([this](int image, int overlay) { return listIcon(image, overlay); });
    // A structured section is filtered as its last parse (the store's structured reader) shows it.
    if (auto* krv = dynamic_cast<KrvpioProjectStore*>(ctx_.store.get()))
        pane->setSectionStatistics(std::make_unique<workspace::ParserStatistics>(&krv->structuredParser()));
    // Opening a section hands it to the external editor.
    if (auto* conversation = dynamic_cast<EditorConversation*>(ctx_.ddeClient.get()); conversation && conversation->events())
        pane->attachEditor(conversation->client(), *conversation->events(), ctx_.french);
    if (MainWindow* mw = ctx_.mainWindow.get()) {
        // The guarded pointer turns null when the main window is destroyed, and the four drag
        // callbacks below test it before they use the window.
        QPointer<MainWindow> main(mw);
        pane->view()->dragInProgress = [main] { return main && main->dragInProgress != 0; };
        pane->view()->endDrag = [main] {
            if (!main)
                return;
            // Override cursors form a stack. startDrag pushes one, so one is popped here, and only
            // during a drag; a second call to endDrag would otherwise remove a cursor set by
            // someone else.
            if (main->dragInProgress)
                QApplication::restoreOverrideCursor();
            main->dragInProgress = 0;
            main->dragCopyOptions = 0;
            main->dragSourceSlot = 0xFFFF;
        };
        pane->view()->dragState = [main] {
            // Between drags the default state is returned, whatever the main window's other drag
            // fields hold.
            workspace::CopyDragState drag;
            if (main && main->dragInProgress) {
                drag.inProgress = true;
                drag.options = main->dragCopyOptions;
                drag.sourceSlot = main->dragSourceSlot;
            }
            return drag;
        };
        // The plain pointer is enough for the hook below, since the hook is stored in this same
        // view.
        workspace::SectionListView* view = pane->view();
        view->copyHooks.startDrag = [main, view](const workspace::CopyDragState& drag) {
            if (!main)
                return;
            // A drag in progress ends before the next one starts.
            if (main->dragInProgress && view->endDrag)
                view->endDrag();
            main->dragInProgress = 1;
            main->dragCopyOptions = drag.options;
            main->dragSourceSlot = drag.sourceSlot;
            QApplication::setOverrideCursor(QCursor(main->dragImages.image(1), 0, 0));
        };
    }
    if (ApplicationCommands* commands = ctx_.commands.get()) {
        pane->view()->copyHooks.newProject = [commands] {
            ProjectFrame* target = commands->newProject();
            // A slot of 0 tells the copying code that no project was made.
            return target ? target->slot() : 0;
        };
        pane->view()->copyHooks.showCopied = [commands](int slot, int copied) {
            // The frame is looked up by slot because the copy may have gone to a project other
            // than this list's own. A slot without a frame is skipped.
            ProjectFrame* target = commands->findProjectFrame(slot);
            if (!target)
                return;
            target->refreshViews();
            if (workspace::SectionListPane* list = listPaneOf(*target))
                list->view()->showCopiedCount(copied);
        };
    }
    // A long list measures most of its titles after the window first
    // painted; the columns then give the widest the room it needs.
    QPointer<ProjectFrame> owner(&frame);
    QObject::connect(pane->view(), &workspace::SectionListView::titleWidthChanged, pane, [owner] {
        if (owner)
            owner->scheduleColumnSizing();
    });
    showCounts(frame, *pane);
    // The pane is not yet in its frame while this function runs, so opening the header window
    // waits for the event loop. With the pane as context, the call is dropped if the pane is
    // destroyed before that.
    if (sysio->settings().AutoOpenHeaderWindow)
        QTimer::singleShot(0, pane, [pane] { pane->openHeaderWindow(); });
    return pane;
}

QWidget* SectionPaneFactory::makeTreeView(ProjectFrame& frame) {
    workspace::SectionListPane* pane = listPaneOf(frame);
    if (!pane)
        return nullptr;
    workspace::SectionTreeView* tree = pane->makeTree();
    tree->setObjectName("sectionTree");
    // A large tree makes most of its items after the window first painted;
    // the columns then give it the room its texts need.
    QPointer<ProjectFrame> owner(&frame);
    QObject::connect(tree, &workspace::SectionTreeView::itemsCompleted, tree, [owner] {
        if (owner)
            owner->scheduleColumnSizing();
    });
    return tree;
}

QWidget* SectionPaneFactory::makePreview(ProjectFrame& frame) {
    store::SYSIO* sysio = ctx_.settings ? ctx_.settings->settingsIO() : nullptr;
    auto* tree = qobject_cast<workspace::SectionTreeView*>(frame.pane(ProjectFrame::Pane::Tree));
    if (!sysio || !tree)
        return nullptr;
    CDAOTechStandardsSet* set = standardsCatalogueOf(ctx_.standardsSet.get());
    // The catalogue is looked for once per factory, at the first preview. The mark is set even
    // when there is none, so later previews go without links and do not look again.
    if (!standardsChecked_) {
        standardsChecked_ = true;
        if (set)
            standards_ = std::make_unique<CatalogueStandards>(*set);
    }
    const store::SystemSettings& settings = sysio->settings();
    preview::CHTMLFormView::Initial initial;
    initial.showChanges = settings.ShowSectionMarkup != 0;
    initial.linksAvailable = standards_ != nullptr;
    // Links need both the setting and a catalogue: with the setting at 1 but no catalogue they
    // start switched off.
    initial.links = settings.ShowStandardHyperlinks != 0 && initial.linksAvailable;
    initial.separateWindow = separateLinkWindow_;
    initial.french = ctx_.french;
    // The path is filled in either way: from the set if there is one, otherwise from the common
    // data folder.
    initial.standardsPath = set ? set->GetDefaultDBName()
                                : CDAOTechStandardsSet::commonDataDatabasePath(settings.commonAppDataFolder);
    initial.storeHome = text::HyperlinkMetaDataReferences::defaultStoreAddress;
    auto* form = new preview::CHTMLFormView(initial);
    // The choice is kept in the factory, so the next preview made starts with it through
    // initial.separateWindow.
    form->separateWindowChanged = [this](bool on) { separateLinkWindow_ = on; };
    QPointer<ProjectFrame> owner(&frame);
    // The slot is passed as a function and not as a number, because a save under a new name moves
    // the project to another slot. Once the frame is gone the answer is 0.
    new preview::SectionTreePreview(
        frame.store(), [owner] { return owner ? owner->slot() : 0; }, settings, standards_.get(), tree, form,
        [tree] { return tree->busy(); }, form);
    return form;
}

void SectionPaneFactory::refreshViews(ProjectFrame& frame, bool refit) {
    workspace::SectionListPane* pane = listPaneOf(frame);
    if (!pane)
        return;
    // The switches and the slot must be in place before the refresh, which would otherwise list
    // the project under old settings or from its former slot.
    pane->switches() = switchesOf(frame);
    // A save under a new name moves the project to another slot.
    pane->viewers().setSlot(frame.slot());
    pane->refresh(refit);
    // Counted after the refresh, so that the number of hidden sections fits the switches just set.
    showCounts(frame, *pane);
}

std::vector<uint16_t> SectionPaneFactory::listedSectionCodes(ProjectFrame& frame) {
    workspace::SectionListPane* pane = listPaneOf(frame);
    return pane ? pane->listedSectionCodes() : std::vector<uint16_t>{};
}

int SectionPaneFactory::listFixedColumnsWidth(ProjectFrame& frame) {
    workspace::SectionListPane* pane = listPaneOf(frame);
    // Without a list pane the width is 0, as it is for the title and tree widths below.
    return pane ? pane->view()->fixedColumnsWidth() : 0;
}

int SectionPaneFactory::listTitleWidth(ProjectFrame& frame) {
    workspace::SectionListPane* pane = listPaneOf(frame);
    return pane ? pane->view()->titleContentWidth() : 0;
}

int SectionPaneFactory::treeContentWidth(ProjectFrame& frame) {
    auto* tree = dynamic_cast<workspace::SectionTreeView*>(frame.pane(ProjectFrame::Pane::Tree));
    return tree ? tree->contentWidth() : 0;
}

QIcon SectionPaneFactory::listIcon(int image, int overlay) {
    // The images are built at the first request, and only a successful build is remembered; after
    // a failure the next request tries again.
    if (!imagesBuilt_)
        imagesBuilt_ = listImages_.createListImages();
    // Image 0 and numbers past the end give an empty icon: with a count of 10, images 1 to 9 can
    // be drawn.
    if (image <= 0 || image >= listImages_.count())
        return {};
    // Marked and list-of-contents together have no overlay of their own: the mark shows.
    if (overlay > 6)
        overlay = 5;
    // An overlay is drawn only if it is above 0 and has an image. Image 3 with overlay 0 comes out
    // plain, and with overlay 7 it gets overlay 5.
    return QIcon(overlay > 0 && listImages_.overlayImage(overlay) >= 0 ? listImages_.withOverlay(image, overlay)
                                                                       : listImages_.image(image));
}

void SectionPaneFactory::showCounts(ProjectFrame& frame, workspace::SectionListPane& pane) {
    // The frame keeps the hidden count even when it has no strip to show it.
    frame.hiddenSections = pane.viewers().hiddenStructured();
    if (ListStrip* strip = frame.listStrip()) {
        strip->showHiddenCount(frame.hiddenSections);
        // A project of more than 12 groups shows how full it is.
        if (frame.store().slot(frame.slot()).directory->groupCount > 12)
            strip->showCapacity(frame.store().countSections(frame.slot()));
    }
}

}  // namespace orvalin::shell
