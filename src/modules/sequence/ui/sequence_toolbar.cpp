/*
 * Builds the controls for the toolbar's centre and right side and the status bar, and ties them to
 * the controller. User actions go out through click and activation handlers that call controller
 * commands, dialogs or export functions. State comes back through followController callbacks,
 * which read the project again and update the existing widgets. The handlers keep a reference to
 * the controller, so it must outlive the widgets. The public builders check for a missing
 * controller before calling the helpers, which dereference it unchecked.
 */
#include "model/units.h"
#include "modules/sequence/export/drawio_writer.h"
#include "modules/sequence/sequence_commands.h"
#include "modules/sequence/ui/export_commands.h"
#include "modules/sequence/ui/sequence_dialogs.h"
#include "modules/sequence/ui/sequence_screens.h"
#include "modules/sequence/ui/toolbar_status.h"
#include "state/app_controller.h"
#include "theme/qt_theme.h"
#include "ui/controller_bridge.h"
#include "ui/icons.h"
#include "ui/module_bars.h"
#include "ui/ui_font.h"
#include "ui/widgets.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QWidgetAction>

namespace kvq {

namespace {

// A filled violet button with white text and icon, as the AI and export commands use.
QPushButton* violetButton(const QString& icon, const QString& text, double fontSize)
{
    const Tokens& t = tok();
    auto* button = new QPushButton(text);
    button->setCursor(Qt::PointingHandCursor);
    // Inside a dialog an auto-default button could be pressed by the Enter key; this one reacts
    // only when it is addressed itself.
    button->setAutoDefault(false);
    button->setFont(uiFont(fontSize, 600));
    QIcon both;
    // Both icon states are supplied because Qt would otherwise derive a disabled pixmap of its
    // own, which would not match the 60% white of the disabled text.
    both.addPixmap(materialPixmap(icon, Qt::white, 16), QIcon::Normal);
    both.addPixmap(materialPixmap(icon, withOpacity(0xFFFFFFFF, 0.6), 16), QIcon::Disabled);
    button->setIcon(both);
    button->setIconSize(QSize(16, 16));
    button->setStyleSheet(
        QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:8px;"
                       "padding:5px 12px;}"
                       "QPushButton:hover{background:%2;}"
                       "QPushButton:disabled{background:%3;color:%4;}")
            .arg(cssColor(t.accent2), withOpacity(t.accent2, 0.85).name(QColor::HexArgb),
                withOpacity(t.accent2, 0.35).name(QColor::HexArgb),
                withOpacity(0xFFFFFFFF, 0.6).name(QColor::HexArgb)));
    return button;
}

// One line of the export menu. The key is what chooseExport returns and what the click handler in
// exportButton compares, so a new entry needs a matching branch there. key and icon point at
// string literals and own nothing.
struct ExportEntry {
    const char* key;
    const char* icon;
    QString title;
    QString subtitle;
};

QList<ExportEntry> exportEntries(ViewMode mode)
{
    QList<ExportEntry> entries {
        { "svg", "code", QStringLiteral("导出 SVG"), QStringLiteral("矢量图：无损缩放 / 打印 / 二次编辑") },
        { "png", "image", QStringLiteral("导出 PNG"), QStringLiteral("位图（3840×2160）：分享 / 汇报") },
    };
    // drawio is offered in the flow view only; the tooltip in exportButton repeats this condition
    // and must change with it.
    if (mode == ViewMode::flow)
        entries.append({ "drawio", "account_tree", QStringLiteral("导出 drawio"),
            kDefaultDrawioHost + QStringLiteral(" 可编辑工程") });
    return entries;
}

// The export menu below the button; the key of the chosen entry, empty when dismissed.
QString chooseExport(QWidget* button, ViewMode mode)
{
    const Tokens& t = tok();
    // Not a child of the button: a rebuild of the toolbar while the menu is open must not delete it.
    QMenu menu;
    menu.setObjectName(QStringLiteral("exportMenu"));
    menu.setStyleSheet(
        QStringLiteral("QMenu{background:%1;border:1px solid %2;border-radius:8px;padding:0px;}"
                       "#exportEntry{border-radius:6px;}#exportEntry:hover{background:%3;}")
            .arg(cssColor(t.dialogBg), cssColor(t.border),
                withOpacity(t.accent2, 0.14).name(QColor::HexArgb)));
    QString chosen;
    for (const ExportEntry& e : exportEntries(mode)) {
        // Ownership runs from the menu to the action and from the action to this frame, through
        // setDefaultWidget, so the whole content goes when the local menu is destroyed.
        auto* item = new ClickableFrame;
        item->setObjectName(QStringLiteral("exportEntry"));
        // Makes Qt repaint the frame when the pointer enters or leaves, which the :hover rule
        // above relies on.
        item->setAttribute(Qt::WA_Hover);
        item->setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(item);
        row->setContentsMargins(14, 8, 20, 8);
        row->setSpacing(10);
        row->addWidget(new IconTile(QString::fromLatin1(e.icon), t.accent2, 30, 18, 0.14));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(makeLabel(e.title, 12.5, 600));
        texts->addWidget(makeLabel(e.subtitle, 11, 400, "muted"));
        row->addLayout(texts, 1);
        auto* action = new QWidgetAction(&menu);
        action->setData(QString::fromLatin1(e.key));
        action->setText(e.title);
        action->setDefaultWidget(item);
        // The references to chosen and menu stay valid because exec below blocks in this function
        // until the menu has closed. The key is copied, since the entry list exists only during
        // the loop.
        QObject::connect(
            action, &QAction::triggered, &menu, [&chosen, &menu, key = QString::fromLatin1(e.key)] {
                chosen = key;
                // A click inside an embedded widget does not close the menu by itself, so the
                // action does it and lets exec return.
                menu.close();
            });
        // The frame only triggers the action, so a mouse click and any other way of triggering it
        // share one handler.
        item->setOnClick([action] { action->trigger(); });
        menu.addAction(action);
    }
    // Runs a nested event loop, during which other events, including ones that delete the button,
    // can be handled. The menu opens 4 pixels below the button's lower left corner.
    menu.exec(button->mapToGlobal(QPoint(0, button->height() + 4)));
    return chosen;
}

QWidget* exportButton(const ModuleUiContext& ctx)
{
    AppController& c = *ctx.controller;
    QPushButton* button
        = violetButton(QStringLiteral("ios_share"), QStringLiteral("导出 ▾"), toolbarFontSize(ctx, 11));
    button->setObjectName(QStringLiteral("exportMenuButton"));
    // Copied because ctx is only borrowed for the duration of the build, while the handler runs
    // later.
    const PickFileFn pickFile = ctx.pickFile;
    QObject::connect(button, &QPushButton::clicked, button, [button, &c, pickFile] {
        // Locals: the toolbar, and this handler with it, may be rebuilt while the menu is open.
        const QPointer<QPushButton> view(button);
        AppController& controller = c;
        const PickFileFn pick = pickFile;
        // The mode is read at the click, so the menu matches the current view and not the one at
        // build time. After this call the captures may be gone; use the locals only.
        const QString key = chooseExport(button, controller.project().viewState.mode);
        // Without the button there is no widget left to export from, so the choice is dropped. A
        // dismissed menu gives an empty key, which matches none of the branches below.
        if (!view)
            return;
        if (key == QLatin1String("svg"))
            exportSequenceSvg(view, controller, pick);
        else if (key == QLatin1String("png"))
            exportSequencePng(view, controller, pick);
        else if (key == QLatin1String("drawio"))
            exportSequenceDrawio(view, controller, pick);
    });
    followController(button, c, [button, &c] {
        const bool flow = c.project().viewState.mode == ViewMode::flow;
        button->setToolTip(QStringLiteral("导出（SVG / PNG")
            + (flow ? QStringLiteral(" / drawio") : QString()) + QStringLiteral("）"));
    });
    return button;
}

QToolButton* smallButton(const QString& icon, const QString& tip, std::function<void()> action)
{
    auto* button = new QToolButton;
    button->setIcon(materialIcon(icon, qcolor(tok().text), 16));
    button->setIconSize(QSize(16, 16));
    button->setFixedSize(24, 24);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(tip);
    // The action moves into the connection and lives as long as the button does.
    QObject::connect(button, &QToolButton::clicked, button, [action = std::move(action)] { action(); });
    return button;
}

QWidget* zoomBox(const ModuleUiContext& ctx)
{
    AppController& c = *ctx.controller;
    const Tokens& t = tok();
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("zoomBox"));
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The #zoomBox selector confines the border and background to the frame; unqualified
    // properties would also reach the buttons and the label inside.
    box->setStyleSheet(QStringLiteral("#zoomBox{border:1px solid %1;border-radius:8px;background:%2;}")
                           .arg(cssColor(t.border), cssColor(t.surface)));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(0);
    QToolButton* out = smallButton(QStringLiteral("remove"), QString(), [&c] { c.sequence().zoomBy(0.9); });
    out->setObjectName(QStringLiteral("zoomOut"));
    QToolButton* in = smallButton(QStringLiteral("add"), QString(), [&c] { c.sequence().zoomBy(1.1); });
    in->setObjectName(QStringLiteral("zoomIn"));
    QLabel* text = makeLabel(QString(), toolbarFontSize(ctx, 11), 600);
    text->setObjectName(QStringLiteral("zoomText"));
    text->setAlignment(Qt::AlignCenter);
    // Room for "400%" in the label's own font, plus 8 pixels, is reserved up front, so the buttons
    // keep their place when the text goes from 90% to 110%.
    text->setMinimumWidth(QFontMetrics(text->font()).horizontalAdvance(QStringLiteral("400%")) + 8);
    row->addWidget(out);
    row->addWidget(text);
    row->addWidget(in);
    followController(box, c, [text, &c] { setTextIfChanged(text, sequenceZoomText(c.project())); });
    return box;
}

