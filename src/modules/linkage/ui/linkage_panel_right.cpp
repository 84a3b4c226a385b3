/*
 * Describes the right side panel as trees of LinkNode values and applies them to two long-lived
 * LinkItem widgets, the tab row and the scrolled content. Data flows one way: a controller
 * notification reaches refresh(), which compares the current document, selection, export region,
 * running state and speed with the ones last shown, and rebuilds the descriptions if something
 * differs. The tree tab is the exception, as a separate widget takes the place of the scroll area
 * while it is shown. Tap handlers hold copies of ids and elements instead of references into the
 * document, because they run long after the description was built.
 */
#include "modules/linkage/domain/linkage_dimensions.h"
#include "modules/linkage/domain/linkage_dof.h"
#include "modules/linkage/domain/linkage_mass.h"
#include "modules/linkage/linkage_commands.h"
#include "modules/linkage/ui/linkage_analysis_dialog.h"
#include "modules/linkage/ui/linkage_export_commands.h"
#include "modules/linkage/ui/linkage_model_tree.h"
#include "modules/linkage/ui/linkage_panel.h"
#include "modules/linkage/ui/linkage_panel_parts.h"
#include "state/app_controller.h"
#include "ui/controller_bridge.h"

#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace kvq {

namespace {

using Tab = LinkageRightBody::Tab;

// One button of the tab row. The name goes into the button's key, while the label is the UTF-8
// text the user reads.
struct TabInfo {
    Tab tab;
    const char* name;
    const char* label;
    const char* icon;
};

// The array order is the left-to-right order of the buttons. A new Tab value needs a row here as
// well as a case in _tabRow() and _tabContent(), or it gets no button.
const TabInfo tabInfos[] = {
    { Tab::object, "object", "对象", "tune" },
    { Tab::tree, "tree", "模型树", "account_tree" },
    { Tab::simulate, "simulate", "仿真", "play_circle_outline" },
    { Tab::constraints, "constraints", "约束", "lock_outline" },
    { Tab::dimensions, "dimensions", "尺寸", "straighten" },
    { Tab::drive, "drive", "驱动", "rotate_right" },
    { Tab::export_, "export", "导出", "ios_share" },
};

// The drive's target as the drive row names it.
QString targetLabel(const LinkageDoc& doc, const QString& id)
{
    // The lookups run from bars to points and the first kind that holds the id decides the prefix.
    if (doc.barById(id))
        return QStringLiteral("杆 ") + id;
    if (doc.gearById(id))
        return QStringLiteral("齿轮 ") + id;
    if (doc.camById(id))
        return QStringLiteral("凸轮 ") + id;
    if (doc.eccentricById(id))
        return QStringLiteral("偏心轮 ") + id;
    // The joint text is also the fallback: an id that matches no element at all is still labelled
    // as a joint, so the row keeps a readable target.
    const LinkPoint* p = doc.pointById(id);
    if (p && p->kind == LinkPointKind::slider)
        return QStringLiteral("滑块 ") + id;
    return QStringLiteral("铰点 ") + id;
}

} // namespace

// Delegates, so both constructors share one setup path.
LinkageRightBody::LinkageRightBody(const ModuleUiContext& ctx)
    : LinkageRightBody(LinkagePanelEnv::from(ctx))
{
}

// Builds the fixed widget skeleton, fills it once through refresh() and then subscribes to
// changes. The order matters: refresh() uses _tabs, _scroll, _content and the layout, so all of
// them must exist before it runs.
LinkageRightBody::LinkageRightBody(const LinkagePanelEnv& env)
    : _env(env)
{
    setObjectName(QStringLiteral("linkageRightBody"));
    // Without a widget from the caller, dialogs open over this panel.
    if (!_env.context)
        _env.context = this;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 6, 8, 8);
    outer->setSpacing(8);
    // _tabRow() reads _env and _tab, both already initialised at this point. The row is described
    // again by the refresh() at the end of the constructor.
    _tabs = new LinkItem(_tabRow());
    _tabs->setObjectName(QStringLiteral("linkageRightTabs"));
    outer->addWidget(_tabs);
    // Starts as an empty column; the first refresh() fills it, since _stale begins as true and
    // defeats the comparison there.
    _content = new LinkItem(linkColumn({}, 8));
    _content->setObjectName(QStringLiteral("linkageRightContent"));
    _scroll = new QScrollArea;
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    _scroll->setWidget(_content);
    // The stretch of 1 gives the scroll area the height left over by the tab row, which stays
    // fixed above the scrolled part.
    outer->addWidget(_scroll, 1);
    refresh();
    auto* bridge = new ControllerBridge(*_env.controller, this);
    // Passing this as the context object ends the connection with the panel, so no notification
    // reaches a destroyed one.
    QObject::connect(bridge, &ControllerBridge::changed, this, [this] { refresh(); });
}

