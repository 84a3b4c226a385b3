/*
 * Turns a motion description in plain words into a LinkageMotionSpec, through an AI request or a
 * parser that runs on the spot. Both ways put the result in _proposal and accept the dialog, and
 * showLinkageMotionAiDialog then hands it to its caller. A failed request or an empty local prompt
 * leaves the dialog open with a message instead. _busy and _error hold the state in between, and
 * _refresh has to run after they change for the widgets to follow.
 */
#include "modules/linkage/ui/motor_ai_dialog.h"

#include "ai/ai_config.h"
#include "ai/http_transport.h"
#include "modules/linkage/ai/linkage_ai_client.h"
#include "modules/linkage/ui/linkage_dialogs.h"
#include "theme/qt_theme.h"
#include "ui/dialogs/ai_config_hint.h"
#include "ui/flow_layout.h"
#include "ui/form_parts.h"
#include "ui/icons.h"
#include "ui/ui_font.h"
#include "ui/widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kvq {

namespace {

// Real text rather than a placeholder, so either generator can run on it before the user types
// anything.
const QString samplePrompt = QStringLiteral("直线往复：行程 40 mm，周期 2 秒，正弦运动");

} // namespace

MotionAiDialog::MotionAiDialog(QWidget* context, LinkMotorKind kind, AiConfig& config)
    : AppDialog(context)
    , _kind(kind)
    , _config(config)
    , _transport(&defaultHttpTransport())
    , _host(QString::fromLatin1(LinkageAiClient::defaultHost))
{
    const Tokens& t = tok();
    const bool linear = kind == LinkMotorKind::linear;
    auto* titleRow = new QHBoxLayout;
    auto* sparkle = new QLabel;
    sparkle->setPixmap(materialPixmap(QStringLiteral("auto_awesome"), qcolor(t.accent), 18));
    titleRow->addWidget(sparkle);
    titleRow->addWidget(makeLabel(
        linear ? QStringLiteral("AI 生成直线往复运动") : QStringLiteral("AI 生成旋转往复运动"), 16, 700));
    titleRow->addStretch(1);
    body()->addLayout(titleRow);
    setWindowTitle(linear ? QStringLiteral("AI 生成直线往复运动") : QStringLiteral("AI 生成旋转往复运动"));

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(
        formNote(linear ? QStringLiteral("描述行程、周期、曲线形状和方向，AI 会生成直线往复驱动。")
                        : QStringLiteral("描述摆角、周期、曲线形状和初相位，AI 会生成旋转往复驱动。"),
            11.5));
    _configBox = new QLabel;
    _configBox->setObjectName(QStringLiteral("motionAiConfig"));
    _configBox->setWordWrap(true);
    _configBox->setFont(uiFont(11));
    column->addWidget(_configBox);

    column->addWidget(makeLabel(QStringLiteral("自然语言运动描述"), 12, 500, "dim"));
    _prompt = new QPlainTextEdit(samplePrompt);
    _prompt->setObjectName(QStringLiteral("motionAiPrompt"));
    _prompt->setPlaceholderText(linear
            ? QStringLiteral("例如：滑块行程 60 mm，周期 1.5 秒，梯形往复，两端停 0.2 秒")
            : QStringLiteral("例如：曲柄摆角 90°，周期 2 秒，正弦往复，初相位 0°"));
    // Between three and five text lines plus 16 pixels, whatever the font: a line spacing of 20
    // gives 76 to 116.
    const int line = _prompt->fontMetrics().lineSpacing();
    _prompt->setMinimumHeight(line * 3 + 16);
    _prompt->setMaximumHeight(line * 5 + 16);
    column->addWidget(_prompt);

    auto* examples = new QWidget;
    auto* exampleRow = new WrapLayout(examples, 6);
    for (const QString& example :
        { QStringLiteral("正弦往复，周期 2 秒"), QStringLiteral("三角往复，行程 50 mm"),
            QStringLiteral("梯形往复，周期 1.5 秒"), QStringLiteral("摆角 120°，周期 3 秒") }) {
        // The text is captured by value because the list it comes from is gone once the loop ends,
        // long before a click.
        exampleRow->addWidget(formChip(example, [this, example] { _prompt->setPlainText(example); }));
    }
    column->addWidget(examples);

    _busyRow = new QWidget;
    auto* busyLine = new QHBoxLayout(_busyRow);
    busyLine->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new QProgressBar;
    // An empty range puts QProgressBar in its indeterminate state, as a request reports no
    // progress.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(48, 4);
    busyLine->addWidget(spinner);
    busyLine->addWidget(makeLabel(QStringLiteral("AI 正在生成运动曲线…"), 11.5, 400, "sub"), 1);
    column->addWidget(_busyRow);

    _errorBox = new QLabel;
    _errorBox->setObjectName(QStringLiteral("motionAiError"));
    _errorBox->setWordWrap(true);
    // Messages may come from an exception, so markup characters in them are shown literally.
    _errorBox->setTextFormat(Qt::PlainText);
    _errorBox->setFont(uiFont(11));
    _errorBox->setContentsMargins(10, 8, 10, 8);
    _errorBox->setStyleSheet(QStringLiteral("#motionAiError{background:%1;color:%2;border-radius:8px;}")
                                 .arg(cssColor(t.danger, 0.5 * 0.35), cssColor(t.text)));
    column->addWidget(_errorBox);
    column->addStretch(1);
    body()->addWidget(scrolledForm(content, 480, 560));

    // The buttons are collected so that _refresh can switch them together; Cancel is among them
    // and is disabled during a request too.
    _actions.append(addButton(QStringLiteral("取消"), ButtonKind::text, [this] { reject(); }));
    _actions.append(addButton(QStringLiteral("本地解析"), ButtonKind::outlined, [this] { _local(); }));
    QPushButton* ai = addButton(QStringLiteral("AI 生成"), ButtonKind::filled, [this] { _ai(); });
    ai->setIcon(materialIcon(QStringLiteral("auto_awesome"), qcolor(t.onAccent), 16));
    _actions.append(ai);
    // Hides the busy row and the error box, which have nothing to show yet.
    _refresh();
}

