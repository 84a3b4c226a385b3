/*
 * Paints a cam profile as a chart and lets the user change it in a modal dialog. The chart widget
 * turns left-button gestures into callbacks and knows nothing of the edit rules; the dialog owns
 * the working profile. A law chip, a typed number or a drag step yields a whole new profile that
 * goes through _set, and _refresh then rewrites labels, chips, fields and chart from it. Data thus
 * flows one way, from the profile to the widgets. The result leaves through the apply button, so a
 * cancelled dialog returns no profile.
 */
#include "modules/linkage/ui/cam_curve_dialog.h"

#include "modules/linkage/ui/linkage_dialogs.h"
#include "text/number_format.h"
#include "theme/qt_theme.h"
#include "ui/form_parts.h"
#include "ui/icons.h"
#include "ui/ui_font.h"
#include "ui/widgets.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace kvq {

namespace {

enum class Align { left, center, right };

// Text at size 10 whose top edge lies at the point, aligned there by its left end, middle or right end.
void drawText(QPainter& p, const QString& text, QPointF at, const QColor& color, Align align)
{
    p.setFont(uiFont(10));
    p.setPen(color);
    const QFontMetricsF m(p.font());
    const double w = m.horizontalAdvance(text);
    const double x = align == Align::left ? at.x() : align == Align::center ? at.x() - w / 2 : at.x() - w;
    // QPainter places text by its baseline, so the ascent is added to turn the top edge in `at`
    // into a baseline.
    p.drawText(QPointF(x, at.y() + m.ascent()), text);
}

// A dashed horizontal line of 6-pixel dashes and 5-pixel gaps; nothing below a pixel.
void drawDash(QPainter& p, double x0, double x1, double y)
{
    if (x1 - x0 < 1)
        return;
    // One dash and one gap make a pitch of 11, and the last dash is cut at x1: from 0 to 15 this
    // gives 0–6 and 11–15.
    for (double x = x0; x < x1; x += 11)
        p.drawLine(QPointF(x, y), QPointF(std::min(x + 6, x1), y));
}

// The radius step of the horizontal grid: 10, or coarser so that a huge typed radius still gives
// a few dozen lines.
double gridStep(double top)
{
    double step = 10;
    // A top of 400 keeps the step 10 and gives 40 intervals, while 401 moves on to step 100. An
    // infinite top still ends the loop: the step overflows to infinity and infinity / infinity is
    // NaN, which is not above 40.
    while (top / step > 40)
        step *= 10;
    return step;
}

// The order matters: _controls creates the chips in this order and _refresh matches them to the
// laws by index.
const QList<CamMotionLaw> chipLaws { CamMotionLaw::constantVelocity, CamMotionLaw::constantAcceleration,
    CamMotionLaw::harmonic, CamMotionLaw::cycloidal };

void markChip(QPushButton* chip, bool marked)
{
    const Tokens& t = tok();
    chip->setProperty("marked", marked);
    // An empty style sheet removes the chip's own look, so an unmarked chip falls back to the
    // style it inherits.
    chip->setStyleSheet(marked ? QStringLiteral("QPushButton{border:1px solid %1;color:%1;background:%2;"
                                                "border-radius:14px;padding:4px 10px;}")
                                     .arg(cssColor(t.accent), cssColor(t.accent, 0.16))
                               : QString());
}

} // namespace

