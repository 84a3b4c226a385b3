/*
 * Builds the start page as one scrolling column and keeps its list of recent documents current.
 * The constructor assembles the header, module cards, open row and recent section from helpers
 * that return widgets without a parent; adding them to a layout hands them to Qt's ownership.
 * Clicks on cards, rows and buttons go out through the callbacks in _actions, while removing and
 * clearing recent entries is handled here. Such an edit changes both the store in _recent and the
 * copy in _shown, then showRecent() rebuilds the rows from that copy.
 */
#include "ui/home_view.h"

#include "theme/qt_theme.h"
#include "ui/app_logo.h"
#include "ui/dialogs/app_dialog.h"
#include "ui/flow_layout.h"
#include "ui/icons.h"
#include "ui/widgets.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kvq {

namespace {

// Pads to two digits, so 7 gives "07" and 12 gives "12".
QString two(int value)
{
    return value < 10 ? QStringLiteral("0") + QString::number(value) : QString::number(value);
}

// The #name selector keeps the fill and border off child widgets, so name has to equal the object
// name set on the widget. Each arg() call fills the lowest marker left, hence the calls must stay
// in the order of %1 to %11.
QString boxStyle(const char* name, Argb fill, double fillOpacity, Argb line, double lineWidth, int radius)
{
    const QColor f = withOpacity(fill, fillOpacity);
    const QColor l = qcolor(line);
    return QStringLiteral(
        "#%1{background:rgba(%2,%3,%4,%5);border:%6px solid rgba(%7,%8,%9,%10);border-radius:%11px;}")
        .arg(QString::fromLatin1(name))
        .arg(f.red())
        .arg(f.green())
        .arg(f.blue())
        .arg(f.alpha())
        .arg(lineWidth)
        .arg(l.red())
        .arg(l.green())
        .arg(l.blue())
        .arg(l.alpha())
        .arg(radius);
}

// The action is copied into the click handler and may be empty, in which case a click does
// nothing. Pass as iconSize the size the icon was drawn at, as the callers here do, so that it is
// not rescaled.
QToolButton* iconAction(const QIcon& icon, int iconSize, const QString& tip, std::function<void()> action)
{
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("homeTile"));
    button->setFixedSize(44, 44);
    button->setIcon(icon);
    button->setIconSize(QSize(iconSize, iconSize));
    button->setToolTip(tip);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(boxStyle("homeTile", tok().surface, 1, tok().border, 1, 10));
    QObject::connect(button, &QToolButton::clicked, button, [action = std::move(action)] {
        if (action)
            action();
    });
    return button;
}

} // namespace

// Seconds are cut off, not rounded: 09:05:59 shows as 09:05.
QString recentTimeText(const QDateTime& at)
{
    const QDateTime local = at.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    return QString::number(d.year()) + QLatin1Char('-') + two(d.month()) + QLatin1Char('-') + two(d.day())
        + QLatin1Char(' ') + two(t.hour()) + QLatin1Char(':') + two(t.minute());
}

