/*
 * Collects a key, a model, an effort, a mode and a process description, sends them to the AI
 * client and loads the returned sequence into the project. Input handlers change plain members and
 * then call _refresh, which derives the changing look of the widgets from those members. Each
 * generation has its own cancel token, which also serves as its identity: progress and results
 * that carry another token are dropped. Cancelling only signals the token, and the busy state ends
 * when the outcome reaches _finish. Closing the dialog by any result stops the timer and cancels a
 * running request first.
 */
#include "modules/sequence/ui/ai_generate_dialog.h"

#include "ai/ai_config.h"
#include "ai/http_transport.h"
#include "modules/sequence/ai/ai_client.h"
#include "modules/sequence/ui/sequence_dialogs.h"
#include "state/app_controller.h"
#include "theme/qt_theme.h"
#include "ui/icons.h"
#include "ui/ui_font.h"
#include "ui/widgets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kvq {

namespace {

// Serves both as the placeholder and as the text the example button puts into the prompt.
const QString exampleText
    = QStringLiteral("一条装配线，循环 2.4 秒。上料后定位夹紧，夹紧完成再伺服下压 0.6 "
                     "秒；下压完成后并行进行超声波焊接与视觉检测；"
                     "检测完成分选下料，最后清洁吹气。共 3 个工位，请给出动作、相位与依赖关系。");

// The id is what gets stored, compared and sent; the label is only shown.
struct Choice {
    QString id;
    QString label;
};

// These ids go to the config and into the request, so changing one changes both. The first entry
// is also the one displayed when the configured model is not listed.
const QList<Choice> modelChoices {
    { QStringLiteral("deepseek-flash"), QStringLiteral("Flash · 快速") },
    { QStringLiteral("deepseek-v4-pro"), QStringLiteral("Pro · 深度推理") },
};
// An effort from the config that matches none of these ids leaves all chips unselected, and is
// still sent until a chip is clicked.
const QList<Choice> effortChoices {
    { QStringLiteral("low"), QStringLiteral("低") },
    { QStringLiteral("high"), QStringLiteral("高") },
    { QStringLiteral("max"), QStringLiteral("最高") },
};
// The id "modify" is compared literally in _refresh and _generate, so it has to change in all
// three places. Any other mode is handled as a new project.
const QList<Choice> modeChoices {
    { QStringLiteral("new"), QStringLiteral("新建工程") },
    { QStringLiteral("modify"), QStringLiteral("修改当前工程") },
};

QPushButton* chip(const QString& text, std::function<void()> onClick)
{
    auto* b = new QPushButton(text);
    b->setObjectName(QStringLiteral("aiChip"));
    b->setCursor(Qt::PointingHandCursor);
    // Inside a dialog, push buttons are auto-default and could be triggered by Enter; a chip must
    // react only when it is pressed itself.
    b->setAutoDefault(false);
    QObject::connect(b, &QPushButton::clicked, b, [onClick = std::move(onClick)] { onClick(); });
    return b;
}

// Applies the look only when the selection has changed, since _refresh passes here every second
// and on each progress report. The "selected" property holds the last applied state; it is invalid
// on a new chip, so the first call styles the chip even if it is not selected.
void styleChip(QPushButton* b, bool selected)
{
    if (b->property("selected").isValid() && b->property("selected").toBool() == selected)
        return;
    const Tokens& t = tok();
    b->setProperty("selected", selected);
    b->setFont(uiFont(12, selected ? 700 : 400));
    b->setStyleSheet(QStringLiteral("QPushButton{border:1px solid %1;border-radius:8px;padding:5px 12px;"
                                    "background:%2;color:%3}QPushButton:disabled{color:%4}")
                         .arg(cssColor(selected ? t.accent : t.border),
                             selected ? cssColor(withOpacity(t.accent, 0.14)) : QStringLiteral("transparent"),
                             cssColor(selected ? t.accent : t.text), cssColor(t.textMute)));
}

QLabel* sectionLabel(const QString& text)
{
    return makeLabel(text, 12.5, 600, "sub");
}

} // namespace

// The content must be built before _refresh, which uses the widgets without null checks. Model and
// effort start from the config, while the transport and the host are defaults that setService can
// replace.
AiGenerateDialog::AiGenerateDialog(QWidget* context, AppController& controller, AiConfig& config)
    : AppDialog(context)
    , _controller(controller)
    , _config(config)
    , _transport(&defaultHttpTransport())
    , _host(AiSettings::defaultHost())
    , _model(config.model())
    , _effort(config.effort())
    , _timer(new QTimer(this))
{
    setWindowTitle(QStringLiteral("AI 生成时序图"));
    layout()->setContentsMargins(0, 0, 0, 0);
    body()->addWidget(scaledDialogBox(context, _buildContent(), 880, 620));
    _timer->setInterval(1000);
    connect(_timer, &QTimer::timeout, this, [this] {
        if (_closed)
            return;
        // Seconds are counted in timer ticks, so the count stands still whenever the timer is
        // stopped.
        ++_elapsed;
        _refresh();
    });
    _refresh();
}

