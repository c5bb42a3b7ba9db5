// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/designer/HeaderPanes.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/MessageSink.h"
#include "platform/NumberedStrings.h"
#include "shell/designer/HeaderDesigner.h"
#include "shell/designer/headeritemtext.h"

namespace orvalin::shell::designer {

namespace {

// Shows each header item's text shaped to its rows and columns, notes when it does not fit, and
// offers the buttons that drive the designer's modes. A pane keeps the unshaped text in text_ and
// rebuilds the visible document from it, so a change of geometry, alignment or marker takes effect
// at the next refresh. The controls keep a mode of their own for the captions and pass each
// request on through control. A pane shows nothing until setRecord() has given it a record.
std::vector<std::string> linesOf(const QTextEdit& e) { return splitLines(e.toPlainText().toStdString()); }

}  // namespace

HeaderItemPane::HeaderItemPane(int item, bool marker, QWidget* parent)
    : QTextEdit(parent), item_(item), marker_(marker) {
    setObjectName(QString("headerItem%1").arg(item));
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setAcceptRichText(false);
    // Without a margin the first character cell starts at the pane's edge; the cell measurement
    // reads this same margin from the document.
    document()->setDocumentMargin(0);
    // Lets a splitter shrink the pane below the minimum size a text edit would otherwise ask for.
    setMinimumSize(1, 1);
    setTextColour(kTextIdle);
    updateBackground();
}

void HeaderItemPane::setItemFont(const QString& face, int points, int maxPoints) {
    QFont f(face.isEmpty() ? QString("Monospace") : face);
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    f.setBold(false);
    // A size of 0 or less counts as 10, then the cap applies, and the result is at least 1: 12
    // with a cap of 9 gives 9, and 0 with a cap of 255 gives 10.
    f.setPointSize(std::max(1, std::min(points > 0 ? points : 10, maxPoints)));
    setFont(f);
    document()->setDefaultFont(f);
    // A font change must not look like an edit or be undoable as one.
    document()->clearUndoRedoStacks();
    document()->setModified(false);
}

// Tells the fit checks whether a marker line is part of the visible text. Items narrower than 3
// columns show none, nor does a pane being typed in.
bool HeaderItemPane::markerShown() const {
    return marker_ && record_ && text::hdrItemWidth(*record_) >= 3 && !(mode_ == kDesignerChange && editable());
}

bool HeaderItemPane::editable() const {
    return item_ == text::kHdrItemP || item_ == text::kHdrItemDt || item_ == text::kHdrItemP2;
}

void HeaderItemPane::showItemText(const QString& text, int rows) {
    if (!record_)
        return;
    text_ = text;
    ItemTextShape shape;
    // A negative row count means the item's own height, read from the record at each call.
    shape.rows = rows < 0 ? text::hdrItemHeight(*record_) : rows;
    // The text's own line breaks are lines too, so the marker sits below the item's last row.
    shape.countBreaks = true;
    shape.width = text::hdrItemWidth(*record_);
    shape.marker = marker_;
    shape.rightAligned = record_->align == text::kHdrAlignRight;
    setPlainText(QString::fromStdString(itemWindowText(text.toStdString(), shape)));
    setAlignment(shape.rightAligned ? Qt::AlignRight : Qt::AlignLeft);
}

void HeaderItemPane::refreshText(bool hideMarker) {
    if (!record_)
        return;
    // showItemText() reads marker_, so the flag is lowered for this one call and then put back;
    // otherwise the marker would not return after Change mode.
    const bool keep = marker_;
    marker_ = marker_ && !hideMarker;
    showItemText(text_, -1);
    marker_ = keep;
}

// Measures what stands in the document now, typed text included, and only records the result;
// updateBackground() turns it into a colour.
void HeaderItemPane::checkWidth(int columns) {
    tooWide_ = itemTooWide(linesOf(*this), columns, markerShown());
}

void HeaderItemPane::checkHeight(int rows) {
    tooTall_ = itemTooTall(linesOf(*this), rows, markerShown());
}

void HeaderItemPane::setBackground(QRgb rgb) {
    QPalette p = palette();
    p.setColor(QPalette::Base, QColor(rgb));
    setPalette(p);
}

void HeaderItemPane::setTextColour(QRgb rgb) { setTextColor(QColor(rgb)); }

QColor HeaderItemPane::background() const { return palette().color(QPalette::Base); }

void HeaderItemPane::updateBackground() { setBackground(tooWide_ || tooTall_ ? kBackOverflow : kBackNormal); }

// Any mode under way is fully left before the new one is entered, so going straight from one mode
// to another cannot leave a pane writable or without its marker.
void HeaderItemPane::setMode(int mode) {
    if (mode_ != 0) {
        setTextColour(kTextIdle);
        updateBackground();
        // Reset before the refresh and not after it, so the pane already counts as idle when its
        // text is rebuilt.
        mode_ = 0;
        refreshText(false);
        if (editable())
            setReadOnly(true);
    }
    if (mode != 0) {
        mode_ = mode;
        // The colour is set before refreshText(), because setPlainText() inserts the text with the
        // current character format.
        setTextColour(0);
        if (mode == kDesignerResize) {
            setBackground(kBackResize);
            refreshText(false);
        } else if (editable()) {
            setBackground(kBackChange);
            setReadOnly(false);
            // The marker is hidden here so that readText() returns only what belongs to the item.
            refreshText(true);
        } else {
            // Items that cannot be typed in keep their idle background in Change mode.
            refreshText(false);
        }
    }
    mode_ = mode;
}

// Compares with the unshaped text, not with the document as first shown; out is filled whether or
// not the two differ.
bool HeaderItemPane::readText(std::string& out) const {
    out = joinPaneLines(linesOf(*this));
    return out != text_.toStdString();
}

HeaderControls::HeaderControls(bool french, QWidget* parent) : QWidget(parent), french_(french) {
    setObjectName("headerControls");
    ruler_ = new QTextEdit(this);
    ruler_->setObjectName("rowRuler");
    ruler_->setReadOnly(true);
    ruler_->setFrameShape(QFrame::NoFrame);
    ruler_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ruler_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette p = ruler_->palette();
    p.setColor(QPalette::Base, QColor(kRulerBack));
    ruler_->setPalette(p);
    ruler_->setFixedWidth(18);
    resize_ = new QPushButton(this);
    resize_->setObjectName("resizeButton");
    change_ = new QPushButton(this);
    change_->setObjectName("changeButton");
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(change_);
    buttons->addWidget(resize_);
    buttons->addStretch();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->addWidget(ruler_);
    row->addLayout(buttons);
    showCaptions();
    // The section-layout test belongs to the clicks; a direct call of changeOrOk() or
    // resizeOrCancel() skips it.
    connect(change_, &QPushButton::clicked, this, [this] {
        if (!refusedForSectionLayouts())
            changeOrOk();
    });
    connect(resize_, &QPushButton::clicked, this, [this] {
        if (!refusedForSectionLayouts())
            resizeOrCancel();
    });
}

bool HeaderControls::refusedForSectionLayouts() {
    // Without a callback, section layouts count as not viewed and the buttons work.
    if (!sectionLayoutsViewed || !sectionLayoutsViewed())
        return false;
    platform::showMessage(platform::MsgIcon::Warning, platform::formatNumbered(168));
    return true;
}

void HeaderControls::showCaptions() {
    // The captions depend only on whether a mode is on, so the same two buttons serve as OK and
    // Cancel for both Change and Resize.
    change_->setText(QString::fromStdString(changeCaption(french_, mode_ != 0)));
    resize_->setText(QString::fromStdString(resizeCaption(french_, mode_ != 0)));
}

void HeaderControls::changeOrOk() {
    if (mode_ == 0) {
        mode_ = kDesignerChange;
        showCaptions();
        if (control)
            control(kControlChange);
        return;
    }
    // A refused OK keeps the mode and the captions, so the user can correct the layout or cancel.
    // Without a control callback OK counts as accepted.
    if (control && control(kControlOk) == 0)
        return;
    mode_ = 0;
    showCaptions();
}

void HeaderControls::resizeOrCancel() {
    if (mode_ == 0) {
        mode_ = kDesignerResize;
        showCaptions();
        if (control)
            control(kControlResize);
        return;
    }
    // Cancel cannot be refused: the mode is dropped before the designer is told, and its answer is
    // ignored.
    mode_ = 0;
    showCaptions();
    if (control)
        control(kControlCancel);
}

void HeaderControls::setRowRuler(int rows) { ruler_->setPlainText(QString::fromStdString(rowRulerText(rows))); }

void HeaderControls::setRulerFont(const QFont& font) {
    ruler_->setFont(font);
    ruler_->document()->setDefaultFont(font);
}

}  // namespace orvalin::shell::designer
