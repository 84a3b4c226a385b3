/*
 * Edits the project's units, cycle time and name on a draft, and offers a few project options that
 * take effect at once. The draft is _u, a copy of the project's unit settings that the cards and
 * chips change and that apply() hands to the controller. Each change to the draft or the project
 * ends in redraw(), which rebuilds the two holders from _u and the project. The name and cycle
 * fields stand outside the holders, so typed text survives a redraw and is read only by apply().
 */
#include "modules/sequence/ui/document_settings_dialog.h"

#include "model/units.h"
#include "modules/sequence/sequence_commands.h"
#include "modules/sequence/ui/sequence_dialogs.h"
#include "state/app_controller.h"
#include "text/number_format.h"
#include "text/utf16.h"
#include "theme/qt_theme.h"
#include "ui/controller_bridge.h"
#include "ui/icons.h"
#include "ui/ui_font.h"
#include "ui/widgets.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>
#include <functional>

namespace kvq {

// Whole numbers for milliseconds and three decimals for the other units: 1500 ms reads "1500" in
// ms and "1.500" in s.
QString cycleFieldText(double ms, TimeUnit unit)
{
    return formatFixed(timeValue(unit, ms), unit == TimeUnit::ms ? 0 : 3);
}

// Falls back to presentMs for whatever cannot be a cycle time: text that is no number, zero, a
// negative value or an overflow. With presentMs 2400 and seconds as the unit, "2.5" gives 2500,
// while "0" and "abc" both give 2400.
double appliedCycleMs(const QString& text, TimeUnit unit, double presentMs)
{
    const std::optional<double> value = parseUserNumber(trimUnicode(text));
    if (!value)
        return presentMs;
    const double ms = *value * msPerUnit(unit);
    // The check comes after the multiplication, since a finite input can still overflow once it is
    // scaled to milliseconds.
    return std::isfinite(ms) && ms > 0 ? ms : presentMs;
}

namespace {

// A selectable card: radio mark and title, description, sample line.
class ChoiceCard : public ClickableFrame {
public:
    // The selection is fixed for the life of a card. A tap changes the draft, and the redraw that
    // follows puts new cards in place of these, so no card has to update its mark or colours.
    ChoiceCard(const QString& title, const QString& description, const QString& sample, bool selected,
        std::function<void()> onTap)
        : _selected(selected)
    {
        const Tokens& t = tok();
        setObjectName(QStringLiteral("choiceCard"));
        setAccessibleName(title);
        setProperty("selected", selected);
        // The style sheet must not fill the background, because paintEvent() draws the card's box
        // itself.
        setAttribute(Qt::WA_StyledBackground, false);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 10, 12, 10);
        column->setSpacing(3);
        auto* top = new QHBoxLayout;
        top->setSpacing(6);
        auto* mark = new QLabel;
        mark->setPixmap(materialPixmap(
            selected ? QStringLiteral("radio_button_checked") : QStringLiteral("radio_button_unchecked"),
            qcolor(selected ? t.accent : t.textMute), 16));
        // Presses on the mark fall through to the card, which holds the click handler.
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        top->addWidget(mark);
        QLabel* name = makeLabel(title, 13.5, 700);
        name->setStyleSheet(QStringLiteral("color:%1").arg(cssColor(qcolor(selected ? t.text : t.textMute))));
        top->addWidget(name);
        top->addStretch(1);
        column->addLayout(top);
        column->addWidget(makeLabel(description, 11.5, 400, "muted"));
        QLabel* line = makeLabel(sample, 11.5, 600);
        line->setObjectName(QStringLiteral("sample"));
        line->setStyleSheet(
            QStringLiteral("color:%1").arg(cssColor(qcolor(selected ? t.accent : t.textMute))));
        column->addWidget(line);
        setOnClick(std::move(onTap));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Tokens& t = tok();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The path is inset by half the pen width because a stroke is centred on its path. With
        // the 1.5 pen of a selected card that is 0.75 on each side, which keeps the border inside
        // the widget instead of clipping its outer half.
        const double pen = _selected ? 1.5 : 1;
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2), 10, 10);
        // Filled before the outline is drawn, so the tint does not cover the inner half of the
        // border.
        if (_selected)
            p.fillPath(box, withOpacity(t.accent, 0.12));
        p.setPen(QPen(qcolor(_selected ? t.accent : t.border), pen));
        p.drawPath(box);
    }

