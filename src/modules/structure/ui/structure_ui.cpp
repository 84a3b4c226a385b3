/*
 * Turns the structure module's state into the node trees of its side panels and toolbar groups and
 * the texts of its status bar, and runs the actions behind their buttons. StructureUi is a
 * short-lived builder around an environment of controller, colours and dialog parent; it keeps no
 * state between builds. The long-lived widgets at the end follow the controller and, when
 * notified, build a new tree and apply it to the item they already have. Taps go to the
 * controller's StructureCommands, and those that open a dialog are mostly deferred through _later.
 * What is shown thus comes back through the controller, not from the tap itself.
 */
#include "modules/structure/ui/structure_ui.h"

#include "ai/ai_config.h"
#include "modules/structure/domain/structure_dof.h"
#include "modules/structure/domain/structure_simulation.h"
#include "modules/structure/structure_commands.h"
#include "modules/structure/ui/structure_ai_dialogs.h"
#include "modules/structure/ui/structure_editor_dialogs.h"
#include "modules/structure/ui/structure_result_dialogs.h"
#include "state/app_controller.h"
#include "text/number_format.h"
#include "theme/qt_theme.h"
#include "ui/controller_bridge.h"
#include "ui/dialogs/ai_config_hint.h"
#include "ui/module_bars.h"
#include "ui/widgets.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace kvq {

namespace {

using Tool = StructureSketchTool;
using Mode = StructureReasonMode;

// The colour with its alpha replaced by the opacity.
QString fixed(double v, int decimals)
{
    return structureMeasureText(v, decimals);
}

QString percent(double fraction)
{
    // Takes a fraction, not a percentage: 0.5 gives "50%". Decimals are dropped, so small
    // differences in confidence or progress don't show.
    return formatFixed(fraction * 100, 0) + QStringLiteral("%");
}

QString barsPoints(const LinkageDoc& m)
{
    return QString::number(m.bars.size()) + QStringLiteral(" / ") + QString::number(m.points.size());
}

// The shape stores half sizes, so both are doubled: a radiusX of 40 reads as 80 mm. The flag picks
// the longer wording of the left panel over the short form of the right one.
QString shapeSizeText(const StructureTrajectoryShape& s, bool words)
{
    const QString w = fixed(2 * s.radiusX, 1);
    const QString h = fixed(2 * s.radiusY, 1);
    using K = StructureShapeKind;
    switch (s.kind) {
    case K::circle:
        return QStringLiteral("直径 ") + w + QStringLiteral(" mm");
    case K::line:
    case K::horizontalLine:
        return (words ? QStringLiteral("长度 ") : QStringLiteral("长 ")) + w + QStringLiteral(" mm");
    // A vertical line has its length along y, so it reports the height where the other lines
    // report the width.
    case K::verticalLine:
        return (words ? QStringLiteral("长度 ") : QStringLiteral("长 ")) + h + QStringLiteral(" mm");
    default:
        if (words)
            return QStringLiteral("宽 ") + w + QStringLiteral(" × 高 ") + h + QStringLiteral(" mm");
        return w + QStringLiteral(" × ") + h + QStringLiteral(" mm");
    }
}

// Names the dimension on the size buttons, so that a circle offers a diameter and a line a length.
// Its cases have to match those of shapeSizeText, or the buttons and the size row would use
// different words.
QString sizeWord(StructureShapeKind kind)
{
    using K = StructureShapeKind;
    if (kind == K::circle)
        return QStringLiteral("直径");
    if (kind == K::line || kind == K::horizontalLine || kind == K::verticalLine)
        return QStringLiteral("长度");
    return QStringLiteral("宽高");
}

// The order here is the order of the chips. The pen and the trajectory point tool are left out
// because _trajectoryButtons offers them.
const QList<Tool> sketchChipTools
    = { Tool::select, Tool::joint, Tool::fixed, Tool::frame, Tool::bar, Tool::trace };

// Fractions, shown multiplied by 100: 0.005 becomes the chip "≤0.5%".
const QList<double> toleranceChoices = { 0.002, 0.005, 0.01, 0.02 };

const QList<StructureTrajectoryPreset> presetOrder
    = { StructureShapeKind::circle, StructureShapeKind::ellipse, StructureShapeKind::triangle,
          StructureShapeKind::quadrilateral, StructureShapeKind::line, StructureShapeKind::horizontalLine,
          StructureShapeKind::verticalLine, StructureShapeKind::arc, StructureShapeKind::sine,
          StructureShapeKind::cosine, StructureShapeKind::hyperbola, StructureShapeKind::parabola,
          StructureShapeKind::cubic, StructureShapeKind::figureEight };

// Shares the row's width among the status items: items narrower than an equal share keep their
// width, and what they leave is shared by the longer ones, which are cut with "…".
class StatusShares : public QObject {
public:
    // The row has to sit in a widget already, because that widget becomes both the owner of this
    // object and the source of the resize events it listens for.
    explicit StatusShares(QHBoxLayout* row)
        : QObject(row->parentWidget())
        , _row(row)
    {
        row->parentWidget()->installEventFilter(this);
    }

    // Works from the shortest item to the longest, giving each an equal part of what is still
    // left. With 300 pixels and natural widths of 40, 90 and 250, the shares are 100, 130 and 170:
    // the first two fit and return their surplus, and the third is cut to 170 instead of 100.
    void apply() const
    {
        QList<ElidedLabel*> items;
        int taken = 0;
        int widgets = 0;
        for (int i = 0; i < _row->count(); ++i) {
            // The trailing stretch is a layout item without a widget; it takes no width of its own
            // and is skipped.
            QWidget* w = _row->itemAt(i)->widget();
            if (!w)
                continue;
            ++widgets;
            if (auto* item = dynamic_cast<ElidedLabel*>(w))
                items.append(item);
            else
                taken += w->sizeHint().width();
        }
        if (items.isEmpty())
            return;
        // What remains for the items after the margins, the separator dots and the gaps between
        // neighbouring widgets.
        const QMargins m = _row->contentsMargins();
        const int free
            = _row->parentWidget()->width() - m.left() - m.right() - taken - _row->spacing() * (widgets - 1);
        // The ascending order is what lets surplus flow to longer items. If the 250 pixel item
        // came first, it would be held to 100 and the room left by the shorter ones would go
        // unused.
        std::sort(items.begin(), items.end(), [](const ElidedLabel* a, const ElidedLabel* b) {
            return a->sizeHint().width() < b->sizeHint().width();
        });
        // In a very narrow bar the dots and margins can exceed the width; clamping keeps the
        // shares from turning negative.
        int left = std::max(0, free);
        for (qsizetype i = 0; i < items.size(); ++i) {
            const int share = left / int(items.size() - i);
            const int width = std::min(share, items[i]->sizeHint().width());
            left -= width;
            // The maximum is the whole share, not the item's natural width, and it is set only
            // when it differs, so a repeated call with the same sizes changes nothing.
            if (items[i]->maximumWidth() != share)
                items[i]->setMaximumWidth(share);
        }
    }

protected:
    // Shares are recomputed when the bar changes size. The event is then passed on, so the widget
    // still handles its own resize.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            apply();
        return QObject::eventFilter(watched, event);
    }

private:
    // Belongs to the watched widget, which also owns this object.
    QHBoxLayout* _row;
};

} // namespace

StructureUiEnv StructureUiEnv::from(const ModuleUiContext& ctx)
{
    // The colours come from the context when it has them and from the current theme otherwise. The
    // function is fully qualified because the member of the same name would hide it here. The
    // controller is taken over unchecked, so the caller has to make sure there is one.
    return { ctx.controller, ctx.tok ? *ctx.tok : ::kvq::tok(), ctx.context };
}

StructureUi::StructureUi(StructureUiEnv env)
    : _env(std::move(env))
{
}

// Wraps an action that opens a dialog or runs longer, so that the tap merely hands it to
// linkLater. The action then receives a new builder made from the copied environment, because the
// builder that made the button is usually a local that ended with the build.
std::function<void()> StructureUi::_later(std::function<void(const StructureUi&)> action) const
{
    // The builder is a value: the action keeps its own copy of the environment.
    return [env = _env, action = std::move(action)] {
        // The deferred call is tied to the dialog parent, or to the application when there is
        // none. The cast gives both branches of the conditional a common pointer type.
        QObject* guard = env.context ? static_cast<QObject*>(env.context) : qApp;
        linkLater(guard, [env, action] { action(StructureUi(env)); });
    };
}

// ---- Building blocks

LinkNode StructureUi::_section(const QString& text) const
{
    LinkNode n = linkText(text, 11, _env.tok.textSub, 700);
    n.letterSpacing = 0.5;
    n.padding = QMargins(0, 8, 0, 2);
    return n;
}

// A label and value pair in one of two layouts, chosen by their combined length. A label of 4 and
// a value of 22 characters make 26 and stay on one line; one character more moves the value below
// the label.
LinkNode StructureUi::_stat(const QString& label, const QString& value) const
{
    LinkNode l = linkText(label, 10, _env.tok.textDim);
    LinkNode v = linkText(value, 10, _env.tok.text, 600);
    // A long value (a formula, a hint) goes under its label and wraps there, so that it never
    // widens the panel.
    const bool long_ = label.size() + value.size() > 26;
    LinkNode row;
    if (long_) {
        v.maxLines = 0;
        row = linkColumn({ l, v }, 1);
    } else {
        // The label takes the spare width, which pushes the value to the right edge of the row.
        l.stretch = 1;
        row = linkRow({ l, v });
    }
    row.padding = QMargins(0, 0, 0, 3);
    return row;
}

LinkNode StructureUi::_card(QList<LinkNode> rows) const
{
    LinkNode n = linkColumn(std::move(rows), 4);
    n.fill = _env.tok.surfaceAlt;
    n.frame = _env.tok.border;
    n.radius = 9;
    n.padding = QMargins(10, 10, 10, 10);
    return n;
}

