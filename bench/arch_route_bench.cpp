/*
 * Measures connector routing on generated pages, both from nothing and with the routes already
 * cached. The cache goes with a document's connector list, so the uncached cases route a fresh
 * bench::unroutedCopy in each iteration, and the small cost of that copy is part of their time.
 * The dense-page case also judges the routes it got, after timing has ended.
 */
#include "bench_projects.h"
#include "modules/architecture/domain/arch_connectors.h"

#include <benchmark/benchmark.h>

namespace kvq {
namespace {

// Every connector's route from nothing, as on the first paint of a new document value.
void BM_ArchRouteAllConnectors(benchmark::State& state)
{
    const ArchDocPtr page = bench::archPage(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(archConnectorGeometries(bench::unroutedCopy(page)));
    }
}
BENCHMARK(BM_ArchRouteAllConnectors)
    ->ArgNames({ "shapes", "connectors" })
    ->Args({ 100, 50 })
    ->Args({ 200, 200 })
    ->Args({ 500, 300 })
    ->Unit(benchmark::kMillisecond);

// The routes of the dense pages, with how many of them run through a shape other than their ends'.
void BM_ArchRouteDensePage(benchmark::State& state)
{
    const ArchDocPtr page = bench::archPage(int(state.range(0)), int(state.range(1)));
    QList<ArchConnGeometry> routes;
    // Assigned inside the timed loop so that the last iteration's routes remain for the count
    // below.
    for (auto _ : state)
        benchmark::DoNotOptimize(routes = archConnectorGeometries(bench::unroutedCopy(page)));
    int routed = 0, crossing = 0, segments = 0;
    for (qsizetype i = 0; i < page->connectors.size(); ++i) {
        const ArchConnector& c = page->connectors[i];
        // Loose ends and hand-placed waypoints are left out of the count. With 50 connectors
        // archPage gives five a waypoint and three a loose end, one of them both, so 43 count as
        // routed.
        if (!c.fromId || !c.toId || !c.mids.isEmpty())
            continue;
        ++routed;
        const QList<QPointF>& pts = routes[i].points;
        bool any = false;
        for (qsizetype k = 1; k < pts.size(); ++k) {
            // The segment's bounding box, which for a horizontal or vertical segment is the
            // segment itself.
            const double x0 = std::min(pts[k - 1].x(), pts[k].x()), x1 = std::max(pts[k - 1].x(), pts[k].x());
            const double y0 = std::min(pts[k - 1].y(), pts[k].y()), y1 = std::max(pts[k - 1].y(), pts[k].y());
            for (const ArchShape& s : page->shapes) {
                if (s.id == *c.fromId || s.id == *c.toId)
                    continue;
                const QRectF& r = s.rect;
                // The strict comparisons let a segment run along an edge without counting, while a
                // flat one at y = 50 still hits a shape from 40 to 60. Each pair of segment and
                // shape adds one to `segments`, so one segment through three shapes adds three.
                if (x0 < r.right() && x1 > r.left() && y0 < r.bottom() && y1 > r.top())
                    ++segments, any = true;
            }
        }
        // Adds one per connector at most, however many shapes it runs through.
        crossing += any;
    }
    state.counters["routed"] = routed;
    state.counters["crossing"] = crossing;
    state.counters["segments"] = segments;
}
BENCHMARK(BM_ArchRouteDensePage)
    ->ArgNames({ "shapes", "connectors" })
    ->Args({ 100, 50 })
    ->Args({ 200, 100 })
    ->Args({ 400, 200 })
    ->Args({ 600, 300 })
    ->Args({ 800, 400 })
    ->Args({ 2000, 500 })
    ->Unit(benchmark::kMillisecond);

// What a repaint of an unchanged document pays for its connectors.
void BM_ArchConnectorGeometriesCached(benchmark::State& state)
{
    const ArchDocPtr page = bench::archPage(500, 300);
    // Fills the cache before timing; the loop must pass this same document to find it.
    archConnectorGeometries(page);
    for (auto _ : state)
        benchmark::DoNotOptimize(archConnectorGeometries(page));
}
BENCHMARK(BM_ArchConnectorGeometriesCached)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace kvq
