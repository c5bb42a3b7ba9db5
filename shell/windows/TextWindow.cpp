// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/windows/TextWindow.h"

#include "platform/MessageSink.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStringDecoder>

#include <fstream>

namespace orvalin::shell {

namespace {

// Shows lines of bytes in read-only windows and saves those same bytes, not the decoded text. Each
// line is decoded by itself, so one line that is not UTF-8 does not change how the others read.
// Every call to show makes a new window that deletes itself on closing; the list of guarded
// pointers then holds a null, which windows() skips. The destructor deletes the windows still
// open.
QString decodeLine(const std::string& line) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The decoder converts only when its result becomes a QString, so hasError has an answer only
    // after this line. A byte E9 followed by a plain letter is an error, and the line is then read
    // as Latin-1, where E9 is "é".
    QString text = utf8(QByteArrayView(line.data(), static_cast<qsizetype>(line.size())));
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size()));
}

}  // namespace

TextWindows::TextWindows(QWidget* owner) : owner_(owner) {
    promptSave = [this](const std::string& suggested) -> std::optional<std::string> {
        const QString chosen = QFileDialog::getSaveFileName(owner_.data(), QString(), QString::fromStdString(suggested));
        if (chosen.isEmpty())
            return std::nullopt;
        return chosen.toStdString();
    };
}

TextWindows::~TextWindows() {
    // Closed windows left null pointers, which delete ignores. Deleting an open window still emits
    // destroyed to this object, so its whenClosed runs here and what it captured must still be
    // alive.
    for (const QPointer<QWidget>& w : windows_)
        delete w.data();
}

bool TextWindows::show(const std::string& path, const std::vector<std::string>& lines,
                       std::function<void()> whenClosed) {
    auto* view = new QPlainTextEdit(owner_.data());
    // Makes the child a window of its own while the owner, if there is one, still deletes it.
    view->setWindowFlag(Qt::Window);
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setObjectName("textWindow");
    view->setReadOnly(true);
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    QString text;
    for (const std::string& line : lines)
        text += decodeLine(line) + '\n';
    view->setPlainText(text);
    view->setWindowTitle(QFileInfo(QString::fromStdString(path)).fileName());
    view->resize(640, 480);
    // Tied to destruction rather than to a close event, so the callback also runs when the owner
    // or the destructor deletes the window.
    if (whenClosed)
        connect(view, &QObject::destroyed, this, [whenClosed] { whenClosed(); });

    // Saving writes the bytes the window was given, line by line.
    auto* save = new QAction(QObject::tr("Save &As..."), view);
    save->setObjectName("actionSaveText");
    save->setShortcut(QKeySequence::Save);
    save->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The shortcut works only once the action has been added to a widget.
    view->addAction(save);
    const std::string name = QFileInfo(QString::fromStdString(path)).fileName().toStdString();
    // The lines and name are copied because the caller's own may be gone by the time the user
    // saves. Capturing this is possible because the destructor deletes the windows, and their
    // connections with them.
    connect(save, &QAction::triggered, view, [this, lines, name] {
        const std::optional<std::string> target = promptSave ? promptSave(name) : std::nullopt;
        if (!target)
            return;
        std::ofstream out(*target, std::ios::binary | std::ios::trunc);
        for (const std::string& line : lines)
            out << line << '\n';
        // Closing flushes the buffer, so the test after it catches a failed open, write or flush
        // alike.
        out.close();
        if (!out)
            platform::showMessage(platform::MsgIcon::Warning, "The text could not be saved in '" + *target + "'.");
    });
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, view, [view, save](const QPoint& at) {
        QMenu* menu = view->createStandardContextMenu();
        menu->addSeparator();
        menu->addAction(save);
        menu->exec(view->mapToGlobal(at));
        // The menu is built anew for each request and is ours to delete; the save action belongs
        // to the view and survives it.
        delete menu;
    });
    windows_.push_back(view);
    view->show();
    return true;
}

std::vector<QWidget*> TextWindows::windows() const {
    std::vector<QWidget*> out;
    for (const QPointer<QWidget>& w : windows_)
        if (w)
            out.push_back(w.data());
    return out;
}

}  // namespace orvalin::shell
