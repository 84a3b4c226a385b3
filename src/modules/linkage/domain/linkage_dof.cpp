/*
 * Answers two questions about a document without changing it: how mobile the mechanism is, by a
 * pure count, and which class a four-bar linkage has, by measuring. The count ignores positions;
 * the class ignores stored bar lengths and is found by picking two points as the frame, following
 * the bars between them and comparing four distances.
 */
#include "modules/linkage/domain/linkage_dof.h"

#include <QLineF>
#include <QSet>
#include <algorithm>
#include <array>
#include <cmath>

namespace kvq {

int linkageDofCount(const LinkageDoc& doc)
{
    int dof = 0;
    // The ids once, not a search of the points for each bar: a run counts on every frame.
    QSet<QString> ids;
    ids.reserve(doc.points.size());
    for (const LinkPoint& p : doc.points) {
        ids.insert(p.id);
        if (p.kind == LinkPointKind::slider)
            dof += 1;
        else if (!p.anchor)
            dof += 2;
    }
    // A four-bar linkage with two anchors and three locked bars gives 2 × 2 − 3 = 1; a bar with a
    // missing end takes nothing away.
    for (const LinkBar& b : doc.bars)
        if (b.lengthLocked && ids.contains(b.a) && ids.contains(b.b))
            dof -= 1;
    for (const LinkConstraint& c : doc.constraints)
        if (c.enabled)
            dof -= c.kind == LinkConstraintKind::rigid ? 3 : 1;
    return std::max(0, dof);
}

namespace {

bool joined(const LinkageDoc& doc, const QString& p, const QString& q)
{
    return std::any_of(doc.bars.begin(), doc.bars.end(),
        [&](const LinkBar& b) { return (b.a == p && b.b == q) || (b.a == q && b.b == p); });
}

double distance(const LinkPoint& a, const LinkPoint& b)
{
    return QLineF(a.pos(), b.pos()).length();
}

// The Grashof type of the chain P–X–Y–Q with the frame P–Q.
QString grashofType(const LinkPoint& p, const LinkPoint& x, const LinkPoint& y, const LinkPoint& q)
{
    constexpr double eps = 0.000001;
    const double frame = distance(q, p);
    const double coupler = distance(y, x);
    // Sorting loses which length belongs to which side, so the shortest is matched by value
    // afterwards. The frame is tested before the coupler, so a parallelogram whose frame and
    // coupler are both shortest counts as 双曲柄.
    std::array<double, 4> lengths { frame, distance(x, p), coupler, distance(y, q) };
    std::sort(lengths.begin(), lengths.end());
    const auto [s, pp, qq, l] = lengths;
    // Lengths 2, 3, 4 and 6 give 2 + 6 > 3 + 4: no side can turn fully, whichever is shortest.
    if (s + l > pp + qq + eps)
        return QStringLiteral("双摇杆（非 Grashof）");
    if (std::fabs(s - frame) < eps)
        return QStringLiteral("双曲柄");
    if (std::fabs(s - coupler) < eps)
        return QStringLiteral("双摇杆");
    return QStringLiteral("曲柄摇杆");
}

} // namespace

QString linkageFourBarType(const LinkageDoc& doc)
{
    const QList<LinkPoint>& pts = doc.points;
    if (pts.size() != 4 || doc.bars.size() < 3 || doc.bars.size() > 4)
        return {};

    // Tried in order, and the first match wins. The anchored pair comes first; with three bars it
    // is the sole candidate, as the frame then has no bar of its own.
    QList<std::pair<int, int>> candidates;
    QList<int> anchored;
    for (int i = 0; i < 4; ++i)
        if (pts[i].anchor)
            anchored.append(i);
    if (anchored.size() == 2)
        candidates.append({ anchored[0], anchored[1] });
    if (doc.bars.size() == 4)
        for (int i = 0; i < 4; ++i)
            for (int j = i + 1; j < 4; ++j)
                candidates.append({ i, j });

    for (const auto& [pi, qi] : candidates) {
        const LinkPoint& p = pts[pi];
        const LinkPoint& q = pts[qi];
        if (p.id == q.id)
            continue;
        QList<const LinkPoint*> others;
        for (const LinkPoint& o : pts)
            if (o.id != p.id && o.id != q.id)
                others.append(&o);
        if (others.size() != 2)
            continue;
        const LinkPoint* x = others[0];
        const LinkPoint* y = others[1];
        if (joined(doc, p.id, x->id) && joined(doc, x->id, y->id) && joined(doc, y->id, q.id))
            return grashofType(p, *x, *y, q);
        if (joined(doc, p.id, y->id) && joined(doc, y->id, x->id) && joined(doc, x->id, q.id))
            return grashofType(p, *y, *x, q);
    }
    return {};
}

} // namespace kvq
