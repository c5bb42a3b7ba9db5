// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The master installer dialog, shown when the program is started on an
// installer project: the formats to install, their target folders per
// language, the section-number format; OK runs the install and remembers the
// folders of the release. Its decisions live in InstallerSetup; this is the
// thin window over it.

#include <QDialog>

#include <array>
#include <memory>

#include "shell/installer/InstallerSetup.h"
#include "store/settings/Profile.h"
#include "store/settings/SYSIO.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabBar;

namespace orvalin::shell::installer {

// The "Installation Folders" values of the settings object.
class SysioInstallationFolders : public InstallationFolders {
public:
    explicit SysioInstallationFolders(store::SYSIO& sysio) : sysio_(sysio) {}
    std::optional<std::string> get(const std::string& release, const std::string& name) const override;
    void set(const std::string& release, const std::string& name, const std::string& text) override;
    void remove(const std::string& release, const std::string& name) override;

private:
    store::SYSIO& sysio_;
};

class AutostartInstaller : public QDialog {
    Q_OBJECT
public:
    // feedback null: the progress window and message boxes of the screen.
    AutostartInstaller(store::KRVPIO& io, int slot, store::SYSIO& sysio, const store::Profile& profile,
                       bool frenchInterface, QWidget* parent, InstallerFeedback* feedback = nullptr);
    ~AutostartInstaller() override;

    // The result of the last install (0, or kInstallCancelled); 1 before one ran.
    int installResult() const { return installResult_; }
    InstallerSetup& setup() { return setup_; }
    // The Word-export defaults this install uses: a copy of the user's
    // preferences that the installer preferences sheet edits; the user's own
    // preferences are left as they are.
    store::SystemSettings& wordExportSettings() { return wordSettings_; }
    // Opens the installer preferences sheet (the Word-export options button).
    void onWordExportOptions();

    void accept() override;

private:
    void showFormatFolders();
    void updateInstallerControls();
    void showWordExportLabels();
    void onFormatCheck(int format);
    void onFormatTabChanged(int index);
    void onBrowse(FolderLanguage language);
    void onNumberFormatInfo();

    store::KRVPIO& io_;
    int slot_;
    store::SYSIO& sysio_;
    const store::Profile& profile_;
    bool french_;
    InstallerFeedback* feedback_;
    SysioInstallationFolders folders_;
    InstallerSetup setup_;
    store::SystemSettings wordSettings_;
    int installResult_ = 1;
    bool updating_ = false;

    QTabBar* tabs_ = nullptr;
    std::array<QCheckBox*, kFormatCount> checks_{};
    QLineEdit* englishEdit_ = nullptr;
    QLineEdit* frenchEdit_ = nullptr;
    QPushButton* browseEnglish_ = nullptr;
    QPushButton* browseFrench_ = nullptr;
    std::array<QRadioButton*, 3> numberFormats_{};
    QPushButton* numberInfo_ = nullptr;
    QPushButton* wordOptions_ = nullptr;
    QLabel* paragraphLabel_ = nullptr;
    QLabel* pageLabel_ = nullptr;
};

}  // namespace orvalin::shell::installer
