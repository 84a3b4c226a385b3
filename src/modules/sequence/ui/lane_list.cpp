#include "modules/sequence/ui/lane_list.h"

#include "modules/sequence/sequence_commands.h"
#include "modules/sequence/ui/left_panel_widgets.h"
#include "modules/sequence/ui/sequence_dialogs.h"
#include "state/app_controller.h"
#include "theme/qt_theme.h"
#include "ui/icons.h"
#include "ui/ui_font.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>

namespace kvq {

namespace {

// The badge with a row's position: on the action's colour, or muted for an empty lane.
class PositionBadge : public QWidget {
public:
    explicit PositionBadge(const Tokens& t)
        : _t(t)
    {
        setFixedSize(20, 20);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void set(int position, std::optional<Argb> color)
    {
        if (position == _position && color == _color)
            return;
        _position = position;
        _color = color;
        setAccessibleName(QString::number(position));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QColor fill = _color ? withOpacity(*_color, 0.9) : withOpacity(_t.textMute, 0.16);
        paintBox(p, rect(), fill, Qt::transparent, 0, 5);
        p.setFont(uiFont(10.5, 700));
        p.setPen(qcolor(_color ? _t.onBar : _t.textMute));
        p.drawText(rect(), Qt::AlignCenter, QString::number(_position));
    }

private:
    Tokens _t;
    int _position = 0;
    std::optional<Argb> _color;
};

QToolButton* rowButton(const QString& tip)
{
    auto* button = new QToolButton;
    button->setAutoRaise(true);
    button->setFixedSize(20, 20);
    button->setIconSize(QSize(15, 15));
    button->setToolTip(tip);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QLabel* smallRight(const Tokens& t)
{
    QLabel* label = makeLabel(QString(), 10.5);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setTextColor(label, qcolor(t.textMute));
    return label;
}

} // namespace

// ---- LineClampLabel

LineClampLabel::LineClampLabel()
{
    setTextFormat(Qt::PlainText);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void LineClampLabel::setContent(const QString& text, int maxLines)
{
    maxLines = std::max(1, maxLines);
    if (text == _text && maxLines == _maxLines)
        return;
    _text = text;
    _maxLines = maxLines;
    forgetMeasures();
    relayout();
}

void LineClampLabel::forgetMeasures()
{
    _linesWidth = -1;
    _lines.clear();
    _advanceWidth = -1;
}

void LineClampLabel::relayout()
{
    setText(linesAt(width()).join(QLatin1Char('\n')));
    updateGeometry();
}

QStringList LineClampLabel::linesAt(int width) const
{
    width = std::max(1, width);
    if (width == _linesWidth)
        return _lines;
    // The lines of `text`, the last one allowed taking the rest (at most `restMost` characters of
    // it, all when negative) cut to fit, and how many characters of what the last line was given
    // are past its cut (none where it reaches the end of that).
    struct Lines {
        QStringList lines;
        qsizetype past = 0;
    };
    const auto cut = [&](const QString& text, qsizetype restMost) {
        Lines out;
        QTextLayout layout(text, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            if (out.lines.size() == _maxLines - 1) {
                const QString rest = text.mid(line.textStart(), restMost);
                out.lines.append(fontMetrics().elidedText(rest, Qt::ElideRight, width));
                if (out.lines.last() != rest)
                    out.past = rest.size() - out.lines.last().size();
                break;
            }
            out.lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
        return out;
    };
    // A lane's title names every action of the lane: only as much of the text as the lines can
    // hold is laid out, with room to spare. Most characters are a few pixels wide: first a quarter
    // as many characters a line as it has pixels, kept where the last line is cut well before the
    // end of its part (past the cut, room for the neighbours whose shaping the cut's last glyphs
    // depend on). A line holds fewer characters than it has pixels: else as many, and the whole
    // text where the lines reach the end of that.
    constexpr qsizetype margin = 8;
    const qsizetype fewMost = qsizetype(width) / 4 + margin;
    QStringList lines;
    if (Lines few = cut(_text.left(_maxLines * fewMost), fewMost); few.past >= margin) {
        lines = std::move(few.lines);
    } else {
        const qsizetype lineMost = qsizetype(width) + margin;
        Lines some = cut(_text.left(_maxLines * lineMost), lineMost);
        lines = some.past == 0 && _text.size() > lineMost ? cut(_text, -1).lines : std::move(some.lines);
    }
    if (lines.isEmpty())
        lines.append(QString());
    _linesWidth = width;
    _lines = lines;
    return lines;
}

int LineClampLabel::heightForWidth(int width) const
{
    return static_cast<int>(linesAt(width).size()) * fontMetrics().lineSpacing();
}

QSize LineClampLabel::sizeHint() const
{
    // As wide as its widest line at its width: a lane's title can name hundreds of actions, and
    // measuring all of it on one line costs more than the lane list's layout. The title takes
    // the room its row leaves it, whatever it asks for.
    const QStringList lines = linesAt(width());
    if (_advanceWidth != _linesWidth) {
        _advance = 0;
        for (const QString& line : lines)
            _advance = std::max(_advance, fontMetrics().horizontalAdvance(line));
        _advanceWidth = _linesWidth;
    }
    return { _advance + 2, heightForWidth(width()) };
}

QSize LineClampLabel::minimumSizeHint() const
{
    return { 0, fontMetrics().lineSpacing() };
}

void LineClampLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    setText(linesAt(width()).join(QLatin1Char('\n')));
}

void LineClampLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // A bolder font may need more room: cut the lines again.
    if (event->type() == QEvent::FontChange) {
        forgetMeasures();
        relayout();
    }
}

// ---- SlotChip

SlotChip::SlotChip(const Tokens& t)
    : _t(t)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 1, 6, 1);
    _label = makeLabel(QString(), 10.5, 600);
    _label->setAlignment(Qt::AlignCenter);
    row->addWidget(_label);
    setFixedHeight(18);
}

void SlotChip::setLane(int lane, int slots)
{
    // Setting a tip sends the widget an event even where it is the one it has.
    const QString tip = QStringLiteral("泳道 L") + QString::number(lane + 1) + QStringLiteral(" 槽位数：")
        + QString::number(slots) + QStringLiteral("（点击调整，最多 5）");
    if (tip != toolTip())
        setToolTip(tip);
    if (slots == _slots)
        return;
    _slots = slots;
    _label->setText(QString::number(slots) + QStringLiteral(" 槽"));
    setTextColor(_label, qcolor(slots >= 2 ? _t.accent : _t.textMute));
    update();
}

QString SlotChip::text() const
{
    return _label->text();
}

void SlotChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (_slots >= 2)
        paintBox(p, rect(), withOpacity(_t.accent, 0.16), withOpacity(_t.accent, 0.55), 1, 9);
    else
        paintBox(p, rect(), Qt::transparent, qcolor(_t.border), 1, 9);
}

