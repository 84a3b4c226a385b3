/*
 * Builds the property panel for the selected action and turns its sliders and buttons into
 * controller commands. Widgets are created once; on a controller notification, refresh() condenses
 * the project and selection into a PanelModel, compares it with the one last shown and updates the
 * widgets in place, rebuilding only the dependency rows. Edits go the other way: a callback reads
 * the shown model, calls a sequence command or opens the dependency editor, and the panel changes
 * through the next refresh. In flow mode the same content is shown but can't be edited.
 */
#include "model/units.h"
#include "modules/sequence/sequence_commands.h"
#include "modules/sequence/ui/right_panel_text.h"
#include "modules/sequence/ui/sequence_dialogs.h"
#include "modules/sequence/ui/sequence_screens.h"
#include "state/app_controller.h"
#include "theme/qt_theme.h"
#include "ui/controller_bridge.h"
#include "ui/icons.h"
#include "ui/ui_font.h"
#include "ui/widgets.h"

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

namespace kvq {

namespace {

// QSlider holds integers, so a fraction from 0 to 1 is spread over this many steps: 0.036° per
// step for the start angle (360°) and 0.018° for the duration (180°).
constexpr int sliderSteps = 10000;
// Width in pixels of the strip at the left of a floating panel. The layout margin, the gradient
// and the body rectangle all use it and have to agree.
constexpr int shadowWidth = 10;

// A slider that jumps to the pressed point and leaves the wheel to the scrolling panel.
class AngleSlider : public QSlider {
public:
    AngleSlider()
        : QSlider(Qt::Horizontal)
    {
        setRange(0, sliderSteps);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // A press beside the handle first moves the handle under the pointer. The base class then sees
    // a press on the handle, so the same gesture can go on as a drag.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton) {
            QStyleOptionSlider opt;
            initStyleOption(&opt);
            const QRect handle
                = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
            if (!handle.contains(event->position().toPoint())) {
                const QRect groove
                    = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
                // Half the handle width is taken off so that the handle's centre, not its left
                // edge, lands on the pointer. With a 200 px groove at 0 and a 20 px handle, a
                // press at 110 gives 100 of 180 px, a little over half the range.
                const int x = event->position().toPoint().x() - groove.x() - handle.width() / 2;
                setValue(QStyle::sliderValueFromPosition(
                    minimum(), maximum(), x, std::max(1, groove.width() - handle.width())));
            }
        }
        QSlider::mousePressEvent(event);
    }
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }
};

// A labelled angle slider: the label, the value text and the slider, updated in place.
class SliderBox : public QWidget {
public:
    // `onChange` receives a fraction from 0 to 1, and the caller scales it to degrees. It runs on
    // each value change the user causes, so a drag calls it repeatedly.
    SliderBox(
        const QString& label, const QString& name, const Tokens& t, std::function<void(double)> onChange)
    {
        setObjectName(name);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 2, 0, 2);
        column->setSpacing(2);
        auto* top = new QHBoxLayout;
        top->addWidget(makeLabel(label, 12, 400, "sub"));
        top->addStretch(1);
        _value = makeLabel(QString(), 12, 600);
        _value->setObjectName(QStringLiteral("sliderValue"));
        _value->setStyleSheet(QStringLiteral("color:%1").arg(cssColor(t.accent)));
        top->addWidget(_value);
        column->addLayout(top);
        slider = new AngleSlider;
        slider->setAccessibleName(label);
        column->addWidget(slider);
        _effect = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(_effect);
        connect(slider, &QSlider::valueChanged, this,
            [onChange = std::move(onChange)](int v) { onChange(double(v) / sliderSteps); });
    }

    // Value 0..1; inert sliders are dimmed and take no pointer or key input.
    void show(double value, const QString& text, bool active)
    {
        _value->setText(text);
        // 90° of 360° arrives as 0.25 and becomes position 2500. A value above 1, such as a 270°
        // duration on the 180° slider, pins the thumb at the end while the text still gives the
        // real angle.
        const int position = qRound(std::clamp(value, 0.0, 1.0) * sliderSteps);
        // Also while held: the thumb shows the stored (clamped, snapped) angle after each step.
        if (slider->value() != position) {
            // Without the blocker, setting the position would emit valueChanged and write the
            // rounded angle back to the project as if the user had moved the slider.
            const QSignalBlocker block(slider);
            slider->setValue(position);
        }
        slider->setAttribute(Qt::WA_TransparentForMouseEvents, !active);
        slider->setFocusPolicy(active ? Qt::StrongFocus : Qt::NoFocus);
        _effect->setOpacity(active ? 1.0 : 0.45);
    }

    AngleSlider* slider;

