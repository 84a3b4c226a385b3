#include "modules/sequence/render/label_placement.h"

#include "model/units.h"
#include "modules/sequence/layout/bar_layout.h"
#include "modules/sequence/layout/circular_layout.h"

#include <QHash>
#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <numbers>
#include <vector>

namespace kvq {

QString depTypeMark(const Dependency& dep, const Project& project)
{
    switch (dep.type) {
    case DepType::fs:
        return QStringLiteral("FS");
    case DepType::ff:
        return QStringLiteral("FF");
    case DepType::sf:
        return QStringLiteral("SF");
    case DepType::ss:
        break;
    }
    if (dep.offsetAngle == 0)
        return QStringLiteral("SS");
    return QStringLiteral("SS+") + deg2msStr(project.units, dep.offsetAngle, project.cycle.durationMs);
}

bool boxesOverlap(const QRectF& a, const QRectF& b)
{
    return a.right() > b.left() && b.right() > a.left() && a.bottom() > b.top() && b.bottom() > a.top();
}

BarLabelPlacement placeBarLabel(const TextMeasurer& measurer, const QString& label, const QRectF& bar,
    double plotRight, double leftLimit, double rightLimit)
{
    using Side = BarLabelPlacement::Side;
    const double inner = bar.width() - 20;
    if (bar.width() >= measurer.width(label, barLabelInsideStyle) + 20)
        return { Side::inside, bar.left() + 10, 0 };
    const bool left = bar.right() + 190 > plotRight;
    const double x = left ? bar.left() - 10 : bar.right() + 10;
    const double room = left ? x - leftLimit : rightLimit - x;
    if (measurer.width(label, barLabelOutsideStyle) <= room)
        return { left ? Side::left : Side::right, x, 0 };
    if (inner > room)
        return { Side::inside, bar.left() + 10, inner > 4 ? inner : -1 };
    return { left ? Side::left : Side::right, x, room > 4 ? room : -1 };
}

std::pair<double, double> barLabelLimits(
    const QRectF& bar, const QList<QRectF>& others, double leftLimit, double rightLimit)
{
    for (const QRectF& o : others) {
        if (o.top() != bar.top())
            continue;
        if (o.left() >= bar.right())
            rightLimit = std::min(rightLimit, o.left() - 6);
        else if (o.right() <= bar.left())
            leftLimit = std::max(leftLimit, o.right() + 6);
    }
    return { leftLimit, rightLimit };
}

namespace {

// Boxes filed by the cells of a uniform grid that they cover, so that a box meets only its
// neighbours; boxes too large or too far out for the grid are checked one by one. Two boxes
// that overlap share a point inside both, so they share a cell: a query looks only at the
// cells its box covers, widened by a hair against rounding of the grown sides. Cells within the
// region given are held in one table, the others by their key.
class BoxGrid {
public:
    explicit BoxGrid(const QRectF& region = {})
    {
        // The memory of a grid this thread dropped before: fresh memory costs a fault every few
        // kilobytes, and the boxes of a thousand chips fill hundreds of them.
        std::vector<Memory>& spare = spareMemory();
        if (!spare.empty()) {
            _heads = std::move(spare.back().heads);
            _entries = std::move(spare.back().entries);
            spare.pop_back();
            _heads.clear();
            _entries.clear();
        }
        const std::optional<CellSpan> span = region.isValid() ? cellsOf(region, 0) : std::nullopt;
        if (!span)
            return;
        _dense = *span;
        _heads.assign(std::size_t(_dense.x1 - _dense.x0 + 1) * std::size_t(_dense.y1 - _dense.y0 + 1), -1);
    }
    ~BoxGrid()
    {
        std::vector<Memory>& spare = spareMemory();
        if (spare.size() < 4)
            spare.push_back({ std::move(_heads), std::move(_entries) });
    }
    BoxGrid(const BoxGrid&) = delete;
    BoxGrid& operator=(const BoxGrid&) = delete;

    void add(const QRectF& box)
    {
        const std::optional<CellSpan> span = cellsOf(box, 0);
        if (!span) {
            _wide.append(box);
            return;
        }
        for (int y = span->y0; y <= span->y1; ++y) {
            for (int x = span->x0; x <= span->x1; ++x) {
                int& head = headOf(x, y);
                _entries.push_back({ box, head });
                head = int(_entries.size()) - 1;
            }
        }
    }

