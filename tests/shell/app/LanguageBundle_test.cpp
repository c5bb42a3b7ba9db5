/*
 * Checks that a language bundle answers numbered strings and keyed interface texts, and that the
 * built-in strings step in when its file cannot be loaded. The language follows from the last
 * letter of the bundle's name, so it is known even without a file. The parsing test passes text
 * straight to the static parsers and needs no bundle.
 */
#include "shell/app/LanguageBundle.h"

#include "tests/support/TestFolder.h"

#include <gtest/gtest.h>

#include <map>

using namespace orvalin::shell;
using orvalin::platform::Language;
using orvalin::platform::builtinStrings;

TEST(LanguageBundle, EveryBundleHoldsEveryNumberedString) {
    for (const char* name : {"KRVResE", "KRVResF", "InstResE", "InstResF"}) {
        SCOPED_TRACE(name);
        LanguageBundle bundle(ORVALIN_BINARY_DIR, name);
        ASSERT_TRUE(bundle.loaded());
        Language l = std::string(name).back() == 'F' ? Language::French : Language::English;
        EXPECT_EQ(bundle.language(), l);
        for (int id : builtinStrings().ids()) {
            SCOPED_TRACE(id);
            // Asked separately, because text() falls back to the built-in string and would hide
            // one that the bundle lacks.
            EXPECT_TRUE(bundle.hasOwnString(id));
            EXPECT_EQ(bundle.text(id), builtinStrings().text(id, l));
        }
        for (const char* key : {"menu.file", "file.exit", "menu.window", "menu.help", "toolbar.standard"})
            EXPECT_NE(bundle.uiText(key), "") << key;
    }
    LanguageBundle fr(ORVALIN_BINARY_DIR, "KRVResF");
    EXPECT_EQ(fr.uiText("file.exit"), "&Quitter");
}

TEST(LanguageBundle, TheStatusTextsOfASaveAreInBothLanguages) {
    // One bundle is loaded at a time.
    std::map<std::string, std::string> english;
    {
        LanguageBundle en(ORVALIN_BINARY_DIR, "KRVResE");
        for (const char* key : {"status.saved", "status.savedAs"})
            english[key] = en.uiText(key);
    }
    LanguageBundle fr(ORVALIN_BINARY_DIR, "KRVResF");
    for (const auto& [key, text] : english) {
        SCOPED_TRACE(key);
        // The placeholder has to survive translation, or the status line would lose the value put
        // in its place.
        EXPECT_NE(text.find("%1"), std::string::npos);
        EXPECT_NE(fr.uiText(key).find("%1"), std::string::npos);
        EXPECT_NE(fr.uiText(key), text);
    }
}

TEST(LanguageBundle, MissingOrDamagedBundleFallsBackToBuiltinTexts) {
    orvalin::testing::TestFolder dir;
    // The explicit length keeps the bytes after the embedded zero: 19 characters of text, the
    // zero, 0xFF and the literal's own terminator make 22.
    dir.write("KRVResF.rcc", std::string("not a resource file\0\xff", 22));
    for (const char* name : {"KRVResF", "NoSuchBundle"}) {
        SCOPED_TRACE(name);
        LanguageBundle bundle(dir.path(), name);
        EXPECT_FALSE(bundle.loaded());
        EXPECT_EQ(bundle.stringCount(), 0u);
        EXPECT_EQ(bundle.uiText("menu.file", "fallback"), "fallback");
    }
    LanguageBundle bundle(dir.path(), "KRVResF");
    EXPECT_EQ(bundle.text(203), builtinStrings().text(203, Language::French));
}

TEST(LanguageBundle, StringFileParsing) {
    auto strings = LanguageBundle::parseStrings(
        "# comment\n"
        "100\tOne\\ttab\\nline\r\n"
        "0xE706\t  blanks  \n"
        "abc\tnot an id\n"
        "12x\tnot an id either\n"
        "-4\tnegative\n"
        "\tno id\n"
        "300 no tab\n"
        "99999999999\ttoo big\n"
        "7\tback\\\\slash\n"
        "0104\tleading zero, still decimal\n"
        "0x1F\tlower-case hex\n");
    // The lines for 100, 0xE706, 7, 104 and 0x1F remain. The size is checked first because
    // operator[] would insert a missing key.
    EXPECT_EQ(strings.size(), 5u);
    EXPECT_EQ(strings[104], "leading zero, still decimal");
    // In C++ the literal 0104 is 68, the key an octal reading would have produced.
    EXPECT_EQ(strings.count(0104), 0u);  // not read as octal
    EXPECT_EQ(strings[0x1F], "lower-case hex");
    EXPECT_EQ(strings[100], "One\ttab\nline");
    EXPECT_EQ(strings[0xE706], "  blanks  ");
    EXPECT_EQ(strings[7], "back\\slash");
    auto ui = LanguageBundle::parseUiTexts("menu.file\t&Fichier\nbad line\n");
    EXPECT_EQ(ui.size(), 1u);
    EXPECT_EQ(ui["menu.file"], "&Fichier");
}
