// The structure module's panels, toolbar, status bar and canvas as they show the controller's
// state, in both reasoning modes.

#include "modules/linkage/domain/linkage_test_docs.h"
#include "modules/sequence/render/render_probe.h"
#include "modules/structure/structure_commands.h"
#include "modules/structure/ui/structure_canvas.h"
#include "modules/structure/ui/structure_ui.h"
#include "state/app_controller.h"
#include "support/link_items.h"
#include "support/manual_timing.h"
#include "support/temp_storage.h"
#include "theme/qt_theme.h"
#include "ui/canvas_rulers.h"
#include "ui/widgets.h"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QNativeGestureEvent>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QWheelEvent>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace kvq {
namespace {

using namespace kvq::test;
using testing::colorDistance;

// Runs the event loop by hand until the interface has caught up with a change. Events handled in
// one round can post further ones, so a single pass could leave a refresh or a deletion pending;
// three rounds cover short chains of them.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        // Objects given to deleteLater() wait for a DeferredDelete event, which processEvents()
        // does not deliver for deletions requested at the same loop level. Asking for that type
        // explicitly keeps replaced widgets from lingering in later lookups.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The value of the statistic row whose label is `label`.
QString statValue(const LinkItem* root, const QString& label)
{
    // Relies on the order of allTexts(): a row's value is the text right after its label. The
    // first match counts, so a label that also appears earlier as a heading or a chip would yield
    // the wrong neighbour.
    const QStringList texts = allTexts(root);
    const qsizetype at = texts.indexOf(label);
    // A missing label, or one that ends the list, gives a marker no row shows, so the comparison
    // fails with a readable message instead of reading past the end.
    return at >= 0 && at + 1 < texts.size() ? texts[at + 1] : QStringLiteral("<none>");
}

LinkageDocPtr fourBar()
{
    // Three bars make the four-bar because the frame stands for the fourth link: P1 and P4 are
    // fixed and nothing joins them. The motor turns B1, the crank at P1. The panel tests count on
    // exactly 3 bars, 4 points and no slider.
    return docOf({ pt("P1", 0, 0, true), pt("P2", 0, 40), pt("P3", 100, 80), pt("P4", 100, 0, true) },
        { bar("B1", "P1", "P2"), bar("B2", "P2", "P3"), bar("B3", "P3", "P4") }, {}, { motor("D1", "B1") });
}

// Gives each test its own controller on temporary storage, already in the structure module, and a
// visible host window for the widgets under test. Tests change the document through show() or the
// structure commands, then read the widgets or the project back.
class StructureScreenTest : public ::testing::Test {
protected:
    StructureScreenTest()
    {
        // The ticker and clock are manual ones, so the controller's time does not run on its own
        // while a test waits in settle().
        c = std::make_unique<AppController>(
            ts.storage, std::make_unique<ManualTicker>(), std::make_unique<ManualClock>());
        c->setModuleId(QStringLiteral("structure"), QString());
        host.resize(1200, 800);
        // A child widget counts as visible only while its ancestors are shown, so the host must be
        // up before isVisible() or a grab means anything.
        host.show();
    }

    // The structure document replaced as an opened project would bring it.
    void show(StructureDoc::Changes changes)
    {
        Project p = c->project();
        // Starts from an empty document each time, so fields absent from `changes` fall back to
        // their defaults and nothing carries over from an earlier show() in the same test.
        p.structure = StructureDoc::empty()->copyWith(changes);
        c->loadProject(p);
        settle();
    }
    StructureUiEnv env(const Tokens& t = Tokens::dark) { return { c.get(), t, &host }; }
    LinkItem* panel(bool left)
    {
        // The host owns the body and deletes it with itself, so callers keep only the content
        // pointer. The height of 2400 leaves room for a long panel.
        auto* body = new StructurePanelBody(env(), left);
        body->setParent(&host);
        body->resize(320, 2400);
        body->show();
        settle();
        // Callers may hold this item across a later show() and read it again: the free-mode test
        // depends on the content being refreshed in place rather than replaced.
        return body->content();
    }