QWidget* unitDropdown(const ModuleUiContext& ctx)
{
    AppController& c = *ctx.controller;
    const Tokens& t = tok();
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("unitBox"));
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The frame draws the border and the combo box inside is made flat, so the two look like one
    // control.
    box->setStyleSheet(
        QStringLiteral("#unitBox{border:1px solid %1;border-radius:8px;background:%2;}"
                       "QComboBox{border:none;background:transparent;padding:2px 6px;color:%3;}")
            .arg(cssColor(t.accent), withOpacity(t.accent, 0.08).name(QColor::HexArgb), cssColor(t.text)));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(2, 1, 2, 1);
    auto* combo = new QComboBox;
    combo->setFixedHeight(26);
    combo->setObjectName(QStringLiteral("unitDropdown"));
    combo->setFont(uiFont(toolbarFontSize(ctx, 11), 600));
    combo->setToolTip(QStringLiteral("时间单位"));
    // Each entry carries its enum value as data, so both handlers below work by value and do not
    // depend on the order of the list.
    for (const TimeUnit unit : { TimeUnit::ms, TimeUnit::s, TimeUnit::min })
        combo->addItem(unitText(unit), static_cast<int>(unit));
    row->addWidget(combo);
    // Only a choice of the user changes the units; the refresh below never emits it.
    QObject::connect(combo, &QComboBox::activated, combo, [combo, &c](int index) {
        const auto unit = static_cast<TimeUnit>(combo->itemData(index).toInt());
        // Changing a copy keeps the other unit settings, such as the phase unit. Picking the unit
        // already in use stops here and issues no command.
        UnitSettings units = c.project().units;
        if (units.timeUnit == unit)
            return;
        units.timeUnit = unit;
        c.sequence().setUnits(units);
    });
    followController(combo, c, [combo, &c] {
        // Moving the current index now would shift the selection under the pointer. A skipped
        // refresh is made up by a later one.
        if (combo->view()->isVisible())
            return; // the user has the list open
        const int index = combo->findData(static_cast<int>(c.project().units.timeUnit));
        if (index != combo->currentIndex())
            combo->setCurrentIndex(index);
    });
    return box;
}

} // namespace

