#pragma once

#include "text/json_io.h"

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <optional>

namespace kvq {

// The built-in electrical schematic symbols. Primitives and pins are in box units: 0 to 100 across
// and down the symbol's box, y downwards; a placed symbol is stretched into its shape's rectangle.

enum class SymPrimKind { line, polyline, circle, arc, rect, text };

// pts by kind: line and polyline x1, y1, x2, y2 ...; circle and arc the centre (with radius);
// rect left, top, width, height; text the anchor (with label).
struct SymPrim {
    SymPrimKind kind = SymPrimKind::line;
    QList<double> pts;
    double radius = 0;
    QString label;

    Json toJson() const;
    bool operator==(const SymPrim&) const = default;
};

struct SymPin {
    QString id;
    double x = 0;
    double y = 0;
    QString dir; // "t" on the top edge, "b" on the bottom edge

    Json toJson() const;
    bool operator==(const SymPin&) const = default;
};

struct LibSymbol {
    QString id;
    QString name;
    QString category;
    QStringList tags;
    QList<SymPrim> prims; // in drawing order
    QList<SymPin> pins;

    Json toJson() const;
    bool operator==(const LibSymbol&) const = default;
};

class SymbolCache {
public:
    // The fourteen symbols in library order, built on first use.
    static const QList<LibSymbol>& all();
    // nullptr for an id no symbol has.
    static const LibSymbol* byId(const QString& id);
};

// A box-unit point in the rectangle.
QPointF symPt(const QRectF& box, double x, double y);
// Nothing for text and for primitives with too few numbers. An arc draws nothing.
std::optional<QPainterPath> symPrimPath(const SymPrim& prim, const QRectF& box);
// Every drawn primitive, each its own contour; text stays out.
QPainterPath buildSymbolPath(const LibSymbol& symbol, const QRectF& box);
// The primitives' extent in box units, at least 20 each way and grown by 2; the whole box when
// nothing is drawn.
QRectF symbolNaturalBounds(const LibSymbol& symbol);

} // namespace kvq