// Covers a dialog that is destroyed without passing through done().
AiGenerateDialog::~AiGenerateDialog()
{
    _stopRequest();
}

// Takes effect with the next generation. Only the address of the transport is kept, so it must
// outlive its use here.
void AiGenerateDialog::setService(HttpTransport& transport, const QUrl& host)
{
    _transport = &transport;
    _host = host;
}

// Creates the widgets once and connects them; texts, icons and colours that depend on state are
// left to _refresh. The theme colours used here are read at this moment and stay as they are for
// the dialog's life.
QWidget* AiGenerateDialog::_buildContent()
{
    const Tokens& t = tok();
    auto* frame = new QWidget;
    frame->setObjectName(QStringLiteral("aiDialogContent"));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(24, 18, 24, 18);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new IconTile(QStringLiteral("auto_awesome"), t.accent2, 32, 20, 0.16));
    QLabel* title = makeLabel(QStringLiteral("AI 生成时序图"), 17, 700);
    title->setObjectName(QStringLiteral("dialogTitle"));
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(makeLabel(QStringLiteral("自然语言 → 时序图"), 12, 400, "muted"));
    column->addLayout(header);
    auto* divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:%1;").arg(cssColor(t.border)));
    column->addWidget(divider);

    column->addWidget(sectionLabel(QStringLiteral("DeepSeek API Key")));
    auto* keyRow = new QHBoxLayout;
    keyRow->setSpacing(6);
    _key = new QLineEdit(_config.apiKey());
    _key->setObjectName(QStringLiteral("aiKeyField"));
    _key->setAccessibleName(QStringLiteral("DeepSeek API Key"));
    _key->setPlaceholderText(QStringLiteral("sk-…"));
    _key->setStyleSheet(QStringLiteral("QLineEdit{lineedit-password-character:8226;}"));
    _key->addAction(materialIcon(QStringLiteral("key"), qcolor(t.textDim), 16), QLineEdit::LeadingPosition);
    keyRow->addWidget(_key, 1);
    _eye = new QToolButton;
    _eye->setObjectName(QStringLiteral("aiKeyEye"));
    _eye->setAutoRaise(true);
    _eye->setCursor(Qt::PointingHandCursor);
    connect(_eye, &QToolButton::clicked, this, [this] {
        _obscure = !_obscure;
        _refresh();
    });
    keyRow->addWidget(_eye);
    column->addLayout(keyRow);

    auto* halves = new QHBoxLayout;
    halves->setSpacing(20);
    auto* left = new QVBoxLayout;
    left->addWidget(sectionLabel(QStringLiteral("模型")));
    _models = new QComboBox;
    _models->setObjectName(QStringLiteral("aiModel"));
    for (const Choice& m : modelChoices)
        _models->addItem(m.label, m.id);
    // activated comes only from the user, so the setCurrentIndex call in _refresh does not lead
    // back into this handler.
    connect(_models, &QComboBox::activated, this, [this](int index) {
        _model = _models->itemData(index).toString();
        _refresh();
    });
    left->addWidget(_models);
    halves->addLayout(left, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(sectionLabel(QStringLiteral("推理强度")));
    auto* efforts = new QHBoxLayout;
    efforts->setSpacing(6);
    for (const Choice& e : effortChoices) {
        // The id is copied into the handler and also stored as the "choice" property, which is how
        // _refresh finds the chip to highlight.
        QPushButton* b = chip(e.label, [this, id = e.id] {
            _effort = id;
            _refresh();
        });
        b->setProperty("choice", e.id);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        _effortChips.append(b);
        efforts->addWidget(b, 1);
    }
    right->addLayout(efforts);
    halves->addLayout(right, 1);
    column->addLayout(halves);

    column->addWidget(sectionLabel(QStringLiteral("生成方式")));
    auto* modes = new QHBoxLayout;
    modes->setSpacing(6);
    for (const Choice& m : modeChoices) {
        // Works like the effort chips, but _refresh disables these while a generation runs.
        QPushButton* b = chip(m.label, [this, id = m.id] {
            _mode = id;
            _refresh();
        });
        b->setProperty("choice", m.id);
        _modeChips.append(b);
        modes->addWidget(b);
    }
    modes->addSpacing(8);
    _modeNote = makeLabel(QString(), 11.5, 400, "muted");
    _modeNote->setObjectName(QStringLiteral("aiModeNote"));
    modes->addWidget(_modeNote, 1);
    column->addLayout(modes);

    auto* promptHead = new QHBoxLayout;
    promptHead->addWidget(sectionLabel(QStringLiteral("用自然语言描述工艺流程")));
    promptHead->addStretch(1);
    _example = new QPushButton(QStringLiteral("编辑示例"));
    _example->setObjectName(QStringLiteral("aiExample"));
    QIcon noteIcon;
    // Separate pixmaps give the icon the same muted colour as the button text while it is
    // disabled.
    noteIcon.addPixmap(materialPixmap(QStringLiteral("edit_note"), qcolor(t.accent), 16), QIcon::Normal);
    noteIcon.addPixmap(materialPixmap(QStringLiteral("edit_note"), qcolor(t.textMute), 16), QIcon::Disabled);
    _example->setIcon(noteIcon);
    _example->setAutoDefault(false);
    setRole(_example, "text");
    _example->setStyleSheet(QStringLiteral("QPushButton:disabled{color:%1;}").arg(cssColor(t.textMute)));
    // Replaces whatever is in the prompt, and setPlainText also clears the undo history. The
    // handler may name _prompt before it is created below, because it runs only on a click.
    connect(_example, &QPushButton::clicked, this, [this] { _prompt->setPlainText(exampleText); });
    promptHead->addWidget(_example);
    column->addLayout(promptHead);
    _prompt = new QPlainTextEdit;
    _prompt->setObjectName(QStringLiteral("aiPrompt"));
    _prompt->setPlaceholderText(QStringLiteral("例如：") + exampleText);
    column->addWidget(_prompt, 1);

    _errorBox = new QLabel;
    _errorBox->setObjectName(QStringLiteral("aiError"));
    _errorBox->setWordWrap(true);
    // The label would otherwise guess the format and could render an error message containing tags
    // as rich text.
    _errorBox->setTextFormat(Qt::PlainText);
    _errorBox->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _errorBox->setFont(uiFont(12));
    column->addWidget(_errorBox);
    column->addWidget(_buildBusyBox());

    auto* footer = new QHBoxLayout;
    footer->setSpacing(8);
    QLabel* note = makeLabel(
        QStringLiteral("API Key 与模型保存在 软件设置 → AI 模型，所有模块共用。"), 11, 400, "muted");
    footer->addWidget(note, 1);
    auto* cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setAutoDefault(false);
    setRole(cancel, "text");
    // Cancels a running request and closes the dialog, whereas the main button cancels and leaves
    // it open.
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (_busy)
            _cancel();
        reject();
    });
    footer->addWidget(cancel);
    _main = new QPushButton;
    _main->setObjectName(QStringLiteral("aiMainButton"));
    _main->setAutoDefault(false);
    _main->setCursor(Qt::PointingHandCursor);
    _main->setFont(uiFont(12.5, 600));
    // One button for both actions: _busy decides at the click, in step with the caption set by
    // _refresh.
    connect(_main, &QPushButton::clicked, this, [this] {
        if (_busy)
            _cancel();
        else
            _generate();
    });
    footer->addWidget(_main);
    column->addLayout(footer);
    return frame;
}

