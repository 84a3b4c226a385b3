/*
 * Drives the phase zone and station dialogs through their own widgets and compares three things:
 * what the rows show, what the dialog's draft holds, and what the project holds after 确定 is
 * clicked. The helpers read the rows from top to bottom after letting pending events run, so a
 * test addresses a row by its present place. Edits go into the draft at once and reach the project
 * on confirmation; the closing test of each dialog checks that an unconfirmed close leaves the
 * project alone. Because adding, moving and deleting can change the rows, tests fetch widgets
 * again after such a step instead of keeping old pointers.
 */
#include "item_dialog_fixture.h"
#include "modules/sequence/ui/sequence_dialog_parts.h"
#include "modules/sequence/ui/sequence_dialogs.h"
#include "modules/sequence/ui/zone_station_dialogs.h"
#include "ui/dialogs/dialog_test_util.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace kvq::testing {
namespace {

// Rows added to a shown list appear, and removed ones go, once posted events have run.
void settle()
{
    QCoreApplication::processEvents();
    // processEvents does not deliver deferred deletions when called from here, so they are sent by
    // hand. Without this, a row passed to deleteLater would still be found as a child of the
    // dialog.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Returns the rows in screen order. findChildren follows the object tree, which need not match the
// layout once rows have been added or moved, hence the sort by y. The pointers hold until the
// dialog next drops a row.
template <typename Row> QList<Row*> rowsOf(QWidget* dialog)
{
    settle();
    QList<Row*> rows;
    // isVisibleTo asks whether the row would be visible if the dialog were, so this also works for
    // a dialog that has not been shown.
    for (Row* r : dialog->findChildren<Row*>())
        if (r->isVisibleTo(dialog))
            rows.append(r);
    std::sort(rows.begin(), rows.end(), [](const Row* a, const Row* b) { return a->y() < b->y(); });
    return rows;
}

// name, start and end as each row shows them
QStringList zoneTexts(QWidget* dialog)
{
    QStringList texts;
    for (ZoneRow* row : rowsOf<ZoneRow>(dialog))
        texts.append(row->findChild<QLineEdit*>(QStringLiteral("zoneName"))->text() + QLatin1Char(' ')
            + row->findChild<QLineEdit*>(QStringLiteral("zoneStart"))->text() + QLatin1Char(' ')
            + row->findChild<QLineEdit*>(QStringLiteral("zoneEnd"))->text());
    return texts;
}

// Looks the row up anew on each call, so the index means the place at this moment. The row must
// exist, since at() does not accept an index out of range.
QLineEdit* zoneField(QWidget* dialog, int row, const char* name)
{
    return rowsOf<ZoneRow>(dialog).at(row)->findChild<QLineEdit*>(QString::fromLatin1(name));
}

using ZoneDialog = ItemDialogTest;

TEST_F(ZoneDialog, EditsKeepTheRowAndStoreAsTypedOrFallBack)
{
    PhaseZoneDialog d(&window, *c);
    d.show();
    EXPECT_EQ(zoneTexts(&d), QStringList()); // the sample has no zones
    EXPECT_TRUE(d.findChild<QLabel*>(QStringLiteral("emptyZones"))->isVisible());
    buttonNamed(&d, QStringLiteral("恢复默认"))->click();
    EXPECT_FALSE(d.findChild<QLabel*>(QStringLiteral("emptyZones"))->isVisible());
    EXPECT_EQ(zoneTexts(&d),
        (QStringList { QStringLiteral("分区 1 0 90"), QStringLiteral("分区 2 90 180"),
            QStringLiteral("分区 3 180 270"), QStringLiteral("分区 4 270 360") }));

    // Each text is pasted whole into the field of the second row.
    const struct {
        const char* field;
        const char* typed;
        // The whole second zone after the paste, so a paste that disturbs a neighbouring value
        // fails too.
        PhaseZone stored;
    } cases[] = {
        { "zoneStart", "22.5", { QStringLiteral("分区 2"), 22.5, 180 } },
        { "zoneEnd", "", { QStringLiteral("分区 2"), 22.5, 180 } },
        { "zoneEnd", "nan", { QStringLiteral("分区 2"), 22.5, 180 } },
        { "zoneEnd", "1e999", { QStringLiteral("分区 2"), 22.5, 180 } },
        { "zoneEnd", "12abc", { QStringLiteral("分区 2"), 22.5, 180 } },
        { "zoneStart", "300", { QStringLiteral("分区 2"), 300, 180 } },
        { "zoneEnd", "420", { QStringLiteral("分区 2"), 300, 420 } },
        { "zoneStart", "-30", { QStringLiteral("分区 2"), -30, 420 } },
        { "zoneName", "  ", { QStringLiteral("相位分区"), -30, 420 } },
        { "zoneName", " 压装区 ", { QStringLiteral("压装区"), -30, 420 } },
    };
    QLineEdit* held = nullptr;
    // The cases build on one another: each starts from the zone the previous one left. The empty
    // text, nan, the overflowing 1e999 and 12abc all leave the end at 180. Angles are not ordered
    // or limited to 0 to 360: a start of 300 is stored beside the end 180, and 420 and -30 are
    // taken as typed. A blank name becomes 相位分区, and blanks around a name are dropped.
    for (const auto& k : cases) {
        QLineEdit* f = zoneField(&d, 1, k.field);
        held = held ? held : f;
        paste(f, QString::fromUtf8(k.typed));
        EXPECT_EQ(f->text(), QString::fromUtf8(k.typed)); // never rewritten while typed in
        EXPECT_EQ(d.zones().at(1), k.stored) << k.field << " " << k.typed;
    }
    // Still the widget met in the first case, so ten edits did not rebuild the row. A rebuilt
    // field would lose the cursor and the text being typed.
    EXPECT_EQ(zoneField(&d, 1, "zoneStart"), held);

    buttonNamed(&d, QStringLiteral("确定"))->click();
    EXPECT_EQ(project().phaseZones,
        (QList<PhaseZone> { { QStringLiteral("分区 1"), 0, 90 }, { QStringLiteral("压装区"), -30, 420 },
            { QStringLiteral("分区 3"), 180, 270 }, { QStringLiteral("分区 4"), 270, 360 } }));
    EXPECT_EQ(c->status(), QStringLiteral("相位分区已更新"));
    EXPECT_TRUE(c->dirty());
    // Storing zones marks the project as changed but leaves no undo step, unlike saving stations
    // below.
    EXPECT_FALSE(c->canUndo());

    // Reopened, whole angles show without decimals and others in their shortest form.
    seq().setPhaseZones({ { QStringLiteral("a"), 22.5, 90 }, { QStringLiteral("b"), 0.1, 1e21 } }, {});
    // Read without being shown, which rowsOf allows for.
    PhaseZoneDialog again(&window, *c);
    EXPECT_EQ(
        zoneTexts(&again), (QStringList { QStringLiteral("a 22.5 90"), QStringLiteral("b 0.1 1e+21") }));
}

TEST_F(ZoneDialog, RowsShowTheZoneNowAtTheirPlaceAfterARemoval)
{
    seq().setPhaseZones(Project::defaultPhaseZones(), {});
    PhaseZoneDialog d(&window, *c);
    d.show();
    QList<ZoneRow*> rows = rowsOf<ZoneRow>(&d);
    ASSERT_EQ(rows.size(), 4);
    paste(zoneField(&d, 0, "zoneStart"), QStringLiteral("abc")); // falls back to 0
    rows[1]->findChild<QToolButton*>(QStringLiteral("deleteZone"))->click();
    // The first row shows 0 again although abc was pasted into it: after a removal the fields are
    // filled from the stored zones.
    EXPECT_EQ(zoneTexts(&d),
        (QStringList { QStringLiteral("分区 1 0 90"), QStringLiteral("分区 3 180 270"),
            QStringLiteral("分区 4 270 360") }));
    // Row 1 now stands for 分区 3. A row still tied to its former index would change 分区 4 instead.
    type(zoneField(&d, 1, "zoneEnd"), QStringLiteral("300"));
    EXPECT_EQ(d.zones(),
        (QList<PhaseZone> { { QStringLiteral("分区 1"), 0, 90 }, { QStringLiteral("分区 3"), 180, 300 },
            { QStringLiteral("分区 4"), 270, 360 } }));

    // Add appends "新分区"; any number of zones may go, down to none.
    buttonNamed(&d, QStringLiteral("添加分区"))->click();
    EXPECT_EQ(d.zones().last(), (PhaseZone { QStringLiteral("新分区"), 0, 30 }));
    EXPECT_EQ(zoneTexts(&d).last(), QStringLiteral("新分区 0 30"));
    // The rows are fetched again for each click because the click removes the row it belongs to.
    while (!rowsOf<ZoneRow>(&d).isEmpty())
        rowsOf<ZoneRow>(&d).first()->findChild<QToolButton*>(QStringLiteral("deleteZone"))->click();
    EXPECT_TRUE(d.zones().isEmpty());
    EXPECT_TRUE(d.findChild<QLabel*>(QStringLiteral("emptyZones"))->isVisible());
    buttonNamed(&d, QStringLiteral("确定"))->click();
    EXPECT_TRUE(project().phaseZones.isEmpty());
}

TEST_F(ZoneDialog, UnconfirmedClosesKeepTheZones)
{
    seq().setPhaseZones(Project::defaultPhaseZones(), {});
    // Reset after the set-up, so that nothing counted while the zones were being set carries over
    // into the closes below.
    notifications = 0;
    expectUnconfirmedClosesKeepTheProject([this] { openPhaseZoneDialog(&window, *c); },
        [](QWidget* d) {
            buttonNamed(d, QStringLiteral("添加分区"))->click();
            type(zoneField(d, 0, "zoneName"), QStringLiteral("x"));
        });
}

// ---- Stations

struct StationView {
    // The values are copied out of the widgets, so a view taken before a move or a deletion can
    // still be read afterwards.
    QString id;
    QString name;
    // up, down and remove tell whether the button is enabled, not whether it exists.
    bool up;
    bool down;
    bool remove;
    QString removeTip;
};

QList<StationView> stationViews(QWidget* dialog)
{
    QList<StationView> views;
    for (StationRow* row : rowsOf<StationRow>(dialog)) {
        const QList<QToolButton*> buttons = row->findChildren<QToolButton*>();
        const auto byTip = [&](const QString& tip) {
            for (QToolButton* b : buttons)
                if (b->toolTip() == tip)
                    return b;
            return static_cast<QToolButton*>(nullptr);
        };
        // Found by object name because its tooltip varies: 删除工位 normally, 至少保留一个工位 when one
        // station is left. The move buttons keep their tooltips and are found by them.
        auto* remove = row->findChild<QToolButton*>(QStringLiteral("deleteStation"));
        views.append({ row->findChild<QLabel*>(QStringLiteral("stationId"))->text(),
            row->findChild<QLineEdit*>(QStringLiteral("stationName"))->text(),
            byTip(QStringLiteral("上移"))->isEnabled(), byTip(QStringLiteral("下移"))->isEnabled(),
            remove->isEnabled(), remove->toolTip() });
    }
    return views;
}

// Finds a button by the exact tooltip in the row now at that place. The tests click the result
// directly, so the tip has to match one of the row's buttons.
QToolButton* rowButton(QWidget* dialog, int row, const QString& tip)
{
    for (QToolButton* b : rowsOf<StationRow>(dialog).at(row)->findChildren<QToolButton*>())
        if (b->toolTip() == tip)
            return b;
    return nullptr;
}

using StationDialogTest = ItemDialogTest;

TEST_F(StationDialogTest, AddingTakesTheNextFreeIdAndThePaletteInTurn)
{
    const struct {
        QStringList ids;
        QString next;
    } cases[] = {
        { { QStringLiteral("ST1"), QStringLiteral("ST3") }, QStringLiteral("ST4") },
        { { QStringLiteral("ST1"), QStringLiteral("ST2") }, QStringLiteral("ST3") },
        { { QStringLiteral("ST3") }, QStringLiteral("ST2") },
        { { QStringLiteral("A"), QStringLiteral("ST3"), QStringLiteral("ST4") }, QStringLiteral("ST5") },
    };
    // The expected ids fit a search that starts at the station count plus one and goes up past ids
    // in use. With ST1 and ST3 it starts at 3, finds ST3 taken and gives ST4; with ST3 alone it
    // starts at 2 and gives ST2, though ST1 is free as well.
    for (const auto& k : cases) {
        Project p = sample();
        p.stations.clear();
        for (const QString& id : k.ids)
            p.stations.append({ id, id, 0, 0xff000000 });
        open(p);
        StationDialog d(&window, *c);
        buttonNamed(&d, QStringLiteral("添加工位"))->click();
        const Station& added = d.stations().last();
        EXPECT_EQ(added.id, k.next);
        // The name counts stations and does not follow the id: beside ST1 and ST3 the new station
        // is ST4 but is called 工位 3.
        EXPECT_EQ(added.name, QStringLiteral("工位 ") + QString::number(k.ids.size() + 1));
        EXPECT_EQ(added.order, k.ids.size());
        // The colour is picked by the number of stations before the addition, so two existing
        // stations give palette entry 2, whatever colours those two have.
        EXPECT_EQ(added.color, kSequencePalette[static_cast<size_t>(k.ids.size())]);
    }

    // The ninth station added gets the first colour again.
    StationDialog d(&window, *c);
    // The project still holds the three stations of the last case, since the dialog there was not
    // confirmed. Six more make nine, with ids ST5 to ST10, and index 8 wraps round the eight
    // colours to entry 0.
    for (int i = 0; i < 6; ++i)
        buttonNamed(&d, QStringLiteral("添加工位"))->click();
    ASSERT_EQ(d.stations().size(), 9);
    EXPECT_EQ(d.stations()[8].color, kSequencePalette[0]);
    EXPECT_EQ(d.stations()[8].id, QStringLiteral("ST10"));
    EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("stationCount"))->text(), QStringLiteral("共 9 个工位"));
}