LinkageRightBody::~LinkageRightBody() = default;

// Switches tabs and redraws at once, without waiting for a controller notification. Choosing the
// current tab again returns early, which keeps the tree widget and its state alive.
void LinkageRightBody::setTab(Tab tab)
{
    if (tab == _tab)
        return;
    _tab = tab;
    // The active tab is not among the values refresh() compares, so without this flag the switch
    // would look like an unchanged state and draw nothing.
    _stale = true;
    if (_tree && tab != Tab::tree) {
        // The tree's expansion, generation and scroll position end with the tab.
        _tree->hide();
        // Deletion waits for the event loop, which is why the widget was hidden first: it would
        // otherwise share the layout with the scroll area until then. Clearing the pointer makes
        // the next visit to the tree tab create a new panel.
        _tree->deleteLater();
        _tree = nullptr;
    }
    refresh();
}

// Redraws the tab row and the active tab if something they show has changed. The _shown members
// are the snapshot of the last drawn state; a new input used by a tab has to be added to both the
// comparison and the snapshot, or its changes will not appear.
void LinkageRightBody::refresh()
{
    const AppController& c = *_env.controller;
    const LinkageCommands& lk = c.linkage();
    const LinkageDocPtr& doc = c.project().linkage;
    // The document is compared by pointer, not by content, which relies on edits producing a new
    // document object. Because _shownDoc shares ownership of the old one, its address cannot be
    // reused by a new document and mistaken for it.
    if (!_stale && doc == _shownDoc && lk.linkageSelection() == _shownSelection
        && lk.linkageExportRegion() == _shownRegion && lk.linkageRunning() == _shownRunning
        && lk.linkageSpeedScale() == _shownSpeed)
        return;
    // The flag and the snapshot are updated before drawing, so a nested call to refresh() with the
    // same inputs would return at the comparison.
    _stale = false;
    _shownDoc = doc;
    _shownSelection = lk.linkageSelection();
    _shownRegion = lk.linkageExportRegion();
    _shownRunning = lk.linkageRunning();
    _shownSpeed = lk.linkageSpeedScale();
    // The row is applied for the tree tab too, since its counts follow the document and the
    // selection whichever tab is open.
    _tabs->apply(_tabRow());
    if (_tab == Tab::tree) {
        _scroll->hide();
        // Created on the first refresh with the tree tab open. addWidget() makes it a child of
        // this panel, which then owns it; setTab() removes it earlier when the user leaves the
        // tab.
        if (!_tree) {
            _tree = new LinkageModelTreePanel(_env);
            layout()->addWidget(_tree);
        }
        _tree->refresh();
        return;
    }
    // Undoes the hide() of the tree branch. By now setTab() has already hidden and dropped the
    // tree.
    _scroll->show();
    _content->apply(_tabContent());
}

// Describes the buttons with a count of what the tab holds. A count of zero is left out, so three
// constraints give "约束 3" and none give plain "约束".
LinkNode LinkageRightBody::_tabRow() const
{
    const Tokens& t = _env.tok;
    const AppController& c = *_env.controller;
    const LinkageDoc& doc = *c.project().linkage;
    QList<LinkNode> buttons;
    for (const TabInfo& info : tabInfos) {
        int count = 0;
        // There is no default case, so a compiler that checks enum switches can report a Tab value
        // that was forgotten.
        switch (info.tab) {
        case Tab::object:
            count = static_cast<int>(c.linkage().linkageSelection().size());
            break;
        case Tab::tree:
            count = doc.elementCount();
            break;
        case Tab::constraints:
            count = static_cast<int>(doc.constraints.size());
            break;
        case Tab::dimensions:
            count = static_cast<int>(doc.dimensions.size());
            break;
        case Tab::drive:
            count = static_cast<int>(doc.motors.size());
            break;
        // These two tabs have nothing to count and keep the zero, which suppresses the number.
        case Tab::simulate:
        case Tab::export_:
            break;
        }
        const bool current = info.tab == _tab;
        QString label = QString::fromUtf8(info.label);
        if (count > 0)
            label += QStringLiteral(" ") + QString::number(count);
        LinkNode b = linkText(label, 11, current ? t.accent : t.textDim, current ? 600 : 400);
        b.icon = QString::fromUtf8(info.icon);
        b.iconSize = 13;
        b.fill = current ? linkTint(t.accent, 0.14) : 0;
        b.frame = current ? t.accent : t.border;
        b.radius = 8;
        b.padding = QMargins(7, 3, 8, 3);
        b.active = current;
        // The key uses the fixed name and not the label, because the label changes with the count.
        // The constraints button stays "right-tab-constraints" however many there are.
        b.key = QStringLiteral("right-tab-") + QString::fromUtf8(info.name);
        // The describing methods are const, but a tap has to change the tab. The handler may keep
        // the raw pointer because the tab row is a child widget of this panel.
        auto* self = const_cast<LinkageRightBody*>(this);
        b.onTap = [self, tab = info.tab] { self->setTab(tab); };
        buttons.append(b);
    }
    return linkFlow(buttons, 4);
}