// The modules, moduleById and actions parameters are moved from in the initialiser list, so the
// body and its helpers have to use the members instead.
HomeView::HomeView(RecentStore recent, QList<ModulePtr> modules,
    std::function<ModulePtr(const QString&)> moduleById, HomeActions actions, QWidget* parent)
    : QScrollArea(parent)
    , _recent(recent)
    , _modules(std::move(modules))
    , _moduleById(std::move(moduleById))
    , _actions(std::move(actions))
{
    setObjectName(QStringLiteral("homeView"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("homePage"));
    page->setStyleSheet(QStringLiteral("#homePage{background:%1;}").arg(qcolor(tok().bg).name()));
    auto* centre = new QHBoxLayout(page);
    centre->setContentsMargins(24, 28, 24, 28);
    auto* column = new QWidget;
    // With the 24 pixel margins, a page wider than 24 + 980 + 24 = 1028 leaves its extra width to
    // the stretches on both sides.
    column->setMaximumWidth(980);
    // Side stretches centre the column; an alignment would keep it at its narrow size hint.
    centre->addStretch(0);
    centre->addWidget(column, 1, Qt::AlignTop);
    centre->addStretch(0);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    layout->addWidget(header());
    layout->addSpacing(10);
    layout->addWidget(sectionTitle(QStringLiteral("新建文档"), QStringLiteral("选择要设计的文档类型")));
    auto* cards = new QWidget;
    auto* flow = new WrapLayout(cards, 14);
    for (const ModulePtr& module : _modules)
        flow->addWidget(moduleCard(module));
    layout->addWidget(cards);
    layout->addSpacing(10);
    layout->addWidget(sectionTitle(
        QStringLiteral("打开已有文档"), QStringLiteral("支持各模块 JSON；旧版 .zvk.json 可继续打开")));
    layout->addWidget(openRow());
    layout->addSpacing(10);

    auto* clear = new QPushButton(QStringLiteral("清空"));
    // Auto-default matters inside a QDialog, where Enter could otherwise press this button.
    clear->setAutoDefault(false);
    setRole(clear, "text");
    clear->setStyleSheet(QStringLiteral("color:%1;").arg(qcolor(tok().textMute).name()));
    connect(clear, &QPushButton::clicked, this, [this] { clearRecent(); });
    // Kept so that showRecent() can hide the button while there is nothing to clear.
    _clearButton = clear;
    layout->addWidget(sectionTitle(QStringLiteral("最近打开"), QStringLiteral("点按继续上次的设计"), clear));
    // The rows get a holder of their own, so showRecent() can empty this layout without touching
    // the rest of the page.
    auto* recentHolder = new QWidget;
    _recentList = new QVBoxLayout(recentHolder);
    _recentList->setContentsMargins(0, 0, 0, 0);
    _recentList->setSpacing(8);
    layout->addWidget(recentHolder);
    layout->addStretch(1);
    setWidget(page);

    // This has to come last, because showRecent() uses _clearButton and _recentList. The button
    // must also sit in its title row by then: showing a widget without a parent would open it as a
    // separate window.
    _shown = _recent.load();
    showRecent();
}

// These buttons hold copies of the callbacks taken here, unlike the cards and rows, which look
// into _actions at the time of the click.
QWidget* HomeView::header()
{
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(new AppLogo(46));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(makeLabel(QStringLiteral("KVQTessaly"), 24, 800));
    titles->addWidget(makeLabel(QStringLiteral("Tessaly v2.1.9"), 12, 400, "muted"));
    row->addLayout(titles);
    row->addStretch(1);
    const QColor dim = qcolor(tok().textDim);
    row->addWidget(iconAction(materialIcon(QStringLiteral("settings"), dim, 20), 20,
        QStringLiteral("软件设置"), _actions.onSettings));
    row->addWidget(iconAction(materialIcon(QStringLiteral("help_outline"), dim, 20), 20,
        QStringLiteral("帮助中心"), _actions.onHelp));
    row->addWidget(
        iconAction(QIcon(updatePixmap(dim, 22)), 22, QStringLiteral("检查更新"), _actions.onUpdate));
    return box;
}

// The note has the stretch and so pushes trailing to the right edge; bottom alignment lines up
// texts of different sizes. trailing may be null, and otherwise comes to belong to the returned
// box.
QWidget* HomeView::sectionTitle(const QString& title, const QString& note, QWidget* trailing)
{
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(makeLabel(title, 15, 700), 0, Qt::AlignBottom);
    row->addWidget(makeElidedLabel(note, 11.5, 400, "muted"), 1, Qt::AlignBottom);
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignBottom);
    return box;
}

// Availability is read once, while the card is built, and decides the border, the tag, the opacity
// and whether there is a click handler. A module that changes later would need a new card.
QWidget* HomeView::moduleCard(const ModulePtr& module)
{
    auto* card = new ClickableFrame;
    card->setObjectName(QStringLiteral("moduleCard"));
    card->setFixedSize(216, 118);
    const bool available = module->available();
    card->setStyleSheet(available ? boxStyle("moduleCard", tok().surface, 1, tok().border, 1.1, 14)
                                  : boxStyle("moduleCard", tok().surface, 1, tok().borderStrong, 1, 14));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(14, 14, 14, 12);
    layout->setSpacing(2);
    auto* top = new QHBoxLayout;
    top->addWidget(new IconTile(module->icon(), module->accent(), 34, 19, 0.16));
    top->addStretch(1);
    if (!available) {
        auto* tag = makeLabel(QStringLiteral("未开放"), 10.5, 600, "muted");
        tag->setObjectName(QStringLiteral("closedTag"));
        // boxStyle() sets no padding, so a second rule for the same object name is appended.
        tag->setStyleSheet(boxStyle("closedTag", tok().surfaceAlt, 1, tok().borderStrong, 1, 6)
            + QStringLiteral("#closedTag{padding:1px 6px;}"));
        top->addWidget(tag, 0, Qt::AlignTop);
    }
    layout->addLayout(top);
    layout->addStretch(1);
    layout->addWidget(makeLabel(module->name(), 14, 700));
    layout->addWidget(makeElidedLabel(module->blurb(), 11, 400, "muted"));
    if (available) {
        card->setOnClick([this, module] {
            if (_actions.onStartModule)
                _actions.onStartModule(module);
        });
    } else {
        // A closed card gets no click handler, so it cannot reach onStartModule.
        setOpacity(card, 0.5);
    }
    card->setAccessibleName(module->id());
    return card;
}

