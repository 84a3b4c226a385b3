#pragma once

#include "model/project.h"

#include <optional>
#include <utility>

namespace kvq {

// The start of a moved action snapped so that its start or end edge lands on the nearest
// reference within the threshold (cycle ends, the 5-degree grid, the other actions' edges, the
// phase zones' bounds), with the reference snapped to.
std::pair<double, std::optional<double>> snapActionStart(
    const QString& actionId, const Project& project, double duration, double start, double threshold);

} // namespace kvq
