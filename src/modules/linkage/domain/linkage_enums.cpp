/*
 * Maps the five constraint tools to their constraint kinds in one switch. The default branch sends
 * every other tool to nothing, so a newly added constraint tool creates no constraint until it has
 * a case here.
 */
#include "modules/linkage/domain/linkage_enums.h"

namespace kvq {

std::optional<LinkConstraintKind> linkageConstraintKindForTool(LinkageTool tool)
{
    switch (tool) {
    case LinkageTool::constraintParallel:
        return LinkConstraintKind::parallel;
    case LinkageTool::constraintPerpendicular:
        return LinkConstraintKind::perpendicular;
    case LinkageTool::constraintTangent:
        return LinkConstraintKind::tangent;
    case LinkageTool::constraintRigid:
        return LinkConstraintKind::rigid;
    case LinkageTool::constraintAngle:
        return LinkConstraintKind::fixedAngle;
    default:
        return std::nullopt;
    }
}

} // namespace kvq
