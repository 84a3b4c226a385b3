/*
 * Builds the architecture toolbar and status bar and ties them to the controller. Clicks go out as
 * commands on the controller, and followController callbacks bring the resulting state back into
 * the widgets, so the widgets hold no state of their own that counts. The export menu is the
 * exception to this loop: it is made for one click, runs modally and then calls the chosen export
 * function. The handlers keep the raw controller pointer, so the controller must outlive the
 * widgets.
 */
#include "modules/architecture/ui/arch_toolbar.h"

#include "modules/architecture/architecture_commands.h"
#include "modules/architecture/ui/arch_export_commands.h"
#include "modules/architecture/ui/arch_status.h"
#include "state/app_controller.h"
#include "theme/qt_theme.h"
#include "ui/controller_bridge.h"
#include "ui/icons.h"
#include "ui/module_bars.h"
#include "ui/ui_font.h"
#include "ui/widgets.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace kvq {

namespace {

// Returns a reference, either to the context's palette or to the shared one when the context has
// none. A handler that runs later must copy what it needs from it.
const Tokens& paletteOf(const ModuleUiContext& ctx)
{
    return ctx.tok ? *ctx.tok : tok();
}

// The label is read as UTF-8, but icon and name are read as Latin-1, so those two must stay ASCII.
struct ToolEntry {
    ArchTool tool;
    const char* label;
    const char* icon;
    const char* name;
};

// The order here is the order of the buttons, and the refresh in buildArchToolbarCenter pairs
// button i with entry i.
const ToolEntry tools[] = {
    { ArchTool::select, "选择", "near_me", "archToolSelect" },
    { ArchTool::pen, "手绘", "gesture", "archToolPen" },
    { ArchTool::connect, "连线", "arrow_right_alt", "archToolConnect" },
    { ArchTool::eraser, "橡皮", "cleaning_services", "archToolEraser" },
};

// Only the pen's tip depends on autoRecognize, which is why the tips are renewed on refresh and
// not set once.
QString toolTip(ArchTool tool, bool autoRecognize)
{
    switch (tool) {
    case ArchTool::select:
        return QStringLiteral("选择 / 移动 / 缩放");
    case ArchTool::pen:
        return autoRecognize ? QStringLiteral("按住拖动绘制，松手自动识别")
                             : QStringLiteral("按住拖动绘制；画完点「识别」确认识别");
    case ArchTool::connect:
        return QStringLiteral("从图形拖到另一个图形（横平竖直正交走线，角点可拖拽）");
    case ArchTool::eraser:
        return QStringLiteral("擦除图形 / 墨迹 / 连线（拖动连擦，一次撤销可整体回退）");
    }
    return {};
}

// The on pixmap shows while a checkable button is checked. The disabled state gets the off pixmap
// explicitly, since Qt would otherwise derive a greyed one.
QIcon twoStateIcon(const QString& icon, const QColor& off, const QColor& on, int size)
{
    QIcon both;
    both.addPixmap(materialPixmap(icon, off, size), QIcon::Normal, QIcon::Off);
    both.addPixmap(materialPixmap(icon, on, size), QIcon::Normal, QIcon::On);
    both.addPixmap(materialPixmap(icon, off, size), QIcon::Disabled, QIcon::Off);
    return both;
}

QToolButton* toolButton(const ModuleUiContext& ctx, const ToolEntry& entry, bool compact)
{
    const Tokens& t = paletteOf(ctx);
    AppController* c = ctx.controller;
    auto* button = new QToolButton;
    button->setObjectName(QString::fromLatin1(entry.name));
    button->setCheckable(true);
    button->setCursor(Qt::PointingHandCursor);
    // The width is fixed, so the bolder text of the checked tool does not push its neighbours
    // aside.
    button->setFixedSize(compact ? 74 : 90, 34);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setText(QString::fromUtf8(entry.label));
    button->setIconSize(QSize(15, 15));
    button->setIcon(twoStateIcon(QString::fromLatin1(entry.icon), qcolor(t.textSub), qcolor(t.accent), 15));
    button->setFont(uiFont(toolbarFontSize(ctx, 12), 500));
    // The unchecked button has a transparent border of the same 1.4px, so checking it changes the
    // colour without moving the content.
    button->setStyleSheet(
        QStringLiteral("QToolButton{border:1.4px solid transparent;border-radius:7px;color:%1;"
                       "background:transparent;}"
                       "QToolButton:checked{border-color:%2;background:%3;color:%2;font-weight:600;}")
            .arg(cssColor(t.textSub), cssColor(t.accent), cssColor(t.accent, 0.16)));
    const ArchTool tool = entry.tool;
    // Qt toggles a checkable button before it emits clicked. A click on the active tool would
    // therefore leave it unchecked; restoring the state first keeps it lit even if the command
    // changes nothing.
    QObject::connect(button, &QToolButton::clicked, button, [button, c, tool] {
        // The checked state is the controller's, not the click's.
        button->setChecked(c->architecture().archTool() == tool);
        c->architecture().setArchTool(tool);
    });
    return button;
}

QToolButton* recognizeButton(const ModuleUiContext& ctx)
{
    const Tokens& t = paletteOf(ctx);
    AppController* c = ctx.controller;
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("archRecognize"));
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(34);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIconSize(QSize(15, 15));
    // This button is not checkable, so its icon varies by enabled state alone.
    QIcon icon;
    icon.addPixmap(materialPixmap(QStringLiteral("auto_fix_high"), qcolor(t.accent), 15), QIcon::Normal);
    icon.addPixmap(materialPixmap(QStringLiteral("auto_fix_high"), qcolor(t.textMute), 15), QIcon::Disabled);
    button->setIcon(icon);
    button->setFont(uiFont(toolbarFontSize(ctx, 11), 600));
    button->setStyleSheet(
        QStringLiteral("QToolButton{border:1px solid %1;border-radius:8px;color:%2;padding:0 10px;"
                       "background:%3;}"
                       "QToolButton:disabled{border-color:%4;color:%5;background:transparent;}")
            .arg(cssColor(t.accent, 0.6), cssColor(t.accent), cssColor(t.accent, 0.08), cssColor(t.border),
                cssColor(t.textMute)));
    QObject::connect(button, &QToolButton::clicked, button, [c] { c->architecture().archRecognizeInk(); });
    // The label carries the stroke count, so it is renewed from the document: three strokes give
    // "识别（3）". With no strokes the button is disabled, and a disabled button emits no click.
    followController(button, *c, [button, c] {
        const ArchDoc& doc = *c->project().arch;
        if (button->text() != archRecognizeLabel(doc))
            button->setText(archRecognizeLabel(doc));
        button->setEnabled(!doc.strokes.isEmpty());
    });
    return button;
}

