// The property editor cards of the right panel's object tab.

#include "modules/linkage/ui/linkage_panel_fixture.h"

namespace kvq::testing {
namespace {

using namespace kvq::test;

// Fixture for the editor cards that the object tab shows for a selection. A test builds a
// document, opens it, shows the right panel and then selects ids; the cards exist only after that,
// so the order matters. Cards are reached by object name, their texts are compared as flat lists,
// and clicks are checked against doc(). The tests look a card up again for each click or read
// instead of keeping its pointer across a change of the document.
class LinkageEditorsTest : public LinkagePanelTest {
protected:
    // Null when the id has no card; tests use this both ways, to expect a card and to expect none.
    LinkItem* editor(const QString& id) const
    {
        return right->content()->find(QStringLiteral("editor-") + id);
    }
    QStringList editorTexts(const QString& id) const
    {
        LinkItem* e = editor(id);
        return e ? allTexts(e) : QStringList { "<none>" };
    }
    // Settles before returning, so callers can read the cards of the new selection at once.
    void select(const QStringList& ids)
    {
        lk().selectLinkageIds(ids);
        settle();
    }
};

// The selection mixes the kinds on purpose. Cards are grouped as points, drives, springs, and
// inside a kind the order of selection holds: P4 comes before P1 although the document lists P1
// first.
TEST_F(LinkageEditorsTest, CardsOfASelectionStandKindByKind)
{
    // Dereferencing docOf() makes a local copy, which can be given springs and lines before it is
    // wrapped again for open().
    LinkageDoc d = *docOf({ pt("P1", 0, 0, true), pt("P4", 40, 0) }, {}, {}, { motor("D1", "P4") });
    LinkSpring s;
    s.id = QStringLiteral("S2");
    s.a = QStringLiteral("P1");
    s.b = QStringLiteral("P4");
    LinkLine l;
    l.id = QStringLiteral("L1");
    d.springs = { s };
    d.lines = { l };
    open(std::make_shared<const LinkageDoc>(d));
    showRight();
    select({ "S2", "P4", "D1", "P1", "L1" });
    QStringList keys;
    const QList<LinkItem*> body = rightItem(QStringLiteral("selected-card"))->items();
    // Skips the two leading items of the card, which are not editors; the second of them, body[1],
    // holds the chips checked below.
    for (const LinkItem* item : body.mid(2))
        keys.append(item->objectName());
    EXPECT_EQ(keys, (QStringList { "editor-P4", "editor-P1", "editor-D1", "editor-S2" }))
        << "a line has no card";
    // Unlike the cards, the chips keep the plain order of selection and include the line L1.
    EXPECT_EQ(textsOf(body[1]->items()), (QStringList { "S2", "P4", "D1", "P1", "L1" }));

    // "删除" on a point card deletes the whole selection; on a drive card only the drive.
    click(byText(editor(QStringLiteral("D1")), QStringLiteral("删除")));
    EXPECT_TRUE(doc()->motors.isEmpty());
    // P1 and P4 were selected together with D1, so an unchanged count shows that the drive's
    // button left them alone.
    EXPECT_EQ(doc()->points.size(), 2);
    select({ "P4", "P1" });
    click(byText(editor(QStringLiteral("P4")), QStringLiteral("删除")));
    EXPECT_TRUE(doc()->points.isEmpty());
}

TEST_F(LinkageEditorsTest, PointCardJointSectionAndSliderOffer)
{
    // P2 holds three bars; P5 centres a bevel gear; P6 is free between sliders S1 and S2 at the same
    // distance, S3 is hidden and S4 is joined to P6 by a bar.
    LinkageDoc d = *docOf({ pt("P1", 0, 0, true), pt("P2", 50, 0), pt("P3", 100, 0), pt("P4", 50, 50),
                              pt("P5", 0, 100), pt("P6", 200, 200), slider("S1", 200, 260),
                              slider("S2", 200, 140), slider("S3", 200, 201), slider("S4", 201, 200) },
        { bar("B1", "P1", "P2"), bar("B2", "P2", "P3"), bar("B3", "P4", "P2"), bar("B4", "P5", "P1"),
            bar("B5", "P6", "S4") },
        { gear("G1", "P5", 20, 0, LinkGearKind::bevel) });
    // Locks whichever end of a bar lies on P2: the B end of B1 and B3, the A end of B2. All three
    // ends must be found for the note to count 3 bars.
    for (LinkBar& b : d.bars) {
        if (b.a == QStringLiteral("P2"))
            b.aJoint = LinkBarJoint::rigid;
        if (b.b == QStringLiteral("P2"))
            b.bJoint = LinkBarJoint::rigid;
    }
    d.hiddenIds = LinkIdSet({ "S3" });
    open(std::make_shared<const LinkageDoc>(d));
    showRight();
    select({ "P2", "P5", "P6", "S1", "P1" });
    // From P2 (50, 0), S2 is about 205 away, S4 about 251 and S1 about 300, so S2 is the nearest
    // slider on offer.
    EXPECT_TRUE(editorTexts(QStringLiteral("P2")).contains(QStringLiteral("连接到滑块 S2")))
        << "a free pivot";

    LinkItem* p2 = editor(QStringLiteral("P2"));
    EXPECT_EQ(
        p2->find(QStringLiteral("joint-note"))->text(), QStringLiteral("已锁定该点 3 根杆件的相对角度。"));
    EXPECT_TRUE(byText(p2, QStringLiteral("刚性连接"))->node().active);
    EXPECT_FALSE(byText(p2, QStringLiteral("铰接（自由转动）"))->node().active);
    EXPECT_EQ(p2->find(QStringLiteral("point-tag"))->text(), QStringLiteral("活动"));

    LinkItem* p5 = editor(QStringLiteral("P5"));
    // G1 is a bevel gear centred on P5, so the note gives the reason for the refusal instead of a
    // count of locked bars.
    EXPECT_EQ(p5->find(QStringLiteral("joint-note"))->text(),
        QStringLiteral("伞齿轮轴在绘图平面内，不能锁定平面杆件。"));
    // The button is still in the card; only its tap handler is empty.
    EXPECT_FALSE(byText(p5, QStringLiteral("刚性连接"))->node().onTap) << "inert at a bevel gear centre";

    const QStringList p6 = editorTexts(QStringLiteral("P6"));
    // S1 and S2 are both 60 from P6 (260 - 200 and 200 - 140). S3 and S4 are only 1 away, so the
    // offer would name one of them if hidden or already joined sliders were not left out.
    EXPECT_TRUE(p6.contains(QStringLiteral("连接到滑块 S1"))) << "the earlier of two equally near sliders";
    EXPECT_TRUE(p6.contains(QStringLiteral("铰接点约束"))) << "P6 has a bar";
    for (const char* id : { "P1", "P5" }) {
        for (const QString& text : editorTexts(QString::fromLatin1(id)))
            EXPECT_FALSE(text.startsWith(QStringLiteral("连接到滑块"))) << id;
    }

    const QStringList s1 = editorTexts(QStringLiteral("S1"));
    EXPECT_EQ(s1.first(), QStringLiteral("S1 · 移动副 / 滑块"));
    EXPECT_FALSE(s1.contains(QStringLiteral("设为机架")));
    EXPECT_FALSE(s1.contains(QStringLiteral("活动")));
    EXPECT_FALSE(s1.contains(QStringLiteral("铰接点约束"))) << "no bar at S1";
    // The rail runs 160 to each side of the slider at x = 200: 200 - 160 = 40 and 200 + 160 = 360,
    // which gives the length 320 in the next check.
    EXPECT_TRUE(s1.contains(QStringLiteral("导轨 A(40, 260) → B(360, 260)")));
    EXPECT_TRUE(s1.contains(QStringLiteral("方向 0.0° · 长度 320 mm")));

    // "A 坐标": a cancelled X never asks for Y.
    int prompts = 0;
    // Counts the dialogs while cancelling each one; a second prompt for Y would raise the count to
    // 2.
    whenDialog([&prompts](QWidget* dialog) {
        ++prompts;
        buttonNamed(dialog, QStringLiteral("取消"))->click();
    });
    click(byText(editor(QStringLiteral("S1")), QStringLiteral("A 坐标")));
    closeDialogs();
    EXPECT_EQ(prompts, 1);
    // The answers are used in the order of the prompts, X = 0 and then Y = 100.
    answerEach({ "0", "100" });
    click(byText(editor(QStringLiteral("S1")), QStringLiteral("A 坐标")));
    closeDialogs();
    const LinkPoint& rail = point("S1");
    EXPECT_NEAR(rail.slideA().x(), 0, 1e-6);
    EXPECT_NEAR(rail.slideA().y(), 100, 1e-6);
    // Moving end A must leave end B where it was, at x = 360.
    EXPECT_NEAR(rail.slideB().x(), 360, 1e-6);
}

// B1 runs from the plain point P1 to the slider P2, and only the slider's end gets a joint row. B1
// is also created with variable length, while B2 keeps the helper's default, a fixed length.
TEST_F(LinkageEditorsTest, BarCardJointRowsFollowTheDriveBases)
{
    open(docOf({ pt("P1", 0, 0), slider("P2", 100, 0), pt("P3", 0, 100, true) },
        { bar("B1", "P1", "P2", false), bar("B2", "P3", "P1") }));
    showRight();
    select({ "B1", "B2" });
    const QStringList b1 = editorTexts(QStringLiteral("B1"));
    EXPECT_EQ(b1.first(), QStringLiteral("B1 · 杆件"));
    EXPECT_FALSE(editor(QStringLiteral("B1"))->find(QStringLiteral("joint-a")));
    EXPECT_TRUE(editor(QStringLiteral("B1"))->find(QStringLiteral("joint-b")));
    EXPECT_TRUE(byText(editor(QStringLiteral("B1")), QStringLiteral("可变长度"))->node().active);
    EXPECT_EQ(editorTexts(QStringLiteral("B2")).first(), QStringLiteral("B2 · 杆件（定长）"));
    // The two length buttons show the state and also set it: this one turns lengthLocked on.
    click(byText(editor(QStringLiteral("B1")), QStringLiteral("定长")));
    EXPECT_TRUE(doc()->bars[0].lengthLocked);
    click(byText(editor(QStringLiteral("B1")), QStringLiteral("编辑 A 端铰点")));
    // The button replaces the whole selection with the end point, so B1 and B2 are no longer
    // selected and the card of P1 appears.
    EXPECT_EQ(lk().linkageSelection(), QStringList { "P1" });
    EXPECT_TRUE(editor(QStringLiteral("P1")));
}

// G2 names a centre P9 that the document lacks, and G1 has no teeth, so the cards must cope with a
// missing reference and a module that cannot be divided out.
TEST_F(LinkageEditorsTest, GearEccentricAndDriveCards)
{
    LinkageDoc d = *docOf({ pt("P1", 10, 20, true), pt("P3", 0, 50), pt("P5", 80, 0), slider("P6", 0, 200) },
        { bar("B1", "P1", "P3") },
        { gear("G1", "P1", 30, 0, LinkGearKind::gear, 0), gear("G2", "P9", 20, 0, LinkGearKind::bevel) },
        { motor("D1", "B1"), motor("D2", "P6") });
    // With an expression set, the card of D1 shows the formula in the place where D2 shows speed
    // and phase.
    d.motors[0].expression = QStringLiteral("30*t");
    LinkEccentric e;
    e.id = QStringLiteral("E1");
    e.pivot = QStringLiteral("P1");
    e.follower = QStringLiteral("P3");
    d.eccentrics = { e };
    open(std::make_shared<const LinkageDoc>(d));
    showRight();
    select({ "G1", "G2", "E1", "D1", "D2" });
    const QStringList g1 = editorTexts(QStringLiteral("G1"));
    // A module is the pitch diameter divided by the number of teeth; with 0 teeth the card shows
    // 0.00.
    EXPECT_EQ(g1.mid(0, 4),
        (QStringList { "G1 · 齿轮", "中心 P1 (10, 20)", "半径 30.0 · 齿数 0 · 变位 x 0.00",
            "模数 m 0.00 · 压力角 20° · 转角 0°" }));
    const QStringList g2 = editorTexts(QStringLiteral("G2"));
    // No coordinates follow the id, as there is no point P9 to take them from.
    EXPECT_EQ(g2[1], QStringLiteral("中心 P9"));
    EXPECT_EQ(g2[4], QStringLiteral("伞齿轮 δ 45.0° · 轴 0° · Σ 90° · β 0.0° · 右旋"));
    EXPECT_FALSE(g1[4].startsWith(QStringLiteral("伞齿轮")));

    EXPECT_EQ(editorTexts(QStringLiteral("D1")).mid(0, 4),
        (QStringList { "D1 · 旋转驱动", "目标 B1 · 启用", "f(t) = 30*t", "参数…" }));
    EXPECT_TRUE(editorTexts(QStringLiteral("D1")).contains(QStringLiteral("直线仅滑块")));
    // D1 drives a bar, so the linear choice is present but inert; D2 drives the slider P6 and can
    // be switched below.
    EXPECT_FALSE(byText(editor(QStringLiteral("D1")), QStringLiteral("直线仅滑块"))->node().onTap);
    EXPECT_EQ(editorTexts(QStringLiteral("D2"))[2], QStringLiteral("60 °/s · 相位 0°"));
    click(byText(editor(QStringLiteral("D2")), QStringLiteral("改为直线")));
    EXPECT_EQ(doc()->motors[1].kind, LinkMotorKind::linear);

    // Binding a follower takes the first selected point that is not the present follower.
    select({ "E1", "P5" });
    click(byText(editor(QStringLiteral("E1")), QStringLiteral("绑定从动点")));
    // P5 differs from the present follower P3, yet one selected point is not enough for the button
    // to act.
    EXPECT_EQ(doc()->eccentrics[0].follower, QStringLiteral("P3")) << "one point: nothing";
    select({ "E1", "P3", "P5" });
    click(byText(editor(QStringLiteral("E1")), QStringLiteral("绑定从动点")));
    // With two points selected, P3 is passed over as the present follower and P5 is taken.
    EXPECT_EQ(doc()->eccentrics[0].follower, QStringLiteral("P5"));
}

TEST_F(LinkageEditorsTest, DamperConstraintAndDimensionCards)
{
    LinkageDoc d = *docOf({ pt("P1", 0, 0, true), pt("P2", 100, 0), pt("P3", 100, 50) },
        { bar("B1", "P1", "P2"), bar("B2", "P2", "P3") });
    LinkDamper k;
    k.id = QStringLiteral("K1");
    k.a = QStringLiteral("P1");
    k.b = QStringLiteral("P3");
    k.compressionOnly = true;
    d.dampers = { k };
    LinkConstraint c1;
    c1.id = QStringLiteral("C1");
    c1.kind = LinkConstraintKind::fixedAngle;
    c1.a = QStringLiteral("B1");
    c1.b = QStringLiteral("B2");
    // In radians: 0.5236 × 180 / π is 30.0 degrees, the figure the cards show.
    c1.angle = 0.5236;
    // A copy, so C2 has the same bars and angle as C1 and differs in id and kind alone. The rigid
    // kind words the angle as a relative one and has no button to change it.
    LinkConstraint c2 = c1;
    c2.id = QStringLiteral("C2");
    c2.kind = LinkConstraintKind::rigid;
    d.constraints = { c1, c2 };
    LinkDimension q;
    q.id = QStringLiteral("Q1");
    q.kind = LinkDimensionKind::angle;
    q.a = QStringLiteral("B1");
    q.b = QStringLiteral("B2");
    q.value = 90;
    d.dimensions = { q };
    open(std::make_shared<const LinkageDoc>(d));
    showRight();
    select({ "K1", "C1", "C2", "Q1" });
    const QStringList damper = editorTexts(QStringLiteral("K1"));
    // c and n are the defaults of LinkDamper, since the test sets neither.
    EXPECT_EQ(damper[2], QStringLiteral("阻尼系数 c 0.50 N·s/mm · 指数 n 1.00 · 仅压缩"));
    EXPECT_TRUE(damper.contains(QStringLiteral("双向")));
    EXPECT_TRUE(editorTexts(QStringLiteral("C1")).contains(QStringLiteral("改角度")));
    EXPECT_EQ(editorTexts(QStringLiteral("C1"))[1], QStringLiteral("B1 ↔ B2 · 30.0°"));
    EXPECT_FALSE(editorTexts(QStringLiteral("C2")).contains(QStringLiteral("改角度")));
    EXPECT_EQ(editorTexts(QStringLiteral("C2"))[1], QStringLiteral("B1 ↔ B2 · 相对角 30.0°"));
    EXPECT_TRUE(editor(QStringLiteral("Q1"))
                    ->find(QStringLiteral("dimension-values"))
                    ->text()
                    .endsWith(QStringLiteral(" °")));

    QString initial;
    answerPrompt({ "60" }, nullptr, &initial);
    click(byText(editor(QStringLiteral("C1")), QStringLiteral("改角度")));
    // The prompt starts from the stored angle converted to degrees, with three decimals.
    EXPECT_EQ(initial, QStringLiteral("30.000"));
    // The button is passed as a function, so it can be looked up afresh for each answer. Neither
    // zero nor a negative value may change the dimension.
    expectAnswersIgnored(
        [this] { return byText(editor(QStringLiteral("Q1")), QStringLiteral("修改尺寸…")); }, { "0", "-2" });
    click(byText(editor(QStringLiteral("K1")), QStringLiteral("双向")));
    EXPECT_FALSE(doc()->dampers[0].compressionOnly);
}

} // namespace
} // namespace kvq::testing