void paintCamCurve(QPainter& p, QSizeF size, const CamProfile& profile, const Tokens& t,
    std::optional<CamHandle> active, int sampleIndex)
{
    const CamChartGeometry g(size, profile);
    const QRectF plot = g.plot;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(plot, qcolor(t.canvasBg));

    // Grid with its labels, then the bottom and left edges.
    p.setPen(QPen(withOpacity(t.border, 0.6), 1));
    for (int deg = 0; deg <= 360; deg += 30) {
        const double x = g.xOf(deg);
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }
    // NaN passes through std::max because it is the first argument. The finite checks below then
    // skip the horizontal lines and their labels; with an infinite top those loops would never
    // end, as r would reach infinity and stay there.
    const double top = std::max(g.top, 1.0);
    const double step = gridStep(top);
    if (std::isfinite(top)) {
        // The tolerance keeps the last line when top lies a rounding error below a multiple of the
        // step. A top of 50 gives lines at 0, 10 and so on up to 50.
        for (double r = 0; r <= top + 1e-9; r += step)
            p.drawLine(QPointF(plot.left(), g.yOf(r)), QPointF(plot.right(), g.yOf(r)));
    }
    p.drawLine(plot.bottomLeft(), plot.bottomRight());
    p.drawLine(plot.bottomLeft(), plot.topLeft());
    const QColor muted = qcolor(t.textMute);
    // The labels need a pass of their own: drawText changes the painter's pen, which would
    // recolour grid lines drawn after it.
    for (int deg = 0; deg <= 360; deg += 30)
        drawText(p, QString::number(deg) + QStringLiteral("°"), { g.xOf(deg), plot.bottom() + 5 }, muted,
            Align::center);
    if (std::isfinite(top)) {
        for (double r = 0; r <= top + 1e-9; r += step)
            drawText(p, formatFixed(r, 0), { 49, g.yOf(r) }, muted, Align::right);
    }

    // Base circle.
    const double baseY = g.yOf(profile.baseRadius);
    // drawDash uses the pen that is current, so it must be set before that call.
    p.setPen(QPen(withOpacity(t.warn, 0.55), 1));
    drawDash(p, plot.left(), plot.right(), baseY);
    // The label's top is raised by its own height plus 4, which leaves its lower edge 4 pixels
    // above the dashed line.
    drawText(p, QStringLiteral("基圆"), { plot.right() - 2, baseY - 4 - QFontMetricsF(uiFont(10)).height() },
        qcolor(t.warn), Align::right);

    // Phase bands.
    const auto band = [&](double from, double to, const QColor& color) {
        // normalized() turns the rectangle the right way round when `from` lies to the right of
        // `to`, so the fill does not depend on the order of the two angles.
        p.fillRect(
            QRectF(QPointF(g.xOf(from), plot.top()), QPointF(g.xOf(to), plot.bottom())).normalized(), color);
    };
    band(profile.riseStart, profile.riseEnd, withOpacity(t.accent, 0.06));
    band(profile.returnStart, profile.returnEnd, withOpacity(t.danger, 0.05));

    // The curve, closed back along the radius at 0°.
    QPainterPath path;
    // Steps of 2° give 181 points, with both 0° and 360° among them.
    for (int deg = 0; deg <= 360; deg += 2) {
        const QPointF pt(g.xOf(deg), g.yOf(profile.radiusAt(deg)));
        if (deg == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    path.closeSubpath();
    p.setPen(QPen(qcolor(t.accent), 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);

    // The samples.
    const bool stored = profile.samples.size() == CamProfile::sampleCount;
    p.setPen(Qt::NoPen);
    for (int i = 0; i < CamProfile::sampleCount; ++i) {
        const double r = stored ? profile.samples[i] : profile.radiusAt(5.0 * i);
        // The handle is tested as well as the index because the dialog keeps its last sample index
        // after a drag ends. An empty optional equals no handle, so nothing stands out then.
        const bool dragged = active == CamHandle::sample && i == sampleIndex;
        p.setBrush(dragged ? qcolor(t.warn) : withOpacity(t.accent, 0.7));
        const double dot = dragged ? 3.2 : 1.8;
        p.drawEllipse(QPointF(g.xOf(5.0 * i), g.yOf(r)), dot, dot);
    }

    // The handles with their labels.
    const QList<std::pair<CamHandle, QString>> handles { { CamHandle::riseStart, QStringLiteral("升程起点") },
        { CamHandle::riseEnd, QStringLiteral("升程终点") },
        { CamHandle::returnStart, QStringLiteral("回程起点") },
        { CamHandle::returnEnd, QStringLiteral("回程终点") },
        { CamHandle::lift, QStringLiteral("最大升程") } };
    // The handles come last so that the curve and the sample dots do not cover them.
    for (const auto& [handle, label] : handles) {
        const QPointF c = g.handleAt(profile, handle);
        const bool on = active == handle;
        p.setBrush(qcolor(t.surface));
        // Set anew for each handle, since drawText leaves the label's colour in the pen.
        p.setPen(QPen(qcolor(on ? t.warn : t.accent), 2));
        const double radius = on ? 7 : 5;
        p.drawEllipse(c, radius, radius);
        drawText(p, label, { c.x(), c.y() - 14 }, muted, Align::center);
    }
    p.restore();
}

CamCurveChart::CamCurveChart(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("camChart"));
    setMinimumSize(360, 260);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setCursor(Qt::CrossCursor);
}

// The dialog calls this on every refresh, also when only a hint has changed, so the comparison
// spares needless repaints.
void CamCurveChart::setView(const CamProfile& profile, std::optional<CamHandle> active, int sampleIndex)
{
    if (profile == _profile && active == _active && sampleIndex == _sampleIndex)
        return;
    _profile = profile;
    _active = active;
    _sampleIndex = sampleIndex;
    update();
}

void CamCurveChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintCamCurve(p, size(), _profile, tok(), _active, _sampleIndex);
}

void CamCurveChart::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Marks a drag that began with the left button on this chart; the move and release handlers do
    // nothing without it.
    _pressed = true;
    if (onStart)
        onStart(event->position());
}

