#pragma once

#include "theme/tokens.h"
#include "ui/canvas_rulers.h"

#include <QPointF>
#include <QSizeF>
#include <QWidget>
#include <optional>

class QPainter;

namespace kvq {

struct LinkageDoc;

// What the mechanism rulers show: the document's view and scale and the pointer.
struct LinkageRulerView {
    double panX = 0;
    double panY = 0;
    double zoom = 1;
    double mmPerUnit = 1; // 0 or less counts as 1
    std::optional<QPointF> pointer; // world units

    static LinkageRulerView of(const LinkageDoc& doc, std::optional<QPointF> pointer);
    bool operator==(const LinkageRulerView&) const = default;
};

// The major tick step of the mechanism rulers in millimetres.
double linkageRulerStep(double zoom, double mmPerUnit);
// The pointer read-out: "X 12.5   Y -3.0  mm".
QString linkageRulerReadout(double xMm, double yMm);

// Millimetre rulers along the canvas edges with the pointer's marks and read-out.
class LinkageRulerPainter {
public:
    LinkageRulerPainter(const LinkageRulerView& view, const Tokens& tokens);
    void paint(QPainter& painter, QSizeF size) const;
    // Whether a canvas of the size shows rulers at the view's zoom.
    bool shows(QSizeF size) const;
    // The ticks and labels, without the pointer.
    RulerPainter scale() const;
    // The pointer's marks and its read-out.
    void paintPointer(QPainter& painter, QSizeF size) const;

private:
    LinkageRulerView _view;
    Tokens _tokens;
};

// The rulers laid over the mechanism canvas; every pointer event passes through to the canvas.
class LinkageRulers : public QWidget {
public:
    explicit LinkageRulers(QWidget* parent = nullptr);
    // Repaints only when something changed.
    void setView(const LinkageRulerView& view, const Tokens& tokens);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LinkageRulerView _view;
    Tokens _tokens = Tokens::light;
    // With the unit mark (no pointer) and without: the pointer comes and goes without drawing the
    // bands again.
    KeptRulers _marked;
    KeptRulers _unmarked;
};

} // namespace kvq
