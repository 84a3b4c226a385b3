/*
 * Builds and runs one dialog with two modes, chosen by whether a sketch was given: inferring a
 * mechanism from trajectory points, or refining a sketched one. _build() creates the widgets once,
 * and _refresh() then derives their texts and enabled states from _running, _errorText and the
 * configuration, so a state change is followed by a refresh. _run() starts a request whose
 * callback either stores a result and accepts, or goes through _fail() and leaves the dialog open.
 * The two show functions block until the dialog closes and return the result only if it was
 * accepted.
 */
#include "modules/structure/ui/structure_ai_dialogs.h"

#include "ai/ai_config.h"
#include "ai/http_transport.h"
#include "modules/structure/ai/structure_ai_client.h"
#include "text/json_io.h"
#include "theme/qt_theme.h"
#include "ui/form_parts.h"
#include "ui/icons.h"
#include "ui/ui_font.h"
#include "ui/widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kvq {

namespace {

const QString notConfiguredText = QStringLiteral("未配置 DeepSeek API Key：请到 软件设置 → AI 模型 填写。");

// A wrapped plain-text line in a text role of the theme.
QLabel* line(const QString& text, double pixelSize, const char* role)
{
    QLabel* label = makeLabel(text, pixelSize, 400, role);
    // QLabel guesses the format by default and would render text that looks like HTML. Error
    // messages end up in such a label, so they are shown literally.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

// Leaves _sketch null, which is what makes _refine() false for the life of the dialog. _build()
// reads that, so it runs after the members are set.
StructureAiDialog::StructureAiDialog(QWidget* context, AiConfig& config, QList<QPointF> trajectory)
    : AppDialog(context, Dismiss::escapeOnly)
    , _config(config)
    , _transport(&defaultHttpTransport())
    , _host(QString::fromLatin1(StructureAiClient::defaultHost))
    , _trajectory(std::move(trajectory))
{
    _build();
}

// A null sketch is replaced by an empty document. _refine() therefore stays true in this mode, and
// _build() and _run() can dereference _sketch.
StructureAiDialog::StructureAiDialog(
    QWidget* context, AiConfig& config, LinkageDocPtr sketch, QString endPointId, QList<QPointF> trajectory)
    : AppDialog(context, Dismiss::escapeOnly)
    , _config(config)
    , _transport(&defaultHttpTransport())
    , _host(QString::fromLatin1(StructureAiClient::defaultHost))
    , _sketch(sketch ? std::move(sketch) : LinkageDoc::empty())
    , _endPointId(std::move(endPointId))
    , _trajectory(std::move(trajectory))
{
    _build();
}

// Defined here rather than in the header because destroying _request needs the complete
// StructureAiRequest type, which the header only declares.
StructureAiDialog::~StructureAiDialog() = default;

// Takes effect at the next _run(), which builds its client from these two members. The transport
// is held by address and has to outlive its use by the dialog.
void StructureAiDialog::setService(HttpTransport& transport, const QUrl& host)
{
    _transport = &transport;
    _host = host;
}

void StructureAiDialog::_build()
{
    const QString title = _refine() ? QStringLiteral("AI 机构轨迹推理") : QStringLiteral("AI 结构反推");
    setTitle(title);
    setWindowTitle(title);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const QString points = QString::number(_trajectory.size());
    const QString intro = _refine()
        ? QString(QStringLiteral("现有机构 ") + QString::number(_sketch->points.size())
            + QStringLiteral(" 点 / ") + QString::number(_sketch->bars.size())
            + QStringLiteral(" 杆；末端点 ") + _endPointId + QStringLiteral("；目标轨迹 ") + points
            + QStringLiteral(" 点。"))
        : QStringLiteral("根据 ") + points
            + QStringLiteral(" 个轨迹点反推机构长度、位置与驱动。AI "
                             "结果会再经过轨迹误差评分，可应用到机构仿真或插入架构图。");
    column->addWidget(line(intro, 12, "dim"));

    _statusBox = new QFrame;
    // The style sheet set in _refresh() selects by this name, which keeps the border and
    // background off the labels inside the frame.
    _statusBox->setObjectName(QStringLiteral("structureAiStatus"));
    auto* status = new QHBoxLayout(_statusBox);
    status->setContentsMargins(10, 8, 10, 8);
    status->setSpacing(8);
    _statusIcon = new QLabel;
    _statusIcon->setVisible(!_refine());
    status->addWidget(_statusIcon, 0, Qt::AlignTop);
    _statusText = line(QString(), 11.5, "");
    _statusText->setObjectName(QStringLiteral("structureAiStatusText"));
    status->addWidget(_statusText, 1);
    column->addWidget(_statusBox);

    column->addWidget(
        makeLabel(_refine() ? QStringLiteral("轨迹推理要求（可选）") : QStringLiteral("额外要求（可选）"), 12,
            500, "dim"));
    _requirement
        = new QPlainTextEdit(_refine() ? QStringLiteral("保持拓扑不变，优先调整曲柄 / 连杆长度") : QString());
    _requirement->setObjectName(QStringLiteral("structureAiRequirement"));
    _requirement->setPlaceholderText(_refine()
            ? QStringLiteral("例如：只改两根杆长 / 机架不动 / 末端点尽量在右侧")
            : QStringLiteral("例如：尽量用四杆机构 / 机架水平 / 曲柄在左侧"));
    _requirement->setFixedHeight(_requirement->fontMetrics().lineSpacing() * 2 + 14);
    column->addWidget(_requirement);

    _error = line(QString(), 11.5, "danger");
    _error->setObjectName(QStringLiteral("structureAiError"));
    column->addWidget(_error);
    column->addWidget(line(_refine()
            ? QStringLiteral("AI 结果会本地重新仿真评分；若无解会提示，并可用穷举法继续搜索。")
            : QStringLiteral("轨迹点越多、越平滑，反推越稳定。模型与推理强度在软件设置中统一修改。"),
        10.5, "muted"));
    column->addStretch(1);
    body()->addWidget(scrolledForm(content, _refine() ? 500 : 470, 560));

    _cancel = addButton(QStringLiteral("取消"), ButtonKind::text, [this] { reject(); });
    // Exists for inference only. In the refinement _localButton stays null, hence the test in
    // _refresh().
    if (!_refine())
        _localButton = addButton(QStringLiteral("使用本地初稿"), ButtonKind::outlined, [this] { _local(); });
    // Created without a text or icon; the _refresh() call below fills in both.
    _main = addButton(QString(), ButtonKind::filled, [this] { _run(); });
    _refresh();
}

// Recomputes the changing parts from the current state and can be called repeatedly. While a
// request runs the buttons are disabled and the requirement is read-only; the main button also
// needs a configured service.
void StructureAiDialog::_refresh()
{
    const Tokens& t = tok();
    const bool configured = _config.configured();
    const Argb tone = configured ? t.ok : t.warn;
    _statusBox->setStyleSheet(
        QStringLiteral("#structureAiStatus{background:%1;border:1px solid %2;border-radius:8px;}")
            .arg(cssColor(tone, 0.10), cssColor(tone, 0.5)));
    _statusIcon->setPixmap(materialPixmap(
        configured ? QStringLiteral("check_circle") : QStringLiteral("key_off"), qcolor(tone), 16));
    if (configured)
        _statusText->setText(QStringLiteral("使用全局配置：") + _config.summary());
    else
        _statusText->setText(_refine()
                ? QStringLiteral("未配置 DeepSeek API Key；可先用左侧「穷举求解」。")
                : QStringLiteral(
                    "未配置 DeepSeek API Key。请到 软件设置 → AI 模型 填写；在此之前可先用「本地初稿」。"));
    _statusText->setStyleSheet(QStringLiteral("color:%1;").arg(cssColor(configured ? t.text : t.warn)));
    _error->setText(_errorText.value_or(QString()));
    _error->setVisible(_errorText.has_value());
    _cancel->setEnabled(!_running);
    if (_localButton)
        _localButton->setEnabled(!_running);
    _main->setEnabled(!_running && configured);
    _main->setText(_running ? (_refine() ? QStringLiteral("推理中…") : QStringLiteral("反推中…"))
                            : (_refine() ? QStringLiteral("开始推理") : QStringLiteral("开始反推")));
    _main->setIcon(materialIcon(
        _running ? QStringLiteral("autorenew") : QStringLiteral("auto_awesome"), qcolor(t.onAccent), 16));
    _requirement->setReadOnly(_running);
}

void StructureAiDialog::_run()
{
    // The disabled button already blocks a second click, but _run() is public and can be called
    // directly. A second request would replace the one held in _request.
    if (_running)
        return;
    const QString key = _config.apiKey();
    if (key.isEmpty()) {
        _errorText = notConfiguredText;
        _refresh();
        return;
    }
    _running = true;
    _errorText.reset();
    _refresh();
    // The client lasts only for this call. The request it returns is kept in _request, and that is
    // what stays alive until the answer comes.
    const StructureAiClient client(*_transport, _host);
    const QString requirement = _requirement->toPlainText();
    // The request belongs to the dialog: closing it destroys the request and nothing is reported.
    if (_refine()) {
        _request = client.refine(key, _config.effort(), requirement, *_sketch, _config.model(), _endPointId,
            _trajectory, [this](std::optional<StructureAiRefinement> result, std::exception_ptr failure) {
                // The request has done its work, so its slot is emptied before either outcome.
                // _fail() then leaves the dialog ready for another run.
                _request.reset();
                if (!result)
                    return _fail(failure);
                _refinement = StructureRefineAiRecord { result->adjustments, result->confidence,
                    result->feasible, result->mechanism, _config.model(), result->reason, result->thinking };
                // _running is still true here. done() lets an accepted result through regardless
                // and clears the flag itself.
                accept();
            });
    } else {
        _request = client.infer(key, _config.effort(), requirement, _config.model(), _trajectory,
            [this](std::optional<StructureAiInference> result, std::exception_ptr failure) {
                _request.reset();
                if (!result)
                    return _fail(failure);
                _proposal = StructureAiProposal { result->templateId, result->confidence, result->reason,
                    result->mechanism, _config.model(), result->thinking };
                accept();
            });
    }
}

// Turns a missing result into a message and makes the dialog usable again. The exception is
// rethrown to find its type: the service's own exception supplies message(), other standard ones
// what(), and a null pointer gets a fixed text. Something not derived from std::exception would
// pass out of this method.
void StructureAiDialog::_fail(std::exception_ptr failure)
{
    _running = false;
    try {
        if (failure)
            std::rethrow_exception(failure);
        _errorText = QStringLiteral("未返回结果");
    } catch (const StructureAiException& e) {
        _errorText = e.message();
    } catch (const std::exception& e) {
        _errorText = QString::fromUtf8(e.what());
    }
    _refresh();
}

void StructureAiDialog::_local()
{
    if (_running || _refine())
        return;
    // Needs neither key nor request. A draft is stored in _proposal just like an answer from the
    // service, so the caller reads both the same way; an empty result keeps the dialog open with
    // an error.
    if (std::optional<StructureAiProposal> local = inferStructureLocalProposal(_trajectory)) {
        _proposal = std::move(local);
        accept();
        return;
    }
    _errorText = QStringLiteral("轨迹点不足，无法生成本地初稿");
    _refresh();
}

// QDialog's accept() and reject() both come through here, which makes it the one place to hold the
// dialog open or to drop the request before closing.
void StructureAiDialog::done(int result)
{
    // Escape while a request runs is not a way out: "取消" is disabled then too.
    if (_running && result != QDialog::Accepted)
        return;
    _request.reset();
    _running = false;
    AppDialog::done(result);
}

std::optional<StructureAiProposal> showStructureAiDialog(QWidget* context, const QList<QPointF>& trajectory)
{
    StructureAiDialog dialog(context, AiConfig::instance(), trajectory);
    dialog.run();
    // The result is copied into the returned optional before the local dialog is destroyed.
    return dialog.result() == QDialog::Accepted ? dialog.proposal() : std::nullopt;
}

std::optional<StructureRefineAiRecord> showStructureRefineAiDialog(QWidget* context,
    const LinkageDocPtr& sketch, const QString& endPointId, const QList<QPointF>& trajectory)
{
    StructureAiDialog dialog(context, AiConfig::instance(), sketch, endPointId, trajectory);
    dialog.run();
    return dialog.result() == QDialog::Accepted ? dialog.refinement() : std::nullopt;
}

} // namespace kvq