private:
    bool _selected;
};

// A rounded chip; a filter chip shows a check mark while on.
QPushButton* chip(const QString& text, bool selected, std::function<void()> onTap, bool filter = false)
{
    const Tokens& t = tok();
    auto* b = new QPushButton(text);
    b->setObjectName(QStringLiteral("chip"));
    b->setProperty("selected", selected);
    // Push buttons in a dialog are auto-default, so Enter in a text field could otherwise press a
    // chip.
    b->setAutoDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    // Only filter chips, which switch on and off by themselves, get the check mark. Chips that are
    // one choice out of several show their state by colour and weight alone.
    if (filter && selected)
        b->setIcon(materialIcon(QStringLiteral("check"), qcolor(t.accent), 14));
    b->setStyleSheet(QStringLiteral("QPushButton{border:1px solid %1;border-radius:13px;padding:3px 11px;"
                                    "background:%2;color:%3;font-weight:%4;}")
                         .arg(cssColor(qcolor(selected ? t.accent : t.border)),
                             selected ? cssColor(withOpacity(t.accent, 0.14)) : QStringLiteral("transparent"),
                             cssColor(qcolor(selected ? t.accent : t.textSub)),
                             selected ? QStringLiteral("600") : QStringLiteral("400")));
    // The chip is both sender and context, so the connection and the callback it owns go when the
    // chip is deleted. The callback may replace the very chip that is emitting, which works
    // because replaceIn() defers the deletion.
    QObject::connect(b, &QPushButton::clicked, b, [onTap = std::move(onTap)] { onTap(); });
    return b;
}

// The layout belongs to w from here on; callers only add to it.
QVBoxLayout* stack(QWidget* w)
{
    auto* list = new QVBoxLayout(w);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(8);
    return list;
}

// The top margin of 6 adds to the column's spacing of 8: a heading stands 14 pixels below the
// previous block but only 8 above its own content.
QLabel* heading(const QString& text)
{
    QLabel* label = makeLabel(text, 13, 700);
    label->setContentsMargins(0, 6, 0, 0);
    return label;
}

// Explanatory text in the muted role.
QLabel* note(const QString& text)
{
    return makeLabel(text, 11.5, 400, "muted");
}

// Widgets side by side with the given stretch factors; a trailing stretch when asked.
QWidget* row(std::initializer_list<std::pair<QWidget*, int>> widgets, bool stretchAtEnd = false)
{
    // The widgets arrive without a parent; addWidget() makes them children of w, which then owns
    // them. A caller only has to place w.
    auto* w = new QWidget;
    auto* layout = new QHBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (const auto& [widget, stretch] : widgets)
        layout->addWidget(widget, stretch);
    if (stretchAtEnd)
        layout->addStretch(1);
    return w;
}

// A field with its caption above it.
QWidget* labelledField(QLabel* caption, QLineEdit* field)
{
    auto* w = new QWidget;
    auto* column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    column->addWidget(caption);
    column->addWidget(field);
    return w;
}

// Shows a value that cannot be changed here. It is disabled and no pointer to it is kept, so
// apply() never reads it.
QLineEdit* fixedField(const QString& text)
{
    auto* field = new QLineEdit(text);
    field->setEnabled(false);
    return field;
}

// Puts next in the holder in place of what it held; the old content goes later, since one of its
// chips may be what asked for the change.
void replaceIn(QWidget* holder, QWidget* next)
{
    QLayout* layout = holder->layout();
    // takeAt(0) moves the remaining items up, so the loop ends with null when the layout is empty.
    // A taken item no longer belongs to the layout and has to be deleted here, but deleting it
    // leaves its widget alive; that is why the widget is dealt with first.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Hidden at once, or the old content would stay visible beside the new until the event
            // loop deletes it.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    layout->addWidget(next);
    // A layout gives no room to a hidden widget, and one added to a visible parent is otherwise
    // shown only later, from the event loop. redraw() measures the holder right after this call.
    next->show();
}

