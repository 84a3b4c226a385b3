#pragma once

#include "model/project.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kvq {

class AppController;

enum class DisplayOptionKey { ruler, deps, wrap, phaseBands, ringBg, layerLabels };

// One row of the display options: its label and whether the setting is on.
struct DisplayOption {
    DisplayOptionKey key = DisplayOptionKey::deps;
    QString label;
    bool on = false;
    bool operator==(const DisplayOption&) const = default;
};

// The four options of the bar view, or of the circular and flow views.
QList<DisplayOption> displayOptions(const Project& project, bool barView);
// Switches the setting: a view flag, or the wrap marking of the units (which marks the document
// changed).
void toggleDisplayOption(AppController& controller, DisplayOptionKey key);

// The load of one station over the cycle: "ST1  上料", "450° · 125.0%" and the filled share of the
// bar (0 to 1).
struct StationLoad {
    QString label;
    QString value;
    double fill = 0;
    bool operator==(const StationLoad&) const = default;
};

// One row per station, in list order. Durations of parallel actions add up, so a total can pass
// 360 degrees; the bar is then full.
QList<StationLoad> stationLoads(const Project& project);

// The three lines of the tips card.
QStringList tipLines(bool flowView);

} // namespace kvq
