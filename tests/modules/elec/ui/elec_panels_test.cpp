// The electrical side panels through the application's shell: their rows for an empty and a
// sample document, the counts' edge cases, the buttons and chips, the AI checks and the
// description field while notifications arrive.

#include "modules/elec/domain/elec_cabinet_reasoner.h"
#include "modules/elec/ui/elec_panels_shell.h"
#include "theme/qt_theme.h"
#include "ui/dialogs/dialog_test_util.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace kvq {
namespace {

using test::ElecPanelsShell;
using test::settle;

// Each test builds its own shell, installs a document with setDoc or keeps the sample from the
// home card, and reads the panels back as plain texts and item nodes. A row is checked through
// stat, which returns the text after the first one equal to the label, so texts and their order
// are what the tests depend on. Expected values are either written out or computed from the same
// document with elecIoRows. Commands run by tapping an item, after which the document, the view or
// the status is read again from the controller. The two constants here name the sides that the
// shell's readers take as a bool.
constexpr bool left = true;
constexpr bool right = false;

// The digital inputs are the only IO count set, so the IO table of a document with just this
// device has di rows; the preview test asserts this for 8 and 9. The mechanism may hold several
// names in one string, split by a semicolon.
ElecDeviceSpec device(const QString& id, const QString& mechanism, const QString& cabinet, qint64 di = 0)
{
    ElecDeviceSpec d;
    d.id = id;
    d.name = QStringLiteral("设备") + id;
    d.mechanism = mechanism;
    d.cabinetCode = cabinet;
    d.kind = ElecDeviceKind::sensor;
    d.driveMode = ElecDriveMode::none;
    d.ioDi = di;
    return d;
}

// The IO counts are fixed at 2 inputs and 1 output, which is where the "3 IO" on a cabinet card
// comes from. Only the power differs between callers.
ElecCabinetSpec cabinet(const QString& code, double kw = 0)
{
    ElecCabinetSpec c;
    c.code = code;
    c.name = QStringLiteral("柜") + code;
    c.powerKw = kw;
    c.ioDi = 2;
    c.ioDo = 1;
    return c;
}

// An empty suggestion stands for none, and the issue card then has no suggestion line.
ElecIssue issue(ElecIssueLevel level, const QString& message, const QString& suggestion = {})
{
    return { QStringLiteral("X"), level, message, suggestion };
}

// The match is exact and case matters: "MotorStart" comes back unchanged although "motorStart" has
// a label. The empty name is the one unknown name that does get a label, because a document
// without a template has it.
TEST(ElecTemplateLabel, KnownNamesExactlyOthersUnchanged)
{
    const std::pair<const char*, const char*> rows[]
        = { { "motorStart", "电机启停" }, { "forwardReverse", "电机正反转" }, { "starDelta", "星三角启动" },
              { "sensorIo", "传感器 IO" }, { "linkageMotors", "机构执行器导入" }, { "custom", "AI 自定义" },
              { "", "未生成" }, { "cabinetList", "cabinetList" }, { "MotorStart", "MotorStart" } };
    for (const auto& [name, label] : rows)
        EXPECT_EQ(elecTemplateLabelOf(QString::fromUtf8(name)), QString::fromUtf8(label)) << name;
}

// No row may make a panel wider than the room the shell gives it, and a wrapped text gets the
// height of all its lines: either would cut texts off.
void expectFitsItsPanel(const ElecPanelsShell& f)
{
    for (const bool side : { left, right }) {
        ElecPanelBody* body = f.body(side);
        // The minimum width of the body is what its widest row demands. If it exceeds the parent's
        // width, the row reaches past the visible area.
        EXPECT_LE(body->minimumSizeHint().width(), body->parentWidget()->width()) << side;
        const QList<LinkItem*> parts = body->parts();
        // A work list instead of recursion: each item taken out puts its children in, so nested
        // rows are reached at any depth. Children of a hidden item are visited too, and the
        // visibility test below is applied to each item by itself.
        QList<const LinkItem*> items(parts.begin(), parts.end());
        while (!items.isEmpty()) {
            const LinkItem* item = items.takeLast();
            for (const LinkItem* child : item->items())
                items.append(child);
            // A text limited to one line cannot wrap, and hidden or textless items have no lines
            // to make room for, so only the others are measured at the width they really got.
            if (item->isVisible() && item->node().maxLines != 1 && !item->text().isEmpty()) {
                EXPECT_GE(item->height(), item->heightForWidth(item->width())) << item->text().toStdString();
            }
        }
    }
}

TEST(ElecPanels, AnEmptyDocumentShowsZerosHintsAndAnInertInsertButton)
{
    ElecPanelsShell f;
    // Fatal, because expectFitsItsPanel dereferences both bodies without a check of its own.
    ASSERT_TRUE(f.body(left) && f.body(right));
    // The home card brings a sample document with it, so the empty one has to be installed
    // explicitly.
    f.setDoc(ElecDoc::empty());
    const std::pair<const char*, const char*> rows[]
        = { { "设备数量", "0" }, { "位号规则", "1A123_流水号（空号自动接续）" }, { "机构数量", "0" },
              { "多机构设备", "0" }, { "已分配 / 总数", "0 / 0" }, { "电柜数量", "0" },
              { "位号前缀", "1A123" }, { "信号隔离", "需要" }, { "中间继电器", "需要" },
              { "变频阈值", "1.5 kW（自动推导）" }, { "元件", "0" }, { "IO 点", "0" }, { "电气柜", "0" },
              { "模板", "未生成" }, { "置信度", "0%" }, { "当前钻取柜", "<none>" }, { "模型", "<none>" } };
    for (const auto& [label, value] : rows)
        EXPECT_EQ(f.stat(left, QString::fromUtf8(label)), QString::fromUtf8(value)) << label;
    const QStringList l = f.texts(left);
    for (const char* text : { "① 设备信息", "② 机构 / 功能", "③ 电柜分区 / 归属", "④ 设计原则",
             "全局配置 / 规则自然语言（可选，供 AI 推理参考）", "可选：AI / 快速模板", "从机构仿真导入执行器",
             "未配置 DeepSeek API：AI 推理暂不可用。设备信息 / 电柜归属 / 本地输出仍可用。", "AI 电气推理…",
             "本地初稿", "清空结果", "导出", "MD 总清单", "简化拓扑 PNG", "输出物", "结果", "问题",
             "暂无问题。" })
        EXPECT_TRUE(l.contains(QString::fromUtf8(text))) << text;
    // An item without onTap does nothing when tapped. Inserting needs a result, while the AI
    // button keeps its action even without a key, since the command itself answers with the hint.
    EXPECT_FALSE(f.item(left, QStringLiteral("插入到架构图"))->node().onTap);
    EXPECT_TRUE(f.item(left, QStringLiteral("AI 电气推理…"))->node().onTap);
    EXPECT_EQ(f.item(left, QStringLiteral("清空结果"))->node().color, tok().danger);
    // The template name is empty, so no chip may look chosen.
    for (const ElecTemplate t : elecEnumValues<ElecTemplate>())
        EXPECT_FALSE(f.item(left, elecEnumLabel(t))->node().active);

    const QStringList r = f.texts(right);
    EXPECT_TRUE(r.contains(
        QStringLiteral("还没有电气架构。填写描述后点「AI 电气推理…」，或直接用左侧模板 / 从机构仿真导入。")));
    // The IO preview belongs to a result, so its heading must be absent along with its rows,
    // whereas the issue list and the closing note stay.
    EXPECT_FALSE(r.contains(QStringLiteral("IO 预览")));
    EXPECT_TRUE(r.contains(QStringLiteral("暂无问题。")));
    EXPECT_TRUE(r.contains(QStringLiteral("电气架构推理输出：IO 表、电气柜清单、拓扑图、简化拓扑图。AI "
                                          "结果会再做本地校核；PID 图是单独的注册模块。")));
    // Both panels list the fifteen views, the current one selected.
    for (const bool side : { left, right })
        for (const ElecOutputView v : elecEnumValues<ElecOutputView>())
            EXPECT_EQ(f.item(side, elecOutputViewLabel(v))->node().active, v == ElecOutputView::devices);
    expectFitsItsPanel(f);
}

TEST(ElecPanels, TheSampleFromTheHomeCardFillsBothPanels)
{
    ElecPanelsShell f;
    const ElecDoc& d = f.doc();
    // Fatal, because first() on an empty list below would be undefined.
    ASSERT_FALSE(d.cabinetSpecs.isEmpty());
    // The expected numbers come from the loaded document and not from literals, so the sample can
    // grow without an edit here.
    EXPECT_EQ(f.stat(left, QStringLiteral("设备数量")), QString::number(d.devices.size()));
    EXPECT_EQ(f.stat(left, QStringLiteral("电柜数量")), QString::number(d.cabinetSpecs.size()));
    // Nothing was selected by hand, so this also checks that the first cabinet is the current one
    // after loading.
    EXPECT_EQ(f.stat(left, QStringLiteral("当前钻取柜")), d.cabinetSpecs.first().code);
    EXPECT_EQ(f.stat(left, QStringLiteral("IO 点")), QString::number(elecIoRows(d).size()));
    EXPECT_TRUE(f.item(left, QStringLiteral("插入到架构图"))->node().onTap);
    EXPECT_EQ(f.stat(right, QStringLiteral("电气柜")), QString::number(d.cabinetSpecs.size()));
    EXPECT_EQ(f.stat(right, QStringLiteral("柜号")), d.cabinetSpecs.first().code);
    EXPECT_EQ(f.stat(right, QStringLiteral("设备 / 元件 / 导线")),
        QStringLiteral("%1 / %2 / %3").arg(d.devices.size()).arg(d.components.size()).arg(d.wires.size()));
    const ElecIoRow first = elecIoRows(d).first();
    // A preview row has address and type as its label and device and point as its value, which
    // lets stat read it like a statistic row.
    EXPECT_EQ(f.stat(right, first.address + QStringLiteral(" · ") + elecIoTypeLabel(first.type)),
        first.device + u' ' + first.point);
    const ElecCabinetSpec& cab = d.cabinetSpecs.first();
    EXPECT_TRUE(f.texts(right).contains(cab.code + QStringLiteral(" · ") + cab.name));
    expectFitsItsPanel(f);
}

TEST(ElecPanels, CountsFollowTheirRules)
{
    ElecPanelsShell f;
    // D1 splits its mechanisms with the full-width semicolon and D2 with the ASCII one, and both
    // count as having several. Only D1 is assigned: the cabinet of D2 is blanks and that of D3 is
    // empty.
    const QList<ElecDeviceSpec> devices = { device("D1", QStringLiteral("M1；M2"), QStringLiteral("A1")),
        device("D2", QStringLiteral("M1;M3"), QStringLiteral("   ")),
        device("D3", QStringLiteral("M1"), QString()) };
    struct Row {
        double confidence;
        const char* shown;
    };
    // The fractions are exact in binary, so 87.5 and 12.5 are true ties and must go up. Rounding
    // ties to even would show 12% for 0.125, which the 0.875 row alone would not reveal.
    for (const Row& row :
        { Row { 0.875, "88%" }, Row { 0.5, "50%" }, Row { 0.125, "13%" }, Row { 0, "0%" } }) {
        SCOPED_TRACE(row.shown);
        f.setDoc(ElecDoc::empty()->copyWith({ .devices = devices, .confidence = row.confidence }));
        EXPECT_EQ(f.stat(left, QStringLiteral("置信度")), QString::fromUtf8(row.shown));
        EXPECT_EQ(f.stat(right, QStringLiteral("置信度")), QString::fromUtf8(row.shown));
    }
    // The document of the last loop pass is still installed; its three devices are the same as in
    // the other passes. D1 and D2 make 2, and D1 alone makes 1 of 3.
    EXPECT_EQ(f.stat(left, QStringLiteral("多机构设备")), QStringLiteral("2"));
    EXPECT_EQ(f.stat(left, QStringLiteral("已分配 / 总数")), QStringLiteral("1 / 3"));
    // Devices alone are a result: no components, no cabinet list.
    EXPECT_EQ(f.stat(right, QStringLiteral("设备 / 元件 / 导线")), QStringLiteral("3 / 0 / 0"));
    // A cabinet code on a device is not a cabinet: D1 carries A1, yet with neither a cabinet list
    // nor components the count stays 0.
    EXPECT_EQ(f.stat(right, QStringLiteral("电气柜")), QStringLiteral("0"));
    EXPECT_EQ(f.stat(right, QStringLiteral("柜清单功率")), QStringLiteral("0.0 kW"));
    EXPECT_EQ(f.stat(left, QStringLiteral("当前钻取柜")), QStringLiteral("<none>"));

    // A cabinet list counts under both panels; the component groups only without one, and the
    // status bar counts the groups alone.
    ElecComponent part;
    // One component with a cabinet code is enough to form one group.
    part.cabinet = QStringLiteral("G1");
    f.setDoc(ElecDoc::empty()->copyWith({ .components = QList<ElecComponent> { part } }));
    EXPECT_EQ(f.stat(left, QStringLiteral("电气柜")), QStringLiteral("1"));
    // This row counts the cabinet list alone and does not fall back to the groups, unlike the row
    // checked just before.
    EXPECT_EQ(f.stat(left, QStringLiteral("电柜数量")), QStringLiteral("0"));
    f.setDoc(ElecDoc::empty()->copyWith(
        { .cabinetSpecs = QList<ElecCabinetSpec> { cabinet("C1", 1.25), cabinet("C2", 2) },
            .aiModel = QStringLiteral("m1"),
            .aiReason = QStringLiteral("因为") }));
    EXPECT_EQ(f.stat(left, QStringLiteral("电气柜")), QStringLiteral("2"));
    EXPECT_EQ(f.stat(right, QStringLiteral("电气柜")), QStringLiteral("2"));
    // The powers add up to 1.25 + 2 = 3.25, an exact tie that has to be shown as 3.3. The card of
    // C1 rounds 1.25 to 1.3 by the same rule.
    EXPECT_EQ(f.stat(right, QStringLiteral("柜清单功率")), QStringLiteral("3.3 kW"));
    EXPECT_EQ(f.stat(right, QStringLiteral("C1 · 柜C1")), QStringLiteral("1.3 kW · 3 IO"));
    EXPECT_EQ(f.stat(left, QStringLiteral("模型")), QStringLiteral("m1"));
    EXPECT_TRUE(f.texts(right).contains(QStringLiteral("因为")));
    EXPECT_TRUE(f.statusFields().contains(QStringLiteral("柜 2")))
        << "the status bar counts as the panels do";
    // The cabinet sample groups its components by zone: six groups, nineteen cabinets. The status
    // bar said "柜 6" while both panels said 19.
    f.setDoc(buildPharmaCabinetDemo(QString()));
    EXPECT_EQ(f.stat(left, QStringLiteral("电气柜")), QStringLiteral("19"));
    EXPECT_EQ(f.stat(right, QStringLiteral("电气柜")), QStringLiteral("19"));
    EXPECT_TRUE(f.statusFields().contains(QStringLiteral("柜 19")));
    // An empty cabinet list with a selected code shows no current cabinet on the left.
    f.setDoc(ElecDoc::empty()->copyWith({ .devices = devices }));
    f.c().elec().setElecSelectedCabinet(QStringLiteral("C9"));
    // setDoc settles by itself, but a command called directly on the controller does not, so the
    // views need this before they are read.
    settle();
    EXPECT_EQ(f.stat(left, QStringLiteral("当前钻取柜")), QStringLiteral("<none>"));
}

// The IO table the panels and the status bar count is kept across pan and zoom steps, and follows
// the ledger, the components and the cabinet list whatever view step came before: each shows the
// count of a fresh table.
TEST(ElecPanels, IoCountsFollowTheDocumentAcrossViewSteps)
{
    ElecPanelsShell f;
    // The number of IO rows at each step, in order. The comparisons at the end need it: if two
    // neighbouring documents had equally long tables, a stale table would show the right number
    // and the checks in show would prove nothing.
    QList<qsizetype> counts;
    const auto show = [&](const ElecDocPtr& doc) {
        f.setDoc(doc);
        // Counted afresh from the document handed in, so that the expected number does not depend
        // on the table kept for the views.
        const qsizetype n = elecIoRows(*doc).size();
        const QString shown = QString::number(n);
        EXPECT_EQ(f.stat(left, QStringLiteral("IO 点")), shown);
        EXPECT_EQ(f.stat(right, QStringLiteral("IO 点")), shown);
        EXPECT_TRUE(f.statusFields().contains(QStringLiteral("IO ") + shown));
        counts.append(n);
    };
    const ElecDocPtr ledger = ElecDoc::empty()->copyWith(
        { .devices = QList<ElecDeviceSpec> { device("D1", QString(), QStringLiteral("A1"), 3) } });
    show(ledger);
    // Only zoom and pan differ from the step before, so the count must stay at 3.
    show(ledger->copyWith({ .zoom = 2, .panX = 40 }));
    // The list is a copy, and changing its first device leaves the ledger document as it was.
    QList<ElecDeviceSpec> more = ledger->devices;
    more[0].ioDi = 7;
    // Built on the document now open, which carries the zoomed view, so that the change from 3 to
    // 7 inputs directly follows a view step.
    show(f.c().project().elec->copyWith({ .devices = more }));
    // Without a ledger the table comes from the components, then from the cabinet list.
    ElecComponent point;
    point.io = ElecIoType::di;
    const ElecDocPtr parts
        = ElecDoc::empty()->copyWith({ .components = QList<ElecComponent> { point, point, point, point } });
    show(parts);
    // A second view step, this time on a table made from components, before the source changes to
    // the cabinet list.
    show(parts->copyWith({ .zoom = 0.5 }));
    show(ElecDoc::empty()->copyWith({ .cabinetSpecs = QList<ElecCabinetSpec> { cabinet("C1") } }));
    // Each change of the lists changed the count.
    EXPECT_NE(counts[1], counts[2]);
    EXPECT_NE(counts[2], counts[3]);
    // counts[4] is the zoomed components document and counts[5] the cabinet list, so this pair
    // shows that the table also follows a change of source.
    EXPECT_NE(counts[4], counts[5]);
}

TEST(ElecPanels, RightPanelPreviewsAreCutAndTheDrillDownFollowsTheSelection)
{
    ElecPanelsShell f;
    const QString more = QStringLiteral("… 共 9 点，切到「IO 表」查看全部");
    // The two sides of the limit: eight rows fit without a remark, and the ninth brings the line
    // that gives the total and points to the full table.
    for (const qint64 points : { 8, 9 }) {
        f.setDoc(ElecDoc::empty()->copyWith(
            { .devices = QList<ElecDeviceSpec> { device("D1", {}, {}, points) } }));
        // The remark has the number 9 written into it, so the table must really have that many
        // rows for the check below to mean anything.
        ASSERT_EQ(elecIoRows(f.doc()).size(), points);
        EXPECT_EQ(f.texts(right).contains(more), points == 9);
    }
    // Two more than the ten cards the panel shows, so K10 is the last one present and K11 the
    // first one missing.
    QList<ElecCabinetSpec> twelve;
    for (int i = 1; i <= 12; ++i)
        twelve.append(cabinet(QStringLiteral("K%1").arg(i)));
    f.setDoc(ElecDoc::empty()->copyWith({ .cabinetSpecs = twelve }));
    const QStringList r = f.texts(right);
    EXPECT_TRUE(r.contains(QStringLiteral("K10 · 柜K10")));
    EXPECT_FALSE(r.contains(QStringLiteral("K11 · 柜K11")));

    // A drill-down into a code no device carries; cleared by opening a document without cabinets.
    f.setDoc(ElecDoc::empty()->copyWith(
        { .devices = QList<ElecDeviceSpec> { device("D1", {}, QStringLiteral("A1")) },
            .issues = QList<ElecIssue> {
                issue(ElecIssueLevel::error, QStringLiteral("短路"), QStringLiteral("加熔断器")),
                issue(ElecIssueLevel::info, QStringLiteral("仅提示")) } }));
    // Neither a cabinet list nor a selection exists yet, so the drill-down section is absent
    // although the device names a cabinet.
    EXPECT_FALSE(f.texts(right).contains(QStringLiteral("当前钻取柜")));
    f.c().elec().setElecSelectedCabinet(QStringLiteral("Z9"));
    settle();
    // The selected code is shown as it was set, without a match among devices or cabinets; the
    // device count of 0 is what tells them apart.
    EXPECT_EQ(f.stat(right, QStringLiteral("柜号")), QStringLiteral("Z9"));
    EXPECT_EQ(f.stat(right, QStringLiteral("柜内设备")), QStringLiteral("0 台"));
    f.c().elec().setElecSelectedCabinet(QStringLiteral("A1"));
    settle();
    // D1 carries the code A1, so the same row now counts it.
    EXPECT_EQ(f.stat(right, QStringLiteral("柜内设备")), QStringLiteral("1 台"));
    f.tap(right, QStringLiteral("柜内排布"));
    EXPECT_EQ(f.c().elec().elecView(), ElecOutputView::cabinetLayout);

    // Issue cards: level label and message in one line, the suggestion below when there is one.
    const QStringList issues = f.texts(right);
    EXPECT_TRUE(issues.contains(QStringLiteral("[错误] 短路")));
    EXPECT_TRUE(issues.contains(QStringLiteral("建议：加熔断器")));
    EXPECT_TRUE(issues.contains(QStringLiteral("[提示] 仅提示")));
    // Two issues but one suggestion: the info issue has none and must not leave an empty
    // suggestion line.
    EXPECT_EQ(issues.filter(QStringLiteral("建议：")).size(), 1);
    // On the left the message is a text of its own, without the level in brackets that the right
    // panel puts before it.
    EXPECT_TRUE(f.texts(left).contains(QStringLiteral("短路")));

    // Without a result the issues are still listed.
    f.setDoc(ElecDoc::empty()->copyWith(
        { .issues = QList<ElecIssue> { issue(ElecIssueLevel::warning, QStringLiteral("空")) } }));
    EXPECT_TRUE(f.texts(right).contains(QStringLiteral("[警告] 空")));
    EXPECT_FALSE(f.texts(right).contains(QStringLiteral("当前钻取柜")));
}

TEST(ElecPanels, ButtonsAndChipsRunTheirCommands)
{
    ElecPanelsShell f;
    struct Row {
        bool side;
        const char* text;
        ElecOutputView view;
    };
    // Two buttons lead to the mechanisms view. The device page stands between them, so the second
    // one has to change the view and can't pass just because it was already there.
    const Row views[] = { { left, "机构 / 功能页", ElecOutputView::mechanisms },
        { left, "设备页", ElecOutputView::devices }, { left, "展开功能", ElecOutputView::mechanisms },
        { left, "电柜分区页", ElecOutputView::zones }, { left, "打开电柜清单", ElecOutputView::cabinets },
        { left, "柜内选型", ElecOutputView::cabinetSelection },
        { left, "柜内排布", ElecOutputView::cabinetLayout }, { left, "电气接线图", ElecOutputView::wiring },
        { right, "程序块逻辑", ElecOutputView::program } };
    for (const Row& row : views) {
        // If the text is missing, the assertion inside tap ends that call only; the loop goes on,
        // and the view check names the row that failed.
        f.tap(row.side, QString::fromUtf8(row.text));
        EXPECT_EQ(f.c().elec().elecView(), row.view) << row.text;
        // The right panel begins with the output chips.
        EXPECT_TRUE(f.item(right, elecOutputViewLabel(row.view))->node().active) << row.text;
    }

    f.tap(left, QStringLiteral("星三角启动"));
    // The document stores the template's key, while the chip and the statistic row show its label.
    EXPECT_EQ(f.doc().templateName, QStringLiteral("starDelta"));
    EXPECT_TRUE(f.item(left, QStringLiteral("星三角启动"))->node().active);
    EXPECT_EQ(f.stat(left, QStringLiteral("模板")), QStringLiteral("星三角启动"));
    f.tap(left, QStringLiteral("清空结果"));
    EXPECT_TRUE(f.doc().components.isEmpty());
    // After clearing, the panel has no result, and the insert button would have no action. The
    // sample gives it one again for the last step.
    f.tap(left, QStringLiteral("载入制药车间配电柜示例"));
    EXPECT_FALSE(f.doc().cabinetSpecs.isEmpty());
    f.tap(left, QStringLiteral("插入到架构图"));
    EXPECT_EQ(f.c().moduleId(), QStringLiteral("architecture"));
}

TEST(ElecPanels, DialogsOfTheLeftPanelStoreOnlyWhatTheyGiveBack)
{
    ElecPanelsShell f;
    // The pointer is kept as well as the count read from it: an untouched document is recognised
    // by being the same one, not by comparing fields.
    const ElecDocPtr before = f.c().project().elec;
    // A cancelled device dialog leaves the document alone; a saved one adds the device.
    test::whenOpen([](QWidget* dialog) {
        // Ends the callback before a null dialog is dereferenced; the test itself goes on and
        // fails at its later checks.
        ASSERT_TRUE(dialog);
        buttonNamed(dialog, QStringLiteral("取消"))->click();
    });
    f.tap(left, QStringLiteral("新增设备"));
    EXPECT_EQ(f.c().project().elec, before);
    // The answer to a dialog is registered before the tap that opens it, since the tap is what
    // sets the dialog going.
    test::whenOpen([](QWidget* dialog) {
        ASSERT_TRUE(dialog);
        dialog->findChild<QLineEdit*>(QStringLiteral("elecDeviceName"))->setText(QStringLiteral("新风机"));
        buttonNamed(dialog, QStringLiteral("保存设备"))->click();
    });
    f.tap(left, QStringLiteral("新增设备"));
    EXPECT_EQ(f.doc().devices.size(), before->devices.size() + 1);
    // A saved device goes to the end of the list, so last() is the new one.
    EXPECT_EQ(f.doc().devices.last().name, QStringLiteral("新风机"));

    // The basis dialog: cancelled, nothing; applied, the basis in the document and the rules file.
    const ElecDocPtr edited = f.c().project().elec;
    test::whenOpen([](QWidget* dialog) {
        ASSERT_TRUE(dialog);
        buttonNamed(dialog, QStringLiteral("取消"))->click();
    });
    f.tap(left, QStringLiteral("编辑设计原则（品牌 / 隔离 / 网络 / 总线）"));
    // The comparison is with the document taken after the device was added, so it covers this
    // dialog alone.
    EXPECT_EQ(f.c().project().elec, edited);
    test::whenOpen([](QWidget* dialog) {
        ASSERT_TRUE(dialog);
        dialog->findChild<QLineEdit*>(QStringLiteral("basisPrefix"))->setText(QStringLiteral("2B"));
        buttonNamed(dialog, QStringLiteral("应用"))->click();
    });
    f.tap(left, QStringLiteral("编辑设计原则（品牌 / 隔离 / 网络 / 总线）"));
    EXPECT_EQ(f.doc().basis.tagPrefix, QStringLiteral("2B"));
    // The fixture gave this rules object to the controller, so it shows whether the basis went
    // beyond the document that is open.
    EXPECT_EQ(f.rules.basis().tagPrefix, QStringLiteral("2B"));
    EXPECT_EQ(f.stat(left, QStringLiteral("位号前缀")), QStringLiteral("2B"));
}

TEST(ElecPanels, AiInferenceChecksTheKeyAndTheInputsFirst)
{
    ElecPanelsShell f;
    f.setDoc(ElecDoc::empty());
    const ElecDocPtr before = f.c().project().elec;
    // No key is set yet, and that is checked before the inputs: the empty document leads to the
    // key hint here, not to the message about missing devices.
    f.tap(left, QStringLiteral("AI 电气推理…"));
    auto* hint = f.window.findChild<QLabel*>(QStringLiteral("aiConfigHint"));
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->text(), AiConfig::configHint());

