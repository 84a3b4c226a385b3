/*
 * Turns freehand strokes into one diagram shape, or into nothing when no shape fits. A stroke is
 * thinned, refused if tiny, tried as a cylinder if it holds far more ink than an outline needs,
 * and then sent by the gap between its ends to the open or the closed classifier. The closed side
 * counts corners on evenly spaced points; the open side tries a straight line, then an arrow, then
 * a polyline or curve. Two strokes are first joined at their nearest ends and then take the same
 * route. Nothing is kept between calls, and y grows downward.
 */
#include "modules/architecture/domain/arch_recognizer.h"

#include "model/path_measure.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace kvq {

namespace {

using Points = QList<QPointF>;
using Indices = QList<qsizetype>;

constexpr double kDeg = 180 / M_PI;

double dist(QPointF a, QPointF b)
{
    return std::hypot(b.x() - a.x(), b.y() - a.y());
}

double diagonalOf(const QRectF& r)
{
    return std::hypot(r.width(), r.height());
}

QRectF rectOf(double left, double top, double right, double bottom)
{
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

QRectF unionOf(const QRectF& a, const QRectF& b)
{
    return rectOf(std::min(a.left(), b.left()), std::min(a.top(), b.top()), std::max(a.right(), b.right()),
        std::max(a.bottom(), b.bottom()));
}

// The remaining fields keep their defaults; callers that need a radius, direction, end points or a
// point list set them afterwards.
ArchRecognition shaped(ArchShapeType type, const QRectF& rect)
{
    ArchRecognition r;
    r.type = type;
    r.rect = rect;
    return r;
}

// ---- basic measures

// Drops samples within 0.6 of the last kept one.
Points clean(const Points& points)
{
    Points out;
    out.reserve(points.size());
    for (const QPointF& p : points)
        if (out.isEmpty() || dist(out.last(), p) > 0.6)
            out.append(p);
    return out;
}

double dot(QPointF u, QPointF v)
{
    return QPointF::dotProduct(u, v);
}

// 0 for straight on, 180 for a reversal; 0 when either leg is shorter than 0.001.
double turnDeg(QPointF a, QPointF b, QPointF c)
{
    const QPointF u = b - a;
    const QPointF v = c - b;
    const double lu = std::hypot(u.x(), u.y());
    const double lv = std::hypot(v.x(), v.y());
    if (lu < 0.001 || lv < 0.001)
        return 0;
    // Rounding can push the cosine a hair beyond 1, for which acos would give NaN; the clamp
    // prevents that.
    return std::acos(std::clamp(dot(u, v) / (lu * lv), -1.0, 1.0)) * kDeg;
}

// The segment's direction folded into (-90, 90] degrees.
double axisAngle(QPointF a, QPointF b)
{
    // The fold makes the result independent of drawing direction: 170 degrees becomes -10, and the
    // same segment drawn backwards, at -10, stays -10.
    double theta = std::fmod(std::atan2(b.y() - a.y(), b.x() - a.x()) * kDeg, 180.0);
    if (theta < 0)
        theta += 180;
    return theta > 90 ? theta - 180 : theta;
}

// A segment within `limit` degrees of the horizontal takes the mean height of its ends; else, within
// the limit of the vertical, the mean x.
void level(QPointF& a, QPointF& b, double limit)
{
    // The angle is taken before either end moves. A segment from (0, 0) to (100, 10) lies at about
    // 5.7 degrees, so with a limit of 8 both ends get y = 5.
    const double theta = axisAngle(a, b);
    if (std::abs(theta) <= limit) {
        const double y = (a.y() + b.y()) / 2;
        a.setY(y);
        b.setY(y);
    } else if (90 - std::abs(theta) <= limit) {
        const double x = (a.x() + b.x()) / 2;
        a.setX(x);
        b.setX(x);
    }
}

double maxDeviation(const Points& points, QPointF a, QPointF b)
{
    double worst = 0;
    for (const QPointF& p : points)
        worst = std::max(worst, archDistToSegment(p, a, b));
    return worst;
}

Points pick(const Points& points, const Indices& indices)
{
    Points out;
    out.reserve(indices.size());
    for (qsizetype i : indices)
        out.append(points[i]);
    return out;
}

// Ramer-Douglas-Peucker on indices with an explicit stack. A closed outline is simplified with
// its first point repeated at the end, which is then left out of the result.
Indices rdpIndices(const Points& input, double tolerance, bool closed = false)
{
    Points points = input;
    if (closed && !points.isEmpty())
        points.append(points.first());
    const qsizetype n = points.size();
    if (n == 0)
        return {};
    QList<bool> marked(n, false);
    // Both ends are marked up front, so they survive any tolerance. For a closed outline that
    // means the stroke's starting point is kept even if it is no real corner; mergeCollinear can
    // remove it later.
    marked[0] = marked[n - 1] = true;
    // The order in which spans are processed doesn't matter, because the result is read from the
    // marks in index order.
    QList<std::pair<qsizetype, qsizetype>> stack { { 0, n - 1 } };
    while (!stack.isEmpty()) {
        const auto [i, j] = stack.takeLast();
        qsizetype best = -1;
        double bestD = -1;
        for (qsizetype k = i + 1; k < j; ++k) {
            const double d = archDistToSegment(points[k], points[i], points[j]);
            if (d > bestD) {
                bestD = d;
                best = k;
            }
        }
        // best stays -1 when a span has no points between its ends, which ends the splitting
        // there.
        if (best >= 0 && bestD > tolerance) {
            marked[best] = true;
            stack.append({ i, best });
            stack.append({ best, j });
        }
    }
    Indices out;
    for (qsizetype k = 0; k < n; ++k)
        if (marked[k])
            out.append(k);
    // Without the repeated point, the remaining indices are all valid for the caller's list, which
    // is one shorter than the local copy.
    if (closed && n > 1)
        out.removeLast();
    return out;
}

// Drops inner corners that turn less than 24 degrees, the first such one at a time.
Indices mergeOpen(const Points& points, Indices indices)
{
    // The scan starts again after each removal because the neighbours' turns have changed. With
    // equal legs at 0, 20 and 40 degrees both corners turn 20; once the first is dropped the other
    // turns 30 and stays.
    while (indices.size() > 2) {
        bool removed = false;
        for (qsizetype j = 1; j + 1 < indices.size(); ++j) {
            if (turnDeg(points[indices[j - 1]], points[indices[j]], points[indices[j + 1]]) < 24) {
                indices.removeAt(j);
                removed = true;
                break;
            }
        }
        if (!removed)
            break;
    }
    return indices;
}

// On a tie the earliest point wins, and an empty list gives 0, which is then no valid index.
qsizetype nearestIndex(const Points& points, QPointF p)
{
    qsizetype best = 0;
    double bestD = std::numeric_limits<double>::infinity();
    for (qsizetype i = 0; i < points.size(); ++i) {
        const double d = dist(points[i], p);
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    }
    return best;
}

// The ink between consecutive corners runs close to the straight segment between them.
bool segmentsStraight(const Points& points, const Points& corners)
{
    if (corners.size() < 2)
        return false;
    Indices at;
    for (const QPointF& c : corners) {
        // Corners must be met in stroke order. If one maps to the same sample as its predecessor
        // or to an earlier one, the ranges checked below would be empty or reversed, so the ink is
        // refused.
        const qsizetype i = nearestIndex(points, c);
        if (!at.isEmpty() && i <= at.last())
            return false;
        at.append(i);
    }
    for (qsizetype c = 0; c + 1 < corners.size(); ++c) {
        const double length = dist(corners[c], corners[c + 1]);
        // Very short segments are not judged, as pen jitter is large compared with their length.
        if (length < 6)
            continue;
        // A segment of 100 may stray by 5.5; below a length of about 64 the floor of 3.5 applies.
        const double tolerance = std::max(0.055 * length, 3.5);
        for (qsizetype k = at[c] + 1; k < at[c + 1]; ++k)
            if (archDistToSegment(points[k], corners[c], corners[c + 1]) > tolerance)
                return false;
    }
    return true;
}

// Segments within 12 degrees of an axis are made exactly horizontal or vertical, one after the
// other, each seeing the corners the previous one moved.
Points snapAxisSegments(Points corners)
{
    for (qsizetype i = 0; i + 1 < corners.size(); ++i) {
        // These are references into the local list, so moving b also moves the start of the next
        // segment. At a right angle this does no harm: levelling (0, 0) to (100, 4) sets y to 2,
        // and straightening the following upright segment changes only x.
        QPointF& a = corners[i];
        QPointF& b = corners[i + 1];
        if (dist(a, b) >= 0.001)
            level(a, b, 12);
    }
    return corners;
}

// 72 points evenly spaced along the ink, padded with its last point.
Points resample(const Points& points)
{
    constexpr qsizetype kCount = 72;
    const double length = polylineLength(points);
    // Such input comes back unchanged, so callers can't count on 72 points.
    if (length <= 0.0001 || points.size() < 2)
        return points;
    // The first point is already in the output, so 72 points span 71 steps.
    const double step = length / (kCount - 1);
    Points out { points.first() };
    out.reserve(kCount);
    // Distance still to go before the next output point, carried across input segments. With a
    // step of 10 and segments of 4 it falls to 6, then 2, and the point lands 2 into the third
    // segment.
    double need = step;
    for (qsizetype i = 0; i + 1 < points.size() && out.size() < kCount; ++i) {
        QPointF start = points[i];
        const QPointF end = points[i + 1];
        while (out.size() < kCount) {
            const double rest = dist(start, end);
            if (rest >= need && rest > 0.0001) {
                start = start + (end - start) * (need / rest);
                out.append(start);
                need = step;
            } else {
                need -= rest;
                break;
            }
        }
    }
    // Accumulated rounding can leave the final step just short of its target, so the end point is
    // filled in here.
    while (out.size() < kCount)
        out.append(points.last());
    return out;
}

// How far each point lies off the ellipse inscribed in the box, relative to its radii.
QList<double> ellipseResiduals(const Points& points, const QRectF& box)
{
    const double rx = box.width() / 2;
    const double ry = box.height() / 2;
    // A box too thin to hold an ellipse reports one residual of 1, well above the limits that
    // callers compare with, so it counts as not elliptic.
    if (rx < 1 || ry < 1 || points.isEmpty())
        return { 1.0 };
    QList<double> out;
    out.reserve(points.size());
    for (const QPointF& p : points) {
        const double u = (p.x() - box.left() - rx) / rx;
        const double v = (p.y() - box.top() - ry) / ry;
        // Dividing by the radii maps the ellipse to the unit circle: 0 is on the curve, and a
        // corner of the box gives about 0.41.
        out.append(std::abs(std::sqrt(u * u + v * v) - 1));
    }
    return out;
}

// The 90th percentile; 1 for no values.
double percentile(QList<double> values)
{
    if (values.isEmpty())
        return 1;
    std::sort(values.begin(), values.end());
    // For 72 values this is index 64, so the seven worst ones, such as a hook at the start of the
    // stroke, don't affect the result.
    const auto at = static_cast<qsizetype>(std::round(0.9 * static_cast<double>(values.size() - 1)));
    return values[std::clamp<qsizetype>(at, 0, values.size() - 1)];
}

// Around a closed outline: drops corners that hardly turn or sit too close to a neighbour.
Indices mergeCollinear(const Points& points, Indices corners, double tolerance)
{
    // The loop stops at three corners, so it never turns a triangle into less, and shorter lists
    // pass through untouched. Each removal restarts the scan because the neighbours then have new
    // distances and turns.
    while (corners.size() >= 4) {
        const qsizetype m = corners.size();
        bool removed = false;
        for (qsizetype j = 0; j < m; ++j) {
            const QPointF prev = points[corners[(j - 1 + m) % m]];
            const QPointF here = points[corners[j]];
            const QPointF next = points[corners[(j + 1) % m]];
            if (turnDeg(prev, here, next) < 13 || dist(prev, here) < tolerance
                || dist(here, next) < tolerance) {
                corners.removeAt(j);
                removed = true;
                break;
            }
        }
        if (!removed)
            break;
    }
    return corners;
}

// A circle with a square box when the sides differ by at most 18 %, else an ellipse.
ArchRecognition ellipseFrom(const QRectF& box)
{
    const double w = box.width();
    const double h = box.height();
    // A box of 100 by 85 differs by 15, within the limit of 18, and becomes a circle with side
    // 92.5 around the same centre.
    if (w > 0 && h > 0 && std::abs(w - h) <= 0.18 * std::max(w, h)) {
        const double side = (w + h) / 2;
        const QPointF c = box.center();
        return shaped(ArchShapeType::circle, QRectF(c.x() - side / 2, c.y() - side / 2, side, side));
    }
    return shaped(ArchShapeType::ellipse, box);
}

// Takes the longest side as the base and the remaining corner as the apex; on a tie the first side
// wins. The list must hold exactly three corners. The direction codes are those archTrianglePoints
// reads, with 0 for up.
ArchRecognition triangle(const Points& points, const QRectF& box, const Indices& corners)
{
    const QPointF c[3] = { points[corners[0]], points[corners[1]], points[corners[2]] };
    int base = 0;
    double longest = -1;
    for (int s = 0; s < 3; ++s) {
        const double length = dist(c[s], c[(s + 1) % 3]);
        if (length > longest) {
            longest = length;
            base = s;
        }
    }
    const QPointF from = c[base];
    const QPointF to = c[(base + 1) % 3];
    const QPointF apex = c[(base + 2) % 3];
    const QPointF mid = (from + to) / 2;
    ArchRecognition r = shaped(ArchShapeType::triangle, box);
    // A base that is more horizontal than vertical has its apex above or below, otherwise left or
    // right. Corners (0, 100), (100, 100) and (50, 30) give the lower side as base and an apex
    // above it, so 0.
    if (std::abs(to.x() - from.x()) >= std::abs(to.y() - from.y()))
        r.direction = apex.y() < mid.y() ? 0 : 2;
    else
        r.direction = apex.x() < mid.x() ? 3 : 1;
    return r;
}

// Per side of four corners, its deviation from the nearest axis in degrees (0 to 45); nothing
// when a side is shorter than 0.5.
std::optional<std::array<double, 4>> sideDeviations(const Points& points, const Indices& corners)
{
    std::array<double, 4> out {};
    for (int s = 0; s < 4; ++s) {
        const QPointF a = points[corners[s]];
        const QPointF b = points[corners[(s + 1) % 4]];
        if (dist(a, b) < 0.5)
            return std::nullopt;
        // Reducing by quarter turns treats all four axis directions alike: 100 degrees gives 10,
        // and -5 gives 85 and then 5.
        double d = std::fmod(std::atan2(b.y() - a.y(), b.x() - a.x()) * kDeg, 90.0);
        if (d < 0)
            d += 90;
        out[s] = std::min(d, 90 - d);
    }
    return out;
}

// Estimates the radius from how far the ink stays away from the box's corners. A quarter circle of
// radius r misses its corner by 0.4142 r, so a mean gap of 8.284 gives 20, less 3.5 makes 16.5.
// Sharp corners end at 0. With no points the result would be infinite.
double cornerRadiusFromBbox(const Points& points, const QRectF& box)
{
    const QPointF corners[] = { box.topLeft(), box.topRight(), box.bottomRight(), box.bottomLeft() };
    double sum = 0;
    for (const QPointF& corner : corners) {
        double nearest = std::numeric_limits<double>::infinity();
        for (const QPointF& p : points)
            nearest = std::min(nearest, dist(p, corner));
        sum += nearest;
    }
    return std::max(sum / 4 / 0.4142 - 3.5, 0.0);
}

ArchRecognition quadFromRect(const Points& points, const QRectF& box)
{
    const double m = std::min(box.width(), box.height());
    const double r = cornerRadiusFromBbox(points, box);
    // Up to this threshold the corners count as sharp. In a 200 by 100 box it is 9, so an estimate
    // of 16.5 makes a round rectangle; the 0.075 share takes over once the shorter side passes
    // 120.
    if (r > std::max(0.075 * m, 9.0)) {
        ArchRecognition round = shaped(ArchShapeType::roundRect, box);
        round.cornerRadius = std::min(r, 0.45 * m);
        return round;
    }
    return shaped(ArchShapeType::rect, box);
}

std::optional<ArchRecognition> quad(const Points& points, const QRectF& box, const Indices& corners)
{
    const auto sides = sideDeviations(points, corners);
    if (!sides)
        return std::nullopt;
    double toAxes = 0, toDiagonals = 0;
    for (double d : *sides) {
        toAxes += d;
        toDiagonals += 45 - d;
    }
    // Sides are nearer the diagonals when their mean deviation exceeds 22.5 degrees. A diamond
    // twice as wide as high has sides at about 26.6, so 106 against 74 still makes it a diamond; a
    // tie goes to the rectangle.
    if (toDiagonals < toAxes)
        return shaped(ArchShapeType::diamond, box);
    return quadFromRect(points, box);
}

double quadDeviation(const Points& points, const Indices& corners)
{
    const auto sides = sideDeviations(points, corners);
    // Infinity lets a candidate with a degenerate side lose every comparison in tryMergeToQuad.
    if (!sides)
        return std::numeric_limits<double>::infinity();
    double toAxes = 0, toDiagonals = 0;
    for (double d : *sides) {
        toAxes += d;
        toDiagonals += 45 - d;
    }
    return std::min(toAxes, toDiagonals) / 4;
}

// Four of five or six corners that make the best rectangle or diamond, when one is good enough.
std::optional<Indices> tryMergeToQuad(const Points& points, const Indices& corners)
{
    const qsizetype n = corners.size();
    if (n == 4)
        return corners;
    if (n < 4 || n > 6)
        return std::nullopt;
    std::optional<Indices> best;
    // The starting value doubles as the acceptance limit: a candidate must average less than 13
    // degrees per side off a rectangle or diamond, or nothing is returned.
    double bestDeviation = 13;
    const auto consider = [&](Indices candidate) {
        const double d = quadDeviation(points, candidate);
        if (d < bestDeviation) {
            bestDeviation = d;
            best = std::move(candidate);
        }
    };
    for (qsizetype i = 0; i < n; ++i) {
        if (n == 5) {
            Indices c = corners;
            c.removeAt(i);
            consider(std::move(c));
            continue;
        }
        // Six corners give 15 pairs to leave out.
        for (qsizetype j = i + 1; j < n; ++j) {
            Indices c = corners;
            // The higher index goes first; removing i before j would shift j onto the wrong
            // corner.
            c.removeAt(j);
            c.removeAt(i);
            consider(std::move(c));
        }
    }
    return best;
}

// The share of points that lie near one of the box's sides.
double sideFit(const Points& points, const QRectF& box)
{
    if (points.isEmpty())
        return 0;
    // For a 200 by 100 box the band is 5 wide on either side of an edge; small boxes get at least
    // 4.
    const double tolerance = std::max(0.05 * std::min(box.width(), box.height()), 4.0);
    qsizetype near = 0;
    for (const QPointF& p : points) {
        const double d = std::min({ std::abs(p.y() - box.top()), std::abs(p.y() - box.bottom()),
            std::abs(p.x() - box.left()), std::abs(p.x() - box.right()) });
        if (d <= tolerance)
            ++near;
    }
    return static_cast<double>(near) / static_cast<double>(points.size());
}

// Half the number of concave runs met over two laps of the outline: the bumps of a cloud.
int concaveRunCount(const Points& points)
{
    const qsizetype n = points.size();
    if (n < 24)
        return 0;
    // Turns are measured over chords of several samples to even out jitter; with 72 points a chord
    // spans 3.
    const qsizetype s = std::max<qsizetype>(n / 20, 2);
    QList<double> turns(n, 0);
    double sum = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF a = points[i];
        const QPointF b = points[(i + s) % n];
        const QPointF c = points[(i + 2 * s) % n];
        const QPointF u = b - a;
        const QPointF v = c - b;
        const double lu = std::hypot(u.x(), u.y());
        const double lv = std::hypot(v.x(), v.y());
        // The cross product of the unit directions is the sine of the turn, so unlike turnDeg this
        // angle carries a sign for left or right.
        if (lu >= 0.001 && lv >= 0.001)
            turns[i] = std::asin(std::clamp((u.x() * v.y() - u.y() * v.x()) / (lu * lv), -1.0, 1.0)) * kDeg;
        sum += turns[i];
    }
    // The sum shows which way round the outline was drawn. Multiplying by its sign makes concave
    // turns negative for both directions.
    const double sign = sum >= 0 ? 1 : -1;
    int runs = 0;
    bool previous = false;
    for (qsizetype j = 0; j < 2 * n; ++j) {
        const bool concave = turns[j % n] * sign < -10;
        if (concave && !previous)
            ++runs;
        previous = concave;
    }
    return static_cast<int>(std::round(runs / 2.0));
}

// Decides by the number of corners left after simplification, and the order of the tests matters.
// Three or four corners settle the shape without asking whether it is elliptic, five give a
// quadrilateral or nothing, and from six on a good ellipse fit comes first, since a smooth oval
// also simplifies into many corners.
std::optional<ArchRecognition> classifyClosed(const Points& ink, const QRectF& box, double diagonal)
{
    // Even spacing makes the percentile and the side share weigh ink by its length instead of by
    // how slowly the pen moved.
    const Points r = resample(ink);
    const bool elliptic = percentile(ellipseResiduals(r, box)) <= 0.15;
    // With a diagonal of 200, bends within 3.2 are flattened and corners closer than 15 to a
    // neighbour are dropped.
    const Indices corners = mergeCollinear(
        r, rdpIndices(r, std::max(0.016 * diagonal, 2.2), true), std::max(0.075 * diagonal, 3.0));
    const qsizetype n = corners.size();
    if (n <= 2)
        return elliptic ? std::optional(ellipseFrom(box)) : std::nullopt;
    if (n == 3)
        return triangle(r, box, corners);
    if (n == 4)
        return quad(r, box, corners);
    if (n == 5) {
        const std::optional<Indices> four = tryMergeToQuad(r, corners);
        // The side share guards against cutting a genuine five-cornered outline down to four:
        // nearly half the ink has to lie along the box. A diamond touches it only near its tips.
        if (four && sideFit(r, box) >= 0.45)
            return quad(r, box, *four);
        return std::nullopt;
    }
    if (elliptic)
        return ellipseFrom(box);
    if (n == 6) {
        const std::optional<Indices> four = tryMergeToQuad(r, corners);
        if (four && sideFit(r, box) >= 0.45)
            return quad(r, box, *four);
        return shaped(ArchShapeType::hexagon, box);
    }
    // Tested before the side share, since a cloud with a flat base may also run along its box.
    if (concaveRunCount(r) >= 3)
        return shaped(ArchShapeType::cloud, box);
    if (sideFit(r, box) >= 0.5)
        return quadFromRect(r, box);
    return std::nullopt;
}

// A line whose ends are levelled when within 8 degrees of an axis.
ArchRecognition line(QPointF a, QPointF b, bool arrow)
{
    // a and b are copies, so levelling changes the recognised line but not the ink.
    if (dist(a, b) > 0.001)
        level(a, b, 8);
    ArchRecognition r = shaped(ArchShapeType::line, QRectF(a, b).normalized());
    r.a = a;
    r.b = b;
    r.arrow = arrow;
    return r;
}

ArchRecognition throughPoints(ArchShapeType type, const Points& points)
{
    ArchRecognition r = shaped(type, boundingBox(points));
    r.pts = points;
    return r;
}

std::optional<ArchRecognition> classifyPolyOrCurve(const Points& ink, double length)
{
    const double d = std::max(diagonalOf(boundingBox(ink)), 1.0);
    const Points corners = pick(ink, mergeOpen(ink, rdpIndices(ink, std::max(0.03 * d, 3.0))));
    if (corners.size() < 2)
        return std::nullopt;
    if (corners.size() == 2) {
        const double chord = dist(corners[0], corners[1]);
        // With two corners left the ink is a gentle bow. For a chord of 100 its length must lie
        // between 101.5 and 220: less is practically straight, more is a scribble.
        if (length < 1.015 * chord || length > 2.2 * chord)
            return std::nullopt;
        return throughPoints(ArchShapeType::curve, corners);
    }
    double maxTurn = 0;
    for (qsizetype i = 1; i + 1 < corners.size(); ++i)
        maxTurn = std::max(maxTurn, turnDeg(corners[i - 1], corners[i], corners[i + 1]));
    // One sharp corner is enough, provided that the ink between all corners is straight. The check
    // runs on the unsnapped corners, as snapping moves them away from the ink.
    if (maxTurn >= 55 && corners.size() <= 9 && segmentsStraight(ink, corners))
        return throughPoints(ArchShapeType::polyline, snapAxisSegments(corners));
    // A curve needs fewer points than the corner search: for a diagonal of 100 the tolerance is 7
    // instead of 3. Weak turns aren't merged here, because they carry the bend.
    const Points loose = pick(ink, rdpIndices(ink, std::max(0.07 * d, 5.0)));
    if (loose.size() <= 2)
        return std::nullopt;
    return throughPoints(ArchShapeType::curve, loose);
}

// A shaft to the farthest point and a head drawn back along it, in one stroke.
std::optional<ArchRecognition> arrowLine(const Points& ink, double length)
{
    const QPointF first = ink.first();
    qsizetype tip = 0;
    double c = -1;
    for (qsizetype i = 0; i < ink.size(); ++i) {
        const double d = dist(first, ink[i]);
        if (d > c) {
            c = d;
            tip = i;
        }
    }
    // Both shaft and head need at least two samples beyond the shared tip, and the shaft must span
    // half of all ink. The minimum of 14 also keeps the division by c below valid.
    if (tip < 2 || ink.size() - 1 - tip < 2 || c < 0.5 * length || c < 14)
        return std::nullopt;
    const Points shaft = ink.mid(0, tip + 1);
    if (maxDeviation(shaft, first, ink[tip]) > std::max(0.065 * c, 4.0))
        return std::nullopt;
    const double back = length - polylineLength(shaft);
    // The head may take 3.5 to 45 percent of the ink, with a floor of 5.
    if (back > 0.45 * length || back < std::max(0.035 * length, 5.0))
        return std::nullopt;
    const QPointF u = (ink[tip] - first) / c;
    double reach = c;
    // Projects the head onto the shaft to see how far back it comes. With a length of 130, a shaft
    // of 100 and a head returning to 80, the limit is 100 - 8.45 = 91.55, so it passes as an
    // arrow.
    for (qsizetype i = tip + 1; i < ink.size(); ++i)
        reach = std::min(reach, dot(ink[i] - first, u));
    if (reach > c - std::max(0.065 * length, 5.0))
        return std::nullopt;
    return line(first, ink[tip], true);
}

std::optional<ArchRecognition> classifyOpen(const Points& ink, double length)
{
    const double chord = dist(ink.first(), ink.last());
    // The straight line goes first, since it is the simplest reading. An arrow usually fails here
    // because its head brings the end back: a chord of 80 in 130 of ink is a ratio of 0.62.
    if (chord >= 0.72 * length && maxDeviation(ink, ink.first(), ink.last()) <= std::max(0.075 * chord, 4.0))
        return line(ink.first(), ink.last(), false);
    if (const std::optional<ArchRecognition> arrow = arrowLine(ink, length))
        return arrow;
    return classifyPolyOrCurve(ink, length);
}

// A lid lies over the body's top edge: centred on it, about as wide, and reaching it.
bool lidFits(const QRectF& lid, const QRectF& body)
{
    const double wb = body.width();
    const double hl = lid.height();
    // For a body 100 wide the centres may be 20 apart and the widths may differ by 38. With a lid
    // 20 high and the body's top at 50, the lid's centre may lie no lower than 68 and its bottom
    // no higher than 38.
    return std::abs(lid.center().x() - body.center().x()) <= std::max(0.2 * wb, 14.0)
        && std::abs(lid.width() - wb) <= std::max(0.38 * wb, 18.0)
        && lid.center().y() <= body.top() + 0.9 * hl && lid.bottom() >= body.top() - 0.6 * hl;
}

std::optional<ArchRecognition> recognizeLid(const Points& lid)
{
    const QRectF box = boundingBox(lid);
    // The limit is looser than the 0.15 for a standalone ellipse, because the position over a body
    // is checked as well.
    if (std::min(box.width(), box.height()) >= 10 && percentile(ellipseResiduals(resample(lid), box)) <= 0.24)
        return ellipseFrom(box);
    return std::nullopt;
}

// Both sides of the box are drawn along much of its height.
bool hasTwoSideEdges(const Points& points, const QRectF& box)
{
    const double tolerance = std::max(0.04 * std::min(box.width(), box.height()), 3.0);
    // Vertical extent of the ink near a given x. Only the lowest and highest sample count, so gaps
    // in between go unnoticed.
    const auto span = [&](double x) {
        double low = std::numeric_limits<double>::infinity();
        double high = -low;
        for (const QPointF& p : points) {
            if (std::abs(p.x() - x) <= tolerance) {
                low = std::min(low, p.y());
                high = std::max(high, p.y());
            }
        }
        return high - low; // -inf without such points
    };
    const double needed = 0.4 * box.height();
    return span(box.left()) >= needed && span(box.right()) >= needed;
}

bool nearlyClosed(const Points& points, const QRectF& box)
{
    // More lenient than the closing test for a whole stroke, which uses 0.22 of the diagonal and
    // 16.
    return dist(points.first(), points.last()) <= std::max(0.35 * diagonalOf(box), 20.0);
}

// The roles are fixed, body first and lid second, so a caller that doesn't know the drawing order
// has to try both ways.
std::optional<ArchRecognition> cylinderFromParts(const Points& body, const Points& lid)
{
    const QRectF bodyBox = boundingBox(body);
    const QRectF lidBox = boundingBox(lid);
    if (std::min(bodyBox.width(), bodyBox.height()) < 12 || std::min(lidBox.width(), lidBox.height()) < 10)
        return std::nullopt;
    if (!nearlyClosed(body, bodyBox) || !nearlyClosed(lid, lidBox))
        return std::nullopt;
    const std::optional<ArchRecognition> lidRec = recognizeLid(lid);
    if (!lidRec)
        return std::nullopt;
    const std::optional<ArchRecognition> bodyRec = classifyClosed(body, bodyBox, diagonalOf(bodyBox));
    const bool boxBody
        = bodyRec && (bodyRec->type == ArchShapeType::rect || bodyRec->type == ArchShapeType::roundRect);
    // A body drawn with curved rims may not be classified as a box, so two long upright edges are
    // accepted instead.
    if (!boxBody && !hasTwoSideEdges(body, bodyBox))
        return std::nullopt;
    if (!lidFits(lidRec->rect, bodyBox))
        return std::nullopt;
    // The lid's recognised box is used, which for a nearly round lid is the squared one from
    // ellipseFrom.
    return shaped(ArchShapeType::cylinder, unionOf(lidRec->rect, bodyBox));
}

// Parts of the ink separated by jumps longer than the pen moves between samples.
QList<Points> splitOnJumps(const Points& points, double diagonal)
{
    const double jump = std::max(0.18 * diagonal, 14.0);
    QList<Points> parts;
    Points current;
    for (qsizetype i = 0; i < points.size(); ++i) {
        if (i > 0 && dist(points[i - 1], points[i]) > jump) {
            parts.append(current);
            current.clear();
        }
        current.append(points[i]);
    }
    parts.append(current);
    // Drops stray specks, so they don't spoil the count of two parts. It also guarantees that
    // nearlyClosed gets lists with a first and a last point.
    parts.removeIf([](const Points& p) { return p.size() < 4; });
    return parts;
}

} // namespace