// A pill for one choice out of several. The selection affects the colours and the active flag and
// does not block the tap, so the action also runs when a selected chip is tapped again.
LinkNode StructureUi::_chip(const QString& text, bool selected, std::function<void()> action) const
{
    const Tokens& t = _env.tok;
    LinkNode n;
    n.text = text;
    n.size = 9.5;
    n.color = selected ? t.accent : t.textDim;
    n.fill = selected ? linkTint(t.accent, 0.15) : t.surfaceAlt;
    n.frame = selected ? t.accent : t.border;
    n.radius = 10;
    n.padding = QMargins(8, 3, 8, 3);
    n.active = selected;
    n.onTap = std::move(action);
    return n;
}

// The segment of a two-way switch: stretch makes the chips in a row share its width, and the fixed
// height keeps them level even though the selected one is set in a heavier weight.
LinkNode StructureUi::_modeChip(const QString& text, bool selected, std::function<void()> action) const
{
    const Tokens& t = _env.tok;
    LinkNode n;
    n.text = text;
    n.size = 10.5;
    n.weight = selected ? 700 : 500;
    n.color = selected ? t.accent : t.textDim;
    n.fill = selected ? linkTint(t.accent, 0.16) : t.surfaceAlt;
    n.frame = selected ? t.accent : t.border;
    n.radius = 8;
    n.height = 32;
    n.centred = true;
    n.stretch = 1;
    n.active = selected;
    n.onTap = std::move(action);
    return n;
}

LinkNode StructureUi::_button(const QString& text, std::function<void()> action, bool primary) const
{
    // The key is made from the caption, so two buttons with the same caption in one panel would
    // get the same key.
    return linkWideButton(_env.tok, text, std::move(action), primary, QStringLiteral("button:") + text);
}

// The small button for secondary actions. The danger colours are used for deleting, clearing and
// detaching; they are a visual warning only, as no confirmation is asked for here.
LinkNode StructureUi::_mini(const QString& text, std::function<void()> action, bool danger) const
{
    const Tokens& t = _env.tok;
    LinkNode n;
    n.text = text;
    n.size = 10;
    n.color = danger ? t.danger : t.textDim;
    n.frame = danger ? t.danger : t.border;
    n.fill = danger ? linkTint(t.danger, 0.12) : t.surfaceAlt;
    n.radius = 6;
    n.padding = QMargins(8, 3, 8, 3);
    n.onTap = std::move(action);
    return n;
}

LinkNode StructureUi::_toolButton(
    const QString& icon, const QString& text, std::function<void()> action) const
{
    return linkToolButton(_env.tok, icon, text, std::move(action));
}

// The toolbar's version of a mode switch. Unlike _modeChip it has side padding and no stretch, so
// it is as wide as its caption needs, and it rests on the toolbar's surface colour.
LinkNode StructureUi::_toolbarMode(const QString& label, bool selected, std::function<void()> action) const
{
    const Tokens& t = _env.tok;
    LinkNode n;
    n.text = label;
    n.size = 10.5;
    n.weight = selected ? 700 : 500;
    n.color = selected ? t.accent : t.textDim;
    n.fill = selected ? linkTint(t.accent, 0.16) : t.surface;
    n.frame = selected ? t.accent : t.border;
    n.radius = 8;
    n.height = 30;
    n.padding = QMargins(10, 0, 10, 0);
    n.active = selected;
    n.onTap = std::move(action);
    return n;
}

LinkNode StructureUi::_toolIcon(
    const QString& icon, const QString& tooltip, bool selected, std::function<void()> action) const
{
    const Tokens& t = _env.tok;
    LinkNode n;
    // The square shows no text, so the tooltip serves as both its wording and its key. Tooltips
    // within one toolbar should therefore differ.
    n.key = QStringLiteral("tool:") + tooltip;
    n.icon = icon;
    n.iconSize = 16;
    n.iconColor = selected ? t.accent : t.textDim;
    n.fill = selected ? linkTint(t.accent, 0.16) : t.surface;
    n.frame = selected ? t.accent : t.border;
    n.radius = 7;
    n.width = 30;
    n.height = 30;
    n.centred = true;
    n.tip = tooltip;
    n.active = selected;
    n.onTap = std::move(action);
    return n;
}

// For one-shot actions such as undo or zoom, which have no selected state to show.
LinkNode StructureUi::_icon(const QString& icon, const QString& tooltip, std::function<void()> action) const
{
    return _toolIcon(icon, tooltip, false, std::move(action));
}

// Shared by the compact rows and the cards, so that a level has the same colour in both panels.
// Information, and any value outside the listed levels, ends up with the accent colour.
Argb StructureUi::_issueColor(const Tokens& t, StructureIssueLevel level)
{
    switch (level) {
    case StructureIssueLevel::error:
        return t.danger;
    case StructureIssueLevel::warning:
        return t.warn;
    case StructureIssueLevel::info:
        break;
    }
    return t.accent;
}

// The compact form for the left panel: a coloured dot and the message. The suggestion is left out
// here and appears in the right panel's card.
LinkNode StructureUi::_issueRow(const StructureIssue& issue) const
{
    LinkNode dot;
    dot.fill = _issueColor(_env.tok, issue.level);
    // A radius of half the 6 pixel side turns the filled square into a round dot.
    dot.radius = 3;
    dot.width = 6;
    dot.height = 6;
    LinkNode text = linkText(issue.message, 9.5, _env.tok.textDim, 400, 0);
    text.lineHeight = 1.35;
    text.stretch = 1;
    return linkRow({ dot, text }, 6);
}

LinkNode StructureUi::_issueCard(const StructureIssue& issue) const
{
    // Built on first use and shared by later calls. A level without an entry would give an empty
    // name, so a new level needs an entry here as well as a colour in _issueColor.
    static const QHash<StructureIssueLevel, QString> levels
        = { { StructureIssueLevel::error, QStringLiteral("错误") },
              { StructureIssueLevel::warning, QStringLiteral("警告") },
              { StructureIssueLevel::info, QStringLiteral("提示") } };
    const Tokens& t = _env.tok;
    LinkNode first
        = linkText(QStringLiteral("[") + levels.value(issue.level) + QStringLiteral("] ") + issue.message, 10,
            t.text, 400, 0);
    first.lineHeight = 1.35;
    QList<LinkNode> rows { first };
    // The suggestion line is added only when there is one, so the card doesn't keep an empty row.
    if (!issue.suggestion.isEmpty())
        rows.append(linkText(QStringLiteral("建议：") + issue.suggestion, 9, t.textMute, 400, 0));
    LinkNode card = linkColumn(rows, 4);
    card.fill = t.surfaceAlt;
    card.frame = linkTint(_issueColor(t, issue.level), 0.55);
    card.radius = 7;
    card.padding = QMargins(8, 6, 8, 6);
    return card;
}

LinkNode StructureUi::_miniSection(const QString& text) const
{
    LinkNode n = linkText(text, 9.5, _env.tok.textMute);
    n.padding = QMargins(0, 2, 0, 5);
    return n;
}

// Zero as the colour means "use the muted default", so fully transparent black can't be requested
// through this parameter.
LinkNode StructureUi::_hint(const QString& text, double size, Argb color) const
{
    LinkNode n = linkText(text, size, color ? color : _env.tok.textMute, 400, 0);
    n.lineHeight = 1.45;
    return n;
}

// ---- Sections

QList<LinkNode> StructureUi::_standardPresetSection(const StructureDoc& doc) const
{
    // The callbacks capture this reference by reference, which binds them to the controller's
    // object and not to the local name. They stay usable after the build for as long as the
    // controller lives.
    StructureCommands& s = _env.controller->structure();
    QList<LinkNode> chips;
    for (StructureTrajectoryPreset preset : presetOrder) {
        // The document stores a shape, not the preset it came from, so the preset is turned into a
        // shape just to compare the kinds; the centre passed in plays no part. Without a shape no
        // chip is selected.
        const bool selected
            = doc.shape && doc.shape->kind == StructureTrajectoryShape::fromPreset(preset, QPointF()).kind;
        chips.append(
            _chip(linkEnumShown(preset), selected, [&s, preset] { s.setStructureTrajectoryPreset(preset); }));
    }
    return { _miniSection(QStringLiteral("① 标准曲线（方程 + 夹点）")),
        linkFlow(chips, 5, QStringLiteral("presets")),
        _hint(
            QStringLiteral("标准曲线保留方程参数：中心 / 尺寸夹点、可选附着点，改尺寸时附着点不动。"), 9.5) };
}

QList<LinkNode> StructureUi::_fitSection() const
{
    // Two rows of choices, then the buttons, then the figures of the last fit if there is one.
    // Choosing a method or tolerance only calls its setter; the fit itself is requested by the
    // buttons.
    const Tokens& t = _env.tok;
    StructureCommands& s = _env.controller->structure();
    QList<LinkNode> rows { _miniSection(QStringLiteral("② 拟合曲线（无解析方程）")),
        _hint(QStringLiteral("无解析方程的轨迹先拟合，再拿拟合结果推理；自由手绘也走这里。"), 9.5) };
    QList<LinkNode> methods;
    for (StructureFitMethod m :
        { StructureFitMethod::fourier, StructureFitMethod::taylor, StructureFitMethod::polynomial })
        methods.append(
            _chip(linkEnumShown(m), s.structureFitMethod() == m, [&s, m] { s.setStructureFitMethod(m); }));
    rows.append(linkFlow(methods, 5, QStringLiteral("fitMethods")));
    QList<LinkNode> tolerances;
    for (double v : toleranceChoices) {
        // The stored tolerance is compared with a small margin instead of exactly, so a rounding
        // difference in a double can't leave the current chip unmarked. The choices lie at least
        // 0.003 apart, so no two of them can match at once.
        tolerances.append(_chip(QStringLiteral("偏差 ≤") + fixed(v * 100, 1) + QStringLiteral("%"),
            std::abs(s.structureFitTolerance() - v) < 1e-9, [&s, v] { s.setStructureFitTolerance(v); }));
    }
    rows.append(linkFlow(tolerances, 5, QStringLiteral("fitTolerances")));
    const std::optional<StructureFitResult>& fit = s.structureFitResult();
    // Both buttons call the same command; the flag is what sets applying a fit apart from merely
    // computing one.
    QList<LinkNode> buttons { _mini(QStringLiteral("拟合"), [&s] { s.runStructureFit(); }),
        _mini(QStringLiteral("应用拟合"), [&s] { s.runStructureFit(true); }) };
    if (fit)
        buttons.append(_mini(QStringLiteral("清除拟合"), [&s] { s.clearStructureFit(); }));
    rows.append(linkFlow(buttons, 6, QStringLiteral("fitButtons")));
    if (fit) {
        rows.append(_stat(
            QStringLiteral("拟合方式"), linkEnumShown(fit->method) + QStringLiteral(" · ") + fit->formula()));
        rows.append(_stat(
            QStringLiteral("偏差率"), fit->rateText() + QStringLiteral(" / 目标 ") + fit->toleranceText()));
        // The verdict is the fit's own flag, judged against the tolerance it was made with, which
        // is also the one printed above. A tolerance chosen afterwards appears in the chips, not
        // in this line.
        rows.append(fit->withinTolerance
                ? _hint(QStringLiteral("已达到目标偏差率，可用于推理。"), 9.5, t.ok)
                : _hint(QStringLiteral("未达目标偏差率，可提高阶数 / 谐波或放宽目标。"), 9.5, t.warn));
    }
    return rows;
}

