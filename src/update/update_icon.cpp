/*
 * Draws the update symbol from coordinates given as fractions of its size, so it scales to any
 * square, and wraps it in a fixed-size widget that repaints when its colour changes.
 */
#include "update/update_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace kvq {

void paintUpdateIcon(QPainter& painter, double s, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke scales too: at a size of 21 it is about 1.23 wide. The ring's radius plus half
    // the stroke comes to 0.4356 of the size, less than one half, so the ring is not clipped at
    // the edges.
    QPen pen(color, 0.0584 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(0.5 * s, 0.5 * s), 0.4064 * s, 0.4064 * s);
    painter.drawLine(QPointF(0.381 * s, 0.6839 * s), QPointF(0.625 * s, 0.6839 * s));
    painter.drawLine(QPointF(0.381 * s, 0.7739 * s), QPointF(0.625 * s, 0.7739 * s));

    const auto outline = [s](std::initializer_list<QPointF> points) {
        QPolygonF polygon;
        for (const QPointF& p : points)
            polygon << p * s;
        return polygon;
    };
    QPainterPath arrow;
    // The second polygon lies inside the first; with odd-even filling it becomes a hole, which
    // leaves the arrow as an outline.
    arrow.setFillRule(Qt::OddEvenFill);
    arrow.addPolygon(outline({ { 0.5, 0.202 }, { 0.7638, 0.4284 }, { 0.7439, 0.4789 }, { 0.6432, 0.4789 },
        { 0.6432, 0.5942 }, { 0.6146, 0.6234 }, { 0.3892, 0.6234 }, { 0.36, 0.5942 }, { 0.36, 0.4789 },
        { 0.2575, 0.4789 }, { 0.2377, 0.4283 } }));
    arrow.closeSubpath();
    arrow.addPolygon(outline({ { 0.5022, 0.2637 }, { 0.3322, 0.4205 }, { 0.3892, 0.4205 }, { 0.4184, 0.4497 },
        { 0.4184, 0.565 }, { 0.5848, 0.565 }, { 0.5848, 0.4497 }, { 0.6146, 0.4205 }, { 0.6706, 0.4205 } }));
    arrow.closeSubpath();
    // The outline's thickness comes from the two polygons, so a pen would make it thicker and
    // round its corners.
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(arrow);
    painter.restore();
}

UpdateIcon::UpdateIcon(int size, const QColor& color, QWidget* parent)
    : QWidget(parent)
    , _color(color)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
}

void UpdateIcon::setColor(const QColor& color)
{
    // An unchanged colour causes no repaint.
    if (color == _color)
        return;
    _color = color;
    update();
}

void UpdateIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintUpdateIcon(painter, std::min(width(), height()), _color);
}

} // namespace kvq
