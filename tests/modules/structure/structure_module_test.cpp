// New, save and reopen of structure documents through the application's shell.

#include "modules/structure/structure_shell.h"
#include "persistence/file_io.h"

#include <gtest/gtest.h>

namespace kvq {
namespace {

using test::settle;
using test::StructureShell;
using test::withAccessibleName;

TEST(StructureModule, NewFromTheHomeCardSavedAndReopenedFromTheRecentRow)
{
    const QList<QPointF> trail = { { 0, 0 }, { 40, 10 }, { 80, 0 } };
    // The first pass has no trail to take over; in the second the linkage holds one for P2. The
    // new document must adopt that trail and its point id, so the trail has to be in place before
    // the card is clicked.
    for (const bool traced : { false, true }) {
        SCOPED_TRACE(traced);
        StructureShell f;
        AppController& c = *f.controller;
        if (traced) {
            LinkTrails trails;
            trails.insert(QStringLiteral("P2"), trail);
            Project p = c.project();
            p.linkage = LinkageDoc::empty()->copyWith({ .trails = trails });
            c.replaceProject(p);
        }
        QTest::mouseClick(
            withAccessibleName(f.shell, QStringLiteral("moduleCard"), QStringLiteral("structure")),
            Qt::LeftButton);
        settle();
        ASSERT_EQ(c.moduleId(), QStringLiteral("structure"));
        EXPECT_TRUE(c.dirty());
        EXPECT_EQ(f.doc().trajectory, traced ? trail : QList<QPointF> {});
        EXPECT_EQ(
            f.doc().sourcePointId, traced ? std::optional<QString>(QStringLiteral("P2")) : std::nullopt);
        EXPECT_EQ(c.structure().structureSketchTool(), StructureSketchTool::pen);

        const QString path = f.ts.path(QStringLiteral("docs/road.struct.json"));
        // The save picker answers with this path, so it must be set before Ctrl+S. The picks list
        // records what the picker was asked for.
        f.nextPick = path;
        f.key(Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(f.picks, QStringList { QStringLiteral("save .struct.json") });
        ASSERT_FALSE(c.dirty());
        EXPECT_EQ(c.status(), QStringLiteral("已保存 road.struct.json（含 .bak 备份）"));
        const QByteArray first = readFileBytes(path);
        ASSERT_EQ(first, f.doc().encode());

        // A second save keeps the first beside it and asks for no name.
        c.structure().addStructureTrajectoryPoint({ 500, 500 });
        f.key(Qt::Key_S, Qt::ControlModifier);
        // Still one pick: the path of the first save is reused. The .bak holds the bytes from
        // before the added point.
        EXPECT_EQ(f.picks.size(), 1);
        EXPECT_EQ(readFileBytes(path + QStringLiteral(".bak")), first);
        const QByteArray saved = readFileBytes(path);

        f.reopenFromRecent();
        ASSERT_EQ(c.moduleId(), QStringLiteral("structure"));
        EXPECT_FALSE(c.dirty());
        EXPECT_EQ(c.structure().structureSketchTool(), StructureSketchTool::select);
        // The canvas fits the view to the content on entering the module; the rest is as saved.
        const StructureDocPtr stored = StructureDoc::decode(saved);
        // The stored zoom and pan are put back before encoding; otherwise the fit on entry could
        // make the bytes differ although the content is the same.
        EXPECT_EQ(
            f.doc().copyWith({ .zoom = stored->zoom, .panX = stored->panX, .panY = stored->panY })->encode(),
            saved);
    }
}

TEST(StructureModule, ATextThatIsNoStructureDocumentChangesNothing)
{
    StructureShell f;
    AppController& c = *f.controller;
    const StructureDocPtr before = c.project().structure;
    // The text is valid JSON but an array, so loading must throw before it touches the project.
    // The check below compares pointers, so even an equal new document would count as a change,
    // and no path may be recorded either.
    EXPECT_ANY_THROW(
        moduleById(QStringLiteral("structure"))->loadDocument(c, "[1, 2]", QStringLiteral("x.struct.json")));
    EXPECT_EQ(c.project().structure, before);
    EXPECT_FALSE(c.structurePath());
}

} // namespace
} // namespace kvq
