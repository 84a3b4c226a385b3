#include "ui/settings_dialog.h"

#include "ai/ai_config.h"
#include "state/app_controller.h"
#include "theme/qt_theme.h"
#include "ui/controller_bridge.h"
#include "ui/icons.h"
#include "ui/ui_font.h"
#include "ui/ui_prefs.h"
#include "ui/widgets.h"
#include "update/update_dialog.h"
#include "update/update_service.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace kvq {

namespace {

QPushButton* chip(const QString& text, bool selected, std::function<void()> onTap)
{
    const Tokens& t = tok();
    auto* b = new QPushButton(text);
    b->setObjectName(QStringLiteral("chip"));
    b->setProperty("selected", selected);
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoDefault(false);
    b->setFont(uiFont(12, selected ? 700 : 400));
    b->setStyleSheet(
        QStringLiteral(
            "QPushButton{border:1px solid %1;border-radius:12px;padding:3px 10px;background:%2;color:%3}")
            .arg(cssColor(selected ? t.accent : t.border),
                selected ? withOpacity(t.accent, 0.14).name(QColor::HexArgb) : QStringLiteral("transparent"),
                cssColor(selected ? t.accent : t.text)));
    QObject::connect(b, &QPushButton::clicked, b, [onTap = std::move(onTap)] { onTap(); });
    return b;
}

QWidget* row(std::initializer_list<QWidget*> widgets, bool stretchAtEnd = true)
{
    auto* w = new QWidget;
    auto* layout = new QHBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (QWidget* x : widgets)
        layout->addWidget(x);
    if (stretchAtEnd)
        layout->addStretch(1);
    return w;
}

QWidget* switchRow(
    const QString& title, const QString& explanation, bool on, std::function<void(bool)> onSwitch)
{
    auto* w = new QWidget;
    auto* layout = new QHBoxLayout(w);
    layout->setContentsMargins(0, 4, 0, 4);
    auto* texts = new QVBoxLayout;
    texts->addWidget(makeLabel(title, 13, 700));
    texts->addWidget(makeLabel(explanation, 11.5, 400, "muted"));
    layout->addLayout(texts, 1);
    auto* box = new QCheckBox;
    box->setObjectName(QStringLiteral("switch"));
    box->setAccessibleName(title);
    box->setChecked(on);
    QObject::connect(
        box, &QCheckBox::toggled, box, [onSwitch = std::move(onSwitch)](bool v) { onSwitch(v); });
    layout->addWidget(box);
    return w;
}

QWidget* optionCard(
    const QString& title, const QString& description, bool selected, std::function<void()> onTap)
{
    const Tokens& t = tok();
    auto* card = new ClickableFrame;
    card->setObjectName(QStringLiteral("optionCard"));
    card->setAccessibleName(title);
    card->setStyleSheet(QStringLiteral("#optionCard{border:%1px solid %2;border-radius:10px;background:%3}")
                            .arg(selected ? 2 : 1)
                            .arg(cssColor(selected ? t.accent : t.border),
                                selected ? withOpacity(t.accent, 0.10).name(QColor::HexArgb)
                                         : QStringLiteral("transparent")));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->addWidget(makeLabel(title, 13, 700));
    layout->addWidget(makeLabel(description, 11.5, 400, "muted"));
    card->setOnClick(std::move(onTap));
    return card;
}

struct FontChoice {
    const char* name;
    double scale;
};
constexpr FontChoice fontChoices[] = { { "小", 0.9 }, { "标准", 1.0 }, { "大", 1.08 }, { "特大", 1.16 } };

} // namespace