// One entry of the export menu: icon, title and subtitle, 46 high.
QWidget* exportItem(
    const Tokens& t, QAction* action, const QString& icon, const QString& title, const QString& subtitle)
{
    auto* item = new ClickableFrame;
    item->setObjectName(QStringLiteral("archExportItem"));
    item->setAccessibleName(title);
    item->setFixedHeight(46);
    item->setMinimumWidth(280);
    item->setStyleSheet(
        QStringLiteral("#archExportItem{border-radius:6px;}#archExportItem:hover{background:%1;}")
            .arg(cssColor(t.accent, 0.1)));
    auto* row = new QHBoxLayout(item);
    row->setContentsMargins(10, 4, 12, 4);
    row->setSpacing(10);
    auto* glyph = new QLabel;
    glyph->setPixmap(materialPixmap(icon, qcolor(t.accent), 17));
    row->addWidget(glyph);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    ElidedLabel* head = makeElidedLabel(title, 12, 600);
    ElidedLabel* sub = makeElidedLabel(subtitle, 10.5);
    sub->setStyleSheet(QStringLiteral("color:%1;").arg(cssColor(t.textMute)));
    texts->addWidget(head);
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    // The row's widget covers the action in the menu and takes the click itself, so it has to
    // trigger the action by hand. That reaches the menu's triggered signal in showExportMenu.
    item->setOnClick([action] { action->trigger(); });
    return item;
}