// The counts are computed from the mechanism on every build, so they match the sketch or result
// that was passed in. The prefix tells the two apart, since both can be on screen at once in
// different panels.
QList<LinkNode> StructureUi::_dofWidgets(const LinkageDoc& mechanism, const QString& prefix) const
{
    const Tokens& t = _env.tok;
    const StructureDofReport r = structureDegreesOfFreedom(mechanism);
    // Zero remaining degrees of freedom is the good case and shown in the success colour; a
    // positive or a negative remainder gets the warning colour.
    LinkNode note = linkText(r.note, 9.5, r.remaining == 0 ? t.ok : t.warn, 400, 0);
    note.lineHeight = 1.4;
    return { _stat(prefix + QStringLiteral("自由度"), r.summary()),
        _stat(prefix + QStringLiteral("构件 / 低副 / 高副"),
            QString::number(r.links) + QStringLiteral(" / ") + QString::number(r.lowerPairs)
                + QStringLiteral(" / ") + QString::number(r.higherPairs)),
        _stat(QStringLiteral("驱动 / 滑块 / 凸轮 / 阻尼"),
            QString::number(r.drives) + QStringLiteral(" / ") + QString::number(r.sliders)
                + QStringLiteral(" / ") + QString::number(r.cams) + QStringLiteral(" / ")
                + QString::number(r.dampers)),
        linkText(r.formula(), 9.5, t.textMute, 400, 0), note };
}

QList<LinkNode> StructureUi::_simWidgets() const
{
    StructureCommands& s = _env.controller->structure();
    // An empty list makes the whole block vanish, because callers append the result without
    // checking it.
    if (!s.structureSimAvailable())
        return {};
    const int count = s.structureSimFrameCount();
    // The frame index starts at 0 and is shown from 1, so index 0 of 120 frames reads "1 / 120".
    // Without prepared frames the text says so, instead of showing "1 / 0".
    const QString progress = count > 0
        ? QString::number(s.structureSimFrame() + 1) + QStringLiteral(" / ") + QString::number(count)
            + QStringLiteral("（") + percent(s.structureSimProgress()) + QStringLiteral("）")
        : QStringLiteral("未准备");
    const bool running = s.structureSimRunning();
    LinkNode line = _hint(running ? QStringLiteral("画布正在按一周期动画运行。")
                                  : QStringLiteral("推理成功后运行一个完整周期，检查末端轨迹。"),
        9.5);
    line.lineHeight = 1.4;
    return { _miniSection(QStringLiteral("一周期仿真")),
        _stat(QStringLiteral("周期"), fixed(s.structureSimCycleSeconds(), 2) + QStringLiteral(" s")),
        _stat(QStringLiteral("进度"), progress),
        linkFlow({ _mini(running ? QStringLiteral("暂停仿真") : QStringLiteral("模拟运行一周期"),
                       [&s] { s.toggleStructureSimulation(); }),
                     _mini(QStringLiteral("复位"), [&s] { s.resetStructureSimulation(); }),
                     _mini(QStringLiteral("准备仿真帧"), [&s] { s.prepareStructureSimulation(); }) },
            6, QStringLiteral("simButtons")),
        line };
}

QList<LinkNode> StructureUi::_trajectoryEditorWidgets(const StructureDoc& doc) const
{
    StructureCommands& s = _env.controller->structure();
    const std::optional<int> sel = s.structureTrajSelIndex();
    // The selection is kept apart from the trajectory and may point past its end after points were
    // removed. An index out of range is treated like no selection, and the panel explains how to
    // select a point.
    if (!sel || *sel < 0 || *sel >= doc.trajectory.size()) {
        LinkNode hint
            = _hint(QStringLiteral("选「轨迹点」工具后点一个轨迹点，可拖动 / 改坐标 / 附着 / 删除。"), 10);
        hint.lineHeight = 1.4;
        return { hint };
    }
    const int i = *sel;
    const QPointF p = doc.trajectory[i];
    QList<LinkNode> rows { _stat(QStringLiteral("选中点"), QStringLiteral("#") + QString::number(i + 1)),
        _stat(QStringLiteral("坐标"),
            fixed(p.x(), 1) + QStringLiteral(", ") + fixed(p.y(), 1) + QStringLiteral(" mm")) };
    // value() yields an empty optional for a point without an entry, so this lookup needs no
    // bounds check of its own. The result decides both the extra row and which of the two attach
    // buttons is shown.
    const std::optional<QString> attached = doc.trajectoryAttach.value(i);
    if (attached)
        rows.append(_stat(QStringLiteral("附着"), *attached));
    rows.append(linkFlow(
        { _mini(QStringLiteral("编辑坐标"), _later([](const StructureUi& u) { u._editTrajectoryPoint(); })),
            _mini(QStringLiteral("插入点"), [this] { _insertTrajectoryPoint(); }),
            attached ? _mini(QStringLiteral("取消附着"), [&s, i] { s.detachStructureTrajectoryPoint(i); })
                     : _mini(QStringLiteral("附着最近铰点"), [this] { _attachNearest(); }),
            _mini(
                QStringLiteral("删除点"), [&s, i] { s.deleteStructureTrajectoryPoint(i); }, true) },
        6, QStringLiteral("trajectoryEditor")));
    return rows;
}

QList<LinkNode> StructureUi::_shapeEditorWidgets(const StructureDoc& doc) const
{
    // Freehand and fitted trajectories have no parameters to edit, so nothing is added for them.
    if (!doc.shape)
        return {};
    StructureCommands& s = _env.controller->structure();
    const StructureTrajectoryShape& shape = *doc.shape;
    QList<LinkNode> rows { _miniSection(QStringLiteral("目标轨迹参数")),
        _stat(QStringLiteral("类型"), linkEnumShown(shape.kind)),
        _stat(QStringLiteral("尺寸"), shapeSizeText(shape, true)),
        _stat(QStringLiteral("中心"),
            fixed(shape.centerX, 1) + QStringLiteral(", ") + fixed(shape.centerY, 1)
                + QStringLiteral(" mm")) };
    // Angles are shown just for the kinds whose start angle matters to the reader: an arc has a
    // start and a sweep, a sloped line a single angle. For horizontal and vertical lines the kind
    // already says it.
    if (shape.kind == StructureShapeKind::arc) {
        rows.append(_stat(QStringLiteral("圆弧角"),
            QStringLiteral("起始 ") + fixed(shape.startAngleDeg, 0) + QStringLiteral("° / 扫角 ")
                + fixed(shape.sweepDeg, 0) + QStringLiteral("°")));
    } else if (shape.kind == StructureShapeKind::line) {
        rows.append(_stat(QStringLiteral("角度"), fixed(shape.startAngleDeg, 0) + QStringLiteral("°")));
    }
    // anchorT is a fraction along the shape, so 0.25 reads "25%". The anchor's joint id is
    // optional and is read only after hasAnchor() has confirmed it.
    rows.append(_stat(QStringLiteral("附着铰点"),
        shape.hasAnchor() ? *shape.anchorJointId + QStringLiteral(" · ") + fixed(shape.anchorT * 100, 0)
                + QStringLiteral("% 处")
                          : QStringLiteral("未附着（选中轨迹点后点「附着最近铰点」）")));
    const QString word = sizeWord(shape.kind);
    // Size steps are ±10 and moves are 10 along one axis. Editing the parameters opens a dialog
    // and is therefore deferred; the nudges act at once.
    LinkNode nudges = linkFlow(
        { _mini(QStringLiteral("编辑参数"), _later([](const StructureUi& u) { u._editShapeParams(); })),
            _mini(word + QStringLiteral(" −10"), [&s] { s.nudgeStructureShapeSize(-10); }),
            _mini(word + QStringLiteral(" +10"), [&s] { s.nudgeStructureShapeSize(10); }),
            _mini(QStringLiteral("← 10"),
                [&s] {
                    s.nudgeStructureShapeCenter({ -10, 0 });
                }),
            _mini(QStringLiteral("→ 10"),
                [&s] {
                    s.nudgeStructureShapeCenter({ 10, 0 });
                }),
            _mini(QStringLiteral("↑ 10"),
                [&s] {
                    // Canvas y grows downwards, so moving up takes a negative offset.
                    s.nudgeStructureShapeCenter({ 0, -10 });
                }),
            _mini(QStringLiteral("↓ 10"),
                [&s] {
                    s.nudgeStructureShapeCenter({ 0, 10 });
                }),
            _mini(
                QStringLiteral("解除参数化"), [&s] { s.detachStructureShape(); }, true) },
        6, QStringLiteral("shapeEditor"));
    nudges.padding = QMargins(0, 4, 0, 4);
    rows.append(nudges);
    LinkNode hint = _hint(QStringLiteral("画布上拖动「中心」方块移动整条轨迹；拖动「R」夹点改尺寸；改尺寸时若"
                                         "已附着铰点，附着点保持不动。"),
        9.5);
    hint.lineHeight = 1.4;
    rows.append(hint);
    return rows;
}

// ---- Left panel

