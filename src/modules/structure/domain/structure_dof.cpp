/*
 * Counts the degrees of freedom of a planar mechanism from its parts, without solving its
 * geometry. structureDegreesOfFreedom() tallies links and joints, applies the mobility formula,
 * subtracts the enabled motors and has the note worded from the totals; summary() and formula()
 * only format the stored numbers.
 */
#include "modules/structure/domain/structure_dof.h"

#include "text/utf16.h"

#include <QStringList>
#include <algorithm>

namespace kvq {

namespace {

QString dofNote(bool camFollower, int dampers, int remaining, int sliders, int dof)
{
    QStringList parts;
    // Tested before the remaining count: with dof 0 and no motor the remainder is 0 too, yet
    // nothing can move.
    if (dof <= 0)
        parts << QStringLiteral("总自由度 ≤0：检查是否过约束或缺少驱动");
    else if (remaining <= 0)
        parts << QStringLiteral("机构确定运动，可做一周期仿真");
    else
        parts << QStringLiteral("剩余 %1 个自由度：需要增加驱动或约束").arg(remaining);
    if (sliders > 0)
        parts << QStringLiteral("滑块行程按导轨长度限制");
    if (camFollower)
        parts << QStringLiteral("凸轮按高副计入");
    if (dampers > 0)
        parts << QStringLiteral("阻尼器为力元件，不改变运动学自由度");
    return parts.join(QStringLiteral("；"));
}

} // namespace

int _barsAt(const LinkageDoc& doc, const QString& pointId)
{
    return static_cast<int>(std::count_if(doc.bars.begin(), doc.bars.end(),
        [&](const LinkBar& b) { return b.a == pointId || b.b == pointId; }));
}

StructureDofReport structureDegreesOfFreedom(const LinkageDoc& doc)
{
    StructureDofReport r;
    const auto count = [](const auto& list, auto test) {
        return static_cast<int>(std::count_if(list.begin(), list.end(), test));
    };
    r.sliders = count(doc.points, [](const LinkPoint& p) { return p.kind == LinkPointKind::slider; });
    const bool anchored = count(doc.points, [](const LinkPoint& p) { return p.anchor; }) > 0;
    // The frame is one more link, counted once however many parts rest on it.
    const bool frame = anchored || !doc.gears.isEmpty() || r.sliders > 0;
    r.links = static_cast<int>(doc.bars.size() + doc.gears.size() + doc.cams.size() + doc.eccentrics.size())
        + r.sliders + (frame ? 1 : 0);

    // A hinge joining k bars counts as k - 1 pairs; an anchor adds the frame, making k. A slider
    // is a link itself, so it has k hinges plus its guide.
    for (const LinkPoint& p : doc.points) {
        const int k = _barsAt(doc, p.id);
        if (p.kind == LinkPointKind::slider)
            r.lowerPairs += k + 1 + (p.anchor ? 1 : 0);
        else if (p.anchor)
            r.lowerPairs += k >= 1 ? k : 1;
        else if (k >= 2)
            r.lowerPairs += k - 1;
    }
    r.lowerPairs += static_cast<int>(doc.constraints.size());

    const int followers
        = count(doc.cams, [](const LinkCam& c) { return !trimUnicode(c.follower).isEmpty(); });
    r.higherPairs = static_cast<int>(doc.meshes.size()) + followers;
    // A four-bar has 3 bars and the frame, 4 links, and 4 hinges: 3×3 - 2×4 = 1, so one motor
    // leaves 0.
    r.dof = 3 * (r.links - 1) - 2 * r.lowerPairs - r.higherPairs;
    r.drives = count(doc.motors, [](const LinkMotor& m) { return m.enabled; });
    r.remaining = r.dof - r.drives;
    r.cams = static_cast<int>(doc.cams.size());
    r.dampers = static_cast<int>(doc.dampers.size());
    r.note = dofNote(followers > 0, r.dampers, r.remaining, r.sliders, r.dof);
    return r;
}

QString StructureDofReport::summary() const
{
    const QString state = remaining == 0 ? QStringLiteral("确定运动")
        : remaining > 0                  ? QStringLiteral("欠驱动 %1 个自由度").arg(remaining)
                                         : QStringLiteral("过约束 / 无运动");
    return QStringLiteral("F=%1，驱动 %2，剩余 %3（%4）").arg(dof).arg(drives).arg(remaining).arg(state);
}

QString StructureDofReport::formula() const
{
    // Must mirror the expression that computes dof, or the printed sum will not add up.
    return QStringLiteral("F = 3×(%1-1) - 2×%2 - %3 = %4")
        .arg(links)
        .arg(lowerPairs)
        .arg(higherPairs)
        .arg(dof);
}

} // namespace kvq