// Built once and shown or hidden by _refresh; the two empty labels get their texts there.
QWidget* AiGenerateDialog::_buildBusyBox()
{
    const Tokens& t = tok();
    _busyBox = new QFrame;
    _busyBox->setObjectName(QStringLiteral("aiBusy"));
    _busyBox->setStyleSheet(
        QStringLiteral("#aiBusy{background:%1;border:1px solid %2;border-radius:8px;}")
            .arg(cssColor(withOpacity(t.accent2, 0.08)), cssColor(withOpacity(t.accent2, 0.4))));
    auto* column = new QVBoxLayout(_busyBox);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(6);
    auto* line = new QHBoxLayout;
    auto* spinner = new QLabel;
    spinner->setPixmap(materialPixmap(QStringLiteral("autorenew"), qcolor(t.accent2), 16));
    line->addWidget(spinner);
    _progressText = makeLabel(QString(), 12, 600);
    _progressText->setObjectName(QStringLiteral("aiProgress"));
    line->addWidget(_progressText, 1);
    _counterText = makeLabel(QString(), 11.5, 400, "muted");
    _counterText->setObjectName(QStringLiteral("aiCounter"));
    line->addWidget(_counterText);
    column->addLayout(line);
    auto* bar = new QProgressBar;
    // An equal minimum and maximum of 0 makes the bar run without a percentage, since the length
    // of an answer is not known in advance.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(4);
    bar->setStyleSheet(QStringLiteral("QProgressBar{border:none;background:%1;border-radius:2px;}"
                                      "QProgressBar::chunk{background:%2;border-radius:2px;}")
                           .arg(cssColor(withOpacity(t.accent2, 0.15)), cssColor(t.accent2)));
    column->addWidget(bar);
    return _busyBox;
}