// ---- LaneRow

LaneRow::LaneRow(const Tokens& t, const LaneRowActions& actions)
    : _t(t)
    , _actions(actions)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(7, 6, 5, 6);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(1);
    _badge = new PositionBadge(t);
    grid->addWidget(_badge, 0, 0, 2, 1, Qt::AlignTop);
    _title = new LineClampLabel;
    grid->addWidget(_title, 0, 1);
    _subtitle = makeElidedLabel(QString(), 10.5);
    setTextColor(_subtitle, qcolor(t.textMute));
    grid->addWidget(_subtitle, 1, 1);
    _rightTop = smallRight(t);
    setTextColor(_rightTop, qcolor(t.textSub));
    grid->addWidget(_rightTop, 0, 2, Qt::AlignRight | Qt::AlignTop);
    _rightBottom = smallRight(t);
    grid->addWidget(_rightBottom, 1, 2, Qt::AlignRight | Qt::AlignTop);
    _chip = new SlotChip(t);
    _chip->setOnClick([this] {
        if (_actions.slotMenu)
            _actions.slotMenu(_m.lane, _chip->mapToGlobal(QPoint(0, 0)));
    });
    grid->addWidget(_chip, 0, 3, Qt::AlignRight | Qt::AlignTop);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    buttons->addStretch(1);
    _edit = rowButton(QStringLiteral("编辑动作"));
    connect(_edit, &QToolButton::clicked, this, [this] {
        if (!_m.readOnly && _actions.edit)
            _actions.edit(_m.actionId);
    });
    buttons->addWidget(_edit);
    _delete = rowButton(QStringLiteral("删除动作"));
    _delete->setIcon(materialIcon(QStringLiteral("delete"), qcolor(t.danger), 15));
    connect(_delete, &QToolButton::clicked, this, [this] {
        if (_m.canDelete && _actions.remove)
            _actions.remove(_m.actionId);
    });
    buttons->addWidget(_delete);
    grid->addLayout(buttons, 1, 3);
    grid->setColumnStretch(1, 1);
}

