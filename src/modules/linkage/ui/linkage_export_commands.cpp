/*
 * Turns the current mechanism into GIF, PNG or CSV bytes and passes them to the common export
 * step. For a GIF, the typed texts become options, the options give a frame count, and only a
 * count within the limit leads to sampling and encoding. PNG and CSV go straight to the build
 * step. All three formats make their bytes inside a callback handed on by buildAndSave, so the
 * project is read through the controller when that callback runs, not copied beforehand.
 */
#include "modules/linkage/ui/linkage_export_commands.h"

#include "modules/linkage/domain/linkage_analysis.h"
#include "modules/linkage/export/linkage_csv.h"
#include "modules/linkage/export/linkage_export.h"
#include "modules/linkage/linkage_commands.h"
#include "modules/module_export.h"
#include "state/app_controller.h"
#include "text/number_format.h"
#include "ui/dialogs/app_dialog.h"
#include "ui/widgets.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>

namespace kvq {

const QList<LinkageGifFrameSize>& linkageGifFrameSizes()
{
    // Built on the first call and kept until the program ends, so references into it stay valid.
    // The combo box is filled in this order, which makes its row number an index into this list.
    static const QList<LinkageGifFrameSize> sizes = {
        { QStringLiteral("480 × 320"), 480, 320 },
        { QStringLiteral("640 × 420"), 640, 420 },
        { QStringLiteral("800 × 520"), 800, 520 },
    };
    return sizes;
}

std::optional<LinkageGifOptions> linkageGifOptionsFromTexts(
    const QString& start, const QString& end, const QString& fps, int sizeIndex)
{
    // A fallback can clash with a typed value: start "8" with an unreadable end gives 8 to 6,
    // which the next test refuses.
    const double from = parseUserNumber(start).value_or(0);
    const double to = parseUserNumber(end).value_or(6);
    const double rate = parseUserNumber(fps).value_or(12);
    // The negated form also refuses NaN, because a comparison with NaN is false.
    if (!(to > from) || !(rate > 0))
        return std::nullopt;
    const QList<LinkageGifFrameSize>& sizes = linkageGifFrameSizes();
    // An index of -1, which a combo box reports when nothing is selected, falls back to entry 1.
    const LinkageGifFrameSize& size = sizes[sizeIndex >= 0 && sizeIndex < sizes.size() ? sizeIndex : 1];
    // A rate of 1 becomes 2 and 60 becomes 30; a window of -2 to 4 becomes 0 to 4.
    return LinkageGifOptions { std::max(0.0, from), to, std::clamp(rate, 2.0, 30.0), size.width,
        size.height };
}

std::optional<QString> linkageGifFrameLimitError(qsizetype frames)
{
    // The limit itself is allowed: 1200 frames pass, 1201 are refused.
    if (frames <= maxLinkageGifFrames)
        return std::nullopt;
    return QStringLiteral("GIF 最多 %1 帧，当前需要 %2 帧。请缩短时间范围或降低帧率。")
        .arg(maxLinkageGifFrames)
        .arg(frames);
}

qsizetype linkageGifFrameCount(const LinkageGifOptions& options)
{
    // As the sampling counts: round(rate × window) steps, at least one, and the first frame.
    const double steps = std::round(options.fps * (options.end - std::max(0.0, options.start)));
    // 0 to 6 s at 12 FPS is 72 steps, so 73 frames. The upper bound keeps a huge window within
    // what qsizetype can hold, and the result is still far above the frame limit.
    return qsizetype(std::clamp(steps, 1.0, 1e15)) + 1;
}

std::optional<LinkageGifOptions> askLinkageGifOptions(QWidget* context)
{
    AppDialog dialog(context);
    dialog.setTitle(QStringLiteral("导出 GIF 动画"));
    auto* content = new QWidget;
    content->setFixedWidth(380);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(8);
    fields->setVerticalSpacing(4);
    // Puts one label in row 0 and its edit in row 1 of the same column, with equal stretch for
    // each column. The input method hint validates nothing, so any text can still reach the
    // parser.
    const auto field = [&](int at, const QString& label, const QString& text, const char* name) {
        auto* edit = new QLineEdit(text);
        edit->setObjectName(QLatin1String(name));
        edit->setAccessibleName(label);
        edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        fields->addWidget(makeLabel(label, 12, 500, "dim"), 0, at);
        fields->addWidget(edit, 1, at);
        fields->setColumnStretch(at, 1);
        return edit;
    };
    QLineEdit* start = field(0, QStringLiteral("开始 (s)"), QStringLiteral("0"), "gifStart");
    QLineEdit* end = field(1, QStringLiteral("结束 (s)"), QStringLiteral("6"), "gifEnd");
    QLineEdit* fps = field(2, QStringLiteral("FPS"), QStringLiteral("12"), "gifFps");
    column->addLayout(fields);

    column->addWidget(makeLabel(QStringLiteral("画面尺寸"), 12, 500, "dim"));
    auto* sizes = new QComboBox;
    sizes->setObjectName(QStringLiteral("gifSize"));
    for (const LinkageGifFrameSize& size : linkageGifFrameSizes())
        sizes->addItem(size.text);
    // The same entry that linkageGifOptionsFromTexts falls back to.
    sizes->setCurrentIndex(1);
    column->addWidget(sizes);

    QLabel* note = makeLabel(
        QStringLiteral("GIF 逐帧调用当前机构位形；帧率越高文件越大。建议 10–15 FPS。"), 11, 400, "muted");
    note->setWordWrap(true);
    column->addWidget(note);
    dialog.body()->addWidget(content);

    std::optional<LinkageGifOptions> answer;
    dialog.addButton(QStringLiteral("取消"), ButtonKind::text, [&dialog] { dialog.reject(); });
    // A refused input leaves answer empty and the dialog open with the texts as typed. The
    // references captured here stay valid because run() returns before the locals go out of scope.
    dialog.addButton(QStringLiteral("导出"), ButtonKind::filled, [&] {
        answer = linkageGifOptionsFromTexts(start->text(), end->text(), fps->text(), sizes->currentIndex());
        if (answer)
            dialog.accept();
    });
    if (dialog.run() != QDialog::Accepted)
        return std::nullopt;
    return answer;
}

void saveLinkageBytes(QWidget* view, AppController& controller, const PickFileFn& pickFile,
    const QByteArray& bytes, const QString& defaultName, const QString& suffix)
{
    // The view can be destroyed while the file choice is open; the guarded pointer then reads null
    // instead of dangling.
    const QPointer<QWidget> mounted(view);
    // Calling an empty std::function would throw.
    if (!pickFile)
        return;
    const std::optional<QString> path = pickFile(true, suffix, defaultName);
    if (path)
        writeExport(mounted, controller, *path, bytes);
}

namespace {

// Makes the bytes (a failure is reported as "导出失败") and, while the view is still there, saves
// them under the project's name followed by `nameEnd`.
void buildAndSave(QWidget* view, AppController& controller, const PickFileFn& pickFile,
    const std::function<QByteArray()>& build, const QString& nameEnd, const QString& suffix)
{
    buildAndExport(view, controller, pickFile, suffix, controller.project().name + nameEnd, build);
}

} // namespace

void saveLinkageGif(QWidget* view, AppController& controller, const PickFileFn& pickFile,
    const LinkageGifOptions& options, qsizetype frames,
    const std::function<QList<LinkageSnapshot>()>& snapshots, const QString& nameEnd)
{
    // Checked before the build, since snapshots() does the costly sampling and is called only
    // inside the callback.
    if (const std::optional<QString> refusal = linkageGifFrameLimitError(frames)) {
        if (view)
            showMessage(view, QStringLiteral("导出失败"), *refusal);
        return;
    }
    // The callback holds references to this function's parameters, so it must run before this
    // function returns.
    buildAndSave(
        view, controller, pickFile,
        [&] {
            return encodeLinkageGifFromSnapshots(int(std::lround(options.fps)), options.width, options.height,
                controller.linkage().linkageExportRegion(), snapshots(), themePalette(controller));
        },
        nameEnd, QStringLiteral(".gif"));
}

void exportLinkageGif(QWidget* view, AppController& controller, const PickFileFn& pickFile)
{
    // The options dialog runs its own event loop, in which the view may disappear; the check after
    // it stops the export in that case.
    const QPointer<QWidget> mounted(view);
    const std::optional<LinkageGifOptions> options = askLinkageGifOptions(view);
    if (!options || !mounted)
        return;
    // The count and the sampling use the same options, so the limit is applied to the window and
    // rate that are then sampled.
    saveLinkageGif(
        view, controller, pickFile, *options, linkageGifFrameCount(*options),
        [&] {
            return sampleLinkage(controller.project().linkage, options->end, options->fps, options->start);
        },
        QStringLiteral("-机构.gif"));
}

void exportLinkagePng(QWidget* view, AppController& controller, const PickFileFn& pickFile)
{
    buildAndSave(
        view, controller, pickFile,
        [&] {
            return renderLinkagePngBytes(controller.project().linkage,
                controller.linkage().linkageExportRegion(), themePalette(controller));
        },
        QStringLiteral("-机构.png"), QStringLiteral(".png"));
}

void exportLinkageCsv(QWidget* view, AppController& controller, const PickFileFn& pickFile)
{
    // toUtf8 adds no byte order mark of its own; the bytes are just the table's text.
    buildAndSave(
        view, controller, pickFile, [&] { return buildLinkageCsv(controller.project().linkage).toUtf8(); },
        QStringLiteral("-机构测量.csv"), QStringLiteral(".csv"));
}

} // namespace kvq