QList<QWidget*> buildSequenceToolbarCenter(const ModuleUiContext& ctx, bool compact)
{
    if (!ctx.controller)
        return {};
    AppController& c = *ctx.controller;
    QPushButton* ai
        = violetButton(QStringLiteral("auto_awesome"), QStringLiteral("AI 生成"), toolbarFontSize(ctx, 12));
    ai->setObjectName(QStringLiteral("aiGenerateButton"));
    // The pointer is taken out of ctx because the handler outlives that reference.
    QWidget* context = ctx.context;
    QObject::connect(ai, &QPushButton::clicked, ai, [context, &c] { openAiGenerateDialog(context, c); });
    followController(ai, c, [ai, &c] {
        const bool flow = c.project().viewState.mode == ViewMode::flow;
        // Generation is blocked in the flow view, and the tooltip then gives the reason; in the
        // other views it is cleared.
        ai->setEnabled(!flow);
        ai->setToolTip(flow ? QStringLiteral("AI 生成仅针对时序图（条形 / 圆周视图）") : QString());
    });
    QList<QWidget*> items { ai, toolbarGap(compact ? 8 : 12) };
    // The switch can be absent, and a null pointer must not get into the list.
    if (QWidget* modes = buildViewModeSwitch(ctx, compact))
        items.append(modes);
    return items;
}

