/*
 * Builds and runs the forms that edit a single number, a bar length, a dimension, a gear, a cam or
 * a motor. Each public function fills the fields from the value it is given, runs the dialog until
 * it closes and returns the edited value, or nothing on cancel; storing that value is left to the
 * caller. Forms with one required field check it while open and stay up when it is refused,
 * whereas the gear, cam and motor forms are read only after the dialog was accepted. The callbacks
 * capture local variables by reference, which holds because run() returns only once the dialog has
 * closed.
 */
#include "modules/linkage/ui/linkage_dialogs.h"

#include "modules/linkage/domain/linkage_dimensions.h"
#include "modules/linkage/domain/linkage_expression.h"
#include "modules/linkage/ui/linkage_dialog_rules.h"
#include "state/app_controller.h"
#include "text/number_format.h"
#include "ui/dialogs/app_dialog.h"
#include "ui/flow_layout.h"
#include "ui/form_parts.h"
#include "ui/widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>

namespace kvq {

namespace {

// The form body the element dialogs scroll: a column with the dialog's spacing.
QVBoxLayout* formColumn(QWidget* content)
{
    // Passing content to the constructor installs the column as its layout, and content then owns
    // it. Callers add to the returned column and must not give content a second layout.
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    return column;
}

QLabel* errorLine(const QString& text)
{
    QLabel* line = makeLabel(text, 11, 400, "danger");
    line->setWordWrap(true);
    return line;
}

// "取消" and a confirm button that, like Enter in the field, closes the dialog only when read gives
// a value; otherwise refused runs and the dialog stays open.
template <class T>
std::optional<T> runUntilRead(AppDialog& dialog, QLineEdit* field, const QString& confirmText,
    const std::function<std::optional<T>()>& read, const std::function<void()>& refused = {})
{
    // Stays empty until an attempt succeeds, so a refused attempt leaves no value behind.
    std::optional<T> result;
    // The button and Enter share this one lambda, so both apply the same check. Without a refused
    // callback a failed attempt shows no message; the dialog just remains open.
    const auto confirm = [&] {
        result = read();
        if (result)
            dialog.accept();
        else if (refused)
            refused();
    };
    dialog.addButton(QStringLiteral("取消"), ButtonKind::text, [&dialog] { dialog.reject(); });
    dialog.addButton(confirmText, ButtonKind::filled, confirm);
    QObject::connect(field, &QLineEdit::returnPressed, &dialog, confirm);
    field->setFocus();
    // The value counts only when the dialog was accepted; cancelling or closing it returns
    // nothing.
    return dialog.run() == QDialog::Accepted ? result : std::nullopt;
}

// "取消" and "保存"; whether the form was saved.
bool runSaved(AppDialog& dialog)
{
    // Saving accepts without looking at the fields. The caller reads them afterwards, which works
    // because the dialog is the caller's local object and its widgets live until that function
    // returns.
    dialog.addButton(QStringLiteral("取消"), ButtonKind::text, [&dialog] { dialog.reject(); });
    dialog.addButton(QStringLiteral("保存"), ButtonKind::filled, [&dialog] { dialog.accept(); });
    return dialog.run() == QDialog::Accepted;
}

} // namespace

std::optional<double> askLinkageNumber(
    QWidget* context, const QString& title, double value, const LinkageNumberTexts& texts)
{
    AppDialog dialog(context);
    dialog.setTitle(title);
    QLineEdit* field = formField(QStringLiteral("numberField"), formatFixed(value, 3));
    field->setMinimumWidth(260);
    // The first argument is the field's label, left empty because the dialog title already names
    // the value. A missing suffix or hint is passed on as an empty string.
    dialog.body()->addWidget(
        labelledFormField({}, field, texts.suffix.value_or(QString()), texts.hint.value_or(QString())));
    // Zero and negative numbers are accepted like others, since no range is applied here; a caller
    // that needs one must check the returned value.
    return runUntilRead<double>(
        dialog, field, QStringLiteral("确定"), [field] { return parseUserNumber(field->text().trimmed()); });
}

std::optional<LinkBarLengthSpec> askLinkageBarLength(
    QWidget* context, const LinkBar& bar, const LinkageDoc& doc)
{
    AppDialog dialog(context);
    dialog.setTitle(bar.id + QStringLiteral(" · 杆件长度"));
    auto* content = new QWidget;
    QVBoxLayout* column = formColumn(content);
    // The field starts from the nominal length, while the line further down shows the geometric
    // length, so the user can compare the two when they differ.
    QLineEdit* field = formField(QStringLiteral("lengthField"), formatFixed(doc.barNominalLength(bar.id), 3));
    column->addWidget(labelledFormField(QStringLiteral("长度"), field, QStringLiteral("mm")));
    QCheckBox* locked = formCheck(QStringLiteral("定长杆件"), bar.lengthLocked);
    column->addWidget(locked);
    QLabel* lockNote = makeLabel(QString(), 11, 400, "muted");
    lockNote->setWordWrap(true);
    column->addWidget(lockNote);
    // The note depends on the check box alone. It is filled once by hand because toggled fires
    // only on a change, which would leave the note empty when the dialog opens.
    const auto showLock = [&] {
        lockNote->setText(locked->isChecked()
                ? QStringLiteral("运行 / 仿真 / 拖动端点都严格保持该长度")
                : QStringLiteral("杆件为刚体：拖动与仿真同样保持长度，只能用此对话框修改"));
    };
    showLock();
    QObject::connect(locked, &QCheckBox::toggled, &dialog, showLock);
    column->addWidget(makeLabel(QStringLiteral("当前实际长度：")
            + formatFixed(doc.barGeometricLength(bar.id), 2) + QStringLiteral(" mm"),
        11, 400, "sub"));
    // This is a warning, not a block: the length can still be applied.
    if (linkageBarInRigid(doc, bar.id))
        column->addWidget(errorLine(QStringLiteral("该杆件已参与刚性锁定；改长度会同时改变刚性体的几何。")));
    dialog.body()->addWidget(scrolledForm(content, 380, 420));

    // Both the text and the flag are read at the moment of confirming. A length of 0, a negative
    // one or unreadable text keeps the dialog open without a message.
    return runUntilRead<LinkBarLengthSpec>(dialog, field, QStringLiteral("应用"),
        [&] { return linkageBarLengthResult(field->text(), locked->isChecked()); });
}

std::optional<LinkDimension> showLinkageDimensionDialog(
    QWidget* context, AppController& controller, const LinkDimension& dimension)
{
    // The project must hold a linkage when this is called, because the pointer is dereferenced
    // without a check.
    const LinkageDoc& doc = *controller.project().linkage;
    // Measured once, before the dialog opens, so the value shown below does not follow what the
    // user types.
    const double measured = dimensionMeasured(doc, dimension);
    const QString unit = linkageDimensionUnit(dimension.kind);

    AppDialog dialog(context);
    dialog.setTitle(dimension.id + QStringLiteral(" · ") + linkEnumShown(dimension.kind));
    auto* content = new QWidget;
    content->setFixedWidth(320);
    QVBoxLayout* column = formColumn(content);
    column->addWidget(makeLabel(linkageDimensionRefLabel(doc, dimension.a) + QStringLiteral(" ↔ ")
            + linkageDimensionRefLabel(doc, dimension.b),
        11, 400, "sub"));
    QLineEdit* field = formField(QStringLiteral("dimensionField"), formatFixed(dimension.value, 2));
    column->addWidget(labelledFormField(QStringLiteral("目标尺寸"), field, unit));
    // Created empty and hidden so that it takes its place directly under the field; the refusal
    // callback at the end fills and shows it.
    QLabel* error = errorLine(QString());
    error->setObjectName(QStringLiteral("dimensionError"));
    error->hide();
    column->addWidget(error);
    column->addWidget(
        formNote(QStringLiteral("当前实测：") + formatFixed(measured, 2) + QLatin1Char(' ') + unit
            + QStringLiteral("\n尺寸是硬约束：拖动 / 仿真不会改变它，只能在这里或右侧「尺寸」面板修改。")));
    dialog.body()->addWidget(content);

    // A refused target shows the error line, which then stays visible until the dialog closes,
    // even while the user corrects the text.
    return runUntilRead<LinkDimension>(
        dialog, field, QStringLiteral("应用"),
        [&] { return linkageDimensionResult(dimension, field->text()); },
        [error] {
            error->setText(QStringLiteral("请输入大于 0 的数值"));
            error->show();
        });
}

std::optional<LinkGear> askLinkageGear(QWidget* context, const LinkGear& gear)
{
    const LinkGearTexts initial = linkageGearTexts(gear);
    AppDialog dialog(context);
    auto* content = new QWidget;
    QVBoxLayout* column = formColumn(content);

    QComboBox* kinds = new QComboBox;
    kinds->setObjectName(QStringLiteral("gearKind"));
    // The entries are added in the order of linkEnumValues, and chosenKind turns the row number
    // back into a kind through the same list. Sorting or filtering the drop-down would break that
    // match.
    for (LinkGearKind kind : linkEnumValues<LinkGearKind>())
        kinds->addItem(linkEnumShown(kind));
    kinds->setCurrentIndex(linkEnumIndex(gear.kind));
    auto* kindColumn = new QVBoxLayout;
    kindColumn->setSpacing(4);
    kindColumn->addWidget(makeLabel(QStringLiteral("类型"), 12, 500, "dim"));
    kindColumn->addWidget(kinds);
    column->addLayout(kindColumn);

    const auto field
        = [](const char* name, const QString& text) { return formField(QString::fromLatin1(name), text); };
    QLineEdit* radius = field("radius", initial.radius);
    QLineEdit* teeth = field("teeth", initial.teeth);
    QLineEdit* shift = field("profileShift", initial.profileShift);
    QLineEdit* pressure = field("pressureAngle", initial.pressureAngle);
    QLineEdit* label = field("label", initial.label);
    column->addWidget(formPair(
        labelledFormField(QStringLiteral("节圆半径"), radius, {}, QStringLiteral("世界单位；传动比按半径")),
        labelledFormField(QStringLiteral("齿数"), teeth, {}, QStringLiteral("模数 m=2r/z"))));
    column->addWidget(
        formPair(labelledFormField(QStringLiteral("变位系数 x"), shift, {}, QStringLiteral("默认 0")),
            labelledFormField(QStringLiteral("压力角 α (°)"), pressure)));
    column->addWidget(labelledFormField(QStringLiteral("名称（可选）"), label));

    // The bevel fields sit in a widget of their own so that one setVisible call can show or hide
    // them together.
    auto* bevel = new QWidget;
    bevel->setObjectName(QStringLiteral("bevelSection"));
    QVBoxLayout* bevelColumn = formColumn(bevel);
    QLineEdit* face = field("faceWidth", initial.faceWidth);
    QLineEdit* shaft = field("shaftAngle", initial.shaftAngle);
    QLineEdit* cone = field("coneAngle", initial.coneAngle);
    QLineEdit* spiral = field("spiralAngle", initial.spiralAngle);
    QLineEdit* axis = field("axisAngle", initial.axisAngle);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    bevelColumn->addWidget(divider);
    bevelColumn->addWidget(makeLabel(QStringLiteral("伞齿轮参数"), 12, 600, "sub"));
    bevelColumn->addWidget(formPair(labelledFormField(QStringLiteral("齿宽 b"), face),
        labelledFormField(QStringLiteral("轴交角 Σ (°)"), shaft)));
    bevelColumn->addWidget(formPair(labelledFormField(QStringLiteral("分锥角 δ (°)"), cone),
        labelledFormField(QStringLiteral("螺旋角 β (°)"), spiral)));
    bevelColumn->addWidget(labelledFormField(QStringLiteral("轴线方向 (°)"), axis, {},
        QStringLiteral("该轮旋转轴的世界角度；伞齿轮副会自动相差轴交角")));
    QCheckBox* leftHand = formCheck(QStringLiteral("左旋（取消 = 右旋）"), gear.leftHand);
    bevelColumn->addWidget(leftHand);
    column->addWidget(bevel);
    column->addStretch(1);

    // Read from the drop-down on each call, so the title, the bevel section and the saved gear all
    // follow the current selection.
    const auto chosenKind = [kinds] { return linkEnumValues<LinkGearKind>().value(kinds->currentIndex()); };
    // The title contains the kind's name, so it changes together with the bevel section. The first
    // call is made by hand because the initial index was set before the signal was connected.
    const auto showKind = [&] {
        dialog.setTitle(linkageGearTitle(gear.id, chosenKind()));
        bevel->setVisible(chosenKind() == LinkGearKind::bevel);
    };
    showKind();
    QObject::connect(kinds, &QComboBox::currentIndexChanged, &dialog, showKind);
    dialog.body()->addWidget(scrolledForm(content, 420, 520));

    // From here on the dialog is closed. An unreadable radius also yields nothing, so the caller
    // gets the same result as for a cancel.
    if (!runSaved(dialog))
        return std::nullopt;
    // The texts are passed by position in the order of LinkGearTexts, with the shaft angle before
    // the cone angle. Hidden bevel fields are read too, so a spur gear keeps the bevel values it
    // was opened with, within their ranges.
    return linkageGearResult(gear,
        { radius->text(), teeth->text(), shift->text(), pressure->text(), label->text(), face->text(),
            shaft->text(), cone->text(), spiral->text(), axis->text() },
        chosenKind(), leftHand->isChecked());
}

std::optional<LinkCam> askLinkageCam(QWidget* context, const LinkCam& cam, AppController& controller)
{
    // As in the dimension dialog, the project must hold a linkage.
    const LinkageDoc& doc = *controller.project().linkage;
    const LinkCamTexts initial = linkageCamTexts(cam);
    AppDialog dialog(context);
    dialog.setTitle(cam.id + QStringLiteral(" · 凸轮参数"));
    auto* content = new QWidget;
    content->setFixedWidth(360);
    QVBoxLayout* column = formColumn(content);
    QLineEdit* rx = formField(QStringLiteral("rx"), initial.rx);
    QLineEdit* ry = formField(QStringLiteral("ry"), initial.ry);
    QLineEdit* lobes = formField(QStringLiteral("lobes"), initial.lobes);
    QLineEdit* lift = formField(QStringLiteral("lift"), initial.lift);
    column->addWidget(formPair(labelledFormField(QStringLiteral("长半轴 rx"), rx),
        labelledFormField(QStringLiteral("短半轴 ry"), ry)));
    column->addWidget(formPair(labelledFormField(QStringLiteral("瓣数（0=椭圆）"), lobes),
        labelledFormField(QStringLiteral("凸起幅度"), lift)));

    // Until an entry is picked the stored follower stays, even when its point is gone.
    QString follower = cam.follower;
    // Must outlive the dialog run, because the handler below looks up the picked entry in this
    // list by reference.
    const QList<LinkageChoice> choices = linkageFollowerChoices(doc);
    auto* followers = new QComboBox;
    followers->setObjectName(QStringLiteral("follower"));
    for (const LinkageChoice& choice : choices)
        followers->addItem(choice.text);
    followers->setCurrentIndex(linkageFollowerIndex(doc, cam.follower));
    // The activated signal fires only when the user picks an entry, not when setCurrentIndex is
    // called. A cam whose follower is missing therefore shows the first entry yet saves its old
    // follower, until the user picks that entry and so clears it.
    QObject::connect(followers, &QComboBox::activated, &dialog,
        [&follower, &choices](int index) { follower = choices.value(index).value; });
    auto* followerColumn = new QVBoxLayout;
    followerColumn->setSpacing(4);
    followerColumn->addWidget(makeLabel(QStringLiteral("从动件点"), 12, 500, "dim"));
    followerColumn->addWidget(followers);
    column->addLayout(followerColumn);
    dialog.body()->addWidget(content);

    // Once the form is accepted, an rx or ry that cannot be read makes the result empty, just as a
    // cancel does.
    if (!runSaved(dialog))
        return std::nullopt;
    return linkageCamResult(cam, { rx->text(), ry->text(), lobes->text(), lift->text() }, follower);
}

std::optional<LinkMotor> askLinkageMotor(QWidget* context, const LinkMotor& motor)
{
    // The kind changes only labels and units in this form; both kinds share the same fields and
    // the same result.
    const bool linear = motor.kind == LinkMotorKind::linear;
    const LinkMotorTexts initial = linkageMotorTexts(motor);
    AppDialog dialog(context);
    dialog.setTitle(motor.id + QStringLiteral(" · 原动件运动规律"));
    auto* content = new QWidget;
    QVBoxLayout* column = formColumn(content);

    auto* head = new QHBoxLayout;
    head->addWidget(makeLabel(linear ? QStringLiteral("直线驱动：f(t) 返回位移（世界单位）")
                                     : QStringLiteral("旋转驱动：f(t) 返回角度（度）"),
                        11, 400, "sub"),
        1);
    QCheckBox* enabled = formCheck(QStringLiteral("启用"), motor.enabled);
    enabled->setObjectName(QStringLiteral("enabled"));
    head->addWidget(enabled);
    column->addLayout(head);

    QLineEdit* expression = formField(QStringLiteral("expression"), initial.expression);
    expression->setPlaceholderText(QStringLiteral("例如 60*t、90*sin(2*t)、0.5*120*t^2"));
    auto* presets = new QWidget;
    // Chips wrap onto further rows when the form is too narrow for them. Each one captures its
    // preset by value because the loop variable is gone by the time it is clicked.
    auto* presetRow = new WrapLayout(presets, 6);
    for (const QString& preset : linkageMotorPresets())
        presetRow->addWidget(formChip(preset, [expression, preset] { expression->setText(preset); }));
    column->addWidget(presets);

    QLabel* expressionLabel = makeLabel(QString(), 12, 500, "dim");
    column->addWidget(expressionLabel);
    column->addWidget(expression);
    // Holds the parser's message for the current text and is hidden while there is none.
    QLabel* expressionError = errorLine(QString());
    expressionError->setObjectName(QStringLiteral("expressionError"));
    expressionError->hide();
    column->addWidget(expressionError);
    column->addWidget(makeLabel(
        QStringLiteral("可用 t、pi、e、sin/cos/tan、sqrt、abs、exp、ln、pow、min/max"), 11, 400, "muted"));

    QLineEdit* speed = formField(QStringLiteral("speed"), initial.speed);
    QLineEdit* phase = formField(QStringLiteral("phase"), initial.phase);
    column->addWidget(
        formPair(labelledFormField(
                     linear ? QStringLiteral("速度（世界单位/s）") : QStringLiteral("速度（°/s）"), speed),
            labelledFormField(linear ? QStringLiteral("初位移") : QStringLiteral("初相位（°）"), phase)));
    QCheckBox* clockwise = formCheck(QStringLiteral("顺时针 / 正向"), motor.clockwise);
    QCheckBox* oscillate = formCheck(QStringLiteral("往复摆动"), motor.oscillate);
    auto* checks = new QHBoxLayout;
    checks->addWidget(clockwise);
    checks->addWidget(oscillate);
    checks->addStretch(1);
    column->addLayout(checks);
    QLineEdit* amplitude = formField(QStringLiteral("amplitude"), initial.amplitude);
    // The label and the field are wrapped in one widget, so that the swing check box can hide both
    // at once.
    QWidget* amplitudeBox = labelledFormField(
        linear ? QStringLiteral("摆幅（世界单位）") : QStringLiteral("摆幅（°）"), amplitude);
    column->addWidget(amplitudeBox);
    column->addWidget(
        formNote(QStringLiteral("表达式非空时，以表达式为准；速度 / 相位 / 摆动仅作为快捷生成器。"
                                "分析窗口会自动对 f(t) 做数值微分，得到速度和加速度曲线。")));
    column->addStretch(1);
    dialog.body()->addWidget(scrolledForm(content, 440, 560));

    // The buttons are added here instead of through runSaved because the expression check needs
    // the save button to disable it.
    dialog.addButton(QStringLiteral("取消"), ButtonKind::text, [&dialog] { dialog.reject(); });
    QPushButton* save
        = dialog.addButton(QStringLiteral("保存"), ButtonKind::filled, [&dialog] { dialog.accept(); });

    // The label marks the expression as taking priority only while the motor is enabled. The check
    // box does not disable the field, so an expression can still be edited and saved for a
    // disabled motor.
    const auto showEnabled = [&] {
        expressionLabel->setText(
            enabled->isChecked() ? QStringLiteral("自定义表达式（优先）") : QStringLiteral("自定义表达式"));
    };
    // A stored expression that does not parse is flagged only once the user changes it.
    const auto checkExpression = [&](const QString& text) {
        // Runs on each text change, including those made by a preset chip. While there is an error
        // the save button is disabled and only cancelling or correcting the text leads on; the
        // first text without an error clears the message and enables it again.
        const std::optional<QString> error = linkageExprError(text);
        expressionError->setText(error.value_or(QString()));
        expressionError->setVisible(error.has_value());
        save->setEnabled(!error);
    };
    // The label and the amplitude row are set once by hand, since their signals fire only on later
    // changes.
    showEnabled();
    amplitudeBox->setVisible(oscillate->isChecked());
    QObject::connect(enabled, &QCheckBox::toggled, &dialog, showEnabled);
    // The new check state goes straight into setVisible. Hiding the row leaves its text alone, so
    // switching the swing off and on again brings back the typed amplitude.
    QObject::connect(oscillate, &QCheckBox::toggled, amplitudeBox, &QWidget::setVisible);
    QObject::connect(expression, &QLineEdit::textChanged, &dialog, checkExpression);

    if (dialog.run() != QDialog::Accepted)
        return std::nullopt;
    // Texts and flags are passed by position: speed, phase, amplitude, expression, then enabled,
    // clockwise, oscillate. The amplitude is stored even when its row is hidden, and unreadable
    // numbers keep the motor's values, so an accepted dialog always returns a motor.
    return linkageMotorResult(motor, { speed->text(), phase->text(), amplitude->text(), expression->text() },
        { enabled->isChecked(), clockwise->isChecked(), oscillate->isChecked() });
}

} // namespace kvq