private:
    QLabel* _value;
    QGraphicsOpacityEffect* _effect;
};

// One property row: label left, value right with its note below.
class PropertyRowWidget : public QFrame {
public:
    PropertyRowWidget(bool shaded, const Tokens& t)
    {
        setObjectName(QStringLiteral("propertyRow"));
        setAttribute(Qt::WA_StyledBackground);
        // The id selector confines the background and radius to the row's frame, so the labels
        // inside don't inherit them.
        setStyleSheet(
            QStringLiteral("#propertyRow{background:%1;border-radius:6px;}")
                .arg(shaded ? cssColor(withOpacity(t.surfaceAlt, 0.7)) : QStringLiteral("transparent")));
        auto* grid = new QGridLayout(this);
        grid->setContentsMargins(8, 5, 8, 5);
        grid->setHorizontalSpacing(10);
        grid->setVerticalSpacing(1);
        _label = makeLabel(QString(), 12, 400, "dim");
        _label->setObjectName(QStringLiteral("label"));
        _value = makeElidedLabel(QString(), 12.5, 600);
        _value->setObjectName(QStringLiteral("value"));
        _value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        _value->setStyleSheet(QStringLiteral("color:%1").arg(cssColor(t.text)));
        _note = makeElidedLabel(QString(), 10.5, 400, "muted");
        _note->setObjectName(QStringLiteral("note"));
        _note->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(_label, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(_value, 0, 1);
        grid->addWidget(_note, 1, 0, 1, 2);
        grid->setColumnStretch(1, 1);
    }

    void show(const PropertyRow& row)
    {
        setAccessibleName(row.label);
        _label->setText(row.label);
        _value->setFullText(row.value);
        _note->setFullText(row.note);
        // Hiding an empty note lets the layout drop its line, so rows without a note are shorter.
        _note->setVisible(!row.note.isEmpty());
    }

private:
    QLabel* _label;
    ElidedLabel* _value;
    ElidedLabel* _note;
};

// A dependency row: the id of the successor it is stored in, the dependency and its text.
struct DepRowModel {
    QString successorId;
    Dependency dep;
    QString text;
    // The text takes part in the comparison, so a row is rebuilt when its wording changes even if
    // the dependency itself is the same.
    bool operator==(const DepRowModel&) const = default;
};

// Everything the panel shows; a refresh with an equal model changes nothing.
struct PanelModel {
    // A copy rather than a pointer into the project, so the comparison with the next state and the
    // callbacks still work after the project has changed. Empty when nothing is selected.
    std::optional<Action> action;
    ViewMode mode = ViewMode::bar;
    QString stationLine;
    QList<PropertyRow> rows;
    QString startText;
    QString durationText;
    QList<DepRowModel> incoming;
    QList<DepRowModel> outgoing;
    bool operator==(const PanelModel&) const = default;
};

// Without a selection only the mode is filled in. A dependency is stored in its successor, so both
// lists carry the successor's id: if B depends on A, selecting B gives an incoming row and
// selecting A an outgoing one, each with successorId B. Editing and deleting can therefore treat
// the two lists alike.
PanelModel modelOf(const Project& p, const std::optional<Action>& selected)
{
    PanelModel m;
    m.mode = p.viewState.mode;
    m.action = selected;
    if (!selected)
        return m;
    const Action& a = *selected;
    m.rows = propertyFields(p, a, m.mode == ViewMode::bar);
    m.startText = pfmt(p.units, a.startAngle);
    m.durationText = pfmt(p.units, a.durationAngle);
    for (const Dependency& d : a.deps)
        m.incoming.append({ a.id, d, depRowText(p, d.fromId, a.id, d) });
    for (const auto& [b, d] : outgoingDeps(p, a.id))
        m.outgoing.append({ b.id, d, depRowText(p, a.id, b.id, d) });
    return m;
}

QLabel* sectionLabel(const QString& text)
{
    QLabel* label = makeLabel(text, 11.5, 700, "muted");
    label->setContentsMargins(2, 8, 0, 2);
    return label;
}

QLabel* mutedNote(const QString& text, const char* name)
{
    QLabel* label = makeLabel(text, 11.5, 400, "muted");
    label->setObjectName(QString::fromLatin1(name));
    label->setContentsMargins(4, 2, 0, 2);
    return label;
}

// A frame with its own background, outline and corner radius.
QFrame* styledFrame(const QString& name, const QColor& background, const QColor& border, int radius)
{
    auto* frame = new QFrame;
    frame->setObjectName(name);
    frame->setAttribute(Qt::WA_StyledBackground);
    // The strings go in through one arg() call and fill %1 to %3 in a single pass; the integer
    // needs its own call and takes the remaining %4.
    frame->setStyleSheet(QStringLiteral("#%1{background:%2;border:1px solid %3;border-radius:%4px;}")
                             .arg(name, cssColor(background), cssColor(border))
                             .arg(radius));
    return frame;
}

// The constructor builds the whole widget tree, and refresh() is the one place that puts project
// data into it. The callbacks act on `_model`, the state on screen, instead of capturing an action
// when they are built, except in the dependency rows, which are made anew with their own data.
class RightPanel : public QFrame {
public:
    // The controller and the tokens are held by reference, so both must outlive the panel, and
    // ctx.controller must not be null. A rightPanelWidth of 0 or less leaves the width to the
    // surrounding layout.
    RightPanel(const ModuleUiContext& ctx, bool floating)
        : _c(*ctx.controller)
        , _t(ctx.tok ? *ctx.tok : tok())
        , _floating(floating)
    {
        setObjectName(QStringLiteral("sequenceRightPanel"));
        if (ctx.rightPanelWidth > 0)
            setFixedWidth(qRound(ctx.rightPanelWidth));
        auto* column = new QVBoxLayout(this);
        // The margins keep children off what paintEvent draws: 11 px at the left when floating
        // (shadow plus outline), 1 px when docked (the edge line).
        column->setContentsMargins(floating ? shadowWidth + 1 : 1, floating ? 1 : 0, floating ? 1 : 0, 0);
        column->setSpacing(0);

        auto* header = new QHBoxLayout;
        header->setContentsMargins(12, 6, 6, 6);
        header->addWidget(makeLabel(QStringLiteral("属性 · 选中动作"), 12.5, 700));
        header->addStretch(1);
        if (ctx.panelControls) {
            if (QWidget* controls = ctx.panelControls(false))
                header->addWidget(controls);
        }
        column->addLayout(header);

        // This hint and the scroll area share the same slot with equal stretch; refresh() shows
        // exactly one of them.
        _empty = new QWidget;
        _empty->setObjectName(QStringLiteral("noSelection"));
        auto* hint = new QVBoxLayout(_empty);
        // Stretches of 1 above and 2 below place the hint about a third of the way down the free
        // height.
        hint->addStretch(1);
        for (const QString& line : { QStringLiteral("未选中动作"), QStringLiteral("点击画布或左侧列表选择") })
            hint->addWidget(makeLabel(line, 12.5, 400, "muted"), 0, Qt::AlignHCenter);
        hint->addStretch(2);
        column->addWidget(_empty, 1);

        _scroll = new QScrollArea;
        // The content follows the viewport's width. As the horizontal bar is off, anything wider
        // would be cut with no way to reach it.
        _scroll->setWidgetResizable(true);
        _scroll->setFrameShape(QFrame::NoFrame);
        _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _scroll->setWidget(buildContent());
        // The panel paints its own surface behind the scrolling part.
        _scroll->viewport()->setAutoFillBackground(false);
        // QScrollArea::setWidget switches the content's automatic background on, so this has to
        // come after it.
        _scroll->widget()->setAutoFillBackground(false);
        _scroll->setStyleSheet(QStringLiteral("QScrollArea,#selectionContent{background:transparent;}"));
        column->addWidget(_scroll, 1);

        // The bridge is a child of the panel, so the notifications end with the panel.
        auto* bridge = new ControllerBridge(_c, this);
        connect(bridge, &ControllerBridge::changed, this, [this] { refresh(); });
        // The first fill must follow buildContent(), since refresh() uses the widget pointers set
        // there.
        refresh();
    }

protected:
    // When floating, a gradient runs from transparent at the outer edge to full shadow strength at
    // x = 10, where the body begins, and the body gets a full outline. When docked, only the left
    // edge is drawn.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QRectF body = QRectF(rect()).adjusted(_floating ? shadowWidth : 0, 0, 0, 0);
        if (_floating) {
            QLinearGradient shade(0, 0, shadowWidth, 0);
            shade.setColorAt(0, withOpacity(_t.shadow, 0));
            shade.setColorAt(1, withOpacity(_t.shadow, _t.shadowOpacity));
            p.fillRect(QRectF(0, 0, shadowWidth, height()), shade);
        }
        p.fillRect(body, qcolor(_t.surface));
        // The half-pixel offsets below centre the 1 px pen on a pixel column, so the line isn't
        // smeared over two.
        p.setPen(QPen(qcolor(_t.border), 1));
        if (_floating)
            p.drawRect(body.adjusted(0.5, 0.5, -0.5, -0.5));
        else
            p.drawLine(QPointF(0.5, 0), QPointF(0.5, height()));
    }

private:
    // The order of the addWidget and addLayout calls is the order on screen. Parts that depend on
    // the selection are kept in members for refresh() to update.
    QWidget* buildContent()
    {
        auto* content = new QWidget;
        content->setObjectName(QStringLiteral("selectionContent"));
        auto* list = new QVBoxLayout(content);
        list->setContentsMargins(12, 4, 12, 12);
        list->setSpacing(4);

        list->addWidget(buildHeaderCard());
        list->addSpacing(4);
        _notice = buildNotice();
        list->addWidget(_notice);
        // The six rows are made ahead and reused for whichever action is selected; their shading
        // alternates, starting with a shaded one.
        for (int i = 0; i < 6; ++i) {
            _rows.append(new PropertyRowWidget(i % 2 == 0, _t));
            list->addWidget(_rows.last());
        }

        _angles = new QWidget;
        auto* angles = new QVBoxLayout(_angles);
        angles->setContentsMargins(0, 0, 0, 0);
        angles->setSpacing(2);
        angles->addWidget(sectionLabel(QStringLiteral("角度编辑")));
        // The slider's fraction covers a full turn, so 0.25 sets 90°. The action is looked up in
        // `_model` at the time of the call, so the one slider serves every selection, and the mode
        // test refuses edits in the flow view even if a change got past the inert slider.
        _start = new SliderBox(QStringLiteral("起始角"), QStringLiteral("startSlider"), _t, [this](double v) {
            if (_model.action && _model.mode != ViewMode::flow)
                _c.sequence().setActionStart(_model.action->id, v * 360);
        });
        // The duration slider covers half a turn only: 0.25 sets 45°. The factor has to match the
        // divisor in refresh(), or the thumb would jump after each step.
        _duration
            = new SliderBox(QStringLiteral("持续角"), QStringLiteral("durationSlider"), _t, [this](double v) {
                  if (_model.action && _model.mode != ViewMode::flow)
                      _c.sequence().setActionDuration(_model.action->id, v * 180);
              });
        angles->addWidget(_start);
        angles->addWidget(_duration);
        list->addWidget(_angles);

        _inLabel = sectionLabel(QString());
        _inLabel->setObjectName(QStringLiteral("incomingLabel"));
        list->addWidget(_inLabel);
        // The rows have a layout of their own, so fillRows() can empty it without touching the
        // neighbouring widgets.
        _inRows = new QVBoxLayout;
        _inRows->setSpacing(2);
        list->addLayout(_inRows);
        _add = new QPushButton(QStringLiteral("添加前置依赖"));
        _add->setObjectName(QStringLiteral("addPredecessor"));
        _add->setIcon(materialIcon(QStringLiteral("link"), qcolor(_t.accent), 16));
        _add->setCursor(Qt::PointingHandCursor);
        _add->setStyleSheet(
            QStringLiteral("QPushButton{background:transparent;color:%1;border:1px solid %2;"
                           "border-radius:8px;padding:5px 10px;}"
                           "QPushButton:hover{background:%3;}"
                           "QPushButton:disabled{color:%4;border-color:%5;}")
                .arg(cssColor(_t.accent), cssColor(withOpacity(_t.accent, 0.6)),
                    cssColor(withOpacity(_t.accent, 0.08)), cssColor(_t.textMute), cssColor(_t.border)));
        // The selected action is the successor here, and an empty dependency tells the editor that
        // there is none to edit yet.
        connect(_add, &QPushButton::clicked, this, [this] {
            if (_model.action)
                openEditor(*_model.action, std::nullopt);
        });
        list->addSpacing(4);
        list->addWidget(_add);

        _outLabel = sectionLabel(QString());
        _outLabel->setObjectName(QStringLiteral("outgoingLabel"));
        list->addWidget(_outLabel);
        // Outgoing rows are stored in other actions, so this section lists them but has no add
        // button.
        _outRows = new QVBoxLayout;
        _outRows->setSpacing(2);
        list->addLayout(_outRows);
        list->addSpacing(8);
        list->addWidget(buildHelpCard());
        list->addStretch(1);
        return content;
    }

