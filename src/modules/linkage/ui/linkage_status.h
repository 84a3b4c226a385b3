#pragma once

#include "modules/linkage/domain/linkage_doc.h"

#include <QStringList>

namespace kvq {

// The zoom as a whole percentage: "100%".
QString linkageZoomText(const LinkageDoc& doc);

// The items of the mechanism status bar, left to right: eleven, twelve while gravity is on; the
// last is the controller's status text.
QStringList linkageStatusTexts(const LinkageDoc& doc, LinkageTool tool, const QString& status);

} // namespace kvq
