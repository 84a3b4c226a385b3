/*
 * Hosts the application's content: the home page, or a toolbar, workspace, side panels and status
 * bar for the active module. Commands change the controller, whose bridge signal leads to
 * onChange; that rebuilds the screen when the module or brightness differs and otherwise refreshes
 * the toolbar. Each side panel has a small state record, and layoutPanels makes the widgets match
 * it after every change. Dialogs, file picking and update checks come from the services passed in.
 * Since a dialog can outlast the shell, the document commands test a guarded pointer before using
 * members again.
 */
#include "ui/app_shell.h"

#include "persistence/file_io.h"
#include "render/row_bands.h"
#include "state/app_controller.h"
#include "theme/qt_theme.h"
#include "ui/band_cover.h"
#include "ui/brand_menu.h"
#include "ui/controller_bridge.h"
#include "ui/dialogs/app_dialog.h"
#include "ui/dialogs/document_type_dialog.h"
#include "ui/home_view.h"
#include "ui/icons.h"
#include "ui/widgets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace kvq {

namespace {

// Shared by the rail's own fixed width and by placeOverlays, which subtracts it to find the right
// rail's position, so the two cannot drift apart.
constexpr int railWidth = 22;

// A click on something that takes no focus (a chip, a label) leaves the keys where they were: the
// scrolling containers around such things take the focus from the keyboard only.
void keepFocusOnClicks(QWidget* root)
{
    // Only areas that accept clicks are changed, and they keep the Tab key; an area with no focus
    // policy stays without one. Lists and text editors are not QScrollArea objects and still take
    // focus on a click. The search covers just the widgets that exist now, so it has to run again
    // after new ones are built.
    for (QScrollArea* area : root->findChildren<QScrollArea*>())
        if (area->focusPolicy() & Qt::ClickFocus)
            area->setFocusPolicy(Qt::TabFocus);
}

QString errorText(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

// Returns a button without a parent, so the caller must put it in a layout. An empty action gives
// a disabled button. The icon colours are read from tok() here and fixed into pixmaps, which is
// one reason a theme change rebuilds the screen.
QToolButton* iconButton(
    const QString& icon, const QString& tip, std::function<void()> action, bool mirrored = false)
{
    auto* button = new QToolButton;
    QPixmap normal = materialPixmap(icon, qcolor(tok().text), 18);
    QPixmap disabled = materialPixmap(icon, qcolor(tok().textMute), 18);
    // Flipping left to right lets one sidebar icon serve both sides of the workspace.
    if (mirrored) {
        normal = QPixmap::fromImage(normal.toImage().mirrored(true, false));
        disabled = QPixmap::fromImage(disabled.toImage().mirrored(true, false));
    }
    QIcon both;
    both.addPixmap(normal, QIcon::Normal);
    both.addPixmap(disabled, QIcon::Disabled);
    button->setIcon(both);
    button->setIconSize(QSize(18, 18));
    button->setMinimumSize(34, 34);
    button->setAutoRaise(true);
    button->setToolTip(tip);
    button->setCursor(Qt::PointingHandCursor);
    // The action must be tested here, before the connection below moves it away.
    button->setEnabled(static_cast<bool>(action));
    if (action)
        QObject::connect(button, &QToolButton::clicked, button, std::move(action));
    return button;
}

QWidget* gap(int width)
{
    auto* spacer = new QWidget;
    spacer->setFixedWidth(width);
    return spacer;
}

// The strip a folded panel leaves at the edge of the workspace.
class Rail : public QWidget {
public:
    // Both callbacks are called without a check, so neither may be empty.
    Rail(bool left, std::function<void()> onEnter, std::function<void()> onClick, QWidget* parent)
        : QWidget(parent)
        , _left(left)
        , _onEnter(std::move(onEnter))
        , _onClick(std::move(onClick))
    {
        setObjectName(left ? QStringLiteral("leftRail") : QStringLiteral("rightRail"));
        setCursor(Qt::PointingHandCursor);
        setFixedWidth(railWidth);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), withOpacity(tok().surface, 0.96));
        p.setPen(qcolor(tok().border));
        // The border goes on the side that faces the workspace: the last pixel column, 21 of a
        // width of 22, for the left rail and column 0 for the right one.
        const int x = _left ? width() - 1 : 0;
        p.drawLine(x, 0, x, height());
        paintMaterialIcon(p, QRectF(2, 14, 18, 18),
            _left ? QStringLiteral("chevron_right") : QStringLiteral("chevron_left"), qcolor(tok().textDim),
            18);
    }
    void enterEvent(QEnterEvent*) override { _onEnter(); }
    void mouseReleaseEvent(QMouseEvent*) override { _onClick(); }

private:
    bool _left;
    std::function<void()> _onEnter;
    std::function<void()> _onClick;
};

} // namespace

