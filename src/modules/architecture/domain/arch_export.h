#pragma once

#include "modules/architecture/domain/arch_models.h"
#include "theme/tokens.h"

#include <QString>

namespace kvq {

// Numbers of the SVG and DXF exports: a whole number when within 0.005 of one ("12", "-3", "0"
// for -0.003), else exactly two decimals rounded halves away from zero ("1.80", "12.50").
QString archNum(double value);

// The document as one self-contained SVG text: a white page just around the visible content, the
// connectors, the shapes with their texts, and the ink. Items on hidden layers are left out. The
// palette has no influence: both themes give the same text. A null document is an empty one.
QString buildArchSvg(const Tokens& palette, const ArchDocPtr& doc);

} // namespace kvq