// Made a child at once: a widget that is still hidden does not pass its new height on.
QWidget* holder(QWidget* parent)
{
    auto* w = new QWidget(parent);
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    return w;
}

// One row of the conversion table; in body rows the angle cells are in the accent colour.
void tableRow(QGridLayout* grid, int r, const QStringList& cells, bool header = false)
{
    const Tokens& t = tok();
    for (int col = 0; col < cells.size(); ++col) {
        QLabel* cell = makeLabel(cells[col], 12, header ? 600 : 400, header ? "muted" : "");
        // The degree sign at the end is what marks an angle cell: "90°" gets the accent colour,
        // "25.00%" the normal one. Header cells keep their muted role.
        if (!header)
            cell->setStyleSheet(QStringLiteral("color:%1")
                                    .arg(cssColor(qcolor(cells[col].endsWith(u'°') ? t.accent : t.text))));
        grid->addWidget(cell, r, col);
    }
}

} // namespace

// Builds the fixed parts once: header, name and cycle fields, two empty holders, scroll area and
// footer. The holders and the cycle caption stay empty until the redraw() at the end, so all of
// them must exist by then.
DocumentSettingsDialog::DocumentSettingsDialog(QWidget* context, AppController& controller)
    : AppDialog(context)
    , _c(controller)
    , _u(controller.project().units)
{
    setWindowTitle(QStringLiteral("文档设置"));
    const Project& p = _c.project();
    auto* frame = new QWidget;
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(4, 0, 4, 0);
    column->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->addWidget(makeLabel(QStringLiteral("文档设置"), 17, 700));
    header->addSpacing(8);
    header->addWidget(makeLabel(QStringLiteral("单位与精度 / 循环与相位 / 编辑辅助"), 11.5, 400, "muted"));
    header->addStretch(1);
    column->addLayout(header);
    // Captures the local column by reference, so it may be called only within this constructor.
    const auto divider = [&column] {
        auto* line = new QFrame;
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background:%1").arg(cssColor(qcolor(tok().border))));
        column->addWidget(line);
    };
    divider();

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("settingsBody"));
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(0, 0, 12, 8);
    list->setSpacing(8);
    list->addWidget(heading(QStringLiteral("项目名称")));
    _name = new QLineEdit(p.name);
    _name->setObjectName(QStringLiteral("projectName"));
    list->addWidget(_name);

    _unitsHolder = holder(content);
    list->addWidget(_unitsHolder);

    list->addWidget(heading(QStringLiteral("循环与相位")));
    // The draft still equals the project's settings here, so this is also the unit the caption
    // will name.
    _cycle = new QLineEdit(cycleFieldText(p.cycle.durationMs, p.units.timeUnit));
    _cycle->setObjectName(QStringLiteral("cycleField"));
    // Only a hint for on-screen keyboards. Other text can still be typed, and appliedCycleMs()
    // deals with it.
    _cycle->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Empty for now because its text names the draft's time unit, which redraw() fills in each
    // time.
    _cycleLabel = makeLabel(QString(), 11.5, 400, "muted");
    _cycleLabel->setObjectName(QStringLiteral("cycleLabel"));
    // Start phase and direction are constant texts in disabled fields; only the cycle time can be
    // edited.
    list->addWidget(row({ { labelledField(_cycleLabel, _cycle), 1 },
        { labelledField(makeLabel(QStringLiteral("起始相位 / 起点"), 11.5, 400, "muted"),
              fixedField(QStringLiteral("0.0 (12 点钟)"))),
            1 },
        { labelledField(makeLabel(QStringLiteral("旋转方向"), 11.5, 400, "muted"),
              fixedField(QStringLiteral("顺时针 CW"))),
            1 } }));

    _optionsHolder = holder(content);
    list->addWidget(_optionsHolder);
    list->addStretch(1);

    auto* scroll = new QScrollArea;
    // The content follows the width of the viewport, so with the horizontal bar switched off it
    // scrolls only up and down.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    // Must come after setWidget(), which turns the fill on for the widget it receives. With both
    // fills off, the dialog's own background shows through.
    content->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    divider();

    auto* footer = new QHBoxLayout;
    // The dialog is the context of each connection, and auto-default is off so that Enter in a
    // field does not press one of these buttons.
    const auto button = [this, footer](const QString& text, const char* role, std::function<void()> action) {
        auto* b = new QPushButton(text);
        b->setAutoDefault(false);
        b->setCursor(Qt::PointingHandCursor);
        setRole(b, role);
        connect(b, &QPushButton::clicked, this, std::move(action));
        footer->addWidget(b);
    };
    // Resets the draft only. The project keeps its units until they are applied, and the typed
    // name and cycle time, the lane and autosave options and the phase zones are left as they are.
    button(QStringLiteral("恢复默认"), "text", [this] {
        _u = UnitSettings {};
        redraw();
    });
    footer->addStretch(1);
    // Drops the draft and the typed texts. Options that acted on the project at once are not taken
    // back.
    button(QStringLiteral("取消"), "text", [this] { reject(); });
    button(QStringLiteral("应用"), "filled", [this] { apply(); });
    column->addLayout(footer);

    body()->addWidget(scaledDialogBox(context, frame, 860, 620));
    // The bridge is a child of the dialog and goes with it. A change of the project rebuilds the
    // holders but does not reload _u, so unit choices not yet applied survive it.
    connect(new ControllerBridge(_c, this), &ControllerBridge::changed, this, [this] { redraw(); });
    redraw();
}

