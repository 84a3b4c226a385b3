#pragma once

#include "model/project.h"

#include <QString>

namespace kvq {

// "FS", "SS", "FF" or "SF".
QString depTypeName(DepType type);

} // namespace kvq
