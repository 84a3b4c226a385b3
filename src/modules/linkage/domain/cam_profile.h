#pragma once

#include "modules/linkage/domain/linkage_enums.h"

#include <QList>
#include <optional>

namespace kvq {

// Radius of a disc cam over one turn: base circle, rise, dwell at full lift, return, dwell.
// Sample i is the radius at 5·i degrees.
struct CamProfile {
    static constexpr int sampleCount = 72;

    double baseRadius = 36;
    double maxLift = 22;
    double riseStart = 40; // degrees
    double riseEnd = 150;
    double returnStart = 210;
    double returnEnd = 320;
    CamMotionLaw riseLaw = CamMotionLaw::harmonic;
    CamMotionLaw returnLaw = CamMotionLaw::harmonic;
    bool custom = false; // samples edited by hand; rebuilding keeps them unless forced
    QList<double> samples;

    struct Changes {
        std::optional<double> baseRadius {}, maxLift {}, riseStart {}, riseEnd {}, returnStart {},
            returnEnd {};
        std::optional<CamMotionLaw> riseLaw {}, returnLaw {};
        std::optional<bool> custom {};
        std::optional<QList<double>> samples {};
    };
    // Parameters change without recomputing the samples: callers rebuild.
    CamProfile copyWith(const Changes& c) const;

    // The 72 samples computed from the parameters, not custom; a custom profile stays as it is
    // unless forced.
    CamProfile rebuilt(bool force = false) const;

    // Radius at any cam angle in degrees, interpolated between neighbouring samples.
    double radiusAt(double angleDeg) const;

    bool operator==(const CamProfile&) const = default;
};

// Normalised lift of a motion law at the phase position x (clamped to 0..1): 0 at 0, 1 at 1.
double camLawValue(CamMotionLaw law, double x);

} // namespace kvq