// Rebuilds both holders whole instead of updating single widgets, so each card, chip and label is
// made from the present draft and project. It runs after every edit of the draft, after a project
// change and once at the end of the constructor.
void DocumentSettingsDialog::redraw()
{
    // Names the unit of the draft, which is the one apply() reads the number in.
    _cycleLabel->setText(QStringLiteral("循环时长（1 圈，") + unitText(_u.timeUnit) + QStringLiteral("）"));
    replaceIn(_unitsHolder, buildUnits());
    replaceIn(_optionsHolder, buildOptions());
    // Laid out now: the scroll area takes the body's new height before anything reads or paints it.
    for (QWidget* w : { _unitsHolder, _optionsHolder, _unitsHolder->parentWidget() }) {
        // The two holders come before their parent, whose height depends on theirs. invalidate()
        // drops the cached sizes first, since activate() would otherwise have nothing to redo.
        w->layout()->invalidate();
        w->layout()->activate();
    }
    QEvent request(QEvent::LayoutRequest);
    // Sent rather than posted, so it is handled before redraw() returns. That is also why the
    // event may live on the stack.
    QCoreApplication::sendEvent(_unitsHolder->parentWidget(), &request);
}

// Wraps an edit of the draft as a click handler that applies it and then redraws. The redraw
// removes the chip or card that owns this handler, so nothing here may rely on that widget having
// a place in the dialog afterwards.
std::function<void()> DocumentSettingsDialog::changeUnits(std::function<void(UnitSettings&)> edit)
{
    return [this, edit = std::move(edit)] {
        edit(_u);
        redraw();
    };
}