// Picks the description of the active tab and gives it a key of its own, so the contents of two
// tabs are told apart when applied to the same _content widget.
LinkNode LinkageRightBody::_tabContent() const
{
    switch (_tab) {
    case Tab::object:
        return keyed(_objectTab(), QStringLiteral("tab-object"));
    case Tab::simulate:
        return keyed(linkColumn({ LinkageSimulationPanel { *_env.controller }.build(_env.tok) }, 8),
            QStringLiteral("tab-simulate"));
    case Tab::constraints:
        return keyed(_constraintsTab(), QStringLiteral("tab-constraints"));
    case Tab::dimensions:
        return keyed(_dimensionsTab(), QStringLiteral("tab-dimensions"));
    case Tab::drive:
        return keyed(_driveTab(), QStringLiteral("tab-drive"));
    case Tab::export_:
        return keyed(_exportTab(), QStringLiteral("tab-export"));
    // refresh() returns before calling this method when the tree is shown, so the empty column
    // below just completes the switch.
    case Tab::tree:
        break;
    }
    return linkColumn({});
}

// Stacks up to three cards: the selection with its editors, the statistics, and the approximate
// joint forces. The first needs a selection and the last needs gravity and at least one point; the
// statistics are shown in either case.
LinkNode LinkageRightBody::_objectTab() const
{
    const Tokens& t = _env.tok;
    AppController* c = _env.controller;
    const LinkageDoc& doc = *c->project().linkage;
    QList<LinkNode> cards;
    const QStringList& selection = c->linkage().linkageSelection();
    if (!selection.isEmpty()) {
        QList<LinkNode> chips;
        // The handler copies the id, as the selection list it comes from may have changed by the
        // time the chip is tapped.
        for (const QString& id : selection)
            chips.append(keyed(linkChip(
                                   t, id, [c, id] { c->linkage().selectLinkage(id); }, true),
                QStringLiteral("selected-") + id));
        QList<LinkNode> body { linkFlow(chips, 4, QStringLiteral("selected-chips")) };
        body += linkageSelectedEditors(_env, t);
        cards.append(linkTitledCard(t, QStringLiteral("选中对象"), body, QStringLiteral("selected-card")));
    }

    // A generic lambda, because the element lists have different types and share just size().
    auto count = [](const auto& list) { return QString::number(list.size()); };
    const QString slash = QStringLiteral(" / ");
    QList<LinkNode> stats {
        linkStat(t, QStringLiteral("点 / 杆件"), count(doc.points) + slash + count(doc.bars)),
        linkStat(t, QStringLiteral("齿轮 / 凸轮 / 偏心轮"),
            count(doc.gears) + slash + count(doc.cams) + slash + count(doc.eccentrics)),
        linkStat(t, QStringLiteral("驱动 / 啮合"), count(doc.motors) + slash + count(doc.meshes)),
        linkStat(t, QStringLiteral("弹簧 / 阻尼器"), count(doc.springs) + slash + count(doc.dampers)),
        linkStat(t, QStringLiteral("几何约束"), count(doc.constraints)),
        linkStat(t, QStringLiteral("剩余自由度"), QString::number(linkageDofCount(doc))),
    };
    // An empty type means there is nothing to name, and the row is left out instead of being shown
    // blank.
    const QString fourBar = linkageFourBarType(doc);
    if (!fourBar.isEmpty())
        stats.append(linkStat(t, QStringLiteral("四杆类型"), fourBar));
    stats.append(
        linkStat(t, QStringLiteral("总质量"), fmt(linkageTotalMass(doc), 2) + QStringLiteral(" kg")));
    stats.append(
        linkStat(t, QStringLiteral("总重量"), fmt(linkageTotalWeight(doc), 2) + QStringLiteral(" N")));
    // Gravity is divided by 1000 for display in m/s², so a stored 9810 reads "9.81". The angle is
    // printed as stored, without the radian conversion that constraint angles need.
    stats.append(linkStat(t, QStringLiteral("重力"),
        doc.gravityOn ? QStringLiteral("开 · ") + fmt(doc.gravity / 1000, 2) + QStringLiteral(" m/s² · ")
                + fmt(doc.gravityAngle, 0) + QStringLiteral("°")
                      : QStringLiteral("关")));
    // Milliseconds become seconds with three decimals: 1250 reads "1.250 s".
    stats.append(
        keyed(linkStat(t, QStringLiteral("仿真时间"), fmt(doc.timeMs / 1000, 3) + QStringLiteral(" s")),
            QStringLiteral("stat-time")));
    cards.append(linkTitledCard(t, QStringLiteral("机构统计"), stats, QStringLiteral("stats-card")));

    if (doc.gravityOn && !doc.points.isEmpty()) {
        QList<LinkNode> lines;
        // At most eight joints are listed. The explicit qsizetype is needed because the literal 8
        // is an int and size() is not, so std::min could not deduce one type.
        for (int i = 0; i < std::min<qsizetype>(8, doc.points.size()); ++i) {
            const QString& id = doc.points[i].id;
            const QPointF f = linkageJointReaction(doc, id);
            // The reaction is a vector and the row shows its length: components 3 and 4 give "5.00
            // N".
            lines.append(linkStat(t, id, fmt(std::hypot(f.x(), f.y()), 2) + QStringLiteral(" N")));
        }
        // Tells how many joints the cap left out. With 12 points, eight rows are followed by a
        // note about the other 4.
        if (doc.points.size() > 8) {
            lines.append(linkText(QStringLiteral("其余 ") + QString::number(doc.points.size() - 8)
                    + QStringLiteral(" 个铰点可在运动分析中选择查看。"),
                10, t.textMute, 400, 0));
        }
        cards.append(
            linkTitledCard(t, QStringLiteral("铰点受力（近似）"), lines, QStringLiteral("reaction-card")));
    }
    return linkColumn(cards, 8);
}

