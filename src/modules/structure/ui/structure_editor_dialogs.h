#pragma once

// The two dialogs of the trajectory editors: the coordinates of one target point and the
// parameters of the standard target curve. They only read what the user typed; the caller hands
// the values to the commands.

#include "modules/structure/structure_commands.h"

#include <QPointF>
#include <QString>
#include <optional>

class QWidget;

namespace kvq {

// The texts of the parameter dialog's fields; the height, angle and sweep fields exist only for
// the kinds that show them.
struct StructureShapeFields {
    QString centerX, centerY, size, height, angle, sweep, samples;
};

// Both coordinates when both texts are numbers.
std::optional<QPointF> readStructurePointFields(const QString& x, const QString& y);
// The fields as the curve's kind reads them; nothing while the centre, the size or a shown height
// is not a number (the dialog then stays open). Samples that are not a whole number and angles
// that are not numbers are left out.
std::optional<StructureShapeParams> readStructureShapeFields(
    StructureShapeKind kind, const StructureShapeFields& f);
// The fields filled with the curve's present values.
StructureShapeFields structureShapeFieldsOf(const StructureTrajectoryShape& shape);

// "编辑轨迹点 #n": the typed point after "应用", nothing after "取消" or when a text is no number.
std::optional<QPointF> showStructurePointDialog(QWidget* context, int index, QPointF current);
// "编辑…参数": the values after "应用", nothing after "取消".
std::optional<StructureShapeParams> showStructureShapeDialog(
    QWidget* context, const StructureTrajectoryShape& shape);

} // namespace kvq
