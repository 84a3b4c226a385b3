// The model tree of the mechanism right panel and the edit dialog it opens.

#include "modules/linkage/ui/linkage_model_tree.h"
#include "modules/linkage/ui/linkage_panel_fixture.h"
#include "modules/linkage/ui/linkage_panel_parts.h"

#include <QAbstractScrollArea>
#include <QListView>
#include <QMenu>
#include <QScrollBar>

namespace kvq::testing {
namespace {

using namespace kvq::test;

// Drives the right panel's model tree with real mouse events on the list's viewport and checks the
// outcome in the tree's model, the document and the selection. Entries are addressed by string
// keys: entry() turns a key into a model index, and clickItem() asks showItem() for the rectangle
// to hit. For the list tests the order is document, showRight(), showTab("tree"), then expand(),
// because groups start collapsed and a row under a collapsed group has no index. The edit dialog
// is tested apart from the tree, by steps queued before it opens.
class LinkageTreeTest : public LinkagePanelTest {
protected:
    // Null while another tab is showing, so it is asked anew on each use and not kept across a tab
    // change.
    LinkageModelTreePanel* tree() const { return right->tree(); }
    using Role = LinkageTreeModel::Role;

    // The header's buttons are LinkItem widgets, not list entries, so they are pressed with
    // click() and not with clickItem().
    LinkItem* headerItem(const QString& key) const { return tree()->header()->find(key); }
    // The list's entry with that key ("tree-" + id, "tree-group-" + title, "model-tree-empty").
    QModelIndex entry(const QString& key) const { return tree()->model()->indexOfKey(key); }
    bool listed(const QString& key) const { return entry(key).isValid(); }
    // A click where the user sees the entry, or a row's eye or delete button.
    void clickItem(const QString& key, Qt::MouseButton button = Qt::LeftButton)
    {
        // The rectangle is in viewport coordinates, where the mouse event is sent. An empty one
        // leaves nothing to hit; the assertion then ends this helper only, and the calling test
        // goes on.
        const QRect at = tree()->showItem(key);
        ASSERT_FALSE(at.isEmpty()) << key.toStdString();
        // Any button but the left is pressed without a release: the menu test expects its popup
        // from the press alone.
        if (button == Qt::LeftButton)
            QTest::mouseClick(tree()->view()->viewport(), button, Qt::NoModifier, at.center());
        else
            QTest::mousePress(tree()->view()->viewport(), button, Qt::NoModifier, at.center());
        settle();
    }
    // The key takes the bare title, such as "驱动", while the label that groupTitles() returns
    // carries the count, "驱动（2）".
    void expand(const QString& title) { clickItem(QStringLiteral("tree-group-") + title); }
    QStringList groupTitles() const
    {
        QStringList out;
        const LinkageTreeModel& m = *tree()->model();
        // Rows of expanded groups stand between the headers in the same flat list, so entries are
        // filtered by kind.
        for (int i = 0; i < m.rowCount(); ++i)
            if (m.index(i).data(Role::entryRole).toInt() == int(LinkageTreeModel::Entry::group))
                out.append(m.index(i).data().toString());
        return out;
    }
    // The title and second line of a row.
    QStringList rowTexts(const QString& id) const
    {
        const QModelIndex row = entry(QStringLiteral("tree-") + id);
        // A missing row, or one whose group is collapsed, gives a text that no row has, so a
        // comparison fails readably.
        if (!row.isValid())
            return { "<none>" };
        QStringList texts { row.data().toString() };
        // A row without a second line gives a list of one, as the reference line L1 does.
        if (!row.data(Role::subRole).toString().isEmpty())
            texts.append(row.data(Role::subRole).toString());
        return texts;
    }
    // The colour the list shows at a point of the entry's box.
    QColor shownAt(const QString& key, QPoint offset) const
    {
        const QRect box = tree()->showItem(key);
        // Reads the painted pixels and not a model role, so it tells whether a state really
        // reaches the screen.
        return tree()->view()->viewport()->grab().toImage().pixelColor(box.topLeft() + offset);
    }
};

// A document with one element of every kind, and a few variants the rows tell apart.
LinkageDocPtr everyKind()
{
    // Works on a copy of the document docOf() returns, which can be changed by index here before
    // it is shared as const again.
    LinkageDoc d = *docOf(
        { pt("P1", 0, 0, true), pt("P2", 40, 0), pt("P3", 100, 80), slider("P4", 0, 200, 300, 30) },
        { bar("B1", "P1", "P2"), bar("B2", "P2", "P3") },
        { gear("G1", "P1", 20, 0, LinkGearKind::gear, 24), gear("G2", "P3", 30, 0, LinkGearKind::bevel, 18) },
        { motor("D1", "B1"), motor("D2", "P4", 25) }, { { "M1", "G1", "G2", LinkMeshKind::bevel, 0 } });
    d.points[3].anchor = true; // a frame point that is a slider stays a slider
    // Index 1 is B2 and D2: the rigid end adds "含刚性连接" to the bar's second line, and the disabled
    // linear motor reads "直线驱动" and ends in "已停用".
    d.bars[1].bJoint = LinkBarJoint::rigid;
    d.motors[1].kind = LinkMotorKind::linear;
    d.motors[1].enabled = false;
    // No radii are set on the cam or the eccentric, so their rows show the types' own defaults: rx
    // 58 and ry 42, r 40 and e 12.
    LinkCam cam;
    cam.id = QStringLiteral("C2");
    cam.center = QStringLiteral("P3");
    d.cams = { cam };
    LinkEccentric e;
    e.id = QStringLiteral("E1");
    e.pivot = QStringLiteral("P1");
    e.follower = QStringLiteral("P2");
    d.eccentrics = { e };
    LinkSpring s;
    s.id = QStringLiteral("S1");
    s.a = QStringLiteral("P2");
    s.b = QStringLiteral("P3");
    d.springs = { s };
    LinkDimension q;
    q.id = QStringLiteral("Q1");
    q.a = QStringLiteral("P1");
    q.b = QStringLiteral("P2");
    // Equals the distance from P1 (0, 0) to P2 (40, 0).
    q.value = 40;
    q.enabled = false;
    d.dimensions = { q };
    LinkLine l;
    l.id = QStringLiteral("L1");
    l.b = QPointF(50, 50);
    d.lines = { l };
    return std::make_shared<const LinkageDoc>(d);
}

TEST_F(LinkageTreeTest, EmptyDocumentAndOneWithoutCountedElements)
{
    // No document is opened first: the fixture's initial one has no elements, and the list then
    // holds a single placeholder entry.
    showRight();
    showTab("tree");
    ASSERT_TRUE(tree());
    EXPECT_EQ(allTexts(tree()->header()), (QStringList { "模型树", "(0)" }));
    ASSERT_TRUE(listed(QStringLiteral("model-tree-empty")));
    EXPECT_EQ(entry(QStringLiteral("model-tree-empty")).data().toString(),
        QStringLiteral("画布上还没有机构对象。"));
    EXPECT_EQ(tree()->model()->rowCount(), 1);

    // Constraints and meshes get groups with counts of their own but do not add to the header's
    // total, which stays at 0. The mesh is listed although the document has neither G1 nor G2.
    LinkageDoc d = *docOf({}, {}, {}, {}, { { "M1", "G1", "G2", LinkMeshKind::external, 0 } });
    LinkConstraint k;
    k.id = QStringLiteral("C1");
    d.constraints = { k };
    open(std::make_shared<const LinkageDoc>(d));
    settle();
    EXPECT_EQ(allTexts(tree()->header()), (QStringList { "模型树", "(0)" }));
    EXPECT_EQ(groupTitles(), (QStringList { "几何约束（1）", "啮合 / 传动（1）" }));
    // With a total of 0 the tab's label carries no number.
    EXPECT_EQ(right->tabs()->items()[1]->text(), QStringLiteral("模型树"));
}

TEST_F(LinkageTreeTest, GroupsAndRowsOfEveryKind)
{
    open(everyKind());
    showRight();
    showTab("tree");
    EXPECT_EQ(groupTitles(),
        (QStringList { "点 / 关节（4）", "杆件（2）", "传动件（2）", "凸轮（1）", "偏心轮（1）", "弹簧（1）",
            "尺寸标注（1）", "驱动（2）", "啮合 / 传动（1）", "参考线（1）" }));
    EXPECT_FALSE(listed(QStringLiteral("tree-P1"))) << "groups start collapsed";
    for (const char* g : { "点 / 关节", "杆件", "传动件", "凸轮", "偏心轮", "尺寸标注", "驱动", "参考线" })
        expand(QString::fromUtf8(g));
    // The word after the id follows the point's state: P1 is a frame point, P2 a free hinge. P4 is
    // anchored too, yet reads as a slider and shows its rail's angle and length in place of
    // coordinates.
    EXPECT_EQ(rowTexts("P1"), (QStringList { "P1 · 机架", "x 0.0 · y 0.0" }));
    EXPECT_EQ(rowTexts("P2"), (QStringList { "P2 · 铰链", "x 40.0 · y 0.0" }));
    EXPECT_EQ(rowTexts("P4"), (QStringList { "P4 · 滑块", "导轨 30° · L 300" }));
    EXPECT_EQ(rowTexts("B1"), (QStringList { "B1 · P1 → P2", "40.0 mm" }));
    // From P2 (40, 0) to P3 (100, 80) is 60 by 80, a distance of 100. The expected text is built
    // from the document's own barLength(), so the row is held to the document and not to a typed
    // number.
    EXPECT_EQ(rowTexts("B2")[1],
        formatFixed(doc()->barLength(QStringLiteral("B2")), 1) + QStringLiteral(" mm · 含刚性连接"));
    EXPECT_EQ(rowTexts("G1"), (QStringList { "G1 · 齿轮 Z24", "r 20.0 · x 0.00" }));
    EXPECT_EQ(rowTexts("G2"), (QStringList { "G2 · 伞齿轮 Z18", "r 30.0 · x 0.00 · Σ 90°" }));
    EXPECT_EQ(rowTexts("C2"), (QStringList { "C2 · 凸轮", "rx 58 · ry 42" }));
    EXPECT_EQ(rowTexts("E1"), (QStringList { "E1 · 偏心轮", "r 40 · e 12 · 从动 P2" }));
    EXPECT_TRUE(rowTexts("Q1")[1].endsWith(QStringLiteral(" · 已停用")));
    // The unit follows the motor's kind, mm/s for linear and °/s for rotary. D1 was given no
    // speed, so its 60 is a default.
    EXPECT_EQ(rowTexts("D2"), (QStringList { "D2 · 直线驱动", "P4 · 25 mm/s · 已停用" }));
    EXPECT_EQ(rowTexts("D1"), (QStringList { "D1 · 旋转驱动", "B1 · 60 °/s" }));
    EXPECT_EQ(rowTexts("L1"), (QStringList { "L1 · 参考线" }));
}

// Expansion by title, the scroll position and the collapse-all generation survive simulation
// frames; collapse-all and closing the card collapse every group.
TEST_F(LinkageTreeTest, ExpansionAndScrollSurviveTheRunningSimulation)
{
    QList<LinkPoint> points { pt("P1", 0, 0, true), pt("P2", 0, 40) };
    QList<LinkBar> bars { bar("B1", "P1", "P2") };
    // P3 to P79 are there to make the list longer than its view; without them there would be no
    // scroll position to keep.
    for (int i = 3; i < 80; ++i)
        points.append(pt(QStringLiteral("P%1").arg(i).toLatin1().constData(), i * 10, 300));
    open(docOf(points, bars, {}, { motor("D1", "B1") }));
    showRight();
    right->resize(340, 500);
    showTab("tree");
    expand(QStringLiteral("点 / 关节"));
    expand(QStringLiteral("驱动"));
    QScrollBar* bar = tree()->scrollArea()->verticalScrollBar();
    // A scroll bar clamps its value to its maximum, so the list must really overflow before an
    // offset is set.
    ASSERT_GT(bar->maximum(), 100);
    bar->setValue(120);
    // An invalid index has row -1, so comparing row numbers later also catches a collapsed group.
    const int row = entry(QStringLiteral("tree-P2")).row();
    lk().setLinkageRunning(true);
    for (int i = 0; i < 5; ++i) {
        lk().stepLinkage();
        settle();
    }
    EXPECT_EQ(entry(QStringLiteral("tree-P2")).row(), row) << "the group stays expanded";
    // D1 turns B1 about the frame point P1, so P2 leaves its start at (0, 40). A changed text
    // shows that the row was refreshed and not merely kept.
    EXPECT_NE(rowTexts("P2")[1], QStringLiteral("x 0.0 · y 40.0")) << "and shows the moving point";
    EXPECT_TRUE(listed(QStringLiteral("tree-D1")));
    EXPECT_EQ(bar->value(), 120);
    EXPECT_EQ(tree()->collapseGeneration(), 0);

    // Collapse-all folds the groups but leaves the card open, and raises the generation from 0 to
    // 1.
    click(headerItem(QStringLiteral("model-tree-collapse-all")));
    EXPECT_FALSE(listed(QStringLiteral("tree-P2")));
    EXPECT_FALSE(listed(QStringLiteral("tree-D1")));
    EXPECT_TRUE(tree()->isOpen());
    EXPECT_EQ(tree()->collapseGeneration(), 1);

    // Expanded again so that closing the card has a group to collapse.
    expand(QStringLiteral("驱动"));
    click(headerItem(QStringLiteral("model-tree-open-toggle")));
    EXPECT_FALSE(tree()->isOpen());
    EXPECT_FALSE(tree()->scrollArea()->isVisible());
    click(headerItem(QStringLiteral("model-tree-toggle")));
    EXPECT_TRUE(tree()->isOpen());
    EXPECT_FALSE(listed(QStringLiteral("tree-D1"))) << "reopened, every group collapsed";

    // Leaving the tab discards the tree's state.
    expand(QStringLiteral("驱动"));
    showTab("object");
    EXPECT_FALSE(tree());
    showTab("tree");
    EXPECT_FALSE(listed(QStringLiteral("tree-D1")));
}

// The list is the window's height less 220 px, held to 260 .. 1200, and follows the window as it
// is resized, with no change of the document or the selection in between.
TEST_F(LinkageTreeTest, ListHeightFollowsTheWindow)
{
    open(everyKind());
    showRight();
    showTab("tree");
    QWidget window; // the panel scrolls inside its window, which may be lower than the panel
    right->setParent(&window);
    // setParent() hides a widget, so it has to be shown again inside the new window.
    right->show();
    window.show();
    // 900 - 220 gives 680. 400 - 220 is 180, raised to 260; 1600 - 220 is 1380, cut to 1200. The
    // last size, 1000, shows that the list leaves the upper limit again, for 780.
    const struct {
        int window, list;
    } heights[] = { { 900, 680 }, { 1300, 1080 }, { 400, 260 }, { 1600, 1200 }, { 1000, 780 } };
    for (const auto& h : heights) {
        window.resize(340, h.window);
        settle();
        EXPECT_EQ(tree()->scrollArea()->height(), h.list) << h.window;
    }
    // The fixture's unique_ptr owns the panel. It must leave the local window before that window
    // is destroyed, or the window would delete it as a child and the fixture would delete it a
    // second time.
    right->setParent(nullptr);
}

TEST_F(LinkageTreeTest, RowsSelectHideDeleteAndOfferTheirMenu)
{
    open(everyKind());
    lk().selectLinkageIds({ "P1", "B1" });
    showRight();
    showTab("tree");
    expand(QStringLiteral("点 / 关节"));
    // Taken while P2 is unselected, to compare the same point with after the click.
    const QColor plain = shownAt(QStringLiteral("tree-P2"), QPoint(2, 2));
    clickItem(QStringLiteral("tree-P2"));
    EXPECT_EQ(lk().linkageSelection(), QStringList { "P2" }) << "the tree replaces a multiple selection";
    EXPECT_TRUE(entry(QStringLiteral("tree-P2")).data(Role::selectedRole).toBool());
    EXPECT_NE(shownAt(QStringLiteral("tree-P2"), QPoint(2, 2)), plain) << "the selected row's fill";

    // The "tree-eye-" and "tree-del-" keys stand for areas within a row, which showItem() resolves
    // like whole entries.
    clickItem(QStringLiteral("tree-eye-P2"));
    EXPECT_TRUE(doc()->isHidden(QStringLiteral("P2")));
    EXPECT_TRUE(lk().linkageSelection().isEmpty()) << "hiding leaves the selection";
    clickItem(QStringLiteral("tree-P2"));
    ASSERT_EQ(lk().linkageSelection(), QStringList { "P2" });
    const QModelIndex row = entry(QStringLiteral("tree-P2"));
    EXPECT_TRUE(row.data(Role::selectedRole).toBool()) << "still selected";
    EXPECT_TRUE(row.data(Role::hiddenRole).toBool()) << "but faint";

    // The context menu: edit, show, delete.
    QStringList items;
    // Set before the right click, so that it fires with the menu up even if the press does not
    // return until the menu closes.
    QTimer::singleShot(20, [&items] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu);
        for (QAction* a : menu->actions())
            items.append(a->text());
        // The second action reads "显示" because P2 is hidden at this point. trigger() runs it
        // without closing the popup, hence the close() after it.
        menu->actions()[1]->trigger();
        menu->close();
    });
    clickItem(QStringLiteral("tree-P2"), Qt::RightButton);
    // Longer than the timer's 20 ms, so the lambda has run before items, which it captures by
    // reference, is read.
    QTest::qWait(60);
    settle();
    EXPECT_EQ(items, (QStringList { "编辑参数…", "显示", "删除" }));
    EXPECT_FALSE(doc()->isHidden(QStringLiteral("P2")));