LinkNode LinkageRightBody::_constraintsTab() const
{
    const Tokens& t = _env.tok;
    const LinkageDoc& doc = *_env.controller->project().linkage;
    QList<LinkNode> rows;
    // The hint stands in for the rows, so an empty card still tells the user how to create a
    // constraint.
    if (doc.constraints.isEmpty())
        rows.append(
            linkHint(t, QStringLiteral("左侧「约束」选类型后依次点两个元件；这里会列出已建立的约束。")));
    for (const LinkConstraint& k : doc.constraints)
        rows.append(_constraintRow(k));
    return linkColumn(
        { linkTitledCard(t, QStringLiteral("几何约束"), rows, QStringLiteral("constraints-card")) }, 8);
}

LinkNode LinkageRightBody::_dimensionsTab() const
{
    const Tokens& t = _env.tok;
    const LinkageDoc& doc = *_env.controller->project().linkage;
    QList<LinkNode> rows;
    if (doc.dimensions.isEmpty()) {
        rows.append(linkHint(t,
            QStringLiteral(
                "左侧「标注」选对齐 / 水平 / 垂直 / 角度尺寸后，依次点两个基准。尺寸是硬约束，拖动 / "
                "仿真都不会改变；双击标注文字或点下方按钮修改。")));
    }
    for (const LinkDimension& d : doc.dimensions)
        rows.append(_dimensionRow(d));
    return linkColumn(
        { linkTitledCard(t, QStringLiteral("尺寸标注"), rows, QStringLiteral("dimensions-card")) }, 8);
}

namespace {

// The icon and title colours of a list row of an element that may be switched off.
LinkNode rowHead(const Tokens& t, const QString& icon, const QString& title, bool enabled)
{
    // A disabled element keeps its row, so it can be switched on again, but its title and icon
    // turn to the muted colour.
    LinkNode head = linkText(title, 11, enabled ? t.textSub : t.textMute, 600);
    head.icon = icon;
    head.iconSize = 15;
    head.iconColor = enabled ? t.accent : t.textMute;
    head.stretch = 1;
    return head;
}

QString toggleText(bool enabled)
{
    // The text names what the tap will do, not the present state: an enabled element offers "停用".
    return enabled ? QStringLiteral("停用") : QStringLiteral("启用");
}

} // namespace