// Shows the menu below the button and waits in a nested event loop until it closes. The export
// runs after that, so a file dialog never opens on top of a menu that is still up.
void showExportMenu(QToolButton* button, AppController& c, const Tokens& t, const PickFileFn& pickFile)
{
    // The toolbar can be rebuilt while the menu's event loop runs. This pointer turns null if the
    // button is deleted meanwhile.
    const QPointer<QToolButton> view(button);
    // Not a child of the button: a refresh while the menu is open must not delete it.
    QMenu menu;
    menu.setObjectName(QStringLiteral("archExportMenu"));
    struct Entry {
        const char* icon;
        const char* title;
        const char* subtitle;
        // The three export functions share this signature, so a further format needs just another
        // row in the table below.
        void (*run)(QWidget*, AppController&, const PickFileFn&);
    };
    const Entry entries[] = {
        { "code", "导出 SVG", "矢量图：架构图无损缩放 / 二次编辑", exportArchSvg },
        { "image", "导出 PNG", "位图（3840×2160）：分享 / 汇报", exportArchPng },
        { "architecture", "导出 DXF", "AutoCAD / DraftSight 等可编辑的 CAD 图纸", exportArchDxf },
    };
    // The values point into the local entries array, which is valid until this function returns
    // and so outlasts the menu's event loop.
    QHash<QAction*, const Entry*> runs;
    for (const Entry& entry : entries) {
        auto* action = new QWidgetAction(&menu);
        action->setText(QString::fromUtf8(entry.title));
        // The action takes ownership of the row widget and is itself a child of the menu, so all
        // of it goes when the menu leaves scope.
        action->setDefaultWidget(exportItem(t, action, QString::fromLatin1(entry.icon),
            QString::fromUtf8(entry.title), QString::fromUtf8(entry.subtitle)));
        menu.addAction(action);
        runs.insert(action, &entry);
    }
    QAction* chosen = nullptr;
    // Triggering an action from code does not close the menu, so the handler closes it. The choice
    // is noted here and acted on after exec() returns.
    QObject::connect(&menu, &QMenu::triggered, &menu, [&chosen, &menu](QAction* action) {
        chosen = action;
        menu.close();
    });
    // The menu opens 4 pixels under the button's lower left corner.
    menu.exec(button->mapToGlobal(QPoint(0, button->height() + 4)));
    // chosen stays null when the menu is dismissed without a choice, and then nothing is exported.
    if (chosen && view)
        runs.value(chosen)->run(view, c, pickFile);
}

QToolButton* exportButton(const ModuleUiContext& ctx)
{
    const Tokens& t = paletteOf(ctx);
    AppController* c = ctx.controller;
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("archExportButton"));
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(34);
    button->setToolTip(QStringLiteral("导出（SVG / PNG / DXF）· 架构图"));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIconSize(QSize(16, 16));
    button->setIcon(materialIcon(QStringLiteral("share"), Qt::white, 16));
    button->setText(QStringLiteral("导出 ▾"));
    button->setFont(uiFont(toolbarFontSize(ctx, 11), 600));
    button->setStyleSheet(
        QStringLiteral("QToolButton{background:%1;color:white;border:none;border-radius:8px;"
                       "padding:0 10px;}")
            .arg(cssColor(t.accent2)));
    // The palette and the file picker are captured by value, because the click comes long after
    // the context passed to this builder may be gone.
    QObject::connect(button, &QToolButton::clicked, button,
        [button, c, t, pickFile = ctx.pickFile] { showExportMenu(button, *c, t, pickFile); });
    return button;
}

// The size is a minimum for both sides, while the glyph stays 18 pixels in all cases.
QToolButton* iconButton(
    const Tokens& t, const QString& name, const QString& icon, const QString& tip, int size)
{
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(tip);
    button->setMinimumSize(size, size);
    button->setIconSize(QSize(18, 18));
    button->setIcon(materialIcon(icon, qcolor(t.text), 18));
    return button;
}

QWidget* zoomBox(const ModuleUiContext& ctx)
{
    const Tokens& t = paletteOf(ctx);
    AppController* c = ctx.controller;
    QFrame* box = toolbarGroup(t, QStringLiteral("archZoomBox"));
    // The cast is unchecked and relies on toolbarGroup giving its frame a QHBoxLayout. Another
    // layout type there would break this and the tool group below.
    auto* row = static_cast<QHBoxLayout*>(box->layout());
    QToolButton* out = iconButton(t, QStringLiteral("archZoomOut"), QStringLiteral("remove"), QString(), 28);
    QToolButton* in = iconButton(t, QStringLiteral("archZoomIn"), QStringLiteral("add"), QString(), 28);
    QObject::connect(out, &QToolButton::clicked, out, [c] { c->architecture().archZoomBy(0.9); });
    QObject::connect(in, &QToolButton::clicked, in, [c] { c->architecture().archZoomBy(1.1); });
    QLabel* text = makeLabel(QString(), toolbarFontSize(ctx, 11), 600);
    text->setObjectName(QStringLiteral("archZoomText"));
    text->setAlignment(Qt::AlignCenter);
    // A fixed width keeps the two buttons still when the text grows, for example from "90%" to
    // "100%".
    text->setFixedWidth(52);
    row->addWidget(out);
    row->addWidget(text);
    row->addWidget(in);
    // The percentage is read back from the document, so zooming by other means than these two
    // buttons shows here too. The label is a child of the box and lives as long as this callback's
    // owner.
    followController(box, *c, [text, c] { setTextIfChanged(text, archZoomText(*c->project().arch)); });
    return box;
}

} // namespace