SoftwareSettingsDialog::SoftwareSettingsDialog(QWidget* context, AppController& controller, AiConfig& ai,
    UiPrefs& prefs, SettingsDocumentOps documentOps)
    : AppDialog(context)
    , _controller(controller)
    , _ai(ai)
    , _prefs(prefs)
    , _ops(std::move(documentOps))
    , _bridge(new ControllerBridge(controller, this))
    , _transport(&defaultHttpTransport())
    , _server(UpdateService::defaultServer())
    , _keyText(ai.apiKey())
{
    auto* frame = new QWidget;
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(20, 20, 20, 20);
    auto* header = new QHBoxLayout;
    header->addWidget(makeLabel(QStringLiteral("软件设置"), 17, 700));
    header->addWidget(
        makeLabel(QStringLiteral("外观 / AI / 文档默认 / 架构图网格 / 更新"), 11, 400, "muted"));
    header->addStretch(1);
    header->addWidget(makeLabel(QStringLiteral("v") + runningVersion(), 11, 400, "muted"));
    column->addLayout(header);
    _scroll = new QScrollArea;
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    column->addWidget(_scroll, 1);
    auto* done = new QPushButton(QStringLiteral("完成"));
    setRole(done, "filled");
    done->setAutoDefault(false);
    connect(done, &QPushButton::clicked, this, [this] { accept(); });
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(done);
    column->addLayout(bottom);
    body()->addWidget(scaledDialogBox(context, frame, 680, 600));

    connect(_bridge, &ControllerBridge::changed, this, [this] { rebuild(); });
    QPointer<SoftwareSettingsDialog> self(this);
    _prefs.addListener([self] {
        if (self)
            self->rebuild();
    });
    rebuild();
}

SoftwareSettingsDialog::~SoftwareSettingsDialog() = default;

void SoftwareSettingsDialog::setUpdateSource(HttpTransport& transport, const QUrl& server)
{
    _transport = &transport;
    _server = server;
}

void SoftwareSettingsDialog::rebuild()
{
    const int scrolled = _scroll->verticalScrollBar()->value();
    delete _scroll->takeWidget();
    _scroll->setWidget(buildSections());
    _scroll->verticalScrollBar()->setValue(scrolled);
}

