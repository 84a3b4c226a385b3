/*
 * Draws the logo from fractions of its side length, so one routine serves any size: a gradient
 * square, an open ring with a dot in its gap, and a stepped line ending in a dot. AppLogo is a
 * fixed-size widget that hands its painter to paintLogo.
 */
#include "ui/app_logo.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace kvq {

LogoGeometry logoGeometry(double s)
{
    return { 0.27 * s, 0.293 * s };
}

void paintLogo(QPainter& p, double s)
{
    const auto g = logoGeometry(s);
    const double cx = s / 2;
    const double cy = s / 2;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);

    QPainterPath square;
    square.addRoundedRect(QRectF(0, 0, s, s), g.cornerRadius, g.cornerRadius);
    QLinearGradient fill(0, 0, 0, s);
    fill.setColorAt(0, QColor::fromRgba(0xFF18213D));
    fill.setColorAt(1, QColor::fromRgba(0xFF0C1226));
    p.fillPath(square, fill);
    QColor edge(Qt::white);
    edge.setAlphaF(0.14f);
    p.strokePath(square, QPen(edge, 0.018 * s));

    // An open ring with its gap at the top: from -56 degrees, 292 degrees clockwise on screen.
    const double r = g.ringRadius;
    const QRectF ringBox(cx - r, cy - r, 2 * r, 2 * r);
    p.setPen(QPen(QColor::fromRgba(0xFF4CC9F0), 0.062 * s, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. Starting
    // at 56 and sweeping -292 ends at -236, the same as 124, which leaves a 68-degree gap centred
    // on 90, the top.
    p.drawArc(ringBox, qRound(56 * 16.0), qRound(-292 * 16.0));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(cx, cy - r), 0.042 * s, 0.042 * s);

    // Screen y grows downwards, so the line starts low on the left and steps up to the right.
    const QPointF step[] = { { cx - 0.146 * s, cy + 0.088 * s }, { cx - 0.010 * s, cy + 0.088 * s },
        { cx - 0.010 * s, cy - 0.059 * s }, { cx + 0.166 * s, cy - 0.059 * s } };
    p.setPen(QPen(QColor::fromRgba(0xFFFFD166), 0.057 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(step, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(0xFF34D399));
    p.drawEllipse(step[3], 0.037 * s, 0.037 * s);
    p.restore();
}

AppLogo::AppLogo(int size, QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(size, size);
}

void AppLogo::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintLogo(painter, std::min(width(), height()));
}

} // namespace kvq