    // The texts are set in refresh(). The column with the name and station takes all the stretch
    // and its labels elide, so a long name gives way to the badge and tag instead of widening the
    // panel.
    QWidget* buildHeaderCard()
    {
        QFrame* card
            = styledFrame(QStringLiteral("selectedHeader"), qcolor(_t.surfaceAlt), qcolor(_t.border), 10);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(10, 10, 10, 10);
        row->setSpacing(10);
        _badge = makeLabel(QString(), 13, 700);
        _badge->setObjectName(QStringLiteral("badge"));
        _badge->setFixedSize(36, 36);
        _badge->setAlignment(Qt::AlignCenter);
        row->addWidget(_badge);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        _name = makeElidedLabel(QString(), 15, 600);
        _name->setObjectName(QStringLiteral("name"));
        _station = makeElidedLabel(QString(), 11.5, 400, "muted");
        _station->setObjectName(QStringLiteral("station"));
        texts->addWidget(_name);
        texts->addWidget(_station);
        row->addLayout(texts, 1);
        _tag = makeLabel(QString(), 11, 600);
        _tag->setObjectName(QStringLiteral("tag"));
        row->addWidget(_tag, 0, Qt::AlignTop);
        return card;
    }

    // Built once with a fixed text; refresh() shows it in flow mode only, where the controls are
    // inert.
    QWidget* buildNotice()
    {
        QFrame* card = styledFrame(
            QStringLiteral("flowNotice"), withOpacity(_t.warn, 0.10), withOpacity(_t.warn, 0.5), 8);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(8, 6, 8, 6);
        auto* icon = new QLabel;
        icon->setPixmap(materialPixmap(QStringLiteral("lock"), qcolor(_t.warn), 16));
        row->addWidget(icon, 0, Qt::AlignTop);
        QLabel* text = makeLabel(
            QStringLiteral("流程图只读：节点与连线由时序图自动生成，修改请切回条形 / 圆周视图。"), 11.5, 400);
        text->setWordWrap(true);
        text->setStyleSheet(QStringLiteral("color:%1").arg(cssColor(_t.warn)));
        row->addWidget(text, 1);
        return card;
    }

