// The electrical result as blocks of the architecture diagram.

#include "elec_command_fixture.h"
#include "modules/architecture/architecture_commands.h"
#include "modules/elec/elec_commands_arch.h"

namespace kvq::testing {
namespace {

// The IO counts come in the order DI, DO, AI, AO. The list must hold four entries, because each is
// read by index without a check.
ElecCabinetSpec cabinet(const QString& code, double kw = 0, QList<qint64> io = { 0, 0, 0, 0 })
{
    ElecCabinetSpec cab;
    cab.code = code;
    cab.name = code + QStringLiteral(" 柜");
    cab.powerKw = kw;
    cab.ioDi = io[0];
    cab.ioDo = io[1];
    cab.ioAi = io[2];
    cab.ioAo = io[3];
    return cab;
}

// The cabinets keep the order of the codes. Block numbers and grid places follow that order, so
// the expectations below depend on it.
ElecDoc withCabinets(const QStringList& codes)
{
    ElecDoc d;
    for (const QString& code : codes)
        d.cabinetSpecs.append(cabinet(code));
    return d;
}

QStringList idsOf(const QList<ArchShape>& shapes)
{
    QStringList ids;
    for (const ArchShape& s : shapes)
        ids.append(s.id);
    return ids;
}

TEST(ElecArchBlocks, OneCabinetIsOneBlockCentredOnTheCanvasCentre)
{
    ArchDoc arch;
    // Zoom and pan are set so that the middle of the window is not the middle of the diagram, and
    // a block placed without undoing the view would land elsewhere.
    arch.zoom = 2;
    arch.panX = 100;
    arch.panY = -40;
    const ElecDoc elec = withCabinets({ "1Q101" });
    const ElecArchBlocks out = elecArchBlocks(elec, arch, QSizeF(900, 500));
    ASSERT_EQ(out.doc->shapes.size(), 1);
    const ArchShape& s = out.doc->shapes[0];
    // ((450 - 100) / 2, (250 + 40) / 2) = (175, 145).
    EXPECT_EQ(s.rect, QRectF(175 - 115, 145 - 48, 230, 96));
    EXPECT_EQ(s.id, "E1");
    EXPECT_EQ(s.type, ArchShapeType::roundRect);
    EXPECT_EQ(s.fill, 0x26ffb020u);
    EXPECT_EQ(s.stroke, 0xffffb020u);
    EXPECT_EQ(s.strokeWidth, 1.8);
    EXPECT_EQ(s.layerId, "L0");
    // The lines are code, name and load. Power has one decimal even when it is zero.
    EXPECT_EQ(s.text, "1Q101\n1Q101 柜\n0.0 kW · 0 IO");
    // Connectors run from a hub to the other blocks, so a single block has none.
    EXPECT_TRUE(out.doc->connectors.isEmpty());
    EXPECT_EQ(out.newShapeIds, QStringList { "E1" });
    EXPECT_EQ(out.status, "已把 1 面电柜插入架构图");
}

TEST(ElecArchBlocks, CabinetsFormAGridFedFromTheHub)
{
    ArchDoc arch;
    // Without a recorded canvas the grid centres on the page.
    const ElecArchBlocks four = elecArchBlocks(withCabinets({ "A", "B", "C", "D" }), arch, QSizeF(0, 0));
    ASSERT_EQ(four.doc->shapes.size(), 4);
    // Three columns of 230 with gaps of 26 are 742 wide, so x0 = 594.5 - 371 = 223.5. Two rows of
    // 96 with one gap are 218 high, so y0 = 420.5 - 109 = 311.5.
    const double x0 = 594.5 - (3 * 230 + 2 * 26) / 2.0;
    const double y0 = 420.5 - (2 * 96 + 26) / 2.0;
    EXPECT_EQ(four.doc->shapes[0].rect.topLeft(), QPointF(x0, y0));
    EXPECT_EQ(four.doc->shapes[2].rect.topLeft(), QPointF(x0 + 512, y0));
    // The fourth block starts the second row at the left edge, 96 + 26 = 122 lower; a row that is
    // not full is not centred.
    EXPECT_EQ(four.doc->shapes[3].rect.topLeft(), QPointF(x0, y0 + 122));
    // With no 1Q601 among the codes the first block is the hub, and each of the other three gets
    // one connector from it.
    ASSERT_EQ(four.doc->connectors.size(), 3);
    for (const ArchConnector& k : four.doc->connectors) {
        EXPECT_EQ(k.fromId, "E1");
        EXPECT_EQ(k.from, four.doc->shapes[0].rect.center());
        EXPECT_EQ(k.label, "馈电");
        EXPECT_EQ(k.color, 0xffffb020u);
        EXPECT_FALSE(k.dashed);
    }
    EXPECT_EQ(four.doc->connectors[2].toId, "E4");
    EXPECT_EQ(four.doc->connectors[2].to, four.doc->shapes[3].rect.center());
    EXPECT_EQ(four.doc->connectors[0].id, "C1");

    // "1Q601" is the hub wherever it stands.
    const ElecArchBlocks hub = elecArchBlocks(withCabinets({ "1Q101DQQD1", "1Q601", "1Q201DQQD1" }), arch, {});
    ASSERT_EQ(hub.doc->connectors.size(), 2);
    // The hub is the second block. The connectors still follow the cabinet order and just skip the
    // hub itself.
    EXPECT_EQ(hub.doc->connectors[0].fromId, "E2");
    EXPECT_EQ(hub.doc->connectors[0].toId, "E1");
    EXPECT_EQ(hub.doc->connectors[1].toId, "E3");

    // A hub code shared by a later cabinet: the later block is the hub; the earlier one is fed.
    const ElecArchBlocks twin = elecArchBlocks(withCabinets({ "1Q601", "X", "1Q601" }), arch, {});
    ASSERT_EQ(twin.doc->connectors.size(), 2);
    EXPECT_EQ(twin.doc->connectors[0].fromId, "E3");
    EXPECT_EQ(twin.doc->connectors[0].toId, "E1");
    EXPECT_EQ(twin.doc->connectors[1].toId, "E2");
}

TEST(ElecArchBlocks, NewIdsTakeTheFreeNumbersAndExistingElementsStay)
{
    // The existing elements leave gaps on purpose. Shapes and strokes share the E numbers, so E5
    // is taken although it is a stroke, and the three blocks become E2, E4 and E6. Connectors
    // count separately under C, where C2 is taken, which leaves C1 and C3.
    ArchDoc arch;
    ArchShape e1;
    e1.id = QStringLiteral("E1");
    ArchShape e3 = e1;
    e3.id = QStringLiteral("E3");
    ArchConnector c2;
    c2.id = QStringLiteral("C2");
    ArchStroke e5;
    e5.id = QStringLiteral("E5");
    arch.shapes = { e1, e3 };
    arch.connectors = { c2 };
    arch.strokes = { e5 };
    arch.layers.append(ArchLayer { QStringLiteral("L1"), QStringLiteral("电气") });
    // New blocks and connectors go to the active layer, not to the first one.
    arch.activeLayerId = QStringLiteral("L1");
    const ElecArchBlocks out = elecArchBlocks(withCabinets({ "A", "B", "C" }), arch, {});
    EXPECT_EQ(idsOf(out.doc->shapes), QStringList({ "E1", "E3", "E2", "E4", "E6" }));
    EXPECT_EQ(out.newShapeIds, QStringList({ "E2", "E4", "E6" }));
    ASSERT_EQ(out.doc->connectors.size(), 3);
    // Existing elements stay in front and unchanged, and the new ones are appended after them.
    EXPECT_EQ(out.doc->connectors[0], c2);
    EXPECT_EQ(out.doc->connectors[1].id, "C1");
    EXPECT_EQ(out.doc->connectors[2].id, "C3");
    EXPECT_EQ(out.doc->connectors[1].layerId, "L1");
    EXPECT_EQ(out.doc->shapes[2].layerId, "L1");
    EXPECT_EQ(out.doc->strokes, arch.strokes);
}

TEST(ElecArchBlocks, LabelsAndTheSummaryBlock)
{
    ElecDoc elec;
    // 11.57 is rounded to one decimal, and the four IO counts are added up: 2 + 2 + 1 + 0 = 5.
    elec.cabinetSpecs = { cabinet("1Q101", 11.57, { 2, 2, 1, 0 }) };
    EXPECT_EQ(elecArchBlocks(elec, ArchDoc(), {}).doc->shapes[0].text, "1Q101\n1Q101 柜\n11.6 kW · 5 IO");

    // Devices only: one summary block of 300 x 130 on the centre.
    ElecDoc devicesOnly;
    devicesOnly.devices = QList<ElecDeviceSpec> { device("D1", "泵", "1Q101") };
    ArchDoc arch;
    arch.zoom = 0; // a damaged view falls back to the page centre
    const ElecArchBlocks out = elecArchBlocks(devicesOnly, arch, QSizeF(800, 600));
    ASSERT_EQ(out.doc->shapes.size(), 1);
    EXPECT_EQ(out.doc->shapes[0].rect, QRectF(594.5 - 150, 420.5 - 65, 300, 130));
    // With no cabinets to add up, the IO number comes from the rows derived from the devices, so
    // the test asks the same function instead of fixing a number.
    EXPECT_EQ(out.doc->shapes[0].text,
        QStringLiteral("电气架构\n%1 IO · 0 电柜").arg(elecIoRows(devicesOnly).size()));
    EXPECT_EQ(out.newShapeIds, QStringList { out.doc->shapes[0].id });
    EXPECT_EQ(out.status, "已把电气架构摘要插入架构图");
    EXPECT_TRUE(out.doc->connectors.isEmpty());
}

TEST_F(ElecTest, InsertingIsOneUndoableArchitectureChange)
{
    open(ElecDoc::empty());
    // A selection set beforehand shows that the refused insert leaves it alone. The module and the
    // undo history must stay as they are too.
    c->architecture().selectArchIds({ "X" });
    e().insertElecIntoArchitecture();
    EXPECT_EQ(c->status(), "还没有电气架构结果");
    EXPECT_FALSE(c->canUndo());
    EXPECT_EQ(c->moduleId(), ModuleIds::elec);
    EXPECT_EQ(c->architecture().archSelectedIds(), QStringList { "X" });

    ElecDoc elec;
    elec.cabinetSpecs = { cabinet("1Q101"), cabinet("1Q601") };
    open(std::make_shared<const ElecDoc>(elec));
    // The old pointers keep the documents from before the insert, so the result can be compared
    // with them after the project has moved on.
    const ArchDocPtr before = c->project().arch;
    const ElecDocPtr elecBefore = c->project().elec;
    notifications = 0;
    e().insertElecIntoArchitecture();
    // The diagram change and the module switch notify once each.
    EXPECT_EQ(notifications, 2);
    const QList<ArchShape>& shapes = c->project().arch->shapes;
    // Sizes are compared with the diagram from before, so the test does not depend on what a new
    // project's diagram contains.
    ASSERT_EQ(shapes.size(), before->shapes.size() + 2);
    // The new blocks are the architecture selection, in order.
    EXPECT_EQ(c->architecture().archSelectedIds(), QStringList({ shapes[shapes.size() - 2].id, shapes.last().id }));
    // Two cabinets need one connector: 1Q601 is the hub although it comes second.
    EXPECT_EQ(c->project().arch->connectors.size(), before->connectors.size() + 1);
    // Compares pointers, not contents: the electrical document must not even be replaced by an
    // equal copy.
    EXPECT_EQ(c->project().elec, elecBefore);
    EXPECT_EQ(c->moduleId(), ModuleIds::architecture);
    EXPECT_EQ(c->status(), "已把 2 面电柜插入架构图");
    EXPECT_TRUE(c->dirty());
    // Blocks and connector form one undo step, so a single undo has to bring back the whole
    // earlier diagram.
    EXPECT_EQ(c->undoStack().size(), 1);
    c->undo();
    EXPECT_EQ(*c->project().arch, *before);
}

} // namespace
} // namespace kvq::testing