// Shows the target value beside the value measured in the current pose, in the same unit, so a
// dimension that is not met can be seen. The buttons edit a copy of the dimension and hand the
// whole copy to the update command.
LinkNode LinkageRightBody::_dimensionRow(const LinkDimension& dimension) const
{
    const Tokens& t = _env.tok;
    AppController* c = _env.controller;
    const LinkageDoc& doc = *c->project().linkage;
    // Indexed by linkEnumIndex() of the kind, so the entries must follow that order, and a new
    // kind needs an entry here.
    static const char* const icons[] = { "straighten", "swap_horiz", "swap_vert", "architecture" };
    const QString kind = linkEnumShown(dimension.kind);
    const QString unit = linkDimensionUnit(dimension);
    const QString sub = linkageDimensionRefLabel(doc, dimension.a) + QStringLiteral(" ↔ ")
        + linkageDimensionRefLabel(doc, dimension.b) + QStringLiteral(" · 目标 ") + fmt(dimension.value, 2)
        + QStringLiteral(" ") + unit + QStringLiteral(" · 实测 ") + fmt(dimensionMeasured(doc, dimension), 2)
        + QStringLiteral(" ") + unit;
    const QString title = dimension.id + QStringLiteral(" ") + kind;
    const LinkageNumberTexts texts { .suffix = unit, .hint = QStringLiteral("锁定后拖动 / 仿真不可更改") };
    return linkCard(t,
        { rowHead(t, QString::fromLatin1(icons[linkEnumIndex(dimension.kind)]),
              dimension.id + QStringLiteral(" · ") + kind, dimension.enabled),
            linkText(sub, 10, t.textDim, 400, 0),
            linkFlow({ linkMini(t, QStringLiteral("修改尺寸"),
                           [env = _env, c, dimension, title, texts] {
                               linkPromptNumber(env, title, dimension.value, texts, [c, dimension](double v) {
                                   // Zero and negative answers are dropped and the dimension keeps
                                   // its old value.
                                   if (v > 0) {
                                       LinkDimension next = dimension;
                                       next.value = v;
                                       c->linkage().updateLinkageDimension(next);
                                   }
                               });
                           }),
                linkMini(t, toggleText(dimension.enabled),
                    [c, dimension] {
                        // The captured dimension is const inside the lambda, so the change is made
                        // on a second copy.
                        LinkDimension next = dimension;
                        next.enabled = !dimension.enabled;
                        c->linkage().updateLinkageDimension(next);
                    }),
                linkMini(
                    t, QStringLiteral("删除"),
                    [c, id = dimension.id] { c->linkage().deleteLinkageDimension(id); }, true) }) },
        QStringLiteral("dimension-") + dimension.id);
}

// Describes a constraint with its two elements and, for the kinds that carry one, its angle.
// Angles are stored in radians and shown in degrees, so the conversion happens once on the way out
// here and once on the way back in the prompt.
LinkNode LinkageRightBody::_constraintRow(const LinkConstraint& constraint) const
{
    const Tokens& t = _env.tok;
    AppController* c = _env.controller;
    // Same rule as for dimensions: the position in the array has to match linkEnumIndex() of the
    // constraint kind.
    static const char* const icons[] = { "view_week", "height", "gesture", "lock_outline", "architecture" };
    QString sub = constraint.a + QStringLiteral(" ↔ ") + constraint.b;
    // Computed for all kinds, but appended for the fixed angle and the rigid link alone.
    const QString degrees = fmt(linkDegrees(constraint.angle), 1) + QStringLiteral("°");
    if (constraint.kind == LinkConstraintKind::fixedAngle)
        sub += QStringLiteral(" · ") + degrees;
    else if (constraint.kind == LinkConstraintKind::rigid)
        sub += QStringLiteral(" · 相对角 ") + degrees;
    QList<LinkNode> buttons;
    // A rigid constraint shows its relative angle too, but here just the fixed angle gets a button
    // to change it.
    if (constraint.kind == LinkConstraintKind::fixedAngle) {
        buttons.append(linkMini(t, QStringLiteral("角度"), [env = _env, c, constraint] {
            linkPromptNumber(env, constraint.id + QStringLiteral(" 固定角度"), linkDegrees(constraint.angle),
                { .suffix = QStringLiteral("°"), .hint = QStringLiteral("两杆方向差") },
                [c, constraint](double v) {
                    LinkConstraint next = constraint;
                    // The answer is in degrees and is stored in radians: 90 becomes about 1.5708.
                    // Unlike a dimension value, it may be zero or negative, as it is a difference
                    // of directions.
                    next.angle = v * std::numbers::pi / 180;
                    c->linkage().updateLinkageConstraint(next);
                });
        }));
    }
    buttons.append(linkMini(t, toggleText(constraint.enabled), [c, constraint] {
        LinkConstraint next = constraint;
        next.enabled = !constraint.enabled;
        c->linkage().updateLinkageConstraint(next);
    }));
    buttons.append(linkMini(
        t, QStringLiteral("删除"), [c, id = constraint.id] { c->linkage().deleteLinkageConstraint(id); },
        true));
    return linkCard(t,
        { rowHead(t, QString::fromLatin1(icons[linkEnumIndex(constraint.kind)]),
              constraint.id + QStringLiteral(" · ") + linkEnumShown(constraint.kind), constraint.enabled),
            linkText(sub, 10, t.textDim, 400, 0), linkFlow(buttons) },
        QStringLiteral("constraint-") + constraint.id);
}

