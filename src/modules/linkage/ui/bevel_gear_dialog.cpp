/*
 * Runs a dialog that asks for the measures of a bevel gear pair and returns the resulting
 * specification, or nothing when it is cancelled. A table of ten entries supplies the text fields,
 * whose contents are gathered into one LinkBevelTexts both for the live read-out and for the final
 * result. The table, the field array and that aggregate are tied together by position alone.
 */
#include "modules/linkage/ui/linkage_dialog_rules.h"
#include "modules/linkage/ui/linkage_dialogs.h"
#include "theme/qt_theme.h"
#include "ui/dialogs/app_dialog.h"
#include "ui/form_parts.h"
#include "ui/ui_font.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <array>

namespace kvq {

std::optional<LinkBevelPairSpec> askLinkageBevelPair(QWidget* context)
{
    const LinkBevelTexts initial = linkageBevelTexts();
    AppDialog dialog(context);
    dialog.setTitle(QStringLiteral("伞齿轮副参数"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    struct FieldDef {
        const char* name;
        const char* label;
        QString text;
    };
    const std::array<FieldDef, 10> defs { {
        { "teeth1", "小轮齿数 z1", initial.teeth1 },
        { "teeth2", "大轮齿数 z2", initial.teeth2 },
        { "module", "模数 m (mm)", initial.module },
        { "pressureAngle", "压力角 α (°)", initial.pressureAngle },
        { "shift1", "小轮变位 x1", initial.shift1 },
        { "shift2", "大轮变位 x2", initial.shift2 },
        { "faceWidth", "齿宽 b", initial.faceWidth },
        { "shaftAngle", "轴交角 Σ (°)", initial.shaftAngle },
        { "spiralAngle", "螺旋角 β (°)", initial.spiralAngle },
        { "axisAngle", "小轮轴线方向 (°)", initial.axisAngle },
    } };
    std::array<QLineEdit*, 10> fields {};
    for (size_t i = 0; i < defs.size(); ++i)
        fields[i] = formField(QString::fromLatin1(defs[i].name), defs[i].text);
    // Takes two entries per row and reads i + 1, so the table needs an even count; ten entries
    // make five rows, the first pairing z1 with z2.
    for (size_t i = 0; i < defs.size(); i += 2)
        column->addWidget(formPair(labelledFormField(QString::fromUtf8(defs[i].label), fields[i]),
            labelledFormField(QString::fromUtf8(defs[i + 1].label), fields[i + 1])));
    QCheckBox* leftHand = formCheck(QStringLiteral("左旋"), false);
    column->addWidget(leftHand);

    auto* readout = new QLabel;
    readout->setObjectName(QStringLiteral("bevelReadout"));
    // Plain text, so that a character such as < is shown as it is and not read as markup.
    readout->setTextFormat(Qt::PlainText);
    readout->setFont(uiFont(11));
    readout->setContentsMargins(12, 10, 12, 10);
    readout->setStyleSheet(QStringLiteral("QLabel#bevelReadout{background:%1;border-radius:8px;}")
                               .arg(cssColor(tok().surfaceAlt)));
    column->addWidget(readout);
    column->addStretch(1);

    // Reads the fields afresh on each call. Each value is a string, so reordering the table
    // without this list would swap measures without a compile error.
    const auto texts = [&fields] {
        return LinkBevelTexts { fields[0]->text(), fields[1]->text(), fields[2]->text(), fields[3]->text(),
            fields[4]->text(), fields[5]->text(), fields[6]->text(), fields[7]->text(), fields[8]->text(),
            fields[9]->text() };
    };
    const auto refresh = [&] { readout->setText(linkageBevelReadout(texts())); };
    // Fills the read-out from the initial texts, since textChanged is emitted only on a later
    // change.
    refresh();
    for (QLineEdit* field : fields)
        QObject::connect(field, &QLineEdit::textChanged, &dialog, refresh);
    dialog.body()->addWidget(scrolledForm(content, 470, 540));

    dialog.addButton(QStringLiteral("取消"), ButtonKind::text, [&dialog] { dialog.reject(); });
    dialog.addButton(QStringLiteral("创建伞齿轮副"), ButtonKind::filled, [&dialog] { dialog.accept(); });
    if (dialog.run() != QDialog::Accepted)
        return std::nullopt;
    // The dialog is a local object, so its fields can still be read after run() has returned. The
    // hand of the spiral goes only into the result; the read-out does not take it.
    return linkageBevelResult(texts(), leftHand->isChecked());
}

} // namespace kvq
