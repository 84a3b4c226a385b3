/*
 * Builds the small Qt widgets the pages share and the functions that create and style them. Both
 * label factories go through style(), which sets the font, plain text and, if given, a theme role.
 * ElidedLabel keeps its full text apart from the text QLabel shows: a new text or a resize cuts it
 * afresh, while the preferred width is measured from the full text.
 */
#include "ui/widgets.h"

#include "render/pool_threads.h"
#include "theme/qt_theme.h"
#include "ui/dialogs/app_dialog.h"
#include "ui/icons.h"
#include "ui/ui_font.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kvq {

ClickableFrame::ClickableFrame(QWidget* parent)
    : QFrame(parent)
{
    setAttribute(Qt::WA_StyledBackground);
}

// Passing an empty function makes the frame inert again and brings back the arrow cursor.
void ClickableFrame::setOnClick(std::function<void()> onClick)
{
    _onClick = std::move(onClick);
    setCursor(_onClick ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ClickableFrame::mousePressEvent(QMouseEvent* event)
{
    _pressed = event->button() == Qt::LeftButton;
    QFrame::mousePressEvent(event);
}

void ClickableFrame::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click
        = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared before the action runs, and nothing of the frame is touched after it, so the next
    // release needs a new press. A handled click skips the base handler, which would ignore the
    // event and let it travel on to the parent.
    _pressed = false;
    if (click && _onClick)
        _onClick();
    else
        QFrame::mouseReleaseEvent(event);
}

IconTile::IconTile(const QString& icon, Argb color, int size, int iconSize, double tint, QWidget* parent)
    : QWidget(parent)
    , _icon(icon)
    , _color(color)
    , _iconSize(iconSize)
    , _tint(tint)
{
    setFixedSize(size, size);
}

void IconTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 8, 8);
    // The tint weakens the box alone; the icon is painted over it in the unweakened colour.
    p.fillPath(box, withOpacity(_color, _tint));
    paintMaterialIcon(p, QRectF(rect()), _icon, qcolor(_color), _iconSize);
}

TallScrollBar::TallScrollBar()
    : QScrollBar(Qt::Vertical)
{
}

void TallScrollBar::paintEvent(QPaintEvent* event)
{
    onPoolThread([&] { QScrollBar::paintEvent(event); });
}

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent)
    : QLabel(parent)
{
    setFullText(text);
}

void ElidedLabel::setFullText(const QString& text)
{
    _text = text;
    setToolTip(QString());
    elide();
    // The size hint follows the full text, which the shown one may not reflect.
    updateGeometry();
}

// A width of 0 lets a layout squeeze the label below its text. QLabel's own minimum would follow
// the text shown at the moment and could keep the label from shrinking.
QSize ElidedLabel::minimumSizeHint() const
{
    return { 0, QLabel::minimumSizeHint().height() };
}

// Measured from the full text, so a label that is cut now still asks for the room to show
// everything.
QSize ElidedLabel::sizeHint() const
{
    return { fontMetrics().horizontalAdvance(_text) + 2, QLabel::sizeHint().height() };
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::elide()
{
    // Cuts from _text, not from the shown text, so the words come back when the label grows.
    setText(fontMetrics().elidedText(_text, Qt::ElideRight, std::max(0, width())));
}

namespace {

template <typename L> L* style(L* label, double pixelSize, int weight, const char* role)
{
    label->setFont(uiFont(pixelSize, weight));
    label->setTextFormat(Qt::PlainText);
    // Clicks go to the row or card that holds the label.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // An empty role leaves the theme role unset.
    if (*role)
        setRole(label, role);
    return label;
}

} // namespace

QLabel* makeLabel(const QString& text, double pixelSize, int weight, const char* role, QWidget* parent)
{
    return style(new QLabel(text, parent), pixelSize, weight, role);
}

QWidget* canvasEmptyHint(QWidget* parent, const QString& objectName, const QPixmap& icon, int iconGap,
    const QString& first, const QString& second)
{
    auto* hint = new QWidget(parent);
    hint->setObjectName(objectName);
    // The attribute covers the child labels too, so the picture needs none of its own.
    hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* column = new QVBoxLayout(hint);
    column->setAlignment(Qt::AlignCenter);
    column->setSpacing(0);
    auto* picture = new QLabel;
    picture->setPixmap(icon);
    picture->setAlignment(Qt::AlignCenter);
    column->addWidget(picture);
    column->addSpacing(iconGap);
    QLabel* line = makeLabel(first, 13, 400, "dim");
    line->setAlignment(Qt::AlignCenter);
    column->addWidget(line);
    column->addSpacing(6);
    line = makeLabel(second, 12, 400, "muted");
    line->setAlignment(Qt::AlignCenter);
    column->addWidget(line);
    return hint;
}

ElidedLabel* makeElidedLabel(
    const QString& text, double pixelSize, int weight, const char* role, QWidget* parent)
{
    // Created empty and filled after styling, so the text is measured and cut with its final font.
    auto* label = style(new ElidedLabel(QString(), parent), pixelSize, weight, role);
    label->setFullText(text);
    return label;
}

void setOpacity(QWidget* widget, double opacity)
{
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(opacity);
    // The widget takes ownership of the effect and deletes an earlier one, so repeated calls
    // replace the opacity and do not multiply it.
    widget->setGraphicsEffect(effect);
}

} // namespace kvq
