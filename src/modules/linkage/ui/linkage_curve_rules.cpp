/*
 * Turns pointer positions and typed text into edited copies of a cam profile or a motor curve; the
 * functions keep no state and leave their inputs untouched. For the cam, camPick finds what lies
 * under the pointer and camDrag turns that pick and a later pointer into a new profile with a
 * readout. Both build CamChartGeometry from the size and profile they are given, so they need the
 * same chart size to agree on pixels. Typed numbers go through camFieldEdit, which shares the
 * phase limits of the drags. An empty optional means that nothing was hit or that the edit is
 * refused.
 */
#include "modules/linkage/ui/linkage_curve_rules.h"

#include "text/number_format.h"

#include <algorithm>
#include <cmath>

namespace kvq {

namespace {

// A clamp that refuses inverted bounds: a profile stored out of order gives no room to move.
std::optional<double> orderedClamp(double value, double lo, double hi)
{
    // Written as a negation so that a NaN bound is refused too; std::clamp has undefined behaviour
    // when the bounds are inverted.
    if (!(lo <= hi))
        return std::nullopt;
    return std::clamp(value, lo, hi);
}

// Snaps to the nearest multiple of step: 12.3 with step 0.5 is 24.6 steps, rounded to 25, giving
// 12.5.
double roundTo(double value, double step)
{
    return std::round(value / step) * step;
}

const char* handleWord(CamHandle handle)
{
    switch (handle) {
    case CamHandle::riseStart:
        return "升程起点";
    case CamHandle::riseEnd:
        return "升程终点";
    case CamHandle::returnStart:
        return "回程起点";
    case CamHandle::returnEnd:
        return "回程终点";
    case CamHandle::lift:
        return "最大升程";
    case CamHandle::sample:
        break;
    }
    return "自定义点";
}

// The phase angle edit shared by the handles and the number rows, within the order of the phases.
std::optional<CamProfile> withPhase(const CamProfile& p, CamHandle handle, double value)
{
    // Each phase angle stays at least 5° from its neighbours. With riseStart 30 and returnStart
    // 180, riseEnd is held to 35 .. 175, so 200 becomes 175.
    CamProfile::Changes c;
    switch (handle) {
    case CamHandle::riseStart:
        if (const auto v = orderedClamp(value, 0, p.riseEnd - 5))
            c.riseStart = v;
        break;
    case CamHandle::riseEnd:
        if (const auto v = orderedClamp(value, p.riseStart + 5, p.returnStart - 5))
            c.riseEnd = v;
        break;
    case CamHandle::returnStart:
        if (const auto v = orderedClamp(value, p.riseEnd + 5, p.returnEnd - 5))
            c.returnStart = v;
        break;
    case CamHandle::returnEnd:
        if (const auto v = orderedClamp(value, p.returnStart + 5, 360))
            c.returnEnd = v;
        break;
    default:
        break;
    }
    // Reached with nothing set when the neighbours leave no room or the handle is not a phase
    // angle; the caller then gets no new profile.
    if (!c.riseStart && !c.riseEnd && !c.returnStart && !c.returnEnd)
        return std::nullopt;
    return p.copyWith(c).rebuilt(true);
}

} // namespace

// The margins leave room around the plot, and top is the radius at its upper edge. Base radius 40
// and lift 20 give 40 + 23 + 4 = 67, so the highest point, 60, stays below that edge.
CamChartGeometry::CamChartGeometry(QSizeF size, const CamProfile& profile)
    : plot(QPointF(54, 18), QPointF(size.width() - 18, size.height() - 40))
    , top(profile.baseRadius + 1.15 * profile.maxLift + 4)
{
}

double CamChartGeometry::xOf(double degrees) const
{
    return plot.left() + std::clamp(degrees, 0.0, 360.0) / 360 * plot.width();
}

// Pixel y grows downwards, so radius 0 lies on the bottom edge and larger radii move up.
double CamChartGeometry::yOf(double radius) const
{
    return plot.bottom() - radius / std::max(top, 1.0) * plot.height();
}

// Snaps to 5° and does not limit the result: a pointer left of the plot can give a negative angle,
// one to the right more than 360. Callers handle that themselves.
double CamChartGeometry::degOf(double x) const
{
    return roundTo((x - plot.left()) / std::max(plot.width(), 1.0) * 360, 5);
}

double CamChartGeometry::radiusOf(double y) const
{
    return roundTo((plot.bottom() - y) / std::max(plot.height(), 1.0) * top, 0.5);
}

QPointF CamChartGeometry::handleAt(const CamProfile& p, CamHandle handle) const
{
    const double tip = p.baseRadius + p.maxLift;
    switch (handle) {
    case CamHandle::riseStart:
        return { xOf(p.riseStart), yOf(p.baseRadius) };
    case CamHandle::riseEnd:
        return { xOf(p.riseEnd), yOf(tip) };
    case CamHandle::returnStart:
        return { xOf(p.returnStart), yOf(tip) };
    case CamHandle::returnEnd:
        return { xOf(p.returnEnd), yOf(p.baseRadius) };
    default:
        // The lift handle sits midway between the end of the rise and the start of the return, at
        // full lift.
        return { xOf((p.riseEnd + p.returnStart) / 2), yOf(tip) };
    }
}

CamProfile camEditorStart(const CamProfile& given)
{
    if (given.samples.size() == CamProfile::sampleCount)
        return given;
    return given.rebuilt(true);
}

std::optional<CamPick> camPick(const CamProfile& p, QSizeF size, QPointF pointer)
{
    const CamChartGeometry g(size, p);
    // Handles are tried before the curve, and the first within 15 pixels wins, even if a later one
    // is nearer.
    for (CamHandle handle : { CamHandle::riseStart, CamHandle::riseEnd, CamHandle::returnStart,
             CamHandle::returnEnd, CamHandle::lift }) {
        const QPointF d = g.handleAt(p, handle) - pointer;
        if (std::hypot(d.x(), d.y()) <= 15)
            return CamPick { handle };
    }
    if (pointer.x() < g.plot.left() || p.samples.size() != CamProfile::sampleCount)
        return std::nullopt;
    // degOf already returns multiples of 5, so the division gives a sample number. The remainder
    // wraps angles past the last sample round to the start of the turn.
    const int k = clampedIntPart(g.degOf(pointer.x()) / 5, 0, 1 << 20) % CamProfile::sampleCount;
    if (std::abs(pointer.y() - g.yOf(p.samples[k])) > 18)
        return std::nullopt;
    return CamPick { CamHandle::sample, k };
}

std::optional<CamEdit> camDrag(const CamProfile& p, CamPick pick, QSizeF size, QPointF pointer)
{
    const CamChartGeometry g(size, p);
    const double theta = std::clamp(g.degOf(pointer.x()), 0.0, 360.0);
    // A negative lift leaves an empty radius band: every drag is refused.
    const auto r = orderedClamp(g.radiusOf(pointer.y()), p.baseRadius, p.baseRadius + p.maxLift);
    if (!r)
        return std::nullopt;
    const QString word = QString::fromUtf8(handleWord(pick.handle));
    if (pick.handle == CamHandle::lift) {
        const CamProfile next
            = p.copyWith({ .maxLift = std::clamp(*r - p.baseRadius, 1.0, 200.0) }).rebuilt(true);
        return CamEdit { next,
            word + QLatin1Char(' ') + formatFixed(next.maxLift, 1) + QStringLiteral(" mm") };
    }
    if (pick.handle == CamHandle::sample) {
        // The pick comes from the caller, so its index is checked against this profile before it
        // is used to write.
        if (p.samples.size() != CamProfile::sampleCount || pick.sampleIndex < 0
            || pick.sampleIndex >= CamProfile::sampleCount)
            return std::nullopt;
        QList<double> samples = p.samples;
        samples[pick.sampleIndex] = *r;
        // Not rebuilt, unlike the other edits, because recomputing the samples from the motion
        // laws would lose the point just moved.
        const CamProfile next
            = p.copyWith({ .riseLaw = CamMotionLaw::custom, .custom = true, .samples = samples });
        return CamEdit { next,
            word + QStringLiteral(" %1° = ").arg(pick.sampleIndex * 5) + formatFixed(*r, 1)
                + QStringLiteral(" mm") };
    }
    const auto next = withPhase(p, pick.handle, theta);
    if (!next)
        return std::nullopt;
    // Read from the new profile rather than from theta, so the readout shows the limit when the
    // pointer has gone past it.
    const double value = pick.handle == CamHandle::riseStart ? next->riseStart
        : pick.handle == CamHandle::riseEnd                  ? next->riseEnd
        : pick.handle == CamHandle::returnStart              ? next->returnStart
                                                             : next->returnEnd;
    return CamEdit { *next, word + QLatin1Char(' ') + formatFixed(value, 0) + QStringLiteral("°") };
}

std::optional<CamProfile> camFieldEdit(const CamProfile& p, CamField field, const QString& text)
{
    const auto v = parseUserNumber(text.trimmed());
    if (!v)
        return std::nullopt;
    switch (field) {
    case CamField::baseRadius:
        return p.copyWith({ .baseRadius = *v }).rebuilt(true);
    case CamField::maxLift:
        return p.copyWith({ .maxLift = *v }).rebuilt(true);
    case CamField::riseStart:
        return withPhase(p, CamHandle::riseStart, *v);
    case CamField::riseEnd:
        return withPhase(p, CamHandle::riseEnd, *v);
    case CamField::returnStart:
        return withPhase(p, CamHandle::returnStart, *v);
    case CamField::returnEnd:
        return withPhase(p, CamHandle::returnEnd, *v);
    }
    return std::nullopt;
}

QString camFieldText(double value)
{
    // Near-whole values lose their decimal: 12.04 shows as 12, while 12.06 shows as 12.1.
    const double whole = std::round(value);
    return std::abs(value - whole) < 0.05 ? formatFixed(whole, 0) : formatFixed(value, 1);
}

CamProfile camLawEdit(const CamProfile& p, bool rise, CamMotionLaw law)
{
    CamProfile::Changes c;
    (rise ? c.riseLaw : c.returnLaw) = law;
    return p.copyWith(c).rebuilt(true);
}

CamProfile camApplied(const CamProfile& p)
{
    // A custom profile keeps its samples as they are; any other has them derived again from its
    // parameters.
    return p.custom ? p : p.rebuilt(true);
}

QString camImpactClass(CamMotionLaw law)
{
    switch (law) {
    case CamMotionLaw::constantVelocity:
        return QStringLiteral("刚性冲击");
    case CamMotionLaw::constantAcceleration:
    case CamMotionLaw::harmonic:
        return QStringLiteral("柔性冲击");
    case CamMotionLaw::cycloidal:
        return QStringLiteral("无冲击");
    case CamMotionLaw::custom:
        break;
    }
    return QStringLiteral("自定义");
}

LinkMotorCurve motorCurveEditorStart(const LinkMotorCurve& given)
{
    return given.isReady() ? given : LinkMotorCurve::sine();
}

// Text that does not read keeps the curve's own period. No range is applied here: "50" gives 50,
// which motorCurveApplied raises to 100.
double motorCurvePeriod(const QString& text, const LinkMotorCurve& curve)
{
    return parseUserNumber(text.trimmed()).value_or(curve.periodMs);
}

LinkMotorCurve motorCurveApplied(const LinkMotorCurve& curve, const QString& periodText)
{
    return curve.copyWith({ .periodMs = std::clamp(motorCurvePeriod(periodText, curve), 100.0, 600000.0) });
}

QList<double> motorCurveBrush(const QList<double>& samples, QPointF pointer, double width, double height)
{
    const int n = static_cast<int>(samples.size());
    if (n < 2)
        return samples;
    // The nearest sample is the brush centre: with 11 samples and width 200, x = 120 gives 0.6 ×
    // 10, index 6. Outside positions are held to the edges, and a zero width selects the first
    // sample.
    const double across = width > 0 ? std::clamp(pointer.x() / width, 0.0, 1.0) : 0.0;
    const int c = std::clamp(static_cast<int>(std::round(across * (n - 1))), 0, n - 1);
    const double v = height > 0 ? std::clamp(1 - pointer.y() / height, 0.0, 1.0) : 0.0;
    QList<double> out = samples;
    // Pulls up to five samples towards v, with weight 1 at the centre, 2/3 beside it and 1/3 two
    // away. On a flat curve at 0, v = 1 leaves 1/3, 2/3, 1, 2/3, 1/3. Near the ends the brush is
    // cut short and does not wrap.
    for (int i = std::max(c - 2, 0); i <= std::min(c + 2, n - 1); ++i) {
        const double d = std::abs(i - c) / 3.0;
        out[i] = out[i] + (v - out[i]) * (1 - d);
    }
    return out;
}

} // namespace kvq
