/*
 * Runs the architecture commands through the controller and checks what each leaves behind in the
 * document, selection, undo stack, dirty flag, status and notification count. A table covers the
 * commands one by one: a case is set up, the controller is brought to a known state, the command
 * runs, and the differences are compared with the expected door. The tests after it follow
 * sequences the table can't express, such as toggling a selection, resetting a document, or an
 * eraser drag made of several calls. They start from the two-box document or one built on it,
 * mostly opened as saved so that the history is empty.
 */
#include "architecture_command_fixture.h"

#include <QRegularExpression>
#include <functional>

namespace kvq::testing {
namespace {

using Arch = ArchitectureCommands;

// ---- Which door each command takes

// undo: one undo entry, dirty; recorded: dirty without undo entry; state: neither; none: no
// notification and nothing changed.
enum class Door { undo, recorded, state, none };

// One row of the table. What setup does is not measured, so it may add undo entries or change the
// status; the expectations describe run alone.
struct DoorCase {
    const char* name;
    std::function<void(Arch&)> setup;
    std::function<void(Arch&)> run;
    Door door;
    const char* status; // nullptr: the status text stays
};

void nothing(Arch&) { }

// Serves as both setup and run in one row, where selecting S1 a second time must count as no
// change.
void selectS1(Arch& a)
{
    a.selectArch(QStringLiteral("S1"));
}

void selectBoth(Arch& a)
{
    a.selectArchIds({ QStringLiteral("S1"), QStringLiteral("S2") });
}

// Given the id S1 it stands in for the rectangle in the update row; with a new id it is an element
// to add.
ArchShape text(const char* id)
{
    return test::archShape(
        QString::fromLatin1(id), ArchShapeType::text, { 0, 0, 50, 20 }, QStringLiteral("t"));
}

// Refused commands that explain themselves, such as aligning one shape, count as state: the status
// changes and one notification goes out, but the document stays clean. The numbers show limits and
// rounding: a grid of 2 is raised to 4 px, a polar step of 120 is cut to 90, and 22.5 reads as 23°
// when polar is switched on but as 22.5° when the step is set. The rows expecting none also fix
// the starting values: grid on at 20, polar step 15, select tool.
const DoorCase kDoors[] = {
    { "select", nothing, selectS1, Door::state, nullptr },
    { "select the same again", selectS1, selectS1, Door::none, nullptr },
    { "select none while none", nothing, [](Arch& a) { a.selectArch(std::nullopt); }, Door::none, nullptr },
    { "select all", nothing, [](Arch& a) { a.selectAllArch(); }, Door::state, nullptr },
    { "delete with nothing selected", nothing, [](Arch& a) { a.removeArchSelection(); }, Door::none,
        nullptr },
    { "delete", selectS1, [](Arch& a) { a.removeArchSelection(); }, Door::undo, "已删除 1 个对象" },
    { "clear", nothing, [](Arch& a) { a.archClear(); }, Door::undo, "已清空架构图" },
    { "add shape", nothing, [](Arch& a) { a.addArchShape(text("T1")); }, Door::undo, "新增文本" },
    { "update shape", nothing, [](Arch& a) { a.updateArchShape(text("S1"), QStringLiteral("编辑文字")); },
        Door::undo, "编辑文字" },
    { "update connector", nothing,
        [](Arch& a) {
            // The connector carries the id C1, so it replaces the stored one; the status is the
            // text passed by the caller.
            a.updateArchConnector(test::archConnector(QStringLiteral("C1"), QStringLiteral("S1"),
                                      QStringLiteral("S2"), QStringLiteral("x")),
                QStringLiteral("编辑连线标签"));
        },
        Door::undo, "编辑连线标签" },
    { "library tile", nothing, [](Arch& a) { a.insertArchLibraryShape(ArchShapeType::client); }, Door::undo,
        "新增客户端（PC）" },
    { "colour with shapes selected", selectBoth, [](Arch& a) { a.setArchColor(0xffff8a5c); }, Door::undo,
        "已更新颜色" },
    { "colour with a connector selected", [](Arch& a) { a.selectArch(QStringLiteral("C1")); },
        [](Arch& a) { a.setArchColor(0xffff8a5c); }, Door::state, nullptr },
    { "align", selectBoth, [](Arch& a) { a.alignArchSelection(ArchAlign::left); }, Door::undo,
        "左对齐（2 个图形）" },
    { "align one shape", selectS1, [](Arch& a) { a.alignArchSelection(ArchAlign::top); }, Door::state,
        "对齐至少需要选中 2 个图形" },
    { "distribute two shapes", selectBoth, [](Arch& a) { a.alignArchSelection(ArchAlign::distributeV); },
        Door::state, "均布至少需要选中 3 个图形" },
    { "raise", nothing, [](Arch& a) { a.moveArchZ(*a.archDoc()->shapeById(QStringLiteral("S1")), 1); },
        Door::undo, "调整层级" },
    { "raise the top shape", nothing,
        [](Arch& a) { a.moveArchZ(*a.archDoc()->shapeById(QStringLiteral("S2")), 1); }, Door::none, nullptr },
    { "add layer", nothing, [](Arch& a) { a.addArchLayer(); }, Door::undo, "新建图层「图层 2」" },
    { "remove the last layer", nothing, [](Arch& a) { a.removeArchLayer(QStringLiteral("L0")); }, Door::state,
        "至少保留一个图层，无法删除" },
    { "remove a layer", [](Arch& a) { a.addArchLayer(); },
        [](Arch& a) { a.removeArchLayer(QStringLiteral("LY2")); }, Door::undo,
        "已删除图层（对象移入首个图层）" },
    { "activate a layer", [](Arch& a) { a.addArchLayer(); },
        [](Arch& a) { a.setArchActiveLayer(QStringLiteral("L0")); }, Door::recorded, "活动图层：默认图层" },
    { "activate the active layer", nothing, [](Arch& a) { a.setArchActiveLayer(QStringLiteral("L0")); },
        Door::none, nullptr },
    { "lock", nothing, [](Arch& a) { a.toggleArchLayerLocked(QStringLiteral("L0")); }, Door::undo,
        "图层「默认图层」已锁定" },
    { "hide", nothing, [](Arch& a) { a.toggleArchLayerVisible(QStringLiteral("L0")); }, Door::undo,
        "图层「默认图层」已隐藏" },
    { "rename", nothing,
        [](Arch& a) {
            // Copying the current layer and changing just the name keeps its id, lock and
            // visibility as they were.
            a.updateArchLayer(a.archDoc()->layerById({}).copyWith({ .name = QStringLiteral("底图") }),
                QStringLiteral("图层已重命名"));
        },
        Door::undo, "图层已重命名" },
    { "grid", nothing, [](Arch& a) { a.setArchGrid(std::nullopt, 2); }, Door::recorded,
        "网格吸附：开（4 px）" },
    { "grid off", nothing, [](Arch& a) { a.setArchGrid(false, std::nullopt); }, Door::recorded,
        "网格吸附：关" },
    { "same grid", nothing, [](Arch& a) { a.setArchGrid(true, 20); }, Door::none, nullptr },
    { "pen", nothing, [](Arch& a) { a.setArchTool(ArchTool::pen); }, Door::state,
        "工具：手绘（松手自动识别）" },
    { "connect", nothing, [](Arch& a) { a.setArchTool(ArchTool::connect); }, Door::state,
        "工具：连线（拖到图形自动吸附）" },
    { "eraser", nothing, [](Arch& a) { a.setArchTool(ArchTool::eraser); }, Door::state,
        "工具：橡皮（拖过图形 / 墨迹 / 连线即擦除）" },
    { "select tool again", nothing, [](Arch& a) { a.setArchTool(ArchTool::select); }, Door::none, nullptr },
    { "rulers off", nothing, [](Arch& a) { a.setArchRulers(false); }, Door::state, "标尺：隐藏" },
    { "ortho on", nothing, [](Arch& a) { a.setArchOrtho(true); }, Door::state,
        "正交：开（移动约束水平 / 垂直）" },
    { "polar on at 22.5", [](Arch& a) { a.setArchPolarDeg(22.5); }, [](Arch& a) { a.setArchPolar(true); },
        Door::state, "极轴：开（23° 倍数吸附）" },
    { "polar step", nothing, [](Arch& a) { a.setArchPolarDeg(22.5); }, Door::state, "极轴角度：22.5°" },
    { "polar step clamped", nothing, [](Arch& a) { a.setArchPolarDeg(120); }, Door::state, "极轴角度：90°" },
    { "same polar step", nothing, [](Arch& a) { a.setArchPolarDeg(15); }, Door::none, nullptr },
    { "manual recognition", nothing, [](Arch& a) { a.setArchAutoRecognize(false); }, Door::state,
        "手绘：手动确认识别（画完点顶部「识别」按钮）" },
    { "zoom", nothing, [](Arch& a) { a.archZoomBy(1.1); }, Door::state, nullptr },
    { "zoom past the limit", [](Arch& a) { a.archSetView(0, 0, 16); }, [](Arch& a) { a.archZoomBy(1.1); },
        Door::none, nullptr },
    { "pan", nothing, [](Arch& a) { a.archSetView(10, 20); }, Door::state, nullptr },
    { "fit", nothing, [](Arch& a) { a.archFit(); }, Door::state, nullptr },
    { "recognise ink", nothing, [](Arch& a) { a.archRecognizeInk(); }, Door::state,
        "识别中：逐笔转化（1 笔）…" },
    { "recognise without ink", [](Arch& a) { a.selectArch(QStringLiteral("K1")), a.removeArchSelection(); },
        [](Arch& a) { a.archRecognizeInk(); }, Door::state, "没有待识别的墨迹（先用「手绘」画几笔）" },
    { "conversion", nothing, [](Arch& a) { a.commitArchConversion(text("S9"), {}, true); }, Door::undo,
        "识别为文本" },
    { "conversion in playback", nothing, [](Arch& a) { a.commitArchConversion(text("S9"), {}, false); },
        Door::recorded, "识别为文本" },
    { "ink", nothing, [](Arch& a) { a.addArchStroke({}); }, Door::undo, "手绘墨迹（未识别）" },
    { "move", nothing,
        [](Arch& a) {
            // The moves are given as an offset for each shape id; the next row passes none and
            // must change nothing.
            a.moveArchShapes({ { QStringLiteral("S1"), QPointF(5, 5) } });
        },
        Door::undo, "移动" },
    { "empty move", nothing, [](Arch& a) { a.moveArchShapes({}); }, Door::none, nullptr },
    { "connector", nothing,
        [](Arch& a) {
            // The caller supplies the status here as well, so the command does not build the names
            // of the joined shapes into it.
            a.addArchConnector(
                test::archConnector(QStringLiteral("C3"), QStringLiteral("S1"), QStringLiteral("S2")),
                QStringLiteral("连线：A → B"));
        },
        Door::undo, "连线：A → B" },
    { "erase", nothing, [](Arch& a) { a.eraseArchIds({ QStringLiteral("K1") }); }, Door::recorded, nullptr },
    { "erase nothing", nothing, [](Arch& a) { a.eraseArchIds({ QStringLiteral("S7") }); }, Door::none,
        nullptr },
    { "insert an empty mechanism", nothing, [](Arch& a) { a.insertLinkageIntoArchitecture(); }, Door::state,
        "机构为空：先插入模板或绘制机构" },
    { "open a plain shape", nothing, [](Arch& a) { a.openLinkageFromShape(QStringLiteral("S1")); },
        Door::none, nullptr },
};

class ArchDoorTest : public ArchTest, public ::testing::WithParamInterface<DoorCase> { };

TEST_P(ArchDoorTest, UndoDirtyStatusAndOneNotification)
{
    const DoorCase& k = GetParam();
    open(twoBoxes());
    // Runs before the baseline is taken. Removing a layer, for example, starts with one entry from
    // adding it, and the command must bring the stack to two.
    k.setup(arch());
    // A known text makes an untouched status visible in the rows whose expected status is nullptr.
    c->setStatus(QStringLiteral("before"));
    // Setup may have made the document dirty, which would hide whether the command itself does so.
    c->setDirty(false);
    const auto undo = c->undoStack().size();
    // Holding the pointer keeps the old document alive for the comparison at the end.
    const ArchDocPtr before = doc();
    // Reset last, because setup and the two setters above may notify too.
    notifications = 0;

    k.run(arch());

    EXPECT_EQ(c->undoStack().size(), undo + (k.door == Door::undo ? 1 : 0));
    EXPECT_EQ(c->dirty(), k.door == Door::undo || k.door == Door::recorded);
    EXPECT_EQ(c->status(), k.status ? QString::fromUtf8(k.status) : QStringLiteral("before"));
    EXPECT_EQ(notifications, k.door == Door::none ? 0 : 1);
    if (k.door == Door::none) {
        // Compares pointers: a command that changes nothing must leave the same document object in
        // place, not an equal copy.
        EXPECT_EQ(doc(), before);
    }
}

// GoogleTest accepts only letters, digits and underscores in these names, so "polar on at 22.5"
// becomes polar_on_at_22_5. Row names must still differ after the replacement, as duplicates are
// rejected.
INSTANTIATE_TEST_SUITE_P(Commands, ArchDoorTest, ::testing::ValuesIn(kDoors), [](const auto& info) {
    QString name = QString::fromLatin1(info.param.name);
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_"));
    return name.toStdString();
});

// ---- Selection

TEST_F(ArchTest, SelectionTogglesAppendsAndSelectsAllInKindOrder)
{
    open(twoBoxes());
    arch().selectArch(QStringLiteral("S1"));
    // The second argument toggles the id within the selection instead of replacing the selection.
    arch().selectArch(QStringLiteral("S2"), true);
    EXPECT_EQ(arch().archSelectedIds(), (QStringList { "S1", "S2" }));
    // The first call takes S1 out, leaving S2; the second puts it back behind S2.
    arch().selectArch(QStringLiteral("S1"), true);
    arch().selectArch(QStringLiteral("S1"), true);
    EXPECT_EQ(arch().archSelectedIds(), (QStringList { "S2", "S1" })) << "a second toggle appends at the end";
    // With several ids selected, the single selected id is the first of the list.
    EXPECT_EQ(arch().archSelId(), QStringLiteral("S2"));
    notifications = 0;
    arch().selectArchIds({ QStringLiteral("S1"), QStringLiteral("S2") });
    EXPECT_EQ(notifications, 1) << "another order is a change";

    arch().selectAllArch();
    // Shapes come first, then connectors, then ink strokes.
    EXPECT_EQ(arch().archSelectedIds(), (QStringList { "S1", "S2", "C1", "C2", "K1" }));
    arch().selectArch(std::nullopt);
    EXPECT_EQ(arch().archSelId(), std::nullopt);
    // Selecting is not an edit, so even after all these changes there is nothing to save or undo.
    EXPECT_FALSE(c->dirty());
    EXPECT_FALSE(c->canUndo());
}

TEST_F(ArchTest, DeleteCountsSelectedIdsAndTakesAttachedConnectors)
{
    open(twoBoxes());
    // S7 names nothing in the document, yet it counts towards the 2 in the status. C1 and C2 go
    // along with S1 and are not counted.
    arch().selectArchIds({ QStringLiteral("S1"), QStringLiteral("S7") });
    arch().removeArchSelection();
    EXPECT_EQ(c->status(), QStringLiteral("已删除 2 个对象")) << "the selected ids, not what went with them";
    EXPECT_EQ(doc()->allIds(), (QStringList { "S2", "K1" }));
    EXPECT_TRUE(arch().archSelectedIds().isEmpty());
    c->undo();
    // Compares values, since each call of twoBoxes builds a new document.
    EXPECT_EQ(*doc(), *twoBoxes());
}

// ---- Documents

TEST_F(ArchTest, NewOpenAndClearResetWhatTheyShould)
{
    // Set before opening, so that the checks in the loop cover the first opening as well as the
    // three steps.
    arch().setArchTool(ArchTool::pen);
    arch().setArchOrtho(true);
    open(twoBoxes());
    EXPECT_FALSE(c->dirty());
    EXPECT_EQ(arch().archFilePath(), QStringLiteral("/tmp/doc.arch.json"));
    EXPECT_EQ(c->status(), QStringLiteral("已打开 doc.arch.json"));

    struct Step {
        const char* name;
        std::function<void()> run;
        bool history; // an undo entry remains
        std::optional<QString> path;
        const char* status;
    };
    // Clearing is an edit of the same file: it can be undone and keeps the path. New and open
    // start another document and drop the history. The last path uses backslashes, and the status
    // must still show just the name after the last one.
    const Step steps[] = {
        { "clear", [this] { arch().archClear(); }, true, QStringLiteral("/tmp/doc.arch.json"),
            "已清空架构图" },
        { "new", [this] { arch().newArchProject(); }, false, std::nullopt, "新建架构图" },
        { "open", [this] { arch().loadArchDoc(twoBoxes(), QStringLiteral("C:\\x\\b.arch.json")); }, false,
            QStringLiteral("C:\\x\\b.arch.json"), "已打开 b.arch.json" },
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Selection, view and history are filled again before each step, so that a reset left out
        // would show.
        arch().selectAllArch();
        arch().archZoomBy(1.1);
        arch().addArchShape(text("T1"));
        notifications = 0;
        s.run();
        EXPECT_EQ(notifications, 1);
        EXPECT_TRUE(arch().archSelectedIds().isEmpty());
        EXPECT_EQ(c->canUndo(), s.history);
        EXPECT_FALSE(c->canRedo());
        EXPECT_EQ(arch().archFilePath(), s.path);
        // A new diagram counts as unsaved; opening is the one step that ends clean.
        EXPECT_EQ(c->dirty(), std::string(s.name) != "open");
        EXPECT_EQ(c->status(), QString::fromUtf8(s.status));
        // The view goes back to waiting for an automatic fit, and the zoom made above no longer
        // counts as the user's own.
        EXPECT_TRUE(arch().archFitPending());
        EXPECT_FALSE(arch().archViewTouched());
        EXPECT_EQ(arch().archTool(), ArchTool::pen) << "the tool and the aids stay";
        EXPECT_TRUE(arch().archOrtho());
        EXPECT_EQ(c->moduleId(), ModuleIds::architecture);
    }
}

TEST_F(ArchTest, UndoOfClearBringsTheDiagramBackWithItsLayers)
{
    open(twoBoxes());
    arch().addArchLayer();
    arch().toggleArchLayerLocked(QStringLiteral("LY2"));
    // The diagram at this point has two layers, the second of them locked.
    const ArchDocPtr full = doc();
    arch().archClear();
    EXPECT_TRUE(doc()->isEmpty());
    // An emptied diagram still has one layer, as elements need one to belong to.
    EXPECT_EQ(doc()->layers.size(), 1);
    c->undo();
    // Undo puts back the very object held before, so layers and locks return with it.
    EXPECT_EQ(doc(), full);
}

TEST_F(ArchTest, ChangeWithoutUndoKeepsTheHistoryAndSetsTheStatus)
{
    open(twoBoxes());
    arch().addArchShape(text("T1"));
    // Leaves the undo list empty and one entry to redo, so a change to either list can be seen.
    c->undo();
    notifications = 0;
    // The false asks for no undo entry. The document is replaced and marked dirty while the redo
    // entry survives.
    arch()._changeArch(ArchDoc::empty(), QStringLiteral("x"), false);
    EXPECT_TRUE(c->canRedo()) << "the lists stay as they are";
    EXPECT_FALSE(c->canUndo());
    EXPECT_TRUE(c->dirty());
    EXPECT_EQ(c->status(), QStringLiteral("x"));
    EXPECT_EQ(notifications, 1);
    // With the defaults the change is recorded for undo, and that discards what could be redone.
    arch()._changeArch(twoBoxes());
    EXPECT_EQ(c->status(), QStringLiteral("x")) << "no status given, none set";
    EXPECT_TRUE(c->canUndo());
    EXPECT_FALSE(c->canRedo());
}

// ---- What the canvas stores

TEST_F(ArchTest, ElementsWithoutALayerJoinTheActiveLayer)
{
    open(twoBoxes());
    // Adding a layer also makes it active, so LY2 is where the elements below must land.
    arch().addArchLayer();
    ArchShape t = text("T1");
    arch().addArchShape(t);
    arch().commitArchConversion(text("S9"), {}, true);
    arch().addArchStroke({});
    arch().addArchConnector(
        test::archConnector(QStringLiteral("C3"), QStringLiteral("S1"), QStringLiteral("T1")),
        QStringLiteral("连线"));
    EXPECT_EQ(shape("T1").layerId, QStringLiteral("LY2"));
    EXPECT_EQ(shape("S9").layerId, QStringLiteral("LY2"));
    EXPECT_EQ(doc()->strokes.last().layerId, QStringLiteral("LY2"));
    EXPECT_EQ(doc()->connectors.last().layerId, QStringLiteral("LY2"));
    t.layerId = QStringLiteral("L0");
    // LY2 is still active here; a layer already given takes precedence over it.
    arch().updateArchShape(t, QStringLiteral("x"));
    EXPECT_EQ(shape("T1").layerId, QStringLiteral("L0")) << "a given layer stays";
}

TEST_F(ArchTest, ConversionReplacesInPlaceAndRemovesWhatItConsumed)
{
    open(twoBoxes());
    // Reuses the id S1, so the conversion replaces the rectangle instead of adding a shape.
    ArchShape cylinder = test::archShape(QStringLiteral("S1"), ArchShapeType::cylinder, { 0, 0, 80, 90 });
    // The list names what the recognised shape consumed. Removing S2 takes C1 and C2 with it,
    // which leaves S1 alone.
    arch().commitArchConversion(cylinder, { QStringLiteral("K1"), QStringLiteral("S2") }, true);
    EXPECT_EQ(doc()->allIds(), (QStringList { "S1" })) << "S2's connectors go with it";
    EXPECT_EQ(shape("S1").type, ArchShapeType::cylinder);
    EXPECT_EQ(c->status(), QStringLiteral("识别为圆柱"));
}

TEST_F(ArchTest, MoveShiftsTheNamedShapesOnly)
{
    open(twoBoxes());
    ArchShape line = test::archShape(QStringLiteral("S3"), ArchShapeType::line, { 0, 0, 1, 1 });
    line.a = QPointF(10, 10);
    line.b = QPointF(110, 10);
    arch().addArchShape(line);
    // S8 does not exist and is passed over without stopping the other moves.
    arch().moveArchShapes({ { QStringLiteral("S1"), QPointF(5, -5) }, { QStringLiteral("S3"), QPointF(1, 2) },
        { QStringLiteral("S8"), QPointF(9, 9) } });
    EXPECT_EQ(shape("S1").rect, QRectF(5, -5, 100, 50));
    EXPECT_EQ(shape("S2").rect, QRectF(200, 100, 60, 40));
    // A line is placed by its ends, so the offset is added to them: (10, 10) + (1, 2) = (11, 12).
    EXPECT_EQ(shape("S3").a, QPointF(11, 12));
    EXPECT_EQ(doc()->strokes, twoBoxes()->strokes);
    EXPECT_EQ(doc()->connectors, twoBoxes()->connectors) << "loose ends and anchors stay as stored";
}

TEST_F(ArchTest, AnEraserDragIsOneUndoStep)
{
    open(twoBoxes());
    arch().selectArch(QStringLiteral("S1"));
    notifications = 0;
    // Records the undo entry before anything is erased, without a notification or the dirty flag.
    // It has to come before the first erasure, because eraseArchIds adds no entry of its own.
    arch().beginArchErase();
    EXPECT_EQ(c->undoStack().size(), 1);
    EXPECT_FALSE(c->dirty());
    EXPECT_EQ(notifications, 0);
    // Returns how many of the named ids were found: K1 counts and S9 does not.
    EXPECT_EQ(arch().eraseArchIds({ QStringLiteral("K1"), QStringLiteral("S9") }), 1);
    // Returns 1 although C1 and C2 disappear too, since just the named ids are counted.
    EXPECT_EQ(arch().eraseArchIds({ QStringLiteral("S2") }), 1);
    EXPECT_EQ(arch().eraseArchIds({ QStringLiteral("C1") }), 0) << "gone with S2";
    EXPECT_EQ(doc()->allIds(), (QStringList { "S1" }));
    EXPECT_EQ(arch().archSelectedIds(), (QStringList { "S1" }));
    EXPECT_EQ(c->undoStack().size(), 1);
    // One undo restores everything the separate erasures removed.
    c->undo();
    EXPECT_EQ(*doc(), *twoBoxes());
}

TEST_F(ArchTest, ShapeTypeLabels)
{
    // A sample of the types. The same labels appear inside status texts, for example after 新增 when
    // a library tile is inserted.
    const std::pair<ArchShapeType, const char*> rows[] = {
        { ArchShapeType::rect, "矩形" },
        { ArchShapeType::roundRect, "圆角矩形" },
        { ArchShapeType::client, "客户端（PC）" },
        { ArchShapeType::queue, "消息队列" },
        { ArchShapeType::mechanism, "机构" },
        { ArchShapeType::symbol, "图元" },
    };
    for (const auto& [type, label] : rows)
        EXPECT_EQ(archShapeTypeLabel(type), QString::fromUtf8(label));
}

} // namespace
} // namespace kvq::testing
