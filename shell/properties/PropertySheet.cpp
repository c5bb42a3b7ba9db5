// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/properties/PropertySheet.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace orvalin::shell::properties {

// Builds the modal tabbed dialog and routes its events: OK and Cancel go to QDialog's accept and
// reject, a tab change activates the page that comes up, and the Help button and F1 both end in
// requestHelp. Nothing here reads or applies page values. A sheet built on this one sets the help
// function and adds its pages, and the first page added is activated at once.
QString sheetCancelText(bool french) { return french ? QStringLiteral("Annuler") : QStringLiteral("Cancel"); }
QString sheetHelpText(bool french) { return french ? QStringLiteral("Aide") : QStringLiteral("Help"); }

PropertySheet::PropertySheet(const QString& title, bool french, QWidget* parent) : QDialog(parent) {
    setWindowTitle(title);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    layout->addWidget(tabs_);
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    buttons_->button(QDialogButtonBox::Cancel)->setText(sheetCancelText(french));
    buttons_->button(QDialogButtonBox::Help)->setText(sheetHelpText(french));
    buttons_->button(QDialogButtonBox::Help)->setObjectName("button9");
    layout->addWidget(buttons_);
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons_, &QDialogButtonBox::helpRequested, this, &PropertySheet::requestHelp);
    connect(tabs_, &QTabWidget::currentChanged, this, &PropertySheet::pageChanged);
}

void PropertySheet::addPage(PropertyPage* page, const QString& label) {
    // QTabWidget makes the first tab current by itself and emits currentChanged, which would reach
    // pageChanged. With the signal blocked, the call below is the first page's one activation, and
    // later pages wait until their tab is selected.
    const QSignalBlocker block(tabs_);
    tabs_->addTab(page, label);
    if (tabs_->count() == 1)
        page->activate();
}

PropertyPage* PropertySheet::page(int index) const { return qobject_cast<PropertyPage*>(tabs_->widget(index)); }
PropertyPage* PropertySheet::currentPage() const { return qobject_cast<PropertyPage*>(tabs_->currentWidget()); }
int PropertySheet::pageCount() const { return tabs_->count(); }
void PropertySheet::setCurrentPage(int index) { tabs_->setCurrentIndex(index); }

void PropertySheet::pageChanged(int index) {
    // currentChanged reports -1 when no tab is left; the lookup then gives null and nothing is
    // activated.
    if (PropertyPage* p = page(index))
        p->activate();
}

void PropertySheet::requestHelp() {
    PropertyPage* p = currentPage();
    const int topic = p ? p->helpTopic() : 0;
    if (topic > 0 && help)
        help(topic);
}

void PropertySheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        requestHelp();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace orvalin::shell::properties
