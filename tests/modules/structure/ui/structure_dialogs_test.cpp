// The structure AI dialogs against a loopback chat server, the editors' dialogs with typed input,
// and the dialogs that follow the searches.

#include "ai/ai_config.h"
#include "ai/http_transport.h"
#include "modules/structure/ui/structure_ai_dialogs.h"
#include "modules/structure/ui/structure_editor_dialogs.h"
#include "modules/structure/ui/structure_result_dialogs.h"
#include "support/chat_answer.h"
#include "support/loopback_server.h"
#include "support/temp_storage.h"
#include "ui/dialogs/dialog_test_util.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <cmath>
#include <gtest/gtest.h>

namespace kvq {
namespace {

using test::LoopbackReply;
using test::LoopbackServer;
using test::waitUntil;

// A four-bar chain: P1 and P4 are anchored, P3 is traced, and three bars join the points in a row.
// It is spliced unquoted into the chat answers below as a JSON value, so it must stay a complete
// object; the line breaks fall between array items, where JSON allows them.
const QString kMechanism = QStringLiteral(
    R"({"points":[{"id":"P1","x":0,"y":0,"anchor":true},{"id":"P2","x":30,"y":40},{"id":"P3","x":100,"y":40,"trace":true},
{"id":"P4","x":120,"y":0,"anchor":true}],"bars":[{"id":"B1","a":"P1","b":"P2"},{"id":"B2","a":"P2","b":"P3"},
{"id":"B3","a":"P3","b":"P4"}]})");

// Compares field by field with exact equality. Two absent values count as equal, and so do
// optional fields empty on both sides, so an expected value may leave out what should not be read.
bool sameParams(const std::optional<StructureShapeParams>& x, const std::optional<StructureShapeParams>& y)
{
    if (!x || !y)
        return x.has_value() == y.has_value();
    const StructureShapeParams& a = *x;
    const StructureShapeParams& b = *y;
    return a.centerX == b.centerX && a.centerY == b.centerY && a.radiusX == b.radiusX
        && a.radiusY == b.radiusY && a.samples == b.samples && a.startAngleDeg == b.startAngleDeg
        && a.sweepDeg == b.sweepDeg;
}

// Points on a circle of radius 60 about (200, 150), 0.3 rad apart, beginning at (260, 150). Twelve
// of them span 11 * 0.3 = 3.3 rad, a little over half a turn, which is enough for a local draft;
// two are not.
QList<QPointF> circlePoints(int n)
{
    QList<QPointF> points;
    for (int i = 0; i < n; ++i)
        points.append({ 200 + 60 * std::cos(i * 0.3), 150 + 60 * std::sin(i * 0.3) });
    return points;
}

// Runs the AI dialog as a child of a visible host window, with its requests sent to a server
// inside the test. A test sets up the key and the route it needs, opens the dialog in one of its
// two forms, and then works through button texts and labels much as a user would.
class StructureAiDialogTest : public ::testing::Test {
protected:
    StructureAiDialogTest() { host.resize(1000, 700), host.show(); }
    // Runs before the members are destroyed, so the dialog goes while the config, transport and
    // host it was given still exist. If a test has already deleted it, the QPointer is null and
    // the delete does nothing.
    ~StructureAiDialogTest() override { delete dialog.data(); }

