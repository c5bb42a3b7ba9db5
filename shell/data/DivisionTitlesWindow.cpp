// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/data/DivisionTitlesWindow.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/MessageSink.h"
#include "shell/windows/formdialog.h"

namespace orvalin::shell {

// Lists the titles of one catalogue and lets a double click change one. DivisionTitleRows holds
// the rows and does the database work, while the window draws them and reports failures. Each list
// item stores its index into those rows, which leads from a click to its record. A change is
// written first, then the cache is reloaded, the rows read again and the list rebuilt. Column
// widths are handed out from the left up to 50, 250 and 250: a width of 200 gives 50, 150 and 0.
std::array<int, 3> divisionColumnWidths(int w) {
    return {std::min(w, 50), w <= 50 ? 0 : std::min(w - 50, 250), w <= 300 ? 0 : std::min(w - 300, 250)};
}

// Reads the whole table and keeps the catalogue's rows in table order. Indexes into rows_ hold
// only until the next fill. After a read error rows_ is empty, though catalogue_ already names the
// new catalogue.
int DivisionTitleRows::fill(int catalogue, std::string& error) {
    catalogue_ = catalogue;
    rows_.clear();
    std::vector<workspace::DivisionTitleRecord> all;
    const int rc = set_.readTitles(all, error);
    if (rc != 0)
        return rc;
    for (auto& r : all)
        if (r.catalogue == catalogue)
            rows_.push_back(std::move(r));
    return 0;
}

int DivisionTitleRows::editRow(size_t r, const std::string& english, const std::string& french,
                               std::string& error) {
    if (r >= rows_.size())
        return kDivisionTitleNoRow;
    // This reference points into rows_ and becomes invalid in the fill at the end.
    const auto& row = rows_[r];
    std::optional<std::string> e, f;
    // Each title is compared with the row as last read, and only a changed one is passed on, so an
    // unchanged title is not written back.
    if (english != row.english)
        e = english;
    if (french != row.french)
        f = french;
    if (!e && !f)
        return 0;
    if (const int rc = set_.updateTitles(row.id, e, f); rc != 0) {
        error = set_.error();
        return rc;
    }
    // The cache is optional, and is reloaded only after a write that succeeded.
    if (cache_)
        cache_->reload();
    // An error from here means that the re-reading failed; the change itself is already stored.
    return fill(catalogue_, error);
}

// Edits copies of the titles. Nothing is stored here: the caller reads both texts after the dialog
// is accepted and passes them on.
DivisionTitleEditDialog::DivisionTitleEditDialog(const workspace::DivisionTitleRecord& row, bool french,
                                                 QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(french ? "Titre de division" : "Division Title");
    auto* code = new QLineEdit(QString::fromStdString(row.division));
    code->setReadOnly(true);
    english_ = new QLineEdit(QString::fromStdString(row.english));
    french_ = new QLineEdit(QString::fromStdString(row.french));
    english_->setMaxLength(255);
    french_->setMaxLength(255);
    auto* form = new QFormLayout;
    form->addRow("Division", code);
    form->addRow(french ? "Titre anglais" : "English Title", english_);
    form->addRow(french ? "Titre français" : "French Title", french_);
    layOutFormDialog(*this, form, french);
    resize(520, sizeHint().height());
}

// Both conversions use UTF-8, which lets editRow find changes by plain string comparison.
std::string DivisionTitleEditDialog::english() const { return english_->text().toStdString(); }
std::string DivisionTitleEditDialog::french() const { return french_->text().toStdString(); }

// QPointer becomes null by itself when the window is deleted, and WA_DeleteOnClose deletes it on
// closing, so the next open builds a new one.
QPointer<DivisionTitlesWindow> DivisionTitlesWindow::current_;

DivisionTitlesWindow::DivisionTitlesWindow(const std::string& path, workspace::DivisionTitleCache* cache,
                                           bool french, QWidget* parent)
    : QWidget(parent, Qt::Window), rows_(set_, cache), french_(french) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(french ? "Titres de divisions" : "Division Titles");
    catalogue2_ = new QRadioButton(french ? "Numérotation 2004" : "2004 numbering");
    catalogue1_ = new QRadioButton(french ? "Ancienne numérotation" : "Older numbering");
    catalogue2_->setChecked(true);
    list_ = new QTreeWidget;
    list_->setRootIsDecorated(false);
    list_->setAllColumnsShowFocus(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setHeaderLabels({"Division", french ? "Titre anglais" : "English Title",
                            french ? "Titre français" : "French Title"});
    list_->header()->setSectionsMovable(true);
    list_->headerItem()->setTextAlignment(0, Qt::AlignCenter);
    const auto widths = divisionColumnWidths(576);
    for (int i = 0; i < 3; ++i)
        list_->setColumnWidth(i, widths[size_t(i)]);
    auto* radios = new QHBoxLayout;
    radios->addWidget(catalogue2_);
    radios->addWidget(catalogue1_);
    radios->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 15, 15);
    layout->addLayout(radios);
    layout->addWidget(list_);
    // clicked is not emitted by setChecked, so showCatalogue can set the buttons without being
    // called again.
    connect(catalogue2_, &QRadioButton::clicked, this, [this] { showCatalogue(2, 1); });
    connect(catalogue1_, &QRadioButton::clicked, this, [this] { showCatalogue(1, 1); });
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { onDoubleClick(); });
    resize(620, 420);

    // A constructor has no result to return, so the failure is reported here and the list stays
    // empty; open then asks isUsable whether to keep the window.
    if (set_.open(path) != 0) {
        warn("CDAODivisionView: unable to open the division titles (" + set_.error() + ").");
        return;
    }
    showCatalogue(2, 1);
}

