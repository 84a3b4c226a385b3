/*
 * Edits a design basis in a form and gives back a new one when the user applies it. The
 * constructor fills the fields from the given basis; the apply button first asks _problem() and
 * calls _build() only when there is none. A blank prefix, separator, start number or threshold
 * passes the check and is replaced by the built-in value in _build(), while the other texts may
 * stay empty. _build() begins with a fresh ElecDesignBasis, not with the edited one, so a member
 * added to the basis needs a line there or the edited value is lost.
 */
#include "modules/elec/ui/elec_basis_dialog.h"

#include "modules/elec/ui/elec_ui_parts.h"
#include "text/number_format.h"
#include "theme/qt_theme.h"
#include "ui/form_parts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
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
    // Tab moves on to the next field instead of putting a tab character into the text.
    edit->setTabChangesFocus(true);
    edit->setFixedHeight(edit->fontMetrics().lineSpacing() * lines + 14);
    return edit;
}

QLineEdit* lineField(const QString& objectName, const QString& text, bool number = false)
{
    QLineEdit* edit = elecField(objectName);
    edit->setText(text);
    // This is only a hint for input methods such as on-screen keyboards; other text can still be
    // entered, which is why _problem() checks the numbers.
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
    // The size is tested before the cast, because converting a double outside the qint64 range is
    // undefined; 9.0e18 lies just below the limit of about 9.22e18. So 12 is taken, while 12.5 and
    // 1e19 give nothing. NaN fails the comparison with its own floor, and infinity fails the size
    // test.
    const std::optional<double> v = parseUserNumber(text);
    if (!v || std::floor(*v) != *v || std::fabs(*v) >= 9.0e18)
        return std::nullopt;
    return static_cast<qint64>(*v);
}

// A tag is letters, digits and the marks "-", "_", "." and "/"; prefix and separator are parts of
// it. Blanks, line breaks and other characters would break it apart in tables and drawings.
bool fitsATag(const QString& text)
{
    // The whole text has to match and needs at least one character: "1Q-" fits, "1 Q" does not.
    // Empty text never fits, so callers that allow a blank field test for that first.
    static const QRegularExpression tagText(QStringLiteral("^[A-Za-z0-9._/-]+$"));
    return tagText.match(text).hasMatch();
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
    // Width 0 marks the field that stretches: the prefix gets stretch 1 and takes what the fixed
    // widths of 90, 120 and 150 leave over.
    for (const auto& f : tagFields) {
        QWidget* labelled = elecLabelled(QString::fromUtf8(f.label), f.input, t);
        if (f.width > 0)
            labelled->setFixedWidth(f.width);
        tagRow->addWidget(labelled, f.width > 0 ? 0 : 1);
    }
    column->addLayout(tagRow);
    const std::pair<const char*, QWidget*> texts[] = { { "品牌要求（泛化输入）", _brand },
        { "网络形式", _network }, { "工业总线 / 现场总线", _fieldbus }, { "供电制式", _power },
        { "柜体材质", _material }, { "柜体形式 / 安装", _form }, { "PLC / 远程站要求", _plc } };
    for (const auto& [label, input] : texts)
        column->addWidget(elecLabelled(QString::fromUtf8(label), input, t));
    column->addWidget(_isolation);
    column->addWidget(_relay);
    column->addWidget(elecLabelled(QStringLiteral("其他原则 / 备注"), _notes, t));
    column->addStretch(1);
    _message = elecLabel(QString(), 11.5, 600, t.danger);
    _message->setObjectName(QStringLiteral("basisMessage"));
    _message->setWordWrap(true);
    _message->hide();

    QScrollArea* scroll = transparentScrollArea(content);
    // The fixed size keeps the dialog the same height however long the form is; the form scrolls
    // inside it.
    scroll->setFixedSize(700, 560);
    body()->addWidget(scroll);
    // The message sits below the scroll area, not in it, so it can be seen wherever the form is
    // scrolled to.
    body()->addWidget(_message);

    addButton(QStringLiteral("取消"), ButtonKind::text, [this] { reject(); });
    addButton(QStringLiteral("应用"), ButtonKind::filled, [this] {
        // Nothing is kept from fields that cannot make a basis; the dialog stays open.
        if (const auto problem = _problem()) {
            _message->setText(*problem);
            _message->show();
            return;
        }
        // Set only here, so a cancelled dialog still holds nothing and askElecBasis() need not
        // look at the dialog's result code.
        _result = _build();
        accept();
    });
}

// Checks the fields in the order of the form and reports only the first problem. The free texts
// and the two switches are not checked, as they accept anything.
std::optional<QString> ElecBasisDialog::_problem() const
{
    const QString prefix = _prefix->text().trimmed();
    if (!prefix.isEmpty() && !fitsATag(prefix))
        return QStringLiteral("位号前缀只能含字母、数字和 - _ . /：") + prefix;
    const QString separator = _separator->text().trimmed();
    if (!separator.isEmpty() && !fitsATag(separator))
        return QStringLiteral("分隔符只能含字母、数字和 - _ . /：") + separator;
    const QString start = _start->text().trimmed();
    if (!start.isEmpty()) {
        const std::optional<qint64> n = typedInteger(start);
        // The test for a missing number comes first, so the value is read only when there is one.
        // 1 and 999999 pass; 0, 1000000 and 2.5 are refused.
        if (!n || *n < 1 || *n > 999999)
            return QStringLiteral("起始流水号须为 1 至 999999 的整数：") + start;
    }
    const QString vfd = _vfd->text().trimmed();
    if (!vfd.isEmpty()) {
        const std::optional<double> kw = parseUserNumber(vfd);
        // Written as "not at least 0" instead of "below 0" so that NaN is refused too; 0 itself is
        // allowed.
        if (!kw || !(*kw >= 0))
            return QStringLiteral("电机变频阈值须为 0 以上的数值（kW）：") + vfd;
    }
    return std::nullopt;
}

ElecDesignBasis ElecBasisDialog::_build() const
{
    const ElecDesignBasis& d = ElecDesignBasis::builtIn();
    ElecDesignBasis b;
    b.tagPrefix = trimmedOr(_prefix->text(), d.tagPrefix);
    b.tagSeparator = trimmedOr(_separator->text(), d.tagSeparator);
    // _problem() lets a blank start number or threshold through, and the fallbacks here fill them
    // in. Called without that check, unreadable text falls back in the same way.
    b.tagStart = typedInteger(_start->text()).value_or(d.tagStart);
    b.vfdThresholdKw = parseUserNumber(_vfd->text()).value_or(d.vfdThresholdKw);
    // From here on there is no fallback: a text the user has emptied is stored empty.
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
