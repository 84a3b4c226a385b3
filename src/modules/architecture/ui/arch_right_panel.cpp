/*
 * Fills the body of the architecture module's right panel: a card for the selected object, the
 * layers section and a line of document counts. The controller drives it through refresh(), which
 * picks the card from the selection and gives the slot a key string together with a function that
 * builds the card. The buttons on a card change nothing in the panel themselves; they call the
 * controller's architecture commands, and the panel shows the result at its next refresh. Card
 * buttons therefore hold ids and the controller pointer, not pointers into the document.
 */
#include "modules/architecture/ui/arch_right_panel.h"

#include "modules/architecture/architecture_commands.h"
#include "modules/architecture/ui/arch_layers.h"
#include "modules/architecture/ui/arch_panel_parts.h"
#include "modules/linkage/domain/linkage_doc.h"
#include "state/app_controller.h"
#include "theme/qt_theme.h"
#include "ui/controller_bridge.h"
#include "ui/dialogs/app_dialog.h"
#include "ui/icons.h"
#include "ui/module_bars.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kvq {

namespace {

// Indexed by int(shape.type) in _shapeCard, so the entries must stand in the order of
// ArchShapeType. A type inserted in the middle of the enum needs its icon at the same place, or
// every later type shows its neighbour's icon. A missing last entry still compiles and leaves a
// null pointer.
const char* const typeIcons[kArchShapeTypeCount] = {
    "crop_square", // rect
    "rounded_corner", // roundRect
    "panorama_fish_eye", // ellipse
    "circle_outlined", // circle
    "change_history", // triangle
    "diamond_outlined", // diamond
    "storage", // cylinder
    "cloud_outlined", // cloud
    "hexagon_outlined", // hexagon
    "text_fields", // text
    "trending_flat", // line
    "polyline", // polyline
    "gesture", // curve
    "dns_outlined", // server
    "desktop_windows_outlined", // client
    "smartphone", // mobile
    "security", // firewall
    "lan_outlined", // netSwitch
    "view_stream_outlined", // queue
    "precision_manufacturing_outlined", // mechanism
    "extension_outlined", // symbol
};

struct AlignButton {
    ArchAlign align;
    const char* icon;
};

// _multipleCard walks this table from top to bottom, so its order is the order of the buttons.
const AlignButton alignButtons[] = {
    { ArchAlign::left, "align_horizontal_left" },
    { ArchAlign::hCenter, "align_horizontal_center" },
    { ArchAlign::right, "align_horizontal_right" },
    { ArchAlign::top, "align_vertical_top" },
    { ArchAlign::vCenter, "align_vertical_center" },
    { ArchAlign::bottom, "align_vertical_bottom" },
    { ArchAlign::distributeH, "horizontal_distribute" },
    { ArchAlign::distributeV, "vertical_distribute" },
};

// Separates the shapes described by their points from those described by a rectangle; the card
// gives a point count for the former and a size for the latter.
bool isPathType(ArchShapeType type)
{
    return type == ArchShapeType::line || type == ArchShapeType::polyline || type == ArchShapeType::curve;
}

// The lines of a shape's card below its title, which also tell when the card must be built anew.
QStringList shapeCardLines(const ArchShape& shape)
{
    QStringList lines;
    if (!isPathType(shape.type)) {
        // Sizes are rounded to whole pixels before they enter the key: 119.6 by 40.2 reads "120 ×
        // 40", and a resize that rounds to the same numbers leaves the key as it was.
        lines.append(QStringLiteral("尺寸 ") + QString::number(qRound(shape.rect.width()))
            + QStringLiteral(" × ") + QString::number(qRound(shape.rect.height())) + QStringLiteral(" px"));
    } else {
        // A line with both ends set counts as 2 points whatever pts holds; a line lacking an end,
        // a polyline and a curve count their pts.
        const qsizetype points
            = shape.type == ArchShapeType::line && shape.a && shape.b ? 2 : shape.pts.size();
        lines.append(QString::number(points) + QStringLiteral(" 个折点")
            + (shape.arrow ? QStringLiteral(" · 箭头") : QString()));
    }
    if (!shape.text.isEmpty()) {
        QString text = shape.text;
        // The pair "\r\n" has to go first. "A\r\nB" then becomes "A / B", whereas replacing "\n"
        // first would leave a stray carriage return before the slash.
        text.replace(QStringLiteral("\r\n"), QStringLiteral(" / "))
            .replace(QLatin1Char('\n'), QStringLiteral(" / "));
        lines.append(QStringLiteral("文字：") + text);
    }
    if (shape.type == ArchShapeType::mechanism) {
        // A mechanism shape may carry no snapshot. _shapeCard finds this line by its exact text to
        // colour it, so both literals must change together.
        if (!shape.mechanism)
            lines.append(QStringLiteral("机构快照缺失"));
        else
            lines.append(QStringLiteral("机构：") + QString::number(shape.mechanism->points.size())
                + QStringLiteral(" 点 / ") + QString::number(shape.mechanism->bars.size())
                + QStringLiteral(" 杆 / ") + QString::number(shape.mechanism->gears.size())
                + QStringLiteral(" 传动件"));
    }
    return lines;
}

} // namespace