LinkNode StructureUi::_sketchToolChips() const
{
    // The chip of the current tool is marked by comparing with the command state, so a tool chosen
    // in the toolbar shows up here after the next build.
    StructureCommands& s = _env.controller->structure();
    QList<LinkNode> chips;
    for (Tool tool : sketchChipTools)
        chips.append(_chip(linkEnumShown(tool), s.structureSketchTool() == tool,
            [&s, tool] { s.setStructureSketchTool(tool); }));
    return linkFlow(chips, 5, QStringLiteral("sketchTools"));
}

LinkNode StructureUi::_presetChips() const
{
    StructureCommands& s = _env.controller->structure();
    QList<LinkNode> chips;
    for (const StructureMechanismPreset& preset : structureMechanismPresets())
        chips.append(_chip(preset.label, false, [&s, preset] { s.useStructureMechanismPreset(preset); }));
    return linkFlow(chips, 5, QStringLiteral("mechanismPresets"));
}

LinkNode StructureUi::_fixToggle(const QString& id) const
{
    StructureCommands& s = _env.controller->structure();
    // The id may name a point that is no longer in the draft. The lookup then gives null, the
    // button reads as for a loose point, and tapping it does nothing.
    const LinkPoint* point = s.structureDoc().draft->pointById(id);
    const bool anchored = point && point->anchor;
    // The state is captured when the button is built, so the tap asks for the opposite of what its
    // caption was made from.
    return _mini(anchored ? QStringLiteral("解锁固定点") : QStringLiteral("固定到机架"),
        [&s, id, anchored, exists = point != nullptr] {
            if (exists)
                s.setStructureDraftPointFixed(id, !anchored);
        });
}

// Both modes share the tail of this row and differ in how it begins: refine offers reading the
// linkage trajectory here, while the free mode has a wide button for that elsewhere.
LinkNode StructureUi::_trajectoryButtons(bool refine) const
{
    StructureCommands& s = _env.controller->structure();
    QList<LinkNode> buttons;
    if (refine) {
        buttons = { _mini(QStringLiteral("画目标轨迹"), [&s] { s.setStructureSketchTool(Tool::pen); }),
            _mini(QStringLiteral("轨迹点"), [&s] { s.setStructureSketchTool(Tool::trajectoryEdit); }),
            _mini(QStringLiteral("读取机构轨迹"), [&s] { s.useLinkageTrajectory(); }) };
    } else {
        buttons = { _mini(QStringLiteral("手绘轨迹"),
                        [&s] {
                            // Free mode can also be fed by a mechanism sketch, so drawing selects
                            // trajectory input along with the pen. Refine has no such switch, and
                            // its button sets the tool alone.
                            s.setStructureInputMode(StructureInputMode::trajectory);
                            s.setStructureSketchTool(Tool::pen);
                        }),
            _mini(QStringLiteral("轨迹点"), [&s] { s.setStructureSketchTool(Tool::trajectoryEdit); }) };
    }
    buttons.append(_mini(QStringLiteral("多项式平滑"), [&s] { s.smoothStructureTrajectory(); }));
    buttons.append(
        _mini(QStringLiteral("傅里叶展开"), _later([](const StructureUi& u) { u._runFourier(); })));
    // Switching the curve off is offered only while it is on; the expansion button beside it stays
    // available for running it again.
    if (s.structureFourierOn())
        buttons.append(_mini(QStringLiteral("关闭傅里叶"), [&s] { s.toggleStructureFourier(false); }));
    buttons.append(_mini(QStringLiteral("撤销"), [&s] { s.undoStructureEdit(); }));
    buttons.append(_mini(QStringLiteral("重做"), [&s] { s.redoStructureEdit(); }));
    // Read once for both caption and action, so the tap sets the opposite of the state being
    // shown.
    const bool grid = s.structureSnapGrid();
    buttons.append(_mini(grid ? QStringLiteral("网格吸附：开") : QStringLiteral("网格吸附：关"),
        [&s, grid] { s.setStructureSnapGrid(!grid); }));
    buttons.append(_mini(
        QStringLiteral("清空轨迹"), [&s] { s.clearStructureTrajectory(); }, true));
    return linkFlow(buttons, 6, QStringLiteral("trajectoryButtons"));
}

