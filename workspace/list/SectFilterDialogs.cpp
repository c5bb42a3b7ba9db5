// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/list/SectFilterDialogs.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace orvalin::workspace {

namespace {

// Builds the section filter dialog and its two reference lists from ready-made texts, and runs the
// filter dialog for callers. Both list dialogs share makeList() and layOutList(). The filter
// dialog passes each radio button change to its FilterChoice, commits that on OK, and opens a list
// dialog on top of itself from its two buttons. runSectionFilter() and askSectionFilter() fetch
// the last parse first and show the dialog only on results, which have to outlive it.
QTreeWidget* makeList(const ReferenceListTexts& t, QWidget* parent) {
    auto* list = new QTreeWidget(parent);
    list->setRootIsDecorated(false);
    list->setColumnCount(3);
    QStringList titles;
    for (const auto& title : t.columnTitles)
        titles << QString::fromStdString(title);
    list->setHeaderLabels(titles);
    for (int c = 0; c < 3; ++c)
        list->setColumnWidth(c, t.columnWidths[size_t(c)]);
    for (const auto& row : t.rows) {
        auto* item = new QTreeWidgetItem(
            {QString::fromStdString(row[0]), QString::fromStdString(row[1]), QString::fromStdString(row[2])});
        item->setTextAlignment(1, Qt::AlignCenter);
        list->addTopLevelItem(item);
    }
    return list;
}

// The list has to exist already; it goes above a lone OK button, and both texts and list come from
// the same t.
void layOutList(QDialog* d, const ReferenceListTexts& t, QTreeWidget* list) {
    d->setWindowTitle(QString::fromStdString(t.title));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, d);
    QObject::connect(buttons, &QDialogButtonBox::accepted, d, &QDialog::accept);
    auto* layout = new QVBoxLayout(d);
    layout->addWidget(list);
    layout->addWidget(buttons);
    d->resize(380, 320);
}

}  // namespace

SectReferencesDialog::SectReferencesDialog(const SectionParseResults& r, int language, bool frenchUi, QWidget* parent)
    : QDialog(parent) {
    // The texts are needed only during construction, since the widgets take their own QString
    // copies.
    const ReferenceListTexts t = referenceListTexts(r, language, frenchUi);
    list_ = makeList(t, this);
    layOutList(this, t, list_);
}

SectStandardsDialog::SectStandardsDialog(const SectionParseResults& r, bool frenchUi, QWidget* parent)
    : QDialog(parent) {
    const ReferenceListTexts t = standardsListTexts(r, frenchUi);
    list_ = makeList(t, this);
    layOutList(this, t, list_);
}

