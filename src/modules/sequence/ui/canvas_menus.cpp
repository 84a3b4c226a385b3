/*
 * Pops up the canvas's context menus and the zone rename dialog, and turns the chosen entry into a
 * command on the controller's sequence. Menus are filled through addEntry, which stores a short
 * value beside the shown text, and choose hands that value back. _contextMenu decides which menu a
 * position gets, and the menu functions receive what was hit. Events are still handled while a
 * menu is open, so the project can change meanwhile; zones are therefore read again and their
 * index checked before they are edited.
 */
#include "modules/sequence/layout/bar_layout.h"
#include "modules/sequence/layout/circular_layout.h"
#include "modules/sequence/layout/flow_layout.h"
#include "modules/sequence/sequence_commands.h"
#include "modules/sequence/sequence_hit_test.h"
#include "modules/sequence/ui/canvas_view.h"
#include "modules/sequence/ui/sequence_dialogs.h"
#include "state/app_controller.h"
#include "text/utf16.h"
#include "theme/qt_theme.h"
#include "ui/dialogs/app_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace kvq {

namespace {

// A popup menu in the palette of the present theme.
void styleMenu(QMenu& menu)
{
    const Tokens& t = tok();
    menu.setStyleSheet(
        QStringLiteral("QMenu{background:%1;border:1px solid %2;border-radius:8px;padding:4px;}"
                       "QMenu::item{color:%3;padding:8px 22px 8px 14px;border-radius:6px;}"
                       "QMenu::item:selected{background:%4;}"
                       "QMenu::item:disabled{color:%5;}")
            .arg(cssColor(t.dialogBg), cssColor(t.border), cssColor(t.text), cssColor(t.accent, 0.14),
                cssColor(t.textDim)));
}

// The value travels in the action's data, so callers compare fixed words and the shown text can be
// reworded freely. The returned action belongs to the menu.
QAction* addEntry(QMenu& menu, const QString& value, const QString& text)
{
    QAction* action = menu.addAction(text);
    action->setData(value);
    return action;
}

// The value of the chosen entry; empty when the menu was dismissed.
QString choose(QMenu& menu, QPoint globalPos)
{
    // exec blocks in an event loop of its own and returns null when the menu closes without a
    // choice.
    const QAction* chosen = menu.exec(globalPos);
    return chosen ? chosen->data().toString() : QString();
}

} // namespace

void showLaneSlotMenu(QWidget* context, AppController& controller, QPoint globalPos, int lane)
{
    // Read before the menu opens; it only decides which row carries the mark.
    const int present = controller.project().slotsOf(lane);
    QMenu menu(context);
    styleMenu(menu);
    QAction* header = menu.addAction(QStringLiteral("泳道槽位数（并列动作数）"));
    header->setEnabled(false);
    QFont headerFont = menu.font();
    headerFont.setPointSizeF(12);
    header->setFont(headerFont);
    QFont rowFont = menu.font();
    rowFont.setPointSizeF(11.5);
    for (int n = 1; n <= 5; ++n) {
        // The check column is as wide as the mark (an em), then a narrow gap.
        const bool current = n == present;
        QString text = (current ? QStringLiteral("✓") : QStringLiteral("\u2003")) + QStringLiteral("\u2002")
            + QString::number(n) + QStringLiteral(" 槽");
        if (current)
            text += QStringLiteral("（当前）");
        addEntry(menu, QString::number(n), text)->setFont(rowFont);
    }
    // The heading is disabled and cannot be chosen, so a value that is not empty is one of the
    // counts 1 to 5.
    const QString value = choose(menu, globalPos);
    if (value.isEmpty())
        return;
    bool ok = false;
    const int count = value.toInt(&ok);
    controller.sequence().setLaneSlots(lane, ok ? count : 1);
}