    // Fixed text that doesn't depend on the selection, so no member keeps a pointer to it.
    QWidget* buildHelpCard()
    {
        QFrame* card
            = styledFrame(QStringLiteral("helpCard"), withOpacity(_t.accent, 0.06), qcolor(_t.border), 8);
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(10, 8, 10, 8);
        column->setSpacing(3);
        auto* title = new QHBoxLayout;
        auto* icon = new QLabel;
        icon->setPixmap(materialPixmap(QStringLiteral("help_outline"), qcolor(_t.accent), 15));
        title->addWidget(icon);
        QLabel* text = makeLabel(QStringLiteral("帮助 · 快捷键"), 12, 700);
        text->setStyleSheet(QStringLiteral("color:%1").arg(cssColor(_t.accent)));
        title->addWidget(text);
        title->addStretch(1);
        column->addLayout(title);
        for (const QString& line : { QStringLiteral("拖拽 = 平移相位 · 拖端点 = 改持续角"),
                 QStringLiteral("Shift+拖 = 改层 · F1 = 帮助中心"),
                 QStringLiteral("Ctrl+Z / Ctrl+Y = 撤销 / 重做") })
            column->addWidget(makeLabel(line, 11, 400, "dim"));
        return card;
    }

    void refresh()
    {
        // The dependency editor is open over a row: its buttons stay until it returns.
        if (_editing)
            return;
        // The model is built afresh from the current project, so notifications skipped earlier
        // lose nothing: the next run catches up with the latest state.
        PanelModel next = modelOf(_c.project(), _c.sequence().selected());
        if (_shown && next == _model)
            return;
        // Without a selection no rows are refreshed, so the rows on screen are those of the last
        // action shown, not the empty lists of that model.
        const bool rowsChanged = !_shown || !_model.action || next.incoming != _model.incoming
            || next.outgoing != _model.outgoing || next.mode != _model.mode;
        // The row comparison above needs the old model, so the replacement has to come after it.
        // From here on `next` is spent and only `_model` is read.
        _model = std::move(next);
        _shown = true;
        // With no selection the scrolling part is just hidden; its widgets keep their old contents
        // until an action is shown again.
        _empty->setVisible(!_model.action);
        _scroll->setVisible(_model.action.has_value());
        if (!_model.action)
            return;
        const Action& a = *_model.action;
        const bool editable = _model.mode != ViewMode::flow;

        _badge->setText(a.id);
        _badge->setStyleSheet(QStringLiteral("background:%1;color:%2;border-radius:8px;")
                                  .arg(cssColor(withOpacity(a.color, 0.9)), cssColor(_t.onBar)));
        _name->setFullText(a.name);
        // Layers count from 0 in the model and from 1 on screen: layer 2 reads L3.
        _station->setFullText(a.stationId + QStringLiteral(" · ") + a.driver + QStringLiteral(" · 层 L")
            + QString::number(a.layer + 1));
        // A wrapping action gets the warning colour and its own tag text. One colour yields the
        // tag's text, its 12 % fill and its 60 % outline.
        const Argb tagColor = a.wrap() ? _t.warn : _t.accent;
        _tag->setText(a.wrap() ? QStringLiteral("跨圈") : QStringLiteral("选中"));
        _tag->setStyleSheet(QStringLiteral("color:%1;background:%2;border:1px solid %3;border-radius:9px;"
                                           "padding:1px 7px;")
                                .arg(cssColor(tagColor), cssColor(withOpacity(tagColor, 0.12)),
                                    cssColor(withOpacity(tagColor, 0.6))));

        _notice->setVisible(!editable);
        // Both lengths are checked, so a differing number of property fields can't index past
        // either list.
        for (int i = 0; i < _rows.size() && i < _model.rows.size(); ++i)
            _rows[i]->show(_model.rows[i]);

        // The bar view has no angle sliders. The flow view does show them, dimmed and inert, so
        // the angles can still be read.
        _angles->setVisible(_model.mode != ViewMode::bar);
        // These divisors undo the scaling in the slider callbacks: a start of 90° gives 0.25, and
        // a duration of 45° gives 0.25 too.
        _start->show(a.startAngle / 360, _model.startText, editable);
        _duration->show(a.durationAngle / 180, _model.durationText, editable);

        _inLabel->setText(
            QStringLiteral("前置依赖 · 输入（") + QString::number(a.deps.size()) + QStringLiteral("）"));
        _outLabel->setText(QStringLiteral("输出依赖 · 结果（") + QString::number(_model.outgoing.size())
            + QStringLiteral("）"));
        _add->setEnabled(editable);
        // A mode change counts as a row change because `editable` is fixed into a row's buttons
        // when it is built. When neither the mode nor the lists have changed, as when only a note
        // differs, the row widgets stay.
        if (rowsChanged) {
            fillRows(_inRows, _model.incoming, QStringLiteral("incomingRow"), QStringLiteral("暂无前置依赖"),
                editable);
            fillRows(_outRows, _model.outgoing, QStringLiteral("outgoingRow"),
                QStringLiteral("暂无后续动作引用本动作"), editable);
        }
    }

