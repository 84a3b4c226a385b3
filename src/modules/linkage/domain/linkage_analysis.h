#pragma once

#include "modules/linkage/domain/linkage_doc.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <utility>

namespace kvq {

// One sampled frame: the time in seconds and the document solved at it.
struct LinkageSnapshot {
    double time = 0;
    LinkageDocPtr doc;
};

// One named curve of the motion analysis: x of each point is the time in seconds, y the value.
struct LinkageSeries {
    QString id; // unique within one result
    QString label;
    QString unit; // "mm", "°", "mm/s", "°/s", "mm/s²", "°/s²" or "N"
    Argb color = 0;
    LinkMeasureKind kind = LinkMeasureKind::displacement;
    QList<QPointF> points;

    // (min, max) of the values; (0, 1) when empty, widened by 1 each way when flat.
    std::pair<double, double> range() const;
};

// At most this many frames (plus the first) are sampled: ten minutes at 60 frames per second.
inline constexpr int maxLinkageSampleFrames = 36000;

// The mechanism run from start to end seconds at a fixed frame rate (1 to 120 per second): count + 1
// snapshots, each frame solved from the previous frame's pose. A window longer than
// maxLinkageSampleFrames frames ends there.
QList<LinkageSnapshot> sampleLinkage(
    const LinkageDocPtr& doc, double endSeconds, double fps, double startSeconds = 0, int iterations = 28);

// Displacement, velocity and acceleration of the points (x and y) and of the bars' angles, and the
// support reaction at the points; the order of the lists decides the order of the series. Colours
// follow each element's place in the first snapshot, so a series keeps its colour whatever else is
// measured, and the curves of one chart differ.
QList<LinkageSeries> buildLinkageSeries(const QList<LinkageSnapshot>& snapshots, const QStringList& barIds,
    const QList<LinkMeasureKind>& kinds, const QStringList& pointIds);

// Comma-separated text, one row per point of the first series. Labels hold element ids from files,
// so fields are quoted where they need it.
QString linkageSeriesCsv(const QList<LinkageSeries>& series);

} // namespace kvq
