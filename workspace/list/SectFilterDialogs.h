// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The section filter dialog shown before a structured section is copied for
// editing, with the statistics of its last parse, and its two lists of the
// standards and section references the section holds. The texts come from
// SectionStatistics.h; these classes only lay them out.

#include <QDialog>

#include "workspace/list/SectionStatistics.h"

class QLabel;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace orvalin::workspace {

class SectReferencesDialog : public QDialog {
    Q_OBJECT
public:
    // language 0 English, 1 French references.
    SectReferencesDialog(const SectionParseResults& r, int language, bool frenchUi, QWidget* parent = nullptr);
    QTreeWidget* list() const { return list_; }

private:
    QTreeWidget* list_;
};

class SectStandardsDialog : public QDialog {
    Q_OBJECT
public:
    SectStandardsDialog(const SectionParseResults& r, bool frenchUi, QWidget* parent = nullptr);
    QTreeWidget* list() const { return list_; }

private:
    QTreeWidget* list_;
};

class SectFilterDialog : public QDialog {
    Q_OBJECT
public:
    // result receives the choice on OK and holds the preference otherwise.
    SectFilterDialog(const SectionParseResults& r, unsigned char* result, int preference, bool frenchUi,
                     QWidget* parent = nullptr);

    QTreeWidget* statistics() const { return list_; }
    QPushButton* standardsButton() const { return standards_; }
    QPushButton* referencesButton() const { return references_; }
    QRadioButton* choiceButton(int i) const { return radios_[size_t(i)]; }
    QLabel* countLabel(int i) const { return counts_[size_t(i)]; }

    void accept() override;

private:
    const SectionParseResults& results_;
    bool french_;
    FilterChoice choice_;
    QTreeWidget* list_;
    QPushButton* standards_;
    QPushButton* references_;
    std::array<QRadioButton*, 3> radios_{};
    std::array<QLabel*, 6> counts_{};
};

// Asks the source for the last parse and shows the filter dialog. The
// dialog's result (QDialog::Accepted or Rejected), or -90 when no parse
// results are available (result then holds the preference).
int runSectionFilter(SectionStatisticsSource& source, unsigned char* result, int preference, bool frenchUi,
                     QWidget* parent = nullptr);

// The filter choice of a structured section being opened: the filter
// dialog over the source's last parse, started on the preference. The
// choice (0, 1 or 2), -1 when cancelled, the preference when the source has
// no results.
int askSectionFilter(SectionStatisticsSource& source, int preference, bool frenchUi, QWidget* parent = nullptr);

}  // namespace orvalin::workspace