    void openInfer(int points)
    {
        dialog = new StructureAiDialog(&host, config, circlePoints(points));
        dialog->setService(transport, QUrl(server.base()));
        dialog->show();
    }
    void openRefine()
    {
        const LinkageDocPtr sketch = LinkageDoc::decode(kMechanism.toUtf8());
        dialog = new StructureAiDialog(&host, config, sketch, QStringLiteral("P3"), circlePoints(12));
        dialog->setService(transport, QUrl(server.base()));
        dialog->show();
    }
    // Looks a button up by the text it shows now, so the run button has to be asked for under its
    // new name while a request is in progress. Gives null when no button has that text.
    QPushButton* button(const QString& text) { return buttonNamed(dialog, text); }
    QString error() const
    {
        auto* box = dialog->findChild<QLabel*>(QStringLiteral("structureAiError"));
        // A hidden label may still hold old text, so that counts as no error. isVisibleTo asks
        // about the label relative to the dialog, which still works when the dialog itself is not
        // on the screen.
        return box->isVisibleTo(dialog) ? box->text() : QString();
    }
    QString labels() const
    {
        QStringList texts;
        for (auto* label : dialog->findChildren<QLabel*>())
            texts << label->text();
        return texts.join(u'|');
    }
    QPlainTextEdit* requirement() const
    {
        return dialog->findChild<QPlainTextEdit*>(QStringLiteral("structureAiRequirement"));
    }

    test::TempStorage ts;
    // Takes ts.storage, so ts has to be declared above it. The key goes into a store in memory,
    // which starts empty for each test.
    AiConfig config { ts.storage, std::make_unique<MemorySecretStore>() };
    LoopbackServer server;
    QtHttpTransport transport;
    QWidget host;
    QPointer<StructureAiDialog> dialog;
};

TEST_F(StructureAiDialogTest, WithoutAKeyOnlyTheLocalDraftAnswers)
{
    openInfer(2);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("AI 结构反推"));
    EXPECT_TRUE(labels().contains(QStringLiteral("根据 2 个轨迹点反推机构长度")));
    EXPECT_TRUE(labels().contains(QStringLiteral(
        "未配置 DeepSeek API Key。请到 软件设置 → AI 模型 填写；在此之前可先用「本地初稿」。")));
    EXPECT_TRUE(requirement()->toPlainText().isEmpty());
    EXPECT_FALSE(button(QStringLiteral("开始反推"))->isEnabled());
    // Called directly because a click on a disabled button does nothing. Without a key it must
    // report the error and send no request.
    dialog->_run();
    EXPECT_EQ(error(), QStringLiteral("未配置 DeepSeek API Key：请到 软件设置 → AI 模型 填写。"));
    EXPECT_TRUE(server.requests().isEmpty());

    button(QStringLiteral("使用本地初稿"))->click();
    EXPECT_EQ(error(), QStringLiteral("轨迹点不足，无法生成本地初稿"));
    EXPECT_TRUE(dialog->isVisible());
    delete dialog.data();

    openInfer(12);
    button(QStringLiteral("使用本地初稿"))->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    ASSERT_TRUE(dialog->proposal());
    EXPECT_EQ(dialog->proposal()->model, QStringLiteral("local"));
    EXPECT_FALSE(dialog->proposal()->mechanism->bars.isEmpty());
}