// Brings the widgets in line with the members and changes no member itself, so it can be called
// after any change and any number of times. It does not touch the prompt or the text of the key
// field, so typing goes on undisturbed while the timer ticks.
void AiGenerateDialog::_refresh()
{
    const Tokens& t = tok();
    _key->setEchoMode(_obscure ? QLineEdit::Password : QLineEdit::Normal);
    _eye->setIcon(materialIcon(
        _obscure ? QStringLiteral("visibility") : QStringLiteral("visibility_off"), qcolor(t.textDim), 18));
    _eye->setToolTip(_obscure ? QStringLiteral("显示") : QStringLiteral("隐藏"));
    // findData gives -1 for an unlisted model; the box then shows the first entry, but _model
    // keeps its value until the user picks one.
    _models->setCurrentIndex(std::max(0, _models->findData(_model)));
    for (QPushButton* b : _effortChips)
        styleChip(b, b->property("choice").toString() == _effort);
    for (QPushButton* b : _modeChips) {
        styleChip(b, b->property("choice").toString() == _mode);
        // Only the mode and the example are locked during a run. Model and effort can still be
        // changed, but count for the next generation, as the running one has its own copy of the
        // settings.
        b->setEnabled(!_busy);
    }
    _example->setEnabled(!_busy);
    _modeNote->setText(_mode == QLatin1String("modify")
            ? QStringLiteral("在现有工程上增删改，未涉及部分保持不变")
            : QStringLiteral("重新生成整张时序图（替换当前工程）"));

    _errorBox->setVisible(_error.has_value());
    if (_error) {
        _errorBox->setText(*_error);
        // A cancellation arrives as an error with exactly this text and is shown in muted colours
        // instead of the danger colours. The wording has to match the one in the outcome.
        const bool neutral = *_error == QStringLiteral("已取消");
        _errorBox->setStyleSheet(neutral
                ? QStringLiteral("#aiError{color:%1;background:%2;border:1px solid %3;border-radius:8px;"
                                 "padding:8px 12px;}")
                      .arg(cssColor(t.textMute), cssColor(t.surface), cssColor(t.border))
                : QStringLiteral("#aiError{color:%1;background:%2;border:1px solid %1;border-radius:8px;"
                                 "padding:8px 12px;}")
                      .arg(cssColor(t.danger), cssColor(withOpacity(t.danger, 0.10))));
    }

    _busyBox->setVisible(_busy);
    const QString seconds = QString::number(_elapsed);
    // _attempt counts from 0: the first try shows only the elapsed time, and a value of 1 is shown
    // as the 2nd attempt.
    _progressText->setText(_attempt <= 0
            ? QString(QStringLiteral("生成中… 已用时 ") + seconds + QStringLiteral(" 秒"))
            : QStringLiteral("格式有误，正在自动修复（第 ") + QString::number(_attempt + 1)
                + QStringLiteral(" 次尝试）· 已用时 ") + seconds + QStringLiteral(" 秒"));
    // Until the first characters of reasoning or output are reported, a waiting text stands in
    // place of the counters.
    _counterText->setText(_thinkChars > 0 || _outChars > 0
            ? QString(QStringLiteral("思考 ") + QString::number(_thinkChars) + QStringLiteral(" 字 · 输出 ")
                + QString::number(_outChars) + QStringLiteral(" 字"))
            : QStringLiteral("等待模型响应…"));

    const Argb fill = _busy ? t.danger : t.accent2;
    // The light danger colour of the dark theme needs dark text.
    const QColor ink = _busy && t.brightness == Brightness::dark ? qcolor(t.bg) : QColor(Qt::white);
    _main->setText(_busy ? QStringLiteral("取消生成") : QStringLiteral("生成"));
    _main->setIcon(materialIcon(_busy ? QStringLiteral("stop") : QStringLiteral("auto_awesome"), ink, 16));
    _main->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%3;border:none;border-radius:8px;"
                                        "padding:7px 18px;}QPushButton:hover{background:%2;}")
                             .arg(cssColor(fill), cssColor(withOpacity(fill, 0.85)), cssColor(ink)));
}

