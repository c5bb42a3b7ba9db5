// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The running-header designer's window: the header of a project laid out as
// it prints, one pane per item, in snapping splitters beside the Change and
// Resize controls. It belongs to one project list; the list draws the
// selected section's header into it and learns of changes through the
// callback it handed over. The window will not close while a change or a
// resize is under way.

#include <QWidget>

#include <map>
#include <memory>

#include "shell/designer/HeaderDesigner.h"
#include "workspace/headers/HeaderDesignerLink.h"

namespace orvalin::store {
class KRVPIO;
struct SystemSettings;
}

namespace orvalin::shell::designer {

class BandSplitter;
class HeaderControls;
class HeaderItemPane;
class SnapSplitter;

class HeaderDesignerWindow : public QWidget, public DesignerPanes, public workspace::HeaderDesignerLink {
    Q_OBJECT
public:
    HeaderDesignerWindow(store::KRVPIO& io, const store::SystemSettings& settings, int slot, uint16_t code,
                         bool french, workspace::HeaderChangeCallback onChange, QWidget* parent = nullptr);
    ~HeaderDesignerWindow() override;

    HeaderDesigner& designer() { return designer_; }
    HeaderItemPane* itemPane(int item) const;
    HeaderControls* controls() const { return controls_; }
    int rows() const { return rows_; }
    // Lets every snapping splitter take its panes' sizes (after a drag by code).
    void snapAll(bool force);

    // DesignerPanes
    void setMode(int mode) override;
    bool tooWide(int item) const override;
    bool readText(int item, std::string& out) const override;
    void refreshItem(int item) override;
    void showRows(int rows) override;
    void relayout() override;
    bool hasItem(int item) const override { return itemPane(item) != nullptr; }

    // HeaderDesignerLink
    int family() const override { return designer_.family(); }
    bool hasItemPane(int item) const override { return hasItem(item); }
    void showItemText(int item, const std::string& text) override;
    void setRowRuler(int rows) override { showRows(rows); }
    void checkItemWidths() override;
    int mode() const override { return designer_.mode(); }
    void changeOrOk() override;
    void resizeOrCancel() override;
    bool requestClose() override;
    void projectHeaderChanged() override;
    void showLayoutStatus(uint16_t code) override;
    QWidget* designerWidget() override { return this; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void takeProjectFont();
    void measureCells();
    SnapSplitter* makeSplitter(const char* name, Qt::Orientation o);
    HeaderItemPane* makePane(int item, bool marker, QWidget* parent);

    store::KRVPIO& io_;
    const store::SystemSettings& settings_;
    bool french_;
    HeaderDesigner designer_;
    int rows_ = 0;
    BandSplitter* band_ = nullptr;
    std::vector<SnapSplitter*> splitters_;  // the snapping ones, outermost first
    std::map<int, HeaderItemPane*> panes_;
    HeaderControls* controls_ = nullptr;
};

}  // namespace orvalin::shell::designer