TEST_F(StructureAiDialogTest, AFailureStaysInTheDialogAndARetryCanSucceed)
{
    config.save(QStringLiteral("sk-loop-secret"));
    // Counts the requests so that the first gets a 401 and the next a good answer. The handler
    // holds it by reference, so it must outlive the requests of this test.
    int calls = 0;
    server.route("/chat/completions", [&](const test::RecordedRequest&) {
        return ++calls == 1
            ? LoopbackReply::full(401, "x")
            : LoopbackReply::full(200,
                test::chatAnswer(
                    QStringLiteral(R"({"template":"fourBar","confidence":0.7,"reason":"ok","mechanism":)")
                    + kMechanism + u'}'));
    });
    openInfer(12);
    EXPECT_TRUE(labels().contains(QStringLiteral("使用全局配置：") + config.summary()));
    EXPECT_FALSE(labels().contains(QStringLiteral("sk-loop"))) << "the key is never shown";
    requirement()->setPlainText(QStringLiteral("尽量用四杆机构"));
    button(QStringLiteral("开始反推"))->click();
    // The click returns before the answer is handled, so the running state can be checked here.
    // Letting the event loop run before these checks could bring the 401 in first.
    EXPECT_TRUE(dialog->running());
    ASSERT_TRUE(button(QStringLiteral("反推中…")));
    for (const char* action : { "取消", "使用本地初稿", "反推中…" })
        EXPECT_FALSE(button(QString::fromUtf8(action))->isEnabled()) << action;
    dialog->reject(); // Escape while the request runs does not close the dialog
    EXPECT_TRUE(dialog->isVisible());

    ASSERT_TRUE(waitUntil([&] { return !dialog->running(); }));
    EXPECT_EQ(error(), QStringLiteral("DeepSeek API Key 无效（401）"));
    EXPECT_TRUE(dialog->isVisible());
    for (const char* action : { "取消", "使用本地初稿", "开始反推" })
        EXPECT_TRUE(button(QString::fromUtf8(action))->isEnabled()) << action;

    button(QStringLiteral("开始反推"))->click();
    EXPECT_TRUE(error().isEmpty()) << "a new attempt clears the failure";
    ASSERT_TRUE(waitUntil([&] { return !dialog->isVisible(); }));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    ASSERT_TRUE(dialog->proposal());
    EXPECT_EQ(dialog->proposal()->templateId, QStringLiteral("fourBar"));
    EXPECT_EQ(dialog->proposal()->model, config.model());
    EXPECT_EQ(dialog->proposal()->mechanism->bars.size(), 3);
    // The body is JSON, where the same two characters may stand as escapes or as plain UTF-8, so
    // either form is accepted.
    EXPECT_TRUE(server.requests().last().body.contains("\\u5c3d\\u91cf")
        || server.requests().last().body.contains("尽量"))
        << "the requirement is sent";
}

TEST_F(StructureAiDialogTest, RefinementStartsWithItsRequirementAndClosesWithTheRecord)
{
    config.save(QStringLiteral("sk-1"));
    server.route("/chat/completions",
        LoopbackReply::full(200,
            test::chatAnswer(
                QStringLiteral(
                    R"({"confidence":0.6,"feasible":false,"reason":"r","adjustments":"B2 +5","mechanism":)")
                + kMechanism + u'}')));
    openRefine();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("AI 机构轨迹推理"));
    EXPECT_TRUE(labels().contains(QStringLiteral("现有机构 4 点 / 3 杆；末端点 P3；目标轨迹 12 点。")));
    EXPECT_EQ(requirement()->toPlainText(), QStringLiteral("保持拓扑不变，优先调整曲柄 / 连杆长度"));
    EXPECT_FALSE(button(QStringLiteral("使用本地初稿")));
    button(QStringLiteral("开始推理"))->click();
    ASSERT_TRUE(button(QStringLiteral("推理中…")));
    ASSERT_TRUE(waitUntil([&] { return !dialog->isVisible(); }));
    ASSERT_TRUE(dialog->refinement());
    EXPECT_EQ(dialog->refinement()->adjustments, QStringLiteral("B2 +5"));
    // An answer that calls itself infeasible is still a result: the dialog closes and hands it
    // over with the flag kept.
    EXPECT_FALSE(dialog->refinement()->feasible);
    EXPECT_EQ(dialog->refinement()->model, config.model());
}

TEST_F(StructureAiDialogTest, ADialogThatIsGoneIgnoresItsLateAnswer)
{
    config.save(QStringLiteral("sk-1"));
    LoopbackReply slow = LoopbackReply::full(
        200, test::chatAnswer(QStringLiteral(R"({"template":"fourBar","mechanism":)") + kMechanism + u'}'));
    // Holds the answer back for 300 ms, so that the dialog can be deleted while its request is
    // still open.
    slow.pieces.first().delayMs = 300;
    server.route("/chat/completions", slow);
    openInfer(12);
    button(QStringLiteral("开始反推"))->click();
    // The request must have reached the server before the delete, or there would be no late answer
    // to ignore.
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 1; }));
    delete dialog.data();
    bool later = false;
    // 600 ms is longer than the 300 ms delay, so the event loop keeps running past the moment the
    // answer is due. A callback into the deleted dialog would be likely to crash here.
    QTimer::singleShot(600, [&] { later = true; });
    EXPECT_TRUE(waitUntil([&] { return later; }));
    EXPECT_EQ(server.requests().size(), 1);
}

