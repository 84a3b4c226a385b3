/*
 * Paints a motor curve and lets the user reshape it in a dialog. The dialog edits a working copy,
 * and the chart holds a second copy for painting; presets and drags both go through _set, which
 * updates the two together. A pointer position travels from the chart through onDraw to _drag,
 * where motorCurveBrush turns it into new samples. Nothing reaches the caller until a button fills
 * _applied and accepts the dialog, after which showLinkageMotorCurveEditor hands that value back.
 */
#include "modules/linkage/ui/motor_curve_dialog.h"

#include "modules/linkage/ui/linkage_dialogs.h"
#include "text/number_format.h"
#include "theme/qt_theme.h"
#include "ui/form_parts.h"
#include "ui/ui_font.h"
#include "ui/widgets.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace kvq {

void paintMotorCurve(QPainter& p, QSizeF size, const LinkMotorCurve& curve, const Tokens& t, double amplitude)
{
    const double w = size.width();
    const double h = size.height();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withOpacity(t.border, 0.55), 0.6));
    // Five lines each way, borders included: a width of 400 puts the vertical ones at 0, 100, 200,
    // 300 and 400.
    for (int i = 0; i <= 4; ++i) {
        p.drawLine(QPointF(i * w / 4, 0), QPointF(i * w / 4, h));
        p.drawLine(QPointF(0, i * h / 4), QPointF(w, i * h / 4));
    }
    const int n = static_cast<int>(curve.samples.size());
    // The spacing divides by n - 1, so a single sample cannot be placed; with fewer than two, only
    // the grid appears.
    if (n >= 2) {
        const auto at = [&](int i) {
            // Samples are spread evenly over the width, and the value is flipped because y grows
            // downwards. With 5 samples on a 400 by 100 area, sample 2 at 0.25 lands on (200, 75).
            // Clamping keeps values outside 0 to 1 on the top or bottom edge.
            return QPointF(i * w / (n - 1), h * (1 - std::clamp(curve.samples[i], 0.0, 1.0)));
        };
        QPainterPath path(at(0));
        for (int i = 1; i < n; ++i)
            path.lineTo(at(i));
        QPen pen(qcolor(t.accent), 2);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.drawPath(path);
        // Without this the 2 px curve pen would also outline the dots and make them larger.
        p.setPen(Qt::NoPen);
        p.setBrush(qcolor(t.accent));
        // Thins the dots on dense curves: 48 samples give a dot at every 4th, 12 in total. For
        // fewer than 12 the division yields 0, and the minimum of 1 keeps the loop below
        // advancing.
        const int every = std::max(n / 12, 1);
        for (int i = 0; i < n; i += every)
            p.drawEllipse(at(i), 2.2, 2.2);
        p.setFont(uiFont(10));
        p.setPen(qcolor(t.textSub));
        const QFontMetricsF m(p.font());
        // Raised by the descent so that the lowest parts of the glyphs still end 2 px above the
        // bottom edge.
        const double baseline = h - 2 - m.descent();
        p.drawText(QPointF(3, baseline), QStringLiteral("0"));
        const QString right = QStringLiteral("100% · ±") + formatFixed(amplitude, 0);
        // Right-aligned by measuring the text first, since its length changes with the amplitude.
        p.drawText(QPointF(w - 4 - m.horizontalAdvance(right), baseline), right);
    }
    p.restore();
}

MotorCurveChart::MotorCurveChart(double amplitude, QWidget* parent)
    : QWidget(parent)
    , _amplitude(amplitude)
{
    setObjectName(QStringLiteral("motorCurveChart"));
    setFixedHeight(static_cast<int>(motorCurveChartHeight));
    setCursor(Qt::CrossCursor);
    // A QWidget subclass needs this attribute for the style sheet's background and border to be
    // drawn; the object name keeps that rule to this widget.
    setAttribute(Qt::WA_StyledBackground);
    const Tokens& t = tok();
    setStyleSheet(QStringLiteral("#motorCurveChart{background:%1;border:1px solid %2;border-radius:8px;}")
                      .arg(cssColor(t.surfaceAlt, 0.35), cssColor(t.border)));
}

void MotorCurveChart::setCurve(const LinkMotorCurve& curve)
{
    _curve = curve;
    update();
}

void MotorCurveChart::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter p(this);
    paintMotorCurve(p, size(), _curve, tok(), _amplitude);
}

