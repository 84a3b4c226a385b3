#pragma once

#include "modules/linkage/render/linkage_paint_scene.h"

#include <QPointF>
#include <QString>
#include <optional>

namespace kvq {
struct LinkageDraft;
}

namespace kvq::linkage_draw {

// The layers of the mechanism painter, in world units inside the view transform; each draws
// every element of its kind in list order and skips what it cannot resolve.

// Springs, dampers, bars, joints with frame symbols and sliders, motors.
void paintLinkageSprings(const LinkagePaintScene& s);
void paintLinkageDampers(const LinkagePaintScene& s);
void paintLinkageBars(const LinkagePaintScene& s);
void paintLinkageJoints(const LinkagePaintScene& s);
void paintLinkageMotors(const LinkagePaintScene& s);

// Cams, eccentrics, meshes, gears.
void paintLinkageCams(const LinkagePaintScene& s);
void paintLinkageEccentrics(const LinkagePaintScene& s);
void paintLinkageMeshes(const LinkagePaintScene& s);
void paintLinkageGears(const LinkagePaintScene& s);

// Constraints, dimensions and the canvas's overlays.
void paintLinkageConstraints(const LinkagePaintScene& s);
void paintLinkageDimensions(const LinkagePaintScene& s);
void paintLinkageSnap(const LinkagePaintScene& s, QPointF at);
void paintLinkageDraft(const LinkagePaintScene& s, const LinkageDraft& draft);
void paintLinkageSelection(const LinkagePaintScene& s);
void paintLinkagePending(const LinkagePaintScene& s, const QString& pointId, std::optional<QPointF> hover);

} // namespace kvq::linkage_draw
