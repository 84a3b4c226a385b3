#pragma once

#include "modules/sequence/render/painter_kit.h"

#include <QSizeF>
#include <QString>
#include <optional>

class QImage;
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

    // Starts deriving on a thread of Qt's pool what a paint of the document at that size on a
    // device like `device` derives first, for a paint on this thread soon after.
    static void deriveAhead(const Project& project, const Tokens& tokens, QSizeF size, const QImage& device);

private:
    SequencePaintInput _in;
    CircularOverlays _overlays;
};

} // namespace kvq