TEST(StructureEditorFields, TypedCoordinatesAreNumbersOrNothing)
{
    struct Row {
        const char* x;
        const char* y;
        std::optional<QPointF> point;
    };
    // Spaces around a number and exponents are accepted. The words nan and inf, a number too large
    // for a double, an empty field and a trailing unit each give no point, even if the other
    // coordinate is good.
    const Row rows[] = {
        { "12.3", "47.6", QPointF(12.3, 47.6) },
        { "  -5 ", "1e2", QPointF(-5, 100) },
        { "nan", "1", std::nullopt },
        { "1", "inf", std::nullopt },
        { "1e999", "1", std::nullopt },
        { "", "1", std::nullopt },
        { "12mm", "1", std::nullopt },
    };
    for (const Row& r : rows)
        EXPECT_EQ(readStructurePointFields(QString::fromUtf8(r.x), QString::fromUtf8(r.y)), r.point)
            << r.x << r.y;
}

TEST(StructureEditorFields, ShapeFieldsFollowTheKind)
{
    using K = StructureShapeKind;
    // The centre is fixed at (10, 20) and the samples default to 96, so a row spells out little
    // more than what its kind reads.
    const auto fields = [](const char* size, const char* height = "", const char* angle = "",
                            const char* sweep = "", const char* samples = "96") {
        return StructureShapeFields { QStringLiteral("10"), QStringLiteral("20"), QString::fromUtf8(size),
            QString::fromUtf8(height), QString::fromUtf8(angle), QString::fromUtf8(sweep),
            QString::fromUtf8(samples) };
    };
    struct Row {
        K kind;
        StructureShapeFields f;
        std::optional<StructureShapeParams> want;
    };
    // The fields hold full sizes and the params hold halves: 120 becomes a radius of 60. A
    // horizontal line fills radiusX and a vertical one radiusY from the same size field, with the
    // other left empty. The angle is read for a line, angle and sweep for an arc.
    const Row rows[] = {
        { K::circle, fields("120"), StructureShapeParams { 10, 20, 60.0, 60.0, 96 } },
        { K::horizontalLine, fields("80"), StructureShapeParams { 10, 20, 40.0, std::nullopt, 96 } },
        { K::verticalLine, fields("80"), StructureShapeParams { 10, 20, std::nullopt, 40.0, 96 } },
        { K::line, fields("80", "", "30"), StructureShapeParams { 10, 20, 40.0, std::nullopt, 96, 30.0 } },
        { K::arc, fields("80", "40", "-75", "150"),
            StructureShapeParams { 10, 20, 40.0, 20.0, 96, -75.0, 150.0 } },
        // Angles and samples that are not numbers keep the curve's own.
        { K::arc, fields("80", "40", "x", "inf", "12.5"), StructureShapeParams { 10, 20, 40.0, 20.0 } },
        { K::ellipse, fields("80", "40", "", "", ""), StructureShapeParams { 10, 20, 40.0, 20.0 } },
        // An ellipse without a height, a size or centre that is no number: the dialog stays open.
        { K::ellipse, fields("80", ""), std::nullopt },
        { K::circle, fields("nan"), std::nullopt },
        { K::triangle, fields("1e999", "5"), std::nullopt },
    };
    for (const Row& r : rows)
        EXPECT_TRUE(sameParams(readStructureShapeFields(r.kind, r.f), r.want))
            << linkEnumName(r.kind).toStdString() << " " << r.f.size.toStdString();
    StructureShapeFields badCentre = fields("80");
    badCentre.centerX = QStringLiteral("inf");
    EXPECT_FALSE(readStructureShapeFields(K::circle, badCentre));
}

