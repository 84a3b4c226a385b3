/*
 * Lays out the update dialog and mirrors the installer's state in it. The update button starts a
 * run on the installer, which is a child of the dialog; each changed() signal leads to refresh(),
 * which reads the whole state again and sets the bar, texts, error box and buttons from it. No run
 * state is kept in the dialog itself. Closing goes through close_() for the button and through
 * reject() for Escape, and both end in finished(), which releases the keep-awake.
 */
#include "update/update_dialog.h"

#include "platform/update_platform.h"
#include "text/number_format.h"
#include "theme/qt_theme.h"
#include "ui/ui_font.h"
#include "ui/widgets.h"
#include "update/keep_awake.h"
#include "update/update_icon.h"
#include "update/update_installer.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kvq {

namespace {

QLabel* styledLabel(const QString& text, double px, int weight, Argb color)
{
    auto* label = new QLabel(text);
    // Release notes and file names come from the server; as plain text, markup in them is shown
    // literally and not rendered.
    label->setTextFormat(Qt::PlainText);
    label->setFont(uiFont(px, weight));
    label->setStyleSheet(QStringLiteral("color:%1;background:transparent").arg(cssColor(color)));
    return label;
}

// Counts 1048576 bytes to the megabyte: 5767168 bytes give 5.5.
QString megabytes(qint64 bytes)
{
    return formatFixed(double(bytes) / 1048576.0, 1);
}

} // namespace

