// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The panes of the running-header designer: HeaderItemPane shows one header
// item's text in the item's character cells (with the width-marker line in
// Resize mode, writable for P, Dt and P2 in Change mode, tinted when the
// text does not fit); HeaderControls holds the Change/Resize buttons (OK and
// Cancel while a mode is on) and the row ruler.

#include <QTextEdit>
#include <QWidget>

#include <functional>
#include <string>

#include "sectiontext/headers/HdrLayout.h"

class QPushButton;

namespace orvalin::shell::designer {

// The designer's colours (red, green, blue).
inline constexpr QRgb kTextIdle = 0x343434;
inline constexpr QRgb kBackNormal = 0xE0E0C0;
inline constexpr QRgb kBackOverflow = 0xFFC0C0;
inline constexpr QRgb kBackResize = 0xC0E0E0;
inline constexpr QRgb kBackChange = 0xC0E0C0;
inline constexpr QRgb kRulerBack = 0xC0C0C0;

class HeaderItemPane : public QTextEdit {
    Q_OBJECT
public:
    HeaderItemPane(int item, bool marker, QWidget* parent = nullptr);

    int item() const { return item_; }
    bool marker() const { return marker_; }
    void setRecord(const text::HdrLayoutItem* record) { record_ = record; }
    // Project font face and size (points, bounded by the largest size allowed).
    void setItemFont(const QString& face, int points, int maxPoints = 255);

    // Shows a text in the item's rows (-1) or in rows lines.
    void showItemText(const QString& text, int rows = -1);
    void refreshText(bool hideMarker = false);
    void checkWidth(int columns);
    void checkHeight(int rows);
    void updateBackground();
    void setMode(int mode);
    // The typed text (lines joined by line feeds); true when it differs from the text shown.
    bool readText(std::string& out) const;

    bool tooWide() const { return tooWide_; }
    bool tooTall() const { return tooTall_; }
    int mode() const { return mode_; }
    QColor background() const;
    QString storedText() const { return text_; }

private:
    bool editable() const;
    bool markerShown() const;
    void setBackground(QRgb rgb);
    void setTextColour(QRgb rgb);

    int item_;
    bool marker_;
    const text::HdrLayoutItem* record_ = nullptr;
    bool tooWide_ = false;
    bool tooTall_ = false;
    int mode_ = 0;
    QString text_;
};

class HeaderControls : public QWidget {
    Q_OBJECT
public:
    HeaderControls(bool french, QWidget* parent = nullptr);

    // The designer's control entry: 1131 Resize, 1132 Change, 1 OK, 2 Cancel; 0 refuses.
    std::function<int(int code)> control;
    // True while section layouts are viewed: both buttons only say so.
    std::function<bool()> sectionLayoutsViewed;

    void changeOrOk();
    void resizeOrCancel();
    void setRowRuler(int rows);
    void setRulerFont(const QFont& font);
    int mode() const { return mode_; }

    QPushButton* resizeButton() const { return resize_; }
    QPushButton* changeButton() const { return change_; }
    QTextEdit* ruler() const { return ruler_; }

private:
    bool refusedForSectionLayouts();
    void showCaptions();

    bool french_;
    int mode_ = 0;
    QPushButton* resize_;
    QPushButton* change_;
    QTextEdit* ruler_;
};

}  // namespace orvalin::shell::designer