// The hint has the stretch, so it gets whatever width the button leaves over.
QWidget* HomeView::openRow()
{
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    auto* open = new QPushButton(
        materialIcon(QStringLiteral("folder_open"), qcolor(tok().onAccent), 18), QStringLiteral("打开文档…"));
    open->setObjectName(QStringLiteral("openDocumentButton"));
    open->setAutoDefault(false);
    open->setMinimumSize(148, 46);
    open->setCursor(Qt::PointingHandCursor);
    open->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:10px;"
                                       "font-weight:600;padding:0 16px;}")
                            .arg(qcolor(tok().accent2).name(), qcolor(tok().onAccent).name()));
    connect(open, &QPushButton::clicked, this, [this] {
        if (_actions.onOpenDocument)
            _actions.onOpenDocument();
    });
    row->addWidget(open);
    row->addWidget(
        makeElidedLabel(QStringLiteral("也可以把文档文件拖到窗口打开（桌面版）；安卓版从公共目录选择。"), 12,
            400, "muted"),
        1);
    return box;
}

// An id that _moduleById doesn't know still gives a row, with a generic icon and colour and the
// raw id in place of the module name. It can be removed but not opened, since onOpenRecent needs a
// module. _moduleById itself is called without a check, unlike the actions, so it has to be set.
QWidget* HomeView::recentRow(const RecentDoc& doc)
{
    const ModulePtr module = _moduleById(doc.moduleId);
    const Argb colour = module ? module->accent() : tok().accent2;
    auto* row = new ClickableFrame;
    row->setObjectName(QStringLiteral("recentRow"));
    row->setStyleSheet(boxStyle("recentRow", tok().surface, 1, tok().border, 1, 10));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(12);
    layout->addWidget(
        new IconTile(module ? module->icon() : QStringLiteral("description"), colour, 32, 17, 0.14));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(makeElidedLabel(doc.name, 12, 600));
    texts->addWidget(makeElidedLabel(
        (module ? module->name() : doc.moduleId) + QStringLiteral(" · ") + doc.path, 11, 400, "muted"));
    layout->addLayout(texts, 1);
    layout->addWidget(makeLabel(recentTimeText(doc.at()), 11, 400, "muted"));
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("removeRecent"));
    close->setIcon(materialIcon(QStringLiteral("close"), qcolor(tok().textMute), 15));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    // doc refers to an element of _shown, which removeRecent() changes, so the handler needs its
    // own copy.
    connect(close, &QToolButton::clicked, this, [this, doc] { removeRecent(doc); });
    layout->addWidget(close);
    if (module) {
        row->setOnClick([this, module, doc] {
            if (_actions.onOpenRecent)
                _actions.onOpenRecent(module, doc);
        });
    }
    return row;
}

// Entries are matched by path alone, so one call takes out every shown entry with that path. The
// list on screen is edited in place and not loaded from the store again.
void HomeView::removeRecent(const RecentDoc& doc)
{
    // The caller may pass an element of shownRecent(). The copy keeps the path valid while
    // removeIf() moves or destroys that element.
    const QString path = doc.path;
    _recent.remove(path);
    _shown.removeIf([&path](const RecentDoc& shown) { return shown.path == path; });
    showRecent();
}

// Store and copy have to be emptied together, or the page would show entries that the store no
// longer holds.
void HomeView::clearRecent()
{
    _recent.clear();
    _shown.clear();
    showRecent();
}

// Replaces the present rows with new ones in the order of _shown. Callers must update _shown
// first, as the store is not read here.
void HomeView::showRecent()
{
    // Rows are replaced after the click that asked for it has been handled.
    while (QLayoutItem* item = _recentList->takeAt(0)) {
        // takeAt() releases the layout item, but the widget stays a child of the holder and has to
        // go separately. hide() works at once while deleteLater() waits for the event loop, so
        // without it old rows could still be seen among the new ones. A direct delete would
        // destroy a close button whose clicked signal is still being delivered.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    _clearButton->setVisible(!_shown.isEmpty());
    // An empty list gets one placeholder box, which the next call removes in the same way as a
    // row.
    if (_shown.isEmpty()) {
        auto* empty = new QFrame;
        empty->setObjectName(QStringLiteral("recentEmpty"));
        empty->setStyleSheet(boxStyle("recentEmpty", tok().surface, 0.55, tok().border, 1, 10));
        auto* layout = new QVBoxLayout(empty);
        layout->setContentsMargins(16, 18, 16, 18);
        layout->addWidget(
            makeLabel(QStringLiteral("还没有打开过文档。从上面选一个类型开始吧。"), 12, 400, "muted"));
        _recentList->addWidget(empty);
        return;
    }
    for (const RecentDoc& doc : _shown)
        _recentList->addWidget(recentRow(doc));
}

} // namespace kvq
