#pragma once

#include "model/project.h"

namespace kvq::bench {

// A large sequence project: `actions` named, coloured actions spread over `lanes` lanes, and
// `dependencies` of all four types with lags, each leading backwards so there is no cycle.
Project largeSequenceProject(int actions, int lanes, int dependencies);

} // namespace kvq::bench