// Assembles the panel from top to bottom: the mode switch, then one of two quite different middle
// parts, then results and issues common to both modes. The order of the appends is the order on
// screen.
LinkNode StructureUi::buildLeftPanel() const
{
    const Tokens& t = _env.tok;
    AppController& c = *_env.controller;
    StructureCommands& s = c.structure();
    const StructureDoc& doc = s.structureDoc();
    // The draft is dereferenced without a check, as is the mechanism further down, so the document
    // has to hold both even when they are empty.
    const LinkageDoc& sketch = *doc.draft;
    const bool refine = doc.reasonMode == Mode::refine;
    // A reference into the live state, fine for reading during the build. Callbacks that need the
    // id take a copy, since the selection may have changed by the time they run.
    const std::optional<QString>& sel = s.structureDraftSelId();
    const bool configured = AiConfig::instance().configured();
    QList<LinkNode> col;

    col.append(_section(QStringLiteral("工作模式")));
    col.append(linkRow(
        { _modeChip(QStringLiteral("机构轨迹推理"), refine, [&s] { s.setStructureReasonMode(Mode::refine); }),
            _modeChip(QStringLiteral("自由推理"), !refine, [&s] { s.setStructureReasonMode(Mode::free); }) },
        6, QStringLiteral("reasonModes")));

    if (!refine) {
        // Free mode splits once more: with a mechanism sketch the target is generated from it,
        // otherwise the trajectory is given directly by curve, fit, drawing or the linkage.
        const bool mechanismInput = doc.inputMode == StructureInputMode::mechanism;
        col.append(_section(QStringLiteral("输入方式")));
        col.append(linkRow({ _modeChip(QStringLiteral("目标轨迹"), !mechanismInput,
                                 [&s] { s.setStructureInputMode(StructureInputMode::trajectory); }),
                               _modeChip(QStringLiteral("机构草图"), mechanismInput,
                                   [&s] { s.setStructureInputMode(StructureInputMode::mechanism); }) },
            6, QStringLiteral("inputModes")));
        if (mechanismInput) {
            col.append(_hint(
                QStringLiteral("先画一个机构草图，再由它生成目标轨迹；也可以载入机构仿真或机构预设。")));
            col.append(_miniSection(QStringLiteral("机构预设")));
            col.append(_presetChips());
            col.append(_miniSection(QStringLiteral("草图工具")));
            col.append(_sketchToolChips());
            // Degrees of freedom say little about loose points, so the figures wait until there is
            // at least one bar.
            if (!sketch.bars.isEmpty())
                col.append(_dofWidgets(sketch, QStringLiteral("草图")));
            if (sel) {
                col.append(_stat(QStringLiteral("选中铰点"), *sel));
                col.append(linkFlow({ _fixToggle(*sel),
                                        _mini(QStringLiteral("吸附到轨迹线"),
                                            [&s] { s.snapStructureDraftSelectionToTrajectory(); }) },
                    6, QStringLiteral("selectedJoint")));
            }
            const bool bars = !sketch.bars.isEmpty();
            col.append(
                _button(QStringLiteral("载入机构仿真的机构"), [&s] { s.loadLinkageMechanismToStructure(); }));
            // Without bars the button gets an empty function in place of an action. The lambda is
            // wrapped explicitly because a lambda and nullptr have no common type for the
            // conditional.
            col.append(_button(QStringLiteral("由机构生成目标轨迹"),
                bars ? std::function<void()>([&s] { s.generateStructureTrajectoryFromDraft(); }) : nullptr));
            col.append(_button(QStringLiteral("发送到机构仿真"),
                bars ? std::function<void()>([&s] { s.sendStructureDraftToLinkage(); }) : nullptr));
            col.append(linkFlow(
                { _mini(
                      QStringLiteral("删除选中铰点"), [&s] { s.deleteStructureDraftSelection(); }, true),
                    _mini(
                        QStringLiteral("清空草图"), [&s] { s.clearStructureDraft(); }, true) },
                6, QStringLiteral("sketchDanger")));
            // The shape block is also shown for mechanism input, so parameters of an existing
            // standard curve stay editable while sketching.
            col.append(_shapeEditorWidgets(doc));
        } else {
            col.append(_hint(QStringLiteral(
                "给一条目标轨迹，AI 反推一个能实现它的机构。可手绘、读取机构仿真轨迹或选预设。")));
            col.append(_standardPresetSection(doc));
            col.append(_fitSection());
            col.append(_miniSection(QStringLiteral("③ 自由手绘")));
            col.append(_trajectoryButtons(false));
            col.append(_button(QStringLiteral("读取机构仿真轨迹"), [&s] { s.useLinkageTrajectory(); }));
            // These ids come from the project's linkage, not from this module's sketch. The chips
            // let the user pick which traced point to read, and the one currently used as the
            // source is marked.
            const QStringList traced = structureTracePointIds(*c.project().linkage);
            if (!traced.isEmpty()) {
                QList<LinkNode> chips;
                for (const QString& id : traced) {
                    const bool current = doc.sourcePointId == id;
                    chips.append(_chip(current ? id + QStringLiteral(" · 当前") : id, current,
                        [&s, id] { s.useLinkageTrajectory(id); }));
                }
                col.append(linkFlow(chips, 5, QStringLiteral("tracedPoints")));
            }
            col.append(_shapeEditorWidgets(doc));
            col.append(_trajectoryEditorWidgets(doc));
        }
        col.append(_section(QStringLiteral("AI 反推")));
        // A missing configuration produces a note while the button below stays active; tapping it
        // leads to the configuration hint that _runAi shows.
        if (!configured) {
            LinkNode note = linkText(QStringLiteral("未配置 DeepSeek API：AI 反推暂不可用。可在 软件设置 → "
                                                    "AI 模型 填写；本地初稿 / 手绘仍可用。"),
                10, t.warn, 400, 0);
            note.fill = linkTint(t.warn, 0.12);
            note.frame = linkTint(t.warn, 0.5);
            note.radius = 7;
            note.padding = QMargins(8, 6, 8, 6);
            note.lineHeight = 1.4;
            note.stretch = 1;
            // In a row the box takes the panel's width and wraps inside it.
            col.append(linkRow({ note }, 0, QStringLiteral("aiNote")));
        }
        col.append(
            _button(QStringLiteral("AI 反推…"), _later([](const StructureUi& u) { u._runAi(); }), true));
        // The local draft needs no model, so it stands next to the AI button as the way forward
        // without a configured service.
        col.append(linkFlow({ _mini(QStringLiteral("本地初稿"), [&s] { s.inferStructureLocal(); }),
                                _mini(
                                    QStringLiteral("清空全部"), [&s] { s.clearStructure(); }, true) },
            6, QStringLiteral("freeActions")));
    } else {
        // The refine branch is numbered in working order: a mechanism with its end point, then the
        // target trajectory, then solving. The solver's checks in _runRefineAi follow the same
        // order.
        col.append(_section(QStringLiteral("① 机构")));
        col.append(_hint(QStringLiteral(
            "给出一个机构和末端点，再画一条末端目标轨迹；AI 调整杆长 / 位置，本地重新仿真。无解时会提示。")));
        col.append(_miniSection(QStringLiteral("机构来源")));
        col.append(_presetChips());
        col.append(
            _button(QStringLiteral("载入机构仿真的机构"), [&s] { s.loadLinkageMechanismToStructure(); }));
        col.append(_miniSection(QStringLiteral("草图工具")));
        col.append(_sketchToolChips());
        if (sel) {
            // Copied out of the optional, because the callback runs after the build and must keep
            // the joint this caption names.
            const QString id = *sel;
            col.append(_button(QStringLiteral("把 ") + id + QStringLiteral(" 设为末端点"),
                [&s, id] { s.markStructureDraftTrace(id); }));
        }
        // The end point shown is the one explicitly marked. When it is unset, the AI run picks a
        // movable joint itself, which this row doesn't show.
        col.append(
            _stat(QStringLiteral("末端点"), s.structureEndEffectorId().value_or(QStringLiteral("未指定"))));
        col.append(_stat(QStringLiteral("机构杆件 / 铰点"), barsPoints(sketch)));
        if (!sketch.bars.isEmpty())
            col.append(_dofWidgets(sketch, QStringLiteral("草图")));
        if (sel) {
            const QString id = *sel;
            col.append(_stat(QStringLiteral("选中铰点"), id));
            col.append(linkFlow(
                { _fixToggle(id),
                    _mini(QStringLiteral("吸附到轨迹线"),
                        [&s] { s.snapStructureDraftSelectionToTrajectory(); }),
                    _mini(QStringLiteral("设为末端点"), [&s, id] { s.markStructureDraftTrace(id); }) },
                6, QStringLiteral("selectedJoint")));
        }
        col.append(_section(QStringLiteral("② 末端目标轨迹")));
        col.append(_standardPresetSection(doc));
        col.append(_fitSection());
        col.append(_trajectoryButtons(true));
        col.append(_shapeEditorWidgets(doc));
        col.append(_trajectoryEditorWidgets(doc));
        col.append(_section(QStringLiteral("③ 求解")));
        // Only the text depends on the configuration. Brute-force search and scoring run without a
        // model, which is why the warning points to them.
        col.append(configured
                ? linkText(QStringLiteral("当前模型：") + AiConfig::instance().summary()
                        + QStringLiteral("（在软件设置修改）"),
                    10, t.textMute, 400, 0)
                : linkText(QStringLiteral("未配置 DeepSeek API：AI 轨迹推理不可用；可用「穷举求解」。"), 10,
                    t.warn, 400, 0));
        col.append(_button(
            QStringLiteral("AI 机构轨迹推理"), _later([](const StructureUi& u) { u._runRefineAi(); }), true));
        // The three solving buttons are deferred because their paths can open dialogs: progress
        // and result for the AI, and the unsolvable or process dialogs for the other two.
        col.append(
            _button(QStringLiteral("穷举求解"), _later([](const StructureUi& u) { u._runBruteForce(); })));
        col.append(_button(
            QStringLiteral("评分当前机构"), _later([](const StructureUi& u) { u._runRefineScore(); })));
        col.append(linkFlow(
            { _mini(QStringLiteral("发送到机构仿真"), [&s] { s.sendStructureDraftToLinkage(); }),
                _mini(
                    QStringLiteral("删除选中铰点"), [&s] { s.deleteStructureDraftSelection(); }, true),
                _mini(
                    QStringLiteral("清空草图"), [&s] { s.clearStructureDraft(); }, true) },
            6, QStringLiteral("refineActions")));
        // In the left panel the simulation belongs to refine mode; the right panel adds the same
        // block below a result in either mode.
        col.append(_simWidgets());
    }

    col.append(_section(QStringLiteral("结果")));
    col.append(
        _stat(QStringLiteral("模式"), refine ? QStringLiteral("机构轨迹推理") : QStringLiteral("自由推理")));
    // From here on the content is common to both modes and reads the document's result, so it can
    // describe a mechanism that was produced before the mode was switched.
    col.append(_stat(QStringLiteral("模板"), structureTemplateLabel(doc.templateId)));
    col.append(_stat(QStringLiteral("目标轨迹点"), QString::number(doc.trajectory.size())));
    col.append(_stat(QStringLiteral("机构杆件 / 铰点"), barsPoints(*doc.mechanism)));
    col.append(_stat(QStringLiteral("草图杆件 / 铰点"), barsPoints(sketch)));
    col.append(_stat(QStringLiteral("RMS / 最大误差"),
        fixed(doc.rmsError, 2) + QStringLiteral(" / ") + fixed(doc.maxError, 2) + QStringLiteral(" mm")));
    col.append(_stat(QStringLiteral("置信度"), percent(doc.confidence)));
    if (!doc.aiModel.isEmpty())
        col.append(_stat(QStringLiteral("模型"), doc.aiModel));
    // Either a result with bars or a sketch with a single point is enough to enable the two export
    // buttons. With neither, they get no action.
    const bool output = !doc.mechanism->bars.isEmpty() || !sketch.points.isEmpty();
    col.append(_button(QStringLiteral("应用到机构仿真"),
        output ? std::function<void()>([&s] { s.applyStructureToLinkage(); }) : nullptr));
    col.append(_button(QStringLiteral("插入到架构图"),
        output ? std::function<void()>([&s] { s.insertStructureIntoArchitecture(); }) : nullptr, true));

    col.append(_section(QStringLiteral("问题")));
    if (doc.issues.isEmpty())
        col.append(linkText(QStringLiteral("暂无问题。"), 10, t.textMute));
    for (const StructureIssue& issue : doc.issues)
        col.append(_issueRow(issue));
    LinkNode root = linkColumn(col, 6, QStringLiteral("structureLeft"));
    root.padding = QMargins(12, 4, 12, 16);
    return root;
}

// ---- Right panel

QList<LinkNode> StructureUi::_resultSummary() const
{
    // With no bars in the result there is nothing to summarise, so the method returns the hint
    // alone and leaves out the export and simulation buttons. Otherwise it gives the headline
    // figures, the counts, the actions and the degrees of freedom.
    const Tokens& t = _env.tok;
    StructureCommands& s = _env.controller->structure();
    const StructureDoc& doc = s.structureDoc();
    const LinkageDoc& m = *doc.mechanism;
    if (m.bars.isEmpty()) {
        LinkNode none = _hint(QStringLiteral(
            "还没有结果。自由推理可点「AI 反推…」；机构轨迹推理可点「AI 机构轨迹推理」或「穷举求解」。"));
        none.lineHeight = 1.5;
        return { none };
    }
    QList<LinkNode> head { linkText(structureTemplateLabel(doc.templateId), 12, t.text, 700),
        linkText(QStringLiteral("置信度 ") + percent(doc.confidence) + QStringLiteral(" · RMS ")
                + fixed(doc.rmsError, 2) + QStringLiteral(" mm · 最大 ") + fixed(doc.maxError, 2)
                + QStringLiteral(" mm"),
            10, t.textDim, 400, 0) };
    if (!doc.aiReason.isEmpty()) {
        LinkNode reason = linkText(doc.aiReason, 10, t.textSub, 400, 0);
        reason.lineHeight = 1.45;
        head.append(reason);
    }
    // Sliders are points of a special kind and are counted within the points as well: five points
    // with one slider among them read "5 / 1". Several traced points are listed together,
    // separated by commas.
    int sliders = 0;
    QStringList traced;
    for (const LinkPoint& p : m.points) {
        sliders += p.kind == LinkPointKind::slider ? 1 : 0;
        if (p.trace)
            traced.append(p.id);
    }
    QList<LinkNode> rows { _card(head),
        _card({ _stat(QStringLiteral("杆件"), QString::number(m.bars.size())),
            _stat(QStringLiteral("铰点 / 滑块"),
                QString::number(m.points.size()) + QStringLiteral(" / ") + QString::number(sliders)),
            _stat(QStringLiteral("驱动"), QString::number(m.motors.size())),
            _stat(QStringLiteral("约束 / 尺寸"),
                QString::number(m.constraints.size()) + QStringLiteral(" / ")
                    + QString::number(m.dimensions.size())),
            _stat(QStringLiteral("末端点"),
                traced.isEmpty() ? QStringLiteral("—") : traced.join(QStringLiteral(", "))) }),
        linkFlow({ _mini(QStringLiteral("应用到机构仿真"), [&s] { s.applyStructureToLinkage(); }),
                     _mini(QStringLiteral("插入到架构图"), [&s] { s.insertStructureIntoArchitecture(); }) },
            6, QStringLiteral("resultButtons")),
        _card(_dofWidgets(m, QStringLiteral("结果"))) };
    rows.append(_simWidgets());
    return rows;
}