// p is in logical coordinates, as the layouts use them, while globalPos is the screen position for
// the popup. The first match wins. In the bar view the order is zone, action body, dependency
// route, then the lane's slot menu; in the circular view it is body, then route.
void CanvasView::_contextMenu(QPointF p, QPoint globalPos)
{
    const Project& project = _project();
    const QSizeF size = _size();
    const std::optional<QString> key = hitDepKey(project, size, p);
    const ViewMode mode = project.viewState.mode;
    // In the flow view routes are tested before nodes. A node gets no menu here: it is only
    // selected, and a miss passes no id to select.
    if (mode == ViewMode::flow) {
        if (key) {
            _depMenu(globalPos, *key);
            return;
        }
        const auto node = FlowLayout(project, _controller.criticalEdges()).hitTest(p);
        _controller.sequence().select(node ? std::optional(node->id) : std::nullopt);
        return;
    }
    if (mode == ViewMode::bar) {
        // hitZoneAt gives the zone's index, and a negative number means no zone was hit.
        if (const int zone = hitZoneAt(BarLayout(project, size), p); zone >= 0) {
            _zoneMenu(globalPos, zone);
            return;
        }
    }
    if (const auto action = _bodyAt(p, 3)) {
        // Select before opening the menu: its duplicate entry works on the selection, not on the
        // action passed in.
        _controller.sequence().select(action->id);
        _actionMenu(globalPos, *action);
        return;
    }
    if (key) {
        _depMenu(globalPos, *key);
        return;
    }
    // Last resort in the bar view, and only when there are lanes to which the height can be
    // matched.
    if (mode == ViewMode::bar && !project.renderLanes().isEmpty())
        _dialogs.laneSlotMenu(this, _controller, globalPos, BarLayout(project, size).laneAt(p.y()));
}

// The caller passes its own copy of the action, so the id stays readable whatever happens to the
// project while the menu is open.
void CanvasView::_actionMenu(QPoint globalPos, const Action& action)
{
    QMenu menu(this);
    styleMenu(menu);
    addEntry(menu, QStringLiteral("add-dep"), QStringLiteral("添加依赖…"));
    addEntry(menu, QStringLiteral("layer-up"), QStringLiteral("上移一层"));
    addEntry(menu, QStringLiteral("layer-down"), QStringLiteral("下移一层"));
    addEntry(menu, QStringLiteral("duplicate"), QStringLiteral("复制动作"));
    addEntry(menu, QStringLiteral("delete"), QStringLiteral("删除动作"));
    const QString value = choose(menu, globalPos);
    SequenceCommands& seq = _controller.sequence();
    if (value == QStringLiteral("add-dep")) {
        // The editor works on the action as it is now.
        const Action* present = _project().actionById(action.id);
        // If the action has gone from the project meanwhile, the lookup gives null and the copy
        // from the click is used instead.
        _dialogs.dependencyEditor(this, _controller, present ? *present : action);
    } else if (value == QStringLiteral("layer-up")) {
        seq.changeLayer(action.id, 1);
    } else if (value == QStringLiteral("layer-down")) {
        seq.changeLayer(action.id, -1);
    } else if (value == QStringLiteral("duplicate")) {
        // Takes no id: it relies on _contextMenu having selected this action.
        seq.duplicateSelected();
    } else if (value == QStringLiteral("delete")) {
        seq.deleteAction(action.id);
    }
}

