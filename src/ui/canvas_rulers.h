#pragma once

#include "theme/tokens.h"

#include <QImage>
#include <QRegion>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <optional>

class QPainter;

namespace kvq {

// The major tick step in millimetres: the first of 1, 2, 5, 10, 20, 50 ... mm at least 56 pixels
// long at the zoom, at most 10^8 mm.
double rulerNiceStep(double zoom);
// A ruler value rounded to whole millimetres, without a unit.
QString formatRulerMm(double value);

// Draws millimetre rulers along the edges of a canvas whose world point 0 lies at (panX, panY)
// and whose zoom is in pixels per millimetre.
class RulerPainter {
public:
    static constexpr double band = 22;

    // unitMark: "mm" in the corner square.
    RulerPainter(double panX, double panY, double zoom, const Tokens& tokens, bool unitMark = true);
    void paint(QPainter& painter, QSizeF size) const;

    // The band rectangles of a canvas of the size.
    static QRegion bands(QSize size);

    bool operator==(const RulerPainter&) const = default;

private:
    double _panX;
    double _panY;
    double _zoom;
    Tokens _tokens;
    bool _unitMark;
};

// The rulers' picture kept as an image: a repaint copies the bands within each rectangle of the
// region, without drawing ticks and labels again or filling the canvas's inside.
class KeptRulers {
public:
    void paint(QPainter& painter, const RulerPainter& rulers, QSize size, const QRegion& region);

private:
    std::optional<RulerPainter> _rulers;
    QImage _image;
};

// The rulers laid over a canvas: values only, every pointer event passes through to the canvas.
class CanvasRulers : public QWidget {
public:
    explicit CanvasRulers(QWidget* parent = nullptr);

    // Repaints only when something changed.
    void setView(double panX, double panY, double zoom, const Tokens& tokens);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double _panX = 0;
    double _panY = 0;
    double _zoom = 1;
    Tokens _tokens = Tokens::light;
    KeptRulers _kept;
};

} // namespace kvq
