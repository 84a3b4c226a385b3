#pragma once

#include "model/project.h"

#include <QString>
#include <optional>

namespace kvq {

// Times of the sequence document are milliseconds or degrees of the cycle; these turn them into
// the texts shown in the document's time and phase units, and typed durations back into ms.

double msPerUnit(TimeUnit unit);
QString unitText(TimeUnit unit);
int defaultDecimals(TimeUnit unit);

// The milliseconds expressed in the unit.
double timeValue(TimeUnit unit, double ms);

// The given decimals when there are any, else the settings' precision when it is 0 or more, else
// the unit's own number of decimals.
int decimalsFor(const UnitSettings& units, std::optional<int> dec = std::nullopt);

// "1.500 s": the time in the settings' unit with decimalsFor(dec) decimals.
QString tfmt(const UnitSettings& units, double ms, std::optional<int> dec = std::nullopt);

// The time of an angle within a cycle, always with two decimals.
QString deg2msStr(const UnitSettings& units, double deg, double cycleMs);

// "45.0°" in degrees; in percent always two decimals ("12.50%"), whatever dec says.
QString pfmt(const UnitSettings& units, double deg, int dec = 1);

// A typed duration in ms: a number with an optional "ms", "min" or "s" at the end (any case),
// else in the settings' unit. Text that does not parse, or overflows, gives nothing.
std::optional<double> parseDuration(const QString& text, const UnitSettings& units);

// A duration in the unit that suits its size, whatever the settings.
QString tfmtAuto(double ms);

} // namespace kvq
