#pragma once

#include "model/project.h"

#include <QPoint>
#include <optional>

class QWidget;

namespace kvq {

class AppController;

// The modal dialogs and menus of the sequence editor. Each returns once it has closed; what it
// changes goes through the controller's commands. context is the widget the dialog opens over.

// Edits one action (name, driver, station, start and duration as angles or times, colour).
void openActionEditor(QWidget* context, AppController& controller, const Action& action);
// Adds a predecessor to successor, or edits dependency when one is given.
void openDependencyEditor(QWidget* context, AppController& controller, const Action& successor,
    const std::optional<Dependency>& dependency = std::nullopt);
void openPhaseZoneDialog(QWidget* context, AppController& controller);
void openStationDialog(QWidget* context, AppController& controller);
void openCycleStatsDialog(QWidget* context, AppController& controller);
// The document settings of the sequence project; the shell also opens it with F2.
void openDocumentSettings(QWidget* context, AppController& controller);
void openAiGenerateDialog(QWidget* context, AppController& controller);
// The slot count menu of a lane at a global position.
void showLaneSlotMenu(QWidget* context, AppController& controller, QPoint globalPos, int lane);

} // namespace kvq