double leftPanelWidth(double windowWidth)
{
    // Follows the window between two limits: 1200 gives 222, anything below about 946 gives 175
    // and anything above about 1351 gives 250.
    return std::clamp(0.185 * windowWidth, 175.0, 250.0);
}
double rightPanelWidth(double windowWidth)
{
    // The same rule with a wider share: 1200 gives 252, and the limits apply below about 1024 and
    // above about 1428.
    return std::clamp(0.21 * windowWidth, 215.0, 300.0);
}
double toolFont(double size)
{
    return std::max(9.0, size);
}
bool toolbarCompact(int toolbarWidth)
{
    // The 12 equals the left and right margins of the toolbar row. A toolbar of 1771 leaves 1759
    // and is compact, one of 1772 is not.
    return toolbarWidth - 12 < 1760;
}

AppShell::AppShell(AppController& controller, ShellServices services, QWidget* parent)
    : QWidget(parent)
    , _c(controller)
    , _services(std::move(services))
    , _recent(controller.storage())
    , _bridge(new ControllerBridge(controller, this))
{
    setObjectName(QStringLiteral("appShell"));
    _root = new QVBoxLayout(this);
    _root->setContentsMargins(0, 0, 0, 0);
    _root->setSpacing(0);
    connect(_bridge, &ControllerBridge::changed, this, [this] { onChange(); });
    // This first build runs before the widget has its final size. resizeEvent swaps the toolbar
    // later if the compact choice turns out differently.
    rebuild();
}

AppShell::~AppShell() = default;

// Null on the home page, where the controller has no module id. Callers use that to tell the two
// kinds of screen apart.
ModulePtr AppShell::activeModule() const
{
    const auto id = _c.moduleId();
    return id ? _services.moduleById(*id) : nullptr;
}

// ---- Building

void AppShell::onChange()
{
    const bool dark = _c.brightness() == Brightness::dark;
    // Colours are fixed into style sheets and pixmaps as widgets are built, so a new brightness
    // needs a full rebuild just as a new module does, and tok() must already give the new palette
    // by then. The panel states live in the shell and survive the rebuild.
    if (!_built || _c.moduleId() != _builtModule || dark != _builtDark) {
        rebuild();
        return;
    }
    refreshToolbar();
}

void AppShell::rebuild()
{
    // Recorded before anything is built, so a change signalled during the build compares equal in
    // onChange and does not start a second rebuild.
    _built = true;
    _builtModule = _c.moduleId();
    _builtDark = _c.brightness() == Brightness::dark;
    for (QShortcut* shortcut : std::as_const(_shortcuts))
        shortcut->deleteLater();
    _shortcuts.clear();
    // The old screen is hidden at once but deleted later, because the rebuild can start from a
    // click on one of its own buttons, such as the theme switch, whose handler is still running.
    if (_screen) {
        _root->removeWidget(_screen);
        _screen->hide();
        _screen->deleteLater();
    }
    if (const ModulePtr module = activeModule())
        buildFrame(module);
    else
        buildHome();
}

// Fills the home page's callbacks. Settings goes through handleBrandCommand, so the page and the
// brand menu share one path and its visibility check. The page is kept in _home as well as
// _screen, since openRecent needs to ask it to drop an entry.
void AppShell::buildHome()
{
    HomeActions actions;
    actions.onStartModule = [this](const ModulePtr& m) { startModule(m); };
    actions.onOpenDocument = [this] { openDocumentChooser(); };
    actions.onOpenRecent = [this](const ModulePtr& m, const RecentDoc& doc) { openRecent(m, doc); };
    actions.onSettings = [this] { handleBrandCommand(QStringLiteral("_settings")); };
    actions.onHelp = [this] {
        if (_services.openHelp)
            _services.openHelp(this, _c);
    };
    actions.onUpdate = [this] { openUpdate(); };
    _home = new HomeView(_recent, _services.modules(), _services.moduleById, std::move(actions));
    _screen = _home;
    _root->addWidget(_screen);
}

// Packs what a module needs to build its widgets. The rail flags and panel widths are values taken
// at the moment of the call, so a fresh context is made for each build after a state change. The
// palette is a pointer to the stored tokens, and the callbacks lead back into this shell.
ModuleUiContext AppShell::uiContext(bool compact)
{
    ModuleUiContext ctx;
    ctx.context = this;
    ctx.controller = &_c;
    ctx.tok = &tok();
    ctx.compact = compact;
    ctx.leftRail = _left.rail();
    ctx.rightRail = _right.rail();
    ctx.leftPanelWidth = leftPanelWidth(window()->width());
    ctx.rightPanelWidth = rightPanelWidth(window()->width());
    ctx.scale = 1;
    ctx.toolFont = toolFont;
    ctx.panelControls = [this](bool left) { return panelControls(left); };
    ctx.pickFile = [this](bool save, const QString& suffix, const QString& defaultName) {
        return _services.pickFile(this, save, suffix, { QString(), defaultName });
    };
    return ctx;
}