// The read-mostly counterpart of the left panel. It draws on the same document and commands, so
// both panels agree as long as they are rebuilt on the same notification.
LinkNode StructureUi::buildRightPanel() const
{
    const Tokens& t = _env.tok;
    StructureCommands& s = _env.controller->structure();
    const StructureDoc& doc = s.structureDoc();
    const bool refine = doc.reasonMode == Mode::refine;
    QList<LinkNode> col;
    col.append(_section(QStringLiteral("反推结果")));
    LinkNode intro = linkText(refine ? QStringLiteral("机构轨迹推理：机构 + 末端轨迹 → 杆长调整 + 仿真结果。")
                                     : QStringLiteral("自由推理：目标轨迹 → 机构。"),
        10, t.textMute, 400, 0);
    intro.lineHeight = 1.4;
    col.append(intro);
    col.append(_resultSummary());

    col.append(_section(QStringLiteral("轨迹分类 / 拟合")));
    const std::optional<StructureFitResult>& fit = s.structureFitResult();
    // A parametric shape outranks a fit, so a curve with a shape counts as standard even when a
    // fit exists. Freehand is what remains, which includes having no trajectory yet.
    const StructureTrajectoryCategory category = doc.shape ? StructureTrajectoryCategory::standard
        : fit                                              ? StructureTrajectoryCategory::fitted
                                                           : StructureTrajectoryCategory::freehand;
    // Method and target are the current settings, whereas the rows added below describe the last
    // fit. The two can differ after a setting was changed without fitting again.
    QList<LinkNode> fitRows { _stat(QStringLiteral("当前分类"), linkEnumShown(category)),
        _stat(QStringLiteral("拟合方式"), linkEnumShown(s.structureFitMethod())),
        _stat(
            QStringLiteral("偏差率目标"), fixed(s.structureFitTolerance() * 100, 2) + QStringLiteral("%")) };
    if (fit) {
        fitRows.append(_stat(QStringLiteral("拟合偏差"), fit->rateText()));
        fitRows.append(_stat(QStringLiteral("拟合误差"),
            QStringLiteral("最大 ") + fixed(fit->maxError, 3) + QStringLiteral(" / RMS ")
                + fixed(fit->rmsError, 3) + QStringLiteral(" mm")));
        fitRows.append(_stat(QStringLiteral("拟合参数"), fit->formula()));
    }
    col.append(_card(fitRows));

    if (const std::optional<StructureFourierFit>& f = s.structureFourier()) {
        col.append(_section(QStringLiteral("傅里叶级数")));
        // The callback carries its own copy of the fit, so the dialog shows the coefficients this
        // card was built with. A limit returned from the dialog starts a new expansion right away.
        QList<LinkNode> buttons { _mini(QStringLiteral("查看系数"), _later([fit = *f](const StructureUi& u) {
                                     if (const std::optional<int> retry
                                         = showStructureFourierDialog(u._env.context, fit))
                                         u._runFourier(*retry);
                                 })),
            _mini(QStringLiteral("隐藏曲线"), [&s] { s.toggleStructureFourier(false); }) };
        if (!f->withinTarget)
            buttons.append(
                _mini(QStringLiteral("提高谐波"), _later([](const StructureUi& u) { u._runFourier(); })));
        col.append(_card({ _stat(QStringLiteral("谐波数 N"), QString::number(f->harmonics)),
            _stat(QStringLiteral("偏差率"),
                f->rateText() + (f->withinTarget ? QStringLiteral(" ≤0.5%") : QStringLiteral(" 未达标"))),
            _stat(QStringLiteral("最大 / RMS"),
                fixed(f->maxError, 3) + QStringLiteral(" / ") + fixed(f->rmsError, 3)
                    + QStringLiteral(" mm")),
            _stat(QStringLiteral("轨迹跨度"), fixed(f->span, 1) + QStringLiteral(" mm")),
            linkFlow(buttons, 6, QStringLiteral("fourierButtons")) }));
    }

    col.append(_section(QStringLiteral("AI 思考")));
    const QString note = s.structureProposalNote();
    // Trimming is used just to decide whether there is anything to show. The text and its
    // character count use the note as it is, surrounding blanks included.
    if (!note.trimmed().isEmpty()) {
        LinkNode title = linkText(QStringLiteral("思考内容"), 11, t.text, 700);
        // The title takes the spare width and moves the count to the right edge.
        title.stretch = 1;
        LinkNode count = linkText(QString::number(note.size()) + QStringLiteral(" 字"), 9.5, t.textMute);
        // The note in a box of its own, 180 high on the deep background; it scrolls, and its text
        // can be selected and copied.
        LinkNode body = linkText(note, 10, t.textSub, 400, 0);
        body.kind = LinkNode::Kind::textBox;
        body.lineHeight = 1.45;
        body.key = QStringLiteral("structureThinking");
        body.fill = t.canvasBg;
        body.frame = t.border;
        body.radius = 7;
        body.padding = QMargins(8, 8, 8, 8);
        body.height = 180;
        body.stretch = 1;
        col.append(_card({ linkRow({ title, count }), linkRow({ body }, 0, QStringLiteral("thinkingBox")) }));
    } else {
        col.append(_hint(QStringLiteral("调用 AI 后，这里显示模型返回的思考内容（reasoning_content）。")));
    }

    if (doc.shape) {
        const StructureTrajectoryShape& shape = *doc.shape;
        col.append(_section(QStringLiteral("目标轨迹参数")));
        QList<LinkNode> rows { _stat(QStringLiteral("类型"), linkEnumShown(shape.kind)),
            _stat(QStringLiteral("尺寸"), shapeSizeText(shape, false)),
            _stat(QStringLiteral("中心"),
                fixed(shape.centerX, 1) + QStringLiteral(", ") + fixed(shape.centerY, 1)
                    + QStringLiteral(" mm")) };
        // The anchor index starts at 0 and is shown from 1, so index 4 reads as point 5.
        if (shape.hasAnchor())
            rows.append(_stat(QStringLiteral("附着"),
                *shape.anchorJointId + QStringLiteral(" · ")
                    + QString::number(s.structureShapeAnchorIndex().value_or(0) + 1)
                    + QStringLiteral(" 点")));
        col.append(_card(rows));
    }

    col.append(_section(QStringLiteral("机构草图")));
    const LinkageDoc& sketch = *doc.draft;
    if (!sketch.points.isEmpty()) {
        // Counts the anchored points, which are the ones belonging to the frame.
        int frame = 0;
        for (const LinkPoint& p : sketch.points)
            frame += p.anchor ? 1 : 0;
        QList<LinkNode> rows { _stat(QStringLiteral("杆件 / 铰点"), barsPoints(sketch)),
            _stat(QStringLiteral("机架"), QString::number(frame)),
            _stat(QStringLiteral("驱动"), QString::number(sketch.motors.size())),
            _stat(QStringLiteral("末端点"), s.structureEndEffectorId().value_or(QStringLiteral("未指定"))) };
        if (s.structureDraftSelId())
            rows.append(_stat(QStringLiteral("选中铰点"), *s.structureDraftSelId()));
        // Selection rows appear only when something is selected. The trajectory index is raised by
        // one here too, so the number matches the one in the trajectory editor.
        if (s.structureTrajSelIndex())
            rows.append(_stat(QStringLiteral("选中轨迹点"),
                QStringLiteral("#") + QString::number(*s.structureTrajSelIndex() + 1)));
        col.append(_card(rows));
        QList<LinkNode> buttons { _mini(QStringLiteral("生成目标轨迹"),
                                      [&s] { s.generateStructureTrajectoryFromDraft(); }),
            _mini(QStringLiteral("发送到机构仿真"), [&s] { s.sendStructureDraftToLinkage(); }) };
        // The optional is taken by value and its id moved into the callback's own capture, so a
        // later change of selection doesn't alter which joint is marked.
        if (const std::optional<QString> id = s.structureDraftSelId())
            buttons.append(
                _mini(QStringLiteral("设为末端点"), [&s, id = *id] { s.markStructureDraftTrace(id); }));
        col.append(linkFlow(buttons, 6, QStringLiteral("sketchButtons")));
    } else {
        col.append(_hint(QStringLiteral("机构草图为空。机构轨迹推理模式需要先载入 / 画一个机构。")));
    }

    col.append(_section(QStringLiteral("问题清单")));
    if (doc.issues.isEmpty())
        col.append(linkText(QStringLiteral("暂无问题。"), 10, t.textMute));
    // The same issues as in the left panel, here with their level spelled out and the suggestion
    // where there is one.
    for (const StructureIssue& issue : doc.issues)
        col.append(_issueCard(issue));

    col.append(_section(QStringLiteral("提示")));
    col.append(_hint(
        refine ? QStringLiteral(
            "机构轨迹推理会保持拓扑，只调整杆长 / 位置；若此轨迹无解，可继续用穷举法搜索，或更换机构类型。")
               : QStringLiteral("自由推理只根据轨迹反推机构；结果可在机构仿真里继续微调，再回结构推理修正。"),
        10));
    LinkNode root = linkColumn(col, 6, QStringLiteral("structureRight"));
    root.padding = QMargins(12, 4, 12, 16);
    return root;
}

// ---- Toolbar and status bar