void LaneRow::setModel(const LaneRowModel& model)
{
    if (_shown && model == _m)
        return;
    const LaneRowModel before = std::exchange(_m, model);
    const bool first = !std::exchange(_shown, true);
    const bool empty = model.kind == LaneRowKind::empty;

    static_cast<PositionBadge*>(_badge)->set(
        model.position, empty ? std::nullopt : std::optional<Argb>(model.badgeColor));
    if (first || model.selected != before.selected || model.kind != before.kind) {
        _title->setFont(uiFont(12.5, model.selected ? 600 : 400));
        setTextColor(_title, qcolor(empty ? _t.textMute : model.selected ? _t.text : _t.textSub));
    }
    _title->setContent(model.title, model.titleLines);
    _subtitle->setVisible(!empty);
    if (model.subtitle != _subtitle->fullText())
        _subtitle->setFullText(model.subtitle);
    _rightTop->setVisible(!empty);
    _rightTop->setText(model.rightTop);
    _rightBottom->setVisible(!empty);
    _rightBottom->setText(model.rightBottom);
    _chip->setLane(model.lane, model.slots);

    _edit->setVisible(!empty);
    if (first || model.readOnly != before.readOnly || model.selected != before.selected) {
        const Argb pen = model.readOnly ? _t.textMute : model.selected ? _t.accent : _t.textMute;
        _edit->setIcon(materialIcon(QStringLiteral("edit"), withOpacity(pen, model.readOnly ? 0.4 : 1), 15));
        _edit->setCursor(model.readOnly ? Qt::ArrowCursor : Qt::PointingHandCursor);
    }
    _delete->setVisible(model.canDelete);
    // As a tip, a cursor set sends an event even where it is the one the row has.
    if (const Qt::CursorShape shape = empty ? Qt::ArrowCursor : Qt::PointingHandCursor;
        first || cursor().shape() != shape)
        setCursor(shape);
    update();
}

void LaneRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (_m.selected)
        paintBox(p, rect(), qcolor(_t.selectedBg), qcolor(_t.accent), 1.4, 8);
    else
        paintBox(p, rect(), qcolor(_t.surfaceAlt), qcolor(_t.border), 1, 8);
}

void LaneRow::mousePressEvent(QMouseEvent* event)
{
    _pressed = event->button() == Qt::LeftButton;
    QFrame::mousePressEvent(event);
}

void LaneRow::mouseReleaseEvent(QMouseEvent* event)
{
    const bool tap
        = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    _pressed = false;
    if (!tap || _m.kind == LaneRowKind::empty || !_actions.select) {
        QFrame::mouseReleaseEvent(event);
        return;
    }
    const Qt::KeyboardModifiers held = QGuiApplication::keyboardModifiers();
    _actions.select(_m.actionId, held & (Qt::ControlModifier | Qt::ShiftModifier));
}

void LaneRow::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The first press of the pair has selected already; the second one only opens the editor.
    _pressed = false;
    if (event->button() == Qt::LeftButton && _m.kind != LaneRowKind::empty && !_m.readOnly && _actions.edit)
        _actions.edit(_m.actionId);
}

// ---- LaneList

LaneList::LaneList(const Tokens& t, AppController& controller, QWidget* dialogContext)
    : _t(t)
{
    AppController* c = &controller;
    QPointer<QWidget> context = dialogContext;
    // Dialogs and menus open once the tap has been handled: the rows may be replaced while they
    // are open.
    const auto later = [this](std::function<void()> step) { QTimer::singleShot(0, this, std::move(step)); };
    _actions.select = [c](const QString& id, bool toggle) { c->sequence().select(id, toggle); };
    _actions.remove = [c](const QString& id) { c->sequence().deleteAction(id); };
    _actions.edit = [c, context, later](const QString& id) {
        later([c, context, id] {
            const Action* a = c->project().actionById(id);
            if (context && a)
                openActionEditor(context, *c, *a);
        });
    };
    _actions.slotMenu = [c, context, later](int lane, QPoint at) {
        later([c, context, lane, at] {
            if (context)
                showLaneSlotMenu(context, *c, at, lane);
        });
    };
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(5);
}

void LaneList::refresh(const Project& project, bool barView)
{
    Project shown = project;
    shown.viewState = { .mode = project.viewState.mode, .selectedIds = project.viewState.selectedIds };
    if (_shown && _shownBar == barView && _shown->sameSequenceDocument(shown))
        return;
    _shown = std::move(shown);
    _shownBar = barView;
    const QList<LaneRowModel> models = laneRowModels(project, barView);
    // Rows no lane needs are kept hidden for a document with more lanes: making a row and laying
    // it out costs more than filling it again.
    while (_rows.size() > models.size()) {
        LaneRow* row = _rows.takeLast();
        row->hide();
        _spareRows.append(row);
    }
    const qsizetype kept = _rows.size();
    while (_rows.size() < models.size()) {
        if (_spareRows.isEmpty()) {
            auto* row = new LaneRow(_t, _actions);
            row->setObjectName(QStringLiteral("laneRow"));
            _column->addWidget(row);
            _rows.append(row);
        } else {
            _rows.append(_spareRows.takeLast());
        }
    }
    for (int i = 0; i < models.size(); ++i)
        _rows[i]->setModel(models[i]);
    if (kept < _rows.size()) {
        // A row shown in a shown list lays all of the list's rows out again: the list's layout
        // waits until every row is shown, then lays them out once.
        _column->setEnabled(false);
        for (qsizetype i = kept; i < _rows.size(); ++i)
            _rows[i]->show();
        _column->setEnabled(true);
        _column->activate();
    }
}

} // namespace kvq