// Describes a drive as a card with its label, its toggle, settings and delete icons, and a second
// line of quick settings when a constant speed applies.
LinkNode LinkageRightBody::_motorRow(const LinkMotor& motor) const
{
    const Tokens& t = _env.tok;
    AppController* c = _env.controller;
    const LinkageDoc& doc = *c->project().linkage;
    const bool linear = motor.kind == LinkMotorKind::linear;
    const bool selected = c->linkage().linkageSelection().contains(motor.id);
    QString text = targetLabel(doc, motor.target) + QStringLiteral("  ");
    // An expression takes the place of the speed in the label. Otherwise the unit follows the
    // kind: 60 reads "60mm/s" for a linear drive and "60°/s" for a rotary one.
    if (!motor.expression.isEmpty())
        text += QStringLiteral("f(t)=") + motor.expression;
    else
        text += fmt(motor.speed, 0) + (linear ? QStringLiteral("mm/s") : QStringLiteral("°/s"));
    LinkNode label = linkText(text, 11, motor.enabled ? t.text : t.textMute, 400, 2);
    label.icon = linear ? QStringLiteral("swap_horiz") : QStringLiteral("rotate_right");
    label.iconSize = 15;
    label.iconColor = motor.enabled ? t.accent : t.textMute;
    label.stretch = 1;
    label.onTap = [c, id = motor.id] { c->linkage().selectLinkage(id); };
    label.key = QStringLiteral("motor-text");
    // Shared by the toggle, the speed chips and the oscillation link; all of them change one field
    // of a copy and send the complete motor.
    auto update = [c](LinkMotor m) { c->linkage().updateLinkageMotor(m); };
    QList<LinkNode> rows { linkRow({ label,
        linkIconTap(
            motor.enabled ? QStringLiteral("pause_circle") : QStringLiteral("play_circle"), t.textDim,
            [update, motor] {
                LinkMotor m = motor;
                m.enabled = !motor.enabled;
                update(m);
            },
            QStringLiteral("motor-toggle-") + motor.id),
        linkIconTap(
            QStringLiteral("tune"), t.textDim,
            [env = _env, c, motor] {
                // The dialog works on the motor captured with the row and returns nothing when it
                // is cancelled, in which case no command runs.
                linkOpenLater(env, [c, motor](QWidget* context) {
                    if (const std::optional<LinkMotor> m = askLinkageMotor(context, motor))
                        c->linkage().updateLinkageMotor(*m);
                });
            },
            QStringLiteral("motor-set-") + motor.id),
        linkIconTap(
            QStringLiteral("delete_outline"), t.danger,
            [c, id = motor.id] { c->linkage().deleteLinkageObject(id); },
            QStringLiteral("motor-del-") + motor.id) }) };
    // The quick line is left out for a disabled drive and for one with an expression, whose label
    // does not show the speed these chips would set.
    if (motor.enabled && motor.expression.isEmpty()) {
        QList<LinkNode> line { linkText(QStringLiteral("快捷"), 10, t.textMute) };
        // The same numbers serve both kinds, read as mm/s or °/s. A chip is marked as current
        // within 0.1 of the stored speed, so 59.95 marks 60, while -60 marks none because the sign
        // counts.
        for (const double speed : { 30.0, 60.0, 90.0, 120.0, 180.0 }) {
            line.append(linkChip(
                t, fmt(speed, 0),
                [update, motor, speed] {
                    LinkMotor m = motor;
                    m.speed = speed;
                    update(m);
                },
                std::abs(motor.speed - speed) < 0.1));
        }
        line.append(linkFill());
        line.append(keyed(linkLink(motor.oscillate ? QStringLiteral("往复 ✓") : QStringLiteral("往复"),
                              motor.oscillate ? t.accent : t.textDim,
                              [update, motor] {
                                  LinkMotor m = motor;
                                  m.oscillate = !motor.oscillate;
                                  update(m);
                              }),
            QStringLiteral("motor-oscillate")));
        rows.append(linkRow(line, 4, QStringLiteral("motor-speeds")));
    }
    LinkNode card = linkCard(t, rows, QStringLiteral("motor-") + motor.id);
    // Selection takes precedence over the enabled state, so a selected drive has the accent frame
    // even when it is switched off.
    card.frame = selected ? t.accent : (motor.enabled ? t.borderStrong : t.border);
    card.fill = selected ? linkTint(t.accent, 0.08) : t.surfaceAlt;
    card.active = selected;
    return card;
}

