/*
 * Builds the column of drawing settings, shape tiles and colours and keeps it in step with the
 * controller. Data runs in a circle: a control's handler calls an architecture command,
 * followController leads a change to refresh(), and refresh() writes the controller's state back
 * into the widgets. The constructor registers that listener last, because refresh() uses the
 * widgets unchecked.
 */
#include "modules/architecture/ui/arch_left_panel.h"

#include "modules/architecture/architecture_commands.h"
#include "modules/architecture/ui/arch_panel_parts.h"
#include "modules/architecture/ui/arch_status.h"
#include "state/app_controller.h"
#include "theme/qt_theme.h"
#include "ui/controller_bridge.h"
#include "ui/module_bars.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kvq {

namespace {

// One tile of the shape library; a tap inserts the type. Labels hold Chinese text and are decoded
// as UTF-8, while icon names are plain ASCII, which is why the builder can read them as Latin-1.
struct LibraryTile {
    const char* label;
    ArchShapeType type;
    const char* icon;
};

const LibraryTile basicTiles[] = {
    { "矩形", ArchShapeType::rect, "crop_square" },
    { "圆角矩形", ArchShapeType::roundRect, "rounded_corner" },
    { "椭圆", ArchShapeType::ellipse, "panorama_fish_eye" },
    { "圆形", ArchShapeType::circle, "circle_outlined" },
    { "三角形", ArchShapeType::triangle, "change_history" },
    { "菱形", ArchShapeType::diamond, "diamond_outlined" },
    { "六边形", ArchShapeType::hexagon, "hexagon_outlined" },
    { "圆柱", ArchShapeType::cylinder, "storage" },
    { "云", ArchShapeType::cloud, "cloud_outlined" },
    { "文本", ArchShapeType::text, "text_fields" },
};

const LibraryTile systemTiles[] = {
    { "服务器", ArchShapeType::server, "dns_outlined" },
    { "客户端", ArchShapeType::client, "desktop_windows_outlined" },
    { "移动端", ArchShapeType::mobile, "smartphone" },
    { "防火墙", ArchShapeType::firewall, "security" },
    { "交换机", ArchShapeType::netSwitch, "lan_outlined" },
    { "消息队列", ArchShapeType::queue, "view_stream_outlined" },
};

// Used by both the constructor and refresh(): chip i stands for entry i, so the chips must be made
// in this order. The values, 22.5 included, have exact binary forms, and a tapped chip sends the
// same number that refresh() later compares with ==.
const double polarSteps[] = { 5, 10, 15, 22.5, 30, 45 };
const double gridSizes[] = { 10, 20, 40, 80 };

} // namespace