    // Declaration order matters. Members are destroyed in reverse, so the host and the panels it
    // owns go first, while the controller they point to still exists, and the storage outlives the
    // controller that was built on it.
    TempStorage ts;
    std::unique_ptr<AppController> c;
    QWidget host;
};

// Checks a document nobody has touched, once per theme, to pin the defaults: refine mode, no end
// point, no sketch, grid snapping on, Fourier fitting and the 0.5% tolerance.
TEST_F(StructureScreenTest, NewDocumentInRefineModeShowsEmptyRowsAndInertResultButtons)
{
    for (const Tokens* t : { &Tokens::dark, &Tokens::light }) {
        auto* body = new StructurePanelBody(env(*t), true);
        body->setParent(&host);
        body->show();
        LinkItem* left = body->content();
        const QStringList texts = allTexts(left);
        EXPECT_TRUE(byText(left, QStringLiteral("机构轨迹推理"))->node().active);
        EXPECT_FALSE(byText(left, QStringLiteral("自由推理"))->node().active);
        EXPECT_EQ(statValue(left, QStringLiteral("末端点")), QStringLiteral("未指定"));
        EXPECT_EQ(statValue(left, QStringLiteral("机构杆件 / 铰点")), QStringLiteral("0 / 0"));
        EXPECT_FALSE(texts.contains(QStringLiteral("草图自由度"))) << "no sketch, no degree-of-freedom block";
        EXPECT_FALSE(texts.contains(QStringLiteral("选中铰点")));
        EXPECT_TRUE(texts.contains(QStringLiteral("暂无问题。")));
        EXPECT_TRUE(
            texts.contains(QStringLiteral("未配置 DeepSeek API：AI 轨迹推理不可用；可用「穷举求解」。")));
        EXPECT_TRUE(texts.contains(QStringLiteral("网格吸附：开")));
        EXPECT_FALSE(texts.contains(QStringLiteral("关闭傅里叶")));
        // Dimmed and inert without a result or a sketch; the solve buttons always act.
        for (const char* text : { "应用到机构仿真", "插入到架构图" })
            EXPECT_FALSE(byText(left, QString::fromUtf8(text))->node().onTap) << text;
        for (const char* text : { "AI 机构轨迹推理", "穷举求解", "评分当前机构" })
            EXPECT_TRUE(byText(left, QString::fromUtf8(text))->node().onTap) << text;
        // The fitting chips of a new controller.
        EXPECT_TRUE(byText(left, QStringLiteral("傅里叶级数"))->node().active);
        EXPECT_TRUE(byText(left, QStringLiteral("偏差 ≤0.5%"))->node().active);
        EXPECT_FALSE(byText(left, QStringLiteral("偏差 ≤1.0%"))->node().active);
        EXPECT_FALSE(texts.contains(QStringLiteral("拟合方式")));
        // The active chip takes its colour from the token set passed through env(), not from a
        // global theme, which is why both passes can run without applying a theme.
        EXPECT_EQ(byText(left, QStringLiteral("机构轨迹推理"))->node().color, t->accent);
        // The host would otherwise keep the dark panel beneath the light one until the test ends.
        delete body;
    }
}

// Walks one panel through both input modes of free reasoning. The panel is built once, so the
// second half also checks that it follows a newly loaded document.
TEST_F(StructureScreenTest, FreeModeOffersItsInputChoicesAndTheAiNote)
{
    show({ .inputMode = StructureInputMode::trajectory, .reasonMode = StructureReasonMode::free });
    LinkItem* left = panel(true);
    QStringList texts = allTexts(left);
    EXPECT_TRUE(byText(left, QStringLiteral("自由推理"))->node().active);
    EXPECT_TRUE(byText(left, QStringLiteral("目标轨迹"))->node().active);
    EXPECT_TRUE(texts.contains(QStringLiteral("③ 自由手绘")));
    EXPECT_TRUE(texts.contains(QStringLiteral("读取机构仿真轨迹")));
    EXPECT_TRUE(texts.contains(QStringLiteral(
        "未配置 DeepSeek API：AI 反推暂不可用。可在 软件设置 → AI 模型 填写；本地初稿 / 手绘仍可用。")));
    EXPECT_TRUE(byText(left, QStringLiteral("AI 反推…"))->node().onTap) << "active with or without a key";
    EXPECT_FALSE(texts.contains(QStringLiteral("① 机构")));
    // Nothing in it, the wrapped note box included, asks for more than a narrow panel's width.
    EXPECT_LE(left->minimumSizeHint().width(), 200);
    // No standard shape: no curve chip is selected.
    EXPECT_FALSE(byText(left, QStringLiteral("圆"))->node().active);

    show({ .inputMode = StructureInputMode::mechanism, .reasonMode = StructureReasonMode::free });
    settle();
    texts = allTexts(left);
    EXPECT_TRUE(byText(left, QStringLiteral("机构草图"))->node().active);
    EXPECT_TRUE(texts.contains(QStringLiteral("机构预设")));
    for (const char* preset : { "四杆机构", "双曲柄", "曲柄滑块", "凸轮从动件", "气缸 / 推杆",
             "四杆 + 阻尼器", "齿轮组", "摩擦轮" })
        EXPECT_TRUE(texts.contains(QString::fromUtf8(preset))) << preset;
    // Both actions need a sketch and this document has none, so their nodes carry no tap handler
    // at all. Loading from the mechanism module stays live because it brings the sketch in.
    for (const char* dimmed : { "由机构生成目标轨迹", "发送到机构仿真" })
        EXPECT_FALSE(byText(left, QString::fromUtf8(dimmed))->node().onTap) << dimmed;
    EXPECT_TRUE(byText(left, QStringLiteral("载入机构仿真的机构"))->node().onTap);
    // One sketch point is enough for the result buttons.
    show({ .draft = docOf({ pt("P1", 0, 0) }),
        .inputMode = StructureInputMode::mechanism,
        .reasonMode = StructureReasonMode::free });
    settle();
    EXPECT_TRUE(byText(left, QStringLiteral("应用到机构仿真"))->node().onTap);
}

TEST_F(StructureScreenTest, ResultShapeAndIssuesAppearInBothPanels)
{
    // Centre (100, 50) and radius 60: the panels print the diameter, so the expected size text is
    // 120.0 mm.
    StructureTrajectoryShape circle
        = StructureTrajectoryShape::fromPreset(StructureShapeKind::circle, { 100, 50 }, 60);
    circle.anchorJointId = QStringLiteral("P3");
    // A fraction of the way round the curve; 0.25 appears in the attachment row as 25%.
    circle.anchorT = 0.25;
    show({ .trajectory = circle.points(),
        .shape = circle,
        .mechanism = fourBar(),
        .draft = fourBar(),
        .templateId = QStringLiteral("fourBar"),
        .confidence = 0.555,
        .rmsError = 1.234,
        .maxError = 2.5,
        .issues
        = QList<StructureIssue> { { QStringLiteral("TRAJECTORY_UNSOLVABLE"), StructureIssueLevel::error,
            QStringLiteral("此轨迹无解"), QStringLiteral("可点「穷举求解」继续搜索") } } });
    LinkItem* left = panel(true);
    // The confidence is rounded rather than cut: 0.555 is 55.5%, shown as 56%.
    EXPECT_EQ(statValue(left, QStringLiteral("置信度")), QStringLiteral("56%"));
    // Both errors print with two decimals, so 1.234 drops to 1.23 and 2.5 is padded to 2.50.
    EXPECT_EQ(statValue(left, QStringLiteral("RMS / 最大误差")), QStringLiteral("1.23 / 2.50 mm"));
    EXPECT_EQ(statValue(left, QStringLiteral("模板")), structureTemplateLabel(QStringLiteral("fourBar")));
    EXPECT_FALSE(allTexts(left).contains(QStringLiteral("模型"))) << "no model row without a model";
    EXPECT_EQ(statValue(left, QStringLiteral("附着铰点")), QStringLiteral("P3 · 25% 处"));
    EXPECT_EQ(statValue(left, QStringLiteral("尺寸")), QStringLiteral("直径 120.0 mm"));
    EXPECT_TRUE(byText(left, QStringLiteral("圆"))->node().active);
    EXPECT_FALSE(byText(left, QStringLiteral("椭圆"))->node().active);
    // Only a document with a parametric shape has these buttons; the lookup checks that they
    // exist, not what they do.
    for (const char* b : { "直径 −10", "直径 +10", "← 10", "→ 10", "↑ 10", "↓ 10", "解除参数化", "编辑参数" })
        EXPECT_TRUE(byText(left, QString::fromUtf8(b))) << b;
    EXPECT_TRUE(allTexts(left).contains(QStringLiteral("草图自由度")));
    EXPECT_TRUE(allTexts(left).contains(QStringLiteral("此轨迹无解")));

    // The same document through the other panel. It merges confidence and errors into one line and
    // puts the issue's level before its message, where the left panel is checked for the bare
    // message.
    LinkItem* right = panel(false);
    const QStringList texts = allTexts(right);
    EXPECT_TRUE(texts.contains(QStringLiteral("置信度 56% · RMS 1.23 mm · 最大 2.50 mm")));
    EXPECT_EQ(statValue(right, QStringLiteral("杆件")), QStringLiteral("3"));
    EXPECT_EQ(statValue(right, QStringLiteral("铰点 / 滑块")), QStringLiteral("4 / 0"));
    EXPECT_EQ(statValue(right, QStringLiteral("当前分类")), QStringLiteral("标准曲线"));
    // This is the tolerance the left panel marks as its active 0.5% chip, printed here with two
    // decimals.
    EXPECT_EQ(statValue(right, QStringLiteral("偏差率目标")), QStringLiteral("0.50%"));
    EXPECT_EQ(statValue(right, QStringLiteral("尺寸")), QStringLiteral("直径 120.0 mm"));
    EXPECT_TRUE(texts.contains(QStringLiteral("[错误] 此轨迹无解")));
    EXPECT_TRUE(texts.contains(QStringLiteral("建议：可点「穷举求解」继续搜索")));
    EXPECT_TRUE(texts.contains(QStringLiteral("结果自由度")));
    EXPECT_TRUE(
        texts.contains(QStringLiteral("调用 AI 后，这里显示模型返回的思考内容（reasoning_content）。")));
}

// A proposal whose only bar joins two frame points cannot move, so its error cannot be measured:
// every text of the module shows a dash for it, and none shows what a non-finite number prints as.
TEST_F(StructureScreenTest, UnmeasurableErrorShowsADashInEveryText)
{
    // Gives the proposal a target to be measured against; the target itself is ordinary, so the
    // infinite error comes from the mechanism alone.
    show({ .trajectory = QList<QPointF> { { 0, 0 }, { 40, 10 }, { 80, 0 }, { 40, -10 } } });
    StructureAiProposal frozen;
    frozen.templateId = QStringLiteral("custom");
    frozen.confidence = 0.9;
    frozen.mechanism = docOf({ pt("P1", 0, 0, true), pt("P2", 40, 0, true) }, { bar("B1", "P1", "P2") });
    frozen.model = QStringLiteral("m");
    // Goes through the command rather than show(), because the error has to be computed from the
    // proposal instead of being written into the document.
    c->structure().applyStructureProposal(frozen);
    settle();
    // A precondition: with a finite error every check below would pass without testing the dash.
    ASSERT_TRUE(std::isinf(c->project().structure->rmsError));

    LinkItem* left = panel(true);
    EXPECT_EQ(statValue(left, QStringLiteral("RMS / 最大误差")), QStringLiteral("— / — mm"));
    const QStringList status = StructureUi(env()).statusTexts();
    EXPECT_TRUE(status.contains(QStringLiteral("误差 — mm")));
    // Collects what a reader could meet: both panels, the status bar, the controller's status
    // message and each issue's message and suggestion, since any of them may format the error.
    QStringList texts = allTexts(left) + allTexts(panel(false)) + status;
    texts.append(c->status());
    for (const StructureIssue& i : c->project().structure->issues)
        texts << i.message << i.suggestion;
    for (const QString& text : texts)
        for (const char* word : { "Infinity", "inf", "NaN", "nan" })
            EXPECT_FALSE(text.contains(QLatin1String(word))) << text.toStdString();
}

// Reads the right panel of an untouched document, where each section without data has to say so in
// words instead of staying blank.
TEST_F(StructureScreenTest, NewDocumentRightPanelShowsItsPlaceholders)
{
    LinkItem* right = panel(false);
    const QStringList texts = allTexts(right);
    for (const char* line :
        { "还没有结果。自由推理可点「AI 反推…」；机构轨迹推理可点「AI 机构轨迹推理」或「穷举求解」。",
            "机构草图为空。机构轨迹推理模式需要先载入 / 画一个机构。", "暂无问题。",
            "机构轨迹推理会保持拓扑，只调整杆长 / 位置；若此轨迹无解，可继续用穷举法搜索，或更换机构类型。" })
        EXPECT_TRUE(texts.contains(QString::fromUtf8(line))) << line;
    EXPECT_EQ(statValue(right, QStringLiteral("当前分类")), QStringLiteral("自由手绘"));
    EXPECT_EQ(statValue(right, QStringLiteral("拟合方式")), QStringLiteral("傅里叶级数"));
    // The list lookup compares whole strings, so the trailing space separates the fit's parameter
    // block from the method name "傅里叶级数", which is present as a value just above.
    EXPECT_FALSE(texts.contains(QStringLiteral("傅里叶级数 ")) || texts.contains(QStringLiteral("谐波数 N")));
    EXPECT_FALSE(texts.contains(QStringLiteral("目标轨迹参数")));
}

TEST_F(StructureScreenTest, ToolbarFollowsTheReasoningModeAndStatusBarListsItsItems)
{
    // Gathers the tooltips in item order and skips items without one. Comparing the whole list
    // therefore catches a tool that is missing, extra or moved, which a lookup by name would not.
    const auto tips = [](const LinkItem* row) {
        QStringList out;
        for (const LinkItem* item : row->items())
            if (!item->node().tip.isEmpty())
                out.append(item->node().tip);
        return out;
    };
    LinkItem refine(StructureUi(env()).buildToolbarCenter());
    EXPECT_EQ(tips(&refine),
        QStringList({ "撤销结构编辑", "重做结构编辑", "选择", "手绘 / 画轨迹", "编辑轨迹点", "铰点", "固定点",
            "机架点", "杆件", "设为末端" }));
    EXPECT_TRUE(refine.findText(QStringLiteral("手绘 / 画轨迹")).isEmpty()); // tool squares carry no text
    EXPECT_FALSE(refine.findText(QStringLiteral("AI 轨迹推理")).isEmpty());
    EXPECT_FALSE(refine.findText(QStringLiteral("穷举")).isEmpty());
    EXPECT_TRUE(refine.findText(QStringLiteral("一周期仿真")).isEmpty()) << "no result, no playback button";

    // Free reasoning has no mechanism sketch to edit, so the five joint, bar and end-point tools
    // leave the toolbar, and the search button goes with them.
    show({ .reasonMode = StructureReasonMode::free });
    LinkItem free(StructureUi(env()).buildToolbarCenter());
    EXPECT_EQ(
        tips(&free), QStringList({ "撤销结构编辑", "重做结构编辑", "选择", "手绘 / 画轨迹", "编辑轨迹点" }));
    EXPECT_TRUE(free.findText(QStringLiteral("穷举")).isEmpty());
    EXPECT_FALSE(free.findText(QStringLiteral("AI 反推")).isEmpty());

    // Before any layout the zoom buttons zoom about (400, 300).
    EXPECT_EQ(StructureUi(env())._center(), QPointF(400, 300));

    show({ .reasonMode = StructureReasonMode::free, .zoom = 1.234 });
    // Set after show(), so the text compared at the end of the list is this one and not whatever
    // message loading left.
    c->setStatus(QStringLiteral("就绪"));
    const QStringList items = StructureUi(env()).statusTexts();
    // The order is part of the check. The zoom of 1.234 rounds to 123%, and the tool's name is
    // asked from the controller so that the test does not depend on which tool is the default.
    EXPECT_EQ(items,
        QStringList({ "结构推理", "自由推理", linkEnumShown(c->structure().structureSketchTool()), "轨迹 0",
            "草图 0 杆", "结果 0 杆", "误差 0.00 mm", "缩放 123%", "AI 未配置", "就绪" }));
}

// Covers a note longer than its box: the full text must be kept, selectable and scrollable, and an
// unrelated refresh must not throw the reader back to the top.
TEST_F(StructureScreenTest, ThinkingBoxScrollsItsSelectableMonospacedNote)
{
    QString note;
    for (int i = 1; i <= 60; ++i)
        note += QStringLiteral("第 %1 步：比较四杆与曲柄滑块的轨迹误差。\n").arg(i);
    c->structure().applyStructureProposal({ .templateId = QStringLiteral("fourBar"),
        .confidence = 0.8,
        .mechanism = fourBar(),
        .thinking = note });
    LinkItem* right = panel(false);
    // The count shown is QString::size() of the note, so line breaks are included.
    EXPECT_TRUE(allTexts(right).contains(QString::number(note.size()) + QStringLiteral(" 字")));
    LinkItem* box = right->find(QStringLiteral("structureThinking"));
    ASSERT_TRUE(box && box->textBox());
    QTextEdit* text = box->textBox();
    // The height stays fixed whatever the note's length; sixty lines cannot fit in it, which gives
    // the scroll bar the range needed below.
    EXPECT_EQ(box->height(), 180);
    EXPECT_EQ(text->toPlainText(), note);
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse);
    // "Consolas" where it is installed, else another fixed-pitch family.
    EXPECT_TRUE(QFontInfo(text->font()).fixedPitch()) << QFontInfo(text->font()).family().toStdString();
    // The whole note is there to scroll through, and a refresh keeps the reader's place.
    ASSERT_GT(text->verticalScrollBar()->maximum(), 0);
    // The middle is chosen because a rebuild that jumped to either end would then be noticed.
    text->verticalScrollBar()->setValue(text->verticalScrollBar()->maximum() / 2);
    const int place = text->verticalScrollBar()->value();
    // Any change of the controller's status refreshes the panel, while the note itself stays the
    // same.
    c->setStatus(QStringLiteral("刷新"));
    settle();
    EXPECT_EQ(text->verticalScrollBar()->value(), place);
}

