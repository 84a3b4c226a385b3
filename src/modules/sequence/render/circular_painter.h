#pragma once

#include "modules/sequence/render/painter_kit.h"

#include <QSizeF>
#include <QString>
#include <optional>

class QPainter;

namespace kvq {

struct CircularOverlays {
    std::optional<QString> selectedDep; // key fromId "->" toId
    std::optional<double> guideAngle; // degrees
};

// Draws the circular phase view of a project in layout coordinates: 0 degrees at twelve o'clock,
// growing clockwise. Builds its layout and routes anew on every paint.
class CircularPainter {
public:
    explicit CircularPainter(SequencePaintInput input, CircularOverlays overlays = {});

    void paint(QPainter& painter, QSizeF size) const;

private:
    SequencePaintInput _in;
    CircularOverlays _overlays;
};

} // namespace kvq