void CamCurveChart::mouseMoveEvent(QMouseEvent* event)
{
    // Mouse tracking stays off, so Qt sends moves only while a button is down. The flag also
    // leaves out drags made with another button.
    if (_pressed && onMove)
        onMove(event->position());
}

void CamCurveChart::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing another button during a left drag does not end the drag.
    if (event->button() != Qt::LeftButton || !_pressed)
        return;
    _pressed = false;
    if (onEnd)
        onEnd();
}

// Works on its own start profile made from the given one, so the caller's profile stays untouched.
// The labels, chips and fields must all exist before the closing _refresh, which writes to them
// through raw pointers.
CamCurveDialog::CamCurveDialog(QWidget* context, const CamProfile& profile, const QString& title)
    : AppDialog(context, Dismiss::escapeOnly)
    , _p(camEditorStart(profile))
    , _chart(new CamCurveChart)
{
    const Tokens& t = tok();
    setWindowTitle(title);
    // As large as the window allows, 24 pixels inside its edges, up to 1040 × 720.
    QSize room(1040, 720);
    // A window of 900 × 700 leaves 852 × 652. Without a context the full 1040 × 720 stays.
    if (const QWidget* window = context ? context->window() : nullptr)
        room = room.boundedTo(window->size() - QSize(48, 48));
    // The lower limit wins over a small window: 700 × 500 would leave 652 × 452, but the dialog
    // still gets 760 × 520.
    setMinimumSize(room.expandedTo(QSize(760, 520)));

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* icon = new QLabel;
    icon->setPixmap(materialPixmap(QStringLiteral("pie_chart"), qcolor(t.accent), 20));
    header->addWidget(icon);
    header->addWidget(makeLabel(title, 15, 700));
    _summary = makeLabel(QString(), 12, 400, "sub");
    _summary->setObjectName(QStringLiteral("camSummary"));
    header->addWidget(_summary);
    header->addStretch(1);
    _hintLabel = makeLabel(QString(), 11.5, 400, "muted");
    _hintLabel->setObjectName(QStringLiteral("camHint"));
    header->addWidget(_hintLabel);
    auto* close = new QPushButton;
    close->setObjectName(QStringLiteral("camClose"));
    close->setIcon(materialIcon(QStringLiteral("close"), qcolor(t.textSub), 18));
    close->setAccessibleName(QStringLiteral("关闭"));
    // QDialog makes push buttons auto-default, so Enter in a number field could otherwise press
    // this one and close the dialog.
    close->setAutoDefault(false);
    setRole(close, "text");
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    body()->addLayout(header);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(_chart, 1);
    QScrollArea* panel = transparentScrollArea(_controls());
    panel->setFixedWidth(300);
    row->addWidget(panel);
    body()->addLayout(row, 1);

    auto* footer = new QHBoxLayout;
    _riseImpact = makeLabel(QString(), 11.5, 500, "sub");
    _riseImpact->setObjectName(QStringLiteral("riseImpact"));
    _returnImpact = makeLabel(QString(), 11.5, 500, "sub");
    _returnImpact->setObjectName(QStringLiteral("returnImpact"));
    footer->addWidget(_riseImpact);
    footer->addWidget(_returnImpact);
    footer->addStretch(1);
    body()->addLayout(footer);

    addButton(QStringLiteral("取消"), ButtonKind::text, [this] { reject(); });
    // The result is stored before accept() closes the dialog, so applied() holds it as soon as
    // run() returns. Rejecting leaves it empty.
    addButton(QStringLiteral("应用曲线"), ButtonKind::filled, [this] {
        _applied = camApplied(_p);
        accept();
    });

    _chart->onStart = [this](QPointF at) { _start(at); };
    _chart->onMove = [this](QPointF at) { _move(at); };
    _chart->onEnd = [this] { _end(); };
    _refresh();
}