// The status message is the one item of unbounded length. It must give way by eliding, so that the
// fixed items stay readable at an ordinary width and no scroll bar appears.
TEST_F(StructureScreenTest, StatusBarCutsLongItemsInsteadOfScrolling)
{
    ModuleUiContext ctx;
    ctx.controller = c.get();
    QWidget* bar = buildStructureStatusBar(ctx);
    bar->setParent(&host);
    bar->setGeometry(0, 0, 1100, 32);
    bar->show();
    // Sixty wide characters after the prefix exceed what remains of 1100 pixels beside the other
    // items.
    const QString longStatus = QStringLiteral("已载入很长很长的机构名称，") + QString(60, QChar(u'长'));
    c->setStatus(longStatus);
    settle();
    QList<ElidedLabel*> items;
    for (ElidedLabel* item : bar->findChildren<ElidedLabel*>(QStringLiteral("statusItem")))
        items.append(item);
    ASSERT_FALSE(items.isEmpty());
    // fullText() keeps the whole message even though text() holds the shortened one; comparing the
    // two tells whether an item was cut.
    EXPECT_EQ(items.last()->fullText(), longStatus);
    EXPECT_TRUE(items.last()->text().endsWith(QStringLiteral("…"))) << items.last()->text().toStdString();
    // Stops one short of the end, since the last item is the one expected to be cut.
    for (qsizetype i = 0; i + 1 < items.size(); ++i)
        EXPECT_EQ(items[i]->text(), items[i]->fullText()) << "the long item leaves the others their room";
    for (const QScrollBar* scroll : bar->findChildren<QScrollBar*>())
        EXPECT_FALSE(scroll->isVisible()) << "the row fits; nothing scrolls";
    // With room enough every item reads in full.
    bar->setGeometry(0, 0, 4000, 32);
    c->setStatus(QStringLiteral("就绪"));
    settle();
    // The labels found before the resize are read again, so the bar has to update them in place;
    // rebuilding them would leave these pointers dangling.
    for (const ElidedLabel* item : items)
        EXPECT_EQ(item->text(), item->fullText());
}