// ctx.controller must not be null. The tokens are copied, so ctx need not outlive the constructor,
// and tok() supplies them when ctx has none.
ArchLeftBody::ArchLeftBody(const ModuleUiContext& ctx)
    : _c(*ctx.controller)
    , _t(ctx.tok ? *ctx.tok : tok())
{
    setObjectName(QStringLiteral("archLeftBody"));
    // Handlers that outlive the constructor take this pointer by value; the helper lambdas below
    // may refer to the local t because they are used here and not kept.
    AppController* c = &_c;
    const Tokens& t = _t;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 6, 12, 14);
    column->setSpacing(8);
    const auto note = [&t](const QString& text) { return archText(text, 11, t.textDim); };
    const auto section = [&t, column](const QString& title) {
        column->addSpacing(4);
        column->addWidget(archSectionTitle(t, title));
    };

    section(QStringLiteral("手绘识别"));
    column->addWidget(note(QStringLiteral("笔迹一律扶正为标准图形（矩形 / 圆 / 箭头 / 折线 / "
                                          "曲线）：支持两笔组合、圆柱拼接；识别不了的保留为墨迹，"
                                          "可用「橡皮」擦除。文字请双击图形 / 空白处直接输入。")));
    _autoRecognize = new ArchSwitchRow(t, QString(), QStringLiteral("松手自动识别"),
        [c](bool on) { c->architecture().setArchAutoRecognize(on); });
    column->addWidget(_autoRecognize);
    // Starts empty: refresh() fills in the count of waiting strokes and decides whether the note
    // shows.
    _manualNote = archText(QString(), 11, t.warn);
    _manualNote->setObjectName(QStringLiteral("archManualNote"));
    column->addWidget(_manualNote);

    section(QStringLiteral("绘图辅助（F8 / F10）"));
    auto* aids = new ArchCard(t);
    _ortho = new ArchSwitchRow(t, QStringLiteral("straighten"), QStringLiteral("正交移动（F8）"),
        [c](bool on) { c->architecture().setArchOrtho(on); });
    _polar = new ArchSwitchRow(t, QStringLiteral("polyline_outlined"), QStringLiteral("极轴追踪（F10）"),
        [c](bool on) { c->architecture().setArchPolar(on); });
    // The caption goes into the flow but not into _polarChips, which keeps the chip positions
    // equal to those in polarSteps.
    QList<QWidget*> polarItems { archText(QStringLiteral("极轴角度"), 11.5, t.textSub, 400, false) };
    for (double step : polarSteps) {
        auto* chip = new ArchTap(t, ArchTap::Kind::chip, archDegreesText(step), QString(),
            [c, step] { c->architecture().setArchPolarDeg(step); });
        _polarChips.append(chip);
        polarItems.append(chip);
    }
    _polarChipsRow = archFlow(polarItems, 6);
    _polarChipsRow->setObjectName(QStringLiteral("archPolarChips"));
    _rulers = new ArchSwitchRow(t, QStringLiteral("square_foot"), QStringLiteral("四边标尺"),
        [c](bool on) { c->architecture().setArchRulers(on); });
    aids->column()->addWidget(_ortho);
    aids->column()->addWidget(_polar);
    aids->column()->addWidget(_polarChipsRow);
    aids->column()->addWidget(_rulers);
    aids->column()->addWidget(note(QStringLiteral(
        "正交：移动只走水平 / 垂直；极轴：移动方向吸附到角度倍数；标尺上的滑动虚线指示鼠标位置。")));
    column->addWidget(aids);

    section(QStringLiteral("网格"));
    auto* grid = new ArchCard(t);
    // The switch and the size chips share one command; each passes std::nullopt for the half it
    // does not set.
    _gridSnap = new ArchSwitchRow(t, QStringLiteral("grid_4x4"), QStringLiteral("吸附网格"),
        [c](bool on) { c->architecture().setArchGrid(on, std::nullopt); });
    QList<QWidget*> gridItems { archText(QStringLiteral("粒度"), 11.5, t.textSub, 400, false) };
    for (double size : gridSizes) {
        auto* chip = new ArchTap(t, ArchTap::Kind::chip, QString::number(size), QString(),
            [c, size] { c->architecture().setArchGrid(std::nullopt, size); });
        _gridChips.append(chip);
        gridItems.append(chip);
    }
    grid->column()->addWidget(_gridSnap);
    grid->column()->addWidget(archFlow(gridItems, 6));
    grid->column()->addWidget(note(QStringLiteral("识别、移动与缩放时会优先对位到网格。")));
    column->addWidget(grid);

    section(QStringLiteral("连线"));
    column->addWidget(note(QStringLiteral("画路径即出连线，一律横平竖直（正交）；端点自动吸附图元边框，选中后"
                                          "拖拽路径上的角点可调整走线位置。")));

    section(QStringLiteral("图形库"));
    // Taking the table by reference keeps its array type, so the range loop knows the length and
    // one lambda serves both the table of ten and the table of six.
    const auto tiles = [&t, c](const auto& table) {
        QList<QWidget*> items;
        for (const LibraryTile& tile : table) {
            const ArchShapeType type = tile.type;
            auto* tap = new ArchTap(t, ArchTap::Kind::tile, QString::fromUtf8(tile.label),
                QString::fromLatin1(tile.icon),
                [c, type] { c->architecture().insertArchLibraryShape(type); });
            tap->setObjectName(QStringLiteral("archLibraryTile"));
            items.append(tap);
        }
        return archFlow(items, 6);
    };
    column->addWidget(tiles(basicTiles));
    column->addWidget(archText(QStringLiteral("IT / 系统设计"), 11.5, t.textSub, 600, false));
    column->addWidget(tiles(systemTiles));

    section(QStringLiteral("颜色"));
    QList<QWidget*> swatchItems;
    for (Argb color : kArchPalette) {
        auto* swatch = new ArchTap(t, ArchTap::Kind::swatch, archColorHex(color), QString(),
            [c, color] { c->architecture().setArchColor(color); });
        swatch->setObjectName(QStringLiteral("archColorSwatch"));
        // The swatch itself stores the colour and refresh() reads it back, so no index into the
        // palette is needed.
        swatch->setColor(color);
        _swatches.append(swatch);
        swatchItems.append(swatch);
    }
    column->addWidget(archFlow(swatchItems, 8));
    column->addWidget(note(QStringLiteral("影响新绘制的图形；选中图形后点色块可直接换色（支持多选）。")));

    auto* clear = new ArchTap(t, ArchTap::Kind::wide, QStringLiteral("清空画布"),
        QStringLiteral("cleaning_services"), [c] { c->architecture().archClear(); });
    clear->setObjectName(QStringLiteral("archClearButton"));
    clear->setColor(t.danger);
    column->addSpacing(4);
    column->addWidget(clear);

    auto* hints = new ArchCard(t, 4);
    hints->column()->addWidget(archText(QStringLiteral("操作提示"), 12, t.text, 600, false));
    for (const char* line : { "手绘：按住拖动 → 松手自动识别",
             "空白处左键拖拽 = 框选；中键 / 右键拖拽 = 平移", "触屏：单指平移 · 长按框选 · 双指捏合缩放",
             "双击图形 / 连线编辑文字 · Del 删除选中 · Ctrl+A 全选" })
        hints->column()->addWidget(note(QString::fromUtf8(line)));
    column->addSpacing(4);
    column->addWidget(hints);
    // Spare height gathers below the hints instead of being spread among the sections.
    column->addStretch(1);

    followController(this, _c, [this] { refresh(); });
}