std::optional<ArchRecognition> recognizeArchStroke(const QList<QPointF>& points)
{
    const Points ink = clean(points);
    // The sample count is checked after cleaning, so a pen resting on one spot doesn't pass; the
    // later calls to first and last rely on this.
    if (ink.size() < 5)
        return std::nullopt;
    const double length = polylineLength(ink);
    if (length < 18)
        return std::nullopt;
    const QRectF box = boundingBox(ink);
    const double w = box.width();
    const double h = box.height();
    if (std::max(w, h) < 14)
        return std::nullopt;
    const double gap = dist(ink.first(), ink.last());
    const double perimeter = 2 * (w + h);
    const double diagonal = diagonalOf(box);
    // A body and its lid drawn in one go: much more ink than one outline holds.
    if (perimeter > 40 && length > 1.38 * perimeter) {
        // For a 100 by 100 box this takes more than 552 of ink. The parts are tried as body and
        // lid in both orders, because either may be drawn first.
        const QList<Points> parts = splitOnJumps(ink, diagonal);
        if (parts.size() == 2) {
            std::optional<ArchRecognition> cylinder = cylinderFromParts(parts[0], parts[1]);
            if (!cylinder)
                cylinder = cylinderFromParts(parts[1], parts[0]);
            if (cylinder)
                return cylinder;
        }
        // No matching pair of parts, but the surplus ink ends near its start: the whole box is
        // taken as a cylinder. Otherwise the stroke goes on to the ordinary tests.
        if (gap <= 0.45 * diagonal)
            return shaped(ArchShapeType::cylinder, box);
    }
    // With a diagonal of 200, ends more than 44 apart make the stroke open.
    if (gap > std::max(0.22 * diagonal, 16.0))
        return classifyOpen(ink, length);
    // Only closed shapes need 10 in both directions; a level line has almost no height and has
    // already left above.
    if (std::min(w, h) < 10)
        return std::nullopt;
    return classifyClosed(ink, box, diagonal);
}

