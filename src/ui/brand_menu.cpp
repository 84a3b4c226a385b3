/*
 * Builds the toolbar button that shows the active module and, on a left click, runs a modal menu
 * just below it. Each row of that menu carries a command string: `_home`, `_settings` or a
 * module's id. Clicking an enabled row stores its command in a local of open() and accepts the
 * dialog; the callback gets the command only once the menu's event loop has returned. refresh()
 * sets the module that both the label and the ticked row go by, so it has to run whenever the
 * active module changes.
 */
#include "ui/brand_menu.h"

#include "theme/qt_theme.h"
#include "ui/app_logo.h"
#include "ui/dialogs/app_dialog.h"
#include "ui/icons.h"
#include "ui/ui_font.h"
#include "ui/widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace kvq {

namespace {

// Both the scroll area's fixed width and the clamping in brandMenuLeft() use this, so the panel
// stays inside the window only while the two agree.
constexpr int panelWidth = 204;

// open() fills this by position, so the order of the members matters: a new one put in the middle
// would shift the values after it.
struct MenuItem {
    QString icon;
    QString title;
    QString subtitle;
    QString command;
    bool current = false;
    bool enabled = true;
    bool chevron = false;
    std::optional<Argb> moduleAccent = std::nullopt; // module items tint their symbol box
};

// Returns a row without a parent; the layout it is added to takes it over. `choose` is installed
// only on an enabled row, so the command of a disabled one cannot be chosen.
QWidget* menuRow(const MenuItem& item, std::function<void()> choose)
{
    const Tokens& t = tok();
    auto* row = new ClickableFrame;
    row->setObjectName(QStringLiteral("brandMenuItem"));
    row->setAccessibleName(item.command);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(10);

    // The current row takes the theme's accent even when its module has a colour of its own; the
    // module's colour comes next, and rows with neither are dim. The fill below follows the same
    // order.
    const Argb symbol = item.current ? t.accent : item.moduleAccent.value_or(t.textDim);
    const QColor fill = item.current ? withOpacity(t.accent, 0.16)
        : item.moduleAccent          ? withOpacity(*item.moduleAccent, 0.12)
                                     : qcolor(t.surfaceAlt);
    auto* box = new QLabel;
    box->setFixedSize(30, 30);
    box->setAlignment(Qt::AlignCenter);
    box->setPixmap(materialPixmap(item.icon, qcolor(symbol), 17));
    box->setStyleSheet(QStringLiteral("background:%1;border:1px solid %2;border-radius:8px;")
                           .arg(cssColor(fill), cssColor(qcolor(item.current ? t.accent : t.border))));
    layout->addWidget(box);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* title = makeElidedLabel(item.title, 12, item.current ? 700 : 600, item.enabled ? "" : "muted");
    texts->addWidget(title);
    texts->addWidget(makeElidedLabel(item.subtitle, 11, 400, "muted"));
    layout->addLayout(texts, 1);
    // The tick wins over the chevron when a row has both flags.
    if (item.current || item.chevron) {
        auto* mark = new QLabel;
        mark->setPixmap(
            materialPixmap(item.current ? QStringLiteral("check") : QStringLiteral("chevron_right"),
                qcolor(item.current ? t.accent : t.textMute), 16));
        layout->addWidget(mark);
    }
    if (item.enabled)
        row->setOnClick(std::move(choose));
    else
        setOpacity(row, 0.45);
    return row;
}

QFrame* divider()
{
    auto* line = new QFrame;
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:%1;").arg(qcolor(tok().border).name()));
    return line;
}

} // namespace

// Keeps the panel 8 from both edges. In an overlay 1000 wide the largest left edge is 1000 - 204 -
// 8 = 788, so a button at 900 gives 788. In one only 200 wide the inner max raises the upper bound
// from -12 to 8; std::clamp needs it to be no less than the lower bound.
int brandMenuLeft(int buttonLeft, int overlayWidth)
{
    return std::clamp(buttonLeft, 8, std::max(8, overlayWidth - panelWidth - 8));
}

// The module list is not read here: `modules` is called at each opening of the menu.
BrandMenuButton::BrandMenuButton(
    std::function<QList<ModulePtr>()> modules, Command onCommand, QWidget* parent)
    : QFrame(parent)
    , _modules(std::move(modules))
    , _onCommand(std::move(onCommand))
{
    setObjectName(QStringLiteral("brandButton"));
    setAttribute(Qt::WA_StyledBackground);
    // Makes Qt repaint the button as the pointer enters and leaves, which the :hover rule below
    // relies on.
    setAttribute(Qt::WA_Hover);
    setFixedHeight(34);
    setToolTip(QStringLiteral("KVQTessaly"));
    setCursor(Qt::PointingHandCursor);
    const Tokens& t = tok();
    // QColor::name() drops the alpha channel, so the translucent hover fill goes through
    // cssColor() instead.
    setStyleSheet(QStringLiteral("#brandButton{background:%1;border:1px solid %2;border-radius:10px;}"
                                 "#brandButton:hover{background:%3;}")
                      .arg(qcolor(t.surface).name(), qcolor(t.borderStrong).name(),
                          cssColor(withOpacity(t.accent, 0.08))));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(9, 0, 9, 0);
    row->setSpacing(8);
    row->addWidget(new AppLogo(20));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    _label = makeLabel(QString(), 13, 700);
    _second = makeLabel(QStringLiteral("Tessaly"), 10, 400, "muted");
    texts->addWidget(_label);
    texts->addWidget(_second);
    row->addLayout(texts);
    auto* arrow = new QLabel;
    arrow->setPixmap(materialPixmap(QStringLiteral("arrow_drop_down"), qcolor(t.textDim), 17));
    row->addWidget(arrow);
    // Has to follow the creation of both labels, which refresh() writes to; it gives the button
    // its text for no active module.
    refresh(nullptr, false);
}

