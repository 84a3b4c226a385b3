#pragma once

#include "model/project.h"

#include <QList>
#include <QString>

namespace kvq {

enum class LaneRowKind { empty, action, lane };

// What one row of the lane list shows; a row is redrawn only when its model changes.
struct LaneRowModel {
    LaneRowKind kind = LaneRowKind::empty;
    int lane = 0;
    int position = 1; // the number in the badge, from 1
    QString actionId; // the action a tap selects and the edit button opens; empty for an empty lane
    Argb badgeColor = 0;
    QString title;
    int titleLines = 1;
    QString subtitle;
    QString rightTop;
    QString rightBottom;
    int slots = 1;
    bool selected = false;
    bool readOnly = false; // the flow view: no editing from the row
    bool canDelete = false;

    bool operator==(const LaneRowModel&) const = default;
};

// One row per drawn lane, in drawing order. barView chooses the angle span over the lane label in
// the right column.
QList<LaneRowModel> laneRowModels(const Project& project, bool barView);

} // namespace kvq
