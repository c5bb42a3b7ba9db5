// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Document templates: by id, the factories of a kind of document, its frame
// and its view, and the file extension that finds it.
//
// Templates "added" belong to the application and can open documents; the
// others are only held (as sources of file-prompt filters) until dropped. A
// document opened through a template lives in its frame: it is the frame's
// child and dies with it.

#include <QMdiSubWindow>
#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMdiArea;

namespace orvalin::shell {

class Document : public QObject {
    Q_OBJECT
public:
    explicit Document(int templateId) : templateId_(templateId) {}
    int templateId() const { return templateId_; }
    std::string path;
    std::string title;

private:
    int templateId_;
};

struct DocTemplate {
    int id = 0;
    std::string extension;  // ".spp", ".prj", "" for none
    std::string filter;     // file-prompt filter, e.g. "*.mas;*.doc"
    std::function<std::unique_ptr<Document>()> makeDocument;
    // A frame without a widget; a plain QMdiSubWindow when not given.
    std::function<QMdiSubWindow*()> makeFrame;
    std::function<QWidget*(Document&)> makeView;
    // Runs once the frame is shown (title marks and the like).
    std::function<void(Document&, QMdiSubWindow&)> initialUpdateFrame;
};

class DocTemplateRegistry {
public:
    // Adds a template to the application; the order of adding is kept.
    void add(DocTemplate t);
    // Holds a template without adding it.
    void hold(DocTemplate t);
    // Drops a held or added template.
    void drop(int id);
    const DocTemplate* find(int id) const;
    // The added template whose extension matches the file's (without regard to case).
    const DocTemplate* forFile(const std::string& path) const;
    std::vector<int> addedIds() const;
    std::vector<int> heldIds() const;

    // Opens a document of template id in a new frame of area; null when the
    // template is missing or cannot make a document.
    QMdiSubWindow* open(int id, QMdiArea& area, const std::string& path);

private:
    struct Entry {
        DocTemplate t;
        bool added;
    };
    std::vector<Entry> entries_;
};

// " [Read-Only]" (French " [Lecture seule]") appended when the project's read-only mark is 1.
std::string readOnlyTitle(const std::string& title, int readOnlyMark, bool french);

}  // namespace orvalin::shell