// Checks what the canvas offers before anything is drawn, then that loading a trajectory both
// hides the hint and reaches the painter.
TEST_F(StructureScreenTest, CanvasShowsTheHintOnAnEmptyDocumentAndItsLegend)
{
    StructureCanvas canvas(*c);
    canvas.resize(800, 600);
    canvas.show();
    settle();
    auto* hint = canvas.findChild<QWidget*>(QStringLiteral("structureHint"));
    ASSERT_TRUE(hint);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(canvas.findChild<QLabel*>(QStringLiteral("structureHintTool"))->text(),
        QStringLiteral("当前工具：") + linkEnumShown(c->structure().structureSketchTool()));
    EXPECT_EQ(c->structure().structureViewportSize(), QSizeF(800, 600)) << "the canvas records its size";

    const Tokens& t = Tokens::dark;
    // The flag stands for a Fourier overlay being shown; the legend is computed from the document
    // and this flag alone, so no canvas is needed for it.
    const auto labels = [&](const StructureDoc& d, bool fourier) {
        QStringList out;
        for (const StructureLegendItem& item : structureLegendItems(d, fourier, t))
            out.append(item.label);
        return out;
    };
    // The target and the result entries are listed even when the document is empty; a sketch and a
    // Fourier fit each add theirs.
    EXPECT_EQ(labels(*StructureDoc::empty(), false), QStringList({ "目标轨迹", "反推 / 仿真轨迹" }));
    EXPECT_EQ(labels(*StructureDoc::empty()->copyWith({ .draft = fourBar() }), true),
        QStringList({ "目标轨迹", "机构草图", "反推 / 仿真轨迹", "傅里叶拟合" }));

    show({ .trajectory = QList<QPointF> { { 0, 0 }, { 50, 50 } } });
    EXPECT_FALSE(hint->isVisible());
    // Compares the document pointers, so a painter still holding the earlier document would fail
    // even if it looked alike.
    EXPECT_EQ(canvas.painter().inputs().structure, c->project().structure)
        << "the painter draws the new document";
}

