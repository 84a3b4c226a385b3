#pragma once

#include "modules/linkage/domain/linkage_doc.h"
#include "modules/structure/domain/structure_doc.h"
#include "modules/structure/domain/structure_fitting.h"
#include "theme/tokens.h"

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QPainter;

namespace kvq {

// What the structure canvas shows over its document: the selections, the tool-dependent
// switches, the Fourier overlay, the simulation frame and the snap marker.
struct StructurePaintInputs {
    StructureDocPtr structure = StructureDoc::empty();
    Tokens tokens = Tokens::dark;
    std::optional<QString> draftSelId {};
    QStringList draftSelIds {};
    std::optional<QString> barStartId {};
    std::optional<int> trajSelIndex {};
    QList<int> trajSelIndices {};
    bool showTrajectoryPoints = false; // the trajectory-point tool is active
    std::optional<StructureFourierFit> fourier {};
    bool showFourier = false;
    bool showShapeHandles = false;
    LinkageDocPtr simDoc {}; // the shown simulation frame; none when no simulation is prepared
    QList<QPointF> simTrail {};
    std::optional<QPointF> simTracePos {};
    std::optional<QPointF> snapPoint {};
    std::optional<QString> snapLabel {};
};

// World paths of one document's curves, simplified to what a screen pixel shows at its zoom. Built
// once per document and reused by every paint of it.
struct StructurePaintPaths {
    StructureDocPtr structure; // the key: the very document they were built from, and its zoom
    double zoom = 0;
    QPainterPath target; // every other segment of the target trajectory
    QPainterPath fitted;
};

// Draws the structure canvas: grid, target and fitted curves, trajectory points and attachments,
// the sketched mechanism, the result or the simulation frame, the shape's handles and the snap
// marker. Marker sizes, stroke widths and texts keep their screen size whatever the zoom.
class StructurePainter {
public:
    explicit StructurePainter(
        StructurePaintInputs inputs, std::shared_ptr<StructurePaintPaths> cache = nullptr);

    void paint(QPainter& painter, QSizeF size) const;
    // False only when every input equals the previous painter's.
    bool shouldRepaint(const StructurePainter& old) const;

    const StructurePaintInputs& inputs() const { return _in; }
    // Handed to the next painter so that an unchanged document keeps its paths.
    const std::shared_ptr<StructurePaintPaths>& cache() const { return _cache; }

    // The divisor of the screen sizes at a zoom: the zoom held to 0.02..200, 1 when not finite.
    static double zoomDivisor(double zoom);

private:
    const StructurePaintPaths& _paths() const;

    StructurePaintInputs _in;
    std::shared_ptr<StructurePaintPaths> _cache;
};

// The colour of the bars of a result or simulated mechanism.
Argb structureResultBarColor(const Tokens& tokens);
// The Fourier curve's colour, the same in both themes.
inline constexpr Argb structureFourierColor = 0xFFE879F9;

} // namespace kvq
