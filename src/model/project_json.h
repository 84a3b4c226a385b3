#pragma once

#include "model/project.h"
#include "text/json_io.h"

#include <QByteArray>
#include <QString>

namespace kvq {

// The JSON form of a Project: the ".seq.json" file (and the older ".zvk.json"), and with the other
// modules' documents inside the project object, the crash snapshot. Readers take a missing or null
// key as its default and fail with JsonError on a value of the wrong JSON kind; nothing is partly
// applied.

// Lanes read from files stay within these bounds, so that a damaged file cannot make the views
// build millions of lanes.
inline constexpr int kMaxLayer = 63;
inline constexpr int kMaxMinLaneCount = 64;

// "#" and the red, green and blue bytes as six lower-case digits; the alpha goes to "colorA".
QString colorToHex(Argb color);
// Any "#" removed and blanks trimmed; the low 24 bits made opaque. Text that is not hexadecimal
// reads as 0xff4cc9f0.
Argb hexToColor(const QString& text);
// A JSON number's integer part, cut to eight bits, becomes the alpha; anything else (nullptr for a
// missing key) leaves the colour opaque.
Argb withColorAlpha(Argb color, const Json* colorA);

Json dependencyToJson(const Dependency& dep);
Dependency dependencyFromJson(const Json& object);
Json actionToJson(const Action& action);
Action actionFromJson(const Json& object);
Json stationToJson(const Station& station);
Station stationFromJson(const Json& object);
Json phaseZoneToJson(const PhaseZone& zone);
PhaseZone phaseZoneFromJson(const Json& object);
Json cycleToJson(const Cycle& cycle);
Cycle cycleFromJson(const Json& object);
Json unitSettingsToJson(const UnitSettings& units);
UnitSettings unitSettingsFromJson(const Json& object);
Json viewStateToJson(const ViewState& view);
ViewState viewStateFromJson(const Json& object);

// {"schema", "project"}; includeArch adds the four module documents inside "project".
Json projectToJson(const Project& project, bool includeArch = true);
// The nested form, or a flat object that is itself the project object.
Project projectFromJson(const Json& object);

// Indented text. A number that is not finite fails with JsonError rather than being written.
QByteArray encodeProject(const Project& project, bool includeArch = true);
// JSON text holding an object; any failure is a JsonError with a message for the user.
Project decodeProject(const QByteArray& utf8);

} // namespace kvq