// The results are kept by reference because the two list buttons read them again at each click.
// The caller must therefore keep r alive as long as the dialog.
SectFilterDialog::SectFilterDialog(const SectionParseResults& r, unsigned char* result, int preference,
                                   bool frenchUi, QWidget* parent)
    : QDialog(parent), results_(r), french_(frenchUi), choice_(result, preference) {
    const FilterDialogTexts t = filterDialogTexts(r, frenchUi);
    setWindowTitle(QString::fromStdString(t.title));
    const bool fr = frenchUi;

    list_ = new QTreeWidget(this);
    list_->setRootIsDecorated(false);
    list_->setColumnCount(6);
    QStringList titles;
    for (const auto& title : t.columnTitles)
        titles << QString::fromStdString(title);
    list_->setHeaderLabels(titles);
    list_->header()->setStretchLastSection(true);
    // Only five of the six columns get a width; the last one stretches over what is left.
    for (int c = 0; c < 5; ++c)
        list_->setColumnWidth(c, t.columnWidths[size_t(c)]);
    for (const auto& row : t.rows) {
        auto* item = new QTreeWidgetItem;
        for (int c = 0; c < 6; ++c) {
            item->setText(c, QString::fromStdString(row[size_t(c)]));
            // Columns 0 and 1 keep the default left alignment; columns 2 to 5 are set to the
            // right.
            if (c >= 2)
                item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        }
        list_->addTopLevelItem(item);
    }

    auto* counts = new QGridLayout;
    const char* labels[6][2] = {{"Standards in Part 1:", "Normes en partie 1 :"},
                                {"Standards elsewhere:", "Normes ailleurs :"},
                                {"Standards references:", "Références aux normes :"},
                                {"Sections in Part 1:", "Sections en partie 1 :"},
                                {"Sections elsewhere:", "Sections ailleurs :"},
                                {"Section references:", "Références aux sections :"}};
    for (int i = 0; i < 6; ++i) {
        counts_[size_t(i)] = new QLabel(QString::fromStdString(t.counts[size_t(i)]), this);
        // The six counts fill two blocks of three rows, each a caption with its value beside it.
        // For i = 4 the row is 4 % 3 = 1, the caption goes to column (4 / 3) * 2 = 2 and the value
        // to column 3.
        counts->addWidget(new QLabel(QString::fromUtf8(labels[i][fr ? 1 : 0]), this), i % 3, (i / 3) * 2);
        counts->addWidget(counts_[size_t(i)], i % 3, (i / 3) * 2 + 1);
    }
    standards_ = new QPushButton(fr ? "Normes..." : "Standards...", this);
    references_ = new QPushButton(fr ? "Sections..." : "References...", this);
    standards_->setEnabled(t.standardsButton);
    references_->setEnabled(t.referencesButton);
    // exec() blocks until the list is closed, so the dialog can live on the stack.
    connect(standards_, &QPushButton::clicked, this, [this] { SectStandardsDialog(results_, french_, this).exec(); });
    connect(references_, &QPushButton::clicked, this,
            [this] { SectReferencesDialog(results_, french_ ? 1 : 0, french_, this).exec(); });

    auto* group = new QGroupBox(fr ? "Filtre" : "Filter", this);
    auto* radios = new QHBoxLayout(group);
    for (int i = 0; i < 3; ++i) {
        radios_[size_t(i)] = new QRadioButton(QString::fromUtf8(filterChoiceCaption(i, fr)), group);
        radios->addWidget(radios_[size_t(i)]);
        connect(radios_[size_t(i)], &QRadioButton::toggled, this, [this, i](bool on) {
            // A change of choice toggles two buttons, one off and one on; only the one turned on
            // reports its index.
            if (on)
                choice_.choose(i);
        });
    }
    // The starting button comes from choice_, so the screen and the stored choice agree before the
    // user touches anything.
    radios_[size_t(choice_.index())]->setChecked(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    if (fr)
        buttons->button(QDialogButtonBox::Cancel)->setText("Annuler");
    connect(buttons, &QDialogButtonBox::accepted, this, &SectFilterDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* side = new QHBoxLayout;
    side->addLayout(counts);
    side->addStretch();
    side->addWidget(standards_);
    side->addWidget(references_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addLayout(side);
    layout->addWidget(group);
    layout->addWidget(buttons);
    resize(460, 480);
}

void SectFilterDialog::accept() {
    // The choice is committed before the base class ends the dialog, so it is settled when exec()
    // returns. Cancel goes to QDialog::reject() and never passes here.
    choice_.accept();
    QDialog::accept();
}

int runSectionFilter(SectionStatisticsSource& source, unsigned char* result, int preference, bool frenchUi,
                     QWidget* parent) {
    SectionParseResults r;
    if (const int rc = source.lastParse(r); rc != 0) {
        // result may be null on this path and is then left alone.
        if (result)
            *result = static_cast<unsigned char>(preference);
        return rc;
    }
    // r is declared before d and so is destroyed after it, as the dialog's reference needs.
    SectFilterDialog d(r, result, preference, frenchUi, parent);
    return d.exec();
}

int askSectionFilter(SectionStatisticsSource& source, int preference, bool frenchUi, QWidget* parent) {
    return chooseSectionFilter(source, preference, [&](const SectionParseResults& r, unsigned char* choice, int start) {
        SectFilterDialog d(r, choice, start, frenchUi, parent);
        // Any way of closing other than OK counts as cancelled.
        return d.exec() == QDialog::Accepted;
    });
}

}  // namespace orvalin::workspace
