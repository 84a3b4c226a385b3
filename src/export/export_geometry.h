#pragma once

#include "text/number_format.h"

#include <QRectF>
#include <QString>
#include <algorithm>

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

// The rectangle centred in the page's content box (48, 128) to (1872, 1016) at the largest scale
// that fits it, kept within minScale to maxScale. A rectangle 1 or less wide or high (or not a
// number) keeps scale 1 at the origin.
inline ExportFit fitIntoContentBox(const QRectF& r, double minScale, double maxScale)
{
    constexpr double left = 48;
    constexpr double top = 128;
    constexpr double width = 1824;
    constexpr double height = 888;
    if (!(r.width() > 1 && r.height() > 1))
        return {};
    const double scale = std::clamp(std::min(width / r.width(), height / r.height()), minScale, maxScale);
    return { scale, left + (width - r.width() * scale) / 2 - r.left() * scale,
        top + (height - r.height() * scale) / 2 - r.top() * scale };
}

} // namespace kvq
