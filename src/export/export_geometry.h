#pragma once

#include "text/number_format.h"

#include <QString>

namespace kvq {

// Maps diagram coordinates onto the 1920 x 1080 export page: page = diagram * scale + (dx, dy).
struct ExportFit {
    double scale = 1;
    double dx = 0;
    double dy = 0;

    // "translate(368.0 128.0) scale(1.4800)"
    QString svgTransform() const
    {
        return QStringLiteral("translate(") + formatFixed(dx, 1) + QLatin1Char(' ') + formatFixed(dy, 1)
            + QStringLiteral(") scale(") + formatFixed(scale, 4) + QLatin1Char(')');
    }
    bool operator==(const ExportFit&) const = default;
};

} // namespace kvq