QWidget* SoftwareSettingsDialog::buildSections()
{
    const Tokens& t = tok();
    auto* content = new QWidget;
    auto* list = new QVBoxLayout(content);
    list->setSpacing(10);
    const auto heading = [list](const QString& text) { list->addWidget(makeLabel(text, 14, 700)); };

    heading(QStringLiteral("外观"));
    const bool light = _controller.brightness() == Brightness::light;
    list->addWidget(row({ optionCard(QStringLiteral("浅色主题"), QStringLiteral("白底 · 打印 / 工艺卡友好"),
                              light, [this] { _controller.setTheme(Brightness::light); }),
                            optionCard(QStringLiteral("深色主题"), QStringLiteral("暗光环境护眼"), !light,
                                [this] { _controller.setTheme(Brightness::dark); }) },
        false));

    heading(QStringLiteral("界面字体"));
    list->addWidget(
        makeLabel(QStringLiteral("只改字号，不改布局密度；默认「标准」比上一版略小。"), 11.5, 400, "muted"));
    auto* fonts = new QWidget;
    auto* fontRow = new QHBoxLayout(fonts);
    fontRow->setContentsMargins(0, 0, 0, 0);
    for (const FontChoice& c : fontChoices) {
        const QString label = QString::fromUtf8(c.name) + QLatin1Char(' ')
            + QString::number(qRound(c.scale * 100)) + QLatin1Char('%');
        fontRow->addWidget(chip(label, std::abs(_prefs.fontScale() - c.scale) < 0.005,
            [this, scale = c.scale] { _prefs.setFontScale(scale); }));
    }
    fontRow->addStretch(1);
    list->addWidget(fonts);

    heading(QStringLiteral("AI 模型（DeepSeek）"));
    QLabel* aiNote = makeLabel(
        QStringLiteral("全局配置：时序图 / 机构仿真 / 结构推理 / 电气推理共用同一模型与 API Key。")
            + _ai.keyLocation(),
        11.5, 400, "muted");
    aiNote->setObjectName(QStringLiteral("aiNote"));
    aiNote->setWordWrap(true);
    list->addWidget(aiNote);
    _keyField = new QLineEdit(_keyText);
    _keyField->setObjectName(QStringLiteral("apiKeyField"));
    _keyField->setPlaceholderText(QStringLiteral("sk-…"));
    _keyField->setAccessibleName(QStringLiteral("DeepSeek API Key"));
    _keyField->setEchoMode(_showKey ? QLineEdit::Normal : QLineEdit::Password);
    _keyField->addAction(
        materialIcon(QStringLiteral("key"), qcolor(t.textDim), 16), QLineEdit::LeadingPosition);
    connect(_keyField, &QLineEdit::textChanged, this, [this](const QString& text) { _keyText = text; });
    _eye = new QToolButton;
    _eye->setIcon(materialIcon(
        _showKey ? QStringLiteral("visibility") : QStringLiteral("visibility_off"), qcolor(t.textDim), 18));
    _eye->setToolTip(_showKey ? QStringLiteral("隐藏") : QStringLiteral("显示"));
    connect(_eye, &QToolButton::clicked, this, [this] {
        _showKey = !_showKey;
        rebuild();
    });
    list->addWidget(row({ makeLabel(QStringLiteral("DeepSeek API Key"), 12, 600), _keyField, _eye }, false));

    auto* models = new QWidget;
    auto* modelRow = new QHBoxLayout(models);
    modelRow->setContentsMargins(0, 0, 0, 0);
    for (const AiChoice& m : AiConfig::models())
        modelRow->addWidget(
            chip(m.label, m.id == _ai.model(), [this, id = m.id] { saveAiConfig(id, std::nullopt); }));
    modelRow->addStretch(1);
    list->addWidget(models);

    auto* efforts = new QWidget;
    auto* effortRow = new QHBoxLayout(efforts);
    effortRow->setContentsMargins(0, 0, 0, 0);
    effortRow->addWidget(makeLabel(QStringLiteral("推理强度"), 12, 600));
    for (const AiChoice& e : AiConfig::efforts())
        effortRow->addWidget(
            chip(e.label, e.id == _ai.effort(), [this, id = e.id] { saveAiConfig(std::nullopt, id); }));
    effortRow->addStretch(1);
    QLabel* state = _ai.configured() ? makeLabel(QStringLiteral("已配置 · ") + _ai.summary(), 12, 600)
                                     : makeLabel(QStringLiteral("未配置 API"), 12, 600);
    state->setObjectName(QStringLiteral("aiState"));
    state->setStyleSheet(QStringLiteral("color:%1").arg(cssColor(_ai.configured() ? t.ok : t.warn)));
    effortRow->addWidget(state);
    list->addWidget(efforts);

    auto* save = new QPushButton(QStringLiteral("保存 AI 配置"));
    save->setIcon(materialIcon(QStringLiteral("save"), qcolor(t.onAccent), 16));
    setRole(save, "filled");
    connect(save, &QPushButton::clicked, this, [this] { saveAiConfig(std::nullopt, std::nullopt); });
    auto* clear = new QPushButton(QStringLiteral("清除 Key"));
    setRole(clear, "text");
    clear->setEnabled(_ai.configured());
    connect(clear, &QPushButton::clicked, this, [this] { clearAiKey(); });
    QLabel* aiHint = makeLabel(
        QStringLiteral("未配置时，各模块的 AI 按钮会给出轻提示并禁用，本地模板 / 手绘功能仍可使用。"), 11,
        400, "muted");
    aiHint->setWordWrap(true);
    list->addWidget(row({ save, clear, aiHint }, false));
    if (const std::optional<QString> notice = _ai.storageNotice()) {
        QLabel* keyNotice = makeLabel(*notice, 11, 600);
        keyNotice->setObjectName(QStringLiteral("aiKeyNotice"));
        keyNotice->setStyleSheet(QStringLiteral("color:%1").arg(cssColor(t.warn)));
        keyNotice->setWordWrap(true);
        list->addWidget(keyNotice);
    }

    heading(QStringLiteral("文档默认"));
    const Project& p = _controller.project();
    if (_ops.setKeepEmptyLanes) {
        list->addWidget(switchRow(QStringLiteral("保留空泳道"),
            QStringLiteral("动作全部移走的泳道保留（序号不变；关闭则自动移除）"), p.keepEmptyLanes,
            [this](bool v) { _ops.setKeepEmptyLanes(v); }));
    }
    list->addWidget(switchRow(QStringLiteral("自动保存"),
        QStringLiteral("保存过一次路径后按间隔写回文件（同步 .bak 备份）"), p.autoSaveEnabled,
        [this](bool v) { _controller.setAutoSave(v, std::nullopt); }));
    if (p.autoSaveEnabled) {
        auto* minutes = new QWidget;
        auto* minuteRow = new QHBoxLayout(minutes);
        minuteRow->setContentsMargins(0, 0, 0, 0);
        minuteRow->addWidget(makeLabel(QStringLiteral("间隔"), 12, 600));
        for (const int m : { 1, 5, 10, 30 })
            minuteRow->addWidget(chip(QString::number(m) + QStringLiteral(" 分钟"), p.autoSaveMinutes == m,
                [this, m] { _controller.setAutoSave(std::nullopt, m); }));
        minuteRow->addStretch(1);
        list->addWidget(minutes);
    }

    if (_ops.archGrid && _ops.setArchGrid) {
        heading(QStringLiteral("架构图网格"));
        const auto [snap, size] = _ops.archGrid();
        list->addWidget(
            switchRow(QStringLiteral("吸附网格"), QStringLiteral("识别 / 移动 / 缩放优先对位到网格"), snap,
                [this](bool v) { _ops.setArchGrid(v, std::nullopt); }));
        auto* sizes = new QWidget;
        auto* sizeRow = new QHBoxLayout(sizes);
        sizeRow->setContentsMargins(0, 0, 0, 0);
        sizeRow->addWidget(makeLabel(QStringLiteral("粒度"), 12, 600));
        for (const double s : { 10.0, 20.0, 40.0, 80.0 })
            sizeRow->addWidget(chip(QString::number(qRound(s)) + QStringLiteral(" px"), size == s,
                [this, s] { _ops.setArchGrid(std::nullopt, s); }));
        sizeRow->addStretch(1);
        list->addWidget(sizes);
    }

    heading(QStringLiteral("更新"));
    auto* check = new QPushButton(QStringLiteral("检查更新"));
    setRole(check, "outlined");
    connect(check, &QPushButton::clicked, this, [this] { checkUpdate(); });
    list->addWidget(row({ makeLabel(QStringLiteral("当前版本 v") + runningVersion()
                                  + QStringLiteral("；检查到新版本可直接升级。"),
                              12),
        check }));
    list->addStretch(1);
    return content;
}

