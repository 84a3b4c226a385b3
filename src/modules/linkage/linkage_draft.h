#pragma once

#include <QPointF>
#include <QString>
#include <optional>

namespace kvq {

// The preview of an element being drawn, handed by the mechanism canvas to its painter: a gear,
// a slider rail or a cam being dragged out, and the guide line to the snapped position with its
// hint. World coordinates; a radius or half axis of 0 means that preview is not shown.
struct LinkageDraft {
    std::optional<QPointF> gearCenter;
    double gearRadius = 0;
    std::optional<QPointF> sliderStart;
    std::optional<QPointF> sliderEnd;
    std::optional<QPointF> camCenter;
    double camRx = 0;
    double camRy = 0;
    std::optional<QPointF> guideEnd; // the snapped position: ring and label anchor
    std::optional<QPointF> guideStart;
    QString label;

    bool operator==(const LinkageDraft&) const = default;
};

} // namespace kvq
