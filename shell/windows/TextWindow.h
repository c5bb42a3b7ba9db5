// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's own read-only text window, in which reports, listings and
// the sample project's instructions are shown. Each file gets a window of
// its own; the file's owner is told when the window has closed. A window can
// save what it shows (Save As, also Ctrl+S and in its context menu) as the
// bytes it was given.

#include "platform/TextViewer.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>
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

    // Asks where to save a window's text (the suggested file name given);
    // nothing when the user cancels. A file dialog unless a test replaces it.
    std::function<std::optional<std::string>(const std::string& suggested)> promptSave;

private:
    QPointer<QWidget> owner_;
    std::vector<QPointer<QWidget>> windows_;
};

}  // namespace orvalin::shell