void SoftwareSettingsDialog::saveAiConfig(std::optional<QString> model, std::optional<QString> effort)
{
    _ai.save(_keyText, model, effort);
    rebuild();
    _controller.setStatus(QStringLiteral("AI 配置已保存 · ") + _ai.summary());
}

void SoftwareSettingsDialog::clearAiKey()
{
    _keyText.clear();
    _ai.clearApiKey();
    rebuild();
    _controller.setStatus(QStringLiteral("已清除 DeepSeek API Key"));
}

void SoftwareSettingsDialog::checkUpdate()
{
    _controller.setStatus(QStringLiteral("正在检查更新…"));
    QPointer<SoftwareSettingsDialog> self(this);
    UpdateService::check(*_transport, _server, this, [self](const UpdateCheckOutcome& outcome) {
        if (!self || !self->isVisible())
            return;
        if (outcome.error) {
            showMessage(self, QStringLiteral("检查更新失败"), *outcome.error);
        } else if (!outcome.info) {
            const QString version = runningVersion();
            self->_controller.setStatus(QStringLiteral("已是最新版本（v%1）").arg(version));
            showMessage(
                self, QStringLiteral("检查更新"), QStringLiteral("当前已是最新版本（v%1）。").arg(version));
        } else {
            AppController& controller = self->_controller;
            showUpdateDialog(self, *outcome.info, [&controller] { controller._autosave(); });
        }
    });
}

void showSoftwareSettings(QWidget* context, AppController& controller, SettingsDocumentOps documentOps)
{
    SoftwareSettingsDialog dialog(
        context, controller, AiConfig::instance(), UiPrefs::instance(), std::move(documentOps));
    dialog.run();
}

} // namespace kvq