void CanvasView::_zoneMenu(QPoint globalPos, int index)
{
    QMenu menu(this);
    styleMenu(menu);
    addEntry(menu, QStringLiteral("rename"), QStringLiteral("重命名分区"));
    addEntry(menu, QStringLiteral("insert"), QStringLiteral("在其后插入分区"));
    addEntry(menu, QStringLiteral("delete"), QStringLiteral("删除此分区"));
    addEntry(menu, QStringLiteral("edit-all"), QStringLiteral("编辑全部…"));
    // Becomes null if the view is deleted while the menu is open; the check below comes before any
    // member is used.
    QPointer<CanvasView> self(this);
    const QString value = choose(menu, globalPos);
    if (!self || value.isEmpty())
        return;
    if (value == QStringLiteral("rename")) {
        // Renaming and editing all zones are handled before the list is copied, because each opens
        // a dialog of its own and a copy taken here would be out of date by then.
        _renameZone(index);
        return;
    }
    if (value == QStringLiteral("edit-all")) {
        _dialogs.phaseZoneDialog(this, _controller);
        return;
    }
    // The zones as they are now; the menu may have stayed open over a change.
    QList<PhaseZone> zones = _project().phaseZones;
    if (index < 0 || index >= zones.size())
        return;
    if (value == QStringLiteral("insert")) {
        // The new zone starts in the middle of the clicked one and spans 30 degrees: clicking a
        // zone from 90 to 180 gives mid 135 and a new zone from 135 to 165. As mid is at most 360,
        // the end is at most 390.
        const double mid = std::clamp((zones[index].startAngle + zones[index].endAngle) / 2, 0.0, 360.0);
        PhaseZone zone;
        // Numbered by the count of zones, not by position: with three zones present the new one is
        // called 4, wherever it is inserted.
        zone.name = QStringLiteral("分区 ") + QString::number(zones.size() + 1);
        zone.startAngle = mid;
        zone.endAngle = std::clamp(mid + 30, 0.0, 400.0);
        zones.insert(index + 1, zone);
        _controller.sequence().setPhaseZones(std::move(zones), QStringLiteral("已插入分区"));
    } else if (value == QStringLiteral("delete")) {
        zones.removeAt(index);
        _controller.sequence().setPhaseZones(std::move(zones), QStringLiteral("已删除分区"));
    }
}

void CanvasView::_depMenu(QPoint globalPos, const QString& key)
{
    // Selected first, so that the route the menu refers to is highlighted while it is open.
    // Dismissing the menu leaves it selected.
    _setSelectedDep(key);
    QMenu menu(this);
    styleMenu(menu);
    addEntry(menu, QStringLiteral("reset"), QStringLiteral("复位走线偏移"));
    addEntry(menu, QStringLiteral("deselect"), QStringLiteral("取消选中连线"));
    QPointer<CanvasView> self(this);
    const QString value = choose(menu, globalPos);
    if (!self)
        return;
    if (value == QStringLiteral("reset")) {
        // A key that does not split into two ids resets nothing.
        if (const auto ids = splitDependencyKey(key))
            _controller.sequence().resetDependencyOffset(ids->first, ids->second);
    } else if (value == QStringLiteral("deselect")) {
        _setSelectedDep(std::nullopt);
    }
}

void CanvasView::_renameZone(int index)
{
    // Guards the read of the present name below; the index is tested again after the dialog, when
    // the list may be shorter.
    if (index < 0 || index >= _project().phaseZones.size())
        return;
    AppDialog dialog(this);
    dialog.setTitle(QStringLiteral("重命名相位分区"));
    auto* label = new QLabel(QStringLiteral("分区名称"), &dialog);
    auto* field = new QLineEdit(_project().phaseZones[index].name, &dialog);
    field->setObjectName(QStringLiteral("zoneName"));
    field->setMinimumWidth(280);
    dialog.body()->addWidget(label);
    dialog.body()->addWidget(field);
    // Stays unset unless the confirm button is pressed, which tells a cancelled dialog from an
    // emptied field.
    std::optional<QString> result;
    dialog.addButton(QStringLiteral("取消"), ButtonKind::text, [&dialog] { dialog.reject(); });
    dialog.addButton(QStringLiteral("确定"), ButtonKind::filled, [&] {
        // Taken before accept, while the field is still being edited. The trimming makes a name of
        // blanks count as empty, which is dropped below.
        result = trimUnicode(field->text());
        dialog.accept();
    });
    field->setFocus();
    field->selectAll();
    dialog.run();
    if (!result || result->isEmpty())
        return;
    // A fresh copy, since the zones may have changed during the dialog. Only the upper bound needs
    // testing again: the index was found not to be negative above.
    QList<PhaseZone> zones = _project().phaseZones;
    if (index >= zones.size())
        return;
    zones[index].name = *result;
    _controller.sequence().setPhaseZones(
        std::move(zones), QStringLiteral("分区已重命名为「") + *result + QStringLiteral("」"));
}

} // namespace kvq
