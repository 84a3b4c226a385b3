/*
 * Draws millimetre rulers along the canvas edges, with marks and a read-out for the pointer. A
 * view value carries pan, zoom, scale and pointer from the document to the painter. The widget
 * stores the last view and tokens, and setView compares new ones with them to repaint nothing, the
 * bands or the whole. Its paintEvent draws the ticks through one of two kept rulers and then the
 * pointer on top, while LinkageRulerPainter::paint does both directly for any painter.
 */
#include "modules/linkage/ui/linkage_rulers.h"

#include "modules/linkage/domain/linkage_doc.h"
#include "render/paint_kit.h"
#include "text/number_format.h"
#include "ui/canvas_rulers.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>

namespace kvq {

namespace {

constexpr double band = RulerPainter::band;

double usableMm(double mmPerUnit)
{
    // The result is used as a divisor, so zero, a negative value or NaN, which fails the
    // comparison, becomes 1.
    return mmPerUnit > 0 ? mmPerUnit : 1;
}

} // namespace

LinkageRulerView LinkageRulerView::of(const LinkageDoc& doc, std::optional<QPointF> pointer)
{
    return { doc.panX, doc.panY, doc.zoom, doc.mmPerUnit, pointer };
}

// At zoom 2 with 0.5 mm per unit, a millimetre is 2 / 0.5 = 4 pixels long, and the step is chosen
// for that scale.
double linkageRulerStep(double zoom, double mmPerUnit)
{
    // A step of s mm is s / mmPerUnit world units, s / mmPerUnit × zoom pixels long.
    return rulerNiceStep(zoom / usableMm(mmPerUnit));
}

QString linkageRulerReadout(double xMm, double yMm)
{
    return QStringLiteral("X ") + formatFixed(xMm, 1) + QStringLiteral("   Y ") + formatFixed(yMm, 1)
        + QStringLiteral("  mm");
}

LinkageRulerPainter::LinkageRulerPainter(const LinkageRulerView& view, const Tokens& tokens)
    : _view(view)
    , _tokens(tokens)
{
}

bool LinkageRulerPainter::shows(QSizeF size) const
{
    return _view.zoom > 0.001 && size.width() >= 4 && size.height() >= 4;
}

RulerPainter LinkageRulerPainter::scale() const
{
    // The shared rulers at the scale of millimetres per pixel.
    return RulerPainter(
        _view.panX, _view.panY, _view.zoom / usableMm(_view.mmPerUnit), _tokens, !_view.pointer);
}

void LinkageRulerPainter::paint(QPainter& p, QSizeF size) const
{
    if (!shows(size))
        return;
    scale().paint(p, size);
    paintPointer(p, size);
}

void LinkageRulerPainter::paintPointer(QPainter& p, QSizeF size) const
{
    // Checked here too, because the widget calls this method without going through paint.
    if (!shows(size) || !_view.pointer)
        return;
    const double w = size.width();
    const double h = size.height();
    const double z = _view.zoom;
    const double k = usableMm(_view.mmPerUnit);
    const Tokens& t = _tokens;
    const QColor accent = colorAt(t.accent);
    // World to screen: at zoom 2 and pan 30, x = 10 lands on pixel 50.
    const double px = _view.pointer->x() * z + _view.panX;
    const double py = _view.pointer->y() * z + _view.panY;
    p.save();
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // A pointer over the left band or outside the canvas gets no mark on this axis, but its
    // read-out is still drawn.
    if (px >= band && px <= w) {
        strokePath(p, linePath({ px, 0 }, { px, band }), accent, 1.3);
        fillPolygon(
            p, QPolygonF({ QPointF(px - 3.5, band), QPointF(px + 3.5, band), QPointF(px, 18) }), accent);
        // On a canvas no taller than two bands the bottom mark would run into the top one.
        if (h > 2 * band)
            strokePath(p, linePath({ px, h - band }, { px, h }), accent, 1.3);
    }
    if (py >= band && py <= h) {
        strokePath(p, linePath({ 0, py }, { band, py }), accent, 1.3);
        if (w > 2 * band)
            strokePath(p, linePath({ w - band, py }, { w, py }), accent, 1.3);
    }

    // Zoom plays no part here: 25 units at 0.5 mm per unit read 12.5.
    const QString text = linkageRulerReadout(_view.pointer->x() * k, _view.pointer->y() * k);
    const QFont font = painterFont({ 11, 400 }, p.device());
    const QFontMetricsF metrics(font, p.device());
    const double tw = metrics.horizontalAdvance(text);
    const double th = metrics.height();
    // Ends 4 pixels short of the right band, with 6 pixels of padding beside the text; on a narrow
    // canvas the left edge stops at 26.
    const QRectF box(std::max(w - band - (tw + 12) - 4, 26.0), 2, tw + 12, th + 5);
    fillPath(p, roundedRect(box, 4), colorAt(t.surface, 0.96));
    strokePath(p, roundedRect(box, 4), colorAt(t.accent, 0.7), 0.8);
    p.setFont(font);
    p.setPen(accent);
    p.drawText(QPointF(box.left() + 6, 4 + metrics.ascent()), text);
    p.restore();
}

LinkageRulers::LinkageRulers(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setObjectName(QStringLiteral("linkageRulers"));
}

void LinkageRulers::setView(const LinkageRulerView& view, const Tokens& tokens)
{
    if (view == _view && tokens == _tokens)
        return;
    // The old view with the new pointer equals the new view just when pan, zoom and scale are
    // unchanged.
    LinkageRulerView moved = _view;
    moved.pointer = view.pointer;
    // The pointer's marks lie on the bands and its read-out at the top, reaching a little below
    // the band; the canvas inside stays as it is.
    const bool pointerOnly = moved == view && tokens == _tokens;
    // Stored after the comparison, which needs the old values.
    _view = view;
    _tokens = tokens;
    if (pointerOnly)
        update(RulerPainter::bands(size()) + QRect(0, 0, width(), int(2 * band)));
    else
        update();
}

void LinkageRulers::paintEvent(QPaintEvent* event)
{
    const LinkageRulerPainter rulers(_view, _tokens);
    if (!rulers.shows(size()))
        return;
    QPainter p(this);
    (_view.pointer ? _unmarked : _marked).paint(p, rulers.scale(), size(), event->region());
    // Drawn afresh over the kept bands, so a moving pointer leaves them valid.
    rulers.paintPointer(p, size());
}

} // namespace kvq
