#include "modules/linkage/ui/linkage_rulers.h"

#include "modules/linkage/domain/linkage_doc.h"
#include "render/paint_kit.h"
#include "text/number_format.h"
#include "ui/canvas_rulers.h"

#include <QFontMetricsF>
#include <QPainter>

namespace kvq {

namespace {

constexpr double band = RulerPainter::band;

double usableMm(double mmPerUnit)
{
    return mmPerUnit > 0 ? mmPerUnit : 1;
}

} // namespace

LinkageRulerView LinkageRulerView::of(const LinkageDoc& doc, std::optional<QPointF> pointer)
{
    return { doc.panX, doc.panY, doc.zoom, doc.mmPerUnit, pointer };
}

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

void LinkageRulerPainter::paint(QPainter& p, QSizeF size) const
{
    const double w = size.width();
    const double h = size.height();
    const double z = _view.zoom;
    const double k = usableMm(_view.mmPerUnit);
    if (!(z > 0.001) || w < 4 || h < 4)
        return;
    // Ticks and labels: the shared rulers at the scale of millimetres per pixel.
    RulerPainter(_view.panX, _view.panY, z / k, _tokens, !_view.pointer).paint(p, size);
    if (!_view.pointer)
        return;

    const Tokens& t = _tokens;
    const QColor accent = colorAt(t.accent);
    const double px = _view.pointer->x() * z + _view.panX;
    const double py = _view.pointer->y() * z + _view.panY;
    p.save();
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    if (px >= band && px <= w) {
        strokePath(p, linePath({ px, 0 }, { px, band }), accent, 1.3);
        fillPolygon(p, QPolygonF({ QPointF(px - 3.5, band), QPointF(px + 3.5, band), QPointF(px, 18) }), accent);
        if (h > 2 * band)
            strokePath(p, linePath({ px, h - band }, { px, h }), accent, 1.3);
    }
    if (py >= band && py <= h) {
        strokePath(p, linePath({ 0, py }, { band, py }), accent, 1.3);
        if (w > 2 * band)
            strokePath(p, linePath({ w - band, py }, { w, py }), accent, 1.3);
    }

    const QString text = linkageRulerReadout(_view.pointer->x() * k, _view.pointer->y() * k);
    const QFont font = painterFont({ 11, 400 }, p.device());
    const QFontMetricsF metrics(font, p.device());
    const double tw = metrics.horizontalAdvance(text);
    const double th = metrics.height();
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
    _view = view;
    _tokens = tokens;
    update();
}

void LinkageRulers::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    LinkageRulerPainter(_view, _tokens).paint(p, size());
}

} // namespace kvq
