/*
 * Builds and paints the small controls a panel is put together from: labels, wrapping rows,
 * tappable boxes, switch rows, framed cards and a slot with replaceable content. The tappable
 * controls keep their own copy of the theme tokens and the state last set from outside, and their
 * paintEvent draws from those members. A tap doesn't change their look by itself: it runs the
 * callback, and the caller brings the new state back through setOn, setActive or another setter.
 * The widths in sizeHint and the offsets in paintEvent are matched by hand, so they have to change
 * together.
 */
#include "modules/architecture/ui/arch_panel_parts.h"

#include "render/row_bands.h"
#include "theme/qt_theme.h"
#include "ui/flow_layout.h"
#include "ui/icons.h"
#include "ui/ui_font.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace kvq {

void archLater(QObject* guard, std::function<void()> fn)
{
    // The guard is the timer's context object, so Qt drops the call if it is destroyed first.
    // Whatever else fn captures must live as long as the guard does.
    QTimer::singleShot(0, guard, std::move(fn));
}

ElidedLabel* archSectionTitle(const Tokens& t, const QString& text)
{
    // The label starts empty and gets its text only after the letter spacing is in its font, so
    // the text is not set against the narrower font first.
    ElidedLabel* label = makeElidedLabel(QString(), 12, 600);
    QFont font = label->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    label->setFont(font);
    label->setFullText(text);
    setArchTextColor(label, t.text);
    return label;
}

void setArchTextColor(QLabel* label, Argb color)
{
    const QString style = QStringLiteral("color:%1;").arg(cssColor(color));
    // Setting a style sheet makes Qt polish the label again even when nothing differs, so an equal
    // one is skipped. The call replaces the label's whole sheet: other rules set on the label
    // itself would be lost.
    if (label->styleSheet() != style)
        label->setStyleSheet(style);
}

QWidget* archFlow(const QList<QWidget*>& items, int spacing)
{
    // The box is returned without a parent, so it belongs to the caller until it is put into a
    // layout.
    auto* box = new QWidget;
    auto* flow = new WrapLayout(box, spacing);
    for (QWidget* item : items)
        flow->addWidget(item);
    return box;
}

QLabel* archText(const QString& text, double size, Argb color, int weight, bool wrap)
{
    QLabel* label = makeLabel(text, size, weight);
    // By default QLabel guesses the format, and a text that looks like markup would be rendered as
    // rich text. PlainText shows the characters as they are.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    setArchTextColor(label, color);
    return label;
}

// ---- ArchTap

