#pragma once

#include "modules/linkage/domain/linkage_doc.h"

#include <QString>

namespace kvq {

// The quick measurement table: the mechanism run from 0 to 6 s at 30 frames per second from its
// present pose, with the x and y of every point (mm) and the angle of every bar (°), in document
// order, one line per frame. A document without points and bars gives "t\n".
QString buildLinkageCsv(const LinkageDocPtr& doc);

} // namespace kvq
