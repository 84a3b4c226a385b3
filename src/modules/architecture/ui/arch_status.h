#pragma once

// The texts of the architecture toolbar and status bar: pure functions over the document and the
// editing state.

#include "modules/architecture/domain/arch_models.h"

#include <QStringList>

namespace kvq {

// The editing state the status bar shows besides the document.
struct ArchStatusState {
    ArchTool tool = ArchTool::select;
    bool autoRecognize = true;
    bool ortho = false;
    bool polar = false;
    double polarDeg = 15;
};

// The zoom as a whole percentage: "100%".
QString archZoomText(const ArchDoc& doc);

// A number of degrees as the panel's chips write it: "15°", "22.5°".
QString archDegreesText(double degrees);

// The status bar's items, left to right; the last is the controller's status text.
QStringList archStatusTexts(const ArchDoc& doc, const ArchStatusState& state, const QString& status);

// "识别（<ink strokes>）".
QString archRecognizeLabel(const ArchDoc& doc);

} // namespace kvq