// A pen stroke through `points` by mouse; `pinchAfter` sends a two-finger zoom after that many moves.
void stroke(StructureCanvas& canvas, const QList<QPointF>& points, int pinchAfter = -1)
{
    QTest::mousePress(&canvas, Qt::LeftButton, {}, points.first().toPoint());
    for (int i = 1; i < points.size(); ++i) {
        // The pinch goes out just before move i, when i - 1 moves have been sent. With 4 it
        // follows the fourth move; the default of -1 never matches, as i starts at 1.
        if (i - 1 == pinchAfter) {
            QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2,
                points[i], points[i], canvas.mapToGlobal(points[i]), 0.1, QPointF(), 1);
            QApplication::sendEvent(&canvas, &pinch);
        }
        // Built by hand because it must report the left button as held and carry fractional
        // positions, such as 306.5, which a QPoint would round.
        QMouseEvent move(
            QEvent::MouseMove, points[i], canvas.mapToGlobal(points[i]), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(&canvas, &move);
    }
    // Sent even after a pinch, so the canvas also has to cope with the release of a stroke that is
    // already over.
    QTest::mouseRelease(&canvas, Qt::LeftButton, {}, points.last().toPoint());
}

// Each case draws one stroke on an empty document, then walks back through undo to check how many
// steps it left: two when the release smoothed it, one otherwise.
TEST_F(StructureScreenTest, PenStrokesBySizeEndingAndPlace)
{
    StructureCanvas canvas(*c);
    canvas.setParent(&host);
    canvas.setGeometry(0, 0, 800, 600);
    canvas.show();
    StructureCommands& s = c->structure();
    const auto line = [](int n, QPointF from, QPointF step) {
        QList<QPointF> out;
        for (int i = 0; i < n; ++i)
            out.append(from + step * i);
        return out;
    };
    // `raw` counts the press plus the moves that were kept, not the events sent.
    struct Case {
        const char* name;
        QList<QPointF> pixels;
        int pinchAfter;
        qsizetype raw; // points before any smoothing
        bool smoothed;
    };
    // In the one-pixel case x runs from 100 to 111 and a move counts only when it is more than 2
    // px from the last kept point: 100, 103, 106 and 109 stay, which makes 4. The edge case runs
    // out to (1140, 830) on an 800 by 600 canvas and still keeps all 12. The pinched stroke holds
    // its press and four moves, 5 points, and is not smoothed.
    const Case cases[] = {
        { "one point", { { 100, 100 } }, -1, 1, false },
        { "five points", line(5, { 100, 100 }, { 10, 5 }), -1, 5, false },
        { "twelve points", line(12, { 100, 100 }, { 10, 5 }), -1, 12, true },
        { "moves under 2 px add nothing", line(12, { 100, 100 }, { 1, 0 }), -1, 4, false },
        { "past the canvas's edges", line(12, { 700, 500 }, { 40, 30 }), -1, 12, true },
        { "a second finger ends the stroke", line(12, { 100, 100 }, { 10, 5 }), 4, 5, false },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // At zoom 1 with no pan, canvas pixels and world units coincide, so the stored points can
        // be compared with the pixel list directly.
        show({ .zoom = 1 });
        // Needed in every round, because a finished stroke leaves another tool selected.
        s.setStructureSketchTool(StructureSketchTool::pen);
        const StructureDocPtr before = c->project().structure;
        stroke(canvas, k.pixels, k.pinchAfter);
        settle();
        const bool pinched = k.pinchAfter >= 0;
        // Every stroke its release ends switches to the trajectory-point tool; a pinch ends it first.
        EXPECT_EQ(s.structureSketchTool(),
            pinched ? StructureSketchTool::pen : StructureSketchTool::trajectoryEdit);
        const QList<QPointF> kept = c->project().structure->trajectory;
        // Smoothing is an undo step of its own. Undoing it here leaves the raw stroke in both
        // branches, so the undo at the end of the loop removes the stroke itself either way.
        if (k.smoothed) {
            s.undoStructureEdit();
            EXPECT_EQ(c->project().structure->trajectory.size(), k.raw) << "the raw stroke is one undo away";
            EXPECT_NE(c->project().structure->trajectory, kept);
        } else {
            EXPECT_EQ(kept.size(), k.raw);
        }
        // The stroke's first point is the press, in world units of the view.
        EXPECT_EQ(c->project().structure->trajectory.first(), k.pixels.first());
        s.undoStructureEdit();
        EXPECT_EQ(c->project().structure->trajectory, before->trajectory)
            << "one more undo: before the stroke";
    }
}

