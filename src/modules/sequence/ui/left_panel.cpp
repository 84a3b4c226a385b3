/*
 * Builds the sequence module's left panel and the view switch of the toolbar. Both create their
 * widgets once in the constructor, then let followController run refresh, which copies the state
 * of the controller's project into them. Taps go the other way: they call the controller's
 * sequence commands, toggle a display option or open a dialog, and the widgets change when refresh
 * next runs. The controller is held by reference and must outlive both widgets.
 */
#include "modules/sequence/sequence_commands.h"
#include "modules/sequence/ui/lane_list.h"
#include "modules/sequence/ui/left_panel_model.h"
#include "modules/sequence/ui/left_panel_widgets.h"
#include "modules/sequence/ui/sequence_dialogs.h"
#include "modules/sequence/ui/sequence_screens.h"
#include "state/app_controller.h"
#include "theme/qt_theme.h"
#include "ui/controller_bridge.h"
#include "ui/ui_font.h"
#include "ui/widgets.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace kvq {

namespace {

// Extra width in pixels to the right of a floating panel. The fixed width, the layout margin and
// the painting all use it and must agree.
constexpr int shadowWidth = 10;

// The context's palette wins when it has one; otherwise the application's current one is used.
// Both widgets copy the result, so a later palette change does not reach a widget already built.
const Tokens& paletteOf(const ModuleUiContext& ctx)
{
    return ctx.tok ? *ctx.tok : tok();
}

// A modal dialog opens once the tap that asked for it has been handled.
void openLater(QWidget* owner, QWidget* context, AppController* c, void (*open)(QWidget*, AppController&))
{
    // The timer is tied to the owner, so nothing opens if the owner is destroyed first. The
    // dialog's context can go separately and is checked when the timer fires. The controller is a
    // bare pointer and has to be alive by then.
    QTimer::singleShot(0, owner, [context = QPointer<QWidget>(context), c, open] {
        if (context)
            open(context, *c);
    });
}

// The scrolling column of settings, lanes, view modes, display options, station loads and tips.
// Build makes the fixed parts; refresh fills them and adjusts the number of load rows.
class SequenceLeftPanel : public QWidget {
public:
    SequenceLeftPanel(const ModuleUiContext& ctx, bool floating)
        : _c(*ctx.controller)
        , _t(paletteOf(ctx))
        , _floating(floating)
    {
        setObjectName(QStringLiteral("sequenceLeftPanel"));
        // The shadow is added to the requested width instead of taken from it: a width of 300
        // makes a floating widget of 310, with the card still 300 wide.
        setFixedWidth(qRound(ctx.leftPanelWidth) + (floating ? shadowWidth : 0));
        auto* outer = new QVBoxLayout(this);
        // The card's border, and the shadow beside a floating panel, are painted in the margins.
        if (floating)
            outer->setContentsMargins(1, 1, 1 + shadowWidth, 1);
        else
            outer->setContentsMargins(0, 0, 1, 0);
        auto* scroll = new QScrollArea;
        // The content follows the viewport's width, so rows shrink or elide instead of scrolling
        // sideways; only the height scrolls.
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBar(new TallScrollBar);
        scroll->viewport()->setAutoFillBackground(false);
        outer->addWidget(scroll);
        auto* content = new QWidget;
        content->setAutoFillBackground(false);
        scroll->setWidget(content);
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(10, 8, 10, 12);
        column->setSpacing(6);
        build(column, ctx);
        column->addStretch(1);

        // Comes after build, because refresh uses the widgets that build creates without checking
        // them for null.
        followController(this, _c, [this] { refresh(); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (!_floating) {
            p.fillRect(rect(), qcolor(_t.surface));
            // A docked panel draws just its right edge, in the one-pixel margin the layout leaves
            // there.
            p.fillRect(QRect(width() - 1, 0, 1, height()), qcolor(_t.border));
            return;
        }
        // QRect::right() is the last column inside the rectangle. In a widget 310 wide the card
        // covers columns 0 to 299, so the shadow starts at right() + 1, which is 300, and fades
        // out towards the widget's edge.
        const QRect card = rect().adjusted(0, 0, -shadowWidth, 0);
        QLinearGradient shade(card.right(), 0, width(), 0);
        shade.setColorAt(0, withOpacity(_t.shadow, _t.shadowOpacity));
        shade.setColorAt(1, withOpacity(_t.shadow, 0));
        p.fillRect(QRect(card.right() + 1, 0, shadowWidth, height()), shade);
        p.fillRect(card, qcolor(_t.surface));
        p.setPen(qcolor(_t.border));
        // A one-pixel outline reaches one pixel past the rectangle's width and height, so the
        // rectangle is made smaller to keep the border on the card.
        p.drawRect(card.adjusted(0, 0, -1, -1));
    }

private:
    void build(QVBoxLayout* column, const ModuleUiContext& ctx)
    {
        AppController* c = &_c;
        QWidget* context = ctx.context;

        auto* header = new QHBoxLayout;
        header->setSpacing(4);
        header->addWidget(sectionLabel(QStringLiteral("文档设置"), _t), 1);
        // The hook is optional and may also return no widget; the header then holds just its
        // label.
        if (ctx.panelControls) {
            if (QWidget* controls = ctx.panelControls(true))
                header->addWidget(controls);
        }
        column->addLayout(header);
        _settings = entry(QStringLiteral("docSettingsEntry"), QStringLiteral("description"),
            QStringLiteral("文档设置"),
            [this, context, c] { openLater(this, context, c, openDocumentSettings); });
        column->addWidget(_settings);
        column->addSpacing(2);
        column->addWidget(divider());
        column->addSpacing(2);

        auto* actionsHeader = new QHBoxLayout;
        actionsHeader->setSpacing(4);
        actionsHeader->addWidget(sectionLabel(QStringLiteral("动作和执行编辑"), _t), 1);
        // The two header buttons get no action here; refresh sets them, since they depend on the
        // view mode and the selection.
        _add = new HeaderButton(QStringLiteral("add"), QStringLiteral("新建"), _t.accent, _t.onAccent);
        _add->setObjectName(QStringLiteral("addActionButton"));
        actionsHeader->addWidget(_add);
        _remove = new HeaderButton(QStringLiteral("delete"), QStringLiteral("删除"), _t.danger, 0xFFFFFFFF);
        _remove->setObjectName(QStringLiteral("deleteActionButton"));
        actionsHeader->addWidget(_remove);
        column->addLayout(actionsHeader);

        // The list gets the dialog context as well, because its rows open the action editor and
        // the slot menu themselves.
        _lanes = new LaneList(_t, _c, context);
        _lanes->setObjectName(QStringLiteral("laneList"));
        column->addWidget(_lanes);

        _stations = entry(QStringLiteral("stationsEntry"), QStringLiteral("precision_manufacturing"),
            QStringLiteral("编辑工位"),
            [this, context, c] { openLater(this, context, c, openStationDialog); });
        column->addWidget(_stations);
        _zones = entry(QStringLiteral("zonesEntry"), QStringLiteral("tune"), QStringLiteral("编辑相位分区"),
            [this, context, c] { openLater(this, context, c, openPhaseZoneDialog); });
        column->addWidget(_zones);

        column->addSpacing(4);
        column->addWidget(sectionLabel(QStringLiteral("视图模式"), _t));
        auto* modes = new QHBoxLayout;
        modes->setSpacing(6);
        _barMode = modeButton(QStringLiteral("条形节拍（甘特）"), ViewMode::bar);
        _circularMode = modeButton(QStringLiteral("圆周节拍（同心）"), ViewMode::circular);
        modes->addWidget(_barMode, 1);
        modes->addWidget(_circularMode, 1);
        column->addLayout(modes);

        column->addSpacing(4);
        column->addWidget(sectionLabel(QStringLiteral("显示选项"), _t));
        for (int i = 0; i < 4; ++i) {
            // The row keeps its index, not its option: the key is looked up at the tap in the list
            // refresh stored last. Refresh also reads one option per row, so displayOptions must
            // give at least four.
            auto* row = new OptionRow(_t, [this, c, i] { toggleDisplayOption(*c, _options[i].key); });
            row->setObjectName(QStringLiteral("displayOption"));
            column->addWidget(row);
            _optionRows.append(row);
        }

        column->addSpacing(4);
        column->addWidget(sectionLabel(QStringLiteral("工位负载 / 相位占用"), _t));
        // Left empty here, because the number of load rows follows the project and is settled in
        // refresh.
        _loads = new QVBoxLayout;
        _loads->setSpacing(2);
        column->addLayout(_loads);

        column->addSpacing(6);
        column->addWidget(tipsCard());
    }

    // The row is made without a parent; adding it to the panel's column gives it one, which then
    // owns it.
    EntryRow* entry(
        const QString& name, const QString& icon, const QString& label, std::function<void()> open)
    {
        auto* row = new EntryRow(_t, icon, label, std::move(open));
        row->setObjectName(name);
        return row;
    }

    ChoiceButton* modeButton(const QString& label, ViewMode mode)
    {
        AppController* c = &_c;
        // The tap only asks for the new mode. Which button looks selected is decided by refresh
        // from the project, so the buttons cannot drift from the view.
        auto* button = new ChoiceButton(
            _t, label, ChoiceButton::Kind::panel, 11, [c, mode] { c->sequence().setViewMode(mode); });
        button->setObjectName(QStringLiteral("modeButton"));
        button->setFixedHeight(32);
        return button;
    }

    QWidget* divider() const
    {
        auto* line = new QFrame;
        line->setFixedHeight(1);
        line->setAutoFillBackground(true);
        QPalette palette = line->palette();
        palette.setColor(QPalette::Window, qcolor(_t.border));
        line->setPalette(palette);
        return line;
    }

    QWidget* tipsCard()
    {
        auto* card = new QFrame;
        card->setObjectName(QStringLiteral("tipsCard"));
        // The selector names the card, so its border and background do not spread to the labels
        // inside. HexArgb keeps the alpha, which the plain colour name would drop.
        card->setStyleSheet(QStringLiteral("#tipsCard{background:%1;border:1px solid %2;border-radius:8px;}")
                                .arg(withOpacity(_t.warn, 0.08).name(QColor::HexArgb),
                                    withOpacity(_t.warn, 0.3).name(QColor::HexArgb)));
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(10, 8, 10, 9);
        column->setSpacing(3);
        QLabel* title = makeLabel(QStringLiteral("操作提示"), 12, 700);
        setTextColor(title, qcolor(_t.warn));
        column->addWidget(title);
        // Refresh reads one text per label, so tipLines must return at least three lines in either
        // mode.
        for (int i = 0; i < 3; ++i) {
            QLabel* line = makeLabel(QString(), 10.5);
            line->setObjectName(QStringLiteral("tipLine"));
            line->setWordWrap(true);
            setTextColor(line, qcolor(_t.textDim));
            column->addWidget(line);
            _tips.append(line);
        }
        return card;
    }

    // Copies the project into the widgets and can run any number of times. Header actions are
    // replaced only when their condition changes, while the lane list makes its own comparison and
    // skips a project that looks the same to it.
    void refresh()
    {
        const Project& p = _c.project();
        const ViewMode mode = p.viewState.mode;
        const bool flow = mode == ViewMode::flow;
        const bool bar = mode == ViewMode::bar;

        _settings->setState(!flow);
        _stations->setState(!flow, static_cast<int>(p.stations.size()));
        _zones->setState(!flow, static_cast<int>(p.phaseZones.size()));
        AppController* c = &_c;
        // An empty optional differs from both true and false, so the first refresh sets the action
        // in any mode. In the flow view an empty function takes the action away.
        if (flow != _wasFlow) {
            _wasFlow = flow;
            _add->setAction(flow ? std::function<void()>() : [c] { c->sequence().addAction(0); });
        }
        const std::optional<QString> selected = p.viewState.selectedId();
        // The same limit as in the lane rows: the flow view does not delete, and the last
        // remaining action stays.
        const bool canDelete = !flow && selected && p.actions.size() >= 2;
        if (canDelete != _couldDelete) {
            _couldDelete = canDelete;
            _remove->setAction(!canDelete ? std::function<void()>() : [c] {
                // The selection is read at the tap, not captured: moving it from one action to
                // another leaves canDelete true, so this function is not replaced and a captured
                // id would be out of date.
                if (const std::optional<QString> id = c->project().viewState.selectedId())
                    c->sequence().deleteAction(*id);
            });
        }
        _lanes->refresh(p, bar);
        // In the flow view neither of the two buttons is selected.
        _barMode->setSelected(bar);
        _circularMode->setSelected(mode == ViewMode::circular);

        // Stored in the member before the rows are filled, since a later tap takes its key from
        // there.
        _options = displayOptions(p, bar);
        for (int i = 0; i < _optionRows.size(); ++i)
            _optionRows[i]->setOption(_options[i]);

        const QList<StationLoad> loads = stationLoads(p);
        // With five rows and three loads, two rows go from the end. They are hidden at once
        // because deleteLater waits for the event loop, and until then they would still take up
        // room.
        while (_loadRows.size() > loads.size()) {
            LoadRow* row = _loadRows.takeLast();
            row->hide();
            row->deleteLater();
        }
        while (_loadRows.size() < loads.size()) {
            auto* row = new LoadRow(_t);
            row->setObjectName(QStringLiteral("stationLoad"));
            _loads->addWidget(row);
            _loadRows.append(row);
        }
        // Both loops above have run, so there is exactly one row per load and the indexes match.
        for (int i = 0; i < loads.size(); ++i)
            _loadRows[i]->setLoad(loads[i]);

        const QStringList tips = tipLines(flow);
        for (int i = 0; i < _tips.size(); ++i)
            _tips[i]->setText(tips[i]);
    }

    AppController& _c;
    Tokens _t;
    bool _floating;
    // Empty until the first refresh; afterwards they hold the conditions the header actions were
    // last set for.
    std::optional<bool> _wasFlow;
    std::optional<bool> _couldDelete;
    EntryRow* _settings = nullptr;
    EntryRow* _stations = nullptr;
    EntryRow* _zones = nullptr;
    HeaderButton* _add = nullptr;
    HeaderButton* _remove = nullptr;
    LaneList* _lanes = nullptr;
    ChoiceButton* _barMode = nullptr;
    ChoiceButton* _circularMode = nullptr;
    // Also read by the option rows' tap handlers, so it has to stay in step with what the rows
    // show.
    QList<DisplayOption> _options;
    QList<OptionRow*> _optionRows;
    QVBoxLayout* _loads = nullptr;
    QList<LoadRow*> _loadRows;
    QList<QLabel*> _tips;
};

// The three-segment view switch of the toolbar centre.
class ViewModeSwitch : public QWidget {
public:
    ViewModeSwitch(const ModuleUiContext& ctx, bool compact)
        : _c(*ctx.controller)
        , _t(paletteOf(ctx))
    {
        setObjectName(QStringLiteral("viewModeSwitch"));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(3, 3, 3, 3);
        row->setSpacing(2);
        // The context may scale toolbar fonts; without that hook the size stays 12.
        const double font = ctx.toolFont ? ctx.toolFont(12) : 12;
        const std::pair<QString, ViewMode> segments[] = {
            { QStringLiteral("条形节拍"), ViewMode::bar },
            { QStringLiteral("圆周节拍"), ViewMode::circular },
            { QStringLiteral("流程图"), ViewMode::flow },
        };
        AppController* c = &_c;
        for (const auto& [label, mode] : segments) {
            // The mode is copied into the handler: the loop's names refer to the local array,
            // which is gone once the constructor returns.
            auto* segment = new ChoiceButton(_t, label, ChoiceButton::Kind::segment, font,
                [c, m = mode] { c->sequence().setViewMode(m); });
            segment->setObjectName(QStringLiteral("modeSegment"));
            segment->setFixedSize(compact ? 84 : 118, 34);
            row->addWidget(segment);
            // The mode is kept beside its button so that refresh can compare it with the
            // project's.
            _segments.append({ segment, mode });
        }
        // Registered after the segments exist, so that a refresh finds all three.
        followController(this, _c, [this] { refresh(); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintBox(p, rect(), qcolor(_t.surfaceAlt), qcolor(_t.border), 1, 10);
    }

private:
    void refresh()
    {
        const ViewMode mode = _c.project().viewState.mode;
        // Modes differ between segments, so at most one is selected, and setting all of them
        // clears the one before.
        for (const auto& [segment, its] : std::as_const(_segments))
            segment->setSelected(its == mode);
    }

    AppController& _c;
    Tokens _t;
    QList<std::pair<ChoiceButton*, ViewMode>> _segments;
};

} // namespace

// Without a controller there is no panel, because the constructor dereferences it. The widget is
// returned without a parent, so the caller has to place it or delete it.
QWidget* buildSequenceLeftPanel(const ModuleUiContext& ctx, bool floating)
{
    if (!ctx.controller)
        return nullptr;
    return new SequenceLeftPanel(ctx, floating);
}

// The caller must expect null here too, and takes over a widget that has no parent yet.
QWidget* buildViewModeSwitch(const ModuleUiContext& ctx, bool compact)
{
    if (!ctx.controller)
        return nullptr;
    return new ViewModeSwitch(ctx, compact);
}

} // namespace kvq