void AppShell::buildFrame(const ModulePtr& module)
{
    const ModuleUi& ui = _services.moduleUi(module->id());
    auto* screen = new QWidget;
    screen->setObjectName(QStringLiteral("moduleFrame"));
    screen->setAttribute(Qt::WA_StyledBackground);
    screen->setStyleSheet(QStringLiteral("#moduleFrame{background:%1;}").arg(qcolor(tok().bg).name()));
    // The frame holds the focus for its bindings but takes none from a click on its plain parts.
    screen->setFocusPolicy(Qt::NoFocus);
    auto* column = new QVBoxLayout(screen);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Must be set before bindShortcuts, which makes the shortcuts children of _screen.
    _screen = screen;
    _home = nullptr;
    // These widgets belong to the frame being replaced. layoutPanels builds a panel only where the
    // pointer is null, so a leftover one would pass for a panel of the new frame.
    _dockLeft = _dockRight = _floatLeft = _floatRight = _railLeft = _railRight = nullptr;

    _toolbar = buildToolbar(module);
    column->addWidget(_toolbar);
    _middle = new QHBoxLayout;
    _middle->setContentsMargins(0, 0, 0, 0);
    _middle->setSpacing(0);
    // The workspace is a plain child of this area, outside any layout, so that rails and floating
    // panels can lie over it. Nothing sizes it automatically; the event filter sees the area's
    // resize and calls placeOverlays.
    _workspaceArea = new QWidget;
    _workspaceArea->setObjectName(QStringLiteral("workspaceArea"));
    _workspaceArea->installEventFilter(this);
    const ModuleUiContext ctx = uiContext();
    _workspace = ui.buildWorkspace(ctx);
    if (_workspace)
        _workspace->setParent(_workspaceArea);
    _middle->addWidget(_workspaceArea, 1);
    column->addLayout(_middle, 1);
    // A module may have no status bar. One that named its own widget keeps that name, which its
    // style rules may depend on.
    if (QWidget* status = ui.buildStatusBar(uiContext())) {
        status->setObjectName(
            status->objectName().isEmpty() ? QStringLiteral("moduleStatusBar") : status->objectName());
        column->addWidget(status);
    }
    _root->addWidget(screen);
    // Needs _middle and _workspaceArea from above. It also gives the workspace its first geometry
    // through placeOverlays.
    layoutPanels();
    bindShortcuts(module, ctx);
    refreshToolbar();
    keepFocusOnClicks(screen);
    // The bindings need the focus inside the frame. A hidden widget takes none, and the layout
    // would show the frame only on a later turn of the event loop, after the page it replaces is
    // gone with the focus. A canvas that took the focus as it showed keeps it for its own keys.
    screen->show();
    if (!screen->focusWidget())
        screen->setFocus();
}