// The selected states come from the draft and the cycle time from the project. A cycle time still
// being typed therefore does not show in the cards.
QWidget* DocumentSettingsDialog::buildUnits()
{
    const Project& p = _c.project();
    auto* w = new QWidget;
    QVBoxLayout* list = stack(w);

    list->addWidget(heading(QStringLiteral("时间单位")));
    // One degree is a 360th of the cycle, so 3600 ms gives 10 ms. The draft plays no part in this
    // text, so all three cards show the same sample.
    const QString perDegree = QStringLiteral("1° = ") + tfmtAuto(p.cycle.durationMs / 360);
    struct TimeCard {
        TimeUnit unit;
        const char* title;
        const char* description;
    };
    static const TimeCard timeCards[] = {
        { TimeUnit::ms, "ms", "高速动作 · 伺服点位" },
        { TimeUnit::s, "s", "装配 / 压装（推荐）" },
        { TimeUnit::min, "min", "热处理 · 长周期" },
    };
    auto* times = new QWidget;
    auto* timeRow = new QHBoxLayout(times);
    timeRow->setContentsMargins(0, 0, 0, 0);
    for (const TimeCard& c : timeCards) {
        // The unit is captured by value, because the handler runs long after the loop variable is
        // gone.
        timeRow->addWidget(
            new ChoiceCard(QString::fromUtf8(c.title), QString::fromUtf8(c.description), perDegree,
                _u.timeUnit == c.unit, changeUnits([unit = c.unit](UnitSettings& u) { u.timeUnit = unit; })));
    }
    list->addWidget(times);

    auto* phases = new QWidget;
    auto* phaseColumn = new QVBoxLayout(phases);
    phaseColumn->setContentsMargins(0, 0, 0, 0);
    phaseColumn->addWidget(heading(QStringLiteral("相位单位")));
    // The two samples are constants that show one phase in both units: 105 / 360 = 29.17%.
    phaseColumn->addWidget(row({
        { new ChoiceCard(QStringLiteral("° 角度"), QStringLiteral("0 – 360°"), QStringLiteral("105.0°"),
              _u.phaseUnit == PhaseUnit::deg,
              changeUnits([](UnitSettings& u) { u.phaseUnit = PhaseUnit::deg; })),
            1 },
        { new ChoiceCard(QStringLiteral("% 百分比"), QStringLiteral("0 – 100%"), QStringLiteral("29.17%"),
              _u.phaseUnit == PhaseUnit::percent,
              changeUnits([](UnitSettings& u) { u.phaseUnit = PhaseUnit::percent; })),
            1 },
    }));

    auto* precision = new QWidget;
    auto* precisionColumn = new QVBoxLayout(precision);
    precisionColumn->setContentsMargins(0, 0, 0, 0);
    precisionColumn->addWidget(heading(QStringLiteral("显示精度")));
    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    // A negative precision stands for automatic and is stored as -1; the others are numbers of
    // decimals.
    for (const int value : { -1, 0, 1, 2, 3, 4 }) {
        chips->addWidget(chip(value < 0 ? QStringLiteral("自动") : QString::number(value),
            _u.precision == value, changeUnits([value](UnitSettings& u) { u.precision = value; })));
    }
    chips->addStretch(1);
    precisionColumn->addLayout(chips);
    // Formats 2400 ms and 105° with the draft, so the effect of unit and precision shows before
    // anything is applied. The last part is fixed text and does not follow the choices.
    QLabel* preview = makeLabel(
        tfmt(_u, 2400) + QStringLiteral(" · ") + pfmt(_u, 105) + QStringLiteral(" · 0.700 s"), 12.5, 600);
    preview->setObjectName(QStringLiteral("preview"));
    preview->setStyleSheet(QStringLiteral("color:%1").arg(cssColor(qcolor(tok().accent))));
    precisionColumn->addWidget(preview);
    precisionColumn->addStretch(1);
    list->addWidget(row({ { phases, 1 }, { precision, 1 } }));
    return w;
}

