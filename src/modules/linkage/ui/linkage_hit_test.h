#pragma once

#include "modules/linkage/domain/linkage_doc.h"

#include <QPointF>
#include <QString>
#include <optional>

namespace kvq {

// The geometric queries of the mechanism canvas over the current document. Positions are world
// units; pick tolerances are screen pixels divided by the document's zoom. Topmost queries walk
// each list from its last element; nearest-candidate snaps keep only strictly nearer candidates,
// so the earlier element wins a tie. None of them changes the document.

// Which part of a dimension lies under the pointer.
enum class LinkDimPart { line, text };

struct LinkDimensionHit {
    QString id;
    LinkDimPart part = LinkDimPart::line;
};

// What a snap shows and what the release of the gesture turns into a merge, mesh or follower.
struct LinkageSnap {
    std::optional<QPointF> target; // snapped position: end of the guide
    std::optional<QPointF> source; // start of the guide
    std::optional<QString> pointId;
    std::optional<QString> gearId;
    std::optional<QString> camId;
    std::optional<QString> camFollowerId; // point the cam being drawn takes as follower
    QString label;

    bool operator==(const LinkageSnap&) const = default;
};

// A gear being drawn: the gear it starts from, its centre and radius.
struct LinkageGearDraft {
    std::optional<QString> baseId;
    std::optional<QPointF> center; // set exactly while a gear is being drawn
    double radius = 44;
    LinkGearKind kind = LinkGearKind::gear;
};

// The document's zoom, 1 for a zoom that cannot divide.
double linkagePickZoom(const LinkageDoc& doc);
// Distance from p to the segment; the distance to a for a segment shorter than about 0.03.
double linkageDistToSegment(QPointF p, QPointF a, QPointF b);

std::optional<QString> linkageHit(const LinkageDoc& doc, QPointF world, bool pointsOnly = false);
std::optional<LinkDimensionHit> linkageDimensionPartUnder(const LinkageDoc& doc, QPointF world);
std::optional<QString> linkageDimensionUnder(const LinkageDoc& doc, QPointF world);
// The slider point whose rail lies under the pointer; none while a visible point is nearer than
// the point tolerance.
std::optional<QString> linkageRailUnder(const LinkageDoc& doc, QPointF world);
std::optional<QString> linkageGearUnder(const LinkageDoc& doc, QPointF world);
// A bar, gear, cam or eccentric.
std::optional<QString> linkageConstraintTargetUnder(const LinkageDoc& doc, QPointF world);
// A point id or a rail end reference.
std::optional<QString> linkageDimensionRefUnder(const LinkageDoc& doc, QPointF world);

QPointF linkageSnapWorld(const LinkageDoc& doc, QPointF world);
// The direction from start to end rounded to 15 degrees, in radians; 0 for drags under 4 units.
double linkageSnapAngle(QPointF start, QPointF end);

// The gear a snap measures a gear not yet created with.
LinkGear linkageProbeGear(LinkGearKind kind, double radius);

// Where a dragged point goes for the pointer position p; fills the snap afresh.
QPointF linkagePointSnapTarget(const LinkageDoc& doc, const QString& pointId, QPointF p, LinkageSnap& snap);
// The follower a cam being drawn would take, with its guide.
void linkageUpdateCamSnap(const LinkageDoc& doc, QPointF center, double rx, double ry, LinkageSnap& snap);
// Sizes the gear being drawn for the pointer, placing it in mesh with its base gear.
void linkageUpdateGearDraft(const LinkageDoc& doc, LinkageGearDraft& draft, QPointF p, LinkageSnap& snap);
std::optional<QString> linkageNearestTangentGear(
    const LinkageDoc& doc, QPointF center, double radius, LinkGearKind kind, double maxDistance);

} // namespace kvq