// Builds a parentless bar and points the button members and _builtCompact at it. Whoever calls
// this must place the bar and then call refreshToolbar, because undo, redo and update start with
// empty tooltips and with states that do not yet reflect the document.
QWidget* AppShell::buildToolbar(const ModulePtr& module)
{
    const ModuleUi& ui = _services.moduleUi(module->id());
    const bool compact = toolbarCompact(width());
    _builtCompact = compact;
    const ModuleUiContext ctx = uiContext(compact);

    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("toolbar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedHeight(54);
    bar->setStyleSheet(QStringLiteral("#toolbar{background:%1;border-bottom:1px solid %2;}")
                           .arg(qcolor(tok().toolbarBg).name(), qcolor(tok().borderStrong).name()));
    auto* outer = new QHBoxLayout(bar);
    outer->setContentsMargins(0, 0, 0, 0);
    // In a window too narrow for the row, the items scroll sideways instead of being squeezed or
    // forcing the window wider.
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea,QScrollArea>QWidget>QWidget{background:transparent;}"));
    auto* rowHolder = new QWidget;
    auto* row = new QHBoxLayout(rowHolder);
    row->setContentsMargins(6, 0, 6, 0);
    row->setSpacing(2);

    _brand = new BrandMenuButton(_services.modules, [this](const QString& c) { handleBrandCommand(c); });
    _brand->refresh(module, compact);
    row->addWidget(_brand);
    row->addWidget(gap(compact ? 10 : 14));
    row->addWidget(
        iconButton(QStringLiteral("note_add"), QStringLiteral("新建 Ctrl+N"), [this] { newProject(); }));
    row->addWidget(
        iconButton(QStringLiteral("folder_open"), QStringLiteral("打开 Ctrl+O"), [this] { open(); }));
    row->addWidget(iconButton(QStringLiteral("save"), QStringLiteral("保存 Ctrl+S"), [this] { save(); }));
    row->addWidget(gap(compact ? 4 : 6));
    _undo = iconButton(QStringLiteral("undo"), QString(), [this] { _c.undo(); });
    _redo = iconButton(QStringLiteral("redo"), QString(), [this] { _c.redo(); });
    row->addWidget(_undo);
    row->addWidget(_redo);
    row->addWidget(gap(compact ? 4 : 6));
    for (QWidget* item : ui.buildToolbarCenter(ctx, compact))
        row->addWidget(item);
    row->addStretch(1);
    for (QWidget* item : ui.buildToolbarRight(ctx))
        row->addWidget(item);
    if (module->hasLeftPanel() || module->hasRightPanel())
        row->addWidget(gap(compact ? 4 : 6));
    if (module->hasLeftPanel())
        row->addWidget(iconButton(
            QStringLiteral("view_sidebar"), QStringLiteral("显示 / 隐藏左侧栏"),
            [this] { togglePanel(true); }, true));
    if (module->hasRightPanel())
        row->addWidget(iconButton(QStringLiteral("view_sidebar"), QStringLiteral("显示 / 隐藏右侧栏"),
            [this] { togglePanel(false); }));
    row->addWidget(iconButton(QStringLiteral("help_outline"), QStringLiteral("帮助 F1"), [this] {
        if (_services.openHelp)
            _services.openHelp(this, _c);
    }));

    _update = iconButton(QStringLiteral("system_update_alt"), QString(), [this] { openUpdate(); });
    _update->setIcon(QIcon(updatePixmap(qcolor(tok().text), 18)));
    // A child placed by hand over the button's corner, outside any layout; a radius of 4 makes the
    // 8 by 8 label a circle. refreshToolbar finds it by its object name and shows it only while an
    // update is known.
    auto* dot = new QLabel(_update);
    dot->setObjectName(QStringLiteral("updateDot"));
    dot->setGeometry(3, 3, 8, 8);
    dot->setStyleSheet(QStringLiteral("background:%1;border-radius:4px;").arg(qcolor(tok().danger).name()));
    row->addWidget(_update);

    auto* themeSwitch = new QFrame;
    themeSwitch->setObjectName(QStringLiteral("themeSwitch"));
    themeSwitch->setStyleSheet(
        QStringLiteral("#themeSwitch{background:%1;border:1px solid %2;border-radius:8px;}")
            .arg(qcolor(tok().surface).name(), qcolor(tok().borderStrong).name()));
    auto* segments = new QHBoxLayout(themeSwitch);
    segments->setContentsMargins(2, 2, 2, 2);
    segments->setSpacing(2);
    const bool dark = _c.brightness() == Brightness::dark;
    for (const bool segmentDark : { false, true }) {
        auto* segment = new QToolButton;
        segment->setObjectName(segmentDark ? QStringLiteral("darkSegment") : QStringLiteral("lightSegment"));
        segment->setFixedSize(32, 26);
        // With the dark theme on, the light segment compares false with true and is inactive, and
        // the dark one is active.
        const bool active = segmentDark == dark;
        segment->setIcon(
            materialIcon(segmentDark ? QStringLiteral("dark_mode") : QStringLiteral("light_mode"),
                qcolor(active ? tok().accent : tok().textMute), 16));
        segment->setIconSize(QSize(16, 16));
        segment->setStyleSheet(active
                ? QStringLiteral("QToolButton{background:%1;border:1.2px solid %2;border-radius:6px;}")
                      .arg(cssColor(withOpacity(tok().accent, 0.18)), qcolor(tok().accent).name())
                : QStringLiteral("QToolButton{background:transparent;border:none;}"));
        // The active segment's rounded, translucent fill and border are more row runs than Qt's
        // raster engine blends on the painting thread.
        if (active)
            coverWithBands(segment, roundedBandRows);
        // The controller can only toggle, so a click on the active segment must do nothing or it
        // would switch to the other theme. The captured flag stays right because a change of
        // brightness rebuilds the toolbar.
        connect(segment, &QToolButton::clicked, this, [this, active] {
            if (!active)
                _c.toggleTheme();
        });
        segments->addWidget(segment);
    }
    _themeSwitch = themeSwitch;
    row->addWidget(themeSwitch, 0, Qt::AlignVCenter);

    scroll->setWidget(rowHolder);
    outer->addWidget(scroll);
    return bar;
}

// Brings the existing toolbar up to date without rebuilding it. On the home page there is no
// module and it returns at once. A read-only view blocks undo and redo even when the controller
// has history, and the tooltips say so.
void AppShell::refreshToolbar()
{
    const ModulePtr module = activeModule();
    if (!module || !_undo)
        return;
    const bool readOnly = module->isReadOnly(_c);
    _undo->setEnabled(!readOnly && _c.canUndo());
    _redo->setEnabled(!readOnly && _c.canRedo());
    _undo->setToolTip(readOnly ? QStringLiteral("撤销（当前视图只读）") : QStringLiteral("撤销 Ctrl+Z"));
    _redo->setToolTip(readOnly ? QStringLiteral("重做（当前视图只读）") : QStringLiteral("重做 Ctrl+Y"));
    _update->setToolTip(
        _knownUpdate ? QStringLiteral("发现新版本 v") + _knownUpdate->version : QStringLiteral("检查更新"));
    if (auto* dot = _update->findChild<QLabel*>(QStringLiteral("updateDot")))
        dot->setVisible(_knownUpdate.has_value());
    _brand->refresh(module, _builtCompact);
}

// ---- Side panels

QWidget* AppShell::panelControls(bool left)
{
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    const bool pinned = side(left).pinned;
    const auto control
        = [row](const QString& icon, Argb colour, const QString& tip, std::function<void()> action) {
              auto* button = new QToolButton;
              button->setIcon(materialIcon(icon, qcolor(colour), 15));
              button->setIconSize(QSize(15, 15));
              button->setAutoRaise(true);
              button->setToolTip(tip);
              button->setCursor(Qt::PointingHandCursor);
              QObject::connect(button, &QToolButton::clicked, button, std::move(action));
              row->addWidget(button);
          };
    control(QStringLiteral("push_pin"), pinned ? tok().accent : tok().textMute,
        pinned ? QStringLiteral("取消钉住（改为悬浮）") : QStringLiteral("钉住侧栏"),
        [this, left] { togglePin(left); });
    control(QStringLiteral("close"), tok().textMute, QStringLiteral("隐藏侧栏"),
        [this, left] { hidePanel(left); });
    return box;
}

// Closing also clears hover but leaves pinned alone, so a pinned panel comes back pinned. An
// unpinned one is opened with hover set, so it appears at once and does not wait for the pointer
// to reach the rail.
void AppShell::togglePanel(bool left)
{
    SidePanelState& s = side(left);
    if (s.open) {
        s.open = false;
        s.hover = false;
    } else {
        s.open = true;
        if (!s.pinned)
            s.hover = true;
    }
    layoutPanels();
}

// A click also opens a closed panel, while enterRail reacts only if the panel is open, unpinned
// and not yet hovered. Merely passing over the rail of a hidden panel therefore leaves it hidden.
void AppShell::clickRail(bool left)
{
    SidePanelState& s = side(left);
    s.open = true;
    if (!s.pinned)
        s.hover = true;
    layoutPanels();
}

void AppShell::enterRail(bool left)
{
    SidePanelState& s = side(left);
    if (s.open && !s.pinned && !s.hover) {
        s.hover = true;
        layoutPanels();
    }
}

void AppShell::enterPanel(bool left)
{
    // Repeated enter events change nothing, so the layout runs only when the flag really flips.
    if (!side(left).hover) {
        side(left).hover = true;
        layoutPanels();
    }
}

void AppShell::leavePanel(bool left)
{
    if (side(left).hover) {
        side(left).hover = false;
        layoutPanels();
    }
}

void AppShell::togglePin(bool left)
{
    SidePanelState& s = side(left);
    s.pinned = !s.pinned;
    // After unpinning, the panel is open, unpinned and not hovered, which is exactly the state
    // enterRail waits for, so it comes back when the pointer next enters the rail.
    s.hover = s.pinned;
    layoutPanels();
}

void AppShell::hidePanel(bool left)
{
    side(left).open = false;
    side(left).hover = false;
    layoutPanels();
}

// Makes the widgets match the state of both sides. For each side it considers a docked panel, a
// floating panel and a rail: a wanted one that is missing is built, an unwanted one is dropped,
// and one already there is kept with its contents. Calling it again without a state change
// therefore builds nothing new.
void AppShell::layoutPanels()
{
    const ModulePtr module = activeModule();
    if (!module || !_workspaceArea)
        return;
    const ModuleUi& ui = _services.moduleUi(module->id());
    // Deletion is put off because the call often comes from a button or pointer event inside the
    // very widget being dropped. Clearing the pointer lets the next pass build a new one.
    const auto drop = [](QPointer<QWidget>& widget) {
        if (widget) {
            widget->hide();
            widget->deleteLater();
        }
        widget = nullptr;
    };
    for (const bool left : { true, false }) {
        const bool has = left ? module->hasLeftPanel() : module->hasRightPanel();
        const SidePanelState& s = side(left);
        QPointer<QWidget>& dock = left ? _dockLeft : _dockRight;
        QPointer<QWidget>& floating = left ? _floatLeft : _floatRight;
        QPointer<QWidget>& rail = left ? _railLeft : _railRight;

        if (has && s.docked()) {
            if (!dock) {
                const ModuleUiContext ctx = uiContext();
                dock = left ? ui.buildLeftPanel(ctx, false) : ui.buildRightPanel(ctx, false);
                // A module may return no panel. The placeholder keeps the pointer set, so the
                // module is not asked again on each layout.
                if (!dock)
                    dock = new QWidget; // an empty, zero-size place
                // Index 0 puts the left panel before the workspace and appending puts the right
                // one after it, whichever is built first.
                if (left)
                    _middle->insertWidget(0, dock);
                else
                    _middle->addWidget(dock);
            }
        } else {
            drop(dock);
        }

        if (has && s.floating()) {
            if (!floating) {
                const ModuleUiContext ctx = uiContext();
                QWidget* panel = left ? ui.buildLeftPanel(ctx, true) : ui.buildRightPanel(ctx, true);
                // The holder is what gets positioned, raised and watched for the pointer. Moving
                // onto a child inside it sends the holder no leave event, so using the panel's
                // controls does not fold it.
                auto* holder = new QWidget(_workspaceArea);
                holder->setObjectName(
                    left ? QStringLiteral("leftFloating") : QStringLiteral("rightFloating"));
                holder->setAttribute(Qt::WA_StyledBackground);
                auto* layout = new QVBoxLayout(holder);
                layout->setContentsMargins(0, 0, 0, 0);
                if (panel)
                    layout->addWidget(panel);
                holder->installEventFilter(this);
                // A child added to a parent that is already visible stays hidden until it is
                // shown.
                holder->show();
                floating = holder;
            }
        } else {
            drop(floating);
        }

        if (has && s.rail()) {
            if (!rail) {
                rail = new Rail(
                    left, [this, left] { enterRail(left); }, [this, left] { clickRail(left); },
                    _workspaceArea);
                rail->show();
            }
        } else {
            drop(rail);
        }
    }
    // Newly built panels bring scroll areas that the earlier pass has not seen. The parent of the
    // workspace area is the whole module frame.
    keepFocusOnClicks(_workspaceArea->parentWidget());
    placeOverlays();
}

// Gives the workspace the full area, then lays rails and floating panels over it at full height.
// In an area 1000 wide, the right rail starts at 978. raise() is needed because siblings otherwise
// stack in the order they were created, which could leave an overlay behind another widget.
void AppShell::placeOverlays()
{
    if (!_workspaceArea)
        return;
    const QRect area = _workspaceArea->rect();
    if (_workspace)
        _workspace->setGeometry(area);
    const auto place = [&area](QWidget* widget, bool left, int width) {
        if (!widget)
            return;
        widget->setGeometry(left ? 0 : area.width() - width, 0, width, area.height());
        widget->raise();
    };
    place(_railLeft, true, railWidth);
    place(_railRight, false, railWidth);
    const int w = window()->width();
    // Takes the larger of the share of the window and the panel's own size hint, so wide contents
    // are not cut off in a small window.
    if (_floatLeft)
        place(_floatLeft, true, std::max(qRound(leftPanelWidth(w)), _floatLeft->sizeHint().width()));
    if (_floatRight)
        place(_floatRight, false, std::max(qRound(rightPanelWidth(w)), _floatRight->sizeHint().width()));
}

// Watches the workspace area for resizing and the floating holders for the pointer. Every event is
// still passed on, so the widgets behave as usual.
bool AppShell::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _workspaceArea && event->type() == QEvent::Resize)
        placeOverlays();
    for (const bool left : { true, false }) {
        if (watched == (left ? _floatLeft : _floatRight)) {
            // Leaving is handled on the next turn of the event loop, after Qt has finished
            // delivering the event, since leavePanel can drop the widget that received it.
            if (event->type() == QEvent::Enter)
                enterPanel(left);
            else if (event->type() == QEvent::Leave)
                QTimer::singleShot(0, this, [this, left] { leavePanel(left); });
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AppShell::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_layoutChecked)
        return;
    // The shell may be hidden and shown again, but folding the panels and starting the update
    // check belong to the first time only.
    _layoutChecked = true;
    // The first layout of a narrow window folds both panels; later sizes leave them alone.
    if (window()->width() < 1500) {
        // Clears the pinned flag as well, so a panel the user opens afterwards starts unpinned.
        _left = { false, false, false };
        _right = { false, false, false };
        layoutPanels();
    }
    QTimer::singleShot(0, this, [this] { autoCheckUpdate(); });
}

