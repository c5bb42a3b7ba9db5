// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The "copy to project" entry of a project list's context menu: enabled
// when a selected section may be copied; it asks how (Copy2Project) and
// copies into a new project or starts the drag (SectionCopying.h).

#include <QObject>

namespace orvalin::workspace {

class SectionListView;
struct CopyChoice;

inline constexpr int kCopyToProject = 32830;

class ListCopyMenu : public QObject {
    Q_OBJECT
public:
    explicit ListCopyMenu(SectionListView& view, QObject* parent = nullptr);
    // The command after the dialog; tests call it with their choice.
    void copy(const CopyChoice& choice);

private:
    SectionListView& view_;
};

}  // namespace orvalin::workspace