LinkNode LinkageRightBody::_meshRow(const LinkMesh& mesh) const
{
    const Tokens& t = _env.tok;
    AppController* c = _env.controller;
    const LinkageDoc& doc = *c->project().linkage;
    const LinkGear* a = doc.gearById(mesh.a);
    const LinkGear* b = doc.gearById(mesh.b);
    // The ratio is the radius of the first gear over that of the second: 40 and 20 give "2.00:1".
    // A missing gear or a second radius of 0.1 or less falls back to 1, which avoids a null access
    // and a division by almost zero.
    const double ratio = a && b && b->radius > 0.1 ? a->radius / b->radius : 1;
    // Kinds other than chain and friction share the gear icon.
    const QString icon = mesh.kind == LinkMeshKind::chain ? QStringLiteral("link")
        : mesh.kind == LinkMeshKind::friction             ? QStringLiteral("blur_circular")
                                                          : QStringLiteral("settings");
    LinkNode text = linkText(linkEnumShown(mesh.kind) + QStringLiteral("  ") + mesh.a + QStringLiteral(" ↔ ")
            + mesh.b + QStringLiteral("  ") + fmt(ratio, 2) + QStringLiteral(":1"),
        10.5, t.textDim);
    text.icon = icon;
    text.iconColor = t.accent;
    text.stretch = 1;
    return linkCard(t,
        { linkRow({ text,
            linkIconTap(
                QStringLiteral("close"), t.textMute,
                [c, id = mesh.id] {
                    // The transform receives the document at the time of the tap, not the one the
                    // row was drawn from. It filters a copy of the mesh list and returns a new
                    // document, leaving the old one intact for whoever still holds it.
                    c->linkage().transformLinkage([id](const LinkageDocPtr& d) {
                        QList<LinkMesh> meshes = d->meshes;
                        meshes.removeIf([&](const LinkMesh& m) { return m.id == id; });
                        return d->copyWith({ .meshes = meshes });
                    });
                },
                QStringLiteral("mesh-del-") + mesh.id) }) },
        QStringLiteral("mesh-") + mesh.id);
}

// Lists the drives, then the actions the selection allows, then the gear meshes. The buttons
// depend on the selection, which is one of the inputs refresh() compares, so they appear and
// vanish with it.
LinkNode LinkageRightBody::_driveTab() const
{
    const Tokens& t = _env.tok;
    AppController* c = _env.controller;
    const LinkageDoc& doc = *c->project().linkage;
    const LinkageCommands& lk = c->linkage();
    QList<LinkNode> column { linkSec(t, QStringLiteral("驱动（原动件）")) };
    if (doc.motors.isEmpty())
        column.append(linkHint(
            t, QStringLiteral("选中杆件 / 齿轮 / 滑块后，点下方「设为原动件」或工具栏「驱动」添加。")));
    for (const LinkMotor& m : doc.motors)
        column.append(_motorRow(m));

    QList<LinkNode> actions;
    const std::optional<QString> sel = lk.linkageSelId();
    // Without a selected id the button is given an empty function and thus has no command to run.
    actions.append(linkMini(t, QStringLiteral("设为原动件"),
        sel ? std::function<void()>([c, id = *sel] { c->linkage().addLinkageMotor(id); })
            : std::function<void()>()));
    actions.append(linkMini(t, QStringLiteral("AI 生成运动…"), [this] { _aiMotion(); }));
    const QList<LinkGear> gears = lk.linkageSelectedGears();
    // The mesh buttons join the first two selected gears; further ones are ignored. The ids are
    // copied into the handlers because this list is local.
    if (gears.size() >= 2) {
        // nullopt stands for calling addLinkageMesh() without a kind, which leaves the choice to
        // the command's own default.
        const std::pair<const char*, std::optional<LinkMeshKind>> kinds[] = {
            { "外啮合", std::nullopt },
            { "摩擦", LinkMeshKind::friction },
            { "链传动", LinkMeshKind::chain },
            { "伞齿轮", LinkMeshKind::bevel },
        };
        for (const auto& [label, kind] : kinds) {
            actions.append(
                linkMini(t, QString::fromUtf8(label), [c, a = gears[0].id, b = gears[1].id, k = kind] {
                    if (k)
                        c->linkage().addLinkageMesh(a, b, *k);
                    else
                        c->linkage().addLinkageMesh(a, b);
                }));
        }
    }
    if (lk.linkageSelectedPoints().size() >= 2)
        actions.append(
            linkMini(t, QStringLiteral("重合（合并铰链）"), [c] { c->linkage().mergeLinkagePoints(); }));
    column.append(linkFlow(actions, 4, QStringLiteral("drive-actions")));

    column.append(linkSec(t, QStringLiteral("传动关系")));
    if (doc.meshes.isEmpty()) {
        column.append(
            linkText(QStringLiteral("选中两个齿轮后点「外啮合 / 摩擦 / 链传动」。"), 11, t.textMute, 400, 0));
    }
    for (const LinkMesh& m : doc.meshes)
        column.append(_meshRow(m));
    return linkColumn(column, 8);
}

