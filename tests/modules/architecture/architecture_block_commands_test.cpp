/*
 * Follows a mechanism from the mechanism module into an architecture block, out again for editing
 * and back into the same block. Both modules work on one controller, so they share its project,
 * undo stack, status and active module. The source shape id links the two directions: opening a
 * block sets it, and the next insertion updates that block while the link names a mechanism block,
 * or else adds a new one. The tests break the link by deletion, by undo and by pointing it at
 * another kind of shape.
 */
#include "architecture_command_fixture.h"
#include "modules/linkage/domain/linkage_test_docs.h"
#include "modules/linkage/linkage_commands.h"

namespace kvq::testing {
namespace {

using test::docOf;
using test::pt;

// Two frame points that far apart in x and y.
LinkageDocPtr spread(double dx, double dy)
{
    // The extent of the points is dx by dy, and either may be 0, which leaves no usable ratio.
    return docOf({ pt("P1", 0, 0, true), pt("P2", dx, dy, true) });
}

class ArchBlockTest : public ArchTest {
protected:
    LinkageCommands& lk() { return c->linkage(); }
    // A reference to the controller's own pointer, so it shows whichever mechanism is current when
    // read; copy it to keep an old one.
    const LinkageDocPtr& mechanism() const { return c->project().linkage; }