// `_active` is set first because label() reads it. The compact layout hides the second line and
// takes the font from 13 to 12.5.
void BrandMenuButton::refresh(const ModulePtr& active, bool compact)
{
    _active = active;
    QFont font = uiFont(compact ? 12.5 : 13, 700);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    _label->setFont(font);
    _label->setText(label());
    _second->setVisible(!compact);
}

QString BrandMenuButton::label() const
{
    return _active ? _active->name() + QStringLiteral("设计") : QStringLiteral("Tessaly");
}

// Qt sends the release to the widget that got the press even when the pointer has since left it;
// the test of the rectangle lets the user cancel by dragging off the button.
void BrandMenuButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        open();
}

// Blocks until the menu closes. The rows are built first, then the panel is sized from them,
// placed and run.
void BrandMenuButton::open()
{
    const Tokens& t = tok();
    AppDialog menu(this);
    menu.setObjectName(QStringLiteral("brandMenu"));
    menu.setStyleSheet(QStringLiteral("#brandMenu{background:%1;border:1px solid %2;border-radius:14px;}")
                           .arg(qcolor(t.dialogBg).name(), qcolor(t.borderStrong).name()));
    menu.layout()->setContentsMargins(0, 8, 0, 8);
    QString chosen;
    // Makes one callback per row. The command is captured by value, but the menu and `chosen` by
    // reference, which holds because both live in this function until exec() has returned.
    const auto choose = [&menu, &chosen](const QString& command) {
        return [&menu, &chosen, command] {
            chosen = command;
            menu.accept();
        };
    };

    auto* items = new QWidget;
    auto* list = new QVBoxLayout(items);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(2);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 2, 12, 6);
    header->addWidget(makeElidedLabel(QStringLiteral("KVQTessaly"), 12, 700), 1);
    header->addWidget(makeLabel(QStringLiteral("v2.1.9"), 10.5, 400, "muted"));
    list->addLayout(header);
    list->addWidget(divider());
    // The last value is `current`: the home row is ticked while no module is active.
    list->addWidget(menuRow({ QStringLiteral("home"), QStringLiteral("首页"),
                                QStringLiteral("新建 · 打开 · 最近"), QStringLiteral("_home"), !_active },
        choose(QStringLiteral("_home"))));
    list->addWidget(divider());
    for (const ModulePtr& module : _modules()) {
        // The last two values are `current` and `enabled`. A module that is not available still
        // gets a row, but a faded one with a note in its subtitle and no callback.
        MenuItem item { module->icon(), module->name() + QStringLiteral("设计"),
            module->available() ? module->blurb() : module->blurb() + QStringLiteral(" · 未开放"),
            module->id(), _active && _active->id() == module->id(), module->available() };
        item.moduleAccent = module->accent();
        list->addWidget(menuRow(item, choose(module->id())));
    }
    list->addWidget(divider());
    MenuItem settings { QStringLiteral("settings"), QStringLiteral("软件设置"),
        QStringLiteral("外观 · 网格 · 更新"), QStringLiteral("_settings") };
    settings.chevron = true;
    list->addWidget(menuRow(settings, choose(QStringLiteral("_settings"))));

    auto* scroll = new QScrollArea;
    scroll->setWidget(items);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const QWidget* overlay = window();
    // Leaves 120 of the window's height free but never goes below 180: a window 900 high allows
    // 780, one 250 high gives 180 instead of 130. A list shorter than the limit sets the height
    // itself; a longer one scrolls.
    const int maxHeight = std::max(180, overlay->height() - 120);
    scroll->setFixedSize(panelWidth, std::min(maxHeight, items->sizeHint().height()));
    menu.body()->addWidget(scroll);

    // mapTo() needs an ancestor of the button, which window() provides. The menu is a window of
    // its own, so the point is turned into screen coordinates before the move.
    const QPoint buttonInOverlay = mapTo(overlay, QPoint(0, 0));
    const QPoint topLeft(
        brandMenuLeft(buttonInOverlay.x(), overlay->width()), buttonInOverlay.y() + height() + 6);
    menu.adjustSize();
    menu.move(overlay->mapToGlobal(topLeft));
    // Events keep running during exec(), so the button may be destroyed meanwhile; its members may
    // be touched afterwards only if this pointer still holds.
    QPointer<BrandMenuButton> alive(this);
    menu.exec();
    // `chosen` stays empty when the menu is dismissed without a choice, and then nothing is sent.
    if (!chosen.isEmpty() && alive && _onCommand)
        _onCommand(chosen);
}

} // namespace kvq