    // Empties the layout and fills it again, with a muted note when there are no rows. Only
    // widgets may be put into these layouts, since the last loop uses each item's widget without a
    // null test.
    void fillRows(QVBoxLayout* layout, const QList<DepRowModel>& rows, const QString& name,
        const QString& none, bool editable)
    {
        // Deleted later: a row's own delete button may be what led here.
        while (QLayoutItem* item = layout->takeAt(0)) {
            // takeAt() hands over the layout item but not its widget, so the two are freed
            // separately. The widget is hidden at once because it would otherwise stay on screen,
            // over the new rows, until the event loop deletes it.
            if (QWidget* w = item->widget()) {
                w->hide();
                w->deleteLater();
            }
            delete item;
        }
        if (rows.isEmpty())
            layout->addWidget(mutedNote(none, "noDeps"));
        for (const DepRowModel& row : rows)
            layout->addWidget(depRow(row, name, editable));
        // Shown now rather than on the layout's next pass, so the panel reads right at once.
        for (int i = 0; i < layout->count(); ++i)
            layout->itemAt(i)->widget()->setVisible(true);
    }

    QWidget* depRow(const DepRowModel& row, const QString& name, bool editable)
    {
        auto* w = new QFrame;
        w->setObjectName(name);
        w->setAccessibleName(row.text);
        w->setAttribute(Qt::WA_StyledBackground);
        w->setStyleSheet(QStringLiteral("#%1{background:%2;border-radius:6px;}")
                             .arg(name, cssColor(withOpacity(_t.surfaceAlt, 0.7))));
        auto* layout = new QHBoxLayout(w);
        layout->setContentsMargins(8, 3, 4, 3);
        layout->setSpacing(6);
        auto* dot = new QLabel;
        dot->setFixedSize(8, 8);
        dot->setStyleSheet(QStringLiteral("background:%1;border-radius:4px;")
                               .arg(cssColor(row.dep.type == DepType::fs ? _t.depFs : _t.depOther)));
        layout->addWidget(dot);
        ElidedLabel* text = makeElidedLabel(row.text, 12, 500);
        text->setObjectName(QStringLiteral("depText"));
        layout->addWidget(text, 1);
        // Capturing by reference is fine here because the helper runs only while depRow() does.
        // The click handlers outlive it and so must capture by value.
        const auto button = [&](const QString& icon, Argb colour, const QString& tip,
                                std::function<void()> action) {
            auto* b = new QToolButton;
            b->setIcon(materialIcon(icon, editable ? qcolor(colour) : withOpacity(_t.textMute, 0.4), 15));
            b->setIconSize(QSize(15, 15));
            b->setAutoRaise(true);
            b->setToolTip(tip);
            b->setEnabled(editable);
            b->setCursor(Qt::PointingHandCursor);
            connect(b, &QToolButton::clicked, this, std::move(action));
            layout->addWidget(b);
        };
        // Copies for the click handlers: `row` refers into the lists of `_model`, which a later
        // refresh replaces.
        const QString successor = row.successorId;
        const Dependency dep = row.dep;
        // The successor is looked up by id at the time of the click, so the editor gets its
        // current state; if the action is gone, the click does nothing.
        button(QStringLiteral("edit"), _t.accent, QStringLiteral("编辑依赖"), [this, successor, dep] {
            if (const Action* a = _c.project().actionById(successor))
                openEditor(*a, dep);
        });
        // The dependency is named by its two ends, predecessor first. For an outgoing row the
        // successor is another action, not the selected one.
        button(QStringLiteral("close"), _t.textMute, QStringLiteral("删除依赖"),
            [this, successor, dep] { _c.sequence().removeDependency(dep.fromId, successor); });
        return w;
    }

