// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/windows/TextWindow.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QStringDecoder>

namespace orvalin::shell {

namespace {

QString decodeLine(const std::string& line) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(QByteArrayView(line.data(), static_cast<qsizetype>(line.size())));
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size()));
}

}  // namespace

TextWindows::TextWindows(QWidget* owner) : owner_(owner) {}

TextWindows::~TextWindows() {
    for (const QPointer<QWidget>& w : windows_)
        delete w.data();
}

bool TextWindows::show(const std::string& path, const std::vector<std::string>& lines,
                       std::function<void()> whenClosed) {
    auto* view = new QPlainTextEdit(owner_.data());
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
    if (whenClosed)
        connect(view, &QObject::destroyed, this, [whenClosed] { whenClosed(); });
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