void AppShell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const ModulePtr module = activeModule();
    // Acts only when the width crosses the compact limit: going from 1900 to 1700 rebuilds the
    // bar, going from 1900 to 1800 does not. buildToolbar records the new choice, so further
    // resizing on the same side of the limit stops here.
    if (!module || !_toolbar || toolbarCompact(width()) == _builtCompact)
        return;
    QWidget* replacement = buildToolbar(module);
    // The cast relies on the screen being a module frame, whose layout is a QVBoxLayout. The check
    // for an active module above keeps the home page out.
    static_cast<QVBoxLayout*>(_screen->layout())->replaceWidget(_toolbar, replacement);
    _toolbar->hide();
    _toolbar->deleteLater();
    _toolbar = replacement;
    refreshToolbar();
}

// ---- Shortcuts

void AppShell::bindShortcuts(const ModulePtr& module, const ModuleUiContext& ctx)
{
    // Whether the view is read-only is asked when the key is pressed, because it can change after
    // the shortcuts are bound.
    const auto guardedHistory = [this](bool undo) {
        return [this, undo] {
            const ModulePtr m = activeModule();
            if (!m || m->isReadOnly(_c))
                return;
            undo ? _c.undo() : _c.redo();
        };
    };
    // The shell's defaults, which the module's own bindings are merged into below. F2 keeps a copy
    // of the context, so it carries the panel widths and rail flags from when the frame was built.
    QList<std::pair<QKeySequence, std::function<void()>>> bindings = {
        { QKeySequence(Qt::CTRL | Qt::Key_Z), guardedHistory(true) },
        { QKeySequence(Qt::CTRL | Qt::Key_Y), guardedHistory(false) },
        { QKeySequence(Qt::CTRL | Qt::Key_S), [this] { save(); } },
        { QKeySequence(Qt::CTRL | Qt::Key_O), [this] { open(); } },
        { QKeySequence(Qt::CTRL | Qt::Key_N), [this] { newProject(); } },
        { QKeySequence(Qt::Key_F1),
            [this] {
                if (_services.openHelp)
                    _services.openHelp(this, _c);
            } },
        { QKeySequence(Qt::Key_F2),
            [this, ctx, id = module->id()] { _services.moduleUi(id).openDocumentSettings(ctx); } },
        { QKeySequence(Qt::Key_F3), [this] { _c.toggleTheme(); } },
    };
    const ModuleShortcuts own = _services.moduleUi(module->id()).buildShortcuts(ctx);
    for (auto it = own.begin(); it != own.end(); ++it) {
        // A module's binding takes over a default with the same keys. Two enabled shortcuts on one
        // key sequence would be ambiguous to Qt, and neither would fire its activated signal.
        const auto same = std::find_if(
            bindings.begin(), bindings.end(), [&it](const auto& b) { return b.first == it.key(); });
        if (same != bindings.end())
            same->second = it.value();
        else
            bindings.append({ it.key(), it.value() });
    }
    for (const auto& [keys, action] : bindings) {
        auto* shortcut = new QShortcut(keys, _screen);
        // The keys work only while the focus is inside the frame, which is why buildFrame makes
        // sure it is. Belonging to the screen, the shortcuts also go away with it.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        shortcut->setAutoRepeat(true);
        connect(shortcut, &QShortcut::activated, this, action);
        _shortcuts.append(shortcut);
    }
}

