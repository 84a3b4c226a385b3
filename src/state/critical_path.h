#pragma once

#include "model/project.h"

#include <QSet>
#include <QString>

namespace kvq {

// The longest chain of dependencies through the actions, by durations, dependency types and lags
// alone (the stored starts play no part).
struct CriticalPath {
    QSet<QString> ids; // actions on the path
    QSet<QString> edges; // "from->to" of each dependency on the path
};

CriticalPath computeCriticalPath(const Project& project);

// Whether two action lists have the same critical path because everything it is computed from
// is equal: the ids in order, the durations and the dependencies. Moving an action's start
// leaves them equal.
bool sameCriticalInputs(const ActionList& a, const ActionList& b);

} // namespace kvq