    // The button acts on its own row: P4 is deleted without being selected first.
    clickItem(QStringLiteral("tree-del-P4"));
    EXPECT_FALSE(doc()->pointById(QStringLiteral("P4")));
    EXPECT_FALSE(listed(QStringLiteral("tree-P4")));
}

// A thousand points: the groups stay cheap while collapsed and an expanded group lists every row
// without a widget of its own.
TEST_F(LinkageTreeTest, ThousandElementDocument)
{
    QList<LinkPoint> points;
    QList<LinkBar> bars;
    for (int i = 1; i <= 1000; ++i) {
        points.append(pt("P", i, i % 7));
        points.last().id = QStringLiteral("P%1").arg(i);
        // The first point has no predecessor, so 1000 points are chained by 999 bars, B2 to B1000,
        // each Bn running from P(n-1) to Pn.
        if (i > 1) {
            bars.append(bar("B", "", ""));
            bars.last().id = QStringLiteral("B%1").arg(i);
            bars.last().a = QStringLiteral("P%1").arg(i - 1);
            bars.last().b = points.last().id;
        }
    }
    open(docOf(points, bars));
    showRight();
    showTab("tree");
    EXPECT_EQ(groupTitles(), (QStringList { "点 / 关节（1000）", "杆件（999）" }));
    EXPECT_EQ(tree()->model()->rowCount(), 2) << "collapsed: the headers alone";
    // Counted while collapsed, so that a widget made for any of the 999 rows would show as a
    // difference.
    const qsizetype widgets = tree()->findChildren<QWidget*>().size();
    expand(QStringLiteral("杆件"));
    EXPECT_EQ(tree()->model()->rowCount(), 2 + 999);
    EXPECT_EQ(tree()->findChildren<QWidget*>().size(), widgets) << "rows are drawn, not made of widgets";
    EXPECT_EQ(rowTexts("B1000")[0], QStringLiteral("B1000 · P999 → P1000"));
    // B500 stands about 500 rows down, so the click lands only if showItem() brings a distant row
    // into the viewport.
    clickItem(QStringLiteral("tree-B500"));
    EXPECT_EQ(lk().linkageSelection(), QStringList { "B500" });
}