// ---- Document commands

bool AppShell::confirmDiscardIfDirty(const QString& moduleId)
{
    return confirmDiscard(_c.replacingLosesChanges(moduleId));
}

// Returns true when the caller may go on. With nothing unsaved, no dialog appears.
bool AppShell::confirmDiscard(bool unsaved)
{
    if (!unsaved)
        return true;
    AppDialog dialog(this);
    dialog.setTitle(QStringLiteral("放弃未保存的修改？"));
    dialog.body()->addWidget(makeLabel(QStringLiteral("当前项目有未保存的修改，继续将丢失这些修改。"), 12));
    // Only the continue button sets this, so cancelling or closing the dialog in any other way
    // counts as a refusal.
    bool goOn = false;
    dialog.addButton(QStringLiteral("取消"), ButtonKind::text, [&dialog] { dialog.reject(); });
    dialog.addButton(QStringLiteral("继续"), ButtonKind::filled, [&] {
        goOn = true;
        dialog.accept();
    });
    dialog.run();
    return goOn;
}

void AppShell::startModule(const ModulePtr& module)
{
    // Choosing the module already in use is ignored, so picking it from the menu does not replace
    // the open document with an empty one.
    if (!module || !module->available() || _c.moduleId() == module->id())
        return;
    if (!confirmDiscardIfDirty(module->id()))
        return;
    // The document is reset before the module becomes active, so the screen built for the new id
    // finds the fresh document and not the earlier one.
    module->newDocument(_c);
    _c.setModuleId(module->id(), module->enterStatus());
}

