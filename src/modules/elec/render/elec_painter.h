#pragma once

#include "modules/elec/domain/elec_models.h"
#include "theme/tokens.h"

#include <QSizeF>

class QPainter;

namespace kvq {

// Draws an electrical document with its own zoom and pan over the canvas background and a
// screen-fixed grid: the topology (cabinet backdrops, wires, components) or, for the simplified
// view, one block per cabinet group joined where wires join them. Serves the canvas and the
// topology image alike.
class ElecPainter {
public:
    ElecPainter(ElecDocPtr doc, Tokens tokens, ElecOutputView view);

    // The whole picture into (0, 0)-(size).
    void paint(QPainter& painter, QSizeF size) const;
    // False only for the identical document object, an equal palette and the same view.
    bool shouldRepaint(const ElecPainter& old) const;

    const ElecDocPtr& doc() const { return _doc; }
    const Tokens& tokens() const { return _tokens; }
    ElecOutputView view() const { return _view; }

private:
    ElecDocPtr _doc;
    Tokens _tokens;
    ElecOutputView _view;
};

} // namespace kvq
