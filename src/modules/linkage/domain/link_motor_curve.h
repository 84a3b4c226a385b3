#pragma once

#include "modules/linkage/domain/linkage_enums.h"

#include <QList>
#include <optional>

namespace kvq {

// A periodic motion law of a driver: values from 0 to 1 spread evenly over one period, sample k
// at the fraction k / (n − 1) of it. The last sample is not joined back to the first.
struct LinkMotorCurve {
    QList<double> samples;
    double periodMs = 2000;

    struct Changes {
        std::optional<QList<double>> samples {};
        std::optional<double> periodMs {};
    };
    LinkMotorCurve copyWith(const Changes& c) const;

    // Only a ready curve drives a driver and is written to a file.
    bool isReady() const { return samples.size() >= 2 && periodMs > 10; }
    // Value from 0 to 1 at t seconds, smooth-stepped between samples.
    double valueAt(double t) const;
    double signedValueAt(double t) const { return 2 * valueAt(t) - 1; }

    static LinkMotorCurve sine(double periodMs = 2000);
    static LinkMotorCurve triangle(double periodMs);
    static LinkMotorCurve trapezoid(double periodMs);

    bool operator==(const LinkMotorCurve&) const = default;
};

LinkMotorCurve linkMotorCurveFromPreset(LinkMotorCurvePreset preset, double periodMs);

} // namespace kvq