DivisionTitlesWindow::~DivisionTitlesWindow() = default;

DivisionTitlesWindow* DivisionTitlesWindow::current() { return current_.data(); }

DivisionTitlesWindow* DivisionTitlesWindow::open(const std::string& path, workspace::DivisionTitleCache* cache,
                                                 bool french, QWidget* parent) {
    // One window serves the whole program. A second call brings it to the front and ignores the
    // path, cache and language passed with it.
    if (current_) {
        current_->show();
        current_->raise();
        current_->activateWindow();
        return current_;
    }
    auto* w = new DivisionTitlesWindow(path, cache, french, parent);
    if (!w->isUsable()) {
        delete w;
        return nullptr;
    }
    // Set only for a usable window, so a failed attempt leaves current_ null and the next call
    // tries again.
    current_ = w;
    w->show();
    return w;
}

void DivisionTitlesWindow::warn(const std::string& text) {
    platform::MessageBoxRequest r;
    r.text = text;
    r.icon = platform::MsgIcon::Warning;
    // The message goes through the program's sink, so whichever sink is set decides how it is
    // presented.
    platform::messageSink().messageBox(r);
}

// Rebuilds the list for catalogue c and selects row n, counted from 1. An n beyond the last row
// selects nothing, and a read error leaves the list empty.
void DivisionTitlesWindow::showCatalogue(int c, int n) {
    (c == 1 ? catalogue1_ : catalogue2_)->setChecked(true);
    list_->clear();
    std::string error;
    if (const int rc = rows_.fill(c, error); rc != 0) {
        warn("CDAODivisionView: unable to read the division titles (" + error + "), rc=" + std::to_string(rc) + ".");
        return;
    }
    int i = 0;
    for (const auto& r : rows_.rows()) {
        auto* item = new QTreeWidgetItem({QString::fromStdString(r.division), QString::fromStdString(r.english),
                                          QString::fromStdString(r.french)});
        item->setTextAlignment(0, Qt::AlignCenter);
        item->setData(0, Qt::UserRole, i);
        // The list takes ownership here, so clear deletes the items on the next rebuild. An item
        // must be in the list before it can be selected.
        list_->addTopLevelItem(item);
        if (i + 1 == n) {
            item->setSelected(true);
            list_->setCurrentItem(item);
        }
        ++i;
    }
}

void DivisionTitlesWindow::editRow(int r, const std::string& english, const std::string& french) {
    std::string error;
    if (const int rc = rows_.editRow(size_t(r), english, french, error); rc != 0)
        warn("CDAODivisionView: unable to change the division title (" + error + "), rc=" + std::to_string(rc) + ".");
    // Runs after a failure too, so the list goes back to the stored titles instead of what was
    // typed. r counts from 0 and the selection from 1: row 4 is selected again as 5.
    showCatalogue(rows_.catalogue(), r + 1);
}

void DivisionTitlesWindow::onDoubleClick() {
    const auto selected = list_->selectedItems();
    if (selected.isEmpty())
        return;
    // The index matches rows_ because both are renewed together in showCatalogue.
    const int r = selected.first()->data(0, Qt::UserRole).toInt();
    if (r < 0 || size_t(r) >= rows_.rows().size())
        return;
    DivisionTitleEditDialog dialog(rows_.rows()[size_t(r)], french_, this);
    if (dialog.exec() == QDialog::Accepted)
        editRow(r, dialog.english(), dialog.french());
}

}  // namespace orvalin::shell
