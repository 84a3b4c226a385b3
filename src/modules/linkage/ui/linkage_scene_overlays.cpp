/*
 * Three small widgets lie over the mechanism canvas and let mouse events through: a glyph of the
 * world axes, a chip with the gravity setting, and the frame of the export region. Their setters
 * store what is to be shown and ask for a repaint when it differs from the stored state, so they
 * can be called on any refresh. The axes and the export frame are painted by static functions that
 * depend on their arguments alone and can draw on other devices too.
 */
#include "modules/linkage/ui/linkage_scene_overlays.h"

#include "modules/linkage/domain/linkage_doc.h"
#include "render/paint_kit.h"
#include "text/number_format.h"
#include "ui/icons.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace kvq {

namespace {

// QPainter places text by its baseline, so the ascent is added to the wanted top edge. The font
// and pen stay set on the painter afterwards; callers that go on using it wrap the call in save
// and restore.
void drawText(QPainter& p, const QString& text, QPointF topLeft, const QColor& color, TextStyle style)
{
    const QFont font = painterFont(style, p.device());
    p.setFont(font);
    p.setPen(color);
    p.drawText(QPointF(topLeft.x(), topLeft.y() + QFontMetricsF(font, p.device()).ascent()), text);
}

// An open arrowhead of two strokes at the tip of an axis pointing along dir.
void openArrow(QPainter& p, QPointF tip, QPointF dir, const QColor& color)
{
    // The perpendicular of dir, which must have length 1. For dir (1, 0) the strokes run from the
    // tip to 6 pixels behind it and 3 pixels to either side.
    const QPointF side(-dir.y(), dir.x());
    const QPointF back = tip - 6 * dir;
    strokePath(p, linePath(tip, back + 3 * side), color, 1.5, Qt::RoundCap);
    strokePath(p, linePath(tip, back - 3 * side), color, 1.5, Qt::RoundCap);
}

// Used both to measure the chip in setDoc and to draw it, so the text fits the size that was set.
constexpr TextStyle gravityStyle { 10.5, 600 };
constexpr double chipPadX = 9;
constexpr double chipPadY = 5;
constexpr double arrowSize = 16;

} // namespace

// ---- World axes

WorldAxesOverlay::WorldAxesOverlay(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("linkage-world-axes"));
    setAccessibleName(QStringLiteral("世界坐标系，单位 mm"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(boxSize);
}

void WorldAxesOverlay::setTokens(const Tokens& tokens)
{
    if (tokens == _tokens)
        return;
    _tokens = tokens;
    update();
}

void WorldAxesOverlay::paintAxes(QPainter& p, QSizeF size, const Tokens& t)
{
    const double w = size.width();
    const double h = size.height();
    const QColor axis = colorAt(t.accent, 0.85);
    // In the 62 × 56 box the origin is (10, 44), the X tip (58, 44) and the Y tip (10, 4).
    const QPointF origin(10, h - 12);
    const QPointF xTip(w - 4, h - 12);
    const QPointF yTip(10, 4);
    p.save();
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    strokePath(p, linePath(origin, xTip), axis, 1.5, Qt::RoundCap);
    strokePath(p, linePath(origin, yTip), axis, 1.5, Qt::RoundCap);
    openArrow(p, xTip, { 1, 0 }, axis);
    // Screen y grows downwards, so an arrow pointing up has a negative y.
    openArrow(p, yTip, { 0, -1 }, axis);
    drawText(p, QStringLiteral("X"), xTip + QPointF(-9, 3), colorAt(t.accent), { 9, 600 });
    drawText(p, QStringLiteral("Y"), yTip + QPointF(4, -2), colorAt(t.accent), { 9, 600 });
    drawText(p, QStringLiteral("mm"), origin + QPointF(3, 4), colorAt(t.textMute), { 8, 600 });
    p.restore();
}

void WorldAxesOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintAxes(p, size(), _tokens);
}

// ---- Gravity

