/*
 * Builds preset motion curves as sample tables and evaluates a curve at a given time. valueAt
 * folds the time into one period, finds the two samples around it and blends them.
 */
#include "modules/linkage/domain/link_motor_curve.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace kvq {

namespace {

// The presets divide by 47.0, the number of intervals between 48 samples; change them together.
constexpr int kPresetSamples = 48;

LinkMotorCurve preset(double periodMs, const std::function<double(int)>& sample)
{
    LinkMotorCurve c;
    c.periodMs = periodMs;
    for (int i = 0; i < kPresetSamples; ++i)
        c.samples.append(sample(i));
    return c;
}

} // namespace

LinkMotorCurve LinkMotorCurve::copyWith(const Changes& c) const
{
    return { c.samples.value_or(samples), c.periodMs.value_or(periodMs) };
}

double LinkMotorCurve::valueAt(double t) const
{
    const qsizetype n = samples.size();
    // The midpoint, which signedValueAt turns into 0.
    if (n < 2)
        return 0.5;
    const double period = periodMs > 10 ? periodMs : 2000;
    double phase = t * 1000 / period;
    // Subtracting the floor also wraps negative times: t = -0.5 with a 2000 ms period gives -0.25,
    // then 0.75.
    phase -= std::floor(phase);
    if (!std::isfinite(phase) || phase >= 1 || phase < 0)
        phase = 0;
    const double pos = phase * static_cast<double>(n - 1);
    // Stopping at n - 2 keeps sample i + 1 inside the list.
    const qsizetype i = std::clamp<qsizetype>(static_cast<qsizetype>(std::floor(pos)), 0, n - 2);
    const double f = pos - static_cast<double>(i);
    const double a = std::clamp(samples[i], 0.0, 1.0);
    const double b = std::clamp(samples[i + 1], 0.0, 1.0);
    // The blend has zero slope at both samples. For samples 0 and 1, f = 0.25 gives 0.15625 rather
    // than 0.25.
    return a + f * f * (3 - 2 * f) * (b - a);
}

LinkMotorCurve LinkMotorCurve::sine(double periodMs)
{
    return preset(periodMs, [](int i) { return 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / 47.0); });
}

LinkMotorCurve LinkMotorCurve::triangle(double periodMs)
{
    // The peak falls between samples 23 and 24, which both hold 46/47, so the curve tops out near
    // 0.979.
    return preset(periodMs, [](int i) { return i <= 23.5 ? 2.0 * i / 47.0 : 2.0 * (1 - i / 47.0); });
}

LinkMotorCurve LinkMotorCurve::trapezoid(double periodMs)
{
    // Rest, rise, dwell, fall and rest take 15, 25, 20, 25 and 15 percent of the period.
    return preset(periodMs, [](int i) {
        const double u = i / 47.0;
        if (u <= 0.15)
            return 0.0;
        if (u <= 0.4)
            return (u - 0.15) / 0.25;
        if (u <= 0.6)
            return 1.0;
        if (u <= 0.85)
            return (0.85 - u) / 0.25;
        return 0.0;
    });
}

LinkMotorCurve linkMotorCurveFromPreset(LinkMotorCurvePreset preset, double periodMs)
{
    switch (preset) {
    case LinkMotorCurvePreset::trapezoid:
        return LinkMotorCurve::trapezoid(periodMs);
    case LinkMotorCurvePreset::triangle:
        return LinkMotorCurve::triangle(periodMs);
    case LinkMotorCurvePreset::sine:
        break;
    }
    return LinkMotorCurve::sine(periodMs);
}

} // namespace kvq
