#pragma once

#include "model/project.h"
#include "modules/sequence/layout/bar_layout.h"

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <optional>

namespace kvq {

// What the sequence canvas and its menus find under a point, and how dragged edges snap. Points
// are logical positions (logicalPoint); distances are logical pixels. The view is the project's
// view mode.

// A canvas point in logical coordinates of the view transform.
QPointF logicalPoint(const ViewState& view, QPointF canvasPoint);

struct ZoneBoundaryHit {
    int index = -1;
    bool start = false; // the zone's start, else its end
};

// Bar view: the phase-zone boundary nearer than 9 pixels inside the zone band; the earlier zone,
// and a zone's start before its own end, win ties.
std::optional<ZoneBoundaryHit> hitZoneBoundary(const BarLayout& layout, QPointF p);
// Bar view: the first zone containing the point's angle inside the zone band, else -1.
int hitZoneAt(const BarLayout& layout, QPointF p);

struct HandleHit {
    Action action;
    bool start = false; // the start end, else the end end
    double distance = 0;
};

// Bar and circular views: the nearest action end within 8 pixels; none in the flow view.
std::optional<HandleHit> hitHandle(const Project& project, QSizeF size, QPointF p);
// The key ("from->to") of the dependency route within 7 pixels in the project's view.
std::optional<QString> hitDepKey(const Project& project, QSizeF size, QPointF p);

// Whether two angles lie within the tolerance of each other around the circle.
bool angleNear(double a, double b, double tolerance);

// A dragged action edge at angle x snapped to the nearest cycle end, 5-degree mark, other
// action's edge or zone boundary within 2.5 degrees; x itself when none is that near.
double snapActionAngle(const Project& project, const QString& actionId, double x);
// The same for a zone boundary (up to 400 degrees, against the actions and the other zones),
// limited to 0 to 400.
double snapZoneAngle(const Project& project, int zoneIndex, double x);

} // namespace kvq
