#pragma once

#include "model/project.h"

#include <QList>
#include <QSet>
#include <QString>
#include <utility>

namespace kvq {

// The values of the cycle statistics. All look at the cycle from 0 to 360 degrees only: the part
// of a wrapping action past 360 counts for no sample or degree, only for the station sums.

// The critical action ids in action-list order, joined by " → "; "—" for none.
QString criticalChain(const Project& project, const QSet<QString>& criticalIds);
// The most actions running at one of the angles 0, 5, ..., 360 and the first such angle.
QString maxParallel(const QList<Action>& actions);
// The share of the whole degrees 0 .. 359 that some action touches.
QString coverage(const QList<Action>& actions);
// The station id with the largest sum of durations, the first one on a tie; "—" for none.
QString bottleneck(const Project& project);

// The six label and value rows of the statistics dialog.
QList<std::pair<QString, QString>> cycleStatsRows(const Project& project, const QSet<QString>& criticalIds);

} // namespace kvq