TEST_F(StationDialogTest, TheOnlyStationCannotBeDeletedAndMovesFollowTheirButtons)
{
    Project p = sample();
    // The sample has two stations, so this leaves one.
    p.stations.removeLast();
    open(p);
    StationDialog d(&window, *c);
    d.show();
    QList<StationView> v = stationViews(&d);
    ASSERT_EQ(v.size(), 1);
    EXPECT_FALSE(v[0].up);
    EXPECT_FALSE(v[0].down);
    EXPECT_FALSE(v[0].remove);
    EXPECT_EQ(v[0].removeTip, QStringLiteral("至少保留一个工位"));

    buttonNamed(&d, QStringLiteral("添加工位"))->click();
    buttonNamed(&d, QStringLiteral("添加工位"))->click();
    v = stationViews(&d);
    ASSERT_EQ(v.size(), 3);
    for (const StationView& s : v) {
        EXPECT_TRUE(s.remove);
        EXPECT_EQ(s.removeTip, QStringLiteral("删除工位"));
    }
    EXPECT_FALSE(v[0].up);
    EXPECT_TRUE(v[0].down);
    EXPECT_TRUE(v[2].up);
    EXPECT_FALSE(v[2].down);

    // Rename the first, then move it to the end: every row shows the station now at its place.
    QLineEdit* firstName = rowsOf<StationRow>(&d)[0]->findChild<QLineEdit*>(QStringLiteral("stationName"));
    type(firstName, QStringLiteral("装配"));
    EXPECT_EQ(d.stations()[0].name, QStringLiteral("装配"));
    // The buttons are looked up by place for each click, which follows ST1 down: ST1 ST2 ST3
    // becomes ST2 ST1 ST3, then ST2 ST3 ST1.
    rowButton(&d, 0, QStringLiteral("下移"))->click();
    rowButton(&d, 1, QStringLiteral("下移"))->click();
    rowButton(&d, 2, QStringLiteral("下移"))->click(); // disabled: nothing happens
    v = stationViews(&d);
    EXPECT_EQ(v[0].id + v[1].id + v[2].id, QStringLiteral("ST2ST3ST1"));
    EXPECT_EQ(v[0].name + v[1].name + v[2].name, QStringLiteral("工位 2工位 3装配"));
    rowButton(&d, 1, QStringLiteral("上移"))->click();
    v = stationViews(&d);
    EXPECT_EQ(v[0].id + v[1].id + v[2].id, QStringLiteral("ST3ST2ST1"));

    // Deleting down to one disables the last delete button again.
    rowsOf<StationRow>(&d)[0]->findChild<QToolButton*>(QStringLiteral("deleteStation"))->click();
    // The first row is now the next station: ST3 went with the click above, ST2 goes with this
    // one, and ST1 is left.
    rowsOf<StationRow>(&d)[0]->findChild<QToolButton*>(QStringLiteral("deleteStation"))->click();
    v = stationViews(&d);
    ASSERT_EQ(v.size(), 1);
    EXPECT_EQ(v[0].id, QStringLiteral("ST1"));
    EXPECT_FALSE(v[0].remove);
    EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("stationCount"))->text(), QStringLiteral("共 1 个工位"));
}

