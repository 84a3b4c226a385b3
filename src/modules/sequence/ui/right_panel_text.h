#pragma once

#include "model/project.h"

#include <QList>
#include <QString>
#include <utility>

namespace kvq {

// The texts of the sequence right panel, computed from the project alone.

// One property row: label on the left, value on the right, an optional note below the value.
struct PropertyRow {
    QString label;
    QString value;
    QString note;
    bool operator==(const PropertyRow&) const = default;
};

// The six property rows of the action: times first in the bar view, phases first otherwise.
QList<PropertyRow> propertyFields(const Project& project, const Action& action, bool barView);

// "无输入", or the count and the parts by type: "3 条（FS ×2 · 其它 ×1）".
QString depSummary(const Action& action);

// The name of the first phase zone that holds the action's middle, or "—".
QString phaseZone(const Project& project, const Action& action);

// Every (dependent action, dependency) whose dependency comes from the action, in project order.
QList<std::pair<Action, Dependency>> outgoingDeps(const Project& project, const QString& actionId);

// " +" and the lag as time for an SS dependency with a lag; empty otherwise.
QString depOffsetText(const Project& project, const Dependency& dep);

// "A1 → A2  SS +200.00 ms": the text of a dependency row.
QString depRowText(const Project& project, const QString& fromId, const QString& toId, const Dependency& dep);

} // namespace kvq
