#pragma once

// Synthetic pen ink for the recogniser and matcher tests and benchmarks.

#include <QList>
#include <QPointF>
#include <QRectF>
#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

namespace kvq::test {

// n samples evenly spaced along the polyline through the points, both ends included.
inline QList<QPointF> sample(const QList<QPointF>& outline, int n)
{
    QList<double> along { 0 };
    for (qsizetype i = 1; i < outline.size(); ++i)
        along.append(along.last()
            + std::hypot(outline[i].x() - outline[i - 1].x(), outline[i].y() - outline[i - 1].y()));
    QList<QPointF> out;
    if (outline.size() < 2 || n < 2)
        return outline;
    qsizetype j = 0;
    for (int k = 0; k < n; ++k) {
        const double target = along.last() * k / (n - 1);
        while (j + 2 < outline.size() && along[j + 1] < target)
            ++j;
        const double segment = along[j + 1] - along[j];
        const double t = segment > 0 ? std::clamp((target - along[j]) / segment, 0.0, 1.0) : 0;
        out.append(outline[j] + (outline[j + 1] - outline[j]) * t);
    }
    return out;
}

// A shaking hand: the ink wanders off its path by up to `amount` each way, in waves 15 to 40
// units long along the path, so that the wobble does not depend on how densely the pen samples.
// The same every run.
inline QList<QPointF> shaky(const QList<QPointF>& ink, double amount, unsigned seed = 7)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> wavelength(15, 40);
    std::uniform_real_distribution<double> phase(0, 2 * M_PI);
    const double lx = wavelength(random), ly = wavelength(random), px = phase(random), py = phase(random);
    QList<QPointF> out;
    out.reserve(ink.size());
    double along = 0;
    for (qsizetype i = 0; i < ink.size(); ++i) {
        if (i > 0)
            along += std::hypot(ink[i].x() - ink[i - 1].x(), ink[i].y() - ink[i - 1].y());
        out.append(ink[i]
            + QPointF(std::sin(2 * M_PI * along / lx + px), std::sin(2 * M_PI * along / ly + py)) * amount);
    }
    return out;
}

// A circular arc from a to b that bulges by `sagitta` to the left of a->b.
inline QList<QPointF> arcThrough(QPointF a, QPointF b, double sagitta, int n = 64)
{
    const QPointF chord = b - a;
    const double c = std::hypot(chord.x(), chord.y());
    const double radius = (c * c / 4 + sagitta * sagitta) / (2 * sagitta);
    const QPointF mid = (a + b) / 2;
    const QPointF normal(chord.y() / c, -chord.x() / c);
    const QPointF centre = mid - normal * (radius - sagitta);
    const double start = std::atan2(a.y() - centre.y(), a.x() - centre.x());
    double end = std::atan2(b.y() - centre.y(), b.x() - centre.x());
    if (end - start > M_PI)
        end -= 2 * M_PI;
    else if (start - end > M_PI)
        end += 2 * M_PI;
    QList<QPointF> out;
    for (int i = 0; i < n; ++i) {
        const double t = start + (end - start) * i / (n - 1);
        out.append(centre + QPointF(std::cos(t), std::sin(t)) * radius);
    }
    return out;
}

// A sine wave along x: `periods` waves over `length`.
inline QList<QPointF> wave(QPointF start, double length, double amplitude, double periods, int n = 200)
{
    QList<QPointF> out;
    for (int i = 0; i < n; ++i) {
        const double x = length * i / (n - 1);
        out.append(start + QPointF(x, amplitude * std::sin(2 * M_PI * periods * x / length)));
    }
    return out;
}

// The outline of a cylinder's body under its lid: sides and bottom, closed along the lid's middle.
inline QList<QPointF> cylinderBody(const QRectF& box, double depth)
{
    const double y = box.top() + depth / 2;
    return { { box.left(), y }, box.bottomLeft(), box.bottomRight(), { box.right(), y }, { box.left(), y } };
}

// The lid: an ellipse `depth` high across the box's top, drawn round from the angle `from`.
inline QList<QPointF> lidEllipse(const QRectF& box, double depth, double from, int n = 90)
{
    const QPointF c(box.center().x(), box.top() + depth / 2);
    QList<QPointF> out;
    for (int i = 0; i < n; ++i) {
        const double t = from + 2 * M_PI * i / (n - 1);
        out.append(c + QPointF(box.width() / 2 * std::cos(t), depth / 2 * std::sin(t)));
    }
    return out;
}

struct Drawing {
    const char* what;
    std::function<QList<QPointF>(const QList<QPointF>&)> draw;
};

// The same outline with few samples, with many, and with many from a shaking hand.
inline QList<Drawing> drawings()
{
    return {
        { "few samples", [](const QList<QPointF>& o) { return sample(o, 40); } },
        { "many samples", [](const QList<QPointF>& o) { return sample(o, 600); } },
        { "many shaky samples", [](const QList<QPointF>& o) { return shaky(sample(o, 600), 0.8); } },
    };
}

} // namespace kvq::test