// One drag means different things by tool: a marquee for the selecting tools, and for the joint
// tool a tap that is given up once it wanders too far.
TEST_F(StructureScreenTest, MarqueesByToolAndTapsThatWander)
{
    StructureCanvas canvas(*c);
    canvas.setParent(&host);
    canvas.setGeometry(0, 0, 800, 600);
    canvas.show();
    StructureCommands& s = c->structure();

    // A sketch joint and two trajectory points caught by a marquee, by tool.
    const struct {
        StructureSketchTool tool;
        QStringList joints;
        QString status;
    } marquees[] = {
        { StructureSketchTool::select, { "P1" }, QStringLiteral("框选：1 个铰点 / 2 个轨迹点") },
        { StructureSketchTool::trajectoryEdit, {}, QStringLiteral("框选：2 个轨迹点") },
    };
    for (const auto& m : marquees) {
        SCOPED_TRACE(linkEnumName(m.tool).toStdString());
        // The marquee spans (100, 100) to (200, 200). P1 at (140, 150) and the first two
        // trajectory points lie inside it; P2 and (500, 500) lie outside.
        show({ .trajectory = QList<QPointF> { { 120, 120 }, { 160, 130 }, { 500, 500 } },
            .draft = docOf({ pt("P1", 140, 150), pt("P2", 600, 100) }),
            .zoom = 1 });
        s.setStructureSketchTool(m.tool);
        // Starts on empty ground, about 28 px from the nearest point, so the press begins a
        // marquee and does not pick up or drag anything.
        stroke(canvas, { { 100, 100 }, { 150, 140 }, { 200, 200 } });
        settle();
        EXPECT_EQ(s.structureDraftSelIds(), m.joints);
        EXPECT_EQ(s.structureTrajSelIndices(), QList<int>({ 0, 1 }));
        EXPECT_EQ(c->status(), m.status);
        EXPECT_FALSE(canvas.marquee());
    }

    // A joint tap that wanders more than 6 px adds nothing; one that stays within adds a joint.
    const struct {
        // 6.5 px is too far. The second tap returns to its start but was 10 px away on the way, so
        // the greatest distance counts and not the final one. The third ends about 5.7 px away
        // diagonally and still adds its joint.
        QList<QPointF> pixels;
        int joints;
    } taps[] = {
        { { { 300, 300 }, { 306.5, 300 } }, 0 },
        { { { 300, 300 }, { 310, 300 }, { 300, 300 } }, 0 },
        { { { 300, 300 }, { 304, 304 } }, 1 },
    };
    for (const auto& t : taps) {
        show({ .zoom = 1 });
        s.setStructureSketchTool(StructureSketchTool::joint);
        stroke(canvas, t.pixels);
        settle();
        EXPECT_EQ(c->project().structure->draft->points.size(), t.joints) << t.pixels[1].x();
    }
}