UpdateDialog::UpdateDialog(QWidget* context, const UpdateInfo& info, std::function<void()> beforeExit,
    HttpTransport& transport, UpdatePlatform& platform, KeepAwake& keepAwake)
    : AppDialog(context, Dismiss::escapeOnly)
    , _installer(new UpdateInstaller(info, transport, platform, keepAwake, std::move(beforeExit), this))
{
    const Tokens& t = tok();
    auto* body = new QFrame;
    body->setObjectName(QStringLiteral("updateBody"));
    body->setStyleSheet(
        QStringLiteral("#updateBody{background:%1;border-radius:14px}").arg(cssColor(t.dialogBg)));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->addWidget(new UpdateIcon(21, qcolor(t.accent)));
    header->addWidget(styledLabel(QStringLiteral("发现新版本 v") + info.version, 17, 700, t.text));
    header->addStretch(1);
    header->addWidget(styledLabel(QStringLiteral("当前 v") + runningVersion(), 12, 400, t.textMute));
    column->addLayout(header);
    column->addWidget(styledLabel(
        QStringLiteral("将直接升级到最新版本 v") + info.version + QStringLiteral("（无需逐版本安装）"), 11.5,
        400, t.accent));
    QString package = QStringLiteral("安装包：") + info.name;
    // A release without a size field arrives here with 0, and the size is then left out.
    if (info.size >= 1)
        package += QStringLiteral("（") + megabytes(info.size) + QStringLiteral(" MB）");
    // A long package name is cut with an ellipsis and does not widen the dialog.
    ElidedLabel* packageLabel = makeElidedLabel(package, 11.5);
    packageLabel->setStyleSheet(QStringLiteral("color:%1").arg(cssColor(t.textMute)));
    column->addWidget(packageLabel);
    auto* divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:%1").arg(cssColor(t.border)));
    column->addWidget(divider);
    column->addWidget(styledLabel(QStringLiteral("更新内容"), 12, 600, t.textDim));

    // Notes made of blanks alone count as missing and get the placeholder.
    const bool noNotes = info.body.trimmed().isEmpty();
    _notes = styledLabel(noNotes ? QStringLiteral("（本次更新未提供说明）") : info.body, 12, 400, t.text);
    _notes->setWordWrap(true);
    _notes->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    _notes->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* notesScroll = new QScrollArea;
    notesScroll->setObjectName(QStringLiteral("updateNotes"));
    notesScroll->setWidget(_notes);
    // The label follows the width of the view, so the notes wrap and scroll downwards. The stretch
    // given below lets this area take the spare height of the column.
    notesScroll->setWidgetResizable(true);
    notesScroll->setStyleSheet(
        QStringLiteral("#updateNotes{background:%1;border:1px solid %2;border-radius:10px;padding:12px}")
            .arg(cssColor(t.surfaceAlt), cssColor(t.borderStrong)));
    column->addWidget(notesScroll, 1);

    _bar = new QProgressBar;
    _bar->setFixedHeight(5);
    _bar->setTextVisible(false);
    _bar->setStyleSheet(QStringLiteral("QProgressBar{background:%1;border:none;border-radius:2px}"
                                       "QProgressBar::chunk{background:%2;border-radius:2px}")
                            .arg(cssColor(t.borderStrong), cssColor(t.accent2)));
    column->addWidget(_bar);
    auto* stageRow = new QHBoxLayout;
    _stage = styledLabel(QString(), 11.5, 400, t.textDim);
    _percent = styledLabel(QString(), 11.5, 400, t.textMute);
    stageRow->addWidget(_stage, 1);
    stageRow->addWidget(_percent);
    column->addLayout(stageRow);

    _errorBox = new QFrame;
    _errorBox->setObjectName(QStringLiteral("updateError"));
    auto* errorLayout = new QVBoxLayout(_errorBox);
    errorLayout->setContentsMargins(10, 8, 10, 8);
    _error = styledLabel(QString(), 11.5, 400, t.danger);
    _error->setWordWrap(true);
    errorLayout->addWidget(_error);
    column->addWidget(_errorBox);

    auto* hint = new QFrame;
    hint->setObjectName(QStringLiteral("updateHint"));
    hint->setStyleSheet(QStringLiteral("#updateHint{background:%1;border:1px solid %2;border-radius:8px}")
                            .arg(cssColor(t.warn, 0.10), cssColor(t.warn, 0.35)));
    auto* hintRow = new QHBoxLayout(hint);
    hintRow->setContentsMargins(10, 8, 10, 8);
    auto* bulb = styledLabel(QStringLiteral("💡"), 15, 400, t.warn);
    hintRow->addWidget(bulb, 0, Qt::AlignTop);
    QLabel* hintText = styledLabel(QStringLiteral("更新过程中软件会自动保持屏幕常亮；请保持界面打开、网络连接"
                                                  "稳定，不要退出软件，避免更新包下载中断。"),
        12, 400, t.warn);
    hintText->setWordWrap(true);
    hintRow->addWidget(hintText, 1);
    column->addWidget(hint);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(styledLabel(QStringLiteral("绿色版原地覆盖，软件会自动重启"), 11.5, 400, t.textMute));
    bottom->addStretch(1);
    _closeButton = new QPushButton;
    setRole(_closeButton, "text");
    _updateButton = new QPushButton;
    setRole(_updateButton, "filled");
    _updateButton->setStyleSheet(
        QStringLiteral("QPushButton{background:%1;color:white}").arg(cssColor(t.accent2)));
    for (QPushButton* b : { _closeButton, _updateButton }) {
        // Push buttons in a dialog are auto-default, so Enter could press one of them; here a
        // button has to be chosen.
        b->setAutoDefault(false);
        bottom->addWidget(b);
    }
    column->addLayout(bottom);

    connect(_closeButton, &QPushButton::clicked, this, [this] { close_(); });
    connect(_updateButton, &QPushButton::clicked, this, [this] { _installer->start(); });
    // Connected before any run can start, so no state change is missed.
    connect(_installer, &UpdateInstaller::changed, this, [this] { refresh(); });
    // However the dialog goes, the machine may sleep again.
    connect(this, &QDialog::finished, this, [&keepAwake] { keepAwake.forceOff(); });
    // `this->` is needed because the local frame hides the method of the same name.
    this->body()->addWidget(scaledDialogBox(context, body, 620, 560));
    // Sets the texts and hides the bar, the stage and the error box, which were created without
    // their idle state.
    refresh();
}

UpdateDialog::~UpdateDialog() = default;