std::optional<ArchRecognition> recognizeArchStrokes(const QList<QList<QPointF>>& strokes)
{
    QList<Points> kept;
    for (const Points& stroke : strokes) {
        Points ink = clean(stroke);
        // Strokes with fewer than four samples are ignored, so an accidental dot beside one or two
        // real strokes doesn't count towards the limit of two.
        if (ink.size() >= 4)
            kept.append(std::move(ink));
    }
    if (kept.isEmpty() || kept.size() > 2)
        return std::nullopt;
    if (kept.size() == 1)
        return recognizeArchStroke(kept.first());
    const Points& a = kept[0];
    const Points& b = kept[1];
    // Takes its argument by value, so the stored strokes stay in their drawn order.
    const auto reversed = [](Points p) {
        std::reverse(p.begin(), p.end());
        return p;
    };
    const double d1 = dist(a.last(), b.first());
    const double d2 = dist(a.last(), b.last());
    const double d3 = dist(a.first(), b.first());
    const double d4 = dist(a.first(), b.last());
    Points joined;
    double gap = 0;
    // Each branch turns the strokes so that their nearest ends meet in the middle of the joined
    // list. On equal distances the earlier branch wins, which favours leaving the strokes as
    // drawn.
    if (d1 <= d2 && d1 <= d3 && d1 <= d4) {
        joined = a + b;
        gap = d1;
    } else if (d2 <= d3 && d2 <= d4) {
        joined = a + reversed(b);
        gap = d2;
    } else if (d3 > d4) {
        joined = reversed(a) + reversed(b);
        gap = d4;
    } else {
        joined = reversed(a) + b;
        gap = d3;
    }
    // With a joined diagonal of 200 the limit is 60. Gaps over 36 are still seen as jumps by
    // splitOnJumps, so a separately drawn body and lid can be told apart again.
    if (gap > std::max(0.3 * diagonalOf(boundingBox(joined)), 26.0))
        return std::nullopt;
    return recognizeArchStroke(joined);
}

