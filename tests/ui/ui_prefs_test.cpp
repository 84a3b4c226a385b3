/*
 * Checks that the font scale is kept within 0.85 to 1.3, both when read from the preferences file
 * and when set, and that a negligible change is neither written nor announced.
 */
#include "persistence/file_io.h"
#include "support/temp_storage.h"
#include "ui/ui_prefs.h"

#include <QFile>
#include <gtest/gtest.h>

namespace kvq {
namespace {

TEST(UiPrefs, LoadsTheScaleWithinItsRange)
{
    test::TempStorage ts;
    const QString file = joinPath(ts.storage.appDir(), "ui_prefs.json");
    struct Row {
        QByteArray text;
        double expected;
    };
    // Numbers out of range go to the nearest limit, so 2 gives 1.3 and 0.5 gives 0.85. A null, a
    // string or broken JSON gives the default 1.0.
    const Row rows[] = {
        { R"({"fontScale":2})", 1.3 },
        { R"({"fontScale":0.5})", 0.85 },
        { R"({"fontScale":1.1})", 1.1 },
        { R"({"fontScale":null})", 1.0 },
        { R"({"fontScale":"big"})", 1.0 },
        { "[", 1.0 },
    };
    for (const Row& row : rows) {
        writeFileAtomically(file, row.text);
        UiPrefs prefs(ts.storage);
        prefs.load();
        EXPECT_DOUBLE_EQ(prefs.fontScale(), row.expected) << row.text.constData();
    }
}

TEST(UiPrefs, SetFontScaleWritesOnlyRealChanges)
{
    test::TempStorage ts;
    UiPrefs prefs(ts.storage);
    prefs.load();
    int changes = 0;
    prefs.addListener([&] { ++changes; });
    // Only 0.0005 away from the current 1.0, so it counts as no change.
    prefs.setFontScale(1.0005);
    EXPECT_FALSE(QFile::exists(prefs.file()));
    EXPECT_EQ(changes, 0);
    prefs.setFontScale(5);
    EXPECT_EQ(prefs.fontScale(), 1.3);
    EXPECT_EQ(readFileBytes(prefs.file()), R"({"fontScale":1.3})");
    EXPECT_EQ(changes, 1);
}

} // namespace
} // namespace kvq