// The widgets made here have no parent yet; the caller has to put them into a layout, which then
// takes them over. Without a controller there is nothing to act on, and the list is empty.
QList<QWidget*> buildArchToolbarCenter(const ModuleUiContext& ctx, bool compact)
{
    if (!ctx.controller)
        return {};
    AppController* c = ctx.controller;
    QFrame* group = toolbarGroup(paletteOf(ctx), QStringLiteral("archToolGroup"));
    auto* row = static_cast<QHBoxLayout*>(group->layout());
    QList<QToolButton*> buttons;
    for (const ToolEntry& entry : tools) {
        buttons.append(toolButton(ctx, entry, compact));
        row->addWidget(buttons.last());
    }
    // Compares each button's tool with the controller's, so at most one ends up checked.
    // setChecked() emits toggled but not clicked, so this does not run the buttons' click handlers
    // and set the tool again.
    followController(group, *c, [buttons, c] {
        const ArchitectureCommands& a = c->architecture();
        for (qsizetype i = 0; i < buttons.size(); ++i) {
            buttons[i]->setChecked(a.archTool() == tools[i].tool);
            const QString tip = toolTip(tools[i].tool, a.archAutoRecognize());
            if (buttons[i]->toolTip() != tip)
                buttons[i]->setToolTip(tip);
        }
    });
    return { group, toolbarGap(6), recognizeButton(ctx) };
}

QList<QWidget*> buildArchToolbarRight(const ModuleUiContext& ctx)
{
    if (!ctx.controller)
        return {};
    AppController* c = ctx.controller;
    // The right side takes its density from the context, while the centre gets it as an argument.
    const int gap = ctx.compact ? 4 : 6;
    // The 34 pixel minimum matches the fixed height of the export button in the same row.
    QToolButton* fit = iconButton(paletteOf(ctx), QStringLiteral("archFit"), QStringLiteral("fit_screen"),
        QStringLiteral("适应视图"), 34);
    QObject::connect(fit, &QToolButton::clicked, fit, [c] { c->architecture().archFit(); });
    return { exportButton(ctx), toolbarGap(gap), zoomBox(ctx), toolbarGap(gap), fit };
}

QWidget* buildArchStatusBar(const ModuleUiContext& ctx)
{
    if (!ctx.controller)
        return nullptr;
    AppController* c = ctx.controller;
    const Tokens& t = paletteOf(ctx);
    const ModuleStatusBar parts = buildModuleStatusBar(
        ctx, QStringLiteral("archStatusBar"), QStringLiteral("F1 帮助 · Ctrl+Z 撤销 · Ctrl+S 保存"));
    parts.items->setSpacing(22);
    // Both style strings are made once and captured by value, so the refresh does not depend on
    // the palette reference.
    const QString success = QStringLiteral("color:%1;").arg(cssColor(t.ok));
    const QString secondary = QStringLiteral("color:%1;").arg(cssColor(t.textSub));
    followController(parts.bar, *c, [parts, success, secondary, c] {
        const ArchitectureCommands& a = c->architecture();
        // The braces fill ArchStatusState by position: tool, autoRecognize, ortho, polar,
        // polarDeg. Three neighbouring fields are bool, so swapping them would still compile and
        // show the wrong state.
        const QStringList values = archStatusTexts(*c->project().arch,
            { a.archTool(), a.archAutoRecognize(), a.archOrtho(), a.archPolar(), a.archPolarDeg() },
            c->status());
        // The ortho and polar items come and go.
        setStatusItems(parts, values, 11.5, secondary, success);
        // The mark follows the unsaved state of the architecture module alone, not that of other
        // modules.
        parts.unsaved->setVisible(c->dirty(ModuleIds::architecture));
    });
    return parts.bar;
}

} // namespace kvq
