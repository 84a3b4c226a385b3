#pragma once

#include "export/export_geometry.h"
#include "model/project.h"

#include <QString>

namespace kvq {

// The view's diagram centred in the page's content box (48, 128) to (1872, 1016).
ExportFit computeExportFit(const Project& project, ViewMode mode);

// The legend line at the foot of every export page.
QString exportLegend(const Project& project);

// The title and subtitle at the head of every export page.
QString exportTitle(ViewMode mode);
QString exportSubtitle(ViewMode mode);

} // namespace kvq
