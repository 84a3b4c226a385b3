#pragma once

#include "modules/sequence/render/painter_kit.h"

#include <QSizeF>
#include <QString>
#include <optional>

class QImage;
class QPainter;

namespace kvq {

// What the sequence canvas adds over the bar view while the user works on it.
struct BarOverlays {
    std::optional<QString> selectedDep; // key fromId "->" toId
    std::optional<double> guideAngle; // degrees
    std::optional<int> dropLane; // lane number under a dragged action
    bool dropValid = true;
};

// Draws the bar view of a project in layout coordinates; the canvas's zoom and pan, or the
// export's fit, is the painter's transform. Keeps what it derived for the last few documents and,
// per thread, the picture it drew last: a drag step draws again only what the step changed.
class BarPainter {
public:
    explicit BarPainter(SequencePaintInput input, BarOverlays overlays = {});

    void paint(QPainter& painter, QSizeF size) const;

    // Starts deriving on a thread of Qt's pool what a paint of the document at that size on a
    // device like `device` derives first, for a paint on this thread soon after.
    static void deriveAhead(const Project& project, const Tokens& tokens, QSizeF size, const QImage& device);

private:
    SequencePaintInput _in;
    BarOverlays _overlays;
};

} // namespace kvq