// Works out what the generated motion should drive, asks for it in a dialog and applies the
// result. A selected drive is updated in place; otherwise a new drive is added to the selected
// element.
void LinkageRightBody::_aiMotion() const
{
    AppController* c = _env.controller;
    const LinkageCommands& lk = c->linkage();
    const LinkageDoc& doc = *c->project().linkage;
    std::optional<LinkMotor> drive;
    // With several drives selected, the first in document order wins. The copy in the optional
    // does not depend on the document afterwards.
    for (const LinkMotor& m : doc.motors) {
        if (lk.linkageSelection().contains(m.id)) {
            drive = m;
            break;
        }
    }
    const std::optional<QString> target = drive ? std::optional<QString>(drive->target) : lk.linkageSelId();
    // Neither a selected drive nor a selected element: there is nothing to move, so no dialog
    // opens.
    if (!target)
        return;
    // The dialog needs the kind of motion up front. An existing drive keeps its own kind, a slider
    // point gets a linear one, and other targets stay rotary.
    LinkMotorKind kind = LinkMotorKind::rotary;
    if (drive) {
        kind = drive->kind;
    } else if (const LinkPoint* p = doc.pointById(*target); p && p->kind == LinkPointKind::slider) {
        kind = LinkMotorKind::linear;
    }
    // Just the ids and the kind go into the deferred call, since the document reference above may
    // no longer be valid when the dialog closes.
    const std::optional<QString> driveId = drive ? std::optional<QString>(drive->id) : std::nullopt;
    linkOpenLater(_env, [c, kind, driveId, target = *target](QWidget* context) {
        const std::optional<LinkageMotionSpec> spec = showLinkageMotionAiDialog(context, kind);
        if (!spec)
            return;
        if (driveId)
            c->linkage().applyLinkageMotionSpec(*driveId, *spec);
        else
            c->linkage().addLinkageMotorWithSpec(target, *spec);
    });
}

LinkNode LinkageRightBody::_exportTab() const
{
    const Tokens& t = _env.tok;
    AppController* c = _env.controller;
    const auto pick = _env.pickFile;
    using Open = void (*)(QWidget*, AppController&, const PickFileFn&);
    // Returns a handler that opens the given dialog through linkOpenLater(). It captures the
    // environment and the file chooser by value, so it does not depend on this method's locals.
    auto dialog = [env = _env, c, pick](Open open) {
        return [env, c, pick, open] {
            linkOpenLater(env, [c, pick, open](QWidget* context) { open(context, *c, pick); });
        };
    };
    QList<LinkNode> buttons {
        linkMini(t, QStringLiteral("运动分析…"), dialog(&showLinkageAnalysis)),
        linkMini(t, QStringLiteral("导出 CSV…"), dialog(&exportLinkageCsv)),
        linkMini(t, QStringLiteral("导出 GIF…"), dialog(&exportLinkageGif)),
        linkMini(t, QStringLiteral("导出 PNG…"), dialog(&exportLinkagePng)),
        linkMini(t, QStringLiteral("框选导出范围"),
            [c] { c->linkage().setLinkageTool(LinkageTool::exportFrame); }),
    };
    // Offered just while a region is set. refresh() compares the region, so the button comes and
    // goes as soon as the controller reports the change.
    if (c->linkage().linkageExportRegion())
        buttons.append(linkMini(
            t, QStringLiteral("清除导出框"), [c] { c->linkage().setLinkageExportRegion(std::nullopt); }));
    return linkColumn({ linkTitledCard(t, QStringLiteral("分析与导出"), { linkFlow(buttons, 4) },
                          QStringLiteral("export-card")) },
        8);
}

} // namespace kvq
