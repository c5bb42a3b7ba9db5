// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/properties/PreferencePages.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

namespace orvalin::shell::properties {

namespace {
// Builds the preference pages' controls from tables of rows and ties each control to the working
// values held by its page. On the general page, controls take their state from the loaded values
// and then write each change back. On the Word export page, one radio choice can alter other
// values, so each radio click ends in a refresh that shows all values and radio enable states
// again. Neither page writes to the live settings here; callers reach the working values through
// the page.
QString label(bool french, const char* en, const char* fr) { return QString::fromUtf8(french ? fr : en); }
}  // namespace

// An index with no button, such as -1, finds nothing and leads to the branch that clears the whole
// group.
void setGroupIndex(QButtonGroup* group, int index) {
    QAbstractButton* b = group->button(index);
    if (b) {
        b->setChecked(true);
        return;
    }
    // An exclusive group cannot uncheck its checked button by itself.
    group->setExclusive(false);
    for (QAbstractButton* each : group->buttons())
        each->setChecked(false);
    // Exclusivity must come back on, or the user could then check several buttons at once.
    group->setExclusive(true);
}

PreferencePageWidget::PreferencePageWidget(PreferencePage page, const store::SystemSettings& live, bool french,
                                           QWidget* parent)
    : PropertyPage(parent), values_(page) {
    // The rows below read their starting states from these values, so loading comes first.
    values_.load(live);
    auto* layout = new QVBoxLayout(this);
    for (const PreferenceRow& row : values_.spec().rows) {
        const int control = row.control;
        if (row.kind == RowKind::Check) {
            auto* box = new QCheckBox(label(french, row.labels[0].first, row.labels[0].second), this);
            box->setObjectName(QString("check%1").arg(control));
            box->setChecked(values_.value(control) != 0);
            // A check row without a store is shown but cannot be changed.
            box->setEnabled(row.store != nullptr);
            // Connected after the starting state is set, so building the page does not write
            // values back.
            connect(box, &QCheckBox::toggled, this, [this, control](bool on) { values_.setValue(control, on ? 1 : 0); });
            layout->addWidget(box);
            continue;
        }
        auto* frame = new QGroupBox(this);
        auto* inner = new QVBoxLayout(frame);
        auto* group = new QButtonGroup(frame);
        for (size_t i = 0; i < row.labels.size(); ++i) {
            auto* r = new QRadioButton(label(french, row.labels[i].first, row.labels[i].second), frame);
            // Object names count up from the row's control id, while the group id is the plain
            // index that is stored as the value: for control 1245 the third button is "radio1247"
            // with id 2.
            r->setObjectName(QString("radio%1").arg(control + static_cast<int>(i)));
            group->addButton(r, static_cast<int>(i));
            inner->addWidget(r);
        }
        setGroupIndex(group, values_.value(control));
        // A change of choice signals twice, once for the button going off and once for the one
        // going on; only the latter carries the new value.
        connect(group, &QButtonGroup::idToggled, this, [this, control](int id, bool on) {
            if (on)
                values_.setValue(control, id);
        });
        groups_[control] = group;
        layout->addWidget(frame);
    }
    layout->addStretch();
}

void PreferencePageWidget::activate() {
    if (values_.spec().page != PreferencePage::System)
        return;
    // Testing count first keeps the map's [] from inserting a null group. The third button stays
    // disabled while no hasDatabaseDefaults callback is set.
    if (QAbstractButton* third = groups_.count(1245) ? groups_[1245]->button(2) : nullptr)
        third->setEnabled(hasDatabaseDefaults && hasDatabaseDefaults());
}

WordExportPage::WordExportPage(const store::SystemSettings& live, bool installerMode, bool french, QWidget* parent)
    : PropertyPage(parent) {
    values_.load(live, installerMode);
    values_.initControls();
    auto* layout = new QVBoxLayout(this);
    for (const WordExportControl& c : wordExportControls()) {
        const int control = c.control;
        // One string holds both radio captions, split at '|'; value() yields an empty caption if
        // the second is absent.
        const QStringList labels = label(french, c.english, c.french).split('|');
        if (!c.radio) {
            auto* box = new QCheckBox(labels.value(0), this);
            box->setObjectName(QString("check%1").arg(control));
            connect(box, &QCheckBox::toggled, this, [this, control](bool on) {
                // Unlike idClicked on the radio groups, toggled also fires when refresh sets a
                // box, so those changes must be ignored here.
                if (!refreshing_)
                    values_.setValue(control, on ? 1 : 0);
            });
            checks_[control] = box;
            layout->addWidget(box);
            continue;
        }
        auto* frame = new QGroupBox(this);
        auto* inner = new QHBoxLayout(frame);
        auto* group = new QButtonGroup(frame);
        for (int i = 0; i < 2; ++i) {
            auto* r = new QRadioButton(labels.value(i), frame);
            r->setObjectName(QString("radio%1").arg(control + i));
            group->addButton(r, i);
            inner->addWidget(r);
        }
        // A click is the user's choice; the page-layout buttons also act.
        connect(group, &QButtonGroup::idClicked, this, [this, control](int id) {
            // The choice is stored before the layout action runs, because that action may alter
            // further values; the refresh then shows the combined result.
            values_.setValue(control, id);
            if (control == 1342)
                id == 0 ? values_.krvLayout() : values_.cscLayout();
            else if (control == 1344)
                id == 0 ? values_.firstCscFormat() : values_.secondCscFormat();
            refresh();
        });
        pairs_[control] = group;
        layout->addWidget(frame);
    }
    // No control was given a state while being built, so this first refresh supplies them all.
    refresh();
}

// Copies values to controls, never the other way. The flag has to span the check box loop, since
// setChecked sends its signal before returning.
void WordExportPage::refresh() {
    refreshing_ = true;
    for (auto& [control, group] : pairs_) {
        setGroupIndex(group, values_.value(control));
        // Each radio button has its own enable state, looked up by its own id: control for the
        // first and control + 1 for the second.
        for (int i = 0; i < 2; ++i)
            group->button(i)->setEnabled(values_.enabled(control + i));
    }
    for (auto& [control, box] : checks_)
        box->setChecked(values_.value(control) != 0);
    refreshing_ = false;
}

}  // namespace orvalin::shell::properties