void MotorCurveChart::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Set only by the left button, so that moves made while another button is held do not draw.
    // The press itself already counts as the first drawing point.
    _pressed = true;
    if (onDraw)
        onDraw(event->position());
}

void MotorCurveChart::mouseMoveEvent(QMouseEvent* event)
{
    if (_pressed && onDraw)
        onDraw(event->position());
}

void MotorCurveChart::mouseReleaseEvent(QMouseEvent*)
{
    _pressed = false;
}

// Starts from motorCurveEditorStart(curve) rather than the raw argument, so the caller's curve is
// never touched. The chart is created without a parent and gets one when it is added to the
// layout.
MotorCurveDialog::MotorCurveDialog(
    QWidget* context, const LinkMotorCurve& curve, LinkMotorKind kind, double amplitude)
    : AppDialog(context)
    , _curve(motorCurveEditorStart(curve))
    , _chart(new MotorCurveChart(amplitude))
{
    setTitle(kind == LinkMotorKind::linear ? QStringLiteral("直线往复运动曲线")
                                           : QStringLiteral("旋转往复运动曲线"));
    auto* content = new QWidget;
    content->setFixedWidth(400);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    for (LinkMotorCurvePreset preset : linkEnumValues<LinkMotorCurvePreset>())
        chips->addWidget(formChip(
            linkEnumShown(preset), [this, preset] { _setPreset(preset); }, 11));
    chips->addWidget(formChip(
        QStringLiteral("清空曲线"),
        [this] {
            // Clearing is an accepted result holding a default curve, which lets the caller tell
            // it apart from a cancel, where no curve is returned.
            _applied = LinkMotorCurve {};
            accept();
        },
        11));
    chips->addStretch(1);
    column->addLayout(chips);

    _period = formField(QStringLiteral("period"), formatFixed(_curve.periodMs, 0));
    column->addWidget(labelledFormField(
        QStringLiteral("一个往复周期（ms）"), _period, {}, QStringLiteral("例如 2000 = 2 秒一个完整往复")));
    column->addWidget(_chart);
    const QString a = formatFixed(amplitude, 0);
    column->addWidget(
        formNote(QStringLiteral("拖动曲线点修改形状；0% = 起点，100% = 一个周期结束。直线驱动按 ±") + a
            + QStringLiteral(" 设置行程中心往复。旋转驱动按 ±") + a + QStringLiteral("° 摆动。")));
    body()->addWidget(content);

    addButton(QStringLiteral("取消"), ButtonKind::text, [this] { reject(); });
    addButton(QStringLiteral("应用曲线"), ButtonKind::filled, [this] {
        // The period field is not connected to the working curve; its text is read here and when a
        // preset is chosen.
        _applied = motorCurveApplied(_curve, _period->text());
        accept();
    });
    _chart->onDraw = [this](QPointF at) { _drag(at); };
    _chart->setCurve(_curve);
}

// Every change to the working curve must come through here, otherwise the chart would go on
// painting its old copy.
void MotorCurveDialog::_set(const LinkMotorCurve& curve)
{
    _curve = curve;
    _chart->setCurve(_curve);
}

void MotorCurveDialog::_drag(QPointF pointer)
{
    if (_curve.samples.size() < 2)
        return;
    // Only the samples are replaced. The chart's current width goes along because the pointer is
    // in chart coordinates and the brush has to relate it to a sample.
    _set(_curve.copyWith({ .samples = motorCurveBrush(_curve.samples, pointer, _chart->width()) }));
}

void MotorCurveDialog::_setPreset(LinkMotorCurvePreset preset)
{
    // Replaces the whole shape, including anything drawn by hand, but passes on the period typed
    // so far so that choosing a preset does not discard it.
    _set(linkMotorCurveFromPreset(preset, motorCurvePeriod(_period->text(), _curve)));
}

// Returns nullopt when the dialog was not accepted. The result is returned by value because the
// dialog, which owns the applied curve, is destroyed on return.
std::optional<LinkMotorCurve> showLinkageMotorCurveEditor(
    QWidget* context, const LinkMotorCurve& curve, LinkMotorKind kind, double amplitude)
{
    MotorCurveDialog dialog(context, curve, kind, amplitude);
    dialog.run();
    return dialog.result() == QDialog::Accepted ? dialog.applied() : std::nullopt;
}

} // namespace kvq
