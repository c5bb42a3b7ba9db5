// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The master installer's work: the release of the master library held in an
// installer project is written into one folder per format and language.
//
// Each master section is written once per package it belongs to (division
// and discipline packages, InstallerEntries.h): as ".sgm" once (the French
// pass finds it marked), and as ".rtf", ".wpd" and ".mas" once per language.
// Delivery entries copy their stored file into the format folders; deletion
// entries remove the files of withdrawn sections from every package folder
// they name. Every name made from the project is checked to hold only
// [0-9A-Za-z_.-] and every file goes below its chosen target folder.
//
// The engine runs against the store and a feedback interface (progress,
// cancel, messages), so it is tested without a window.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "store/projectfile/KRVPIO.h"
#include "store/projectfile/SectionBodies.h"
#include "store/settings/SYSIO.h"

namespace orvalin::shell::installer {

enum InstallFormat : int { kFormatStructured = 0, kFormatWord = 1, kFormatWordPerfect = 2, kFormatPlus = 3 };
constexpr int kFormatCount = 4;

constexpr int kInstallCancelled = -81;
constexpr int kInstallFolderFailed = -44;

// What an install shows the user.
class InstallerFeedback {
public:
    enum class Icon { Information, Warning, Error };
    virtual ~InstallerFeedback() = default;
    // Opens the progress window; false when it cannot be shown (the install
    // then runs without progress).
    virtual bool openProgress() = 0;
    virtual void setProgressRange(int total, int step) = 0;
    virtual void setProgressPosition(int position) = 0;
    virtual void closeProgress() = 0;
    // Lets waiting events through; true once the user has cancelled.
    virtual bool pump() = 0;
    virtual void message(Icon icon, const std::string& text) = 0;
};

// What the dialog hands the engine at OK.
struct InstallRequest {
    std::array<bool, kFormatCount> formats{};
    int numberFormat = 1;  // section-number format 1, 2 or 3
    // Target folders of each format, ending in "/" (element 0 of the French
    // targets is never used: structured masters have one folder).
    std::array<std::string, kFormatCount> englishTargets;
    std::array<std::string, kFormatCount> frenchTargets;
    store::WordExportOptions word, wordPerfect, plus;
    // The WordPerfect converter: an absolute path of a program that takes
    // "6", a line-format file and an output path. Empty: none configured,
    // and that format is refused.
    std::string wordPerfectConverter;
    // How long the converter may take for one file.
    int converterTimeoutMs = 120000;
    // The private folder for the converter's work files.
    std::string workFolder;
};

struct InstallCounts {
    int structured = 0;
    int word = 0;
    int wordPerfect = 0;
    int plus = 0;
    int delivered = 0;
    int removed = 0;
    int formats() const { return structured + word + wordPerfect + plus; }
};

// The packages' folder names: structured folder and word-processor code of
// division bits 1 to 29 and discipline bits 1 to 14 (empty beyond).
std::string structuredPackageName(int kind, int bit);
std::string wordProcessorPackageCode(int kind, int bit);

// Whether a folder may hold an install: an absolute path without "." or ".."
// components and without control characters.
bool isUsableFolder(const std::string& folder);

// Whether a name taken from the project may become a file name.
bool isSafeFileName(const std::string& name);

class InstallerEngine {
public:
    // systemSettings: the preferences the Word record takes its styling from.
    InstallerEngine(store::KRVPIO& io, int slot, InstallRequest& request, InstallerFeedback& feedback,
                    const store::SystemSettings& systemSettings);

    // 0, or kInstallCancelled when the user cancelled.
    int installMasters();
    const InstallCounts& counts() const { return counts_; }

private:
    struct Section {
        std::string key;
        uint16_t codenum = 0;
        uint32_t division = 0;
        uint32_t discipline = 0;
    };

    void prepare();
    void walkMasters();
    void walkEntries();
    void languagePass(int pass);
    void writePackageSections(int kind, int bit, int pass);
    void removePackageSections(int kind, int bit, int pass);
    int installDeliveryEntry(uint16_t codenum, int pass, int& counter, bool countOnly);
    int copyEntryToFolder(uint16_t codenum, const std::string& folder);
    bool writeStructured(const Section& s, const std::string& folder);
    bool exportFormatted(const Section& s, int format, int pass, const std::string& folder);
    bool exportWordPerfect(const Section& s, const std::string& target);
    void pumpInstallerMessages();
    void advanceProgress(int position);
    void summary();

    std::string packageFolder(int format, int kind, int bit, int pass) const;
    std::string fileName(int format, const std::string& key, int pass) const;
    bool servesPass(const store::SectionDescriptor& d, int pass) const;
    void stamp(const std::string& path, const store::SectionDescriptor& d) const;
    void tell(InstallerFeedback::Icon icon, int id, const std::vector<std::string>& args = {});

    store::KRVPIO& io_;
    int slot_;
    InstallRequest& request_;
    InstallerFeedback& feedback_;
    const store::SystemSettings& systemSettings_;

    InstallCounts counts_;
    int attempts_ = 0;  // files tried, written or not: the progress position
    bool cancelled_ = false;
    int step_ = 0;
    int total_ = 0;
    int wordProcessorFormats_ = 0;
    int plannedDeliveries_ = 0;

    std::vector<Section> masters_;    // sorted by key
    std::vector<Section> deletions_;  // sorted by key
    uint32_t masterDivisions_ = 0, masterDisciplines_ = 0;
    uint32_t deletionDivisions_ = 0, deletionDisciplines_ = 0;
    std::vector<uint32_t> divisionMarks_, disciplineMarks_;
    // The Word record's header layout for one export: the section's layout
    // fitted to the chosen number format, owned here for the export's length.
    store::HdrLayoutBytes wordLayout_{};
    store::HdrLayoutBytes plusLayout_{};
};

}  // namespace orvalin::shell::installer