// The controller in ctx must not be null, while the tokens may be and then come from tok().
// _layers is built from _t, so _t must stay declared ahead of it in the class. The two sections
// are created without a parent and get this widget as theirs when the layout takes them.
ArchRightBody::ArchRightBody(const ModuleUiContext& ctx)
    : _c(*ctx.controller)
    , _t(ctx.tok ? *ctx.tok : tok())
    , _context(ctx.context)
    , _selection(new ArchSlot)
    , _layers(new ArchLayersSection(*ctx.controller, _t, ctx.context))
{
    setObjectName(QStringLiteral("archRightBody"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 6, 12, 14);
    column->setSpacing(8);
    column->addWidget(archSectionTitle(_t, QStringLiteral("选中对象")));
    _selection->setObjectName(QStringLiteral("archSelectionCard"));
    column->addWidget(_selection);
    column->addSpacing(6);
    column->addWidget(_layers);
    column->addSpacing(6);
    column->addWidget(archSectionTitle(_t, QStringLiteral("统计")));
    // Starts empty; refresh() writes the counts.
    _stats = archText(QString(), 11.5, _t.textSub, 400, false);
    _stats->setObjectName(QStringLiteral("archStats"));
    column->addWidget(_stats);
    column->addWidget(
        archText(QStringLiteral("架构图保存为独立文件（*.arch.json），不与时序图互通。"), 11, _t.textDim));
    // Takes up the spare height, which keeps the sections together at the top.
    column->addStretch(1);
    // Stays last because refresh() uses _selection, _layers and _stats, which must all exist by
    // then.
    followController(this, _c, [this] { refresh(); });
}

// Chooses the card by the size of the selection first, then by what the single id names: a shape,
// a connector or a stroke, tried in that order. An empty selection and an id the document no
// longer has both end at the empty card. Whatever a card displays must be part of its key, or a
// change to it would not show.
void ArchRightBody::refresh()
{
    const ArchDoc& doc = *_c.project().arch;
    const QStringList& selected = _c.architecture().archSelectedIds();
    if (selected.size() >= 2) {
        const int n = static_cast<int>(selected.size());
        // The count is all this card displays, so exchanging one selected object for another keeps
        // the key, for example "many 3".
        _selection->setContent(QStringLiteral("many %1").arg(n), [this, n] { return _multipleCard(n); });
    } else if (const ArchShape* shape = selected.isEmpty() ? nullptr : doc.shapeById(selected.first())) {
        // Type and stroke colour are in the key for the icon, and the type also decides which
        // buttons appear: a polyline turned into a curve needs the opposite conversion button. The
        // position is left out, so moving a shape does not change the key.
        const QString key = QStringLiteral("shape\n%1\n%2\n%3\n")
                                .arg(shape->id, archShapeTypeName(shape->type), archColorHex(shape->stroke))
            + shapeCardLines(*shape).join(QLatin1Char('\n'));
        // The builder owns a copy of the shape and does not rely on the pointer into the document.
        _selection->setContent(key, [this, s = *shape] { return _shapeCard(s); });
    } else if (const ArchConnector* connector
        = selected.isEmpty() ? nullptr : doc.connectorById(selected.first())) {
        _selection->setContent(
            QStringLiteral("connector\n") + connector->id + QLatin1Char('\n') + connector->label,
            [this, id = connector->id] { return _connectorCard(id); });
    } else if (const ArchStroke* stroke = selected.isEmpty() ? nullptr : doc.strokeById(selected.first())) {
        _selection->setContent(QStringLiteral("ink\n%1\n%2").arg(stroke->id).arg(stroke->pts.size()),
            [this, id = stroke->id] { return _inkCard(id); });
    } else {
        _selection->setContent(QStringLiteral("empty"), [this] { return _emptyCard(); });
    }
    _layers->refresh();
    // Counts the whole document, not the selection.
    setTextIfChanged(_stats,
        QStringLiteral("元件 %1 · 连线 %2 · 墨迹 %3")
            .arg(doc.shapes.size())
            .arg(doc.connectors.size())
            .arg(doc.strokes.size()));
}

namespace {

ArchTap* mini(const Tokens& t, const QString& label, std::function<void()> action, bool danger = false)
{
    auto* tap = new ArchTap(t, ArchTap::Kind::mini, label, QString(), std::move(action));
    tap->setObjectName(QStringLiteral("archCardButton"));
    if (danger)
        tap->setColor(t.danger);
    return tap;
}

} // namespace

QWidget* ArchRightBody::_emptyCard()
{
    AppController* c = &_c;
    auto* card = new ArchCard(_t);
    card->column()->addWidget(archText(QStringLiteral("未选中任何对象"), 12.5, _t.text, 600, false));
    card->column()->addWidget(archText(
        QStringLiteral("点选图形 / 连线 / 墨迹查看属性；空白拖拽框选，双击图形编辑文字。"), 11, _t.textDim));
    card->column()->addWidget(archFlow(
        { mini(_t, QStringLiteral("全选（Ctrl+A）"), [c] { c->architecture().selectAllArch(); }) }, 6));
    return card;
}

// Draws from the shape it is given, while the buttons use the id and act on the document as it is
// at the click.
QWidget* ArchRightBody::_shapeCard(const ArchShape& shape)
{
    AppController* c = &_c;
    const QString id = shape.id;
    auto* card = new ArchCard(_t);
    auto* title = new QHBoxLayout;
    title->setSpacing(6);
    auto* icon = new QLabel;
    icon->setPixmap(
        materialPixmap(QString::fromLatin1(typeIcons[int(shape.type)]), qcolor(shape.stroke), 16));
    title->addWidget(icon);
    ElidedLabel* name
        = makeElidedLabel(archShapeTypeLabel(shape.type) + QStringLiteral(" · ") + id, 12.5, 700);
    name->setObjectName(QStringLiteral("archCardTitle"));
    title->addWidget(name, 1);
    card->column()->addLayout(title);
    for (const QString& line : shapeCardLines(shape)) {
        QLabel* text = archText(line, 11.5, _t.textSub);
        if (line.startsWith(QStringLiteral("文字："))) {
            // Long text is cut to the height of two lines plus 2 px, for example 32 px at a line
            // spacing of 15; the tooltip carries it in full.
            text->setMaximumHeight(text->fontMetrics().lineSpacing() * 2 + 2);
            text->setToolTip(line);
        }
        if (line == QStringLiteral("机构快照缺失"))
            setArchTextColor(text, _t.warn);
        card->column()->addWidget(text);
    }

    QList<QWidget*> buttons;
    if (shape.type == ArchShapeType::mechanism) {
        buttons.append(
            mini(_t, QStringLiteral("编辑机构"), [c, id] { c->architecture().openLinkageFromShape(id); }));
        buttons.append(mini(_t, QStringLiteral("刷新为当前机构"),
            [c, id] { c->architecture().updateArchMechanismShape(id); }));
    }
    buttons.append(
        mini(_t, QStringLiteral("编辑文字"), [this, id] { archLater(this, [this, id] { _editText(id); }); }));
    // The shape is looked up anew at each click, because the card can outlive the state it was
    // built from: a moved shape keeps its key and so its card. If the shape is gone, the click
    // does nothing.
    const auto moveZ = [c, id](int delta) {
        if (const ArchShape* current = c->project().arch->shapeById(id))
            c->architecture().moveArchZ(*current, delta);
    };
    buttons.append(mini(_t, QStringLiteral("上移一层"), [moveZ] { moveZ(1); }));
    buttons.append(mini(_t, QStringLiteral("下移一层"), [moveZ] { moveZ(-1); }));
    // A straight line is a path type too but gets no conversion button.
    if (shape.type == ArchShapeType::polyline || shape.type == ArchShapeType::curve) {
        const bool toCurve = shape.type == ArchShapeType::polyline;
        buttons.append(
            mini(_t, toCurve ? QStringLiteral("平滑为曲线") : QStringLiteral("折线化"), [c, id, toCurve] {
                const ArchShape* current = c->project().arch->shapeById(id);
                // The button converts one way only, so a click that arrives after the type has
                // already changed is ignored instead of storing the change again.
                if (!current || current->type != (toCurve ? ArchShapeType::polyline : ArchShapeType::curve))
                    return;
                c->architecture().updateArchShape(
                    current->copyWith({ .type = toCurve ? ArchShapeType::curve : ArchShapeType::polyline }),
                    toCurve ? QStringLiteral("已平滑为曲线") : QStringLiteral("已折线化"));
            }));
    }
    // Removes the selection rather than this id; the two agree because refresh() shows this card
    // only for a single selected object.
    buttons.append(mini(
        _t, QStringLiteral("删除（Del）"), [c] { c->architecture().removeArchSelection(); }, true));
    card->column()->addWidget(archFlow(buttons, 6));
    return card;
}

// The id must name an existing connector, as the lookup is used unchecked. refresh() has found it
// in the document before it passes the builder on.
QWidget* ArchRightBody::_connectorCard(const QString& id)
{
    AppController* c = &_c;
    const ArchConnector* connector = _c.project().arch->connectorById(id);
    auto* card = new ArchCard(_t);
    ElidedLabel* title = makeElidedLabel(QStringLiteral("连线 · ") + id, 12.5, 700);
    title->setObjectName(QStringLiteral("archCardTitle"));
    card->column()->addWidget(title);
    card->column()->addWidget(archText(QStringLiteral("标签：")
            + (connector->label.isEmpty() ? QStringLiteral("（无标签）") : connector->label),
        11.5, _t.textSub));
    card->column()->addWidget(archText(
        QStringLiteral("走线：一律正交（横平竖直）；拖拽路径上的角点可调整走线位置。"), 11, _t.textDim));
    card->column()->addWidget(archFlow(
        { mini(_t, QStringLiteral("编辑标签"),
              [this, id] { archLater(this, [this, id] { _editConnLabel(id); }); }),
            mini(
                _t, QStringLiteral("删除（Del）"), [c] { c->architecture().removeArchSelection(); }, true) },
        6));
    return card;
}

// Like the connector card, this needs an id that is in the document. The point count shown here is
// also in the key.
QWidget* ArchRightBody::_inkCard(const QString& id)
{
    AppController* c = &_c;
    const ArchStroke* stroke = _c.project().arch->strokeById(id);
    auto* card = new ArchCard(_t);
    ElidedLabel* title = makeElidedLabel(QStringLiteral("手绘墨迹 · ") + id, 12.5, 700);
    title->setObjectName(QStringLiteral("archCardTitle"));
    card->column()->addWidget(title);
    card->column()->addWidget(archText(
        QString::number(stroke->pts.size()) + QStringLiteral(" 个采样点（识别不了的笔迹保留为墨迹）"), 11.5,
        _t.textSub));
    card->column()->addWidget(archFlow(
        { mini(
            _t, QStringLiteral("删除（Del）"), [c] { c->architecture().removeArchSelection(); }, true) },
        6));
    return card;
}

// Shown from two objects upwards; its buttons work on the selection as it stands at the click, not
// on a remembered list.
QWidget* ArchRightBody::_multipleCard(int count)
{
    AppController* c = &_c;
    auto* card = new ArchCard(_t);
    ElidedLabel* title = makeElidedLabel(QStringLiteral("已选中 %1 个对象").arg(count), 12.5, 700);
    title->setObjectName(QStringLiteral("archCardTitle"));
    card->column()->addWidget(title);
    card->column()->addWidget(
        archText(QStringLiteral("拖动任一选中图形可整体移动；改色作用于选中的图形。"), 11, _t.textDim));
    card->column()->addWidget(archFlow(
        { mini(_t, QStringLiteral("全选"), [c] { c->architecture().selectAllArch(); }),
            mini(_t, QStringLiteral("取消选择"), [c] { c->architecture().selectArch(std::nullopt); }) },
        6));
    card->column()->addWidget(
        archText(QStringLiteral("对齐 / 均布（以选中范围为参照；均布需 ≥3 个）"), 11, _t.textSub));
    QList<QWidget*> aligns;
    // All eight buttons are built whatever the count; the need for three objects when distributing
    // is stated only in the hint above.
    for (const AlignButton& b : alignButtons) {
        const ArchAlign align = b.align;
        auto* tap = new ArchTap(_t, ArchTap::Kind::icon, archAlignLabel(align), QString::fromLatin1(b.icon),
            [c, align] { c->architecture().alignArchSelection(align); });
        tap->setObjectName(QStringLiteral("archAlignButton"));
        tap->setFixedSize(30, 28);
        aligns.append(tap);
    }
    card->column()->addWidget(archFlow(aligns, 4));
    card->column()->addWidget(archFlow(
        { mini(
            _t, QStringLiteral("删除（Del）"), [c] { c->architecture().removeArchSelection(); }, true) },
        6));
    return card;
}

// Does nothing without a context for the dialog or when the shape has been deleted since the card
// was built.
void ArchRightBody::_editText(const QString& id)
{
    const ArchShape* shape = _context ? _c.project().arch->shapeById(id) : nullptr;
    if (!shape)
        return;
    // A copy, because the pointer belongs to a document that may be replaced while the dialog is
    // open.
    const ArchShape before = *shape;
    const std::optional<QString> text
        = showTextEditDialog(_context, before.text, QStringLiteral("编辑图形文字"));
    // No result and unchanged text both store nothing, which avoids an empty edit. Clearing the
    // field counts as a change: "AB" to "" is stored.
    if (text && *text != before.text)
        _c.architecture().updateArchShape(before.copyWith({ .text = *text }), QStringLiteral("编辑文字"));
}

// Works as _editText does, on a connector's label: the same early return, copy before the dialog
// and check for a real change.
void ArchRightBody::_editConnLabel(const QString& id)
{
    const ArchConnector* connector = _context ? _c.project().arch->connectorById(id) : nullptr;
    if (!connector)
        return;
    const ArchConnector before = *connector;
    const std::optional<QString> text
        = showTextEditDialog(_context, before.label, QStringLiteral("编辑连线标签"));
    if (text && *text != before.label)
        _c.architecture().updateArchConnector(
            before.copyWith({ .label = *text }), QStringLiteral("编辑连线标签"));
}

} // namespace kvq
