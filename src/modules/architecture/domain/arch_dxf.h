#pragma once

#include "modules/architecture/domain/arch_models.h"

#include <QByteArray>

namespace kvq {

// The document as a DXF drawing of release 12: one CAD layer per document layer with the nearest
// colour index, and the connectors, outlines (curves sampled every 6 units at most), texts and ink
// of the visible layers as plain entities, y upwards. A drawing whose texts and layer names are
// all ASCII is plain ASCII; otherwise it declares the code page ANSI_936 and its text is GBK,
// with a character GBK lacks written as "\U+XXXX" (one per UTF-16 code unit). A null document is
// an empty one.
QByteArray buildArchDxf(const ArchDocPtr& doc);

} // namespace kvq