    // Whether any box added overlaps the candidate, grown by `grow` on every side first.
    bool hits(const QRectF& candidate, double grow) const
    {
        const auto meets
            = [&](const QRectF& b) { return boxesOverlap(candidate, b.adjusted(-grow, -grow, grow, grow)); };
        if (std::any_of(_wide.cbegin(), _wide.cend(), meets))
            return true;
        const std::optional<CellSpan> span = cellsOf(candidate, grow + slack);
        if (!span)
            return std::any_of(
                _entries.cbegin(), _entries.cend(), [&](const Entry& e) { return meets(e.box); });
        for (int y = span->y0; y <= span->y1; ++y)
            for (int x = span->x0; x <= span->x1; ++x)
                for (int i = findHead(x, y); i >= 0; i = _entries[std::size_t(i)].next)
                    if (meets(_entries[std::size_t(i)].box))
                        return true;
        return false;
    }

private:
    static constexpr double cellSize = 32;
    static constexpr int maxCellsPerSide = 256;
    static constexpr double slack = 1.0 / 64;

    struct CellSpan {
        int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    };
    // A box filed in a cell, and the box filed in that cell before it (-1 for none).
    struct Entry {
        QRectF box;
        int next;
    };
    // The memory of a grid's tables, kept by a thread for its next grids.
    struct Memory {
        std::vector<int> heads;
        std::vector<Entry> entries;
    };
    static std::vector<Memory>& spareMemory()
    {
        thread_local std::vector<Memory> spare;
        return spare;
    }

    static quint64 cellKey(int x, int y) { return (quint64(quint32(x)) << 32) | quint32(y); }

    bool inDense(int x, int y) const
    {
        return x >= _dense.x0 && x <= _dense.x1 && y >= _dense.y0 && y <= _dense.y1;
    }
    std::size_t denseIndex(int x, int y) const
    {
        return std::size_t(y - _dense.y0) * std::size_t(_dense.x1 - _dense.x0 + 1)
            + std::size_t(x - _dense.x0);
    }
    int& headOf(int x, int y)
    {
        if (inDense(x, y))
            return _heads[denseIndex(x, y)];
        auto it = _sparse.find(cellKey(x, y));
        if (it == _sparse.end())
            it = _sparse.insert(cellKey(x, y), -1);
        return *it;
    }
    int findHead(int x, int y) const
    {
        if (inDense(x, y))
            return _heads[denseIndex(x, y)];
        return _sparse.value(cellKey(x, y), -1);
    }

    // The cells a box grown by `margin` covers; none for a box that is not finite, lies beyond a
    // billion or covers too many cells.
    static std::optional<CellSpan> cellsOf(const QRectF& box, double margin)
    {
        constexpr double far = 1e9;
        const double l = box.left() - margin, t = box.top() - margin, r = box.right() + margin,
                     b = box.bottom() + margin;
        if (!(l > -far && r < far && t > -far && b < far && l <= r && t <= b))
            return std::nullopt;
        const CellSpan span { int(std::floor(l / cellSize)), int(std::floor(t / cellSize)),
            int(std::floor(r / cellSize)), int(std::floor(b / cellSize)) };
        if (span.x1 - span.x0 > maxCellsPerSide || span.y1 - span.y0 > maxCellsPerSide)
            return std::nullopt;
        return span;
    }

