// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The division-titles window: the titles of one catalogue in a list, the
// catalogue chosen by two radio buttons, a row's English and French titles
// corrected by a double click.
//
// DivisionTitleRows is the window's state without widgets: the rows of the
// current catalogue, each remembering the identity of its database row, so
// an edit changes exactly that row. After an edit the division-title cache
// reads the table again. Only one window exists at a time.

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "shell/data/DivisionTitleSet.h"
#include "workspace/list/DivisionTitleCache.h"

class QLineEdit;
class QRadioButton;
class QTreeWidget;

namespace orvalin::shell {

// Widths of the Division, English and French columns for a list width.
std::array<int, 3> divisionColumnWidths(int width);

class DivisionTitleRows {
public:
    DivisionTitleRows(DivisionTitleSet& set, workspace::DivisionTitleCache* cache) : set_(set), cache_(cache) {}

    // Reads the rows of catalogue (1 or 2). 0 or the database's code (rows
    // then empty, error says why).
    int fill(int catalogue, std::string& error);
    int catalogue() const { return catalogue_; }
    const std::vector<workspace::DivisionTitleRecord>& rows() const { return rows_; }

    // Writes the changed titles of row r (0-based) and reads the catalogue
    // again. 0 also when nothing changed (nothing is written then); -43 for a
    // row not shown; or the database's code.
    int editRow(size_t r, const std::string& english, const std::string& french, std::string& error);

private:
    DivisionTitleSet& set_;
    workspace::DivisionTitleCache* cache_;
    int catalogue_ = 2;
    std::vector<workspace::DivisionTitleRecord> rows_;
};

// The dialog that corrects one row's titles; the code is shown, not edited.
class DivisionTitleEditDialog : public QDialog {
    Q_OBJECT
public:
    DivisionTitleEditDialog(const workspace::DivisionTitleRecord& row, bool french, QWidget* parent = nullptr);
    std::string english() const;
    std::string french() const;
    QLineEdit* englishEdit() const { return english_; }
    QLineEdit* frenchEdit() const { return french_; }

private:
    QLineEdit* english_;
    QLineEdit* french_;
};

class DivisionTitlesWindow : public QWidget {
    Q_OBJECT
public:
    // The window over the database at path; the cache (may be null) is
    // refreshed after every edit.
    DivisionTitlesWindow(const std::string& path, workspace::DivisionTitleCache* cache, bool french,
                         QWidget* parent = nullptr);
    ~DivisionTitlesWindow() override;

    // Shows the one window, making it when none is open. Null when the
    // database cannot be opened (the warning says why).
    static DivisionTitlesWindow* open(const std::string& path, workspace::DivisionTitleCache* cache, bool french,
                                      QWidget* parent = nullptr);
    static DivisionTitlesWindow* current();

    // Fills the list with catalogue c, row n (1-based) selected.
    void showCatalogue(int c, int n);
    // Edits list row r with the given titles, as the dialog's OK does.
    void editRow(int r, const std::string& english, const std::string& french);

    QTreeWidget* list() const { return list_; }
    QRadioButton* catalogueButton(int c) const { return c == 1 ? catalogue1_ : catalogue2_; }
    const DivisionTitleRows& rows() const { return rows_; }
    bool isUsable() const { return set_.isOpen(); }

private:
    void onDoubleClick();
    void warn(const std::string& text);

    DivisionTitleSet set_;
    DivisionTitleRows rows_;
    bool french_;
    QRadioButton* catalogue1_;
    QRadioButton* catalogue2_;
    QTreeWidget* list_;
    static QPointer<DivisionTitlesWindow> current_;
};

}  // namespace orvalin::shell
