/*
 * Builds modal dialogs that report how a linkage search or a Fourier fit went, along with the
 * one-line texts for search candidates and steps. Each dialog is a local AppDialog: content goes
 * into its body, buttons get callbacks that capture locals by reference, and run() then blocks
 * until it closes. A choice travels back through such a local, read after run() returns, so
 * closing a dialog in some other way gives the "no further action" answer. Nothing here starts a
 * search or a new fit; the caller acts on the returned value.
 */
#include "modules/structure/ui/structure_result_dialogs.h"

#include "text/number_format.h"
#include "theme/qt_theme.h"
#include "ui/dialogs/app_dialog.h"
#include "ui/form_parts.h"
#include "ui/icons.h"
#include "ui/ui_font.h"
#include "ui/widgets.h"

#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kvq {

namespace {

// Plain text mode keeps characters such as "<" in formulas and labels from being read as markup.
// Wrapping needs a width from outside, which callers give through a fixed width or the surrounding
// layout.
QLabel* paragraph(const QString& text, double pixelSize, const char* role = "")
{
    QLabel* label = makeLabel(text, pixelSize, 400, role);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QString mm2(double v)
{
    return structureMeasureText(v, 2);
}

} // namespace

QString structureCandidateText(const StructureBruteForceCandidate& c)
{
    return c.label + QStringLiteral(" · RMS ") + mm2(c.result.rmsError) + QStringLiteral(" / 最大 ")
        + mm2(c.result.maxError) + QStringLiteral(" mm · ") + c.dof.summary() + QStringLiteral(" · ")
        + (c.result.feasible ? QStringLiteral("可行") : QStringLiteral("未达阈值"));
}

// The number is printed as given, so the caller counts from 1. An empty note leaves out its
// separator too, so the line has no trailing dot.
QString structureStepText(int number, const StructureBruteForceStep& s)
{
    QString text = QString::number(number) + QStringLiteral(". ") + s.action + QStringLiteral(" · RMS ")
        + mm2(s.rmsError) + QStringLiteral(" / 最大 ") + mm2(s.maxError) + QStringLiteral(" mm · ")
        + (s.feasible ? QStringLiteral("可行") : QStringLiteral("未达"));
    if (!s.note.isEmpty())
        text += QStringLiteral(" · ") + s.note;
    return text;
}

bool showStructureUnsolvableDialog(QWidget* context, double rmsError, double maxError)
{
    AppDialog dialog(context);
    dialog.setTitle(QStringLiteral("此轨迹无解"));
    dialog.setWindowTitle(QStringLiteral("此轨迹无解"));
    QLabel* text = paragraph(QStringLiteral("当前机构无法在合理杆长范围内实现这条末端轨迹。最佳 RMS ")
            + mm2(rmsError) + QStringLiteral(" mm / 最大 ") + mm2(maxError)
            + QStringLiteral(" mm。\n\n可以继续用穷举法搜索杆长，或调整末端点 / 轨迹 / 机构类型。"),
        12);
    // A wrapped label has no natural width of its own; fixing it lets the dialog work out the
    // text's height.
    text->setFixedWidth(430);
    dialog.body()->addWidget(text);
    // Becomes true in the search button's callback alone, so dismissing the dialog counts as
    // declining.
    bool search = false;
    dialog.addButton(QStringLiteral("知道了"), ButtonKind::text, [&] { dialog.reject(); });
    QPushButton* go = dialog.addButton(QStringLiteral("用穷举法求解"), ButtonKind::filled, [&] {
        search = true;
        dialog.accept();
    });
    go->setIcon(materialIcon(QStringLiteral("search"), qcolor(tok().onAccent), 16));
    dialog.run();
    return search;
}

void showStructureBruteForceProcess(QWidget* context, const StructureBruteForceOutcome& outcome)
{
    const Tokens& t = tok();
    AppDialog dialog(context);
    dialog.setTitle(QStringLiteral("穷举适配过程"));
    dialog.setWindowTitle(QStringLiteral("穷举适配过程"));
    auto* content = new QWidget;
    // The fixed size keeps the dialog the same however many candidates or steps there are; the two
    // lists scroll inside it.
    content->setFixedSize(720, 520);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(
        paragraph(QStringLiteral("使用软件已有机构模板（四杆 / 双曲柄 / 曲柄滑块 / "
                                 "凸轮从动件）：先按目标轨迹包围盒缩放 / 平移，再对最佳模板做杆长网格 / "
                                 "随机搜索。"),
            10.5, "muted"));
    column->addWidget(makeLabel(QStringLiteral("候选模板"), 12, 700));

    // A few rounded boxes, the best candidate's tinted with the success colour.
    auto* candidates = new QWidget;
    candidates->setObjectName(QStringLiteral("structureCandidates"));
    auto* rows = new QVBoxLayout(candidates);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    for (const StructureBruteForceCandidate& c : outcome.candidates) {
        QLabel* row = paragraph(structureCandidateText(c), 10, "sub");
        // The best candidate is recognised by its label, not by its position, so labels have to be
        // distinct for a single row to be tinted.
        const bool best = c.label == outcome.best.label;
        row->setObjectName(QStringLiteral("structureCandidate"));
        row->setProperty("best", best);
        row->setStyleSheet(
            QStringLiteral("QLabel{background:%1;border:1px solid %2;border-radius:6px;padding:5px 8px;}")
                .arg(cssColor(best ? withOpacity(t.ok, 0.10) : qcolor(t.surfaceAlt)),
                    cssColor(best ? withOpacity(t.ok, 0.5) : qcolor(t.border))));
        rows->addWidget(row);
    }
    // Takes up spare height, so that a few candidates stay at the top instead of spreading out.
    rows->addStretch(1);
    column->addWidget(transparentScrollArea(candidates), 2);

    column->addWidget(makeLabel(QStringLiteral("最佳候选搜索过程（")
            + QString::number(outcome.best.steps.size()) + QStringLiteral(" 次评估）"),
        12, 700));
    // A list view lays out only the rows it shows, so hundreds of evaluations cost nothing up front.
    auto* steps = new QListWidget;
    steps->setObjectName(QStringLiteral("structureSteps"));
    // Lets the view measure one row and reuse its height, which suits these single-line texts.
    // Rows of differing height would need this turned off.
    steps->setUniformItemSizes(true);
    steps->setFont(uiFont(9.5));
    steps->setStyleSheet(QStringLiteral("QListWidget{background:%1;border:1px solid %2;border-radius:7px;}")
                             .arg(cssColor(t.canvasBg), cssColor(t.border)));
    int k = 0;
    for (const StructureBruteForceStep& s : outcome.best.steps) {
        // Passing the list as parent appends the item and hands it over to the list, so it needs
        // no delete. The counter is raised first, so the first step is numbered 1.
        auto* item = new QListWidgetItem(structureStepText(++k, s), steps);
        item->setForeground(qcolor(s.feasible ? t.ok : t.textSub));
    }
    column->addWidget(steps, 3);
    dialog.body()->addWidget(content);
    dialog.addButton(QStringLiteral("关闭"), ButtonKind::filled, [&] { dialog.accept(); });
    dialog.run();
}

void showStructureNoSolution(QWidget* context, double rmsError)
{
    AppDialog dialog(context);
    dialog.setTitle(QStringLiteral("穷举后仍无解"));
    dialog.setWindowTitle(QStringLiteral("穷举后仍无解"));
    QLabel* text = paragraph(QStringLiteral("已尝试调整杆长，仍无法达到可行误差。最佳 RMS ") + mm2(rmsError)
            + QStringLiteral(" mm。\n\n建议：更换机构类型（四杆 / "
                             "曲柄滑块）、放宽轨迹、重新指定末端点，或把轨迹分段求解。"),
        12);
    text->setFixedWidth(420);
    dialog.body()->addWidget(text);
    dialog.addButton(QStringLiteral("知道了"), ButtonKind::filled, [&] { dialog.accept(); });
    dialog.run();
}

// Returns a harmonic limit when the user asks for a retry, otherwise nothing. The fit itself is
// not recomputed here; the caller runs it again with the returned limit.
std::optional<int> showStructureFourierDialog(QWidget* context, const StructureFourierFit& fit)
{
    const Tokens& t = tok();
    AppDialog dialog(context);
    dialog.setTitle(QStringLiteral("傅里叶级数展开"));
    dialog.setWindowTitle(QStringLiteral("傅里叶级数展开"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(paragraph(fit.formula(), 11.5, "sub"));

    // The verdict comes from the fit, while the 0.5% in the texts below is written out by hand. A
    // changed target has to be changed in both places.
    const bool met = fit.withinTarget;
    QLabel* summary = paragraph(QStringLiteral("偏差率 ") + fit.rateText() + QStringLiteral(" · ")
            + (met ? QStringLiteral("已达到 ≤0.5% 目标") : QStringLiteral("未达到 0.5%"))
            + QStringLiteral("\n最大误差 ") + structureMeasureText(fit.maxError, 3)
            + QStringLiteral(" mm · RMS ") + structureMeasureText(fit.rmsError, 3)
            + QStringLiteral(" mm · 跨度 ") + formatFixed(fit.span, 1) + QStringLiteral(" mm · ")
            + QString::number(fit.samples) + QStringLiteral(" 采样点"),
        10.5);
    summary->setObjectName(QStringLiteral("structureFourierSummary"));
    const Argb tone = met ? t.ok : t.warn;
    // The selector uses the object name set just above, so the border and padding apply to this
    // label alone.
    summary->setStyleSheet(QStringLiteral(
        "#structureFourierSummary{color:%1;background:%2;border:1px solid %3;border-radius:8px;"
        "padding:8px 10px;}")
                               .arg(cssColor(met ? t.textSub : t.warn), cssColor(tone, met ? 0.10 : 0.12),
                                   cssColor(tone, met ? 0.45 : 0.55)));
    column->addWidget(summary);
    column->addWidget(makeLabel(QStringLiteral("系数"), 12, 700));

    const int n = fit.harmonics;
    // One row for the constant term plus one per harmonic: 8 harmonics give 9 rows, with row h
    // holding harmonic h.
    auto* table = new QTableWidget(n + 1, 5);
    table->setObjectName(QStringLiteral("structureFourierTable"));
    table->setHorizontalHeaderLabels({ QStringLiteral("n"), QStringLiteral("aₙ(x)"), QStringLiteral("bₙ(x)"),
        QStringLiteral("aₙ(y)"), QStringLiteral("bₙ(y)") });
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    const auto put = [&](int row, int col, const QString& text) {
        table->setItem(row, col, new QTableWidgetItem(text));
    };
    // value() gives 0.0 for an index past the end, so a coefficient list shorter than the harmonic
    // count shows zeros instead of failing.
    const auto at = [](const QList<double>& list, int i) { return formatFixed(list.value(i), 3); };
    put(0, 0, QStringLiteral("0"));
    put(0, 1, formatFixed(fit.a0x, 3));
    // The constant term has no sine part, hence the dash in both b columns.
    put(0, 2, QStringLiteral("—"));
    put(0, 3, formatFixed(fit.a0y, 3));
    put(0, 4, QStringLiteral("—"));
    for (int h = 1; h <= n; ++h) {
        put(h, 0, QString::number(h));
        put(h, 1, at(fit.ax, h));
        put(h, 2, at(fit.bx, h));
        put(h, 3, at(fit.ay, h));
        put(h, 4, at(fit.by, h));
    }
    table->setMinimumHeight(220);
    column->addWidget(table, 1);
    dialog.body()->addWidget(scrolledForm(content, 560, 600));

    std::optional<int> retry;
    dialog.addButton(QStringLiteral("关闭"), ButtonKind::text, [&] { dialog.reject(); });
    // A retry is offered while the target is missed and the limit leaves room. The result is
    // capped: 64 harmonics lead to 96, but 240 lead to 256 rather than 272.
    if (!met && n < structureHarmonicLimit) {
        dialog.addButton(QStringLiteral("提高谐波重试"), ButtonKind::filled, [&] {
            retry = std::min(n + structureHarmonicStep, structureHarmonicLimit);
            dialog.accept();
        });
    }
    dialog.run();
    return retry;
}

} // namespace kvq
