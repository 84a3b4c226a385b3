/*
 * Draws the electrical document held by the controller's project and turns pointer gestures into
 * changes of its pan and zoom. The canvas keeps no view of its own: painting, rulers and gestures
 * read panX, panY and zoom from the document, and gestures write them back through the controller.
 * Events go to _gestures first, which reports drags, pinches and wheel turns to the sink methods
 * here. After a document or view change, refresh() brings the rulers, the recorded size and the
 * pending fit up to date.
 */
#include "modules/elec/ui/elec_canvas.h"

#include "modules/elec/elec_commands.h"
#include "modules/elec/render/elec_painter.h"
#include "state/app_controller.h"
#include "theme/qt_theme.h"
#include "ui/canvas_rulers.h"
#include "ui/icons.h"
#include "ui/ui_font.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace kvq {

ElecCanvas::ElecCanvas(AppController& controller, Tokens tokens, QWidget* parent)
    : QWidget(parent)
    , _controller(controller)
    , _tokens(tokens)
    , _gestures(*this, *this, CanvasGestures::DragButtons::any)
    , _rulers(new CanvasRulers(this))
{
    setObjectName(QStringLiteral("elecCanvas"));
    // Qt no longer clears the background before painting, so paintEvent has to cover the whole
    // widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setMinimumSize(40, 40);
}

bool ElecCanvas::event(QEvent* event)
{
    if (_gestures.handle(event))
        return true;
    return QWidget::event(event);
}

void ElecCanvas::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _rulers->setGeometry(rect());
    refresh();
}

void ElecCanvas::refresh()
{
    // The size is recorded before a fit can be scheduled, so the fit has the current viewport to
    // work from.
    _recordSize();
    _maybeScheduleFit();
    const ElecDoc& doc = *_controller.project().elec;
    _rulers->setView(doc.panX, doc.panY, doc.zoom, _tokens);
    update();
}

void ElecCanvas::_recordSize()
{
    _controller.elec().setElecViewportSize(QSizeF(size()));
}

void ElecCanvas::_maybeScheduleFit()
{
    const ElecOutputView view = _controller.elec().elecView();
    // A canvas 40 pixels wide or less, or a document without a result, leaves the flags untouched,
    // so a later refresh tries again. Only the last fitted view is remembered: switching to
    // another view and back fits again.
    if ((_autoFitDone && _autoFitView == view) || width() <= 40 || !_controller.project().elec->hasResult())
        return;
    // Marked when scheduled, not when fitted, so further refreshes before the timer fires do not
    // queue a second fit for the same view.
    _autoFitDone = true;
    _autoFitView = view;
    ++_fitsScheduled;
    // After this frame, and only while the canvas is still shown then.
    QTimer::singleShot(0, this, [this] {
        if (!isVisible())
            return;
        _controller.elec().elecFitFromViewport();
        // The fit notifies nobody; this canvas shows it at once.
        const ElecDoc& doc = *_controller.project().elec;
        _rulers->setView(doc.panX, doc.panY, doc.zoom, _tokens);
        update();
    });
}

void ElecCanvas::paintEvent(QPaintEvent*)
{
    const ElecDocPtr doc = _controller.project().elec;
    const ElecOutputView view = _controller.elec().elecView();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(rect());
    ElecPainter(doc, _tokens, view).paint(p, QSizeF(size()));

    const Tokens& t = _tokens;
    if (!doc->hasResult()) {
        const QString hint = QStringLiteral("电气架构推理：描述 / 机构执行器 → IO 表 · 电柜清单 · 拓扑");
        const QFont font = uiFont(12);
        const double textHeight = QFontMetricsF(font).height();
        // Icon (44), gap (8) and text are centred as one block. With height 400 and text height 18
        // the block is 70 high, top is 165 and the text starts at 165 + 52 = 217.
        const double top = height() / 2.0 - (44 + 8 + textHeight) / 2;
        paintMaterialIcon(p, QRectF(width() / 2.0 - 22, top, 44, 44), QStringLiteral("electric_bolt"), qcolor(t.textMute), 44);
        p.setFont(font);
        p.setPen(qcolor(t.textDim));
        p.drawText(QRectF(0, top + 52, width(), textHeight), Qt::AlignHCenter | Qt::AlignVCenter, hint);
    }

    const QString chip = elecOutputViewLabel(view) + QStringLiteral(" · ") + QString::number(doc->components.size())
        + QStringLiteral(" 元件 · ") + QString::number(doc->wires.size()) + QStringLiteral(" 导线");
    const QFont chipFont = uiFont(9.5);
    const QFontMetricsF fm(chipFont);
    const QRectF box(16, height() - 16 - (fm.height() + 12), fm.horizontalAdvance(chip) + 18, fm.height() + 12);
    QPainterPath path;
    // The half-pixel inset puts the one-pixel border on pixel centres, which keeps its straight
    // edges sharp under antialiasing.
    path.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    p.fillPath(path, withOpacity(t.surface, 0.9));
    p.setPen(QPen(qcolor(t.border), 1));
    p.drawPath(path);
    p.setFont(chipFont);
    p.setPen(qcolor(t.textDim));
    p.drawText(box, Qt::AlignCenter, chip);
}

void ElecCanvas::pointerDown(QPointF)
{
    setFocus(Qt::MouseFocusReason);
}

void ElecCanvas::dragUpdate(QPointF, QPointF delta, Qt::KeyboardModifiers)
{
    const ElecDoc& doc = *_controller.project().elec;
    // The delta is added to the pan as it stands now, so it has to be the movement since the
    // previous update, not since the drag began.
    _controller.elec().setElecViewTransform(doc.panX + delta.x(), doc.panY + delta.y());
}

void ElecCanvas::pinchStart(QPointF focal)
{
    const ElecDoc& doc = *_controller.project().elec;
    // Later updates are computed from this snapshot rather than from the previous update, so
    // rounding does not build up during a pinch.
    _pinchStartZoom = doc.zoom;
    _pinchStartPan = QPointF(doc.panX, doc.panY);
    _pinchStartFocal = focal;
}

void ElecCanvas::pinchUpdate(QPointF focal, double scale)
{
    // A zoom of 0 or not a number read from a file starts the pinch from 1.
    const double start = std::isfinite(_pinchStartZoom) && _pinchStartZoom > 0 ? _pinchStartZoom : 1;
    const double zoom = std::clamp(start * (std::isfinite(scale) ? scale : 1), ElecCommands::minZoom, ElecCommands::maxZoom);
    // The drawing point under the starting midpoint follows the midpoint.
    const QPointF world = (_pinchStartFocal - _pinchStartPan) / start;
    // With start zoom 2, pan (10, 10) and midpoint (110, 60), world is (50, 25). Scale 1.5 gives
    // zoom 3 if the limits allow it; a midpoint now at (120, 60) gives pan (-30, -15).
    _controller.elec().setElecViewTransform(focal.x() - world.x() * zoom, focal.y() - world.y() * zoom, zoom);
}

void ElecCanvas::wheel(QPointF pos, QPointF delta, Qt::KeyboardModifiers)
{
    // The exponential keeps the factor positive and makes opposite turns cancel: a delta of 42
    // gives about 0.905, and -42 gives about 1.105.
    _controller.elec().elecZoomAt(pos, std::exp(-delta.y() / 420.0));
}

} // namespace kvq
