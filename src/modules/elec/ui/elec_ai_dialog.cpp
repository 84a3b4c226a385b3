/*
 * Sends the page context and optional extra requirements to the AI client and keeps the proposal
 * that comes back. _run() starts the request; its callback either stores the proposal and accepts
 * the dialog or passes the failure text to _fail(). The widgets follow _busy, _error and the
 * configuration through _refresh(), so code that changes this state while the dialog stays open
 * has to call it afterwards. showElecAiDialog() wraps the whole course for callers and returns the
 * proposal only after acceptance.
 */
#include "modules/elec/ui/elec_ai_dialog.h"

#include "ai/ai_config.h"
#include "ai/chat_call.h"
#include "ai/http_transport.h"
#include "modules/elec/ui/elec_exports.h"
#include "modules/elec/ui/elec_pages.h"
#include "render/paint_kit.h"
#include "theme/qt_theme.h"
#include "ui/form_parts.h"
#include "ui/icons.h"
#include "ui/ui_font.h"
#include "ui/widgets.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace kvq {

namespace {

constexpr int contentWidth = 520;
// Used both for the scroll area and for the minimum height set in _refresh(), so that the form
// never asks for more than it may take.
constexpr int maxFormHeight = 560;

// The collected context over at most three lines, the last one cut with "…".
QString contextLine(const QString& pageContext)
{
    const QString trimmed = pageContext.trimmed();
    // A context of blanks and line breaks only counts as empty.
    if (trimmed.isEmpty())
        return QStringLiteral("当前上下文为空：请先在设备信息 / 机构功能页录入内容。");
    // Line breaks become blanks so that the three lines are filled with text instead of being used
    // up by short source lines.
    const QString text = QStringLiteral("已采集页面上下文：") + QString(trimmed).replace(u'\n', u' ');
    return wrapText(text, TextStyle { 11, 400 }, nullptr, contentWidth - 8, 3).lines.join(u'\n');
}

} // namespace

// The page context is copied, but config and clock are held by reference and must outlive the
// dialog.
ElecAiDialog::ElecAiDialog(QWidget* context, const QString& pageContext, AiConfig& config, const Clock& clock)
    : AppDialog(context, Dismiss::escapeOnly)
    , _pageContext(pageContext)
    , _config(config)
    , _clock(clock)
    , _transport(&defaultHttpTransport())
    , _host(QString::fromLatin1(ElecAiClient::defaultHost))
{
    setTitle(QStringLiteral("AI 电气架构推理"));
    setWindowTitle(QStringLiteral("AI 电气架构推理"));

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    QLabel* explanation = formNote(
        QStringLiteral("把页面上的全部设计原则、设备清单、机构 / 功能关系与现有电柜归属一起发送给 "
                       "AI，输出分区、电柜总清单、IO、"
                       "拓扑与规则；AI 必须遵循现有基准，不得另设品牌 / 网络 / 总线 / 隔离规则。"));
    explanation->setWordWrap(true);
    column->addWidget(explanation);

    _configBox = new QLabel;
    _configBox->setObjectName(QStringLiteral("elecAiConfig"));
    _configBox->setWordWrap(true);
    _configBox->setFont(uiFont(11));
    column->addWidget(_configBox);

    QLabel* contextLabel = makeLabel(contextLine(pageContext), 11, 400, "muted");
    contextLabel->setObjectName(QStringLiteral("elecAiContext"));
    // The context is free text from the page; as plain text, characters such as "<" show as they
    // are instead of being read as markup.
    contextLabel->setTextFormat(Qt::PlainText);
    column->addWidget(contextLabel);

    column->addWidget(makeLabel(QStringLiteral("额外要求（可选）"), 12, 700));
    _requirements = new QPlainTextEdit;
    _requirements->setObjectName(QStringLiteral("elecAiRequirements"));
    _requirements->setPlaceholderText(
        QStringLiteral("例如：1Q101 一般区，辅助吸吊机 4kW、皮带 0.37kW 变频；柜号 1Q101DQQD1，碳钢，MCCB "
                       "40A/3P，由 1Q601 出线"));
    // The field is between two and four text lines high: a line spacing of 15 pixels gives 46 to
    // 76.
    const int line = _requirements->fontMetrics().lineSpacing();
    _requirements->setMinimumHeight(line * 2 + 16);
    _requirements->setMaximumHeight(line * 4 + 16);
    column->addWidget(_requirements);

    _errorBox = new QLabel;
    _errorBox->setObjectName(QStringLiteral("elecAiError"));
    _errorBox->setWordWrap(true);
    _errorBox->setTextFormat(Qt::PlainText);
    _errorBox->setFont(uiFont(11));
    column->addWidget(_errorBox);
    column->addStretch(1);
    // Kept because _refresh() measures this widget, not the scroll area around it, to find the
    // height the form wants.
    _content = content;
    _form = scrolledForm(content, contentWidth, maxFormHeight);
    body()->addWidget(_form);

    _cancel = addButton(QStringLiteral("取消"), ButtonKind::text, [this] { reject(); });
    _start = addButton(QStringLiteral("开始推理"), ButtonKind::filled, [this] { _run(); });
    _start->setObjectName(QStringLiteral("elecAiStart"));
    // Has to come last, since it touches the labels, the form and both buttons made above.
    _refresh();
}