    // Relies on openDependencyEditor() returning only once the editor is done. While it is open,
    // refresh() returns early, which keeps both the row that was clicked and `_model.action`, to
    // which `successor` may refer, in place. The refresh at the end then shows the edit and
    // whatever else changed meanwhile; if nothing did, it finds an equal model and stops.
    void openEditor(const Action& successor, const std::optional<Dependency>& dep)
    {
        _editing = true;
        openDependencyEditor(this, _c, successor, dep);
        _editing = false;
        refresh();
    }

    AppController& _c;
    const Tokens& _t;
    bool _floating;
    // The state on screen, which the callbacks act on and the next refresh is compared with.
    PanelModel _model;
    // False until the first refresh. A default model equals that of a bar view with no selection,
    // so without this flag the first run would stop early and leave the hint and the scroll area
    // both visible.
    bool _shown = false;
    bool _editing = false;
    // The widgets below belong to the Qt parent tree. The pointers have no initial value and are
    // set while the constructor runs, before its first refresh.
    QWidget* _empty;
    QScrollArea* _scroll;
    QLabel* _badge;
    ElidedLabel* _name;
    ElidedLabel* _station;
    QLabel* _tag;
    QWidget* _notice;
    QList<PropertyRowWidget*> _rows;
    QWidget* _angles;
    SliderBox* _start;
    SliderBox* _duration;
    QLabel* _inLabel;
    QVBoxLayout* _inRows;
    QPushButton* _add;
    QLabel* _outLabel;
    QVBoxLayout* _outRows;
};

} // namespace

// Returns null without a controller, because the panel dereferences it at once. Otherwise the
// panel comes without a parent, and the caller has to place it in a layout or delete it.
QWidget* buildSequenceRightPanel(const ModuleUiContext& ctx, bool floating)
{
    if (!ctx.controller)
        return nullptr;
    return new RightPanel(ctx, floating);
}

} // namespace kvq