MotionAiDialog::~MotionAiDialog() = default;

// Takes effect at the next AI request, since each one builds its client from these values. Only
// the transport's address is kept, so the transport must outlive its use here.
void MotionAiDialog::setService(HttpTransport& transport, const QUrl& host)
{
    _transport = &transport;
    _host = host;
}

void MotionAiDialog::_ai()
{
    if (_busy)
        return;
    const QString key = _config.apiKey();
    // Without a key no request starts and _busy stays false, so local parsing remains available.
    if (key.isEmpty()) {
        showAiConfigHint(parentWidget() ? parentWidget() : this);
        _error = QStringLiteral(
            "未配置 DeepSeek API Key：请到 软件设置 → AI 模型 填写。也可以先用「本地解析」生成运动曲线。");
        _refresh();
        return;
    }
    _busy = true;
    _error.reset();
    _refresh();
    // The client lasts only for this call, while the pending request lives on in _request.
    const LinkageAiClient client(*_transport, _host);
    // The request belongs to the dialog: closing it destroys the request, and nothing is reported.
    _request = client.generateMotion(key, _config.effort(), _kind, _config.model(), _prompt->toPlainText(),
        [this](std::optional<LinkageMotionSpec> motionSpec, std::exception_ptr failure) {
            _request.reset();
            // A result wins over a failure. Accepting ends in done(), which clears _busy, so no
            // refresh is needed here.
            if (motionSpec) {
                _proposal = std::move(motionSpec);
                accept();
                return;
            }
            // Rethrowing sorts the failure by type. LinkageAiException must be caught before the
            // general handler to show its own message; having neither result nor failure is
            // reported as an error as well.
            try {
                if (failure)
                    std::rethrow_exception(failure);
                _fail(QStringLiteral("未返回结果"));
            } catch (const LinkageAiException& e) {
                _fail(e.message());
            } catch (const std::exception& e) {
                _fail(QString::fromUtf8(e.what()));
            }
        });
}

// Ends the busy state but keeps the prompt, so the user can edit it and try again.
void MotionAiDialog::_fail(const QString& message)
{
    _busy = false;
    _error = message;
    _refresh();
}

void MotionAiDialog::_local()
{
    if (_busy)
        return;
    // Trimming makes a prompt of nothing but spaces count as empty.
    const QString prompt = _prompt->toPlainText().trimmed();
    if (prompt.isEmpty()) {
        _error = QStringLiteral("请输入运动描述");
        _refresh();
        return;
    }
    _proposal = LinkageMotionSpec::fromPrompt(prompt, _kind);
    accept();
}

// Sets the state-dependent widgets afresh from _config, _busy and _error, so it can be called
// repeatedly and in any state.
void MotionAiDialog::_refresh()
{
    const Tokens& t = tok();
    if (_config.configured()) {
        _configBox->setText(QStringLiteral("AI 配置：") + _config.summary()
            + QStringLiteral("（在 软件设置 → AI 模型 修改）"));
        _configBox->setStyleSheet(
            QStringLiteral("#motionAiConfig{color:%1;background:%2;border-radius:8px;padding:8px 10px;}")
                .arg(cssColor(t.textSub), cssColor(t.surfaceAlt)));
    } else {
        _configBox->setText(QStringLiteral("未配置 DeepSeek API；AI 生成不可用，可先用「本地解析」。"));
        _configBox->setStyleSheet(QStringLiteral(
            "#motionAiConfig{color:%1;background:%2;border:1px solid %3;border-radius:8px;padding:8px 10px;}")
                                      .arg(cssColor(t.warn), cssColor(t.warn, 0.12), cssColor(t.warn, 0.5)));
    }
    _busyRow->setVisible(_busy);
    _errorBox->setText(_error.value_or(QString()));
    _errorBox->setVisible(_error.has_value());
    // Depends on _busy alone: without a configuration the AI button stays enabled, and _ai
    // explains what is missing.
    for (QPushButton* action : _actions)
        action->setEnabled(!_busy);
    // Read-only rather than disabled, so the text can still be selected and copied.
    _prompt->setReadOnly(_busy);
}

// Accepting and rejecting both end here. _proposal is left alone because it is read after the
// dialog closes.
void MotionAiDialog::done(int result)
{
    // A late answer of a closed dialog is never applied.
    _request.reset();
    _busy = false;
    AppDialog::done(result);
}

// Gives nullopt when the dialog was cancelled, so the caller can leave the motor as it is.
std::optional<LinkageMotionSpec> showLinkageMotionAiDialog(QWidget* context, LinkMotorKind kind)
{
    MotionAiDialog dialog(context, kind, AiConfig::instance());
    dialog.run();
    return dialog.result() == QDialog::Accepted ? dialog.proposal() : std::nullopt;
}

} // namespace kvq
