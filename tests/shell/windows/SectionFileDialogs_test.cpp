/*
 * Builds the dialog for adding section files without showing it, and checks its wording in two
 * languages and its preview pane. The preview test calls the dialog's folder and selection
 * handlers directly, in the order browsing would cause them, and counts how often the supplied
 * callback runs. The language is set by a free function and not per dialog, so the first test puts
 * English back at its end.
 */
#include "shell/windows/SectionFileDialogs.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>

#include "platform/NumberedStrings.h"
#include "tests/support/TestFolder.h"

using namespace orvalin::shell;
using orvalin::testing::TestFolder;

TEST(SectionFileDialogs, TheDialogsSpeakTheInterfaceLanguage) {
    struct Case {
        bool french;
        orvalin::platform::Language language;
        const char* accept;
        const char* reject;
        const char* firstFilter;
        const char* title;
    };
    const Case cases[] = {
        {false, orvalin::platform::Language::English, "&Open", "Cancel", "KRV Structured Files (*.sgm)",
         "Add Section Files"},
        {true, orvalin::platform::Language::French, "&Ouvrir", "Annuler", "Fichiers structurés (*.sgm)",
         "Ajouter des fichiers de sections"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.french);
        orvalin::platform::setBuiltinLanguage(c.language);
        AddSectionFilesDialog dialog({}, 0, c.french, nullptr);
        EXPECT_EQ(dialog.labelText(QFileDialog::Accept), QString::fromUtf8(c.accept));
        EXPECT_EQ(dialog.labelText(QFileDialog::Reject), QString::fromUtf8(c.reject));
        EXPECT_EQ(dialog.nameFilters().value(0), QString::fromUtf8(c.firstFilter));
        EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(importDocumentsFilters(c.french).size(), 3);
    }
    orvalin::platform::setBuiltinLanguage(orvalin::platform::Language::English);
}

TEST(SectionFileDialogs, ThePreviewFollowsTheFileUnderTheCursor) {
    TestFolder folder;
    const std::string a = folder.write("a.mas", "some section text that is long enough");
    int previews = 0;
    // The callback takes the place of a real file reader. It calls only a.mas structured, and it
    // returns a CR LF break that the pane must show as a single newline.
    AddSectionFilesDialog dialog(folder.path(), 1, true, [&](const std::string& path, bool* structured) {
        ++previews;
        *structured = path == a;
        return "01 10 00\r\n" + path;
    });
    EXPECT_EQ(dialog.filterIndex(), 1);
    dialog.folderChanged(QString::fromStdString(folder.path()));
    EXPECT_EQ(dialog.previewPane()->toPlainText(), QString::fromUtf8("Répertoire :\n\t") + QString::fromStdString(folder.path()));
    // The selection change that follows a change of folder shows nothing.
    dialog.selectionChanged(QString::fromStdString(a));
    EXPECT_EQ(previews, 0);
    // The same path again: the first call after folderChanged was swallowed, so this one must
    // reach the callback and bring the count from 0 to 1.
    dialog.selectionChanged(QString::fromStdString(a));
    EXPECT_EQ(previews, 1);
    EXPECT_EQ(dialog.previewPane()->toPlainText(), "01 10 00\n" + QString::fromStdString(a));
    EXPECT_TRUE(dialog.structuredSeen());
}