// Merges two shapes that were already recognised one by one, using the same placement rule as for
// raw ink. The body has to come first; swapped arguments give nothing.
std::optional<ArchRecognition> archCylinderFromRecognitions(
    const ArchRecognition& body, const ArchRecognition& lid)
{
    const bool boxBody = body.type == ArchShapeType::rect || body.type == ArchShapeType::roundRect;
    const bool ovalLid = lid.type == ArchShapeType::ellipse || lid.type == ArchShapeType::circle;
    if (!boxBody || !ovalLid || !lidFits(lid.rect, body.rect))
        return std::nullopt;
    return shaped(ArchShapeType::cylinder, unionOf(lid.rect, body.rect));
}

ArchShape archShapeFromRecognition(const ArchRecognition& r, Argb colour, const QString& id)
{
    ArchShape s;
    s.id = id;
    s.type = r.type;
    s.stroke = colour;
    s.rect = r.rect;
    switch (r.type) {
    case ArchShapeType::line:
        // A missing end becomes the origin, so both ends are set before they are dereferenced for
        // the rectangle.
        s.a = r.a.value_or(QPointF());
        s.b = r.b.value_or(QPointF());
        s.rect = QRectF(*s.a, *s.b).normalized();
        s.arrow = r.arrow;
        s.fill = 0;
        s.strokeWidth = 2.4;
        break;
    case ArchShapeType::polyline:
    case ArchShapeType::curve:
        s.pts = r.pts.value_or(QList<QPointF> {});
        s.fill = 0;
        s.strokeWidth = 2.4;
        break;
    default:
        s.cornerRadius = r.cornerRadius;
        s.direction = r.direction;
        // Keeps the colour's red, green and blue and replaces its alpha with 0x26, about 15
        // percent: 0xff3366cc becomes 0x263366cc. Lines and curves get 0 instead, which is fully
        // transparent.
        s.fill = (colour & 0xffffffu) | 0x26000000u;
        s.strokeWidth = 1.8;
        break;
    }
    return s;
}

} // namespace kvq
