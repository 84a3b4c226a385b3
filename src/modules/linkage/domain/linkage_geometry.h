#pragma once

#include "modules/linkage/domain/linkage_doc.h"

#include <QPointF>
#include <QString>
#include <optional>

namespace kvq {

// A dimension anchored on an end of a slider's rail: "rail:" point id ":" "A" or "B".
struct LinkRailRef {
    QString end; // "A" or "B"
    QString pointId;
    bool operator==(const LinkRailRef&) const = default;
};

QString linkageRailRef(const QString& pointId, const QString& end);
// The point id may hold colons: the text is split at its last one. Nothing for any other text.
std::optional<LinkRailRef> linkageParseRailRef(const QString& text);

// Where a motor's symbol is drawn and picked, and its radius, in document units.
struct LinkMotorSymbol {
    QPointF pivot;
    double radius = 0;
};

// Nothing when the motor's target, or the points it needs, are missing.
std::optional<LinkMotorSymbol> linkageMotorPivot(const LinkageDoc& doc, const LinkMotor& motor);

} // namespace kvq