ArchTap::ArchTap(
    const Tokens& t, Kind kind, const QString& label, const QString& icon, std::function<void()> action)
    : _t(t)
    , _kind(kind)
    , _label(label)
    , _icon(icon)
    , _color(kind == Kind::mini ? t.accent : t.text)
    , _size(kind == Kind::swatch   ? 26
              : kind == Kind::icon ? 16
                                   : 0)
{
    setOnClick(std::move(action));
    setAccessibleName(label);
    if (kind == Kind::icon)
        setToolTip(label);
    setSizePolicy(kind == Kind::wide ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ArchTap::setActive(bool active)
{
    if (_active == active)
        return;
    _active = active;
    update();
}

void ArchTap::setColor(Argb color)
{
    if (_color == color)
        return;
    _color = color;
    update();
}

void ArchTap::setIcon(const QString& icon)
{
    if (_icon == icon)
        return;
    _icon = icon;
    update();
}

void ArchTap::setSize(int size)
{
    _size = size;
    // Swatches and icons take their sizeHint from _size, so the layout has to ask for it again.
    updateGeometry();
}

QFont ArchTap::_font() const
{
    switch (_kind) {
    case Kind::chip:
        return uiFont(11, _active ? 700 : 500);
    case Kind::tile:
        return uiFont(11, 500);
    default:
        return uiFont(11.5, 500);
    }
}

// The added numbers are the room around the text. A chip whose label is 40 px wide asks for 58 x
// 26, and an icon of 16 asks for 28 x 28.
QSize ArchTap::sizeHint() const
{
    const QFontMetrics metrics(_font());
    switch (_kind) {
    case Kind::chip:
        return { metrics.horizontalAdvance(_label) + 18, 26 };
    case Kind::mini:
        return { metrics.horizontalAdvance(_label) + 20, 28 };
    case Kind::tile:
        return { 82, 56 };
    case Kind::swatch:
        return { _size, _size };
    case Kind::icon:
        return { _size + 12, _size + 12 };
    case Kind::wide:
        break;
    }
    // For a wide button, 34 of the 40 px lie left of the label, where paintEvent puts the icon,
    // and 6 are left over on the right.
    return { metrics.horizontalAdvance(_label) + 40, 34 };
}

void ArchTap::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A 1 px line is centred on its path. Moving the path in by half a pixel keeps the whole line
    // inside the widget and on full pixels.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath rounded;
    rounded.addRoundedRect(box, 6, 6);
    p.setFont(_font());
    // The box's fill and outline, drawn in bands of rows: the raster engine hands the many row
    // runs of a box as tall as a button to its thread pool.
    const auto backdrop = [&](const QPainterPath& path, const QColor& fill, const QPen& outline) {
        // Drawing the outline may leave its pen in the painter, so the label's pen has to be set
        // after this call.
        inRowBands(
            p, rect(),
            [&] {
                p.fillPath(path, fill);
                if (outline.style() != Qt::NoPen) {
                    p.setPen(outline);
                    p.drawPath(path);
                }
            },
            roundedBandRows);
    };
    switch (_kind) {
    case Kind::chip:
        backdrop(rounded, _active ? withOpacity(_t.accent, 0.16) : qcolor(_t.chipBg),
            QPen(_active ? qcolor(_t.accent) : qcolor(_t.border), 1));
        p.setPen(_active ? qcolor(_t.accent) : qcolor(_t.textSub));
        p.drawText(box, Qt::AlignCenter, _label);
        return;
    case Kind::mini:
        backdrop(rounded, withOpacity(_color, 0.08), QPen(withOpacity(_color, 0.45), 1));
        p.setPen(qcolor(_color));
        p.drawText(box, Qt::AlignCenter, _label);
        return;
    case Kind::tile: {
        QPainterPath tile;
        tile.addRoundedRect(box, 8, 8);
        backdrop(tile, qcolor(_t.surfaceAlt), QPen(qcolor(_t.border), 1));
        paintMaterialIcon(p, QRectF(0, 7, width(), 24), _icon, qcolor(_t.accent), 22);
        p.setPen(qcolor(_t.textSub));
        p.drawText(QRectF(2, 33, width() - 4, 18), Qt::AlignCenter, _label);
        return;
    }
    case Kind::swatch: {
        const double ring = _active ? 2.5 : 1;
        // The circle moves in by half the ring so that the ring isn't clipped: at 26 px an active
        // swatch has a circle 23.5 px across, and its 2.5 px ring ends at the widget's edge.
        const QRectF circle = QRectF(rect()).adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2);
        p.setBrush(qcolor(_color));
        p.setPen(QPen(_active ? qcolor(_t.accent) : qcolor(_t.border), ring));
        p.drawEllipse(circle);
        return;
    }
    case Kind::icon:
        if (underMouse() && clickable())
            backdrop(rounded, withOpacity(_t.text, 0.06), Qt::NoPen);
        paintMaterialIcon(p, QRectF(rect()), _icon, qcolor(_color), _size);
        return;
    case Kind::wide:
        backdrop(rounded, withOpacity(_color, 0.08), Qt::NoPen);
        paintMaterialIcon(p, QRectF(10, 0, 20, height()), _icon, qcolor(_color), 17);
        p.setPen(qcolor(_color));
        p.drawText(box.adjusted(34, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, _label);
        return;
    }
}

// ---- ArchSwitchRow

ArchSwitchRow::ArchSwitchRow(
    const Tokens& t, const QString& icon, const QString& label, std::function<void(bool)> onChange)
    : _t(t)
    , _icon(icon)
    , _label(label)
{
    setAccessibleName(label);
    // The callback gets the wanted state while _on stays as it is. If the change is not taken
    // over, no setOn follows and the switch goes on showing the real state.
    setOnClick([this, onChange = std::move(onChange)] { onChange(!_on); });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ArchSwitchRow::setOn(bool on)
{
    if (_on == on)
        return;
    _on = on;
    update();
}

QSize ArchSwitchRow::sizeHint() const
{
    // The extra width pays for the margins, the track and the icon. A 100 px label without an icon
    // gives a row of 150, whose track starts at 112, which leaves the text 104 px from x = 2.
    return { QFontMetrics(uiFont(12)).horizontalAdvance(_label) + (_icon.isEmpty() ? 50 : 72), 32 };
}

void ArchSwitchRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    double x = 2;
    if (!_icon.isEmpty()) {
        paintMaterialIcon(p, QRectF(x, 0, 18, height()), _icon, qcolor(_t.textSub), 16);
        x += 24;
    }
    const QRectF track(width() - 38, height() / 2.0 - 10, 36, 20);
    p.setFont(uiFont(12));
    p.setPen(qcolor(_t.text));
    p.drawText(QRectF(x, 0, track.left() - x - 6, height()), Qt::AlignVCenter | Qt::AlignLeft,
        QFontMetrics(p.font()).elidedText(_label, Qt::ElideRight, int(track.left() - x - 6)));
    p.setPen(Qt::NoPen);
    p.setBrush(_on ? qcolor(_t.accent) : qcolor(_t.chipBg));
    p.drawRoundedRect(track, 10, 10);
    p.setBrush(_on ? qcolor(_t.onAccent) : qcolor(_t.textMute));
    const double knob = 14;
    // The knob keeps 3 px from the track's ends: in a 36 px track it starts at 3 when off and at
    // 19 when on.
    const double knobX = _on ? track.right() - 3 - knob : track.left() + 3;
    p.drawEllipse(QRectF(knobX, track.top() + 3, knob, knob));
}

// ---- ArchCard

ArchCard::ArchCard(const Tokens& t, int spacing)
    : _t(t)
    , _column(new QVBoxLayout(this))
{
    _column->setContentsMargins(10, 10, 10, 10);
    _column->setSpacing(spacing);
}

void ArchCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.fillPath(box, qcolor(_t.surfaceAlt));
    p.setPen(QPen(qcolor(_t.border), 1));
    p.drawPath(box);
}

// ---- ArchSlot

ArchSlot::ArchSlot()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
}

void ArchSlot::setContent(const QString& key, const std::function<QWidget*()>& build)
{
    // _built tells a slot that was never filled from one whose key is empty. Without it, a first
    // call with an empty key would match the initial _key and build nothing.
    if (_built && key == _key)
        return;
    _built = true;
    _key = key;
    if (_content) {
        // The old content only goes away later, so it is hidden and taken out of the layout now.
        // Otherwise it would share the column with the new content until then.
        _content->hide();
        layout()->removeWidget(_content);
        _content->deleteLater();
    }
    // build has to return a new widget on each call, since the former one may already be waiting
    // for its deletion. Adding it to the layout makes the slot its parent.
    _content = build();
    layout()->addWidget(_content);
}

} // namespace kvq
