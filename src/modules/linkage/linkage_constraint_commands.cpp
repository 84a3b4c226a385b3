// The constraint and dimension commands of LinkageCommands.

#include "modules/linkage/domain/linkage_dimensions.h"
#include "modules/linkage/domain/linkage_geometry.h"
#include "modules/linkage/domain/linkage_violation.h"
#include "modules/linkage/linkage_command_kit.h"
#include "modules/linkage/linkage_commands.h"
#include "state/command_host.h"

#include <algorithm>
#include <cmath>

namespace kvq {

namespace {

// Iteration budgets handed to linkcmd::solved: the first serves a newly added constraint, the
// second an edited or deleted one, the third an edited dimension.
constexpr int kNewConstraintIterations = 100;
constexpr int kConstraintIterations = 80;
constexpr int kDimensionIterations = 120;

// Accepts the id of a bar, gear, cam or eccentric. A point id, a rail reference or an unknown id
// gives false, so constraints can't be attached to those.
bool isBody(const LinkageDoc& doc, const QString& id)
{
    return doc.barById(id) || doc.gearById(id) || doc.camById(id) || doc.eccentricById(id);
}

// Callers pass LinkBar pointers as the flags, so null means "not a bar". After isBody has passed
// both ids, a non-bar here is a gear, cam or eccentric.
bool acceptsPair(LinkConstraintKind kind, bool firstIsBar, bool secondIsBar)
{
    // A tangency needs at least one body that isn't a bar: bar with gear passes, gear with cam
    // passes, bar with bar fails. The remaining kinds take two bars.
    if (kind == LinkConstraintKind::tangent)
        return !(firstIsBar && secondIsBar);
    return firstIsBar && secondIsBar;
}

// The empty result for other tools is what makes pickLinkageDimensionTarget ignore a click while
// no dimension tool is active.
std::optional<LinkDimensionKind> dimensionKindForTool(LinkageTool tool)
{
    switch (tool) {
    case LinkageTool::dimensionDistance:
        return LinkDimensionKind::aligned;
    case LinkageTool::dimensionHorizontal:
        return LinkDimensionKind::horizontal;
    case LinkageTool::dimensionVertical:
        return LinkDimensionKind::vertical;
    case LinkageTool::dimensionAngle:
        return LinkDimensionKind::angle;
    default:
        return std::nullopt;
    }
}

// Order does not matter: a pair stored as (B1, B2) also matches a request for (B2, B1). Both
// duplicate checks below rely on this.
bool samePair(const QString& a, const QString& b, const QString& x, const QString& y)
{
    return (a == x && b == y) || (a == y && b == x);
}

// A recorded value every number of which is finite.
bool finiteValues(const LinkConstraint& c)
{
    return std::isfinite(c.angle) && linkcmd::isFinite(c.offset);
}

bool finiteValues(const LinkDimension& d)
{
    return std::isfinite(d.value) && std::isfinite(d.lineOffset) && std::isfinite(d.textShift)
        && linkcmd::isFinite(d.offset);
}

// Dereferences both end points unchecked, so the caller must first make sure that they exist, as
// the rigid branch of addLinkageConstraint does.
QPointF barMidpoint(const LinkageDoc& doc, const LinkBar& bar)
{
    return (doc.pointById(bar.a)->pos() + doc.pointById(bar.b)->pos()) / 2;
}

} // namespace

QString LinkageCommands::_constraintElementLabel(const QString& id) const
{
    // Rail references are parsed first because they name a point plus one end of its rail, not an
    // element id that a lookup could find. An id that is neither a rail nor a labelled bar is
    // shown as it stands.
    if (const auto rail = linkageParseRailRef(id))
        return rail->pointId + QStringLiteral(" 导轨 ") + rail->end;
    if (const LinkBar* bar = _doc()->barById(id))
        return bar->label.isEmpty() ? id : id + QLatin1Char(' ') + bar->label;
    return id;
}

// Runs a two-click gesture: the first click stores the target, a second click on the same element
// cancels, and a click on another one hands both to addLinkageConstraint. The kind is read from
// the current tool at each click, and the first target isn't checked until both are known.
void LinkageCommands::pickLinkageConstraintTarget(const QString& id)
{
    const std::optional<LinkConstraintKind> kind = linkageConstraintKindForTool(_tool);
    if (!kind || id.isEmpty())
        return;
    if (!_pendingConstraintTarget) {
        _pendingConstraintTarget = id;
        _selection = { id };
        _say(QStringLiteral("已选 ") + _constraintElementLabel(id) + QStringLiteral("，再点第二个元件建立「")
            + linkEnumShown(*kind) + QStringLiteral("」"));
        return;
    }
    if (*_pendingConstraintTarget == id) {
        _pendingConstraintTarget.reset();
        _say(QStringLiteral("已取消约束起点"));
        return;
    }
    addLinkageConstraint(*_pendingConstraintTarget, id, *kind);
}

void LinkageCommands::addLinkageConstraint(
    const QString& first, const QString& second, LinkConstraintKind kind, std::optional<double> angleDeg)
{
    const LinkageDoc& doc = *_doc();
    // Drops the pending first pick before reporting, so that the click after a refusal starts a
    // new pair.
    const auto refuse = [this](const QString& text) {
        _pendingConstraintTarget.reset();
        _say(text);
    };
    if (first == second || !isBody(doc, first) || !isBody(doc, second)) {
        refuse(QStringLiteral("约束需要两个不同的元件"));
        return;
    }
    const LinkBar* bar1 = doc.barById(first);
    const LinkBar* bar2 = doc.barById(second);
    if (!acceptsPair(kind, bar1, bar2)) {
        refuse(QStringLiteral("「") + linkEnumShown(kind) + QStringLiteral("」不支持这两个元件"));
        return;
    }
    // Just the same kind on the same pair counts as a duplicate; two bars may carry several
    // constraints of different kinds.
    if (std::any_of(doc.constraints.begin(), doc.constraints.end(),
            [&](const LinkConstraint& c) { return c.kind == kind && samePair(c.a, c.b, first, second); })) {
        refuse(QStringLiteral("这两个元件已有相同约束"));
        return;
    }
    LinkConstraint c;
    c.kind = kind;
    c.a = first;
    c.b = second;
    const double t1 = doc.barAngle(first);
    const double t2 = doc.barAngle(second);
    // angleDeg matters for this kind alone. Without it the present angle from the first bar to the
    // second is recorded: bars at 0.2 and 1.0 radians give 0.8, so the pose already fits the
    // constraint.
    if (kind == LinkConstraintKind::fixedAngle) {
        if (angleDeg && !std::isfinite(*angleDeg))
            return;
        c.angle = angleDeg ? linkcmd::radians(*angleDeg) : linkageWrapAngle(t2 - t1);
    } else if (kind == LinkConstraintKind::rigid) {
        // acceptsPair has proved that both pointers are bars, but not that their end points exist;
        // barMidpoint needs that too.
        const auto ends = [&](const LinkBar* bar) { return doc.pointById(bar->a) && doc.pointById(bar->b); };
        if (!ends(bar1) || !ends(bar2))
            return;
        // The second bar's midpoint seen in the first bar's frame.
        const QPointF d = barMidpoint(doc, *bar2) - barMidpoint(doc, *bar1);
        // Rotates d by -t1, which makes the offset independent of how the first bar is turned.
        // With t1 at 90° and d = (0, 10) the result is (10, 0): ten units along the first bar.
        c.offset = QPointF(
            d.x() * std::cos(t1) + d.y() * std::sin(t1), -d.x() * std::sin(t1) + d.y() * std::cos(t1));
        c.angle = linkageWrapAngle(t2 - t1);
    }
    // Cams draw their ids with the same prefix, so a "C" id alone doesn't tell a constraint from a
    // cam.
    c.id = doc.newId(QStringLiteral("C"));
    _pendingConstraintTarget.reset();
    _selection = { first, second };
    _changeLinkage(
        linkcmd::solved(linkcmd::withAppended(doc, &LinkageDoc::constraints, c), kNewConstraintIterations),
        QStringLiteral("已建立 ") + linkEnumShown(kind) + QStringLiteral("：")
            + _constraintElementLabel(first) + QStringLiteral(" ↔ ") + _constraintElementLabel(second),
        true);
}

// Works like pickLinkageConstraintTarget, but checks each click before storing it. A refused click
// leaves an earlier pick pending, so the user can simply choose another second target.
void LinkageCommands::pickLinkageDimensionTarget(const QString& ref)
{
    const std::optional<LinkDimensionKind> kind = dimensionKindForTool(_tool);
    if (!kind || ref.isEmpty())
        return;
    if (*kind == LinkDimensionKind::angle && !_doc()->barById(ref)) {
        _say(QStringLiteral("角度尺寸需要选择两根杆件"));
        return;
    }
    if (*kind != LinkDimensionKind::angle && !dimensionAnchor(*_doc(), ref)) {
        _say(QStringLiteral("该对象不能作为尺寸基准"));
        return;
    }
    if (!_pendingDimensionTarget) {
        _pendingDimensionTarget = ref;
        _selection = { ref };
        _say(QStringLiteral("已选 ") + _constraintElementLabel(ref) + QStringLiteral("，再点第二个元件建立「")
            + linkEnumShown(*kind) + QStringLiteral("」"));
        return;
    }
    if (*_pendingDimensionTarget == ref) {
        _pendingDimensionTarget.reset();
        _say(QStringLiteral("已取消尺寸起点"));
        return;
    }
    addLinkageDimension(*_pendingDimensionTarget, ref, *kind);
}

// Repeats the checks of the pick method, since the document may have changed between the two
// clicks and the method can also be called directly.
void LinkageCommands::addLinkageDimension(const QString& first, const QString& second, LinkDimensionKind kind)
{
    const LinkageDoc& doc = *_doc();
    const auto refuse = [this](const QString& text) {
        _pendingDimensionTarget.reset();
        _say(text);
    };
    if (first == second) {
        refuse(QStringLiteral("尺寸需要两个不同的基准"));
        return;
    }
    if (kind == LinkDimensionKind::angle && (!doc.barById(first) || !doc.barById(second))) {
        refuse(QStringLiteral("角度尺寸需要两根杆件"));
        return;
    }
    if (kind != LinkDimensionKind::angle && (!dimensionAnchor(doc, first) || !dimensionAnchor(doc, second))) {
        refuse(QStringLiteral("尺寸基准无效"));
        return;
    }
    if (std::any_of(doc.dimensions.begin(), doc.dimensions.end(),
            [&](const LinkDimension& d) { return d.kind == kind && samePair(d.a, d.b, first, second); })) {
        refuse(QStringLiteral("这两个元件已有相同尺寸标注"));
        return;
    }
    LinkDimension dim;
    // A temporary id while the value is measured. Kind, a and b must be set before
    // dimensionMeasured reads them.
    dim.id = QStringLiteral("Q?");
    dim.kind = kind;
    dim.a = first;
    dim.b = second;
    // The new dimension takes its value from the document as it stands, which is why it can be
    // appended without a solve.
    dim.value = dimensionMeasured(doc, dim);
    dim.id = doc.newId(QStringLiteral("Q"));
    _pendingDimensionTarget.reset();
    _selection = { dim.id };
    _changeLinkage(linkcmd::withAppended(doc, &LinkageDoc::dimensions, dim),
        QStringLiteral("已标注 ") + linkEnumShown(kind) + QStringLiteral("：")
            + _constraintElementLabel(first) + QStringLiteral(" ↔ ") + _constraintElementLabel(second),
        true);
}

// Solves a copy first and commits it just when the result is acceptable; on refusal the current
// document stays as it was. An unknown id or a non-finite number is ignored silently.
void LinkageCommands::updateLinkageDimension(const LinkDimension& dimension)
{
    if (!_doc()->dimensionById(dimension.id) || !finiteValues(dimension))
        return;
    const LinkageDocPtr next = linkcmd::solved(_doc()->replaceDimension(dimension), kDimensionIterations);
    // A disabled dimension skips the test and is stored with whatever value it carries.
    if (dimension.enabled) {
        // The errors are taken from the whole solved document. An angle dimension is judged by
        // angleError alone, the others by lengthError alone: a lengthError of 0.4 is accepted, 0.6
        // is refused.
        const LinkageViolation v = linkageConstraintViolation(*next);
        const bool reached
            = dimension.kind == LinkDimensionKind::angle ? v.angleError <= 0.035 : v.lengthError <= 0.5;
        if (!reached) {
            _say(QStringLiteral("尺寸 ") + dimension.id + QStringLiteral(" 无法实现：与现有杆长 / 约束冲突"));
            return;
        }
    }
    _changeLinkage(next,
        QStringLiteral("更新尺寸 ") + dimension.id + QStringLiteral("：") + dimensionLabel(dimension), true);
}

// Commits without solving, so the points keep their places; deleteLinkageConstraint does solve
// again.
void LinkageCommands::deleteLinkageDimension(const QString& id)
{
    QList<LinkDimension> dims = _doc()->dimensions;
    dims.removeIf([&](const LinkDimension& d) { return d.id == id; });
    _changeLinkage(_doc()->copyWith({ .dimensions = dims }), QStringLiteral("删除尺寸 ") + id, true);
}

void LinkageCommands::deleteLinkageConstraint(const QString& id)
{
    QList<LinkConstraint> constraints = _doc()->constraints;
    constraints.removeIf([&](const LinkConstraint& c) { return c.id == id; });
    _changeLinkage(linkcmd::solved(_doc()->copyWith({ .constraints = constraints }), kConstraintIterations),
        QStringLiteral("删除约束 ") + id, true);
}

// Unlike updateLinkageDimension, this doesn't test whether the solver reached the new value: any
// finite constraint is committed with the pose the solver ends in.
void LinkageCommands::updateLinkageConstraint(const LinkConstraint& constraint)
{
    if (!finiteValues(constraint))
        return;
    _changeLinkage(linkcmd::solved(_doc()->replaceConstraint(constraint), kConstraintIterations),
        QStringLiteral("更新约束 ") + constraint.id, true);
}

} // namespace kvq
