// The mechanism left panel: templates, tool chips and the quick editors of points and bars.

#include "modules/linkage/domain/linkage_templates.h"
#include "modules/linkage/ui/linkage_panel_fixture.h"

#include <QSlider>

namespace kvq::testing {
namespace {

using namespace kvq::test;

TEST_F(LinkagePanelTest, TemplateChipsInsertAndToolChipsFollowTheTool)
{
    showLeft();
    const QList<LinkItem*> templates = left->content()->find(QStringLiteral("templates"))->items();
    const QStringList labels { "曲柄摇杆（四杆）", "双曲柄 / 平行四边形", "曲柄滑块", "齿轮传动组",
        "摩擦轮传动", "凸轮 + 从动件", "气缸 / 电动推杆", "四杆 + 阻尼器" };
    EXPECT_EQ(textsOf(templates), labels);
    EXPECT_EQ(templates[2]->toolTip(), QStringLiteral("曲柄带动滑块沿水平导轨往复；发动机 / 压缩机常用"));
    click(templates[2]);
    EXPECT_FALSE(doc()->points.isEmpty()) << "the slider-crank went into the document";
    EXPECT_TRUE(c->canUndo());
    // The chips are read through the pointers taken before the click, so the panel has to keep
    // these items when the document changes. A template is a one-time action, so its chip does not
    // stay lit.
    for (const LinkItem* chip : templates)
        EXPECT_FALSE(chip->node().active);

    // Six groups, 26 chips, each tool once, in the groups' order.
    const QStringList groups { "机构", "约束", "标注", "元件", "传动", "驱动" };
    QStringList chips;
    for (const QString& g : groups) {
        LinkItem* group = leftItem(QStringLiteral("tool-group-") + g);
        ASSERT_TRUE(group) << g.toStdString();
        // A group has two children: a row that starts with the title, and the box of chips.
        EXPECT_EQ(group->items()[0]->items()[0]->text(), g);
        chips += textsOf(group->items()[1]->items());
    }
    const QStringList allTools { "选择", "铰接点", "机架", "杆件", "滑块", "参考线", "平行约束", "垂直约束",
        "相切约束", "刚性锁定", "固定角度", "对齐尺寸", "水平尺寸", "垂直尺寸", "角度尺寸", "凸轮", "偏心轮",
        "弹簧", "阻尼器", "齿轮", "摩擦轮", "带轮", "链轮", "伞齿轮", "驱动", "导出框" };
    // Compares the whole list, so a missing, repeated or misplaced chip fails the test.
    EXPECT_EQ(chips, allTools);

    EXPECT_TRUE(leftItem(QStringLiteral("tool-select"))->node().active);
    click(leftItem(QStringLiteral("tool-bevel")));
    EXPECT_EQ(lk().linkageTool(), LinkageTool::bevel);
    EXPECT_TRUE(leftItem(QStringLiteral("tool-bevel"))->node().active);
    EXPECT_FALSE(leftItem(QStringLiteral("tool-select"))->node().active);

    // The active tool's chip again: nothing changes.
    lk().selectLinkage(doc()->points[0].id);
    // Status and notification count are taken after the selection is made, so that only the
    // effects of the click are measured. The selection is there because choosing the tool again
    // could otherwise drop it unnoticed.
    const QString status = c->status();
    const int before = notifications;
    click(leftItem(QStringLiteral("tool-bevel")));
    EXPECT_EQ(c->status(), status);
    EXPECT_EQ(notifications, before);
    EXPECT_EQ(lk().linkageSelection().size(), 1);
}

TEST_F(LinkagePanelTest, QuickCardsShowTheFirstThreePointsAndBars)
{
    QList<LinkPoint> points;
    // The byte array behind constData() is a temporary that lives to the end of the append
    // statement, long enough for pt() to read it.
    for (int i = 1; i <= 5; ++i)
        points.append(pt(QStringLiteral("P%1").arg(i).toLatin1().constData(), i * 40, 0));
    LinkageDoc d = *docOf(points,
        { bar("B1", "P2", "P3"), bar("B2", "P3", "P4"), bar("B3", "P4", "P5"), bar("B4", "P5", "P2") },
        { gear("G1", "P2", 20) });
    // Three decimals, to tell the rounded text on the card from the full value in the prompt.
    d.points[0].x = 12.345;
    open(std::make_shared<const LinkageDoc>(d));
    showLeft();
    const QString hintText = QStringLiteral(
        "选中一个铰接点 / "
        "杆件后，可在这里直接改坐标、杆长、机架与滑块导轨；所有杆长与坐标都会参与实时求解。");
    EXPECT_EQ(leftItem(QStringLiteral("quick-hint"))->text(), hintText);
    lk().selectLinkage(QStringLiteral("G1"));
    settle();
    EXPECT_TRUE(leftItem(QStringLiteral("quick-hint"))) << "a gear alone gets no card";

    // The ids are mixed on purpose. The cards show points before bars, each in the order of
    // selection and at most three of a kind: P5, P1, P2 and then B4, B1, B2. P3, P4 and B3 are
    // left out, and G1 has no card.
    lk().selectLinkageIds({ "B4", "P5", "P1", "B1", "P2", "G1", "P3", "B2", "P4", "B3" });
    settle();
    QStringList keys;
    for (const LinkItem* card : leftItem(QStringLiteral("quick-cards"))->items())
        keys.append(card->objectName());
    EXPECT_EQ(keys, (QStringList { "quick-P5", "quick-P1", "quick-P2", "quick-B4", "quick-B1", "quick-B2" }));
    LinkItem* p1 = leftItem(QStringLiteral("quick-P1"));
    EXPECT_EQ(p1->find(QStringLiteral("numbox-X"))->text(), QStringLiteral("12.3"));
    EXPECT_EQ(p1->find(QStringLiteral("anchor-link"))->text(), QStringLiteral("设为机架"));
    // The rail and the trace link belong to sliders; P1 is a hinge.
    EXPECT_FALSE(p1->find(QStringLiteral("rail-ends")));
    EXPECT_FALSE(p1->find(QStringLiteral("trace-link")));

    // The prompt opens with the full value; the answer replaces x of the shown record.
    QString title, initial;
    // Prepared before the click, because the prompt opens and is answered while the click is
    // handled.
    answerPrompt({ "20" }, &title, &initial);
    click(p1->find(QStringLiteral("numbox-X")));
    EXPECT_EQ(title, QStringLiteral("坐标"));
    EXPECT_EQ(initial, QStringLiteral("12.345"));
    EXPECT_NEAR(point("P1").x, 20, 1e-6);

    // Looked up again instead of using p1, since the edit may have replaced the card.
    click(leftItem(QStringLiteral("quick-P1"))->find(QStringLiteral("anchor-link")));
    EXPECT_TRUE(point("P1").anchor);
    EXPECT_EQ(leftItem(QStringLiteral("quick-P1"))->find(QStringLiteral("anchor-link"))->text(),
        QStringLiteral("机架 ✓"));
}

TEST_F(LinkagePanelTest, SliderCardShowsItsRailAndPresetAngles)
{
    open(docOf({ slider("P1", 0, 0, 320, 0) }));
    lk().selectLinkage(QStringLiteral("P1"));
    showLeft();
    LinkItem* card = leftItem(QStringLiteral("quick-P1"));
    // The rail is centred on the point, so a length of 320 gives ends at -160 and 160.
    EXPECT_EQ(card->find(QStringLiteral("rail-ends"))->text(), QStringLiteral("导轨 A(-160, 0) → B(160, 0)"));
    EXPECT_EQ(card->find(QStringLiteral("rail-length"))->text(), QStringLiteral("长 320"));
    EXPECT_FALSE(card->find(QStringLiteral("anchor-link"))) << "a slider has no frame link";
    EXPECT_EQ(card->find(QStringLiteral("kind-link"))->text(), QStringLiteral("改铰链"));
    EXPECT_EQ(card->find(QStringLiteral("trace-link"))->text(), QStringLiteral("画轨迹"));

    // The chip for 0° allows a small deviation: 0.05 degrees still counts as level, 0.1 no longer
    // does. At these angles the ends are about 0.14 and 0.28 off the axis, which round to 0.
    struct Case {
        double angle;
        bool zeroActive;
    } cases[] = { { 0, true }, { 0.05, true }, { 0.1, false } };
    for (const Case& k : cases) {
        LinkageDoc d = *doc();
        d.points[0].slideAngle = k.angle;
        open(std::make_shared<const LinkageDoc>(d));
        // Selected again after each open, because a card is shown only for a selected element.
        lk().selectLinkage(QStringLiteral("P1"));
        settle();
        EXPECT_EQ(
            byText(leftItem(QStringLiteral("quick-P1")), QStringLiteral("0°"))->node().active, k.zeroActive)
            << k.angle;
        // The rail ends lie a fraction off the axis: whole numbers without a "-0".
        EXPECT_EQ(leftItem(QStringLiteral("quick-P1"))->find(QStringLiteral("rail-ends"))->text(),
            QStringLiteral("导轨 A(-160, 0) → B(160, 0)"))
            << k.angle;
    }

    click(byText(leftItem(QStringLiteral("quick-P1")), QStringLiteral("90°")));
    EXPECT_NEAR(point("P1").slideAngle, 90, 1e-9);
    QString title;
    answerPrompt({ "5000" }, &title);
    click(leftItem(QStringLiteral("quick-P1"))->find(QStringLiteral("rail-length")));
    EXPECT_EQ(title, QStringLiteral("导轨长度（世界单位）"));
    // 5000 is not refused but cut down to 4000, unlike coordinates and bar lengths, which are
    // refused when out of range.
    EXPECT_NEAR(point("P1").slideLength, 4000, 1e-9) << "the command clamps the rail";
    click(leftItem(QStringLiteral("quick-P1"))->find(QStringLiteral("trace-link")));
    EXPECT_TRUE(point("P1").trace);
}

// The card shows millimetres; the typed number goes back in document units.
TEST_F(LinkagePanelTest, BarCardConvertsTheTypedMillimetresToDocumentUnits)
{
    // The bar is locked at 120 units; at 2 mm per unit the card shows 240.0 mm.
    LinkageDoc d = *docOf({ pt("P1", 0, 0, true), pt("P2", 120, 0) }, { bar("B1", "P1", "P2", true, 120) });
    d.mmPerUnit = 2;
    open(std::make_shared<const LinkageDoc>(d));
    lk().selectLinkage(QStringLiteral("B1"));
    showLeft();
    LinkItem* card = leftItem(QStringLiteral("quick-B1"));
    EXPECT_EQ(allTexts(card).first(), QStringLiteral("B1  P1 → P2"));
    EXPECT_EQ(card->find(QStringLiteral("bar-length"))->text(), QStringLiteral("240.0 mm"));

    // Not numbers keep the prompt open; confirming the unchanged value keeps the bar.
    QString title, initial;
    int staysOpen = 0;
    // The first three answers are refused one after another in the same prompt and counted in
    // staysOpen; "240" then closes it.
    answerPrompt({ "abc", "nan", "inf", "240" }, &title, &initial, &staysOpen);
    click(card->find(QStringLiteral("bar-length-link")));
    EXPECT_EQ(title, QStringLiteral("杆件长度（mm）"));
    EXPECT_EQ(initial, QStringLiteral("240.000"));
    EXPECT_EQ(staysOpen, 3);
    // 240 mm / 2 = 120 units. Storing the typed number without the division would double the bar.
    EXPECT_NEAR(doc()->barLength(QStringLiteral("B1")), 120, 1e-6);

    answerPrompt({ "300" });
    click(leftItem(QStringLiteral("quick-B1"))->find(QStringLiteral("bar-length-link")));
    // 300 mm / 2 = 150 units.
    EXPECT_NEAR(doc()->barLength(QStringLiteral("B1")), 150, 1e-6);
    EXPECT_TRUE(doc()->bars[0].lengthLocked) << "the lock is left as it was";
    EXPECT_EQ(leftItem(QStringLiteral("quick-B1"))->find(QStringLiteral("bar-length"))->text(),
        QStringLiteral("300.0 mm"));

    // A cancelled prompt changes nothing; a bar deleted while its prompt is open is ignored.
    const LinkageDocPtr before = doc();
    // With no answers to give, the prompt is cancelled.
    answerPrompt({});
    click(leftItem(QStringLiteral("quick-B1"))->find(QStringLiteral("bar-length-link")));
    EXPECT_EQ(doc(), before);
    // The bar is deleted between the opening of the prompt and its answer. 50 is a valid length,
    // so it is only the missing bar that keeps the answer from being applied.
    whenDialog([this](QWidget* dialog) {
        lk().deleteLinkageObject(QStringLiteral("B1"));
        dialog->findChild<QLineEdit*>()->setText(QStringLiteral("50"));
        buttonNamed(dialog, QStringLiteral("确定"))->click();
    });
    click(leftItem(QStringLiteral("quick-B1"))->find(QStringLiteral("bar-length-link")));
    EXPECT_TRUE(doc()->bars.isEmpty());
    // The deleted bar was the whole selection, so the hint returns in place of the cards.
    EXPECT_TRUE(leftItem(QStringLiteral("quick-hint")));
}

// What is typed in the cards never redesigns the mechanism: values out of range are refused with the
// range in the status, and the bars keep their lengths through the run that follows.
TEST_F(LinkagePanelTest, TypedValuesOutOfRangeAreRefusedWithTheirRange)
{
    // Starts from an empty project so that P3 and B2 are those of the four-bar template.
    lk().newLinkageProject();
    lk().insertLinkageTemplate(LinkageTemplate::fourBar);
    const LinkageDocPtr designed = doc();
    lk().selectLinkageIds({ "P3", "B2" });
    showLeft();
    struct Row {
        const char* card;
        const char* control;
        const char* typed;
        const char* status;
    };
    // -1e308 is still a finite number, so it gets past the check that keeps "inf" in the prompt
    // and is refused for its range. For a bar length 0 itself is already out of range.
    const Row rows[] = {
        { "quick-P3", "numbox-X", "1e10", "坐标超出范围：允许 -100000 到 100000" },
        { "quick-P3", "numbox-Y", "-1e308", "坐标超出范围：允许 -100000 到 100000" },
        { "quick-B2", "bar-length-link", "-50", "长度超出范围：允许大于 0、不超过 100000" },
        { "quick-B2", "bar-length-link", "0", "长度超出范围：允许大于 0、不超过 100000" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        answerPrompt({ QString::fromLatin1(row.typed) });
        click(leftItem(QString::fromLatin1(row.card))->find(QString::fromLatin1(row.control)));
        EXPECT_EQ(c->status(), QString::fromUtf8(row.status));
        // Compares the document pointers: a refused value must not even produce an equal new
        // document.
        EXPECT_EQ(doc(), designed);
    }
    // Running is switched on and one step is taken by hand, to show that nothing typed above comes
    // into effect later in the run.
    lk().setLinkageRunning(true);
    lk().stepLinkage();
    for (const LinkBar& bar : designed->bars)
        EXPECT_DOUBLE_EQ(doc()->barById(bar.id)->length, bar.length) << bar.id.toStdString();
}

TEST_F(LinkagePanelTest, LongIdsAndLineBreaksStayInTheirRow)
{
    // 201 characters without a space, so the text offers no place between words to wrap.
    const QString longId = QStringLiteral("P") + QString(200, QLatin1Char('9'));
    LinkageDoc d = *docOf({ pt("P1", 0, 0) });
    // The ids are replaced after the document is built and carry over into the object names of the
    // cards, line break included.
    d.points[0].id = QStringLiteral("P1\nsecond line");
    d.points.append(pt("X", 10, 10));
    d.points.last().id = longId;
    open(std::make_shared<const LinkageDoc>(d));
    lk().selectLinkageIds({ d.points[0].id, longId });
    showLeft();
    for (const QString& id : { d.points[0].id, longId }) {
        LinkItem* card = leftItem(QStringLiteral("quick-") + id);
        ASSERT_TRUE(card);
        EXPECT_LE(card->width(), left->width()) << "the card keeps to the panel";
        LinkItem* title = card->items()[0]->items()[0];
        // The first check keeps the title from being stretched over several rows; the second makes
        // sure that the height it asks for is itself that of one line, which a line break in the
        // id would raise.
        EXPECT_LE(title->height(), title->sizeHint().height());
        EXPECT_LT(title->sizeHint().height(), 30) << "one line";
    }
}

} // namespace
} // namespace kvq::testing
