// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's own read-only text window, in which reports, listings and
// the sample project's instructions are shown. Each file gets a window of
// its own; the file's owner is told when the window has closed.

#include "platform/TextViewer.h"

#include <QObject>
#include <QPointer>

#include <vector>

class QWidget;

namespace orvalin::shell {

class TextWindows : public QObject, public platform::TextViewer {
    Q_OBJECT
public:
    explicit TextWindows(QWidget* owner);
    ~TextWindows() override;

    // Lines are bytes as stored: UTF-8 where they are valid, else Latin-1.
    bool show(const std::string& path, const std::vector<std::string>& lines,
              std::function<void()> whenClosed) override;
    // The windows still open.
    std::vector<QWidget*> windows() const;

private:
    QPointer<QWidget> owner_;
    std::vector<QPointer<QWidget>> windows_;
};

}  // namespace orvalin::shell