// Starts one generation at a time. The state is reset and shown before the request begins, so the
// dialog already looks busy when the first callback comes.
void AiGenerateDialog::_generate()
{
    if (_busy)
        return;
    // A key made only of whitespace counts as missing: the hint is shown and the dialog stays
    // idle.
    if (_key->text().trimmed().isEmpty()) {
        showAiConfigHint(this);
        return;
    }
    // A new token for each run lets the callbacks tell their own generation from an earlier one.
    auto token = std::make_shared<AiCancelToken>();
    _busy = true;
    _error.reset();
    _elapsed = _thinkChars = _outChars = _attempt = 0;
    _token = token;
    _timer->start();
    _refresh();

    // Saved before the outcome is known, so the choices are kept even if the generation fails. The
    // key is then read back from the config.
    _config.save(_key->text(), _model, _effort);
    AiSettings settings;
    settings.apiKey = _config.apiKey();
    settings.model = _model;
    settings.reasoningEffort = _effort;
    settings.host = _host;
    // Stays empty for a new project; for a modification it holds a copy of the project as it is at
    // this moment.
    std::optional<Project> base;
    if (_mode == QLatin1String("modify"))
        base = _controller.project();

    // The callbacks may outlive the dialog, so they hold a guarded pointer that turns null with
    // it. They also share ownership of the token, which keeps the comparison valid.
    QPointer<AiGenerateDialog> self(this);
    AiClient::generate(
        *_transport, base, token,
        [self, token](const AiProgress& p) {
            // The null test has to come first, as the other two read members of the dialog.
            if (!self || self->_closed || self->_token != token)
                return;
            self->_thinkChars = p.reasoningChars;
            self->_outChars = p.contentChars;
            self->_attempt = p.attempt;
            self->_refresh();
        },
        _prompt->toPlainText(), settings, this,
        [self, token](const AiOutcome& outcome) {
            if (self)
                self->_finish(token, outcome);
        });
}

// The single end of a generation, whether it succeeded, failed or was cancelled.
void AiGenerateDialog::_finish(const std::shared_ptr<AiCancelToken>& token, const AiOutcome& outcome)
{
    // A generation that was cancelled and then replaced by a new one ends quietly.
    if (token != _token)
        return;
    // The run is closed off before anything else happens: accept() below leads to _stopRequest,
    // which then finds no token to cancel.
    _timer->stop();
    _busy = false;
    _token.reset();
    if (_closed)
        return; // closed while the request ran: the answer is not wanted any more
    // Works on a copy, because the outcome is const and its project still has to be completed.
    if (outcome.result) {
        Project project = outcome.result->project;
        // The answer brings the sequence alone, new or modified: the other modules' documents stay.
        const Project& current = _controller.project();
        // current refers to the controller's own project, so these parts must be copied before
        // loadProject replaces it.
        project.arch = current.arch;
        project.linkage = current.linkage;
        project.structure = current.structure;
        project.elec = current.elec;
        _controller.loadProject(project, std::nullopt, true);
        QString status = QStringLiteral("AI 已生成时序图（") + QString::number(project.actions.size())
            + QStringLiteral(" 个动作）");
        if (!outcome.result->notes.isEmpty())
            status += QStringLiteral("（") + outcome.result->notes.join(QStringLiteral("、"))
                + QStringLiteral("）");
        _controller.setStatus(status);
        accept();
        return;
    }
    // The dialog stays open with the prompt intact, so the user can correct it and generate again.
    _error = outcome.error;
    _refresh();
}

// Leaves _busy and the timer alone; both are reset in _finish when the outcome arrives with this
// token.
void AiGenerateDialog::_cancel()
{
    if (_token)
        _token->cancel();
}

// Can run twice, from done() and again from the destructor; the cancelled() test keeps the second
// pass from cancelling again. _closed is set first, so an outcome delivered during cancel() is
// already ignored by _finish.
void AiGenerateDialog::_stopRequest()
{
    _closed = true;
    _timer->stop();
    if (_token && !_token->cancelled())
        _token->cancel();
}

// accept() and reject() both end here, so every such way of closing stops the request before the
// base class finishes the dialog.
void AiGenerateDialog::done(int result)
{
    _stopRequest();
    AppDialog::done(result);
}

// The dialog works on the shared config instance, so the model and effort saved by one run are the
// preset of the next opening.
void openAiGenerateDialog(QWidget* context, AppController& controller)
{
    AiGenerateDialog dialog(context, controller, AiConfig::instance());
    dialog.run();
}

} // namespace kvq