void AppShell::goHome()
{
    // Home forgets every document's unsaved mark.
    if (!_c.moduleId() || !confirmDiscard(_c.anyDirty()))
        return;
    _c.goHome();
}

// Takes two reserved commands, and treats any other text as a module id. An unknown id finds no
// module and does nothing.
void AppShell::handleBrandCommand(const QString& command)
{
    if (!isVisible())
        return;
    if (command == QStringLiteral("_home")) {
        goHome();
    } else if (command == QStringLiteral("_settings")) {
        if (_services.openSoftwareSettings)
            _services.openSoftwareSettings(this, _c);
    } else if (const ModulePtr module = _services.moduleById(command)) {
        startModule(module);
    }
}

void AppShell::newProject()
{
    const ModulePtr module = activeModule();
    if (module && confirmDiscardIfDirty(module->id()))
        module->newDocument(_c);
}

void AppShell::open()
{
    if (const ModulePtr module = activeModule())
        openDocumentOfModule(module);
}

void AppShell::openDocumentChooser()
{
    if (const ModulePtr module = showDocumentTypeDialog(this, _services.modules()))
        openDocumentOfModule(module);
}

void AppShell::openDocumentOfModule(const ModulePtr& module)
{
    // The confirmation and the file picker can keep the event loop running, and the shell may be
    // destroyed meanwhile. The guarded pointer turns null then, and each wait is followed by a
    // check before members are used.
    QPointer<AppShell> alive(this);
    if (!confirmDiscardIfDirty(module->id()) || !alive)
        return;
    // The picker starts from the module's current file, or from an empty path if it has none.
    const auto path
        = _services.pickFile(this, false, module->suffix(), { module->filePath(_c).value_or(QString()), {} });
    if (!path || !alive)
        return;
    try {
        openDocumentAt(module, *path);
    } catch (const std::exception& e) {
        if (alive)
            showMessage(this, QStringLiteral("打开失败"),
                QStringLiteral("不是有效的") + module->name() + QStringLiteral("文档：") + errorText(e));
    }
}

