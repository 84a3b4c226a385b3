#pragma once

#include <QKeySequence>
#include <QList>
#include <QMap>
#include <functional>
#include <optional>

class QWidget;

namespace kvq {

class AppController;
struct Tokens;

// What the shell hands to a module's builders on every build.
struct ModuleUiContext {
    QWidget* context = nullptr; // parent for dialogs and theme lookups
    AppController* controller = nullptr;
    const Tokens* tok = nullptr; // the palette of the current theme
    bool compact = false; // narrow toolbar (under 1760 logical pixels)
    bool leftRail = false;
    bool rightRail = false;
    double leftPanelWidth = 0;
    double rightPanelWidth = 0;
    double scale = 1;
    std::function<double(double)> toolFont; // toolbar font size: the given size, at least 9
    std::function<QWidget*(bool left)> panelControls; // a side panel's pin and hide controls
    // The shell's file chooser: the chosen full path, or nothing when cancelled.
    std::function<std::optional<QString>(bool save, const QString& suffix, const QString& defaultName)>
        pickFile;
};

// The shell's file chooser as the commands of the modules take it.
using PickFileFn = decltype(ModuleUiContext::pickFile);

using ModuleShortcuts = QMap<QKeySequence, std::function<void()>>;

// The screen builders of one module. Built widgets have no parent; the shell places them.
class ModuleUi {
public:
    virtual ~ModuleUi() = default;
    virtual QWidget* buildWorkspace(const ModuleUiContext& ctx) const = 0;
    virtual QWidget* buildLeftPanel(const ModuleUiContext& ctx, bool floating) const = 0;
    virtual QWidget* buildRightPanel(const ModuleUiContext& ctx, bool floating) const = 0;
    virtual QList<QWidget*> buildToolbarCenter(const ModuleUiContext& ctx, bool compact) const { return {}; }
    virtual QList<QWidget*> buildToolbarRight(const ModuleUiContext& ctx) const = 0;
    virtual QWidget* buildStatusBar(const ModuleUiContext& ctx) const = 0;
    virtual ModuleShortcuts buildShortcuts(const ModuleUiContext& ctx) const { return {}; }
    // F2: the document settings dialog, modal over ctx.context. Every module opens the sequence
    // project's settings unless it has settings of its own.
    virtual void openDocumentSettings(const ModuleUiContext& ctx) const;
};

// The builders of the module with that id; a module without its own builders gets a placeholder
// workspace and empty panels. A wrapped module shares its built-in's builders through the id.
const ModuleUi& moduleUi(const QString& id);

} // namespace kvq
