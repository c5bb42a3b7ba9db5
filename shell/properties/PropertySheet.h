// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The frame the program's property sheets share: a modal dialog of tabbed
// pages with OK, Cancel and Help and no Apply. Pages keep their own working
// values; the sheet's owner applies them, page by page, only after OK.
// Under the French interface Cancel reads "Annuler" and Help "Aide".
//
// Help asks the current page for its topic and hands it to the sheet's help
// function; a page with topic 0 takes the request and shows nothing.

#include <QDialog>

#include <functional>
#include <string>

class QDialogButtonBox;
class QTabWidget;

namespace orvalin::shell::properties {

class PropertyPage : public QWidget {
    Q_OBJECT
public:
    explicit PropertyPage(QWidget* parent = nullptr) : QWidget(parent) {}
    // The help-kit topic of the page; 0 answers help as handled, shows nothing.
    virtual int helpTopic() const { return 0; }
    // The page is about to be shown (its first showing too).
    virtual void activate() {}
};

class PropertySheet : public QDialog {
    Q_OBJECT
public:
    PropertySheet(const QString& title, bool french, QWidget* parent = nullptr);

    void addPage(PropertyPage* page, const QString& label);
    PropertyPage* page(int index) const;
    PropertyPage* currentPage() const;
    int pageCount() const;
    void setCurrentPage(int index);
    QTabWidget* tabs() const { return tabs_; }
    QDialogButtonBox* buttons() const { return buttons_; }

    // Shows help for a topic (the application's help kit); unset: nothing.
    std::function<void(int topic)> help;
    void requestHelp();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void pageChanged(int index);

    QTabWidget* tabs_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
};

// The Cancel and Help captions under the interface language.
QString sheetCancelText(bool french);
QString sheetHelpText(bool french);

}  // namespace orvalin::shell::properties