TEST(StructureEditorDialogs, ApplyReadsTheFieldsAndCancelChangesNothing)
{
    QWidget host;
    host.resize(900, 700);
    host.show();
    // Registered before the dialog is shown, because showStructurePointDialog returns its result
    // once the dialog has closed.
    onNextDialog([](QWidget* d) {
        ASSERT_TRUE(d);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("编辑轨迹点 #3"));
        // 1.25 is shown with one decimal as 1.3, and index 2 appears in the title as #3.
        EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("X (mm)"))->text(), QStringLiteral("1.3"));
        d->findChild<QLineEdit*>(QStringLiteral("X (mm)"))->setText(QStringLiteral(" 12.3 "));
        d->findChild<QLineEdit*>(QStringLiteral("Y (mm)"))->setText(QStringLiteral("47.6"));
        buttonNamed(d, QStringLiteral("应用"))->click();
    });
    EXPECT_EQ(showStructurePointDialog(&host, 2, QPointF(1.25, 2)), QPointF(12.3, 47.6));
    onNextDialog([](QWidget* d) {
        d->findChild<QLineEdit*>(QStringLiteral("X (mm)"))->setText(QStringLiteral("nan"));
        buttonNamed(d, QStringLiteral("应用"))->click();
    });
    // Unlike the ellipse dialog below, this one closes on a value that is no number and returns no
    // point, the same result as cancelling.
    EXPECT_FALSE(showStructurePointDialog(&host, 0, QPointF(1, 2)));
    onNextDialog([](QWidget* d) { buttonNamed(d, QStringLiteral("取消"))->click(); });
    EXPECT_FALSE(showStructurePointDialog(&host, 0, QPointF(1, 2)));

    // The ellipse dialog stays open on an empty height and closes once it is a number.
    StructureTrajectoryShape ellipse
        = StructureTrajectoryShape::fromPreset(StructureShapeKind::ellipse, { 0, 0 });
    onNextDialog([](QWidget* d) {
        ASSERT_TRUE(d);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("编辑椭圆参数"));
        auto* height = d->findChild<QLineEdit*>(QStringLiteral("高 (mm)"));
        height->clear();
        d->findChild<QLineEdit*>(QStringLiteral("采样点数（12–512）"))->clear();
        buttonNamed(d, QStringLiteral("应用"))->click();
        // The first Apply is refused because of the height alone; the empty samples field does not
        // hold the dialog open.
        EXPECT_TRUE(d->isVisible());
        height->setText(QStringLiteral("50"));
        buttonNamed(d, QStringLiteral("应用"))->click();
    });
    const std::optional<StructureShapeParams> read = showStructureShapeDialog(&host, ellipse);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->radiusY, 25.0);
    EXPECT_FALSE(read->samples) << "an empty samples field keeps the curve's samples";
}