ElecAiDialog::~ElecAiDialog() = default;

// Both values are read when _run() starts, so a call here affects the next request, not a running
// one. Only the address of the transport is kept: it must outlive its use.
void ElecAiDialog::setService(HttpTransport& transport, const QUrl& host)
{
    _transport = &transport;
    _host = host;
}

void ElecAiDialog::_run()
{
    // _run() is public and can be called without the button, so it checks for a running request
    // and a missing key itself.
    if (_busy)
        return;
    const QString key = _config.apiKey();
    if (key.isEmpty()) {
        _error = QStringLiteral("未配置 DeepSeek API Key：请到 软件设置 → AI 模型 填写。");
        _refresh();
        return;
    }
    _busy = true;
    _error.reset();
    _refresh();
    const ElecAiClient client(*_transport, _clock, _host);
    // The request belongs to the dialog: closing it destroys the request, and nothing is reported.
    _request = client.infer(key, _pageContext, _config.effort(), _requirements->toPlainText(),
        _config.model(), [this](std::optional<ElecProposal> proposal, std::exception_ptr failure) {
            _request.reset();
            if (proposal) {
                // Stored before accept(), because the caller reads it once the dialog has ended.
                // _busy is still set here, which blocks reject() but not accept().
                _proposal = std::move(proposal);
                accept();
                return;
            }
            _fail(chatFailureText(failure));
        });
}

// Clearing _busy makes cancelling and another attempt possible again; the message stays until the
// next run resets it.
void ElecAiDialog::_fail(const QString& message)
{
    _busy = false;
    _error = message;
    _refresh();
}

void ElecAiDialog::_refresh()
{
    const Tokens& t = tok();
    const bool configured = _config.configured();
    const Argb tone = configured ? t.ok : t.warn;
    _configBox->setText(configured
            ? QStringLiteral("使用全局配置：") + _config.summary()
            : QStringLiteral("未配置 DeepSeek API Key，AI 推理不可用；可先用模板或「从机构仿真导入」。"));
    // One tone colours the whole box: full for the text, 0.12 for the background and 0.5 for the
    // border.
    _configBox->setStyleSheet(QStringLiteral(
        "#elecAiConfig{color:%1;background:%2;border:1px solid %3;border-radius:8px;padding:8px 10px;}")
                                  .arg(cssColor(tone), cssColor(tone, 0.12), cssColor(tone, 0.5)));
    _errorBox->setText(_error.value_or(QString()));
    _errorBox->setVisible(_error.has_value());
    _errorBox->setStyleSheet(QStringLiteral("#elecAiError{color:%1;}").arg(cssColor(t.danger)));
    _cancel->setEnabled(!_busy);
    _start->setText(_busy ? QStringLiteral("推理中…") : QStringLiteral("开始推理"));
    _start->setIcon(materialIcon(
        _busy ? QStringLiteral("hourglass_top") : QStringLiteral("auto_awesome"), qcolor(t.onAccent), 16));
    _start->setEnabled(!_busy && configured);
    // Read-only rather than disabled, so the text can still be selected and copied during a
    // request.
    _requirements->setReadOnly(_busy);
    // The error line comes and goes: the form grows with it up to its limit.
    _form->setMinimumHeight(std::min(_content->sizeHint().height() + 8, maxFormHeight));
    // Comes after the new minimum height, so that the dialog is sized with it.
    adjustSize();
}

void ElecAiDialog::reject()
{
    // A running request ends only with its answer or the client's failure.
    if (!_busy)
        AppDialog::reject();
}

void ElecAiDialog::done(int result)
{
    // A late answer of a closed dialog is never applied.
    _request.reset();
    // After a successful answer _request is already empty, and the reset above does nothing.
    AppDialog::done(result);
}

std::optional<ElecProposal> showElecAiDialog(QWidget* context, const QString& pageContext)
{
    ElecAiDialog dialog(context, pageContext, AiConfig::instance(), elecUiClock());
    dialog.run();
    // The result is copied out before the local dialog is destroyed.
    return dialog.result() == QDialog::Accepted ? dialog.proposal() : std::nullopt;
}

} // namespace kvq
