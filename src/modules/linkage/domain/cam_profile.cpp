/*
 * Computes a disc cam's radius table from its parameters and reads radii back from it. rebuilt
 * samples the rise, dwell and return through camLawValue, and radiusAt interpolates between the
 * entries, wrapping at a full turn. copyWith carries the old table over unless given new samples,
 * so a changed parameter shows only after rebuilt.
 */
#include "modules/linkage/domain/cam_profile.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kvq {

CamProfile CamProfile::copyWith(const Changes& c) const
{
    CamProfile p = *this;
    p.baseRadius = c.baseRadius.value_or(baseRadius);
    p.maxLift = c.maxLift.value_or(maxLift);
    p.riseStart = c.riseStart.value_or(riseStart);
    p.riseEnd = c.riseEnd.value_or(riseEnd);
    p.returnStart = c.returnStart.value_or(returnStart);
    p.returnEnd = c.returnEnd.value_or(returnEnd);
    p.riseLaw = c.riseLaw.value_or(riseLaw);
    p.returnLaw = c.returnLaw.value_or(returnLaw);
    p.custom = c.custom.value_or(custom);
    if (c.samples)
        p.samples = *c.samples;
    return p;
}

double camLawValue(CamMotionLaw law, double x)
{
    x = std::clamp(x, 0.0, 1.0);
    switch (law) {
    case CamMotionLaw::constantAcceleration:
        // Two parabolas that meet at 0.5: x = 0.25 gives 0.125 and x = 0.75 gives 0.875.
        return x < 0.5 ? 2 * x * x : 1 - 2 * (1 - x) * (1 - x);
    case CamMotionLaw::harmonic:
        return (1 - std::cos(std::numbers::pi * x)) / 2;
    case CamMotionLaw::cycloidal:
        return x - std::sin(2 * std::numbers::pi * x) / (2 * std::numbers::pi);
    // Custom has no formula of its own and shares the straight line.
    case CamMotionLaw::constantVelocity:
    case CamMotionLaw::custom:
        break;
    }
    return x;
}

CamProfile CamProfile::rebuilt(bool force) const
{
    if (custom && !force)
        return *this;
    // The floor keeps the divisions below finite when a phase has no length or ends before it
    // starts.
    const double riseSpan = std::max(riseEnd - riseStart, 1e-6);
    const double returnSpan = std::max(returnEnd - returnStart, 1e-6);
    QList<double> radii;
    radii.reserve(sampleCount);
    for (int i = 0; i < sampleCount; ++i) {
        const double theta = 5.0 * i;
        double u = 0;
        // With the default profile, sample 19 lies at 95°: x = 55 / 110 = 0.5, u = 0.5, radius 36
        // + 11 = 47.
        if (riseStart <= theta && theta <= riseEnd)
            u = camLawValue(riseLaw, (theta - riseStart) / riseSpan);
        else if (riseEnd < theta && theta < returnStart)
            u = 1;
        else if (returnStart <= theta && theta <= returnEnd)
            u = 1 - camLawValue(returnLaw, (theta - returnStart) / returnSpan);
        radii.append(baseRadius + std::clamp(u, 0.0, 1.0) * maxLift);
    }
    CamProfile p = *this;
    p.samples = radii;
    p.custom = false;
    return p;
}

double CamProfile::radiusAt(double angleDeg) const
{
    if (samples.size() != sampleCount) {
        // A custom profile cannot be rebuilt without force; with a sample count other than 72
        // (an empty or damaged file) it falls back to the base circle instead of rebuilding again.
        if (custom)
            return baseRadius;
        // The rebuilt copy has 72 samples, so this recurses only once. It is not stored: each such
        // call computes the table again.
        return rebuilt().radiusAt(angleDeg);
    }
    double m = std::isfinite(angleDeg) ? std::fmod(angleDeg, 360.0) : 0.0;
    if (m < 0)
        m += 360;
    // A tiny negative remainder plus 360 can round to exactly 360.
    if (m >= 360)
        m = 0;
    const double k = std::floor(m / 5);
    const int i = static_cast<int>(k) % sampleCount;
    // The last interval closes onto sample 0: 357.5° gives i = 71, j = 0, f = 0.5.
    const int j = (i + 1) % sampleCount;
    const double f = m / 5 - k;
    return samples[i] * (1 - f) + samples[j] * f;
}

} // namespace kvq
