#include "modules/linkage/ui/linkage_dialogs.h"

#include "text/number_format.h"
#include "ui/dialogs/app_dialog.h"
#include "ui/widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace kvq {

std::optional<double> askLinkageNumber(
    QWidget* context, const QString& title, double value, const LinkageNumberTexts& texts)
{
    AppDialog dialog(context);
    dialog.setTitle(title);
    auto* row = new QHBoxLayout;
    auto* field = new QLineEdit(formatFixed(value, 3), &dialog);
    field->setObjectName(QStringLiteral("numberField"));
    field->setMinimumWidth(220);
    row->addWidget(field, 1);
    if (texts.suffix)
        row->addWidget(makeLabel(*texts.suffix, 12, 400, "dim", &dialog));
    dialog.body()->addLayout(row);
    if (texts.hint) {
        QLabel* hint = makeLabel(*texts.hint, 11, 400, "muted", &dialog);
        hint->setWordWrap(true);
        dialog.body()->addWidget(hint);
    }
    std::optional<double> result;
    const auto confirm = [&] {
        if (const auto number = parseUserNumber(field->text().trimmed())) {
            result = number;
            dialog.accept();
        }
    };
    dialog.addButton(QStringLiteral("取消"), ButtonKind::text, [&dialog] { dialog.reject(); });
    dialog.addButton(QStringLiteral("确定"), ButtonKind::filled, confirm);
    QObject::connect(field, &QLineEdit::returnPressed, &dialog, confirm);
    field->setFocus();
    field->selectAll();
    dialog.run();
    return result;
}

// Filled in as each dialog is built: until then the dialog completes with nothing.
std::optional<LinkBarLengthSpec> askLinkageBarLength(QWidget*, const LinkBar&, const LinkageDoc&)
{
    return {};
}

std::optional<LinkDimension> showLinkageDimensionDialog(QWidget*, AppController&, const LinkDimension&)
{
    return {};
}

std::optional<LinkBevelPairSpec> askLinkageBevelPair(QWidget*)
{
    return {};
}

std::optional<LinkGear> askLinkageGear(QWidget*, const LinkGear&)
{
    return {};
}

std::optional<LinkCam> askLinkageCam(QWidget*, const LinkCam&, AppController&)
{
    return {};
}

std::optional<LinkMotor> askLinkageMotor(QWidget*, const LinkMotor&)
{
    return {};
}

std::optional<CamProfile> showCamCurveEditor(QWidget*, const CamProfile&, const QString&)
{
    return {};
}

std::optional<LinkMotorCurve> showLinkageMotorCurveEditor(
    QWidget*, const LinkMotorCurve&, LinkMotorKind, double)
{
    return {};
}

std::optional<LinkageMotionSpec> showLinkageMotionAiDialog(QWidget*, LinkMotorKind)
{
    return {};
}

} // namespace kvq
