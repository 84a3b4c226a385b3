/*
 * Opens the cycle statistics dialog over the item fixture's sample project and compares its rows
 * with text worked out from that project. shownRows reads full texts rather than drawn ones, so
 * the comparison does not depend on the dialog's width. The closing test registers its callback
 * before the opening call, which comes back only when the dialog has closed.
 */
#include "item_dialog_fixture.h"
#include "modules/sequence/ui/cycle_stats_dialog.h"
#include "modules/sequence/ui/sequence_dialogs.h"
#include "ui/dialogs/dialog_test_util.h"
#include "ui/widgets.h"

#include <QTest>
#include <QToolButton>

namespace kvq::testing {
namespace {

using CycleStatsDialogTest = ItemDialogTest;

// label = value, as each row shows it
QStringList shownRows(QWidget* dialog)
{
    QStringList rows;
    for (const ElidedLabel* value : dialog->findChildren<ElidedLabel*>(QStringLiteral("statValue")))
        rows.append(value->accessibleName() + QStringLiteral(" = ") + value->fullText());
    return rows;
}

TEST_F(CycleStatsDialogTest, SixRowsOfThePresentProject)
{
    // A1 -> A2 is the longest chain; A3 stands alone.
    CycleStatsDialog d(&window, *c);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("节拍统计"));
    // A1 covers 45°, A2 60° and A3 30°, none overlapping: 135 / 360 = 37.5%, shown as 38%, with a
    // parallelism of 1 first met at A1's start, 90°. ST1 carries A1 and A3, 45 + 30 = 75°, ahead
    // of ST2's 60°.
    EXPECT_EQ(shownRows(&d),
        (QStringList { QStringLiteral("循环周期 = 2.400 s / 360° / 100%"),
            QStringLiteral("动作数量 = 3（2 工位）"), QStringLiteral("关键路径 = A1 → A2"),
            QStringLiteral("最大并行度 = 1 个动作同时执行（90° 附近）"),
            QStringLiteral("相位覆盖率 = 38%（0°–360°）"), QStringLiteral("瓶颈工位 = ST1 75°") }));

    Project empty = bareProject();
    empty.units.timeUnit = TimeUnit::ms;
    open(empty);
    CycleStatsDialog none(&window, *c);
    EXPECT_EQ(shownRows(&none),
        (QStringList { QStringLiteral("循环周期 = 2400 ms / 360° / 100%"),
            QStringLiteral("动作数量 = 0（0 工位）"), QStringLiteral("关键路径 = —"),
            QStringLiteral("最大并行度 = 0 个动作同时执行（0° 附近）"),
            QStringLiteral("相位覆盖率 = 0%（0°–360°）"), QStringLiteral("瓶颈工位 = —") }));
}

TEST_F(CycleStatsDialogTest, ClosesFromItsCrossAndWithEscape)
{
    for (const bool escape : { false, true }) {
        // Stays false if the callback never gets a visible dialog, so a silent non-opening fails
        // the test.
        bool shown = false;
        onNextDialog([&](QWidget* d) {
            ASSERT_TRUE(d);
            shown = d->isVisible();
            if (escape)
                QTest::keyClick(d, Qt::Key_Escape);
            else
                d->findChild<QToolButton*>(QStringLiteral("closeStats"))->click();
        });
        openCycleStatsDialog(&window, *c);
        EXPECT_TRUE(shown);
        EXPECT_EQ(notifications, 0);
    }
}

} // namespace
} // namespace kvq::testing
