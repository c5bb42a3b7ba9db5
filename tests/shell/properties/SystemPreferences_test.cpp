// The preference pages as plain code: each row's conversion on load and on
// apply, what applying means for the rest of the program, and the pattern
// that writes back the fields a page does not own as they were.
#include "shell/properties/SystemPreferences.h"

#include <gtest/gtest.h>

namespace orvalin::shell::properties {
namespace {

using store::SystemSettings;

// Checks the preference pages as conversions between a settings record and numbered controls, with
// no window involved. Each table row names a page and a control; the test loads a record into
// PreferenceValues, sometimes sets a control, applies, and compares the record or the reported
// effects. Load must come before an edit where the other controls matter, because apply writes the
// page's controls back together. Control numbers have a meaning only within their page: 1018 is
// auto-save on one and retired sections on another.
struct LoadCase {
    const char* name;
    PreferencePage page;
    // Changes one or a few fields on top of the built-in settings. A plain function pointer is
    // enough because the lambdas in the table capture nothing.
    void (*prepare)(SystemSettings&);
    int control;
    // The control's value, which need not equal the stored one: header layout 2 shows index 1, and
    // 0 shows -1 for no selection.
    int shown;
};

TEST(PreferenceValues, LoadConvertsEachKindOfRow) {
    const LoadCase cases[] = {
        {"saved properties as is", PreferencePage::System, [](SystemSettings& s) { s.OpenProjectWithSavedProperties = 2; }, 1245, 2},
        {"interface language", PreferencePage::System, [](SystemSettings& s) { s.UILanguage = 1; }, 1090, 1},
        {"header layout index is value - 1", PreferencePage::Project, [](SystemSettings& s) { s.DefaultNewProjectHeaderLayout = 2; }, 1088, 1},
        {"header layout 0 shows none", PreferencePage::Project, [](SystemSettings& s) { s.DefaultNewProjectHeaderLayout = 0; }, 1088, -1},
        {"number format stored", PreferencePage::SectFilter, [](SystemSettings& s) { s.HeaderSectionNumberFormatExpanded = 0; s.HeaderSectionNumberWidthAdjust = 1; }, 1332, 0},
        {"number format expanded", PreferencePage::SectFilter, [](SystemSettings& s) { s.HeaderSectionNumberFormatExpanded = 1; s.HeaderSectionNumberWidthAdjust = 0; }, 1332, 1},
        {"number format widened", PreferencePage::SectFilter, [](SystemSettings& s) { s.HeaderSectionNumberFormatExpanded = 1; s.HeaderSectionNumberWidthAdjust = 1; }, 1332, 2},
        {"column switch 5 on 1028", PreferencePage::ListTree, [](SystemSettings& s) { s.FileListColumnEnabledSwitches[5] = 0; }, 1028, 0},
        {"read-only imported is inverted", PreferencePage::ListTree, [](SystemSettings& s) { s.AllowChanges2Imported = 0; }, 1021, 1},
        {"view language -1 shows English", PreferencePage::SectVwr, [](SystemSettings& s) { s.DefaultViewLanguage = -1; }, 1079, 0},
        {"tree root", PreferencePage::SectVwr, [](SystemSettings& s) { s.TreeShowsProjectRoot = 0; }, 1135, 0},
        {"editor icon bar", PreferencePage::SectEdit, [](SystemSettings& s) { s.EditShowIconBar = 1; }, 1015, 1},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new record per row keeps one row's preparation out of the next.
        SystemSettings s = builtInSettings();
        c.prepare(s);
        PreferenceValues v(c.page);
        v.load(s);
        EXPECT_EQ(v.value(c.control), c.shown);
    }
}

struct ApplyCase {
    const char* name;
    PreferencePage page;
    int control;
    int value;
    // A predicate instead of a single expected number, since one control can write several fields,
    // as the number format does with three.
    bool (*stored)(const SystemSettings&);
};

TEST(PreferenceValues, ApplyConvertsEachKindOfRow) {
    const ApplyCase cases[] = {
        {"saved properties none selected stores 2", PreferencePage::System, 1245, -1,
         [](const SystemSettings& s) { return s.OpenProjectWithSavedProperties == 2; }},
        {"saved properties index 1", PreferencePage::System, 1245, 1,
         [](const SystemSettings& s) { return s.OpenProjectWithSavedProperties == 1; }},
        {"header layout none stores 0", PreferencePage::Project, 1088, -1,
         [](const SystemSettings& s) { return s.DefaultNewProjectHeaderLayout == 0; }},
        {"header layout CSC stores 2", PreferencePage::Project, 1088, 1,
         [](const SystemSettings& s) { return s.DefaultNewProjectHeaderLayout == 2; }},
        {"number format middle", PreferencePage::SectFilter, 1332, 1, [](const SystemSettings& s) {
             // The middle choice writes expanded 1, widened 0 and match 1. As the trio starts at
             // 1, 1, 0, both the second and the third field have to change.
             return s.HeaderSectionNumberFormatExpanded == 1 && s.HeaderSectionNumberWidthAdjust == 0 &&
                    s.HeaderSectionNumberMatchLongerFormat == 1;
         }},
        {"number format widened", PreferencePage::SectFilter, 1332, 2, [](const SystemSettings& s) {
             return s.HeaderSectionNumberFormatExpanded == 1 && s.HeaderSectionNumberWidthAdjust == 1 &&
                    s.HeaderSectionNumberMatchLongerFormat == 1;
         }},
        {"number format none keeps the trio", PreferencePage::SectFilter, 1332, -1, [](const SystemSettings& s) {
             // With nothing selected the starting 1, 1, 0 must come through untouched, even though
             // no choice on the page writes that combination.
             return s.HeaderSectionNumberFormatExpanded == 1 && s.HeaderSectionNumberWidthAdjust == 1 &&
                    s.HeaderSectionNumberMatchLongerFormat == 0;
         }},
        {"column switch 8", PreferencePage::ListTree, 1031, 0,
         [](const SystemSettings& s) { return s.FileListColumnEnabledSwitches[8] == 0; }},
        {"shown-only row is not written", PreferencePage::ListTree, 1021, 0,
         [](const SystemSettings& s) { return s.AllowChanges2Imported == 0; }},
        {"print footer", PreferencePage::Printing, 1026, 1, [](const SystemSettings& s) { return s.PrintFloatingFooter == 1; }},
    };
    for (const ApplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        SystemSettings live = builtInSettings();
        // This trio differs from what the choices write, so a row can tell a rewrite from fields
        // left alone.
        live.HeaderSectionNumberFormatExpanded = 1;
        live.HeaderSectionNumberWidthAdjust = 1;
        live.HeaderSectionNumberMatchLongerFormat = 0;
        // The inverted control shows 1 for this 0. Setting it to 0 would store 1 if the row were
        // written, so a stored 0 proves that it is for display only.
        live.AllowChanges2Imported = 0;
        PreferenceValues v(c.page);
        v.load(live);
        v.setValue(c.control, c.value);
        v.apply(live);
        EXPECT_TRUE(c.stored(live));
    }
}

TEST(PreferenceValues, ReopeningShowsWhatWasStored) {
    SystemSettings live = builtInSettings();
    PreferenceValues v(PreferencePage::SectFilter);
    v.load(live);
    // Choice 1 is stored as expanded 1 and widened 0, and loading that pair must give 1 again, so
    // the two conversions have to stay in step.
    v.setValue(1332, 1);
    v.apply(live);
    PreferenceValues again(PreferencePage::SectFilter);
    again.load(live);
    EXPECT_EQ(again.value(1332), 1);
}

TEST(PreferenceValues, ApplyWritesBackFieldsThePageDoesNotOwn) {
    SystemSettings live = builtInSettings();
    live.AddFilePath = "/home/u/files/";
    live.ViewDebuggingData = 1;
    live.EditShowIconBar = 1;
    // A section-number trio that one of the page's three choices stands for
    // (the built-in trio is none of them and would be rewritten).
    live.HeaderSectionNumberMatchLongerFormat = 1;
    const SystemSettings before = live;
    // The pages are applied in turn to one record, so damage done by an earlier page stays visible
    // in the final comparison.
    for (PreferencePage p : {PreferencePage::System, PreferencePage::Project, PreferencePage::SectFilter,
                             PreferencePage::Printing, PreferencePage::ListTree, PreferencePage::SectVwr}) {
        PreferenceValues v(p);
        v.load(live);
        // Loading and applying without an edit must also report no effects; otherwise a plain OK
        // would refresh lists or show the auto-save message.
        const PreferenceEffects e = v.apply(live);
        EXPECT_FALSE(e.listOptionsChanged);
        EXPECT_EQ(e.autoSaveMessage, 0);
    }
    EXPECT_EQ(live, before);  // OK without changes rewrites the same values
}

struct EffectCase {
    const char* name;
    PreferencePage page;
    int control;
    // Control values, not stored ones: both before and after pass through the page's own
    // conversion on their way to the record.
    int before;
    int after;
    PreferenceEffects expected;
};

TEST(PreferenceValues, ApplyReportsWhatTheChangeMeans) {
    const EffectCase cases[] = {
        {"auto-save on", PreferencePage::System, 1018, 0, 1, {false, false, 205}},
        {"auto-save off", PreferencePage::System, 1018, 1, 0, {false, false, 206}},
        {"retired sections", PreferencePage::ListTree, 1018, 0, 1, {true, false, 0}},
        {"by division", PreferencePage::ListTree, 1023, 1, 0, {true, false, 0}},
        {"a column switch only", PreferencePage::ListTree, 1029, 1, 0, {false, false, 0}},
        {"tree root", PreferencePage::SectVwr, 1135, 1, 0, {true, false, 0}},
        {"header layout choice", PreferencePage::Project, 1081, 0, 1, {false, true, 0}},
    };
    for (const EffectCase& c : cases) {
        SCOPED_TRACE(c.name);
        SystemSettings live = builtInSettings();
        PreferenceValues v(c.page);
        // The first round only plants the starting value, and its effects are ignored. For
        // auto-save on, 0 is stored first, so the later 1 is a real change.
        v.setValue(c.control, c.before);
        v.apply(live);
        // Loading again makes the planted value the state the second apply starts from, with the
        // other controls matching the record.
        v.load(live);
        v.setValue(c.control, c.after);
        const PreferenceEffects e = v.apply(live);
        // All three effects are compared in every row, so a column switch that wrongly asked for a
        // list refresh would fail as surely as a missing message.
        EXPECT_EQ(e.listOptionsChanged, c.expected.listOptionsChanged);
        EXPECT_EQ(e.headerLayoutChoiceChanged, c.expected.headerLayoutChoiceChanged);
        EXPECT_EQ(e.autoSaveMessage, c.expected.autoSaveMessage);
    }
}

}  // namespace
}  // namespace orvalin::shell::properties