GravityIndicator::GravityIndicator(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("gravity-indicator"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(0, 0);
}

QString GravityIndicator::directionLabel(double angle)
{
    // fmod keeps the sign of the angle, so -90 stays -90 here and becomes 270 below, which reads
    // as up.
    double m = std::fmod(angle, 360.0);
    if (m < 0)
        m += 360;
    const auto near = [m](double axis) { return std::abs(m - axis) < 1; };
    if (near(90))
        return QStringLiteral("向下");
    if (near(270))
        return QStringLiteral("向上");
    if (near(180))
        return QStringLiteral("向左");
    // Right lies at both ends of the range: 0.5 is near 0 and 359.5 is near 360.
    if (near(0) || near(360))
        return QStringLiteral("向右");
    return formatFixed(m, 0) + QStringLiteral("°");
}

QString GravityIndicator::chipText(double gravity, double angle)
{
    // The stored gravity is a thousand times the shown number: 9810 reads 9.81. The angle at the
    // end is not folded into one turn, unlike the one behind the direction label.
    return QStringLiteral("g ") + formatFixed(gravity / 1000, 2) + QStringLiteral(" m/s² · ")
        + directionLabel(angle) + QStringLiteral(" ") + formatFixed(angle, 0) + QStringLiteral("°");
}

void GravityIndicator::setDoc(const LinkageDoc& doc, const Tokens& tokens)
{
    const QString text = doc.gravityOn ? chipText(doc.gravity, doc.gravityAngle) : QString();
    // The angle is compared as well as the text, because the text rounds it: 90.2 and 90.4 read
    // the same but turn the arrow differently.
    if (text == _text && doc.gravityAngle == _angle && tokens == _tokens)
        return;
    _text = text;
    _angle = doc.gravityAngle;
    _tokens = tokens;
    if (_text.isEmpty()) {
        setFixedSize(0, 0);
    } else {
        const QFontMetricsF metrics(painterFont(gravityStyle, this));
        // For a text 100 wide and 14 high this gives 18 + 16 + 6 + 100 = 140 by 10 + 16 = 26.
        // Rounding up keeps the last fraction of a pixel from being cut off.
        setFixedSize(static_cast<int>(std::ceil(2 * chipPadX + arrowSize + 6 + metrics.horizontalAdvance(_text))),
            static_cast<int>(std::ceil(2 * chipPadY + std::max(arrowSize, metrics.height()))));
    }
    update();
}

void GravityIndicator::paintEvent(QPaintEvent*)
{
    if (_text.isEmpty())
        return;
    const Tokens& t = _tokens;
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // Half a pixel inwards, so the 1 pixel border lies wholly inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    fillPath(p, roundedRect(box, 9), colorAt(t.surface, 0.95));
    strokePath(p, roundedRect(box, 9), colorAt(t.borderStrong), 1);
    // The downward arrow turned by the angle from straight down, clockwise on the screen.
    const QRectF icon(chipPadX, (height() - arrowSize) / 2, arrowSize, arrowSize);
    p.save();
    // The origin moves to the icon's centre before the turn, so the arrow rotates in place.
    p.translate(icon.center());
    // 90 leaves the arrow pointing down, 180 turns it a quarter clockwise to the left, and 0 a
    // quarter back to the right.
    p.rotate(_angle - 90);
    paintMaterialIcon(p, QRectF(-arrowSize / 2, -arrowSize / 2, arrowSize, arrowSize),
        QStringLiteral("arrow_downward"), colorAt(t.accent), arrowSize);
    // Restored before the text, which must stay level.
    p.restore();
    const double textHeight = QFontMetricsF(painterFont(gravityStyle, this)).height();
    drawText(p, _text, { icon.right() + 6, (height() - textHeight) / 2 }, colorAt(t.textSub), gravityStyle);
}

// ---- Export frame

std::optional<QRectF> LinkageExportFrameView::screenRect() const
{
    if (!rect || rect->left() >= rect->right() || rect->top() >= rect->bottom())
        return std::nullopt;
    // World to screen: a left edge of 10 at zoom 2 and pan 5 lies at pixel 25.
    return QRectF(QPointF(rect->left() * zoom + panX, rect->top() * zoom + panY),
        QPointF(rect->right() * zoom + panX, rect->bottom() * zoom + panY));
}

LinkageExportFrame::LinkageExportFrame(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("linkage-export-frame"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void LinkageExportFrame::setFrame(
    const LinkageDoc& doc, std::optional<QRectF> stored, std::optional<QRectF> drawn, const Tokens& tokens)
{
    // A frame being dragged hides the stored region, and its presence also selects the label.
    const LinkageExportFrameView view { doc.panX, doc.panY, doc.zoom, drawn ? drawn : stored, drawn.has_value() };
    if (view == _view && tokens == _tokens)
        return;
    _view = view;
    _tokens = tokens;
    update();
}

void LinkageExportFrame::paintFrame(QPainter& p, const LinkageExportFrameView& view, const Tokens& t)
{
    const auto r = view.screenRect();
    if (!r)
        return;
    const QColor red = colorAt(frameColor);
    p.save();
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    p.fillRect(*r, colorAt(frameColor, 0.06));
    strokePath(p, [&] {
        QPainterPath path;
        path.addRect(*r);
        return path;
    }(), red, 1.8);
    // The handles are sized in screen pixels, so they stay 8 × 8 at any zoom.
    for (const QPointF corner : { r->topLeft(), r->topRight(), r->bottomLeft(), r->bottomRight() }) {
        const QRectF handle(corner - QPointF(4, 4), QSizeF(8, 8));
        p.fillRect(handle, colorAt(t.surface));
        QPainterPath path;
        path.addRect(handle);
        strokePath(p, path, red, 1.5);
    }
    const QString label = view.dragging ? QStringLiteral("松开确定导出区域") : QStringLiteral("导出区域（GIF / PNG）");
    constexpr TextStyle style { 10.5, 600 };
    const QFontMetricsF metrics(painterFont(style, p.device()), p.device());
    const double tw = metrics.horizontalAdvance(label);
    const double th = metrics.height();
    // The label sits above the frame but no higher than 26: with the top at 30 and a text 14 high,
    // 12 becomes 26 and the label moves into the frame.
    const QPointF at(r->left() + 4, std::max(r->top() - th - 4, 26.0));
    p.fillRect(QRectF(at.x() - 3, at.y() - 1, tw + 6, th + 2), colorAt(t.surface, 0.9));
    drawText(p, label, at, red, style);
    p.restore();
}

void LinkageExportFrame::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintFrame(p, _view, _tokens);
}

} // namespace kvq
