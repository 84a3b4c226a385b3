// The electrical commands that replace the result as a whole.

#include "elec_command_fixture.h"
#include "modules/elec/ai/elec_ai_client.h"
#include "modules/linkage/domain/linkage_doc.h"

namespace kvq::testing {
namespace {

// Checks the commands that build, import or clear the electrical result in one step. The tests
// open a document with inputs of its own, run one command and then look at which inputs survive,
// such as the description, ledger, mechanisms and basis, and what the command puts in place of the
// rest. They also check the view the page ends on and, in most cases, the selected cabinet.
// Expected statuses take their counts from the document after the command, through ioText and the
// list sizes, so they follow the generated content.
const QList<ElecDeviceSpec> ledger = { device("D1", "提升机", "1Q101DQQD1"), device("D2", "输送机", "1Q201DQQD1") };

QString ioText(const ElecDoc& d)
{
    return QString::number(elecIoRows(d).size()) + QStringLiteral(" IO");
}

TEST_F(ElecTest, TheDescriptionChoosesTheLocalTemplate)
{
    // The order of the checks matters: the first text names both star-delta and reversing, and
    // reversing wins. Upper and lower case differ, so "IO" picks the sensor template while "io"
    // falls through to the motor start, as does an empty description.
    const struct {
        const char* description;
        ElecTemplate expected;
        const char* label;
    } cases[] = {
        { "星三角 与 换向", ElecTemplate::forwardReverse, "电机正反转" },
        { "电机正反转", ElecTemplate::forwardReverse, "电机正反转" },
        { "降压启动", ElecTemplate::starDelta, "星三角启动" },
        { "料位检测", ElecTemplate::sensorIo, "传感器 IO" },
        { "16 点 IO", ElecTemplate::sensorIo, "传感器 IO" },
        { "16 点 io", ElecTemplate::motorStart, "电机启停" },
        { "", ElecTemplate::motorStart, "电机启停" },
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.description);
        EXPECT_EQ(elecTemplateForDescription(QString::fromUtf8(k.description)), k.expected);
        openDevices(ledger);
        e().setElecSelectedCabinet(QStringLiteral("1Q201DQQD1"));
        e().setElecDescription(QString::fromUtf8(k.description));
        // Opening, selecting and describing may all notify, so the count starts again just before
        // the command.
        notifications = 0;
        // The canvas size must be recorded before the command runs, because the fit at its end
        // works from it; the zoom check below relies on that.
        e().setElecViewportSize(QSizeF(800, 600));
        e().inferElecLocal();
        // The template replaces the ledger; only the description is carried over.
        EXPECT_TRUE(doc().devices.isEmpty());
        EXPECT_EQ(doc().description, QString::fromUtf8(k.description));
        EXPECT_EQ(doc().templateName, elecEnumName(k.expected));
        expectEdit(QStringLiteral("已生成电气模板：") + QString::fromUtf8(k.label) + QStringLiteral(" · ")
            + QString::number(doc().components.size()) + QStringLiteral(" 元件 / ") + ioText(doc()));
        EXPECT_EQ(e().elecView(), ElecOutputView::topology);
        // The selection survives although the template leaves the ledger empty.
        EXPECT_EQ(e().elecSelectedCabinet(), "1Q201DQQD1");
        EXPECT_NE(doc().zoom, 1); // fitted
    }
}

ElecProposal proposal(ElecDocPtr d)
{
    // These values come back in the document as templateName, confidence, aiReason and aiModel.
    return { std::move(d), QStringLiteral("aiPlan"), 0.8, QStringLiteral("依据描述"), QStringLiteral("model-x") };
}

TEST_F(ElecTest, AProposalWithDevicesIsPlannedAgainWithThePagesBasis)
{
    // The page's basis differs from the built-in one in prefix, threshold and isolation, so the
    // comparison below fails if the proposal's basis is taken over, even in part.
    ElecDesignBasis mine;
    mine.tagPrefix = QStringLiteral("7G");
    mine.vfdThresholdKw = 0.5;
    mine.signalIsolation = false;
    open(ElecDoc::empty()->copyWith({ .description = QStringLiteral("页面描述"), .devices = ledger, .basis = mine }));
    e().setElecView(ElecOutputView::topology);
    notifications = 0;

    // The proposal carries the built-in basis and a plan made with it.
    ElecCabinetSpec cab;
    cab.code = QStringLiteral("1Q301DQQD1");
    // The proposal's own description, "AI", must lose to the one on the page.
    const ElecDocPtr proposed = ElecDoc::empty()->copyWith({ .description = QStringLiteral("AI"),
        .devices = QList<ElecDeviceSpec> { device("P1", "泵", QStringLiteral("1Q301DQQD1")) },
        .cabinetSpecs = QList<ElecCabinetSpec> { cab } });
    e().applyElecProposal(proposal(proposed));
    EXPECT_EQ(doc().basis, mine);
    EXPECT_EQ(doc().description, "页面描述");
    ASSERT_EQ(doc().devices.size(), 1);
    // The proposed device came without the page's prefix, so this tag shows that the plan ran
    // again with the page's basis.
    EXPECT_TRUE(doc().devices[0].tag.startsWith("7G"));
    // The plan run by ledger edits leaves "devicePlan" here; after a proposal the name it came
    // with must remain.
    EXPECT_EQ(doc().templateName, "aiPlan");
    EXPECT_EQ(doc().confidence, 0.8);
    EXPECT_EQ(doc().aiModel, "model-x");
    EXPECT_EQ(doc().aiReason, "依据描述");
    // The time comes from the controller's clock, so the test can expect the exact millisecond.
    EXPECT_EQ(doc().generatedAt, c->clock().now().toMSecsSinceEpoch());
    expectEdit(QStringLiteral("电气架构推理完成：1 设备 · %1 电柜 · ").arg(doc().cabinetSpecs.size()) + ioText(doc()));
    EXPECT_EQ(e().elecView(), ElecOutputView::devices);
    EXPECT_EQ(e().elecSelectedCabinet(), std::nullopt);
}

TEST_F(ElecTest, AProposalWithoutDevicesKeepsTheLedgerAndTakesItsCabinets)
{
    ElecDesignBasis mine;
    mine.tagPrefix = QStringLiteral("7G");
    const QList<ElecMechanismSpec> mechanisms = { { "M1", "提升", "D1", "", {}, "", "" } };
    openDevices(ledger);
    // The second open builds on the planned document, so the ledger and rules read next are what a
    // proposal without devices must leave alone.
    open(c->project().elec->copyWith({ .mechanisms = mechanisms, .basis = mine }));
    const QList<ElecDesignRule> keptRules = doc().rules;
    const QList<ElecDeviceSpec> keptDevices = doc().devices;
    ElecCabinetSpec cab;
    cab.code = QStringLiteral("AI-1");
    e().applyElecProposal(proposal(ElecDoc::empty()->copyWith({ .components = QList<ElecComponent> { component("E1", 10, 10) },
        .cabinetSpecs = QList<ElecCabinetSpec> { cab },
        .zoom = 2 })));
    EXPECT_EQ(doc().devices, keptDevices);
    EXPECT_EQ(doc().mechanisms, mechanisms);
    EXPECT_EQ(doc().basis, mine);
    // The two cabinets of the ledger give way to the proposal's single one, hence "2 设备 · 1 电柜" in
    // the status: devices from the page, cabinets from the proposal.
    EXPECT_EQ(cabinetCodes(), QStringList { "AI-1" });
    EXPECT_EQ(doc().rules, keptRules); // the proposal's list is empty
    EXPECT_EQ(doc().components.size(), 1);
    EXPECT_EQ(c->status(), QStringLiteral("电气架构推理完成：2 设备 · 1 电柜 · ") + ioText(doc()));
}

TEST_F(ElecTest, TheMechanismImportNeedsMotorsOrPoints)
{
    open(ElecDoc::empty()->copyWith({ .description = QStringLiteral("线体") }));
    const ElecDocPtr before = c->project().elec;
    e().inferElecFromLinkage();
    EXPECT_EQ(c->status(), "机构仿真里还没有执行器：先搭机构并添加驱动");
    // The refusal changes the status and notifies once, but the document is not replaced.
    EXPECT_EQ(c->project().elec, before);
    EXPECT_FALSE(c->dirty());
    EXPECT_EQ(notifications, 1);

    // A single point with nothing but an id is enough for the import, without any motor, and
    // counts as one actuator.
    LinkPoint p;
    p.id = QStringLiteral("P1");
    // The project is changed as a copy and handed back whole, and the count starts again after
    // that so only the import is measured.
    Project next = c->project();
    next.linkage = LinkageDoc::empty()->copyWith({ .points = QList<LinkPoint> { p } });
    c->replaceProject(next);
    notifications = 0;
    e().inferElecFromLinkage();
    expectEdit(QStringLiteral("已从机构仿真导入 1 个执行器 · ") + ioText(doc()));
    EXPECT_EQ(doc().description, "线体");
    EXPECT_FALSE(doc().components.isEmpty());
    EXPECT_EQ(e().elecView(), ElecOutputView::topology);
}

TEST_F(ElecTest, TheCabinetSampleSelectsItsFirstCabinet)
{
    openDevices(ledger);
    e().setElecView(ElecOutputView::topology);
    notifications = 0;
    e().loadElecCabinetDemo();
    // Stops the test here if the sample has no cabinets, because first() below needs a list that
    // is not empty.
    ASSERT_FALSE(doc().cabinetSpecs.isEmpty());
    expectEdit(QStringLiteral("已载入制药车间配电柜示例：%1 分区 / %2 电柜 / %3 设备")
                   .arg(doc().zones.size())
                   .arg(doc().cabinetSpecs.size())
                   .arg(doc().devices.size()));
    EXPECT_EQ(e().elecSelectedCabinet(), doc().cabinetSpecs.first().code);
    EXPECT_EQ(e().elecView(), ElecOutputView::devices);
}

TEST_F(ElecTest, ClearingKeepsTheInputsAndDropsTheResult)
{
    ElecDesignBasis mine;
    mine.tagPrefix = QStringLiteral("7G");
    const QList<ElecMechanismSpec> mechanisms = { { "M1", "提升", "D1", "", {}, "", "" } };
    openDevices(ledger);
    // Opened on top of the planned ledger, so there are cabinets, a component, a zoom and a pan
    // for the clearing to remove.
    open(c->project().elec->copyWith({ .description = QStringLiteral("线体"),
        .mechanisms = mechanisms,
        .basis = mine,
        .components = QList<ElecComponent> { component("E1", 10, 10) },
        .zoom = 3,
        .panX = 5 }));
    e().setElecView(ElecOutputView::topology);
    notifications = 0;
    e().clearElec();
    // Starts from a default document and adds just the four kept inputs, so the comparison also
    // fails on a leftover component, cabinet, template name, zoom or pan.
    ElecDoc expected;
    expected.description = QStringLiteral("线体");
    expected.devices = c->project().elec->devices;
    expected.mechanisms = mechanisms;
    expected.basis = mine;
    EXPECT_EQ(doc(), expected);
    EXPECT_EQ(doc().devices.size(), 2);
    expectEdit(QStringLiteral("已清空电气架构结果（保留设备 / 设计原则）"));
    EXPECT_EQ(e().elecView(), ElecOutputView::devices);
    EXPECT_EQ(e().elecSelectedCabinet(), std::nullopt);
}

} // namespace
} // namespace kvq::testing