LinkNode StructureUi::buildToolbarCenter() const
{
    // The row is put together in sequence: modes, undo and redo, tools, then the solving and
    // export actions. What appears depends on the mode and on whether a simulation is available,
    // so the group's width changes between builds.
    StructureCommands& s = _env.controller->structure();
    const StructureDoc& doc = s.structureDoc();
    const bool refine = doc.reasonMode == Mode::refine;
    // An empty node of a given width. The row itself has no spacing, which allows narrow gaps
    // within a group and wider ones between groups.
    const auto gap = [](int width) {
        LinkNode n;
        n.width = width;
        n.height = 1;
        return n;
    };
    QList<LinkNode> row {
        _toolbarMode(QStringLiteral("机构轨迹"), refine, [&s] { s.setStructureReasonMode(Mode::refine); }),
        gap(4),
        _toolbarMode(QStringLiteral("自由推理"), !refine, [&s] { s.setStructureReasonMode(Mode::free); }),
        gap(8),
        _icon(QStringLiteral("undo"), QStringLiteral("撤销结构编辑"), [&s] { s.undoStructureEdit(); }),
        gap(4),
        _icon(QStringLiteral("redo"), QStringLiteral("重做结构编辑"), [&s] { s.redoStructureEdit(); }), gap(8)
    };
    // One entry per tool square; the flag marks the tools that draw or mark the mechanism and are
    // hidden in free mode.
    struct ToolSquare {
        QString tip;
        Tool tool;
        QString icon;
        bool refineOnly;
    };
    const ToolSquare tools[] = {
        { QStringLiteral("选择"), Tool::select, QStringLiteral("highlight_alt"), false },
        { QStringLiteral("手绘 / 画轨迹"), Tool::pen, QStringLiteral("gesture"), false },
        { QStringLiteral("编辑轨迹点"), Tool::trajectoryEdit, QStringLiteral("scatter_plot"), false },
        { QStringLiteral("铰点"), Tool::joint, QStringLiteral("radio_button_unchecked"), true },
        { QStringLiteral("固定点"), Tool::fixed, QStringLiteral("push_pin"), true },
        { QStringLiteral("机架点"), Tool::frame, QStringLiteral("anchor"), true },
        { QStringLiteral("杆件"), Tool::bar, QStringLiteral("straighten"), true },
        { QStringLiteral("设为末端"), Tool::trace, QStringLiteral("timeline"), true },
    };
    for (const ToolSquare& sq : tools) {
        // Free mode keeps the first three squares of the eight. Its mechanism sketch tools are
        // reached through the chips in the left panel instead.
        if (sq.refineOnly && !refine)
            continue;
        // Copied because the array is local to this call and the tap comes later.
        const Tool tool = sq.tool;
        row.append(_toolIcon(sq.icon, sq.tip, s.structureSketchTool() == tool,
            [&s, tool] { s.setStructureSketchTool(tool); }));
        row.append(gap(4));
    }
    // The last tool has already added a gap of 4, so 6 more make the 10 that separate the groups.
    row.append(gap(10 - 4));
    row.append(refine ? _toolButton(QStringLiteral("auto_awesome"), QStringLiteral("AI 轨迹推理"),
                   _later([](const StructureUi& u) { u._runRefineAi(); }))
                      : _toolButton(QStringLiteral("auto_awesome"), QStringLiteral("AI 反推"),
                          _later([](const StructureUi& u) { u._runAi(); })));
    if (refine) {
        row.append(gap(6));
        row.append(_toolButton(QStringLiteral("travel_explore"), QStringLiteral("穷举"),
            _later([](const StructureUi& u) { u._runBruteForce(); })));
    }
    if (s.structureSimAvailable()) {
        row.append(gap(6));
        // The icon shows what the tap will do, pause or play, while the caption stays fixed.
        row.append(
            _toolButton(s.structureSimRunning() ? QStringLiteral("pause") : QStringLiteral("play_arrow"),
                QStringLiteral("一周期仿真"), [&s] { s.toggleStructureSimulation(); }));
    }
    row.append(gap(6));
    row.append(_toolButton(QStringLiteral("account_tree"), QStringLiteral("插入架构图"),
        [&s] { s.insertStructureIntoArchitecture(); }));
    return linkRow(row, 0, QStringLiteral("structureToolbarCenter"));
}

LinkNode StructureUi::buildToolbarRight() const
{
    StructureCommands& s = _env.controller->structure();
    const QPointF centre = _center();
    // The two zoom factors nearly cancel out: 0.85 × 1.18 is 1.003, so zooming out and in again
    // comes back to almost the same scale. Both keep the centre of the view as the fixed point.
    return linkRow({ _icon(QStringLiteral("remove"), QStringLiteral("缩小"),
                         [&s, centre] { s.structureZoomAt(centre, 0.85); }),
                       _icon(QStringLiteral("add"), QStringLiteral("放大"),
                           [&s, centre] { s.structureZoomAt(centre, 1.18); }),
                       _icon(QStringLiteral("fit_screen"), QStringLiteral("适配视图"),
                           [&s] { s.structureFitFromViewport(); }) },
        4, QStringLiteral("structureToolbarRight"));
}

// Before the canvas has reported a size, the middle of an 800 × 600 view stands in, so zooming has
// a usable point. A view of 1000 × 700 gives (500, 350).
QPointF StructureUi::_center() const
{
    const QSizeF size = _env.controller->structure().structureViewportSize();
    if (size.width() <= 0 || size.height() <= 0)
        return { 400, 300 };
    return { size.width() / 2, size.height() / 2 };
}

// The texts are returned in display order. There are ten of them, or eleven while a Fourier curve
// is on and has a fit, so the status bar has to cope with a changing count.
QStringList StructureUi::statusTexts() const
{
    const AppController& c = *_env.controller;
    const StructureCommands& s = c.structure();
    const StructureDoc& doc = s.structureDoc();
    QStringList items { QStringLiteral("结构推理"),
        doc.reasonMode == Mode::refine ? QStringLiteral("机构轨迹推理") : QStringLiteral("自由推理"),
        linkEnumShown(s.structureSketchTool()),
        QStringLiteral("轨迹 ") + QString::number(doc.trajectory.size()),
        QStringLiteral("草图 ") + QString::number(doc.draft->bars.size()) + QStringLiteral(" 杆"),
        QStringLiteral("结果 ") + QString::number(doc.mechanism->bars.size()) + QStringLiteral(" 杆"),
        QStringLiteral("误差 ") + fixed(doc.rmsError, 2) + QStringLiteral(" mm") };
    // Both conditions are needed: the curve can be switched on without a fit being available, and
    // the values below are read from that fit.
    if (s.structureFourierOn() && s.structureFourier())
        items.append(QStringLiteral("傅里叶 N=") + QString::number(s.structureFourier()->harmonics) + u' '
            + s.structureFourier()->rateText());
    items.append(QStringLiteral("缩放 ") + fixed(doc.zoom * 100, 0) + QStringLiteral("%"));
    const AiConfig& ai = AiConfig::instance();
    items.append(ai.configured() ? ai.summary() : QStringLiteral("AI 未配置"));
    // Stays last, because the status bar draws the final item in the secondary colour.
    items.append(c.status());
    return items;
}

// ---- Actions

std::optional<QString> StructureUi::_firstMovablePoint(const LinkageDoc& sketch)
{
    // Takes the first point in document order that isn't anchored. An empty sketch, or one with
    // anchored points alone, gives nothing, and the caller has to report that.
    for (const LinkPoint& p : sketch.points)
        if (!p.anchor)
            return p.id;
    return std::nullopt;
}

// The free-mode AI run: check the requirements, fit if needed, ask in the dialog, then apply. A
// failed check ends it with a hint or a status message and leaves the document as it was.
void StructureUi::_runAi() const
{
    AppController& c = *_env.controller;
    StructureCommands& s = c.structure();
    if (!AiConfig::instance().configured()) {
        showAiConfigHint(_env.context);
        return;
    }
    // Fewer than three points are refused here; two points describe no more than a straight piece.
    if (s.structureReasoningTrajectory().size() < 3) {
        c.setStatus(QStringLiteral("先在画布上手绘一段轨迹，或从机构仿真读取示踪轨迹"));
        return;
    }
    // A standard curve already has an equation. Other trajectories are fitted first, and the
    // reasoning trajectory is then read again for the dialog so that it can reflect the fit.
    if (!s.structureDoc().shape)
        s.runStructureFit();
    // Cancelling the dialog gives no proposal, and nothing is applied.
    if (const std::optional<StructureAiProposal> proposal
        = showStructureAiDialog(_env.context, s.structureReasoningTrajectory()))
        s.applyStructureProposal(*proposal);
}

// Adjusts an existing mechanism to the target, so it requires more than _runAi: bars in the
// sketch, at least two trajectory points and a joint that can serve as the end. The checks run in
// that order, and the first one to fail decides the message.
void StructureUi::_runRefineAi() const
{
    AppController& c = *_env.controller;
    StructureCommands& s = c.structure();
    if (!AiConfig::instance().configured()) {
        showAiConfigHint(_env.context);
        return;
    }
    const StructureDoc& doc = s.structureDoc();
    // Held in a pointer of its own, so that the end point search and the dialog use the same draft
    // as the check that follows.
    const LinkageDocPtr sketch = doc.draft;
    if (sketch->bars.isEmpty()) {
        c.setStatus(QStringLiteral("机构轨迹推理需要先画机构，或从机构仿真载入"));
        return;
    }
    if (doc.trajectory.size() < 2) {
        c.setStatus(QStringLiteral("请先给出末端目标轨迹"));
        return;
    }
    // A marked end point wins; otherwise the first movable joint is used for this run without
    // being marked in the draft. If every point is anchored, the run stops.
    std::optional<QString> end = s.structureEndEffectorId();
    if (!end)
        end = _firstMovablePoint(*sketch);
    if (!end) {
        c.setStatus(QStringLiteral("机构没有可动铰点，无法作为末端"));
        return;
    }
    // As in _runAi, fitting has to come before the reasoning trajectory is read for the dialog.
    if (!doc.shape)
        s.runStructureFit();
    const std::optional<StructureRefineAiRecord> record
        = showStructureRefineAiDialog(_env.context, sketch, *end, s.structureReasoningTrajectory());
    if (!record)
        return;
    // Applied before the check below, because that check reads the issues and error values the
    // document holds afterwards.
    s.applyStructureRefineAi(record->adjustments, record->feasible, record->mechanism, record->model,
        record->reason, record->thinking);
    _maybeUnsolvable();
}

void StructureUi::_runRefineScore() const
{
    // Scores the mechanism locally, with no model involved. No result means there was nothing to
    // judge, and a feasible one needs no dialog; only an infeasible score goes on to the
    // unsolvable check.
    const std::optional<StructureRefineResult> result = _env.controller->structure().refineStructureLocal();
    if (result && !result->feasible)
        _maybeUnsolvable();
}

void StructureUi::_maybeUnsolvable() const
{
    const StructureDoc& doc = _env.controller->structure().structureDoc();
    // The decision rests on a specific issue code in the document, not on the feasible flag. An
    // infeasible result without that issue therefore opens no dialog.
    const bool unsolvable = std::any_of(doc.issues.begin(), doc.issues.end(),
        [](const StructureIssue& i) { return i.code == QStringLiteral("TRAJECTORY_UNSOLVABLE"); });
    // The dialog is shown only when the issue is present, since the second condition isn't
    // evaluated otherwise. Its answer leads straight into the brute-force search.
    if (unsolvable && showStructureUnsolvableDialog(_env.context, doc.rmsError, doc.maxError))
        _runBruteForce();
}

