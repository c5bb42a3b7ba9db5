// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The project window's third column: a strip of controls above the browser
// in which section previews and the standards store's pages are shown.
//
// The strip holds the show-changes box, the standard-links box, the
// separate-window box, back and forward with their labels, and the store
// link. The link controls show only while links are on: the browser then
// starts 28 pixels down, else 18. The browser is a QTextBrowser (no script,
// no web engine); web addresses open in the desktop's browser.
//
// What a new form does not show in its window's first frame waits: the
// splash page goes in once the window has painted (or as soon as the browser
// is asked for), and the arrows get their icons then, or when the link
// controls first show after it.

#include <QWidget>

#include <functional>
#include <string>

class QCheckBox;
class QLabel;
class QPushButton;
class QTextBrowser;
class QUrl;

namespace orvalin::workspace {
class PaintFollower;
}

namespace orvalin::shell::preview {

class CHTMLFormView : public QWidget {
    Q_OBJECT
public:
    struct Initial {
        bool showChanges = false;     // ShowSectionMarkup
        bool links = false;           // ShowStandardHyperlinks
        bool linksAvailable = false;  // a standards database exists
        bool separateWindow = false;
        bool french = false;
        std::string standardsPath;    // for the message when links are asked without a database
        std::string storeHome;        // the standards store's home address
    };
    explicit CHTMLFormView(const Initial& initial, QWidget* parent = nullptr);

    bool showChanges() const;
    bool links() const;
    bool separateWindow() const;
    bool linksShown() const { return linksShown_; }
    int browserTop() const { return linksShown_ ? 28 : 18; }
    // The browser, with the splash page in it if nothing was shown yet.
    QTextBrowser* browser() const;

    // Shows or hides the link controls; the browser moves to the new top.
    void showLinkControls(bool show);
    // The standards could not be opened: the links box is cleared and
    // disabled and the link controls hidden.
    void switchLinksOff();

    void navigateTo(const QUrl& address);
    void showPage(const std::string& path);
    void showSplashPage();
    void goBack();
    void goForward();
    void openStoreHome();

    // Asked to render the selection again (a box changed).
    std::function<void()> refresh;
    // The separate-window choice, which lasts for the program run.
    std::function<void(bool)> separateWindowChanged;
    // Opens a web address outside the program (tests catch it).
    std::function<void(const QUrl&)> openExternal;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutControls(int width, int leftLimit);
    void onLinksBox();
    void onAnchor(const QUrl& url);
    // Puts in the splash page that waits for the first paint, if it still waits.
    void settleSplashPage() const;
    void giveArrowsIcons();

    Initial initial_;
    bool linksShown_ = false;
    QCheckBox* changes_ = nullptr;
    QCheckBox* links_ = nullptr;
    QCheckBox* separate_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* forward_ = nullptr;
    QLabel* backLabel_ = nullptr;
    QLabel* forwardLabel_ = nullptr;
    QLabel* storeLink_ = nullptr;
    QTextBrowser* browser_ = nullptr;
    workspace::PaintFollower* afterPaint_ = nullptr;
    // The splash page waits for the first paint; nothing was shown yet.
    mutable bool splashWaits_ = true;
};

}  // namespace orvalin::shell::preview