// Covers the two ways to move the view from the mouse: the wheel changes zoom and pan together, a
// Shift drag changes the pan alone.
TEST_F(StructureScreenTest, WheelZoomsAboutThePointerAndShiftPans)
{
    StructureCanvas canvas(*c);
    canvas.setParent(&host);
    canvas.setGeometry(0, 0, 800, 600);
    canvas.show();

    // e^(-dy / 420) about the pointer, dy in pixels: one e-fold for 420 pixels, in or out. A wheel
    // without pixel deltas scrolls 120 pixels a notch (120 eighths of a degree).
    const struct {
        // `dy` is the negated wheel delta. A delta of -420 gives dy 420 and a zoom of 1/e, about
        // 0.37; +420 gives e, about 2.72. The last row has no pixels: 420 eighths are 3.5 notches
        // of 120, again 420 pixels.
        QPoint pixels, eighths;
        double dy;
    } scrolls[] = { { { 0, -420 }, {}, 420 }, { { 0, 420 }, {}, -420 }, { {}, { 0, 420 }, -420 } };
    for (const auto& [pixels, eighths, dy] : scrolls) {
        show({ .zoom = 1, .panX = 10, .panY = 20 });
        const QPointF at(200, 100);
        // At zoom 1 the pointer at (200, 100) with pan (10, 20) is over world point (190, 80).
        // After zooming in by e, the pan has to become about (-316.5, -117.5) for that point to
        // stay put.
        const QPointF world = at - QPointF(10, 20);
        QWheelEvent wheel(
            at, canvas.mapToGlobal(at), pixels, eighths, Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&canvas, &wheel);
        // Read without settling, so the view must already have changed inside the event handler.
        const StructureDoc& d = *c->project().structure;
        EXPECT_NEAR(d.zoom, std::exp(-dy / 420), 1e-9) << dy;
        EXPECT_NEAR(d.panX + world.x() * d.zoom, at.x(), 1e-6) << "the point under the pointer stays";
        EXPECT_NEAR(d.panY + world.y() * d.zoom, at.y(), 1e-6);
    }

    // Shift with the mouse pans whatever the tool, and draws nothing.
    for (const StructureSketchTool tool : { StructureSketchTool::pen, StructureSketchTool::joint }) {
        show({ .zoom = 1 });
        c->structure().setStructureSketchTool(tool);
        QTest::mousePress(&canvas, Qt::LeftButton, Qt::ShiftModifier, QPoint(100, 100));
        QMouseEvent pan(QEvent::MouseMove, QPointF(130, 90), canvas.mapToGlobal(QPointF(130, 90)),
            Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
        QApplication::sendEvent(&canvas, &pan);
        QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::ShiftModifier, QPoint(130, 90));
        settle();
        const StructureDoc& d = *c->project().structure;
        // The pan follows the drag one to one: from (100, 100) to (130, 90) is (30, -10). A stroke
        // or joint would show in the two checks that follow.
        EXPECT_EQ(QPointF(d.panX, d.panY), QPointF(30, -10));
        EXPECT_TRUE(d.trajectory.isEmpty());
        EXPECT_TRUE(d.draft->points.isEmpty());
    }
}