void StructureUi::_runBruteForce() const
{
    StructureCommands& s = _env.controller->structure();
    // A second request while a search is under way is ignored, so tapping both the toolbar and the
    // panel button doesn't start two.
    if (s.structureBruteForceRunning())
        return;
    // The search runs on a worker; its dialogs open once the outcome has been applied, and not at
    // all when the screen is gone by then.
    const QPointer<QWidget> context(_env.context);
    // Copied out because the callback runs after this builder is gone. Unlike the widget, the
    // controller isn't guarded, so it has to outlive the search.
    AppController* c = _env.controller;
    s.runStructureBruteForceSearchAsync([context, c](std::optional<StructureBruteForceOutcome> outcome) {
        // An empty outcome means there is nothing to show. A null context covers a destroyed
        // screen and also an environment that never had a dialog parent.
        if (!outcome || !context)
            return;
        showStructureBruteForceProcess(context, *outcome);
        // The context is tested again because the process dialog runs its own event loop, during
        // which the screen can be closed. The error shown comes from the document, not from the
        // outcome.
        if (!outcome->best.result.feasible && context)
            showStructureNoSolution(context, c->structure().structureDoc().rmsError);
    });
}

void StructureUi::_runFourier(int maxHarmonics) const
{
    StructureCommands& s = _env.controller->structure();
    // Computes or updates the expansion with the given limit and turns the curve on; the fit is
    // then read back from the commands.
    s.toggleStructureFourier(true, maxHarmonics);
    // A copy, so the values in the dialog can't change while it is open. Each further round needs
    // a click on the retry button, which the dialog withholds once the target is met or the limit
    // is reached, so the recursion stays shallow.
    if (const std::optional<StructureFourierFit> fit = s.structureFourier()) {
        if (const std::optional<int> retry = showStructureFourierDialog(_env.context, *fit))
            _runFourier(*retry);
    }
}

void StructureUi::_attachNearest() const
{
    AppController& c = *_env.controller;
    StructureCommands& s = c.structure();
    const StructureDoc& doc = s.structureDoc();
    const std::optional<int> i = s.structureTrajSelIndex();
    // The selection is checked at the time of the action, not taken from the build, so a point
    // deleted in between is handled by doing nothing.
    if (!i || *i < 0 || *i >= doc.trajectory.size())
        return;
    // The radius is so large that in practice it sets no limit: the nearest joint is found however
    // far away it lies. No result then means that the sketch has no joint to offer.
    const std::optional<QString> joint = s.structureDraftPointNear(doc.trajectory[*i], 1e9);
    if (!joint) {
        c.setStatus(QStringLiteral("机构草图中还没有可附着的铰点"));
        return;
    }
    s.attachStructureTrajectoryPoint(*i, *joint);
}

// Puts a new point halfway between the selected one and its successor: (0, 0) followed by (10, 4)
// gives (5, 2), stored right after the selection.
void StructureUi::_insertTrajectoryPoint() const
{
    StructureCommands& s = _env.controller->structure();
    const QList<QPointF>& points = s.structureDoc().trajectory;
    const std::optional<int> i = s.structureTrajSelIndex();
    if (!i || *i < 0 || *i >= points.size())
        return;
    const QPointF p = points[*i];
    // The last point has no successor, so one 10 to the right is assumed: after (20, 30) the new
    // point lands at (25, 30). Both points are copies and don't depend on the list once it
    // changes.
    const QPointF next = *i + 1 < points.size() ? points[*i + 1] : p + QPointF(10, 0);
    s.insertStructureTrajectoryPoint(*i + 1, (p + next) / 2);
}

void StructureUi::_editTrajectoryPoint() const
{
    StructureCommands& s = _env.controller->structure();
    const QList<QPointF>& points = s.structureDoc().trajectory;
    const std::optional<int> i = s.structureTrajSelIndex();
    if (!i || *i < 0 || *i >= points.size())
        return;
    // Kept in a local so that the dialog and the move refer to the same point, even if the
    // selection changes while the dialog is open.
    const int index = *i;
    if (const std::optional<QPointF> typed = showStructurePointDialog(_env.context, index, points[index])) {
        // The undo step is recorded after the dialog was confirmed and before the point moves.
        // Cancelling thus leaves no empty step, and undoing returns to the old position.
        s._pushStructureUndo();
        s.moveStructureTrajectoryPoint(index, *typed, 0);
    }
}

void StructureUi::_editShapeParams() const
{
    StructureCommands& s = _env.controller->structure();
    // A copy instead of a reference, so the dialog has stable values to edit. Cancelling leaves
    // the shape untouched.
    const std::optional<StructureTrajectoryShape> shape = s.structureDoc().shape;
    if (!shape)
        return;
    if (const std::optional<StructureShapeParams> params = showStructureShapeDialog(_env.context, *shape))
        s.setStructureShapeParams(*params);
}

// ---- Bodies

StructurePanelBody::StructurePanelBody(const StructureUiEnv& env, bool left)
    : _env(env)
    , _left(left)
{
    setObjectName(left ? QStringLiteral("structureLeftBody") : QStringLiteral("structureRightBody"));
    // Without a dialog parent from outside, the panel itself takes that part. This has to happen
    // before the builder is made, because callbacks copy the environment; with a null context the
    // brute-force dialogs would not open.
    if (!_env.context)
        _env.context = this;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    const StructureUi ui(_env);
    _content = new LinkItem(left ? ui.buildLeftPanel() : ui.buildRightPanel());
    outer->addWidget(_content);
    // Keeps the content at the top when it is shorter than the panel.
    outer->addStretch(1);
    // Subscribed last, so that _content exists before a refresh can use it.
    followController(this, *_env.controller, [this] { refresh(); });
}

// Builds a complete new tree from the current state and applies it to the existing item, so the
// widget itself stays in place. The side was fixed at construction.
void StructurePanelBody::refresh()
{
    const StructureUi ui(_env);
    _content->apply(_left ? ui.buildLeftPanel() : ui.buildRightPanel());
}

QWidget* buildStructureToolbarGroup(const StructureUiEnv& env, bool center)
{
    // One function for both the first build and the updates, so the two can't drift apart. It
    // holds the environment by value because it lives on in the subscription after this call
    // returns.
    const auto build = [env, center] {
        const StructureUi ui(env);
        return center ? ui.buildToolbarCenter() : ui.buildToolbarRight();
    };
    auto* item = new LinkItem(build());
    followController(item, *env.controller, [item, build] { item->apply(build()); });
    return item;
}

QWidget* buildStructureStatusBar(const ModuleUiContext& ctx)
{
    // There is nothing to report without a controller, and the caller has to be ready for a null
    // widget.
    if (!ctx.controller)
        return nullptr;
    const Tokens& t = ctx.tok ? *ctx.tok : tok();
    const ModuleStatusBar parts = buildModuleStatusBar(ctx, QStringLiteral("structureStatusBar"),
        QStringLiteral("Shift+拖动 平移 · 滚轮缩放 · Ctrl+Z 撤销"));
    const double size = toolbarFontSize(ctx, 10.5);
    QHBoxLayout* row = parts.items;
    row->setSpacing(8);
    QLabel* unsaved = parts.unsaved;
    const StructureUiEnv env = StructureUiEnv::from(ctx);
    // The styles are made once and captured by value, so the bar keeps the colours it was built
    // with.
    const QString primary = QStringLiteral("color:%1;").arg(cssColor(t.text));
    const QString secondary = QStringLiteral("color:%1;").arg(cssColor(t.textDim));
    const QString dot = QStringLiteral("color:%1;").arg(cssColor(t.textMute));
    // Owned by the bar through its parent, so it is not deleted here. The bar has to hold the row
    // by now, because the constructor asks the row for its widget.
    const auto* shares = new StatusShares(row);
    followController(parts.bar, *ctx.controller, [row, unsaved, env, primary, secondary, dot, size, shares] {
        const QStringList values = StructureUi(env).statusTexts();
        // One label per item and one "·" between two items; the stretch stays last. Items too long
        // for their share of the width are cut with "…" rather than scrolled.
        const int wanted = int(values.size()) * 2 - 1;
        // The count leaves out the trailing stretch. Labels are added only when too few exist, so
        // on later updates those present are reused.
        while (row->count() - 1 < wanted) {
            // The position decides the kind: even positions hold texts and odd ones dots. With no
            // labels yet, the first one created is a text.
            const bool separator = (row->count() - 1) % 2 == 1;
            QLabel* label = separator ? makeLabel(QStringLiteral("·"), 10) : makeElidedLabel(QString(), size);
            label->setObjectName(separator ? QStringLiteral("statusDot") : QStringLiteral("statusItem"));
            label->setStyleSheet(separator ? dot : primary);
            row->insertWidget(row->count() - 1, label);
        }
        while (row->count() - 1 > wanted) {
            // The widget just before the stretch goes first. takeAt() only detaches the item from
            // the layout, so the widget and the item both have to be deleted here.
            QLayoutItem* item = row->takeAt(row->count() - 2);
            delete item->widget();
            delete item;
        }
        for (qsizetype i = 0; i < values.size(); ++i) {
            // Text i sits at position 2i, with dots in between. The cast relies on the alternation
            // kept above, since even positions are filled from makeElidedLabel.
            auto* label = static_cast<ElidedLabel*>(row->itemAt(int(i) * 2)->widget());
            if (label->fullText() != values[i])
                label->setFullText(values[i]);
            // The style is assigned anew because the last position moves. When a Fourier entry
            // raises the count from ten to eleven, the tenth label is no longer last and must
            // return to the primary colour.
            const QString& style = i == values.size() - 1 ? secondary : primary;
            // Setting a style sheet makes Qt restyle the widget, so it is done only on a real
            // change.
            if (label->styleSheet() != style)
                label->setStyleSheet(style);
        }
        // New texts change the natural widths without resizing the bar, so the event filter alone
        // would miss this; it has to come after the texts are set.
        shares->apply();
        unsaved->setVisible(env.controller->dirty(ModuleIds::structure));
    });
    return parts.bar;
}

} // namespace kvq
