// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/preview/HTMLFormView.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>
#include <QTextBrowser>
#include <QUrl>

#include "platform/NumberedStrings.h"
#include "workspace/list/PaintFollower.h"

namespace orvalin::shell::preview {

namespace {

// Builds the preview pane, a strip of boxes, arrows and links placed by hand over a text browser,
// and routes what that browser is asked to show. Clicks on the boxes leave through the refresh and
// separateWindowChanged callbacks, so rendering is the owner's work and none is done here. Page
// requests and local anchors meet in navigateTo, which loads them into the browser. linksShown_
// decides both the browser's top and whether layoutControls places anything, so showLinkControls
// sets it before either is worked out.
constexpr const char* kSplash =
    "<html><body style=\"font-family:sans-serif\"><h2>Orvalin</h2>"
    "<p>Select a section in the tree to see it here.</p></body></html>";
constexpr const char* kSplashFrench =
    "<html><body style=\"font-family:sans-serif\"><h2>Orvalin</h2>"
    "<p>Choisissez une section dans l'arborescence pour l'afficher ici.</p></body></html>";

// Both captions are decoded as UTF-8, which the accented French literals need.
QString text(bool french, const char* english, const char* frenchText) {
    return QString::fromUtf8(french ? frenchText : english);
}

// A label that acts as a link: a click calls its action.
QLabel* clickable(const QString& caption, QWidget* parent, std::function<void()> action) {
    // The caption is escaped because the label holds rich text; an ampersand or angle bracket in
    // it would otherwise be read as markup.
    auto* label = new QLabel("<a href=\"#\">" + caption.toHtmlEscaped() + "</a>", parent);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The label is sender and context at once, so the connection and the copy of action it holds
    // end with the label.
    QObject::connect(label, &QLabel::linkActivated, label, [action](const QString&) { action(); });
    return label;
}

}  // namespace

CHTMLFormView::CHTMLFormView(const Initial& initial, QWidget* parent) : QWidget(parent), initial_(initial) {
    setObjectName("previewForm");
    const bool fr = initial.french;
    changes_ = new QCheckBox(text(fr, "Show changes", "Afficher les modifications"), this);
    changes_->setObjectName("check1248");
    changes_->setChecked(initial.showChanges);
    links_ = new QCheckBox(text(fr, "Standard links", "Liens aux normes"), this);
    links_->setObjectName("check1249");
    // A wish for links counts only when a database exists, so the box never starts ticked without
    // one. It stays enabled all the same, and ticking it then leads to the warning in onLinksBox.
    links_->setChecked(initial.links && initial.linksAvailable);
    separate_ = new QCheckBox(text(fr, "Separate window", "Fenêtre distincte"), this);
    separate_->setObjectName("check1250");
    separate_->setChecked(initial.separateWindow);
    back_ = new QPushButton(this);
    back_->setObjectName("button1093");
    forward_ = new QPushButton(this);
    forward_->setObjectName("button1094");
    backLabel_ = clickable(text(fr, "Back", "Précédent"), this, [this] { goBack(); });
    backLabel_->setObjectName("static1342");
    forwardLabel_ = clickable(text(fr, "Forward", "Suivant"), this, [this] { goForward(); });
    forwardLabel_->setObjectName("static1343");
    storeLink_ = clickable(text(fr, "Standards store", "Magasin de normes"), this, [this] { openStoreHome(); });
    storeLink_->setObjectName("static1341");
    browser_ = new QTextBrowser(this);
    browser_->setObjectName("browser1127");
    // The browser does not follow anchors itself; a click only emits anchorClicked, and onAnchor
    // decides where the address opens.
    browser_->setOpenLinks(false);

    // The boxes need their final widths first, since each is placed 8 pixels past the one before:
    // with changes_ 100 wide, links_ starts at 2 + 100 + 8 = 110.
    for (QWidget* w : std::initializer_list<QWidget*>{changes_, links_, separate_})
        w->adjustSize();
    changes_->move(2, 0);
    links_->move(changes_->x() + changes_->width() + 8, 0);
    separate_->move(links_->x() + links_->width() + 8, 0);
    back_->setFixedSize(22, 18);
    forward_->setFixedSize(22, 18);
    back_->setEnabled(false);
    forward_->setEnabled(false);

    connect(changes_, &QCheckBox::clicked, this, [this] {
        if (refresh)
            refresh();
    });
    // clicked comes from the user and not from setChecked, so switchLinksOff can clear the box
    // without running onLinksBox again.
    connect(links_, &QCheckBox::clicked, this, &CHTMLFormView::onLinksBox);
    // The new choice is reported before the refresh, so the owner has it by the time the page is
    // rendered again.
    connect(separate_, &QCheckBox::clicked, this, [this] {
        if (separateWindowChanged)
            separateWindowChanged(separate_->isChecked());
        if (refresh)
            refresh();
    });
    connect(back_, &QPushButton::clicked, this, &CHTMLFormView::goBack);
    connect(forward_, &QPushButton::clicked, this, &CHTMLFormView::goForward);
    // From here on the browser's history switches the arrows; they start disabled because there is
    // no history yet.
    connect(browser_, &QTextBrowser::backwardAvailable, back_, &QPushButton::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QPushButton::setEnabled);
    connect(browser_, &QTextBrowser::anchorClicked, this, &CHTMLFormView::onAnchor);
    openExternal = [](const QUrl& url) { QDesktopServices::openUrl(url); };

    // Laying the page out (with fonts of its own) and drawing the arrows
    // would hold up the window's first frame, which need not wait for them.
    afterPaint_ = new workspace::PaintFollower(this);
    // linksShown_ is read when the callback runs, so a change of the links box before the first
    // paint still counts.
    afterPaint_->follow([this] {
        settleSplashPage();
        if (linksShown_)
            giveArrowsIcons();
    });
    // Comes last because it asks afterPaint_ whether it still waits and reads the browser's
    // height, so both must exist.
    showLinkControls(links_->isChecked());
}

// The waiting splash goes in before the browser is handed out; otherwise the paint callback could
// later overwrite what the caller put there.
QTextBrowser* CHTMLFormView::browser() const {
    settleSplashPage();
    return browser_;
}

// Acts once at most, for whichever comes first, the paint callback or a call of browser(). It is
// const so that browser() can call it, which is why splashWaits_ is mutable.
void CHTMLFormView::settleSplashPage() const {
    if (splashWaits_) {
        splashWaits_ = false;
        browser_->setHtml(QString::fromUtf8(initial_.french ? kSplashFrench : kSplash));
    }
}

void CHTMLFormView::giveArrowsIcons() {
    // The two icons are set together, so the back arrow's icon answers for both and later calls
    // return at once.
    if (!back_->icon().isNull())
        return;
    back_->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    forward_->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
}

bool CHTMLFormView::showChanges() const { return changes_->isChecked(); }
bool CHTMLFormView::links() const { return links_->isChecked(); }
bool CHTMLFormView::separateWindow() const { return separate_->isChecked(); }

void CHTMLFormView::showLinkControls(bool show) {
    linksShown_ = show;
    // Until the first paint the icons are left to the callback set in the constructor; after it,
    // they have to be given here.
    if (show && !afterPaint_->waiting())
        giveArrowsIcons();
    separate_->setVisible(show);
    // The others are placed, and shown where they fit, by layoutControls.
    if (!show)
        for (QWidget* w : std::initializer_list<QWidget*>{storeLink_, forward_, back_, backLabel_, forwardLabel_})
            w->setVisible(false);
    const int height = browser_->height();
    // A browser with no height yet gets what is left under the strip, and never less than zero: a
    // form 10 high with the top at 28 gives 0, not -18.
    browser_->setGeometry(0, browserTop(), width(), height > 0 ? height : std::max(0, this->height() - browserTop()));
    // A form still to be given its size (a new one, or one resized while
    // hidden) places them by the size its resize event brings.
    if (show && !testAttribute(Qt::WA_PendingResizeEvent))
        layoutControls(width(), separate_->x() + separate_->width() + 3);
}

void CHTMLFormView::switchLinksOff() {
    links_->setChecked(false);
    // Nothing in this class enables the box again, so links stay off for the rest of the form's
    // life.
    links_->setEnabled(false);
    showLinkControls(false);
}

void CHTMLFormView::onLinksBox() {
    // Returning from this branch also skips the refresh, as links were off before the click too.
    if (!initial_.linksAvailable) {
        QMessageBox::warning(this, QString(),
                             QString::fromStdString(platform::formatNumbered(250, {initial_.standardsPath})));
        switchLinksOff();
        return;
    }
    showLinkControls(links_->isChecked());
    if (refresh)
        refresh();
}

void CHTMLFormView::resizeEvent(QResizeEvent* event) {
    browser_->setGeometry(0, browserTop(), event->size().width(), std::max(0, event->size().height() - browserTop()));
    QWidget::resizeEvent(event);
    // The left limit lies 3 pixels past the separate-window box, the rightmost of the three boxes.
    layoutControls(event->size().width(), separate_->x() + separate_->width() + 3);
}

// From the right edge leftwards: the store link, forward, back, each shown
// only where it clears the boxes on the left.
void CHTMLFormView::layoutControls(int width, int leftLimit) {
    if (!linksShown_)
        return;
    // The store link ends 6 pixels in from the right edge and the others sit
    // left of it: a form no wider than that past the boxes shows none of
    // them, whatever their captions (rich text, slow to measure) measure.
    if (width - 6 <= leftLimit) {
        for (QWidget* w : std::initializer_list<QWidget*>{storeLink_, forward_, forwardLabel_, back_, backLabel_})
            w->setVisible(false);
        return;
    }
    storeLink_->adjustSize();
    backLabel_->adjustSize();
    forwardLabel_->adjustSize();
    // Positions are worked out from the right. With width 500, a store link 100 wide, arrows of 22
    // and labels of 50 (forward) and 40 (back), storeX is 394, forwardX 310 and backX 242; a
    // leftLimit of 300 then hides back and keeps the other two.
    const int storeX = width - storeLink_->width() - 6;
    const int forwardX = storeX - forward_->width() - forwardLabel_->width() - 12;
    const int backX = forwardX - back_->width() - backLabel_->width() - 6;
    auto place = [leftLimit](QWidget* w, int x, int y) {
        // The test is strict: a control that starts exactly on the limit stays hidden.
        w->setVisible(x > leftLimit);
        w->move(x, y);
    };
    place(storeLink_, storeX, 0);
    place(forward_, forwardX, 2);
    place(forwardLabel_, forwardX + forward_->width(), 2);
    // The label starts one arrow's width further right and could clear the limit alone: with a
    // limit of 300 and the arrow at 290, the label sits at 312. It therefore takes the arrow's
    // state, as the back label does below.
    forwardLabel_->setVisible(forward_->isVisible());
    place(back_, backX, 2);
    place(backLabel_, backX + back_->width(), 2);
    backLabel_->setVisible(back_->isVisible());
}

void CHTMLFormView::onAnchor(const QUrl& url) {
    // Pages of the web go to the desktop's browser; our own pages stay here.
    if (url.scheme() == "http" || url.scheme() == "https") {
        if (openExternal)
            openExternal(url);
        return;
    }
    navigateTo(url);
}

void CHTMLFormView::navigateTo(const QUrl& address) {
    // Tested here as well as in onAnchor, because openStoreHome comes straight to this method.
    if (address.scheme() == "http" || address.scheme() == "https") {
        if (openExternal)
            openExternal(address);
        return;
    }
    // Cleared only when a page goes into the browser; a web address has returned above and leaves
    // a waiting splash page still due.
    splashWaits_ = false;
    browser_->setSource(address);
}

void CHTMLFormView::showPage(const std::string& path) { navigateTo(QUrl::fromLocalFile(QString::fromStdString(path))); }

// Replaces whatever is on show, unlike settleSplashPage, which does nothing once any page has been
// put in.
void CHTMLFormView::showSplashPage() {
    splashWaits_ = false;
    browser_->setHtml(QString::fromUtf8(initial_.french ? kSplashFrench : kSplash));
}

void CHTMLFormView::goBack() { browser_->backward(); }
void CHTMLFormView::goForward() { browser_->forward(); }
void CHTMLFormView::openStoreHome() { navigateTo(QUrl(QString::fromStdString(initial_.storeHome))); }

}  // namespace orvalin::shell::preview
