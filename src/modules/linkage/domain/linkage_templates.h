#pragma once

#include "modules/linkage/domain/linkage_doc.h"

#include <QPointF>
#include <QStringList>

namespace kvq {

// One of the ready-made mechanisms as a whole document at the origin, not solved. Ids are the
// smallest free numbers beside existingIds; colorSeed shifts the palette so repeated insertions differ.
LinkageDocPtr buildLinkageTemplate(
    LinkageTemplate kind, QPointF origin, int colorSeed = 0, const QStringList& existingIds = {});

} // namespace kvq