void AppShell::openDocumentAt(const ModulePtr& module, const QString& path)
{
    // Read before the module is switched, so an unreadable file throws while the current screen
    // and document are still untouched.
    const QByteArray text = readFileBytes(path);
    _c.setModuleId(module->id(), module->enterStatus());
    module->loadDocument(_c, text, path);
    // Reached only if loading did not throw, so a broken file is not added to the recent list.
    _recent.remember(module->id(), path);
}

void AppShell::openRecent(const ModulePtr& module, const RecentDoc& doc)
{
    QPointer<AppShell> alive(this);
    if (!confirmDiscardIfDirty(module->id()) || !alive)
        return;
    try {
        // If the file cannot be read, nothing has been switched and the home page is still there
        // to drop the entry. If the module was switched before the failure, the page may be gone
        // and _home null, and the stored list is changed directly.
        openDocumentAt(module, doc.path);
    } catch (const std::exception& e) {
        // The page that offered the entry drops it along with the stored list.
        if (_home)
            _home->removeRecent(doc);
        else
            _recent.remove(doc.path);
        if (alive)
            showMessage(this, QStringLiteral("打开失败"),
                QStringLiteral("文件可能已被移动或删除：\n") + errorText(e));
    }
}

void AppShell::saveModuleTo(const ModulePtr& module, const QString& path)
{
    QPointer<AppShell> alive(this);
    try {
        module->saveTo(_c, path);
        // Comes after the save, so a path that could not be written is not remembered.
        _recent.remember(module->id(), path);
    } catch (const std::exception& e) {
        if (alive)
            showMessage(this, QStringLiteral("保存失败"), errorText(e));
    }
}

void AppShell::save()
{
    const ModulePtr module = activeModule();
    if (!module)
        return;
    // A document that was never saved has no path, and saving it asks for one.
    if (const auto path = module->filePath(_c))
        saveModuleTo(module, *path);
    else
        saveAs();
}

void AppShell::saveAs()
{
    const ModulePtr module = activeModule();
    if (!module)
        return;
    const auto current = module->filePath(_c);
    PickFileOptions options;
    options.initialPath = current.value_or(QString());
    // A name is suggested only for a document without a file; otherwise the current path already
    // supplies it.
    if (!current)
        options.defaultName = module->documentName(_c) + module->suffix();
    QPointer<AppShell> alive(this);
    const auto path = _services.pickFile(this, true, module->suffix(), options);
    if (path && alive)
        saveModuleTo(module, *path);
}

// ---- Updates

void AppShell::openUpdate()
{
    if (_checkingUpdate)
        return;
    // Checks visibility because the answer can arrive after the shell was hidden. It is copied
    // into the callback below, which may run after this function has returned.
    const auto offer = [this] {
        if (_knownUpdate && _services.openUpdateDialog && isVisible())
            _services.openUpdateDialog(this, _c, *_knownUpdate);
    };
    // A known update is offered without asking again. Without a check service and with no known
    // update, offer does nothing.
    if (_knownUpdate || !_services.checkUpdate) {
        offer();
        return;
    }
    _checkingUpdate = true;
    _c.setStatus(QStringLiteral("正在检查更新…"));
    _services.checkUpdate(this, [this, offer](const UpdateCheckOutcome& outcome) {
        // Cleared before the outcome is examined, as each branch below returns on its own and a
        // flag left set would block the button for good.
        _checkingUpdate = false;
        if (outcome.error) {
            _c.setStatus(QStringLiteral("检查更新失败：") + *outcome.error);
            return;
        }
        if (!outcome.info) {
            _c.setStatus(QStringLiteral("已是最新版本（v2.1.9）"));
            showMessage(this, QStringLiteral("检查更新"), QStringLiteral("当前已是最新版本（v2.1.9）。"));
            return;
        }
        _knownUpdate = outcome.info;
        // Done before the dialog opens, so the dot and tooltip show the update even if the user
        // puts it off.
        refreshToolbar();
        offer();
    });
}

// Looks for an update in the background three seconds after the first show, unless the test mode
// variable is set. Errors and a negative answer are dropped silently, and a find only marks the
// toolbar without opening a dialog.
void AppShell::autoCheckUpdate()
{
    if (qEnvironmentVariable("KVQ_TEST_MODE") == QStringLiteral("true") || !_services.checkUpdate)
        return;
    QTimer::singleShot(3000, this, [this] {
        if (_knownUpdate)
            return;
        _services.checkUpdate(this, [this](const UpdateCheckOutcome& outcome) {
            // Tested again because a check started by the user may have found an update while this
            // one was under way, and that result is kept.
            if (outcome.info && !_knownUpdate) {
                _knownUpdate = outcome.info;
                refreshToolbar();
            }
        });
    });
}

} // namespace kvq