    // Lives to the end of the test, so each later tap gets past the key check; the destructor then
    // removes the key for the tests that follow.
    test::ScopedAiKey key(QStringLiteral("sk-test"));
    f.tap(left, QStringLiteral("AI 电气推理…"));
    EXPECT_EQ(f.c().status(), QStringLiteral("请先新增设备 / 录入机构，或从机构仿真导入执行器"));
    EXPECT_EQ(f.c().project().elec, before);
    EXPECT_FALSE(f.texts(left).contains(
        QStringLiteral("未配置 DeepSeek API：AI 推理暂不可用。设备信息 / 电柜归属 / 本地输出仍可用。")));
    // A description of blanks is nothing to reason about either.
    f.setDoc(ElecDoc::empty()->copyWith({ .description = QStringLiteral(" \n ") }));
    f.tap(left, QStringLiteral("AI 电气推理…"));
    EXPECT_EQ(f.c().status(), QStringLiteral("请先新增设备 / 录入机构，或从机构仿真导入执行器"));
    // A description alone opens the dialog; cancelled, nothing changes.
    f.setDoc(ElecDoc::empty()->copyWith({ .description = QStringLiteral("两台风机") }));
    const ElecDocPtr described = f.c().project().elec;
    // Captured by reference below, so it has to outlive the wait for the dialog.
    bool opened = false;
    test::whenOpen([&opened](QWidget* dialog) {
        ASSERT_TRUE(dialog);
        opened = true;
        buttonNamed(dialog, QStringLiteral("取消"))->click();
    });
    f.tap(left, QStringLiteral("AI 电气推理…"));
    // Without this wait a dialog that never opened would also leave the document unchanged, and
    // the last check would pass for the wrong reason.
    ASSERT_TRUE(QTest::qWaitFor([&opened] { return opened; }));
    settle();
    EXPECT_EQ(f.c().project().elec, described);
}

