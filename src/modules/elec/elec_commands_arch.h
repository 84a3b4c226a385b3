#pragma once

#include "modules/architecture/domain/arch_models.h"
#include "modules/elec/domain/elec_models.h"

#include <QSizeF>
#include <QString>
#include <QStringList>

namespace kvq {

// The electrical result as architecture blocks: the diagram with the new blocks and feeder
// connectors appended, the ids of the new blocks and the status text of the change.
struct ElecArchBlocks {
    ArchDocPtr doc;
    QStringList newShapeIds;
    QString status;
};

// One block per cabinet in a grid of up to three columns, joined from the hub cabinet ("1Q601",
// else the first), or one summary block without cabinets; centred on the middle of the recorded
// architecture canvas, or of the page while the canvas is 10 pixels or smaller.
ElecArchBlocks elecArchBlocks(const ElecDoc& elec, const ArchDoc& arch, QSizeF archViewport);

} // namespace kvq
