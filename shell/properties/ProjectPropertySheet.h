// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The "Project Properties" sheet over the header of one open project, and
// its pages. The pages load their working values when the sheet is built;
// after OK the sheet applies them in a fixed order and re-fits the running
// header to the printed line length when the width, font or header kind
// changed. Nothing of the project changes before OK, except what the
// defaults-for-new-projects buttons write (they say so).

#include "shell/properties/ContentsOptions.h"
#include "shell/properties/FormatPages.h"
#include "shell/properties/HeaderKind.h"
#include "shell/properties/ProjectPages.h"
#include "shell/properties/PropertySheet.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

class QCheckBox;
class QLabel;
class QSpinBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace orvalin::store {
class SYSIO;
}

namespace orvalin::shell::properties {

class GeneralPage : public PropertyPage {
    Q_OBJECT
public:
    GeneralPage(const ProjectSheetTarget& target, store::SYSIO* sysio, bool french, QWidget* parent = nullptr);
    const GeneralValues& values();  // taken from the controls
    void activate() override;
    void resetSectionFormats();
    void saveAsDefaults();
    void restoreDefaults();

private:
    bool confirm(const std::string& text);
    void showButtons(const DefaultsButtons& b);
    void writeDefaults(int question, const char* english, const char* french,
                       DefaultsButtons (*write)(const ProjectSheetTarget&, store::SYSIO&), const char* doneEnglish,
                       const char* doneFrench);

    ProjectSheetTarget target_;
    store::SYSIO* sysio_;
    bool french_;
    GeneralValues values_;
    QRadioButton* english_ = nullptr;
    QRadioButton* frenchButton_ = nullptr;
    QLineEdit* title_ = nullptr;
    QPushButton* reset_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* restore_ = nullptr;
    QLabel* note_ = nullptr;
};

class FontPage : public PropertyPage {
    Q_OBJECT
public:
    FontPage(const ProjectSheetTarget& target, bool french, QWidget* parent = nullptr);
    FontValues& values() { return values_; }
    int helpTopic() const override { return 167; }
    void activate() override;
    void chooseFont();
    // The font prompt (face, points), starting at the given font; nullopt on Cancel.
    std::function<std::optional<std::pair<std::string, int>>(const std::string& face, int points)> prompt;

private:
    FontValues values_;
    QLabel* face_ = nullptr;
    QLabel* size_ = nullptr;
};

class PageFormatPage : public PropertyPage {
    Q_OBJECT
public:
    PageFormatPage(const ProjectSheetTarget& target, int lineLength, bool french, QWidget* parent = nullptr);
    const PageFormatValues& values();  // taken from the controls
    int helpTopic() const override { return 154; }

private:
    PageFormatValues values_;
    QLineEdit* width_ = nullptr;
    std::array<QLineEdit*, 4> margins_{};
    QCheckBox* topLine_ = nullptr;
    QCheckBox* formatFlag_ = nullptr;
};

class ParaFormatPage : public PropertyPage {
    Q_OBJECT
public:
    ParaFormatPage(const ProjectSheetTarget& target, bool french, QWidget* parent = nullptr);
    const ParaFormatValues& values();  // taken from the controls
    int helpTopic() const override { return 156; }
    void activate() override;
    void showPreset(int scheme);

private:
    void judgePresets(int scheme);
    ParaFormatValues values_;
    std::array<QSpinBox*, 29> edits_{};
    QCheckBox* justified_ = nullptr;
    QPushButton* scheme3_ = nullptr;
    QPushButton* scheme2_ = nullptr;
};

class HeaderPage : public PropertyPage {
    Q_OBJECT
public:
    HeaderPage(const ProjectSheetTarget& target, bool french, QWidget* parent = nullptr);
    HeaderKindValues& values() { return values_; }
    int helpTopic() const override { return 154; }
    void resetCustomHeader();

private:
    HeaderKindValues values_;
    bool french_;
    QPushButton* reset_ = nullptr;
};

class ContentsPage : public PropertyPage {
    Q_OBJECT
public:
    ContentsPage(const ProjectSheetTarget& target, int widthClass, bool french, QWidget* parent = nullptr);
    const ContentsValues& values();  // taken from the controls
    int helpTopic() const override { return 143; }
    void chooseText(int role);
    // The open-file prompt (starting folder); nullopt on Cancel.
    std::function<std::optional<std::string>(const std::string& start)> prompt;

private:
    ContentsValues values_;
    bool french_;
    std::map<uint8_t, QCheckBox*> checks_;
    QLineEdit* suffix_ = nullptr;
    std::array<QLineEdit*, 3> paths_{};
};

// What the project sheet needs of the program (unset: nothing).
struct ProjectSheetHooks {
    // The printed line length of the slot's page width and font (-1 no printer).
    std::function<int(int slot)> queryLineLength;
    std::function<void(int slot)> headerChanged;
    // The number-width class of the project's list (3 and above: six-digit numbers).
    std::function<int(int slot)> numberWidthClass;
    // Closes the header designer of the active project window, if one is open.
    std::function<void()> closeHeaderDesigner;
    std::function<void(int topic)> help;
};

class ProjectPropertySheet : public PropertySheet {
    Q_OBJECT
public:
    ProjectPropertySheet(const ProjectSheetTarget& target, store::SYSIO* sysio, bool french, ProjectSheetHooks hooks,
                         QWidget* parent = nullptr);
    int run();
    // What OK does: apply the pages, then re-fit the header.
    void applyPages();

    void accept() override;

    GeneralPage* generalPage() const { return general_; }
    PageFormatPage* pageFormatPage() const { return pageFormat_; }
    ParaFormatPage* paraFormatPage() const { return paraFormat_; }
    FontPage* fontPage() const { return font_; }
    HeaderPage* headerPage() const { return header_; }
    ContentsPage* contentsPage() const { return contents_; }

private:
    ProjectSheetTarget target_;
    ProjectSheetHooks hooks_;
    bool french_;
    GeneralPage* general_ = nullptr;
    PageFormatPage* pageFormat_ = nullptr;
    ParaFormatPage* paraFormat_ = nullptr;
    FontPage* font_ = nullptr;
    HeaderPage* header_ = nullptr;
    ContentsPage* contents_ = nullptr;
};

QString projectSheetTitle(bool french);

}  // namespace orvalin::shell::properties
