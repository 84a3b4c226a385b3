/*
 * Describes the linkage side panels as trees of LinkNode values and keeps the left one in step
 * with the controller. Build functions read the tool, selection and document and return nodes
 * whose tap handlers call linkage commands; the left body applies such a tree to a single
 * LinkItem. Controller notifications arrive through a bridge and lead to refresh(), which rebuilds
 * only when something the content reads has changed. Numeric edits take a detour through a
 * deferred prompt. Handlers capture values as they were at build time, so a tree must be replaced
 * once those values change.
 */
#include "modules/linkage/ui/linkage_panel.h"

#include "modules/linkage/domain/linkage_mass.h"
#include "modules/linkage/linkage_commands.h"
#include "modules/linkage/ui/linkage_panel_parts.h"
#include "state/app_controller.h"
#include "theme/qt_theme.h"
#include "ui/controller_bridge.h"

#include <QPointer>
#include <QVBoxLayout>
#include <cmath>
#include <numbers>

namespace kvq {

// ---- Shared pieces

double linkDegrees(double radians)
{
    return radians * 180 / std::numbers::pi;
}

QString linkDimensionUnit(const LinkDimension& dimension)
{
    return dimension.kind == LinkDimensionKind::angle ? QStringLiteral("°") : QStringLiteral("mm");
}

// Hands the opening to linkLater instead of running it inside the tap handler. The context may be
// destroyed before the call comes, so it is held by QPointer and checked again then; if it is
// gone, open is silently dropped.
void linkOpenLater(const LinkagePanelEnv& env, std::function<void(QWidget*)> open)
{
    QPointer<QWidget> context = env.context;
    linkLater(env.context, [context, open = std::move(open)] {
        if (context)
            open(context);
    });
}

// Title, start value and texts are copied into the deferred call, because the caller's locals are
// gone by the time the dialog opens. Cancelling gives no value and leaves apply uncalled.
void linkPromptNumber(const LinkagePanelEnv& env, const QString& title, double initial,
    const LinkageNumberTexts& texts, std::function<void(double)> apply)
{
    linkOpenLater(env, [title, initial, texts, apply = std::move(apply)](QWidget* context) {
        if (const std::optional<double> value = askLinkageNumber(context, title, initial, texts))
            apply(*value);
    });
}

LinkNode linkHint(const Tokens& t, const QString& text, double size, double lineHeight)
{
    LinkNode n = linkText(text, size, t.textMute, 400, 0);
    n.lineHeight = lineHeight;
    return n;
}

// The children are taken by value, so putting the title in front of them does not alter the
// caller's list.
LinkNode linkTitledCard(const Tokens& t, const QString& title, QList<LinkNode> children, const QString& key)
{
    children.prepend(linkText(title, 11.5, t.text, 600));
    return linkCard(t, std::move(children), key);
}

LinkNode linkIconTap(
    const QString& icon, Argb color, std::function<void()> onTap, const QString& key, double size)
{
    LinkNode n;
    n.icon = icon;
    n.iconSize = size;
    n.iconColor = color;
    n.padding = QMargins(2, 2, 2, 2);
    n.onTap = std::move(onTap);
    n.key = key;
    return n;
}

LinkagePanelEnv LinkagePanelEnv::from(const ModuleUiContext& ctx)
{
    // The full qualification is needed because inside this struct the plain name tok means its own
    // member, which hides the function that supplies the fallback theme.
    return { ctx.controller, ctx.tok ? *ctx.tok : ::kvq::tok(), ctx.context, ctx.pickFile };
}

namespace {

// Runs refresh on every controller notification while the widget lives.
void follow(QWidget* widget, AppController& c, std::function<void()> refresh)
{
    // The bridge is a child of the widget and the widget is also the connection's context object,
    // so both end with it and refresh cannot run on a destroyed widget.
    auto* bridge = new ControllerBridge(c, widget);
    QObject::connect(bridge, &ControllerBridge::changed, widget, std::move(refresh));
}

// A switch row: the label and a chip showing the state; a tap asks for the opposite.
LinkNode switchRow(const Tokens& t, const QString& label, bool on, std::function<void(bool)> set)
{
    // The stretch lets the label take the free width, which pushes the chip to the end of the row.
    // The chip's handler holds the state from build time, so the row has to be built again after a
    // change before a second tap asks for the opposite.
    LinkNode l = linkText(label, 11, t.textSub);
    l.stretch = 1;
    return linkRow(
        { l,
            linkChip(
                t, on ? QStringLiteral("开") : QStringLiteral("关"), [set, on] { set(!on); }, on) },
        6, QStringLiteral("switch-") + label);
}

} // namespace

// ---- Simulation panel

LinkNode LinkageSimulationPanel::build(const Tokens& t) const
{
    // The handlers below are called after build() has returned, so they capture this pointer and
    // fetch linkage() again at each tap; the local references serve only the values drawn now.
    AppController* c = &controller;
    LinkageCommands& lk = controller.linkage();
    // The project must hold a linkage document here, since the pointer is dereferenced without a
    // fallback.
    const LinkageDoc& doc = *controller.project().linkage;
    const bool running = lk.linkageRunning();
    QList<LinkNode> rows;

    LinkNode state = linkText((running ? QStringLiteral("运行中  ") : QStringLiteral("已暂停  "))
            + fmt(doc.timeMs / 1000, 3) + QStringLiteral(" s"),
        11.5, t.text, 600);
    state.icon = running ? QStringLiteral("pause") : QStringLiteral("play_arrow");
    state.iconSize = 16;
    state.iconColor = t.accent;
    state.stretch = 1;
    rows.append(linkRow({ keyed(state, QStringLiteral("sim-state")),
                            keyed(linkMini(t, running ? QStringLiteral("暂停") : QStringLiteral("播放"),
                                      [c] { c->linkage().toggleLinkageRunning(); }),
                                QStringLiteral("sim-play")) },
        6, QStringLiteral("sim-state-row")));

    QList<LinkNode> buttons;
    const std::pair<QString, std::function<void()>> actions[] = {
        { QStringLiteral("单步"), [c] { c->linkage().stepLinkage(); } },
        { QStringLiteral("复位"), [c] { c->linkage().resetLinkageSimulation(); } },
        { QStringLiteral("清轨迹"), [c] { c->linkage().clearLinkageTrails(); } },
    };
    for (const auto& [label, action] : actions) {
        LinkNode b = linkMini(t, label, action);
        b.stretch = 1;
        b.centred = true;
        buttons.append(b);
    }
    rows.append(linkRow(buttons, 6, QStringLiteral("sim-buttons")));

    // The slider covers 0.1 to 5.0 in steps of 0.1, so 49 steps separate its two ends. A scale
    // outside that range is drawn at the nearer end, while the stored scale stays as it is until
    // the user slides.
    const double speed = std::clamp(lk.linkageSpeedScale(), 0.1, 5.0);
    const QString speedText = fmt(speed, 2) + QStringLiteral("×");
    LinkNode slider;
    slider.kind = LinkNode::Kind::slider;
    slider.key = QStringLiteral("sim-speed");
    slider.steps = 49;
    // Inverse of the formula in onSlide: a speed of 1.0 gives position 9, and 0.1 + 9 * 0.1 leads
    // back to 1.0. Rounding matters, as (0.3 - 0.1) / 0.1 comes out just below 2 in floating point
    // and would be cut to 1.
    slider.value = qRound((speed - 0.1) / 0.1);
    slider.tip = speedText;
    slider.stretch = 1;
    slider.onSlide = [c](int step) { c->linkage().setLinkageSpeedScale(0.1 + step * 0.1); };
    rows.append(
        linkRow({ linkText(QStringLiteral("速度"), 11, t.textSub), slider,
                    keyed(linkText(speedText, 11, t.textDim, 600), QStringLiteral("sim-speed-text")) },
            6, QStringLiteral("sim-speed-row")));

    rows.append(switchRow(t, QStringLiteral("显示尺寸"), doc.showDimensions,
        [c](bool on) { c->linkage().setLinkageShowDimensions(on); }));
    rows.append(switchRow(
        t, QStringLiteral("显示网格"), doc.showGrid, [c](bool on) { c->linkage().setLinkageShowGrid(on); }));
    rows.append(switchRow(
        t, QStringLiteral("网格吸附"), doc.gridSnap, [c](bool on) { c->linkage().setLinkageGridSnap(on); }));
    rows.append(switchRow(t, QStringLiteral("整体重力"), doc.gravityOn,
        [c](bool on) { c->linkage().setLinkageGravityEnabled(on); }));

    // The strength, direction and weight rows exist only while gravity is on; switching it off
    // shortens the panel without touching the stored values.
    if (doc.gravityOn) {
        QList<LinkNode> g { linkText(QStringLiteral("g"), 11, t.textSub) };
        // The chips speak m/s², and the document's figure is divided by 1000 before it is
        // compared. The tolerance allows for near values: a stored 9810 becomes 9.81, is 0.01 away
        // from 9.8 and still lights that chip. A value such as 12000 lights none.
        for (const double value : { 3.7, 9.8, 16.0 }) {
            g.append(linkChip(
                t, fmt(value, 1), [c, value] { c->linkage().setLinkageGravity(value); },
                std::abs(doc.gravity / 1000 - value) < 0.05));
        }
        g.append(linkText(QStringLiteral("m/s²"), 10.5, t.textMute));
        rows.append(linkFlow(g, 4, QStringLiteral("sim-gravity")));

        QList<LinkNode> d { linkText(QStringLiteral("方向"), 11, t.textSub) };
        // Angles are in degrees and grow clockwise on screen, so 90 points down and -90 up.
        const std::pair<const char*, double> directions[]
            = { { "下", 90 }, { "上", -90 }, { "右", 0 }, { "左", 180 } };
        for (const auto& [label, angle] : directions) {
            // fmod keeps the sign of its dividend, so 360 is added and the remainder taken again
            // to bring the difference into 0 up to 360. The shorter way round is then compared
            // with 1 degree. A stored 270 against the up chip gives 270 + 90 = 360, hence 0, and
            // the chip lights; 359.5 against 0 gives 359.5, whose shorter way is 0.5, so that
            // lights as well.
            const double off = std::fmod(std::fmod(doc.gravityAngle - angle, 360) + 360, 360);
            d.append(linkChip(
                t, QString::fromUtf8(label), [c, a = angle] { c->linkage().setLinkageGravityAngle(a); },
                std::min(off, 360 - off) < 1));
        }
        rows.append(linkFlow(d, 4, QStringLiteral("sim-direction")));
        rows.append(keyed(linkText(QStringLiteral("总重量约 ") + fmt(linkageTotalWeight(doc), 2)
                                  + QStringLiteral(" N（杆件线密度 ") + formatShortest(doc.massPerLength)
                                  + QStringLiteral(" kg/mm）"),
                              10.5, t.textDim, 400, 0),
            QStringLiteral("sim-weight")));
    }
    return linkColumn(rows, 8, QStringLiteral("simulation-panel"));
}

// ---- Left panel

namespace {

// The chips of the preset section appear in this order. A template that has no entry here gets no
// chip in the panel.
const std::pair<LinkageTemplate, const char*> templateTips[] = {
    { LinkageTemplate::fourBar, "机架 + 曲柄 + 连杆 + 摇杆；默认带旋转驱动与连杆点轨迹" },
    { LinkageTemplate::doubleCrank, "两曲柄等长、连杆平行；适合平行四边形机构" },
    { LinkageTemplate::sliderCrank, "曲柄带动滑块沿水平导轨往复；发动机 / 压缩机常用" },
    { LinkageTemplate::gearTrain, "三个齿轮外啮合；可改半径 / 齿数，传动比自动计算" },
    { LinkageTemplate::frictionPair, "两个摩擦轮反向传动；无齿、靠摩擦力" },
    { LinkageTemplate::camFollower, "多瓣凸轮推动直线从动件；可改椭圆半径与瓣数" },
    { LinkageTemplate::cylinder, "滑块 + 线性驱动，行程受导轨长度限制；可当气缸 / 电动推杆" },
    { LinkageTemplate::damperAssist, "四杆机构 + 阻尼器；阻尼器为力元件，不改变运动学自由度" },
};

using Tool = LinkageTool;
// The drawing tools by group, both in display order. A tool reaches the left panel only by being
// listed here; its label and key come from the enum helpers.
const std::pair<const char*, QList<LinkageTool>> toolGroups[] = {
    { "机构", { Tool::select, Tool::joint, Tool::frame, Tool::bar, Tool::slider, Tool::line } },
    { "约束",
        { Tool::constraintParallel, Tool::constraintPerpendicular, Tool::constraintTangent,
            Tool::constraintRigid, Tool::constraintAngle } },
    { "标注",
        { Tool::dimensionDistance, Tool::dimensionHorizontal, Tool::dimensionVertical,
            Tool::dimensionAngle } },
    { "元件", { Tool::cam, Tool::eccentric, Tool::spring, Tool::damper } },
    { "传动", { Tool::gear, Tool::friction, Tool::pulley, Tool::chain, Tool::bevel } },
    { "驱动", { Tool::motor, Tool::exportFrame } },
};

} // namespace

LinkageLeftBody::LinkageLeftBody(const ModuleUiContext& ctx)
    : LinkageLeftBody(LinkagePanelEnv::from(ctx))
{
}

LinkageLeftBody::LinkageLeftBody(const LinkagePanelEnv& env)
    : _env(env)
{
    setObjectName(QStringLiteral("linkageLeftBody"));
    // This has to come before build(), because tap handlers copy _env. With the body standing in
    // for an absent context, linkOpenLater always finds a widget to open its dialogs over.
    if (!_env.context)
        _env.context = this;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The panel frame scrolls the body.
    _content = new LinkItem(build());
    _content->setObjectName(QStringLiteral("linkageLeftContent"));
    outer->addWidget(_content);
    outer->addStretch(1);
    // Brings the _shown fields in line with the first build, so that later notifications have
    // something to be compared with.
    refresh();
    follow(this, *_env.controller, [this] { refresh(); });
}

// Called for every controller notification, so the common case of no relevant change must stay
// cheap: it costs a few comparisons and builds no nodes.
void LinkageLeftBody::refresh()
{
    const AppController& c = *_env.controller;
    const LinkageCommands& lk = c.linkage();
    const int tool = linkEnumIndex(lk.linkageTool());
    const LinkageDocPtr& doc = c.project().linkage;
    // The content reads the tool, the selection and, for the cards, the document.
    const bool cards = !lk.linkageSelection().isEmpty();
    // Without a selection there are no cards and document changes are ignored. _shownDoc may then
    // lag behind, which does no harm: selecting something changes the selection, and that alone
    // forces a rebuild. With a selection, a new document pointer triggers one, so an edit shows up
    // only if it replaces the document and does not alter it in place.
    if (tool == _shownTool && lk.linkageSelection() == _shownSelection && (!cards || doc == _shownDoc))
        return;
    _shownTool = tool;
    _shownSelection = lk.linkageSelection();
    _shownDoc = doc;
    LinkNode root = build();
    _content->apply(root);
}

// Describes the entire column anew at each call and changes nothing in the widget; the caller
// applies the result.
LinkNode LinkageLeftBody::build() const
{
    const Tokens& t = _env.tok;
    AppController* c = _env.controller;
    QList<LinkNode> column;
    column.append(linkSec(t, QStringLiteral("机构库（预设）")));
    QList<LinkNode> templates;
    for (const auto& [kind, tip] : templateTips) {
        templates.append(
            keyed(linkChip(
                      t, linkEnumShown(kind), [c, k = kind] { c->linkage().insertLinkageTemplate(k); }, false,
                      QString::fromUtf8(tip)),
                QStringLiteral("template-") + linkEnumName(kind)));
    }
    column.append(linkFlow(templates, 4, QStringLiteral("templates")));

    column.append(linkSec(t, QStringLiteral("绘制工具")));
    for (const auto& [name, tools] : toolGroups)
        column.append(_toolGroup(QString::fromUtf8(name), tools));

    column.append(linkSec(t, QStringLiteral("参数化点链接")));
    column.append(_selectedQuick());
    LinkNode root = linkColumn(column, 6);
    root.padding = QMargins(10, 8, 10, 12);
    return root;
}

LinkNode LinkageLeftBody::_toolGroup(const QString& name, const QList<LinkageTool>& tools) const
{
    const Tokens& t = _env.tok;
    AppController* c = _env.controller;
    // The highlighted chip is decided here, at build time. It moves after a tap because the tool
    // is among the values refresh() compares.
    const LinkageTool current = c->linkage().linkageTool();
    LinkNode rule;
    rule.fill = t.border;
    rule.radius = 0;
    rule.width = 18;
    rule.height = 1;
    QList<LinkNode> chips;
    for (const LinkageTool tool : tools) {
        chips.append(keyed(
            linkChip(
                t, linkEnumShown(tool), [c, tool] { c->linkage().setLinkageTool(tool); }, tool == current),
            QStringLiteral("tool-") + linkEnumName(tool)));
    }
    return linkColumn({ linkRow({ linkText(name, 11, t.textSub, 600), rule }, 6), linkFlow(chips, 4) }, 4,
        QStringLiteral("tool-group-") + name);
}

// Quick-edit cards for the selection, points before bars. The hint also appears when something is
// selected but it includes neither a point nor a bar.
LinkNode LinkageLeftBody::_selectedQuick() const
{
    const Tokens& t = _env.tok;
    const LinkageCommands& lk = _env.controller->linkage();
    const QList<LinkPoint> points = lk.linkageSelectedPoints();
    const QList<LinkBar> bars = lk.linkageSelectedBars();
    if (points.isEmpty() && bars.isEmpty()) {
        return keyed(linkHint(t,
                         QStringLiteral("选中一个铰接点 / 杆件后，可在这里直接改坐标、杆长、机架与滑块导轨；"
                                        "所有杆长与坐标都会参与实时求解。"),
                         10.5, 1.55),
            QStringLiteral("quick-hint"));
    }
    const LinkageDoc& doc = *_env.controller->project().linkage;
    QList<LinkNode> cards;
    // At most three cards of each sort are made, so five points and two bars give three point
    // cards and two bar cards. The explicit template argument is needed because size() returns
    // qsizetype and the literal is an int.
    for (int i = 0; i < std::min<qsizetype>(3, points.size()); ++i)
        cards.append(_pointQuick(points[i]));
    for (int i = 0; i < std::min<qsizetype>(3, bars.size()); ++i)
        cards.append(_barQuick(bars[i], doc));
    return linkColumn(cards, 8, QStringLiteral("quick-cards"));
}

// A tappable number field. The label is not drawn: it forms the key, and a trailing degree sign
// switches the prompt to the angle title and suffix. The box shows one decimal, but the prompt
// starts from the full value, so 12.34 is not cut to 12.3 by opening it.
LinkNode LinkageLeftBody::_numBox(
    const QString& label, std::function<void(double)> onValue, double value, int width) const
{
    const Tokens& t = _env.tok;
    const bool angle = label.endsWith(QStringLiteral("°"));
    const QString title = angle ? QStringLiteral("角度（°）") : QStringLiteral("坐标");
    LinkageNumberTexts texts;
    if (angle)
        texts.suffix = QStringLiteral("°");
    LinkNode n = linkText(fmt(value, 1), 10.5, t.textSub);
    n.centred = true;
    n.width = width;
    n.height = 24;
    n.fill = t.surface;
    n.frame = t.border;
    n.radius = 6;
    n.padding = QMargins(4, 0, 4, 0);
    n.key = QStringLiteral("numbox-") + label;
    // The environment is copied into the handler, so a tap does not reach back into this body for
    // it.
    n.onTap
        = [env = _env, title, value, texts, onValue] { linkPromptNumber(env, title, value, texts, onValue); };
    return n;
}

// A card for one point. A hinge gets the frame link beside its name; a slider has no such link and
// gets the rail rows instead.
LinkNode LinkageLeftBody::_pointQuick(const LinkPoint& point) const
{
    const Tokens& t = _env.tok;
    AppController* c = _env.controller;
    const QString id = point.id;
    const bool slider = point.kind == LinkPointKind::slider;
    LinkNode head
        = linkText(id + QStringLiteral("  ") + (slider ? QStringLiteral("滑块") : QStringLiteral("铰链")),
            11.5, t.text, 600);
    head.stretch = 1;
    QList<LinkNode> title { head };
    if (!slider) {
        const bool anchor = point.anchor;
        title.append(keyed(linkLink(anchor ? QStringLiteral("机架 ✓") : QStringLiteral("设为机架"),
                               anchor ? t.accent : t.textDim,
                               [c, id, anchor] { c->linkage().setLinkageAnchor(id, !anchor); }),
            QStringLiteral("anchor-link")));
    }
    QList<LinkNode> rows { linkRow(title, 6) };
    // Each coordinate edit sends a copy of the whole point as it was at build time with one value
    // replaced: for a point at (10, 20), entering 35 for X sends (35, 20). Its other fields are
    // therefore as old as the card, which is why refresh() has to rebuild the cards whenever the
    // document changes.
    rows.append(linkRow(
        { _numBox(
              QStringLiteral("X"),
              [c, point](double v) { c->linkage().updateLinkagePoint(point.copyWith({ .x = v })); }, point.x),
            _numBox(
                QStringLiteral("Y"),
                [c, point](double v) { c->linkage().updateLinkagePoint(point.copyWith({ .y = v })); },
                point.y),
            keyed(linkLink(slider ? QStringLiteral("改铰链") : QStringLiteral("改滑块"), t.accent,
                      [c, id, slider] {
                          // The slider flag is the state the link was drawn with, so the tap
                          // requests the other kind, matching the text shown.
                          c->linkage().setLinkagePointKind(
                              id, slider ? LinkPointKind::pivot : LinkPointKind::slider);
                      }),
                QStringLiteral("kind-link")) },
        6));
    if (slider) {
        const QPointF a = point.slideA();
        const QPointF b = point.slideB();
        rows.append(keyed(linkText(QStringLiteral("导轨 A(") + fmt(a.x(), 0) + QStringLiteral(", ")
                                  + fmt(a.y(), 0) + QStringLiteral(") → B(") + fmt(b.x(), 0)
                                  + QStringLiteral(", ") + fmt(b.y(), 0) + QStringLiteral(")"),
                              10, t.textMute),
            QStringLiteral("rail-ends")));
        // The link displays whole units, while the prompt is given this unrounded length: 12.4
        // reads as 12 but is offered as 12.4.
        const double length = point.slideLength;
        rows.append(linkRow(
            { linkText(QStringLiteral("方向"), 10.5, t.textDim),
                _numBox(
                    QStringLiteral("°"), [c, id](double v) { c->linkage().setLinkageRailAngle(id, v); },
                    point.slideAngle, 54),
                keyed(linkLink(
                          QStringLiteral("长 ") + fmt(length, 0), t.accent,
                          [env = _env, c, id, length] {
                              linkPromptNumber(env, QStringLiteral("导轨长度（世界单位）"), length,
                                  { .suffix = QStringLiteral("mm") },
                                  [c, id](double v) { c->linkage().setLinkageRailLength(id, v); });
                          },
                          10),
                    QStringLiteral("rail-length")) },
            6));
        QList<LinkNode> chips;
        // Shortcuts for common rail directions. The stored angle is compared as it stands, without
        // wrapping, so a chip lights only within 0.1 degree of its own number.
        for (const double angle : { 0.0, 45.0, 90.0, 135.0 }) {
            chips.append(linkChip(
                t, fmt(angle, 0) + QStringLiteral("°"),
                [c, id, angle] { c->linkage().setLinkageRailAngle(id, angle); },
                std::abs(point.slideAngle - angle) < 0.1));
        }
        const bool trace = point.trace;
        chips.append(keyed(
            linkLink(trace ? QStringLiteral("轨迹 ✓") : QStringLiteral("画轨迹"),
                trace ? t.accent : t.textDim, [c, id, trace] { c->linkage().setLinkageTrace(id, !trace); }),
            QStringLiteral("trace-link")));
        rows.append(linkFlow(chips, 4));
    }
    return linkCard(t, rows, QStringLiteral("quick-") + id);
}

// A card for one bar with its end points, its current length and a link to change it. The length
// comes from the document by id, not from the bar passed in.
LinkNode LinkageLeftBody::_barQuick(const LinkBar& bar, const LinkageDoc& doc) const
{
    const Tokens& t = _env.tok;
    AppController* c = _env.controller;
    const QString id = bar.id;
    // The card speaks millimetres; the command takes document units.
    const double mmPerUnit = doc.mmPerUnit > 0 ? doc.mmPerUnit : 1;
    // A scale of zero or less counts as 1, so the division on the way back is never by zero. With
    // 2 mm per unit, a bar 50 units long is shown as 100 mm.
    const double mm = doc.barLength(id) * mmPerUnit;
    LinkNode title
        = linkText(id + QStringLiteral("  ") + bar.a + QStringLiteral(" → ") + bar.b, 11.5, t.text, 600);
    title.stretch = 1;
    return linkCard(t,
        { linkRow({ title,
                      keyed(linkText(fmt(mm, 1) + QStringLiteral(" mm"), 10.5, t.textDim),
                          QStringLiteral("bar-length")),
                      keyed(linkLink(QStringLiteral("改长度"), t.accent,
                                [env = _env, c, id, mm, mmPerUnit] {
                                    linkPromptNumber(env, QStringLiteral("杆件长度（mm）"), mm,
                                        { .suffix = QStringLiteral("mm") }, [c, id, mmPerUnit](double v) {
                                            // Converts the answer with the same scale the card was
                                            // drawn with: at 2 mm per unit, entering 120 sets a
                                            // length of 60 units.
                                            c->linkage().setLinkageBarLength(id, v / mmPerUnit);
                                        });
                                }),
                          QStringLiteral("bar-length-link")) },
            6) },
        QStringLiteral("quick-") + id);
}

} // namespace kvq