// The recognition switch and the drawing aids are read from the architecture commands, whereas the
// grid and the strokes belong to the document and the pen colour to the controller. A different
// document can therefore change the grid controls but not the aids.
void ArchLeftBody::refresh()
{
    const ArchitectureCommands& a = _c.architecture();
    const ArchDoc& doc = *_c.project().arch;
    _autoRecognize->setOn(a.archAutoRecognize());
    // With recognition on, the note is hidden though its text is still kept current; with it off
    // and 3 strokes in the document it reads "3 笔待识别".
    _manualNote->setVisible(!a.archAutoRecognize());
    setTextIfChanged(_manualNote,
        QStringLiteral("已关闭：笔迹先保留为墨迹（") + QString::number(doc.strokes.size())
            + QStringLiteral(" 笔待识别），点顶部「识别」按钮统一确认（平板手写推荐）。"));
    _ortho->setOn(a.archOrtho());
    _polar->setOn(a.archPolar());
    _polarChipsRow->setVisible(a.archPolar());
    // An angle that is not in the table, such as 12, leaves no chip active.
    for (qsizetype i = 0; i < _polarChips.size(); ++i)
        _polarChips[i]->setActive(polarSteps[i] == a.archPolarDeg());
    _rulers->setOn(a.archShowRulers());
    _gridSnap->setOn(doc.gridSnap);
    for (qsizetype i = 0; i < _gridChips.size(); ++i)
        _gridChips[i]->setActive(gridSizes[i] == doc.gridSize);
    // Several swatches would be marked if the palette held a colour twice, and none if the pen
    // colour is not in it.
    for (ArchTap* swatch : _swatches)
        swatch->setActive(swatch->color() == _c.drawColor());
}

} // namespace kvq
