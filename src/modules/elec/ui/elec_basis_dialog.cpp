#include "modules/elec/ui/elec_basis_dialog.h"

#include "modules/elec/ui/elec_ui_parts.h"
#include "text/number_format.h"
#include "theme/qt_theme.h"
#include "ui/form_parts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace kvq {

namespace {

// A multi-line field exactly `lines` text lines high.
QPlainTextEdit* linesField(const QString& objectName, const QString& text, int lines)
{
    auto* edit = new QPlainTextEdit(text);
    edit->setObjectName(objectName);
    edit->setTabChangesFocus(true);
    edit->setFixedHeight(edit->fontMetrics().lineSpacing() * lines + 14);
    return edit;
}

QLineEdit* lineField(const QString& objectName, const QString& text, bool number = false)
{
    QLineEdit* edit = elecField(objectName);
    edit->setText(text);
    if (number)
        edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    return edit;
}

QString trimmedOr(const QString& text, const QString& fallback)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? fallback : t;
}

// A whole number as typed, or nothing for anything else (fractions, text, out of range).
std::optional<qint64> typedInteger(const QString& text)
{
    const std::optional<double> v = parseUserNumber(text);
    if (!v || std::floor(*v) != *v || std::fabs(*v) >= 9.0e18)
        return std::nullopt;
    return static_cast<qint64>(*v);
}

} // namespace

ElecBasisDialog::ElecBasisDialog(QWidget* context, const ElecDesignBasis& b)
    : AppDialog(context)
{
    const Tokens& t = tok();
    setObjectName(QStringLiteral("elecBasisDialog"));
    setTitle(QStringLiteral("电气设计基本原则"));

    _prefix = lineField(QStringLiteral("basisPrefix"), b.tagPrefix);
    _separator = lineField(QStringLiteral("basisSeparator"), b.tagSeparator);
    _start = lineField(QStringLiteral("basisStart"), QString::number(b.tagStart), true);
    _vfd = lineField(QStringLiteral("basisVfd"), formatFixed(b.vfdThresholdKw, 1), true);
    _brand = linesField(QStringLiteral("basisBrand"), b.brand, 2);
    _network = lineField(QStringLiteral("basisNetwork"), b.network);
    _fieldbus = lineField(QStringLiteral("basisFieldbus"), b.fieldbus);
    _power = lineField(QStringLiteral("basisPower"), b.power);
    _material = lineField(QStringLiteral("basisMaterial"), b.cabinetMaterial);
    _form = lineField(QStringLiteral("basisForm"), b.cabinetForm);
    _plc = lineField(QStringLiteral("basisPlc"), b.plc);
    _notes = linesField(QStringLiteral("basisNotes"), b.notes, 3);
    _isolation = formCheck(QStringLiteral("需要信号隔离（AI/AO / 远程 IO）"), b.signalIsolation);
    _isolation->setObjectName(QStringLiteral("basisIsolation"));
    _relay = formCheck(QStringLiteral("DO 经中间继电器隔离"), b.interposingRelay);
    _relay->setObjectName(QStringLiteral("basisRelay"));

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(10);
    auto* tagRow = new QHBoxLayout;
    tagRow->setSpacing(10);
    const struct {
        const char* label;
        QWidget* input;
        int width; // 0: the rest of the row
    } tagFields[] = { { "位号前缀", _prefix, 0 }, { "分隔符", _separator, 90 }, { "起始流水号", _start, 120 },
        { "电机变频阈值 kW", _vfd, 150 } };
    for (const auto& f : tagFields) {
        QWidget* labelled = elecLabelled(QString::fromUtf8(f.label), f.input, t);
        if (f.width > 0)
            labelled->setFixedWidth(f.width);
        tagRow->addWidget(labelled, f.width > 0 ? 0 : 1);
    }
    column->addLayout(tagRow);
    const std::pair<const char*, QWidget*> texts[]
        = { { "品牌要求（泛化输入）", _brand }, { "网络形式", _network }, { "工业总线 / 现场总线", _fieldbus },
              { "供电制式", _power }, { "柜体材质", _material }, { "柜体形式 / 安装", _form },
              { "PLC / 远程站要求", _plc } };
    for (const auto& [label, input] : texts)
        column->addWidget(elecLabelled(QString::fromUtf8(label), input, t));
    column->addWidget(_isolation);
    column->addWidget(_relay);
    column->addWidget(elecLabelled(QStringLiteral("其他原则 / 备注"), _notes, t));
    column->addStretch(1);

    QScrollArea* scroll = transparentScrollArea(content);
    scroll->setFixedSize(700, 560);
    body()->addWidget(scroll);

    addButton(QStringLiteral("取消"), ButtonKind::text, [this] { reject(); });
    addButton(QStringLiteral("应用"), ButtonKind::filled, [this] {
        _result = _build();
        accept();
    });
}

ElecDesignBasis ElecBasisDialog::_build() const
{
    const ElecDesignBasis& d = ElecDesignBasis::builtIn();
    ElecDesignBasis b;
    b.tagPrefix = trimmedOr(_prefix->text(), d.tagPrefix);
    b.tagSeparator = trimmedOr(_separator->text(), d.tagSeparator);
    b.tagStart = typedInteger(_start->text()).value_or(d.tagStart);
    b.vfdThresholdKw = parseUserNumber(_vfd->text()).value_or(d.vfdThresholdKw);
    b.brand = _brand->toPlainText().trimmed();
    b.network = _network->text().trimmed();
    b.fieldbus = _fieldbus->text().trimmed();
    b.power = _power->text().trimmed();
    b.cabinetMaterial = _material->text().trimmed();
    b.cabinetForm = _form->text().trimmed();
    b.plc = _plc->text().trimmed();
    b.notes = _notes->toPlainText().trimmed();
    b.signalIsolation = _isolation->isChecked();
    b.interposingRelay = _relay->isChecked();
    return b;
}

std::optional<ElecDesignBasis> askElecBasis(QWidget* context, const ElecDesignBasis& basis)
{
    ElecBasisDialog dialog(context, basis);
    dialog.run();
    return dialog.basis();
}

} // namespace kvq