// Turning a pixel into a world point divides by the zoom, so a zero, negative or NaN zoom from a
// file has no usable inverse. The canvas must then leave the document alone and start no marquee.
TEST_F(StructureScreenTest, CanvasIgnoresPressesOnAViewBrokenInTheFile)
{
    StructureCanvas canvas(*c);
    canvas.resize(600, 400);
    canvas.show();
    for (const double zoom : { 0.0, std::nan(""), -1.0 }) {
        // One point: nothing for the canvas's first fit, which would repair the view.
        show({ .trajectory = QList<QPointF> { { 0, 0 } }, .zoom = zoom });
        // Taken after loading, so only changes caused by the mouse can make the later comparison
        // fail.
        const StructureDocPtr before = c->project().structure;
        QTest::mousePress(&canvas, Qt::LeftButton, {}, QPoint(100, 100));
        QTest::mouseMove(&canvas, QPoint(200, 150));
        QTest::mouseRelease(&canvas, Qt::LeftButton, {}, QPoint(200, 150));
        // Paints at once instead of waiting for the event loop, so drawing with the broken view is
        // exercised as well.
        canvas.repaint();
        // Comparing the document pointer catches any edit, and it works for the NaN case, where
        // comparing the zoom values would fail even without a change.
        EXPECT_EQ(c->project().structure, before) << zoom;
        EXPECT_FALSE(canvas.marquee()) << zoom;
    }
}

// Looks for painted ink at the places where texts belong. The canvas is offset within its window
// because text placed by window coordinates would look right only at the corner.
TEST_F(StructureScreenTest, CanvasTextsSitByWhatTheyLabelInsideAWindowInBothThemes)
{
    // The canvas away from the window's corner, as the shell places it between its panels.
    const Tokens before = tok();
    for (const Tokens* t : { &Tokens::dark, &Tokens::light }) {
        applyTheme(*qApp, *t);
        // A new canvas for each theme, so each pass goes through its own first fit.
        StructureCanvas canvas(*c);
        canvas.setParent(&host);
        canvas.setGeometry(310, 130, 700, 500);
        canvas.show();
        // Two sketch joints at a zoom where their ids show, without a first fit moving them.
        const StructureDoc::Changes joints {
            .draft = docOf({ pt("P1", 0, 0), pt("P2", 60, 0) }), .zoom = 3.21, .panX = 200, .panY = 200
        };
        show(joints); // the canvas's one first fit
        // Restores the view the first fit replaced. With zoom 3.21 and pan 200, P1 is drawn at x
        // 200 and P2 at 200 + 192.6, rounded to 393.
        show(joints);
        // Grabs the window and cuts the canvas out, so image coordinates equal canvas coordinates;
        // this holds at a device pixel ratio of 1.
        const QImage image = host.grab().toImage().copy(canvas.geometry());
        // The ink of a colour in a box: some pixel nearer to it than to the ground.
        const auto inked = [&](QRect box, QRgb ink, QRgb ground) {
            // One pixel is enough, but it must be more than twice as near to the ink as to the
            // ground, which rules out faint antialiased edges. The bounds are inclusive because
            // QRect's bottom() and right() name the last row and column inside.
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x)
                    if (colorDistance(image.pixel(x, y), ink) * 2 < colorDistance(image.pixel(x, y), ground))
                        return true;
            return false;
        };
        // Each id starts 8 px right of its joint and 6 px below it.
        for (const QPoint joint : { QPoint(200, 200), QPoint(200 + qRound(60 * 3.21), 200) })
            EXPECT_TRUE(inked(QRect(joint + QPoint(8, 6), QSize(16, 10)), t->textMute, t->canvasBg))
                << joint.x() << (t == &Tokens::dark ? " dark" : " light");
        // The legend's first chip, "目标轨迹", bottom left inside the rulers: its name beside the line.
        const int chipTop = 500 - RulerPainter::band - 16 - 22;
        // The box starts 26 px into the chip, past the line sample, and its 14 px height leaves 4
        // px above and below within the chip's 22.
        EXPECT_TRUE(inked(QRect(RulerPainter::band + 16 + 26, chipTop + 4, 40, 14), t->textDim, t->surface))
            << (t == &Tokens::dark ? "dark" : "light");
    }
    // The theme is application-wide and would leak into later tests. The checks above are EXPECTs,
    // which do not leave the function on failure, so this line is still reached.
    applyTheme(*qApp, before);
}

} // namespace
} // namespace kvq
