/*
 * Builds and paints the panel's rows and buttons. Child labels in a layout carry the icons and
 * texts, while boxes, check marks and load bars are painted by the widget itself, partly in the
 * margins the layout leaves free. Setters store the new state and then restyle labels or ask for a
 * repaint; the paint events only read that state. Taps run the callback handed to setOnClick,
 * which leaves it to the owner to call the setters with the result.
 */
#include "modules/sequence/ui/left_panel_widgets.h"

#include "modules/sequence/ui/left_panel_model.h"
#include "theme/qt_theme.h"
#include "ui/icons.h"
#include "ui/ui_font.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace kvq {

namespace {

constexpr int iconSize = 16;

// Mouse events pass through the icon, so a press on it reaches the row beneath. The label has no
// parent until a layout takes it in, and then belongs to the layout's widget.
QLabel* iconLabel(const QString& name, const QColor& color)
{
    auto* label = new QLabel;
    label->setFixedSize(iconSize, iconSize);
    label->setPixmap(materialPixmap(name, color, iconSize));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

void paintBox(QPainter& painter, const QRectF& rect, const QColor& fill, const QColor& border,
    double borderWidth, double radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so the box moves in by half the border to keep all of it
    // inside rect: a border of 1 on a width of 100 gives a box from 0.5 to 99.5.
    const double half = borderWidth / 2;
    const QRectF box = rect.adjusted(half, half, -half, -half);
    // A pen of width 0 would still draw a hairline in Qt, so a box without a border needs NoPen.
    painter.setPen(borderWidth > 0 ? QPen(border, borderWidth) : QPen(Qt::NoPen));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, radius, radius);
    painter.restore();
}

// HexArgb keeps the alpha of the colour. The label's whole style sheet is replaced, so other rules
// set on it would be lost.
void setTextColor(QLabel* label, const QColor& color)
{
    // A style sheet set polishes the label again, even where it is the one the label has: the
    // panel refreshes its buttons on every change of the document.
    const QString sheet = QStringLiteral("color:%1;").arg(color.name(QColor::HexArgb));
    if (label->styleSheet() != sheet)
        label->setStyleSheet(sheet);
}

ElidedLabel* sectionLabel(const QString& text, const Tokens& t)
{
    // The label starts empty and gets its text only once the font has its letter spacing, so the
    // text is never fitted with the narrower font.
    ElidedLabel* label = makeElidedLabel(QString(), 11.5, 600);
    QFont font = label->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    label->setFont(font);
    label->setFullText(text);
    setTextColor(label, qcolor(t.textDim));
    return label;
}

// ---- EntryRow

EntryRow::EntryRow(const Tokens& t, const QString& icon, const QString& label, std::function<void()> action)
    : _t(t)
    , _iconName(icon)
    , _action(std::move(action))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 6, 6);
    row->setSpacing(8);
    _icon = iconLabel(icon, qcolor(t.accent));
    row->addWidget(_icon);
    _label = makeElidedLabel(label, 12.5);
    // The stretch gives the label the spare width and keeps the badge and the chevron at the right
    // edge.
    row->addWidget(_label, 1);
    _badgeLabel = makeLabel(QString(), 10.5, 600);
    _badgeLabel->setAlignment(Qt::AlignCenter);
    _badgeLabel->setMinimumWidth(20);
    _badgeLabel->hide();
    row->addWidget(_badgeLabel);
    auto* chevron = iconLabel(QStringLiteral("chevron_right"), qcolor(t.textMute));
    row->addWidget(chevron);
    setMinimumHeight(32);
    // Comes last, as it works on the icon, the label and the badge made above.
    restyle();
}

void EntryRow::setState(bool enabled, std::optional<int> badge)
{
    // The constructor has already styled the default state, enabled and without a badge, so a
    // first call with those values can stop here too.
    if (enabled == _enabled && badge == _badge)
        return;
    _enabled = enabled;
    _badge = badge;
    restyle();
}

QString EntryRow::badgeText() const
{
    return _badge ? QString::number(*_badge) : QString();
}

void EntryRow::restyle()
{
    const QColor mark = qcolor(_enabled ? _t.accent : _t.textMute);
    _icon->setPixmap(materialPixmap(_iconName, mark, iconSize));
    setTextColor(_label, qcolor(_enabled ? _t.textSub : _t.textMute));
    // A count of 0 is still a badge and reads "0"; only an empty optional hides it.
    _badgeLabel->setVisible(_badge.has_value());
    _badgeLabel->setText(badgeText());
    _badgeLabel->setStyleSheet(
        QStringLiteral("color:%1;background:%2;border-radius:8px;padding:1px 6px;")
            .arg(mark.name(QColor::HexArgb),
                withOpacity(_enabled ? _t.accent : _t.textMute, 0.14).name(QColor::HexArgb)));
    setToolTip(_enabled ? QString() : QStringLiteral("流程图只读：修改请切回条形 / 圆周视图"));
    // _action stays stored while the row is disabled, so enabling it again can hand the same
    // callback back.
    setOnClick(_enabled ? _action : nullptr);
    update();
}

void EntryRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintBox(p, rect(), qcolor(_t.surfaceAlt), qcolor(_t.border), 1, 8);
}

// ---- HeaderButton

HeaderButton::HeaderButton(const QString& icon, const QString& label, Argb background, Argb foreground)
    : _background(background)
    , _fade(new QGraphicsOpacityEffect(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 3, 8, 3);
    row->setSpacing(3);
    auto* mark = new QLabel;
    mark->setFixedSize(14, 14);
    mark->setPixmap(materialPixmap(icon, qcolor(foreground), 14));
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(mark);
    QLabel* text = makeLabel(label, 11.5, 600);
    setTextColor(text, qcolor(foreground));
    row->addWidget(text);
    setFixedHeight(24);
    // The effect fades the whole button, icon and text included, and the widget takes ownership of
    // it.
    setGraphicsEffect(_fade);
}