// Can be called at any time and in any state: it sets each part from the installer's present
// values and relies on nothing left by an earlier call.
void UpdateDialog::refresh()
{
    const Tokens& t = tok();
    const UpdateInstaller& run = *_installer;
    // A successful run leaves busy() true and sets done() as well, which is why the conditions
    // below ask for busy and not done.
    const bool working = run.busy() || run.done();
    _bar->setVisible(working);
    _stage->setVisible(working);
    if (run.done()) {
        // The range is set again because an unknown progress may have left it at 0 to 0, where the
        // bar could not show as full.
        _bar->setRange(0, 1000);
        _bar->setValue(1000);
    } else if (run.progress() >= 0) {
        _bar->setRange(0, 1000);
        // Thousandths move the bar more finely than percents: a progress of 0.4237 gives 424 here
        // and 42 in the percentage line.
        _bar->setValue(qRound(std::clamp(run.progress(), 0.0, 1.0) * 1000));
    } else {
        // A range of 0 to 0 turns the bar into Qt's moving busy indicator. A negative progress
        // means that the length is unknown or that no chunk has arrived yet.
        _bar->setRange(0, 0);
    }
    _stage->setText(run.stage());
    const bool showPercent = run.busy() && !run.done() && run.progress() >= 0;
    _percent->setVisible(showPercent);
    // The rate in this line is fixed text, not taken from the constant that
    // UpdateService::download() throttles with, so a change there has to be repeated here.
    if (showPercent)
        _percent->setText(formatFixed(std::clamp(run.progress() * 100, 0.0, 100.0), 0)
            + QStringLiteral("% · ") + megabytes(run.received()) + QStringLiteral(" MB · 限速 320KB/s"));
    const std::optional<QString>& error = run.error();
    _errorBox->setVisible(error.has_value());
    if (error) {
        // A cancel is told from a failure by its exact wording. The same text is written by
        // UpdateService::download() and UpdateInstaller::afterDownload(); changing it in one place
        // would show a cancel in the colours of an error.
        const bool cancelled = *error == QLatin1String("已取消");
        _error->setText(*error);
        _error->setStyleSheet(QStringLiteral("color:%1;background:transparent")
                                  .arg(cssColor(cancelled ? t.textDim : t.danger)));
        _errorBox->setStyleSheet(
            QStringLiteral("#updateError{background:%1;border:1px solid %2;border-radius:8px}")
                .arg(cancelled ? cssColor(t.surfaceAlt) : cssColor(t.danger, 0.12),
                    cancelled ? cssColor(t.borderStrong) : cssColor(t.danger, 0.5)));
    }
    _closeButton->setText(run.busy() && !run.done() ? QStringLiteral("取消下载") : QStringLiteral("关闭"));
    _updateButton->setText(run.done() ? QStringLiteral("已完成") : QStringLiteral("立即更新"));
    _updateButton->setEnabled(!run.busy() && !run.done());
}

void UpdateDialog::close_()
{
    // cancel() just sets a flag and returns, so the dialog closes without waiting for the download
    // to stop. done() is called directly because reject() refuses while the installer is busy.
    if (_installer->busy())
        _installer->cancel();
    done(QDialog::Rejected);
}

// QDialog sends Escape here. As busy() stays true after success, Escape is also ignored between
// the finished install step and the end of the program.
void UpdateDialog::reject()
{
    if (!_installer->busy())
        QDialog::reject();
}

QString UpdateDialog::notesText() const
{
    return _notes->text();
}
QString UpdateDialog::stageText() const
{
    // isVisibleTo() asks whether the label would show if the dialog did, so these accessors also
    // work before the dialog is on screen. Hidden labels may hold the text of an earlier state,
    // which is reported as empty.
    return _stage->isVisibleTo(this) ? _stage->text() : QString();
}
QString UpdateDialog::progressText() const
{
    return _percent->isVisibleTo(this) ? _percent->text() : QString();
}
QString UpdateDialog::errorText() const
{
    return _errorBox->isVisibleTo(this) ? _error->text() : QString();
}

void showUpdateDialog(QWidget* context, const UpdateInfo& info, std::function<void()> beforeExit)
{
    // Made at the first call and kept for the life of the process, so the reference held by the
    // installer stays valid. The dialog and its child installer are destroyed when this function
    // returns.
    static const std::unique_ptr<UpdatePlatform> platform = makeUpdatePlatform();
    UpdateDialog dialog(
        context, info, std::move(beforeExit), defaultHttpTransport(), *platform, KeepAwake::instance());
    dialog.run();
}

} // namespace kvq