    CellSpan _dense;
    std::vector<int> _heads;
    QHash<quint64, int> _sparse;
    std::vector<Entry> _entries;
    QList<QRectF> _wide;
};

} // namespace

QList<QRectF> placeBarChips(
    const TextMeasurer& measurer, const QList<BarChip>& chips, const QList<QRectF>& obstacles)
{
    return placeBarChips(measurer, chips, obstacles, {});
}

QList<QRectF> placeBarChips(const TextMeasurer& measurer, const QList<BarChip>& chips,
    const QList<QRectF>& obstacles, const BarChipPlacement& earlier)
{
    constexpr double grow = 1.5;
    // The chips and bars mostly lie around the bars and anchors: those cells go in the table.
    QRectF region;
    for (const QRectF& r : obstacles)
        region |= r;
    for (const BarChip& chip : chips)
        region |= QRectF(chip.anchor, chip.anchor);
    region.adjust(-160, -80, 160, 80);
    BoxGrid bars(region);
    for (const QRectF& r : obstacles)
        bars.add(r.adjusted(-1, -1, 1, 1));
    // The boxes that are not as they were in the earlier placement, where they were and where they are.
    QList<QRectF> moved;
    const bool usable
        = earlier.obstacles.size() == obstacles.size() && earlier.boxes.size() == earlier.chips.size();
    if (usable) {
        for (qsizetype i = 0; i < obstacles.size(); ++i) {
            if (!sameRect(obstacles[i], earlier.obstacles[i])) {
                moved.append(obstacles[i].adjusted(-1, -1, 1, 1));
                moved.append(earlier.obstacles[i].adjusted(-1, -1, 1, 1));
            }
        }
    }
    BoxGrid placedChips(region);
    QList<QRectF> placed;
    placed.reserve(chips.size());
    for (qsizetype k = 0; k < chips.size(); ++k) {
        const BarChip& chip = chips[k];
        // A chip's box is centred on its anchor.
        const auto boxOf = [&](double width) {
            return QRectF(chip.anchor.x() - width / 2, chip.anchor.y() - 7, width, 14);
        };
        const bool known = usable && k < earlier.chips.size();
        const bool same = known && earlier.chips[k].anchor.x() == chip.anchor.x()
            && earlier.chips[k].anchor.y() == chip.anchor.y() && earlier.chips[k].text == chip.text;
        // The same chip lands where it landed before unless a moved box reaches one of its places.
        bool reuse = same;
        if (reuse && !moved.isEmpty()) {
            // Its earlier box has its width; every place lies within that and 6 more across and 51
            // up or down of the first.
            const double width = earlier.boxes[k].width();
            const double across = width + 6 + grow + 1;
            const double upDown = 51 + grow + 1;
            const QRectF reach = boxOf(width).adjusted(-across, -upDown, across, upDown);
            reuse = std::none_of(
                moved.cbegin(), moved.cend(), [&](const QRectF& b) { return boxesOverlap(b, reach); });
        }
        QRectF taken;
        if (reuse) {
            taken = earlier.boxes[k];
        } else {
            const double tw = measurer.width(chip.text, chipStyle);
            const QRectF box = boxOf(tw + 12);
            const double s = tw + 18;
            const std::array<QPointF, 13> shifts { QPointF(0, 0), QPointF(0, -17), QPointF(0, 17),
                QPointF(0, -34), QPointF(0, 34), QPointF(0, -51), QPointF(0, 51), QPointF(s, 0),
                QPointF(-s, 0), QPointF(s, -17), QPointF(-s, -17), QPointF(s, 17), QPointF(-s, 17) };
            taken = box;
            for (const QPointF& shift : shifts) {
                const QRectF candidate = box.translated(shift);
                if (!bars.hits(candidate, 0) && !placedChips.hits(candidate, grow)) {
                    taken = candidate;
                    break;
                }
            }
        }
        if (usable && (!same || !sameRect(taken, earlier.boxes[k]))) {
            moved.append(taken);
            if (known)
                moved.append(earlier.boxes[k]);
        }
        placed.append(taken);
        placedChips.add(taken);
    }
    return placed;
}

double arcChipWidth(const TextMeasurer& measurer, const QString& text)
{
    return measurer.width(text, chipStyle) + 10;
}

QList<double> placeArcChips(const TextMeasurer& measurer, const QList<ArcChipSpot>& chips, QPointF center)
{
    return placeArcChips(measurer, chips, center, {}, {});
}

QList<double> placeArcChips(const TextMeasurer& measurer, const QList<ArcChipSpot>& chips, QPointF center,
    const QList<ArcChipSpot>& earlier, const QList<double>& earlierRadii, const QList<double>& chipWidths,
    const QList<double>& earlierWidths)
{
    constexpr std::array<double, 10> steps { 0, 14, -14, 28, -28, 42, -42, 56, -56, 70 };
    constexpr double nearest = std::ranges::min(steps);
    constexpr double farthest = std::ranges::max(steps);
    constexpr double grow = 1.5;
    QList<double> widths = chipWidths;
    if (widths.size() != chips.size()) {
        widths.clear();
        widths.reserve(chips.size());
        for (const ArcChipSpot& chip : chips)
            widths.append(arcChipWidth(measurer, chip.text));
    }
    // The chips lie within the ring their radii and widths reach: those cells go in the table.
    double reach = 0;
    for (qsizetype k = 0; k < chips.size(); ++k)
        reach = std::max(reach, std::abs(chips[k].radius) + farthest + widths[k]);
    BoxGrid placed(QRectF(center, center).adjusted(-reach, -reach, reach, reach));
    // The boxes placed otherwise than in the earlier placement, where they were and where they are.
    QList<QRectF> moved;
    QList<double> radii;
    radii.reserve(chips.size());
    for (qsizetype k = 0; k < chips.size(); ++k) {
        const ArcChipSpot& chip = chips[k];
        const double w = widths[k];
        const QPointF step = ringStep(chip.angle);
        const auto boxAt = [&](double r) {
            const QPointF c = alongRay(center, r, step);
            return QRectF(c.x() - w / 2, c.y() - 7, w, 14);
        };
        const bool known = k < earlier.size() && k < earlierRadii.size();
        const bool same = known && earlier[k].radius == chip.radius && earlier[k].angle == chip.angle
            && earlier[k].text == chip.text;
        // The same chip lands where it landed before unless a moved box reaches one of its places.
        bool reuse = same;
        if (reuse && !moved.isEmpty()) {
            // The places lie along the ray: those nearest and farthest out bound them all.
            QRectF places = boxAt(chip.radius + nearest) | boxAt(chip.radius + farthest);
            places.adjust(-grow, -grow, grow, grow);
            reuse = std::none_of(
                moved.cbegin(), moved.cend(), [&](const QRectF& b) { return b.intersects(places); });
        }
        double radius = chip.radius - 70;
        if (reuse) {
            radius = earlierRadii[k];
        } else {
            for (const double s : steps) {
                if (!placed.hits(boxAt(chip.radius + s), grow)) {
                    radius = chip.radius + s;
                    break;
                }
            }
        }
        if (!same || radius != earlierRadii[k]) {
            moved.append(boxAt(radius));
            if (known) {
                const QPointF c = polar(center, earlierRadii[k], earlier[k].angle);
                // A document loaded anew moves every chip: measuring the texts placed before would
                // cost as much as measuring the new ones.
                const double wk
                    = k < earlierWidths.size() ? earlierWidths[k] : arcChipWidth(measurer, earlier[k].text);
                moved.append(QRectF(c.x() - wk / 2, c.y() - 7, wk, 14));
            }
        }
        placed.add(boxAt(radius));
        radii.append(radius);
    }
    return radii;
}

int laneHeaderLineLimit(int slots, double laneHeight, double lineHeight)
{
    if (slots <= 1 || !(lineHeight > 0))
        return 2;
    const double fit = std::floor((laneHeight - lineHeight - 8) / lineHeight);
    return std::isnan(fit) ? 2 : static_cast<int>(std::clamp(fit, 2.0, 40.0));
}

std::optional<double> laneSubLineY(double headerY, double namesHeight, int slots, double laneHeight)
{
    double y = headerY + 2 + namesHeight + 6;
    if (slots <= 1)
        return std::max(y, headerY + 36);
    if (y + 11 > headerY + laneHeight)
        return std::nullopt;
    return y;
}

double ringTextLimit(double radius, double allowance)
{
    const double outer = radius + allowance;
    return 2 * std::sqrt(std::max(outer * outer - radius * radius, 0.0));
}

double circularLabelRoom(const Action& action, double radius, double allowance)
{
    const double sweep
        = std::clamp(action.wrap() ? 360 - action.startAngle : action.durationAngle, 0.0, 360.0);
    const double arc = std::max(2 * std::numbers::pi * radius * (sweep / 360) - 12, 20.0);
    return std::min(arc, ringTextLimit(radius, allowance));
}

QString circularActionLabel(const TextMeasurer& measurer, int number, const Action& action, double room)
{
    const QString n = QString::number(number) + QStringLiteral(". ");
    constexpr TextStyle fitStyle { 12, 700 };
    const QStringList tries { n + action.id + QLatin1Char(' ') + action.name, n + action.name, action.name };
    for (const QString& text : tries)
        if (measurer.width(text, fitStyle) <= room)
            return text;
    return n + action.id;
}

bool actionCoversAngle(const Action& action, double angle)
{
    double a = std::fmod(angle, 360.0);
    if (a < 0)
        a += 360;
    const double s = action.startAngle;
    const double e = action.startAngle + action.durationAngle;
    if (e <= 360)
        return s - 0.5 <= a && a <= e + 0.5;
    return a >= s - 0.5 || a <= e - 360 + 0.5;
}

namespace {

// The angles a lane label tries, nearest nine o'clock first.
constexpr std::array<double, 10> freeAngleTries { 270, 278, 262, 286, 254, 294, 246, 302, 238, 310 };

// The first angle tried that is not covered; 270 when all are.
template <typename Covered> double firstFreeAngle(Covered covered)
{
    for (std::size_t i = 0; i < freeAngleTries.size(); ++i)
        if (!covered(i))
            return freeAngleTries[i];
    return 270;
}

} // namespace

double laneFreeAngle(const QList<Action>& laneActions)
{
    return firstFreeAngle([&](std::size_t i) {
        return std::any_of(laneActions.cbegin(), laneActions.cend(),
            [&](const Action& a) { return actionCoversAngle(a, freeAngleTries[i]); });
    });
}

QList<double> laneFreeAngles(const ActionList& actions, const QList<int>& lanes)
{
    QHash<int, std::bitset<freeAngleTries.size()>> covered;
    for (const int lane : lanes)
        covered.insert(lane, {});
    for (const Action& a : actions) {
        const auto it = covered.find(a.layer);
        if (it == covered.end())
            continue;
        for (std::size_t i = 0; i < freeAngleTries.size(); ++i)
            if (!it->test(i) && actionCoversAngle(a, freeAngleTries[i]))
                it->set(i);
    }
    QList<double> out;
    out.reserve(lanes.size());
    for (const int lane : lanes)
        out.append(firstFreeAngle([&](std::size_t i) { return covered[lane].test(i); }));
    return out;
}

} // namespace kvq
