/*
 * Collects point and bar ids in document order, samples the motion, and passes the snapshots with
 * those ids to the series builder, whose result becomes the table text.
 */
#include "modules/linkage/export/linkage_csv.h"

#include "modules/linkage/domain/linkage_analysis.h"

namespace kvq {

QString buildLinkageCsv(const LinkageDocPtr& doc)
{
    QStringList pointIds;
    for (const LinkPoint& p : doc->points)
        pointIds.append(p.id);
    QStringList barIds;
    for (const LinkBar& b : doc->bars)
        barIds.append(b.id);
    const QList<LinkageSnapshot> snapshots = sampleLinkage(doc, 6, 30, 0);
    return linkageSeriesCsv(
        buildLinkageSeries(snapshots, barIds, { LinkMeasureKind::displacement }, pointIds));
}

} // namespace kvq