TEST_F(StationDialogTest, SaveWritesTheOrderColoursAndNamesAndMovesOrphanedActions)
{
    StationDialog d(&window, *c);
    d.show();
    // Recolour ST2 from its swatch menu.
    QMenu* menu = rowsOf<StationRow>(&d)[1]->findChild<QToolButton*>(QStringLiteral("stationColor"))->menu();
    ASSERT_EQ(menu->actions().size(), 8);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("#4CC9F0"));
    EXPECT_EQ(menu->actions()[7]->text(), QStringLiteral("#34D399"));
    // The sixth swatch, whose colour comes back as 0xffa78bfa in the saved ST2 below.
    menu->actions()[5]->trigger();
    // A blank name keeps the current one; the field keeps what was typed.
    QLineEdit* name = rowsOf<StationRow>(&d)[1]->findChild<QLineEdit*>(QStringLiteral("stationName"));
    type(name, QStringLiteral("  "));
    EXPECT_EQ(name->text(), QStringLiteral("  "));
    rowButton(&d, 0, QStringLiteral("下移"))->click();
    buttonNamed(&d, QStringLiteral("确定"))->click();
    // order is written afresh from the place in the list, so ST2 gets 0 and ST1 gets 1. ST2 keeps
    // 压装 despite the blank field.
    EXPECT_EQ(project().stations,
        (QList<Station> { { QStringLiteral("ST2"), QStringLiteral("压装"), 0, 0xffa78bfa },
            { QStringLiteral("ST1"), QStringLiteral("上料"), 1, 0xff4cc9f0 } }));
    EXPECT_EQ(c->status(), QStringLiteral("工位已更新（2 个）"));
    // Actions refer to a station by id, so a change of order does not move them.
    EXPECT_EQ(action(QStringLiteral("A1")).stationId, QStringLiteral("ST1"));
    EXPECT_EQ(action(QStringLiteral("A2")).stationId, QStringLiteral("ST2"));

    // Deleting ST1, which holds A1 and A3, moves them to the station now first.
    StationDialog again(&window, *c);
    again.show();
    // Row 1 is ST1 here because the order saved above put ST2 first.
    rowsOf<StationRow>(&again)[1]->findChild<QToolButton*>(QStringLiteral("deleteStation"))->click();
    buttonNamed(&again, QStringLiteral("确定"))->click();
    ASSERT_EQ(project().stations.size(), 1);
    for (const Action& a : project().actions)
        EXPECT_EQ(a.stationId, QStringLiteral("ST2")) << a.id.toStdString();
    EXPECT_TRUE(c->canUndo());
}

TEST_F(StationDialogTest, UnconfirmedClosesKeepTheStations)
{
    // The edit changes both the number of stations and their order, so a draft leaking into the
    // project would show in either.
    expectUnconfirmedClosesKeepTheProject([this] { openStationDialog(&window, *c); },
        [](QWidget* d) {
            buttonNamed(d, QStringLiteral("添加工位"))->click();
            rowButton(d, 0, QStringLiteral("下移"))->click();
        });
}

} // namespace
} // namespace kvq::testing
