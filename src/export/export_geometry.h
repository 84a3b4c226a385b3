#pragma once

#include "model/project.h"

#include <QString>

namespace kvq {

// Maps diagram coordinates onto the 1920 x 1080 export page: page = diagram * scale + (dx, dy).
struct ExportFit {
    double scale = 1;
    double dx = 0;
    double dy = 0;

    // "translate(368.0 128.0) scale(1.4800)"
    QString svgTransform() const;
    bool operator==(const ExportFit&) const = default;
};

// The view's diagram centred in the page's content box (48, 128) to (1872, 1016).
ExportFit computeExportFit(const Project& project, ViewMode mode);

// The legend line at the foot of every export page.
QString exportLegend(const Project& project);

// The title and subtitle at the head of every export page.
QString exportTitle(ViewMode mode);
QString exportSubtitle(ViewMode mode);

} // namespace kvq