TEST_F(LinkageTreeTest, EditDialogTurnsIntoItsNoteWhenTheElementGoes)
{
    open(everyKind());
    showRight();
    QStringList before, after, line;
    // Queued before the dialog opens: whenDialog() polls until a modal widget is up and then runs
    // the step. The lists are read right after openLinkageEditDialog(), so the step has to close
    // the dialog itself.
    whenDialog([&](QWidget* dialog) {
        ASSERT_TRUE(dialog);
        auto* content = dialog->findChild<LinkItem*>(QStringLiteral("linkageEditContent"));
        ASSERT_TRUE(content);
        before = allTexts(content);
        // Deletes the spring under the open dialog. The same content item is read again
        // afterwards, so the note must appear in place.
        lk().deleteLinkageObject(QStringLiteral("S1"));
        settle();
        after = allTexts(content);
        buttonNamed(dialog, QStringLiteral("关闭"))->click();
    });
    openLinkageEditDialog(env(), QStringLiteral("S1"));
    ASSERT_FALSE(before.isEmpty());
    EXPECT_EQ(before.first(), QStringLiteral("S1 · 弹簧"));
    EXPECT_EQ(after, QStringList { "对象已删除，或该类型没有可编辑参数。" });

    // L1 still exists but, as a reference line, has nothing to edit, so the same note shows at
    // once while the window's title names the element.
    whenDialog([&](QWidget* dialog) {
        line = allTexts(dialog->findChild<LinkItem*>(QStringLiteral("linkageEditContent")));
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("编辑 L1"));
        buttonNamed(dialog, QStringLiteral("关闭"))->click();
    });
    openLinkageEditDialog(env(), QStringLiteral("L1"));
    EXPECT_EQ(line, QStringList { "对象已删除，或该类型没有可编辑参数。" });
}

} // namespace
} // namespace kvq::testing
