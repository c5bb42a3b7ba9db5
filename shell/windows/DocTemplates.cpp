// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/windows/DocTemplates.h"

#include <QFileInfo>
#include <QMdiArea>

#include <algorithm>

namespace orvalin::shell {

// Keeps document templates in one list, where an id occurs at most once and each entry is marked
// as added or merely held, and opens documents through them. Adding and holding both drop an
// earlier entry of the same id first, so a template registered again moves to the end. The search
// by id sees both kinds, the search by file only the added ones. Opening runs a template's
// factories in the order document, frame, view, then hands the document to the frame.
void DocTemplateRegistry::add(DocTemplate t) {
    drop(t.id);
    entries_.push_back({std::move(t), true});
}

void DocTemplateRegistry::hold(DocTemplate t) {
    drop(t.id);
    entries_.push_back({std::move(t), false});
}

void DocTemplateRegistry::drop(int id) {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [id](const Entry& e) { return e.t.id == id; }),
                   entries_.end());
}

// The pointer leads into the list and holds only until the next add, hold or drop.
const DocTemplate* DocTemplateRegistry::find(int id) const {
    for (const Entry& e : entries_)
        if (e.t.id == id)
            return &e.t;
    return nullptr;
}

const DocTemplate* DocTemplateRegistry::forFile(const std::string& path) const {
    // Only the part after the last dot counts: "a.b.SPP" gives ".SPP", which matches ".spp".
    QString suffix = "." + QFileInfo(QString::fromStdString(path)).suffix();
    for (const Entry& e : entries_)
        if (e.added && !e.t.extension.empty() &&
            suffix.compare(QString::fromStdString(e.t.extension), Qt::CaseInsensitive) == 0)
            return &e.t;
    return nullptr;
}

std::vector<int> DocTemplateRegistry::addedIds() const {
    std::vector<int> out;
    for (const Entry& e : entries_)
        if (e.added)
            out.push_back(e.t.id);
    return out;
}

std::vector<int> DocTemplateRegistry::heldIds() const {
    std::vector<int> out;
    for (const Entry& e : entries_)
        if (!e.added)
            out.push_back(e.t.id);
    return out;
}

QMdiSubWindow* DocTemplateRegistry::open(int id, QMdiArea& area, const std::string& path) {
    const DocTemplate* t = find(id);
    if (!t || !t->makeDocument)
        return nullptr;
    std::unique_ptr<Document> doc = t->makeDocument();
    if (!doc)
        return nullptr;
    // Path and title are set before the view is made, so makeView can read them; a title the
    // factory gave is kept.
    doc->path = path;
    if (doc->title.empty())
        doc->title = QFileInfo(QString::fromStdString(path)).fileName().toStdString();
    QMdiSubWindow* frame = t->makeFrame ? t->makeFrame() : new QMdiSubWindow;
    QWidget* view = t->makeView ? t->makeView(*doc) : new QWidget;
    frame->setWidget(view);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setWindowTitle(QString::fromStdString(doc->title));
    Document* kept = doc.release();
    kept->setParent(frame);
    area.addSubWindow(frame);
    frame->show();
    if (t->initialUpdateFrame)
        t->initialUpdateFrame(*kept, *frame);
    return frame;
}

std::string readOnlyTitle(const std::string& title, int readOnlyMark, bool french) {
    if (readOnlyMark != 1)
        return title;
    return title + (french ? " [Lecture seule]" : " [Read-Only]");
}

}  // namespace orvalin::shell