// Mixes two kinds of controls: the lane, autosave and phase zone controls go through the
// controller, while the snap, grid and split chips change only the draft and wait for apply().
QWidget* DocumentSettingsDialog::buildOptions()
{
    const Project& p = _c.project();
    const Tokens& t = tok();
    auto* w = new QWidget;
    QVBoxLayout* list = stack(w);

    // These act on the project at once; the controller's notification redraws the dialog.
    list->addWidget(heading(QStringLiteral("泳道")));
    // Read when the chip is built and captured, so a click asks for the opposite of what the chip
    // shows. The redraw after the change builds a chip with the new value.
    const bool keep = p.keepEmptyLanes;
    list->addWidget(row({ { chip(
                                QStringLiteral("保留空泳道"), keep,
                                [this, keep] { _c.sequence().setKeepEmptyLanes(!keep); }, true),
                            0 } },
        true));
    list->addWidget(note(QStringLiteral("开启：动作全部移走的泳道保留（条形行 / 圆周环 / 流程列，序号不变）；"
                                        "关闭：空泳道自动移除、序号顺延。")));

    list->addWidget(heading(QStringLiteral("自动保存")));
    auto* autosave = new QWidget;
    auto* autosaveRow = new QHBoxLayout(autosave);
    autosaveRow->setContentsMargins(0, 0, 0, 0);
    autosaveRow->setSpacing(6);
    const bool on = p.autoSaveEnabled;
    // Each autosave chip passes only the setting it changes and leaves the other argument empty:
    // this one the switch, the ones below the minutes.
    autosaveRow->addWidget(chip(
        QStringLiteral("启用自动保存"), on, [this, on] { _c.setAutoSave(!on, std::nullopt); }, true));
    autosaveRow->addSpacing(10);
    // The minutes can be picked while autosave is off. If the project holds another number, none
    // of these chips is lit.
    for (const int m : { 1, 5, 10, 30 }) {
        autosaveRow->addWidget(chip(QString::number(m) + QStringLiteral(" 分钟"), p.autoSaveMinutes == m,
            [this, m] { _c.setAutoSave(std::nullopt, m); }));
    }
    autosaveRow->addStretch(1);
    list->addWidget(autosave);
    list->addWidget(
        note(QStringLiteral("默认每 10 分钟自动保存一次（可选 1 / 5 / 10 / 30 分钟）；"
                            "需先手动保存过一次（有文件路径）才生效，自动保存会同步更新 .bak 备份。")));

    list->addWidget(heading(QStringLiteral("时间 / 相位 换算")));
    auto* table = new QFrame;
    table->setObjectName(QStringLiteral("conversionTable"));
    // The rule is tied to the object name because a bare border rule would also apply to the
    // labels inside the table.
    table->setStyleSheet(QStringLiteral("#conversionTable{border:1px solid %1;border-radius:8px;}")
                             .arg(cssColor(qcolor(t.border))));
    auto* grid = new QGridLayout(table);
    grid->setContentsMargins(12, 8, 12, 8);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(6);
    tableRow(grid, 0,
        { QStringLiteral("相位角"), QStringLiteral("时间"), QStringLiteral("百分比"),
            QStringLiteral("说明") },
        true);
    // The times are fractions of the project's cycle, shown in the draft's unit and precision. For
    // a cycle of 2400 ms, the 90° row holds 600 ms and the 270° row 1800 ms.
    const double d = p.cycle.durationMs;
    const struct {
        const char* angle;
        double ms;
        const char* percent;
        const char* meaning;
    } rows[] = {
        { "0°", 0, "0.00%", "循环起点（12 点钟）" },
        { "90°", d / 4, "25.00%", "四分之一圈" },
        { "180°", d / 2, "50.00%", "半圈" },
        { "270°", 3 * d / 4, "75.00%", "四分之三圈" },
        { "360°", d, "100.00%", "循环终点" },
    };
    // Row 0 is the header, so the body starts at 1.
    int r = 1;
    for (const auto& x : rows) {
        tableRow(grid, r++,
            { QString::fromUtf8(x.angle), tfmt(_u, x.ms), QString::fromUtf8(x.percent),
                QString::fromUtf8(x.meaning) });
    }
    // The spare width goes to the description column, which keeps the three value columns close
    // together.
    grid->setColumnStretch(3, 1);
    list->addWidget(table);

    list->addWidget(heading(QStringLiteral("编辑辅助")));
    auto* snaps = new QWidget;
    auto* snapRow = new QHBoxLayout(snaps);
    snapRow->setContentsMargins(0, 0, 0, 0);
    snapRow->setSpacing(6);
    snapRow->addWidget(makeLabel(QStringLiteral("角度吸附"), 12, 600));
    // Comparing doubles exactly works here because a click stores the same literal the chip is
    // compared with. A value that matches none of them leaves all the chips unlit.
    for (const double a : { 1.0, 5.0, 15.0 }) {
        snapRow->addWidget(chip(formatFixed(a, 0) + QStringLiteral("°"), _u.snapAngle == a,
            changeUnits([a](UnitSettings& u) { u.snapAngle = a; })));
    }
    snapRow->addSpacing(16);
    snapRow->addWidget(makeLabel(QStringLiteral("时间吸附"), 12, 600));
    // The snap step is held in seconds: 0.01 is labelled "10 ms", 0.1 "100 ms" and 1 "1 s".
    for (const double s : { 0.01, 0.1, 1.0 }) {
        const QString label
            = s < 1 ? formatFixed(s * 1000, 0) + QStringLiteral(" ms") : QStringLiteral("1 s");
        snapRow->addWidget(
            chip(label, _u.snapTime == s, changeUnits([s](UnitSettings& u) { u.snapTime = s; })));
    }
    snapRow->addStretch(1);
    list->addWidget(snaps);
    // These flip the draft's value at the moment of the click, so they need no captured state.
    list->addWidget(
        row({ { chip(QStringLiteral("显示网格"), _u.showGrid,
                    changeUnits([](UnitSettings& u) { u.showGrid = !u.showGrid; }), true),
                  0 },
                { chip(QStringLiteral("吸附网格"), _u.snapGrid,
                      changeUnits([](UnitSettings& u) { u.snapGrid = !u.snapGrid; }), true),
                    0 },
                { chip(QStringLiteral("跨圈自动拆分"), _u.autoSplitWrap,
                      changeUnits([](UnitSettings& u) { u.autoSplitWrap = !u.autoSplitWrap; }), true),
                    0 } },
            true));

    // The count comes from the project, so a change in the number of zones shows here after the
    // redraw it triggers.
    auto* zones = new QPushButton(
        QStringLiteral("编辑…（") + QString::number(p.phaseZones.size()) + QStringLiteral("）"));
    zones->setObjectName(QStringLiteral("editZones"));
    zones->setIcon(materialIcon(QStringLiteral("edit"), qcolor(t.accent), 15));
    zones->setAutoDefault(false);
    setRole(zones, "outlined");
    // The zone dialog gets the controller, not the draft, so its edits do not wait for this
    // dialog's apply().
    connect(zones, &QPushButton::clicked, this, [this] { openPhaseZoneDialog(this, _c); });
    list->addWidget(row({ { heading(QStringLiteral("相位分区")), 0 },
        { note(QStringLiteral("名称 / 起止角 / 数量均可编辑，可重叠")), 1 }, { zones, 0 } }));
    return w;
}

// Sends the draft and the two typed fields to the project as separate commands, then closes. Text
// that gives no usable cycle time keeps the present one, and an empty name keeps the present name,
// so neither stops the dialog from closing.
void DocumentSettingsDialog::apply()
{
    // All inputs are read into locals before the first command, because a command can change the
    // project and bring on a redraw() while the rest are still to be sent.
    const double ms = appliedCycleMs(_cycle->text(), _u.timeUnit, _c.project().cycle.durationMs);
    const UnitSettings units = _u;
    const QString name = trimUnicode(_name->text());
    SequenceCommands& seq = _c.sequence();
    seq.setUnits(units, QStringLiteral("文档设置已应用"));
    seq.setCycleDuration(ms);
    // The name is compared after trimming, so added spaces around it do not count as a change and
    // no command is sent.
    if (!name.isEmpty() && name != _c.project().name)
        seq.setProjectName(name);
    accept();
}

// The draft lives in the dialog object, so each opening starts again from the project's settings.
void openDocumentSettings(QWidget* context, AppController& controller)
{
    DocumentSettingsDialog dialog(context, controller);
    dialog.run();
}

} // namespace kvq
