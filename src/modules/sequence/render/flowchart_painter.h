#pragma once

#include "modules/sequence/render/painter_kit.h"

#include <QSizeF>
#include <QString>
#include <optional>

class QPainter;

namespace kvq {

// Draws the flow chart of a project in layout coordinates on the canvas background; the
// caller's transform places it, so the size is not used. What it derives from a document is
// kept for the next paints of the same document.
class FlowchartPainter {
public:
    explicit FlowchartPainter(SequencePaintInput input, std::optional<QString> selectedDep = std::nullopt);

    void paint(QPainter& painter, QSizeF size) const;

private:
    SequencePaintInput _in;
    std::optional<QString> _selectedDep;
};

} // namespace kvq
