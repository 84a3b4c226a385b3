#pragma once

#include "modules/sequence/render/painter_kit.h"

#include <QSizeF>
#include <QString>
#include <optional>

class QImage;
class QPainter;

namespace kvq {

// Draws the flow chart of a project in layout coordinates on the canvas background; the
// caller's transform places it, so the size is not used. What it derives from a document is
// kept for the next paints of the same document.
class FlowchartPainter {
public:
    explicit FlowchartPainter(SequencePaintInput input, std::optional<QString> selectedDep = std::nullopt);

    void paint(QPainter& painter, QSizeF size) const;

    // Starts deriving on a thread of Qt's pool what a paint of the document at that size on a
    // device like `device` derives first, for a paint on this thread soon after.
    static void deriveAhead(const Project& project, const Tokens& tokens, QSizeF size, const QImage& device);

private:
    SequencePaintInput _in;
    std::optional<QString> _selectedDep;
};

} // namespace kvq
