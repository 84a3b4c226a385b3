#pragma once

#include "modules/architecture/domain/arch_models.h"

#include <QPainterPath>
#include <functional>

namespace kvq {

// Everything drawn or hit-tested of one connector.
struct ArchConnGeometry {
    QList<QPointF> points; // axis-parallel, from the start point to the end point; never empty
    QPainterPath path; // the polyline with rounded corners
    QPointF labelPoint; // the middle of the longest segment

    QPointF start() const { return points.first(); }
    QPointF end() const { return points.last(); }
};

// Replaces an end shape after lookup: the canvas passes its live move and resize preview.
using ArchShapeOverride = std::function<ArchShape(const ArchShape&)>;

// The connector's route, recomputed from the document: ends attached to shapes share the shape's
// side in slots ordered by where their other ends lie; a connector between two shapes without
// waypoints is routed around every visible shape.
ArchConnGeometry archConnectorGeometry(
    const ArchDoc& doc, const ArchConnector& connector, const ArchShapeOverride& override = {});

// The geometry of every connector of the document, in document order. The routes are computed once
// per value of the shapes, connectors and layers and shared by every caller holding them, so
// painting, hit tests and exports do not route again, nor does a pan or a zoom. With an override, only the connectors whose end shapes it
// changes are routed afresh. A null document has none.
QList<ArchConnGeometry> archConnectorGeometries(
    const ArchDocPtr& doc, const ArchShapeOverride& override = {});

// Where the ray from the shape's centre towards the target leaves its connector outline: the
// inscribed ellipse for ellipses and circles, the rectangle for every other type.
QPointF archBorderPoint(const ArchShape& shape, QPointF target);
// A point of the connector outline near p (for ellipses the radial projection).
QPointF archNearestBorderPoint(const ArchShape& shape, QPointF p);

// The points made axis-parallel: offsets of 6 or less across the main direction are dropped,
// points closer than 2 merge and collinear middle points go.
QList<QPointF> orthoPolyline(const QList<QPointF>& points);

} // namespace kvq