TEST(ElecPanels, ExportButtonsWriteThroughTheFileBrowser)
{
    ElecPanelsShell f;
    const QString path = f.ts.path(QStringLiteral("master.md"));
    // The pick is prepared before the tap, because the file browser is answered from it while the
    // export runs.
    f.nextPick = path;
    f.tap(left, QStringLiteral("MD 总清单"));
    // The status is waited for before the file is looked at, as the export may finish only after
    // the tap has returned.
    ASSERT_TRUE(QTest::qWaitFor([&f] { return f.c().status().startsWith(QStringLiteral("已导出 ")); }));
    // Exactly one request was made, for saving and with the .md suffix.
    EXPECT_EQ(f.picks, QStringList { QStringLiteral("save .md") });
    EXPECT_TRUE(QFileInfo::exists(path));
}

TEST(ElecPanels, TypingInTheDescriptionKeepsTextAndCursorWhileNotificationsArrive)
{
    ElecPanelsShell f;
    f.setDoc(ElecDoc::empty()->copyWith({ .description = QStringLiteral("旧") }));
    ElecDescriptionField* field = f.body(left)->description();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->toPlainText(), QStringLiteral("旧"));
    EXPECT_EQ(field->placeholderText().left(15), QStringLiteral("用自然语言补充全局规则，例如："));
    // Filling the field from a loaded document must not count as an edit by the user.
    EXPECT_FALSE(f.c().dirty());

    // A widget gets the keyboard focus only in the active window, so the window is activated
    // before the field asks for it.
    QApplication::setActiveWindow(&f.window);
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([field] { return field->hasFocus(); }));
    // Typing starts before the old text, which makes a refill visible: setting the text again
    // would put the cursor back to the start, and the characters would come out in the wrong
    // order.
    field->moveCursor(QTextCursor::Start);
    int statuses = 0;
    for (const QChar ch : QStringLiteral("电机变频")) {
        // Chinese characters have no key code of their own, so the text is sent with an unknown
        // key.
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        // Another command notifies between two key strokes.
        f.c().setStatus(QStringLiteral("其他 %1").arg(++statuses));
        // Lets the notification reach the panel before the next stroke; otherwise the strokes
        // would follow each other without any rebuild between them.
        settle();
    }
    EXPECT_EQ(field->toPlainText(), QStringLiteral("电机变频旧"));
    // Four characters were typed from position 0, so the cursor stands at 4, just before the old
    // one.
    EXPECT_EQ(field->textCursor().position(), 4);
    EXPECT_EQ(f.doc().description, QStringLiteral("电机变频旧"));
    EXPECT_TRUE(f.c().dirty());
    // The panel kept the very same field.
    EXPECT_EQ(f.body(left)->description(), field);

    // Another document while the field has no focus brings its text in.
    field->clearFocus();
    // Moves the focus to the window, so that the field is no longer being edited when the next
    // document arrives.
    f.window.setFocus();
    f.setDoc(ElecDoc::empty()->copyWith({ .description = QStringLiteral("新文档") }));
    EXPECT_EQ(field->toPlainText(), QStringLiteral("新文档"));
    // Opening a document also resets the changed mark that the typing had set.
    EXPECT_FALSE(f.c().dirty());
}

} // namespace
} // namespace kvq