void HeaderButton::setAction(std::function<void()> action)
{
    // The action is tested before the next line moves it away. Until the first call the effect has
    // Qt's default opacity of 0.7, so a new button needs this call, even with an empty action, to
    // get one of its two looks.
    _fade->setOpacity(action ? 1 : 0.4);
    setOnClick(std::move(action));
}

void HeaderButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintBox(p, rect(), qcolor(_background), Qt::transparent, 0, 6);
}

// ---- ChoiceButton

ChoiceButton::ChoiceButton(
    const Tokens& t, const QString& label, Kind kind, double fontSize, std::function<void()> action)
    : _t(t)
    , _kind(kind)
    , _fontSize(fontSize)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    _label = makeElidedLabel(label, fontSize);
    _label->setAlignment(Qt::AlignCenter);
    row->addWidget(_label);
    setOnClick(std::move(action));
    restyle();
}

// Changes this button alone; clearing the one chosen before is up to the caller.
void ChoiceButton::setSelected(bool selected)
{
    if (selected == _selected)
        return;
    _selected = selected;
    restyle();
}

QString ChoiceButton::text() const
{
    return _label->fullText();
}

void ChoiceButton::restyle()
{
    // Only a segment changes its weight. Its full text is read first and set again after the font,
    // since a cut that fits one weight need not fit the other.
    if (_kind == Kind::segment) {
        const QString text = _label->fullText();
        _label->setFont(uiFont(_fontSize, _selected ? 600 : 400));
        _label->setFullText(text);
    }
    setTextColor(_label, qcolor(_selected ? _t.accent : _t.textSub));
    update();
}

void ChoiceButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The chosen look is the same for both kinds. A segment that is not chosen paints nothing, so
    // what lies behind it shows.
    if (_selected)
        paintBox(p, rect(), withOpacity(_t.accent, 0.16), qcolor(_t.accent), 1, 8);
    else if (_kind == Kind::panel)
        paintBox(p, rect(), qcolor(_t.surfaceAlt), qcolor(_t.border), 1, 8);
}

// ---- OptionRow

OptionRow::OptionRow(const Tokens& t, std::function<void()> action)
    : _t(t)
{
    auto* row = new QHBoxLayout(this);
    // The check box is painted in the left margin.
    row->setContentsMargins(28, 3, 4, 3);
    _label = makeElidedLabel(QString(), 12);
    setTextColor(_label, qcolor(t.textSub));
    row->addWidget(_label);
    setMinimumHeight(26);
    // A tap does not flip _on; the check mark changes only when setOption brings the new state.
    setOnClick(std::move(action));
}

void OptionRow::setOption(const DisplayOption& option)
{
    if (option.label != _label->fullText())
        _label->setFullText(option.label);
    if (option.on != _on) {
        _on = option.on;
        update();
    }
}

QString OptionRow::label() const
{
    return _label->fullText();
}

void OptionRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The box is centred in the height: a row 26 high puts it at y 5.5. It spans x 6 to 21, which
    // leaves 7 pixels before the label at 28.
    const QRectF box(6, (height() - 15) / 2.0, 15, 15);
    if (!_on) {
        paintBox(p, box, Qt::transparent, qcolor(_t.borderStrong), 1.2, 4);
        return;
    }
    paintBox(p, box, withOpacity(_t.accent, 0.22), qcolor(_t.accent), 1.2, 4);
    // paintBox restored the painter on its way out, so antialiasing has to be switched on again
    // for the tick.
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(qcolor(_t.accent), 1.8);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    const QPointF o = box.topLeft();
    // The points are offsets from the box's corner, so the tick moves with the box when the row's
    // height changes.
    p.drawPolyline(QPolygonF { o + QPointF(3.5, 7.8), o + QPointF(6.3, 10.5), o + QPointF(11.5, 4.6) });
}

// ---- LoadRow

LoadRow::LoadRow(const Tokens& t)
    : _t(t)
{
    auto* row = new QHBoxLayout(this);
    // The bar is painted in the bottom margin.
    row->setContentsMargins(2, 2, 2, 10);
    row->setSpacing(6);
    _label = makeElidedLabel(QString(), 11.5);
    setTextColor(_label, qcolor(t.textSub));
    row->addWidget(_label, 1);
    _value = makeLabel(QString(), 11.5, 600);
    setTextColor(_value, qcolor(t.accent));
    row->addWidget(_value);
}

void LoadRow::setLoad(const StationLoad& load)
{
    if (load.label != _label->fullText())
        _label->setFullText(load.label);
    _value->setText(load.value);
    if (load.fill != _fill) {
        _fill = load.fill;
        update();
    }
}

QString LoadRow::label() const
{
    return _label->fullText();
}

QString LoadRow::value() const
{
    return _value->text();
}

void LoadRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The track starts 7 pixels above the bottom and is 4 high, so it stays inside the bottom
    // margin of 10, with 3 pixels free above and below.
    const QRectF track(2, height() - 7, width() - 4, 4);
    paintBox(p, track, qcolor(_t.laneBg), Qt::transparent, 0, 2);
    // The fill must lie within 0 to 1, as stationLoads delivers it, because nothing here clips the
    // bar to the track. A widget 104 wide has a track of 100, and a fill of 0.25 covers 25 of it.
    if (_fill > 0)
        paintBox(p, QRectF(track.topLeft(), QSizeF(track.width() * _fill, track.height())), qcolor(_t.accent),
            Qt::transparent, 0, 2);
}

} // namespace kvq