TEST(StructureResultDialogs, TextsAndChoicesOfTheSearchDialogs)
{
    QWidget host;
    host.resize(1200, 900);
    host.show();
    // The unsolvable dialog: only "用穷举法求解" asks for the search.
    for (const bool search : { false, true }) {
        onNextDialog([search](QWidget* d) {
            ASSERT_TRUE(d);
            EXPECT_EQ(d->windowTitle(), QStringLiteral("此轨迹无解"));
            QStringList texts;
            for (auto* label : d->findChildren<QLabel*>())
                texts << label->text();
            EXPECT_TRUE(texts.join(u'|').contains(QStringLiteral("最佳 RMS 12.35 mm / 最大 20.00 mm。")));
            buttonNamed(d, search ? QStringLiteral("用穷举法求解") : QStringLiteral("知道了"))->click();
        });
        EXPECT_EQ(showStructureUnsolvableDialog(&host, 12.345, 20), search);
    }

    // The process dialog lists every candidate and every evaluation of the best one.
    StructureBruteForceOutcome outcome;
    StructureBruteForceCandidate best { QStringLiteral("四杆"),
        { .rmsError = 1.5, .maxError = 3, .feasible = true } };
    best.steps = { { QStringLiteral("初始"), 9, 12, false, QString() },
        { QStringLiteral("B2×1.1"), 1.5, 3, true, QStringLiteral("更好") } };
    StructureBruteForceCandidate other { QStringLiteral("曲柄滑块"), { .rmsError = 40, .maxError = 60 } };
    outcome.best = best;
    // The best candidate is in the list as well as in outcome.best; the dialog marks its entry
    // with the property checked below.
    outcome.candidates = { best, other };
    EXPECT_EQ(structureStepText(2, best.steps[1]),
        QStringLiteral("2. B2×1.1 · RMS 1.50 / 最大 3.00 mm · 可行 · 更好"));
    EXPECT_TRUE(structureCandidateText(other).endsWith(QStringLiteral(" · 未达阈值")));
    onNextDialog([&](QWidget* d) {
        ASSERT_TRUE(d);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("穷举适配过程"));
        const QList<QLabel*> candidates = d->findChildren<QLabel*>(QStringLiteral("structureCandidate"));
        ASSERT_EQ(candidates.size(), 2);
        EXPECT_TRUE(candidates[0]->property("best").toBool());
        EXPECT_FALSE(candidates[1]->property("best").toBool());
        EXPECT_EQ(d->findChild<QListWidget*>(QStringLiteral("structureSteps"))->count(), 2);
        QStringList texts;
        for (auto* label : d->findChildren<QLabel*>())
            texts << label->text();
        EXPECT_TRUE(texts.contains(QStringLiteral("最佳候选搜索过程（2 次评估）")));
        buttonNamed(d, QStringLiteral("关闭"))->click();
    });
    showStructureBruteForceProcess(&host, outcome);
}

TEST(StructureResultDialogs, FourierDialogOffersARetryOnlyBelowTheLimitAndOffTarget)
{
    QWidget host;
    host.resize(1200, 900);
    host.show();
    struct Row {
        int harmonics;
        bool met;
        std::optional<int> retry;
    };
    // A retry adds 32 harmonics up to a limit of 256: 8 gives 40, while 240 + 32 = 272 is cut to
    // 256. At 256, or once the target is met, there is no retry.
    for (const Row r : { Row { 240, false, 256 }, Row { 8, false, 40 }, Row { 256, false, std::nullopt },
             Row { 8, true, std::nullopt } }) {
        StructureFourierFit fit;
        fit.harmonics = r.harmonics;
        fit.withinTarget = r.met;
        fit.a0x = 1.23456;
        // One entry per harmonic plus index 0, matching the harmonics + 1 rows of the table. Row 0
        // shows the constant a0x, rounded to 1.235, and a dash in the next column instead of the
        // 0.5 stored at index 0.
        fit.ax = fit.bx = fit.ay = fit.by = QList<double>(r.harmonics + 1, 0.5);
        onNextDialog([&](QWidget* d) {
            ASSERT_TRUE(d);
            auto* table = d->findChild<QTableWidget*>(QStringLiteral("structureFourierTable"));
            EXPECT_EQ(table->rowCount(), r.harmonics + 1);
            EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("1.235"));
            EXPECT_EQ(table->item(0, 2)->text(), QStringLiteral("—"));
            EXPECT_EQ(table->item(1, 4)->text(), QStringLiteral("0.500"));
            // Null when no retry is offered; the dialog is then closed with the other button, and
            // the call must return nothing.
            QPushButton* retry = buttonNamed(d, QStringLiteral("提高谐波重试"));
            EXPECT_EQ(retry != nullptr, r.retry.has_value()) << r.harmonics;
            (retry ? retry : buttonNamed(d, QStringLiteral("关闭")))->click();
        });
        EXPECT_EQ(showStructureFourierDialog(&host, fit), r.retry) << r.harmonics;
    }
}

} // namespace
} // namespace kvq
