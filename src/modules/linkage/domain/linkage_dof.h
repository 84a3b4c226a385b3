#pragma once

#include "modules/linkage/domain/linkage_doc.h"

#include <QString>

namespace kvq {

// Degrees of freedom by counting: free pivots 2, sliders 1, frame points 0, less one per locked bar
// with both ends and the constraints' own count. Never below 0. Motors do not enter.
int linkageDofCount(const LinkageDoc& doc);

// The Grashof type of a four-bar linkage from the present positions: "曲柄摇杆", "双曲柄",
// "双摇杆", "双摇杆（非 Grashof）", or "" when the document is not a four-bar linkage.
QString linkageFourBarType(const LinkageDoc& doc);

} // namespace kvq
