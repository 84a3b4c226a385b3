#pragma once

#include "modules/linkage/domain/linkage_records.h"
#include "text/json_io.h"

#include <QString>
#include <optional>

namespace kvq {

// The motion of a drive as the user describes it, read from the words themselves or from an AI
// answer; the mechanism module copies it into a motor.
struct LinkageMotionSpec {
    LinkMotorKind kind = LinkMotorKind::rotary;
    LinkMotorCurve curve;
    double amplitude = 90; // degrees (rotary) or document units (linear), 0.1 to 10000
    double phase = 0;
    double speed = 60;
    QString label;

    // Never fails: whatever the text does not say takes its default.
    static LinkageMotionSpec fromPrompt(const QString& description, LinkMotorKind assumed);

    // None when the object yields no usable curve. Keys of the wrong JSON kind fail with JsonError.
    static std::optional<LinkageMotionSpec> fromJson(const Json& object, LinkMotorKind assumed);
};

} // namespace kvq
