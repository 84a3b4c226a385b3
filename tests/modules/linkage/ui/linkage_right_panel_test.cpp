// The mechanism right panel: tabs, statistics, the simulation controls and the lists of drives,
// meshes, constraints and dimensions.

#include "modules/linkage/domain/linkage_dimensions.h"
#include "modules/linkage/domain/linkage_dof.h"
#include "modules/linkage/domain/linkage_mass.h"
#include "modules/linkage/ui/linkage_panel_fixture.h"
#include "text/number_format.h"

#include <QSlider>
#include <numbers>

namespace kvq::testing {
namespace {

using namespace kvq::test;

// One string per tab with any count included, such as "对象 2", so a single comparison checks order,
// labels and counts.
QStringList tabLabels(const LinkageRightBody& body)
{
    return textsOf(body.tabs()->items());
}

// The value of the statistics line with that label.
QString statValue(LinkItem* root, const QString& label)
{
    LinkItem* l = byText(root, label);
    if (!l)
        return QStringLiteral("<none>");
    // The label's parent is taken to be the row item and the row's last item the value. The cast
    // is unchecked, so this holds only for labels placed directly in such a row.
    const QList<LinkItem*> row = static_cast<LinkItem*>(l->parentWidget())->items();
    return row.last()->text();
}

// The angle is in radians. The enabled flag keeps its default; a test that wants a disabled
// constraint clears it afterwards.
LinkConstraint constraint(
    const char* id, LinkConstraintKind kind, const char* a, const char* b, double angle = 0)
{
    LinkConstraint k;
    k.id = QString::fromLatin1(id);
    k.kind = kind;
    k.a = QString::fromLatin1(a);
    k.b = QString::fromLatin1(b);
    k.angle = angle;
    return k;
}

// There is no open() here: the panel is shown over the document the fixture starts with, and every
// figure must be that of an empty one.
TEST_F(LinkagePanelTest, EmptyDocumentShowsZeroStatisticsAndBareTabs)
{
    showRight();
    // A count of zero is left off the label instead of being shown as "对象 0".
    EXPECT_EQ(tabLabels(*right), (QStringList { "对象", "模型树", "仿真", "约束", "尺寸", "驱动", "导出" }));
    EXPECT_TRUE(rightItem(QStringLiteral("right-tab-object"))->node().active);
    LinkItem* stats = rightItem(QStringLiteral("stats-card"));
    ASSERT_TRUE(stats);
    EXPECT_FALSE(rightItem(QStringLiteral("selected-card")));
    const std::pair<const char*, const char*> lines[] = {
        { "点 / 杆件", "0 / 0" },
        { "齿轮 / 凸轮 / 偏心轮", "0 / 0 / 0" },
        { "驱动 / 啮合", "0 / 0" },
        { "弹簧 / 阻尼器", "0 / 0" },
        { "几何约束", "0" },
        { "剩余自由度", "0" },
        { "四杆类型", "<none>" },
        { "总质量", "0.00 kg" },
        { "总重量", "0.00 N" },
        { "重力", "关" },
        { "仿真时间", "0.000 s" },
    };
    for (const auto& [label, value] : lines)
        EXPECT_EQ(statValue(stats, QString::fromUtf8(label)), QString::fromUtf8(value)) << label;
    EXPECT_FALSE(rightItem(QStringLiteral("reaction-card")));
}

// The object tab counts the selected ids, here 2. The model tree counts the elements of the
// four-bar document: 4 points + 3 bars + 1 drive = 8.
TEST_F(LinkagePanelTest, TabsCountAndSwitchWithoutCommands)
{
    open(docs::fourBar());
    // Selected before the panel is shown, so the panel must pick up a selection that already
    // exists.
    lk().selectLinkageIds({ "P2", "B1" });
    showRight();
    EXPECT_EQ(
        tabLabels(*right), (QStringList { "对象 2", "模型树 8", "仿真", "约束", "尺寸", "驱动 1", "导出" }));
    LinkItem* stats = rightItem(QStringLiteral("stats-card"));
    EXPECT_EQ(statValue(stats, QStringLiteral("点 / 杆件")), QStringLiteral("4 / 3"));
    // The expected text comes from the domain function, so this checks that the panel passes the
    // type on, not which type it is.
    EXPECT_EQ(statValue(stats, QStringLiteral("四杆类型")), linkageFourBarType(*doc()));
    EXPECT_EQ(statValue(stats, QStringLiteral("仿真时间")), QStringLiteral("0.100 s"));

    // The selected ids as active chips; a chip leaves its element alone selected.
    LinkItem* chips = rightItem(QStringLiteral("selected-chips"));
    EXPECT_EQ(textsOf(chips->items()), (QStringList { "P2", "B1" }));
    click(chips->items()[1]);
    EXPECT_EQ(lk().linkageSelection(), QStringList { "B1" });

    const int before = notifications;
    showTab("drive");
    EXPECT_EQ(notifications, before) << "a tab is the panel's own state";
    EXPECT_EQ(right->tab(), LinkageRightBody::Tab::drive);
    // A step changes the document's time and so makes the panel refresh; the chosen tab must not
    // fall back to the object tab.
    lk().stepLinkage();
    settle();
    EXPECT_EQ(right->tab(), LinkageRightBody::Tab::drive) << "the tab survives refreshes";
    EXPECT_TRUE(rightItem(QStringLiteral("right-tab-drive"))->node().active);
}

// Nine points for a card that lists eight, so exactly one is left over for the closing line.
// Gravity is turned on after open() because it is stored in the document.
TEST_F(LinkagePanelTest, JointReactionsListTheFirstEightPoints)
{
    QList<LinkPoint> points;
    // The toLatin1() temporary lives until the end of the full expression, so its pointer stays
    // valid while pt() runs.
    for (int i = 1; i <= 9; ++i)
        points.append(pt(QStringLiteral("P%1").arg(i).toLatin1().constData(), i * 30, 0));
    open(docOf(points, { bar("B1", "P1", "P2") }));
    lk().setLinkageGravityEnabled(true);
    showRight();
    LinkItem* card = rightItem(QStringLiteral("reaction-card"));
    ASSERT_TRUE(card);
    const QStringList texts = allTexts(card);
    EXPECT_EQ(texts.first(), QStringLiteral("铰点受力（近似）"));
    // The title, a label and a value for each of 8 points, and the closing line: 1 + 16 + 1 = 18
    // texts.
    EXPECT_EQ(texts.size(), 1 + 8 * 2 + 1);
    EXPECT_EQ(texts.last(), QStringLiteral("其余 1 个铰点可在运动分析中选择查看。"));
    const QPointF f = linkageJointReaction(*doc(), QStringLiteral("P1"));
    // The row shows the size of the force vector, not its components, with two decimals.
    EXPECT_EQ(statValue(card, QStringLiteral("P1")),
        formatFixed(std::hypot(f.x(), f.y()), 2) + QStringLiteral(" N"));
    // Gravity at 90° points down; the simulation tab calls the same direction "下" and uses 270°
    // for up.
    EXPECT_EQ(statValue(rightItem(QStringLiteral("stats-card")), QStringLiteral("重力")),
        QStringLiteral("开 · 9.81 m/s² · 90°"));

    open(LinkageDoc::empty());
    // The new document brings its own gravity setting, so it is turned on again; that leaves the
    // lack of points as the difference from the case above.
    lk().setLinkageGravityEnabled(true);
    settle();
    EXPECT_FALSE(rightItem(QStringLiteral("reaction-card"))) << "no points, no card";
}

// Walks the tab from top to bottom in one document, so later checks build on earlier clicks: the
// steps add up in the time, and the gravity rows exist only after the gravity switch is clicked.
TEST_F(LinkagePanelTest, SimulationPanelRowsAndCommands)
{
    open(docs::fourBar());
    showRight();
    showTab("simulate");
    EXPECT_EQ(rightItem(QStringLiteral("sim-state"))->text(), QStringLiteral("已暂停  0.100 s"));
    EXPECT_EQ(rightItem(QStringLiteral("sim-play"))->text(), QStringLiteral("播放"));
    EXPECT_EQ(rightItem(QStringLiteral("sim-speed-text"))->text(), QStringLiteral("1.00×"));
    QSlider* slider = rightItem(QStringLiteral("sim-speed"))->slider();
    // Position n stands for the factor 0.1 + n × 0.1, so 9 gives 1.0.
    EXPECT_EQ(slider->value(), 9) << "1.0 on steps of 0.1 from 0.1";
    EXPECT_FALSE(rightItem(QStringLiteral("sim-gravity"))) << "gravity off: the panel ends with the switches";

    click(byText(right->content(), QStringLiteral("单步")));
    // A step adds about 33 ms: 0.100 s becomes 0.133 s.
    EXPECT_EQ(rightItem(QStringLiteral("sim-state"))->text(), QStringLiteral("已暂停  0.133 s"));
    click(rightItem(QStringLiteral("sim-play")));
    EXPECT_TRUE(lk().linkageRunning());
    EXPECT_EQ(rightItem(QStringLiteral("sim-play"))->text(), QStringLiteral("暂停"));
    // Only the start is compared, since the running time follows it.
    EXPECT_TRUE(rightItem(QStringLiteral("sim-state"))->text().startsWith(QStringLiteral("运行中  ")));
    click(byText(right->content(), QStringLiteral("单步")));
    // Two steps from 100 ms give roughly 100 + 33 + 33 = 166; the tolerance of 1 covers the
    // fraction of a step.
    EXPECT_NEAR(doc()->timeMs, 166, 1) << "a step while running";

    // Switches show the document and ask for the opposite.
    LinkItem* grid = rightItem(QStringLiteral("switch-显示网格"));
    // Item 1 of the row is the button, and its text is the present state, not the action a click
    // performs.
    EXPECT_EQ(grid->items()[1]->text(), QStringLiteral("开"));
    click(grid->items()[1]);
    EXPECT_FALSE(doc()->showGrid);
    // Fetched by name again, so the check does not depend on the old row item surviving the
    // refresh.
    EXPECT_EQ(rightItem(QStringLiteral("switch-显示网格"))->items()[1]->text(), QStringLiteral("关"));

    click(rightItem(QStringLiteral("switch-整体重力"))->items()[1]);
    EXPECT_TRUE(doc()->gravityOn);
    LinkItem* g = rightItem(QStringLiteral("sim-gravity"));
    // Turning gravity on must add this block, which was absent above; the rest of the test
    // searches inside it, hence the ASSERT.
    ASSERT_TRUE(g);
    EXPECT_TRUE(byText(g, QStringLiteral("9.8"))->node().active);
    EXPECT_FALSE(byText(g, QStringLiteral("3.7"))->node().active);
    EXPECT_TRUE(byText(rightItem(QStringLiteral("sim-direction")), QStringLiteral("下"))->node().active);
    click(byText(rightItem(QStringLiteral("sim-direction")), QStringLiteral("上")));
    // Up is 270°, the opposite of the 90° used for down.
    EXPECT_NEAR(doc()->gravityAngle, 270, 1e-9);
    EXPECT_TRUE(byText(rightItem(QStringLiteral("sim-direction")), QStringLiteral("上"))->node().active);
    // The weight is computed by the domain function and only its formatting is spelled out here:
    // two decimals, the unit and the bar density in brackets.
    EXPECT_EQ(rightItem(QStringLiteral("sim-weight"))->text(),
        QStringLiteral("总重量约 ") + formatFixed(linkageTotalWeight(*doc()), 2)
            + QStringLiteral(" N（杆件线密度 0.002 kg/mm）"));
    // The highlighted chip again still makes an undoable change.
    const int undoBefore = c->undoStack().size();
    click(byText(rightItem(QStringLiteral("sim-gravity")), QStringLiteral("9.8")));
    // The chip was active already, so this pins down that a click on it is not dropped as a change
    // to the same value.
    EXPECT_EQ(c->undoStack().size(), undoBefore + 1);

    // This is the widget fetched at the start of the test, so it has to outlive all the refreshes
    // since then. Its last position is 49, as 0.1 + 49 × 0.1 = 5.0.
    slider->triggerAction(QAbstractSlider::SliderToMaximum);
    settle();
    EXPECT_DOUBLE_EQ(lk().linkageSpeedScale(), 5);
    EXPECT_EQ(rightItem(QStringLiteral("sim-speed-text"))->text(), QStringLiteral("5.00×"));
}

// While the simulation runs, a held slider keeps its widget and position; only texts change.
TEST_F(LinkagePanelTest, RunningSimulationKeepsTheHeldSlider)
{
    open(docs::fourBar());
    showRight();
    showTab("simulate");
    lk().setLinkageRunning(true);
    settle();
    // The state item and the slider are kept as pointers, because the checks below compare
    // identity: equal texts in rebuilt widgets would not be enough.
    LinkItem* state = rightItem(QStringLiteral("sim-state"));
    QSlider* slider = rightItem(QStringLiteral("sim-speed"))->slider();
    slider->setFocus();
    // Marks the slider as held, as during a mouse drag, before the value changes. Position 20 then
    // means 0.1 + 20 × 0.1 = 2.1.
    slider->setSliderDown(true);
    slider->setValue(20);
    settle();
    EXPECT_NEAR(lk().linkageSpeedScale(), 2.1, 1e-9);
    lk().setLinkageSpeedScale(3); // from elsewhere, while the user holds the slider
    // Each step changes the time and refreshes the panel, which gives it five chances to replace
    // the slider or move it to the factor 3.
    for (int i = 0; i < 5; ++i) {
        lk().stepLinkage();
        settle();
    }
    EXPECT_EQ(rightItem(QStringLiteral("sim-speed"))->slider(), slider);
    EXPECT_EQ(rightItem(QStringLiteral("sim-state")), state);
    EXPECT_TRUE(slider->isSliderDown());
    EXPECT_TRUE(slider->hasFocus());
    EXPECT_EQ(slider->value(), 20) << "a held slider is not moved";
    // The same state item must carry the new time, so its text is updated in place.
    EXPECT_EQ(state->text(),
        QStringLiteral("运行中  ") + formatFixed(doc()->timeMs / 1000, 3) + QStringLiteral(" s"));
    slider->setSliderDown(false);
    // The step gives the panel a refresh after the release. Only then does the slider take the
    // position of factor 3: (3 - 0.1) / 0.1 = 29.
    lk().stepLinkage();
    settle();
    EXPECT_EQ(slider->value(), 29) << "released, it shows the factor again";
}

// Each drive has a different kind of target and one special trait: D1 is a little off a shortcut
// speed, D2 is linear and further off, D3 has an expression and D4 is disabled. The meshes cover a
// normal pair, a missing gear and a tiny one.
TEST_F(LinkagePanelTest, DriveTabRowsShortcutsAndMeshes)
{
    LinkageDoc d
        = *docOf({ pt("P1", 0, 0, true), pt("P2", 60, 0, true), pt("P3", 0, 50), slider("P5", 0, 200) },
            { bar("B1", "P1", "P3") }, { gear("G1", "P1", 20), gear("G2", "P2", 40), gear("G3", "P3", 0.05) },
            { motor("D1", "B1", 60.05), motor("D2", "P5", 60.2), motor("D3", "G1"), motor("D4", "P3") },
            { { "M1", "G1", "G2", LinkMeshKind::external, 0 }, { "M2", "G1", "G9", LinkMeshKind::chain, 0 },
                { "M3", "G1", "G3", LinkMeshKind::friction, 0 } });
    d.motors[1].kind = LinkMotorKind::linear;
    d.motors[2].expression = QStringLiteral("sin(t)");
    d.motors[3].enabled = false;
    open(std::make_shared<const LinkageDoc>(d));
    showRight();
    showTab("drive");
    // The row names the kind of target before its id and rounds the speed: 60.05 and 60.2 both
    // read 60. The unit follows the drive's kind, °/s for rotation and mm/s for linear.
    EXPECT_EQ(rightItem(QStringLiteral("motor-D1"))->find(QStringLiteral("motor-text"))->text(),
        QStringLiteral("杆 B1  60°/s"));
    EXPECT_EQ(rightItem(QStringLiteral("motor-D2"))->find(QStringLiteral("motor-text"))->text(),
        QStringLiteral("滑块 P5  60mm/s"));
    EXPECT_EQ(rightItem(QStringLiteral("motor-D3"))->find(QStringLiteral("motor-text"))->text(),
        QStringLiteral("齿轮 G1  f(t)=sin(t)"));
    EXPECT_EQ(rightItem(QStringLiteral("motor-D4"))->find(QStringLiteral("motor-text"))->text(),
        QStringLiteral("铰点 P3  60°/s"));
    // The shortcut allows a small difference: 60.05 still counts as 60, but 60.2 does not,
    // although both rows read 60.
    EXPECT_TRUE(byText(rightItem(QStringLiteral("motor-D1")), QStringLiteral("60"))->node().active);
    EXPECT_FALSE(byText(rightItem(QStringLiteral("motor-D2")), QStringLiteral("60"))->node().active);
    EXPECT_FALSE(rightItem(QStringLiteral("motor-D3"))->find(QStringLiteral("motor-speeds")))
        << "an expression";
    EXPECT_FALSE(rightItem(QStringLiteral("motor-D4"))->find(QStringLiteral("motor-speeds"))) << "disabled";
    // A disabled drive has the weaker frame colour, an enabled one the stronger.
    EXPECT_EQ(rightItem(QStringLiteral("motor-D4"))->node().frame, Tokens::dark.border);
    EXPECT_EQ(rightItem(QStringLiteral("motor-D1"))->node().frame, Tokens::dark.borderStrong);

    click(byText(rightItem(QStringLiteral("motor-D1")), QStringLiteral("120")));
    // The shortcut writes its exact value, replacing 60.05.
    EXPECT_DOUBLE_EQ(doc()->motors[0].speed, 120);
    click(rightItem(QStringLiteral("motor-D1"))->find(QStringLiteral("motor-oscillate")));
    EXPECT_TRUE(doc()->motors[0].oscillate);
    click(rightItem(QStringLiteral("motor-toggle-D2")));
    EXPECT_FALSE(doc()->motors[1].enabled);
    click(rightItem(QStringLiteral("motor-D1"))->find(QStringLiteral("motor-text")));
    // A click on the text selects the drive alone, while the buttons of the row act on the drive's
    // settings.
    EXPECT_EQ(lk().linkageSelection(), QStringList { "D1" });
    EXPECT_TRUE(rightItem(QStringLiteral("motor-D1"))->node().active);

    // Meshes: the ratio of the radii, 1 when gear b is missing or too small.
    QStringList meshes;
    for (const char* id : { "mesh-M1", "mesh-M2", "mesh-M3" })
        meshes.append(allTexts(rightItem(QString::fromLatin1(id))).first());
    // M1 is 20 / 40 = 0.50. G9 does not exist, and G3 has a radius of 0.05, which would give 20 /
    // 0.05 = 400; both fall back to 1.00.
    EXPECT_EQ(meshes,
        (QStringList { "外啮合  G1 ↔ G2  0.50:1", "链传动  G1 ↔ G9  1.00:1", "摩擦传动  G1 ↔ G3  1.00:1" }));
    click(rightItem(QStringLiteral("mesh-del-M2")));
    EXPECT_EQ(doc()->meshes.size(), 2);
    EXPECT_EQ(c->status(), QStringLiteral("删除传动关系"));

    // Actions: the drive button needs a selection; mesh buttons the first two selected gears.
    lk().selectLinkage(std::nullopt);
    settle();
    LinkItem* actions = rightItem(QStringLiteral("drive-actions"));
    // Without a selection the two drive buttons are still shown but do nothing when clicked, as
    // the unchanged count and the absent dialog prove.
    EXPECT_EQ(textsOf(actions->items()), (QStringList { "设为原动件", "AI 生成运动…" }));
    const int motors = static_cast<int>(doc()->motors.size());
    click(actions->items()[0]);
    EXPECT_EQ(doc()->motors.size(), motors);
    click(actions->items()[1]); // no target: no dialog
    EXPECT_FALSE(QApplication::activeModalWidget());

    // The gears are selected in the reverse of their document order, so the mesh made below shows
    // which order counts.
    lk().selectLinkageIds({ "G3", "G2", "G1", "P1", "P3" });
    settle();
    // Fetched again, because the new selection changes the set of buttons.
    actions = rightItem(QStringLiteral("drive-actions"));
    EXPECT_EQ(textsOf(actions->items()),
        (QStringList {
            "设为原动件", "AI 生成运动…", "外啮合", "摩擦", "链传动", "伞齿轮", "重合（合并铰链）" }));
    click(byText(actions, QStringLiteral("链传动")));
    // Taken after the click, so last() is the new mesh. It joins G3 to G2, the first two gears in
    // order of selection; G1 and the points play no part.
    const LinkMesh& added = doc()->meshes.last();
    EXPECT_EQ(added.a, QStringLiteral("G3"));
    EXPECT_EQ(added.b, QStringLiteral("G2"));
    EXPECT_EQ(added.kind, LinkMeshKind::chain);
}

// The three constraints cover the row variants: C1 has an angle and a button to edit it, C2 shows
// its angle without such a button, and C3 has no angle and is disabled.
TEST_F(LinkagePanelTest, ConstraintAndDimensionRowsAndTheirActions)
{
    LinkageDoc d = *docOf({ pt("P1", 0, 0, true), pt("P2", 100, 0), pt("P3", 100, 50) },
        { bar("B1", "P1", "P2"), bar("B2", "P2", "P3") });
    d.constraints = { constraint("C1", LinkConstraintKind::fixedAngle, "B1", "B2", 0.5236),
        constraint("C2", LinkConstraintKind::rigid, "B1", "B2", std::numbers::pi / 2),
        constraint("C3", LinkConstraintKind::parallel, "B1", "B2") };
    d.constraints[2].enabled = false;
    LinkDimension q;
    q.id = QStringLiteral("Q1");
    q.a = QStringLiteral("P1");
    q.b = QStringLiteral("P2");
    q.value = 100;
    d.dimensions = { q };
    open(std::make_shared<const LinkageDoc>(d));
    showRight();
    showTab("constraints");
    // The switch button names the action, not the state: an enabled constraint offers "停用", the
    // disabled C3 offers "启用".
    EXPECT_EQ(allTexts(rightItem(QStringLiteral("constraint-C1"))),
        (QStringList { "C1 · 固定角度", "B1 ↔ B2 · 30.0°", "角度", "停用", "删除" }));
    EXPECT_EQ(allTexts(rightItem(QStringLiteral("constraint-C2"))),
        (QStringList { "C2 · 刚性锁定", "B1 ↔ B2 · 相对角 90.0°", "停用", "删除" }));
    EXPECT_EQ(allTexts(rightItem(QStringLiteral("constraint-C3"))),
        (QStringList { "C3 · 平行", "B1 ↔ B2", "启用", "删除" }));
    // Item 0 is the title, which is muted while the constraint is off.
    EXPECT_EQ(rightItem(QStringLiteral("constraint-C3"))->items()[0]->node().color, Tokens::dark.textMute);

    QString initial;
    // Set up before the click, since the click is what opens the prompt.
    answerPrompt({ "45" }, nullptr, &initial);
    click(byText(rightItem(QStringLiteral("constraint-C1")), QStringLiteral("角度")));
    EXPECT_EQ(initial, QStringLiteral("30.000"));
    // The answer is in degrees and is stored in radians: 45 × π / 180 = π / 4.
    EXPECT_NEAR(doc()->constraints[0].angle, std::numbers::pi / 4, 1e-9);

    showTab("dimensions");
    // The reference labels and the measured value come from the domain functions, so the check
    // covers how the row joins them: target first, then measured, both with two decimals.
    EXPECT_EQ(allTexts(rightItem(QStringLiteral("dimension-Q1"))).mid(0, 2),
        (QStringList { QStringLiteral("Q1 · 对齐尺寸"),
            linkageDimensionRefLabel(*doc(), QStringLiteral("P1")) + QStringLiteral(" ↔ ")
                + linkageDimensionRefLabel(*doc(), QStringLiteral("P2"))
                + QStringLiteral(" · 目标 100.00 mm · 实测 ")
                + formatFixed(dimensionMeasured(*doc(), doc()->dimensions[0]), 2) + QStringLiteral(" mm") }));
    // A length must be above zero, so both answers leave the dimension as it was.
    expectAnswersIgnored(
        [this] { return byText(rightItem(QStringLiteral("dimension-Q1")), QStringLiteral("修改尺寸")); },
        { "0", "-5" });
    click(byText(rightItem(QStringLiteral("dimension-Q1")), QStringLiteral("删除")));
    EXPECT_TRUE(doc()->dimensions.isEmpty());
    // The hint stays after the last dimension is gone, when it is the user's only guide to adding
    // one.
    EXPECT_TRUE(byText(right->content(),
        QStringLiteral("左侧「标注」选对齐 / 水平 / 垂直 / 角度尺寸后，依次点两个基准。尺寸是硬约束，拖动 / "
                       "仿真都不会改变；双击标注文字或点下方按钮修改。")));
}

TEST_F(LinkagePanelTest, ExportTabActions)
{
    open(docs::fourBar());
    showRight();
    showTab("export");
    LinkItem* card = rightItem(QStringLiteral("export-card"));
    // No button to clear the frame yet: it belongs to an export region, and none is set.
    EXPECT_EQ(allTexts(card),
        (QStringList { "分析与导出", "运动分析…", "导出 CSV…", "导出 GIF…", "导出 PNG…", "框选导出范围" }));
    click(byText(card, QStringLiteral("导出 CSV…")));
    EXPECT_EQ(picks.size(), 1) << "the CSV export asks for a file";
    click(byText(card, QStringLiteral("框选导出范围")));
    // The button only switches to the frame tool; the region is then set directly, in place of a
    // drag on the canvas.
    EXPECT_EQ(lk().linkageTool(), LinkageTool::exportFrame);
    lk().setLinkageExportRegion(QRectF(0, 0, 100, 80));
    settle();
    // The card is fetched anew to find the button that the region has added. Clearing the region
    // must remove that button again.
    click(byText(rightItem(QStringLiteral("export-card")), QStringLiteral("清除导出框")));
    EXPECT_FALSE(lk().linkageExportRegion());
    EXPECT_FALSE(byText(rightItem(QStringLiteral("export-card")), QStringLiteral("清除导出框")));
}

} // namespace
} // namespace kvq::testing