QList<QWidget*> buildSequenceToolbarRight(const ModuleUiContext& ctx)
{
    if (!ctx.controller)
        return {};
    AppController& c = *ctx.controller;
    const bool compact = ctx.compact;
    // smallButton makes a 24 pixel button with a 16 pixel icon. The size, icon size and icon are
    // all set again below, since merely enlarging the icon size would not redraw the glyph for 18
    // pixels.
    QToolButton* fit = smallButton(
        QStringLiteral("crop_free"), QStringLiteral("适应视图"), [&c] { c.sequence().fitView(); });
    fit->setObjectName(QStringLiteral("fitViewButton"));
    fit->setFixedSize(30, 30);
    fit->setIconSize(QSize(18, 18));
    fit->setIcon(materialIcon(QStringLiteral("crop_free"), qcolor(tok().text), 18));
    return { exportButton(ctx), toolbarGap(compact ? 4 : 6), zoomBox(ctx), toolbarGap(compact ? 4 : 6), fit,
        toolbarGap(compact ? 4 : 8), unitDropdown(ctx) };
}

QWidget* buildSequenceStatusBar(const ModuleUiContext& ctx)
{
    if (!ctx.controller)
        return nullptr;
    AppController& c = *ctx.controller;
    const Tokens& t = tok();
    const ModuleStatusBar parts = buildModuleStatusBar(
        ctx, QStringLiteral("sequenceStatusBar"), QStringLiteral("F1 帮助 · Ctrl+Z 撤销 · Ctrl+S 保存"));
    QList<QLabel*> items;
    // The count must equal the number of texts from sequenceStatusTexts, because the refresh below
    // pairs label i with text i. Inserting at i keeps that order and puts the labels ahead of what
    // the layout already holds.
    for (int i = 0; i < 9; ++i) {
        QLabel* label = makeLabel(QString(), toolbarFontSize(ctx, 11));
        label->setObjectName(QStringLiteral("statusItem"));
        // The status is arbitrary text; with automatic detection anything resembling markup would
        // be rendered instead of shown.
        label->setTextFormat(Qt::PlainText);
        items.append(label);
        parts.items->insertWidget(i, label);
    }

    const QString success = QStringLiteral("color:%1;").arg(cssColor(t.ok));
    const QString muted = QStringLiteral("color:%1;").arg(cssColor(t.textMute));
    QLabel* unsaved = parts.unsaved;
    // Labels, colours and the unsaved marker are captured by value, as parts and the local strings
    // end with this function.
    followController(parts.bar, c, [items, unsaved, success, muted, &c] {
        const QStringList values = sequenceStatusTexts(c.project(), c.status());
        for (int i = 0; i < items.size(); ++i) {
            setTextIfChanged(items[i], values[i]);
            // The success colour is chosen by comparing text, not position: the last item gets it,
            // and so would another item whose text happened to equal the status.
            const QString& style = values[i] == c.status() ? success : muted;
            // Setting a style sheet makes Qt restyle the label even when the text is identical, so
            // unchanged styles are skipped on each refresh.
            if (items[i]->styleSheet() != style)
                items[i]->setStyleSheet(style);
        }
        unsaved->setVisible(c.dirty(ModuleIds::sequence));
    });
    return parts.bar;
}

} // namespace kvq
