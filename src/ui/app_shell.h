#pragma once

// The view that fills the application window: the home page while no module is active, else the
// frame around the active module (toolbar, side panels, workspace, status bar, shortcuts). It also
// carries the document commands: new, open, save and the question before changes are dropped.

#include "persistence/recent_store.h"
#include "ui/home_view.h"
#include "ui/shell_services.h"

#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QShortcut;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace kvq {

class AppController;
class BrandMenuButton;
class ControllerBridge;

// Side panel widths follow the window's logical width.
double leftPanelWidth(double windowWidth);
double rightPanelWidth(double windowWidth);
// The toolbar's font size: the given size, at least 9.
double toolFont(double size);
// The toolbar is compact while the width left for its items is below 1760.
bool toolbarCompact(int toolbarWidth);

struct SidePanelState {
    bool open = true;
    bool pinned = true;
    bool hover = false;

    bool docked() const { return open && pinned; }
    bool floating() const { return open && !pinned && hover; }
    bool rail() const { return !docked() && !floating(); }
};

class AppShell : public QWidget {
public:
    AppShell(AppController& controller, ShellServices services, QWidget* parent = nullptr);
    ~AppShell() override;

    ModulePtr activeModule() const;
    const SidePanelState& left() const { return _left; }
    const SidePanelState& right() const { return _right; }
    HomeView* home() const { return _home; }
    // Builds the screen again after a change of the text scale; the panel flags stay.
    void restyle() { rebuild(); }

    // Panel events.
    void togglePanel(bool left);
    void clickRail(bool left);
    void enterRail(bool left);
    void leavePanel(bool left);
    void enterPanel(bool left);
    void togglePin(bool left);
    void hidePanel(bool left);

    // Document commands.
    // Asks "放弃未保存的修改？" when a new or opened document of that module would drop unsaved
    // changes; true to go on.
    bool confirmDiscardIfDirty(const QString& moduleId);
    void startModule(const ModulePtr& module);
    void goHome();
    void handleBrandCommand(const QString& command);
    void newProject();
    void open();
    void openDocumentChooser();
    void openDocumentOfModule(const ModulePtr& module);
    void openRecent(const ModulePtr& module, const RecentDoc& doc);
    void save();
    void saveAs();
    void openUpdate();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Reads the file and installs it in the module; throws with the failure's text.
    void openDocumentAt(const ModulePtr& module, const QString& path);
    bool confirmDiscard(bool unsaved);
    void saveModuleTo(const ModulePtr& module, const QString& path);
    void onChange();
    void rebuild();
    void buildHome();
    void buildFrame(const ModulePtr& module);
    QWidget* buildToolbar(const ModulePtr& module);
    void refreshToolbar();
    void layoutPanels();
    void placeOverlays();
    void bindShortcuts(const ModulePtr& module, const ModuleUiContext& ctx);
    ModuleUiContext uiContext(bool compact = false);
    QWidget* panelControls(bool left);
    SidePanelState& side(bool left) { return left ? _left : _right; }
    void autoCheckUpdate();

    AppController& _c;
    ShellServices _services;
    RecentStore _recent;
    ControllerBridge* _bridge;
    SidePanelState _left;
    SidePanelState _right;
    bool _layoutChecked = false;
    std::optional<UpdateInfo> _knownUpdate;
    bool _checkingUpdate = false;

    // What the current screen was built for; a change of either rebuilds it.
    std::optional<QString> _builtModule;
    bool _builtDark = false;
    bool _built = false;
    bool _builtCompact = false;

    QVBoxLayout* _root;
    QPointer<QWidget> _screen;
    QPointer<HomeView> _home;
    QPointer<BrandMenuButton> _brand;
    QPointer<QToolButton> _undo;
    QPointer<QToolButton> _redo;
    QPointer<QToolButton> _update;
    QPointer<QWidget> _themeSwitch;
    QPointer<QWidget> _toolbar;
    QPointer<QWidget> _workspaceArea;
    QPointer<QWidget> _workspace;
    QPointer<QWidget> _dockLeft;
    QPointer<QWidget> _dockRight;
    QPointer<QWidget> _floatLeft;
    QPointer<QWidget> _floatRight;
    QPointer<QWidget> _railLeft;
    QPointer<QWidget> _railRight;
    QHBoxLayout* _middle = nullptr;
    QList<QShortcut*> _shortcuts;
};

} // namespace kvq