// Builds the side panel and fills the chip and field lists in the order by which _refresh later
// indexes them.
QWidget* CamCurveDialog::_controls()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(4, 0, 8, 0);
    column->setSpacing(8);
    column->addWidget(makeLabel(QStringLiteral("运动规律"), 13, 600));
    const auto lawRow = [&](const QString& label, bool rise, QList<QPushButton*>& chips) {
        column->addWidget(makeLabel(label, 12, 500, "dim"));
        auto* chipRow = new QHBoxLayout;
        chipRow->setSpacing(6);
        for (CamMotionLaw law : chipLaws) {
            // The click runs long after this function has returned, so it captures rise and law by
            // value. It reads _p at click time and therefore edits the current profile.
            QPushButton* chip = formChip(
                linkEnumShown(law), [this, rise, law] { _set(camLawEdit(_p, rise, law)); }, 11);
            chips.append(chip);
            chipRow->addWidget(chip);
        }
        chipRow->addStretch(1);
        column->addLayout(chipRow);
    };
    lawRow(QStringLiteral("升程"), true, _riseChips);
    lawRow(QStringLiteral("回程"), false, _returnChips);

    const auto numRow = [&](const QString& label, CamField field) {
        auto* line = new QHBoxLayout;
        line->addWidget(makeLabel(label, 12, 400), 1);
        QLineEdit* edit = formField(label, QString());
        edit->setAlignment(Qt::AlignCenter);
        edit->setFixedWidth(86);
        // A number counts on Enter; text left in a field without it is overwritten by the next
        // _refresh.
        connect(edit, &QLineEdit::returnPressed, this, [this, edit, field] {
            // Text that does not parse is ignored; the next refresh shows the value again.
            if (const auto next = camFieldEdit(_p, field, edit->text()))
                _set(*next);
            else
                _refresh();
        });
        _fields.append(edit);
        line->addWidget(edit);
        column->addLayout(line);
    };
    // The order of these calls, here and for the phase angles below, must match the values array
    // in _refresh, because fields and values are paired by position.
    numRow(QStringLiteral("基圆半径"), CamField::baseRadius);
    numRow(QStringLiteral("最大升程"), CamField::maxLift);
    const auto divider = [&] {
        auto* line = new QFrame;
        line->setFrameShape(QFrame::HLine);
        column->addWidget(line);
    };
    divider();
    column->addWidget(makeLabel(QStringLiteral("相位区间"), 13, 600));
    numRow(QStringLiteral("升程起点°"), CamField::riseStart);
    numRow(QStringLiteral("升程终点°"), CamField::riseEnd);
    numRow(QStringLiteral("回程起点°"), CamField::returnStart);
    numRow(QStringLiteral("回程终点°"), CamField::returnEnd);
    divider();
    column->addWidget(
        formNote(QStringLiteral("冲击说明：等速在起止点速度突变（刚性冲击）；等加速 / 余弦加速度有限突变"
                                "（柔性冲击）；摆线速度与加速度连续（无冲击）。直接拖动曲线点可自定义。")));
    column->addStretch(1);
    return content;
}

void CamCurveDialog::_set(const CamProfile& p)
{
    _p = p;
    _refresh();
}

// Setting a field's text does not emit returnPressed, so a refresh cannot lead back into an edit.
void CamCurveDialog::_refresh()
{
    _summary->setText(formatFixed(_p.baseRadius, 1) + QStringLiteral(" 基圆 · ") + formatFixed(_p.maxLift, 1)
        + QStringLiteral(" 升程"));
    _hintLabel->setText(_hint);
    for (int i = 0; i < chipLaws.size(); ++i) {
        markChip(_riseChips[i], _p.riseLaw == chipLaws[i]);
        markChip(_returnChips[i], _p.returnLaw == chipLaws[i]);
    }
    const double values[] { _p.baseRadius, _p.maxLift, _p.riseStart, _p.riseEnd, _p.returnStart,
        _p.returnEnd };
    for (int i = 0; i < _fields.size(); ++i)
        _fields[i]->setText(camFieldText(values[i]));
    _riseImpact->setText(QStringLiteral("升程：") + camImpactClass(_p.riseLaw));
    _returnImpact->setText(QStringLiteral("回程：") + camImpactClass(_p.returnLaw));
    _chart->setView(_p, _activeHandle, _sampleIndex);
}

// A press that hits nothing clears the active handle, and the moves that follow are then ignored.
void CamCurveDialog::_start(QPointF pointer)
{
    const auto pick = camPick(_p, _chart->size(), pointer);
    _activeHandle = pick ? std::optional(pick->handle) : std::nullopt;
    // For the other handles the old index stays; it has no effect on the chart, which reads it
    // just for a dragged sample.
    if (pick && pick->handle == CamHandle::sample)
        _sampleIndex = pick->sampleIndex;
    _refresh();
}

void CamCurveDialog::_move(QPointF pointer)
{
    if (!_activeHandle)
        return;
    // Each step starts from the profile the previous step left, not from the one at the press. No
    // result leaves profile and hint as they are.
    const auto edit = camDrag(_p, { *_activeHandle, _sampleIndex }, _chart->size(), pointer);
    if (!edit)
        return;
    // The hint must change first, since _set refreshes the hint label from it.
    _hint = edit->hint;
    _set(edit->profile);
}

// Clears the highlight but keeps the hint of the last drag step on view.
void CamCurveDialog::_end()
{
    _activeHandle.reset();
    _refresh();
}

std::optional<CamProfile> showCamCurveEditor(
    QWidget* context, const CamProfile& profile, const QString& title)
{
    CamCurveDialog dialog(context, profile, title);
    dialog.run();
    // The result is copied out before the dialog on the stack is destroyed; it is empty when the
    // dialog was cancelled.
    return dialog.applied();
}

} // namespace kvq