    // The mechanism as the mechanism module holds it, then sent as a new block; its id.
    QString sendNew(const LinkageDocPtr& d)
    {
        // Load first, since the insertion sends the controller's current mechanism. Inserting also
        // selects the block, which is why its id can be read from the selection.
        lk().loadLinkageDoc(d);
        arch().insertLinkageIntoArchitecture();
        return *arch().archSelId();
    }
};

TEST_F(ArchBlockTest, ANewBlockTakesTheMechanismsProportionsInTheMiddleOfTheCanvas)
{
    struct Row {
        double dx, dy;
        QSizeF size;
    };
    // The width is 280 in each row and the height follows the ratio within bounds: a vertical line
    // gives 504 = 1.8 x 280, a horizontal one 126 = 0.45 x 280, and equal extents give a square.
    const Row rows[] = { { 0, 2000, { 280, 504 } }, { 2000, 0, { 280, 126 } }, { 300, 300, { 280, 280 } } };
    open(twoBoxes());
    for (const Row& r : rows) {
        const QString id = sendNew(spread(r.dx, r.dy));
        const ArchShape& block = *doc()->shapeById(id);
        EXPECT_EQ(block.rect.size(), r.size);
        EXPECT_EQ(block.rect.center(), QPointF(594.5, 420.5)) << "before the canvas was laid out";
    }
    arch().setArchViewport({ 1000, 800 });
    arch().archSetView(100, 50, 2);
    const QString id = sendNew(spread(300, 300));
    const ArchShape& block = *doc()->shapeById(id);
    // The canvas centre (500, 400) goes back through the view's offset and scale: (500 - 100) / 2
    // = 200 and (400 - 50) / 2 = 175.
    EXPECT_EQ(block.rect.center(), QPointF(200, 175));
    EXPECT_EQ(block.type, ArchShapeType::mechanism);
    EXPECT_EQ(block.text, QStringLiteral("机构"));
    EXPECT_EQ(block.stroke, c->drawColor());
    EXPECT_EQ(block.fill, archTranslucentFill(c->drawColor()));
    EXPECT_EQ(block.layerId, QStringLiteral("L0"));
    EXPECT_EQ(doc()->shapes.last().id, block.id) << "on top of the drawing";
}

TEST_F(ArchBlockTest, RoundTripWritesTheEditBackIntoTheSameBlock)
{
    open(twoBoxes());
    // Leaves the architecture module so that the check below proves the insertion itself switches
    // back to it.
    c->setModuleId(ModuleIds::linkage, QString());
    const QString id = sendNew(spread(300, 100));
    EXPECT_EQ(c->moduleId(), ModuleIds::architecture);
    EXPECT_EQ(c->status(), QStringLiteral("已把机构插入架构图"));
    // Copied by value, because later commands replace the document and this state is compared with
    // afterwards.
    const ArchShape inserted = *doc()->shapeById(id);
    EXPECT_EQ(inserted.mechanism->encode(), mechanism()->encode());
    EXPECT_NE(inserted.mechanism, mechanism()) << "a copy, never shared";

    // Opening: no undo entry, the mechanism module active, dirty, no file.
    lk().setLinkageTool(LinkageTool::bar);
    // A tool and a selection are set beforehand so that opening the block has something to reset.
    lk().selectLinkage(QStringLiteral("P1"));
    const auto undo = c->undoStack().size();
    notifications = 0;
    arch().openLinkageFromShape(id);
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(c->undoStack().size(), undo);
    EXPECT_EQ(c->moduleId(), ModuleIds::linkage);
    EXPECT_EQ(c->status(), QStringLiteral("编辑架构图机构块"));
    EXPECT_EQ(arch().linkageSourceShapeId(), id);
    EXPECT_EQ(lk().linkageTool(), LinkageTool::select);
    EXPECT_TRUE(lk().linkageSelection().isEmpty());
    EXPECT_EQ(lk().linkageHome().size(), 2);
    EXPECT_EQ(lk().linkageFilePath(), std::nullopt);
    EXPECT_TRUE(c->dirty());
    EXPECT_EQ(mechanism()->encode(), inserted.mechanism->encode());
    // Equal content in another object: editing the opened mechanism must not reach the snapshot
    // inside the block.
    EXPECT_NE(mechanism(), inserted.mechanism);

    // An edit there; the block's text cleared meanwhile comes back.
    lk().addLinkagePoint({ 50, 50 });
    const QByteArray edited = mechanism()->encode();
    ArchShape cleared = inserted;
    cleared.text.clear();
    arch().updateArchShape(cleared, QStringLiteral("编辑文字"));
    notifications = 0;
    // The link still names the block, so this call updates it in place; the count of 3 below is
    // the two boxes and that one block.
    arch().insertLinkageIntoArchitecture();
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(c->moduleId(), ModuleIds::architecture);
    EXPECT_EQ(c->status(), QStringLiteral("已更新架构图机构块"));
    EXPECT_EQ(arch().archSelectedIds(), (QStringList { id }));
    EXPECT_EQ(arch().linkageSourceShapeId(), std::nullopt);
    const ArchShape& updated = *doc()->shapeById(id);
    EXPECT_EQ(updated.mechanism->encode(), edited);
    EXPECT_EQ(updated.text, QStringLiteral("机构"));
    EXPECT_EQ(updated.rect, inserted.rect);
    EXPECT_EQ(doc()->shapes.size(), 3);

    // Four entries are undone, newest first: the write-back, the text, the added point and the
    // insertion. Opening the block added none, so it takes no undo of its own.
    c->undo();
    EXPECT_EQ(doc()->shapeById(id)->mechanism->encode(), inserted.mechanism->encode());
    c->undo(); // the text
    c->undo(); // the edit of the mechanism
    c->undo();
    EXPECT_EQ(doc()->shapeById(id), nullptr) << "the insertion itself undone";
}

TEST_F(ArchBlockTest, ADeletedBlocksLinkIsForgotten)
{
    open(twoBoxes());
    const QString id = sendNew(spread(300, 100));
    arch().openLinkageFromShape(id);
    arch().selectArch(id);
    arch().removeArchSelection();
    EXPECT_EQ(arch().linkageSourceShapeId(), std::nullopt);

    // A later shape given the same id is not the block being edited.
    ArchShape other = test::archShape(id, ArchShapeType::mechanism, { 0, 0, 50, 50 }, QStringLiteral("其他"));
    other.mechanism = spread(10, 10);
    arch().addArchShape(other);
    arch().insertLinkageIntoArchitecture();
    EXPECT_EQ(c->status(), QStringLiteral("已把机构插入架构图"));
    // The later shape keeps its own text and mechanism; storing it has merely filled in the layer.
    EXPECT_EQ(*doc()->shapeById(id), [&] {
        ArchShape stored = other;
        stored.layerId = QStringLiteral("L0");
        return stored;
    }());
    EXPECT_NE(*arch().archSelId(), id);
}

TEST_F(ArchBlockTest, ALinkUndoneAwayOrToAnotherKindOfShapeMakesANewBlock)
{
    open(twoBoxes());
    const QString id = sendNew(spread(300, 100));
    arch().openLinkageFromShape(id);
    // Opening left no undo entry, so the newest one is still the insertion, and undoing it removes
    // the linked block.
    c->undo(); // the insertion
    arch().addArchShape(test::archShape(id, ArchShapeType::mechanism, { 0, 0, 50, 50 }));
    EXPECT_EQ(arch().linkageSourceShapeId(), std::nullopt);

    // Sets the link directly to a rectangle: an existing id is not enough, the shape must also be
    // a mechanism block.
    lk().setLinkedArchShapeId(QStringLiteral("S1"));
    arch().insertLinkageIntoArchitecture();
    EXPECT_EQ(shape("S1"), twoBoxes()->shapes.first()) << "a rectangle is no block";
    EXPECT_EQ(c->status(), QStringLiteral("已把机构插入架构图"));
}

TEST_F(ArchBlockTest, BlocksWithoutSnapshotOpenNothing)
{
    open(twoBoxes());
    // S7 has the block type but no mechanism in it, while S8 does not exist at all; both must
    // leave the current mechanism and module alone.
    arch().addArchShape(test::archShape(QStringLiteral("S7"), ArchShapeType::mechanism, { 0, 0, 50, 50 }));
    lk().loadLinkageDoc(spread(10, 10));
    const LinkageDocPtr before = mechanism();
    notifications = 0;
    arch().openLinkageFromShape(QStringLiteral("S7"));
    arch().openLinkageFromShape(QStringLiteral("S8"));
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(mechanism(), before);
    EXPECT_EQ(c->moduleId(), ModuleIds::architecture);
}

TEST_F(ArchBlockTest, RefreshCopiesTheCurrentMechanismIntoAnyBlock)
{
    open(twoBoxes());
    const QString first = sendNew(spread(300, 100));
    const QString second = sendNew(spread(100, 300));
    ArchShape cleared = *doc()->shapeById(second);
    cleared.text.clear();
    arch().updateArchShape(cleared, QStringLiteral("编辑文字"));
    arch().openLinkageFromShape(first);
    lk().addLinkagePoint({ 50, 50 });

    const auto undo = c->undoStack().size();
    // Refreshing names its target, so it works on the second block while the first is linked.
    // Unlike an insertion, it keeps the link and stays in the mechanism module.
    arch().updateArchMechanismShape(second);
    EXPECT_EQ(c->undoStack().size(), undo + 1);
    EXPECT_EQ(c->status(), QStringLiteral("已刷新架构图机构块"));
    EXPECT_EQ(doc()->shapeById(second)->mechanism->encode(), mechanism()->encode());
    EXPECT_EQ(doc()->shapeById(second)->text, QString()) << "the text stays as it is";
    EXPECT_EQ(arch().linkageSourceShapeId(), first);
    EXPECT_EQ(c->moduleId(), ModuleIds::linkage);

    arch().updateArchMechanismShape(QStringLiteral("S1"));
    EXPECT_EQ(c->undoStack().size(), undo + 1) << "a rectangle is not refreshed";
    // An empty mechanism is refused with a status.
    lk().newLinkageProject();
    arch().updateArchMechanismShape(second);
    EXPECT_EQ(c->status(), QStringLiteral("机构为空，无法刷新"));
}

} // namespace
} // namespace kvq::testing
