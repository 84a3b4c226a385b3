#include "modules/linkage/ui/linkage_view.h"

#include "modules/linkage/linkage_commands.h"
#include "modules/linkage/render/linkage_painter.h"
#include "modules/linkage/ui/linkage_rulers.h"
#include "modules/linkage/ui/linkage_scene_overlays.h"
#include "render/paint_kit.h"
#include "render/row_bands.h"
#include "state/app_controller.h"
#include "text/number_format.h"
#include "theme/qt_theme.h"
#include "ui/band_cover.h"
#include "ui/canvas_pointer.h"
#include "ui/controller_bridge.h"
#include "ui/icons.h"
#include "ui/ui_font.h"
#include "ui/widgets.h"

#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <cstring>

namespace kvq {

namespace {

// The ring of the running badge, turned with the simulation time.
class RunRing : public QWidget {
public:
    explicit RunRing(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(10, 10);
    }
    void setTurn(double degrees)
    {
        _turn = degrees;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(qcolor(tok().accent), 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(1, 1, 8, 8), static_cast<int>(-_turn * 16), 270 * 16);
    }

private:
    double _turn = 0;
};

Qt::CursorShape cursorShape(LinkCursor c)
{
    switch (c) {
    case LinkCursor::crosshair:
        return Qt::CrossCursor;
    case LinkCursor::grabbing:
        return Qt::ClosedHandCursor;
    case LinkCursor::grab:
        return Qt::OpenHandCursor;
    case LinkCursor::move:
        return Qt::SizeAllCursor;
    case LinkCursor::arrow:
        break;
    }
    return Qt::ArrowCursor;
}

// Records the canvas's size with the controller; a fit that this performs notifies once the
// layout pass is over, never inside it.
void recordViewport(QWidget& canvas, AppController& controller)
{
    controller.linkage().setLinkageViewport(QSizeF(canvas.width(), canvas.height()));
    QTimer::singleShot(0, &canvas, [&controller] { controller.linkage().afterLinkageLayout(); });
}

// The side of the cells, in device pixels, in which changes of the picture are found and drawn
// again.
constexpr int changeCell = 24;

// Device rows of one copy of the picture onto the window: fewer than Qt's raster engine hands to
// its thread pool.
constexpr int copyRows = 64;

// Copies the pixels of the region from one picture into another of the same size, row by row.
void copyPixels(QImage& to, const QImage& from, const QRegion& region)
{
    for (const QRect& r : region)
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::memcpy(to.scanLine(y) + size_t(r.left()) * 4, from.constScanLine(y) + size_t(r.left()) * 4,
                size_t(r.width()) * 4);
}

} // namespace

LinkageFrameTiming& LinkageFrameTiming::current()
{
    static LinkageFrameTiming timing { [] { return std::make_unique<QtTicker>(); },
        [] { return QDateTime::currentDateTimeUtc(); } };
    return timing;
}

LinkageView::LinkageView(AppController& controller, QWidget* parent)
    : QWidget(parent)
    , _controller(controller)
    , _state(controller, [this] { _refresh(); })
    , _ticker(LinkageFrameTiming::current().ticker())
{
    setObjectName(QStringLiteral("linkageCanvas"));
    setMouseTracking(true);
    setTabletTracking(true);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(1, 1);

    // Layers over the drawing, bottom first.
    _hint = canvasEmptyHint(this, QStringLiteral("linkageEmptyHint"),
        materialPixmap(QStringLiteral("precision_manufacturing_outlined"), qcolor(tok().textMute), 46), 8,
        QStringLiteral(
            "机构仿真：左侧「机构库」插入四杆 / 曲柄滑块 / 齿轮组，或直接在画布上点铰接点、拉杆件"),
        QStringLiteral("拖动任意杆件 / 铰链即可求解新位形；「设为原动件」后可播放、分析、导出 GIF"));

    _badge = new QFrame(this);
    _badge->setObjectName(QStringLiteral("linkageRunBadge"));
    _badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    _badge->setStyleSheet(
        QStringLiteral("#linkageRunBadge{background:%1;border:1px solid %2;border-radius:10px;}")
            .arg(cssColor(tok().surface, 0.95), cssColor(tok().borderStrong)));
    // Drawn whole (after a resize), its rounded, translucent fill and border make more row runs
    // than Qt's raster engine blends on the painting thread. The ring and text, made after the
    // cover, lie above it.
    coverWithBands(_badge, roundedBandRows);
    auto* badgeRow = new QHBoxLayout(_badge);
    badgeRow->setContentsMargins(10, 5, 10, 5);
    badgeRow->setSpacing(6);
    _badgeRing = new RunRing(_badge);
    badgeRow->addWidget(_badgeRing);
    _badgeText = makeLabel(QString(), 11.5, 600);
    _badgeText->setObjectName(QStringLiteral("linkageRunText"));
    badgeRow->addWidget(_badgeText);

    _banner = new QFrame(this);
    _banner->setObjectName(QStringLiteral("linkage-failure-banner"));
    _banner->setStyleSheet(
        QStringLiteral("#linkage-failure-banner{background:%1;border:1px solid %2;border-radius:10px;}")
            .arg(cssColor(tok().surface, 0.96), cssColor(tok().danger)));
    auto* bannerRow = new QHBoxLayout(_banner);
    bannerRow->setContentsMargins(10, 6, 6, 6);
    bannerRow->setSpacing(8);
    auto* errorIcon = new QLabel;
    errorIcon->setPixmap(materialPixmap(QStringLiteral("error_outline"), qcolor(tok().danger), 18));
    bannerRow->addWidget(errorIcon);
    _bannerText = makeElidedLabel(QString(), 11.5, 600);
    _bannerText->setObjectName(QStringLiteral("linkageFailureText"));
    _bannerText->setStyleSheet(QStringLiteral("color:%1;").arg(cssColor(tok().danger)));
    bannerRow->addWidget(_bannerText, 1);
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("linkageFailureClose"));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setIcon(materialIcon(QStringLiteral("close"), qcolor(tok().textDim), 16));
    AppController* c = &_controller;
    connect(close, &QToolButton::clicked, this, [c] { c->linkage().clearLinkageFailure(); });
    bannerRow->addWidget(close);

    _gravity = new GravityIndicator(this);
    _axes = new WorldAxesOverlay(this);
    _rulers = new LinkageRulers(this);
    _exportFrame = new LinkageExportFrame(this);

    auto* bridge = new ControllerBridge(controller, this);
    connect(bridge, &ControllerBridge::changed, this, [this] { _refresh(); });
    // A simulation already running keeps running in a new canvas.
    _refresh();
}

LinkageView::~LinkageView()
{
    if (_tickerActive)
        _ticker->stop();
}

// ---- Refresh

void LinkageView::_refresh()
{
    const LinkageCommands& lk = _controller.linkage();
    const LinkageDoc& doc = *_controller.project().linkage;
    const Tokens& t = tok();
    if (FrameInputs in = _frameInputs(); !_framed || !(*_framed == in)) {
        // Only where the picture changes: a drag or a frame of a run moves a few elements.
        if (!_asked || !(*_asked == in)) {
            std::optional<PaintTrace> trace;
            if (_framed && _fits(in) && _backdropInputs(*_framed) == _backdropInputs(in))
                trace = _trace(in);
            if (trace)
                update(logicalRegion(paintTraceChanges(_framedTrace, *trace, _frame.rect(), changeCell),
                    _frame.devicePixelRatio()));
            else
                update();
            _asked = std::move(in);
            _askedTrace = std::move(trace);
        }
    }
    _hint->setVisible(doc.isEmpty());
    _badge->setVisible(lk.linkageRunning());
    if (lk.linkageRunning()) {
        const QString text
            = QStringLiteral("仿真 ") + formatFixed(doc.timeMs / 1000, 3) + QStringLiteral(" s");
        if (_badgeText->text() != text)
            _badgeText->setText(text);
        static_cast<RunRing*>(_badgeRing)->setTurn(std::fmod(doc.timeMs * 0.36, 360.0));
        _badge->adjustSize();
    }
    const std::optional<QString>& failure = lk.linkageFailure();
    _banner->setVisible(failure.has_value());
    if (failure)
        _bannerText->setFullText(QStringLiteral("仿真失败：") + *failure);
    _gravity->setDoc(doc, t);
    _axes->setTokens(t);
    _rulers->setView(LinkageRulerView::of(doc, _state.hoverWorld()), t);
    _exportFrame->setFrame(doc, lk.linkageExportRegion(), _state.exportFrameDraft(), t);
    const Qt::CursorShape shape = cursorShape(_state.cursor());
    if (cursor().shape() != shape)
        setCursor(shape);
    _layoutOverlays();
    _syncTicker();
    // A fit asked for while the canvas is laid out (new, open, template) is done now, not at the
    // next resize, which would then throw away the view the user has made since.
    if (_fitScheduled && lk.linkageFitPending())
        recordViewport(*this, _controller);
}

void LinkageView::_layoutOverlays()
{
    const int w = width();
    const int h = height();
    _hint->setGeometry(0, 0, w, h);
    _badge->move(30, 28);
    _banner->setGeometry(30, 64, std::max(0, w - 30 - 160), _banner->sizeHint().height());
    _gravity->move(w - 30 - _gravity->width(), 30);
    _axes->move(30, h - 30 - _axes->height());
    _rulers->setGeometry(0, 0, w, h);
    _exportFrame->setGeometry(0, 0, w, h);
}

void LinkageView::_syncTicker()
{
    const bool running = _controller.linkage().linkageRunning();
    if (running && !_tickerActive) {
        _tickerActive = true;
        _tickerStart.reset();
        _state.tickerStarted();
        _ticker->start(framePeriodMs, [this] {
            const QDateTime now = LinkageFrameTiming::current().now();
            if (!_tickerStart)
                _tickerStart = now;
            _state.onTick(static_cast<double>(_tickerStart->msecsTo(now)));
        });
    } else if (!running && _tickerActive) {
        _tickerActive = false;
        _ticker->stop();
        _state.tickerStopped();
    }
}

// ---- Layout and painting

void LinkageView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    recordViewport(*this, _controller);
    if (!_fitScheduled && width() > 10 && height() > 10) {
        _fitScheduled = true;
        QTimer::singleShot(0, this, [this] {
            if (!_controller.project().linkage->isEmpty())
                _controller.linkage().linkageFit();
        });
    }
    _layoutOverlays();
}

void LinkageView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!std::exchange(_focusTaken, true))
        setFocus(Qt::OtherFocusReason);
}

LinkageView::FrameInputs LinkageView::_frameInputs() const
{
    const LinkageCommands& lk = _controller.linkage();
    LinkageOverlays overlays;
    overlays.dimensionSnap = _state.dimensionSnap();
    overlays.draft = _state.draftPreview();
    overlays.marquee = _state.marquee();
    overlays.pendingBarStart = lk.linkagePendingBarStart();
    // The pointer shows only in the rubber band of a pending bar: elsewhere a hover leaves the
    // picture as it is.
    if (overlays.pendingBarStart)
        overlays.hoverWorld = _state.hoverWorld();
    return { _controller.project().linkage, LinkIdSet(lk.linkageSelection()), std::move(overlays), tok(),
        size(), devicePixelRatioF() };
}

LinkageView::BackdropInputs LinkageView::_backdropInputs(const FrameInputs& in) const
{
    const LinkageDoc& d = *in.doc;
    return { d.zoom, d.panX, d.panY, d.showGrid, d.gridSize, in.overlays.marquee, in.tokens, in.size,
        in.pixelRatio };
}

bool LinkageView::_fits(const FrameInputs& in) const
{
    return !_frame.isNull() && _frame.size() == (QSizeF(in.size) * in.pixelRatio).toSize()
        && _frame.devicePixelRatio() == in.pixelRatio;
}

PaintTrace LinkageView::_trace(const FrameInputs& in) const
{
    TracingDevice device(_frame);
    {
        QPainter p(&device);
        LinkagePainter(in.doc, in.selection, in.tokens, in.overlays).paintContent(p);
    }
    return device.take();
}

bool LinkageView::_drawFrame(const FrameInputs& in, QRegion& changed)
{
    const QSize pixels = (QSizeF(in.size) * in.pixelRatio).toSize();
    bool remade = false;
    const auto image = [&](QImage& kept) {
        if (kept.size() != pixels || kept.devicePixelRatio() != in.pixelRatio) {
            kept = QImage(pixels, QImage::Format_RGB32);
            kept.setDevicePixelRatio(in.pixelRatio);
            remade = true;
        }
        return !kept.isNull();
    };
    const LinkagePainter painter(in.doc, in.selection, in.tokens, in.overlays);
    BackdropInputs backdrop = _backdropInputs(in);
    if (!_backdropped || !(*_backdropped == backdrop)) {
        if (!image(_backdrop))
            return false;
        QPainter p(&_backdrop);
        painter.paintBackground(p, QSizeF(in.size));
        _backdropped = std::move(backdrop);
        remade = true;
    }
    if (!image(_frame))
        return false;
    const bool askedFor = _asked && *_asked == in && _askedTrace;
    PaintTrace trace = askedFor ? std::move(*_askedTrace) : _trace(in);
    _asked.reset();
    _askedTrace.reset();
    const QRect all = _frame.rect();
    changed = remade || !_framed ? QRegion(all) : paintTraceChanges(_framedTrace, trace, all, changeCell);
    _framedTrace = std::move(trace);
    qint64 area = 0;
    for (const QRect& r : changed)
        area += qint64(r.width()) * r.height();
    // Most of the picture is drawn whole, the rest only where it changed.
    const bool whole = area * 2 > qint64(all.width()) * all.height();
    if (whole)
        changed = all;
    else if (changed.isEmpty())
        return true;
    if (whole) {
        _spareShown = QRegion();
        copyPixels(_frame, _backdrop, changed);
        QPainter p(&_frame);
        painter.paintContent(p);
        return true;
    }
    // Drawn unclipped on a picture beside, which then shows where the picture changed: what
    // reaches beyond the changes lands there harmlessly, and each piece comes out as in the whole
    // picture (within a clip region Qt's line rasterizer places a line's edges a level apart, and
    // blends the kept pictures of joints and labels span by span). What it showed of the last
    // frame and is not drawn again goes into the picture first; a run's frames change nearly the
    // same pixels, so little is copied.
    if (!image(_scratch))
        return false;
    copyPixels(_frame, _scratch, _spareShown - changed);
    copyPixels(_scratch, _backdrop, changed);
    {
        QPainter p(&_scratch);
        painter.paintContent(p, changed);
    }
    // A repaint shows device pixels of the spare picture one for one only at a pixel ratio of 1.
    if (in.pixelRatio == 1) {
        _spareShown = changed;
    } else {
        copyPixels(_frame, _scratch, changed);
        _spareShown = QRegion();
    }
    return true;
}

void LinkageView::paintEvent(QPaintEvent* event)
{
    FrameInputs in = _frameInputs();
    QRegion changed;
    if ((!_framed || !(*_framed == in)) && _drawFrame(in, changed)) {
        _framed = std::move(in);
        // What changed beyond this repaint is repainted next.
        const QRegion rest = logicalRegion(changed, _frame.devicePixelRatio()) - event->region();
        if (!rest.isEmpty())
            update(rest);
    }
    // Rectangle by rectangle and band by band: a copy within one rectangle is a plain copy of
    // rows, and Qt's raster engine hands one of many rows to its thread pool.
    QPainter p(this);
    const qreal ratio = _frame.devicePixelRatio();
    const int rows = std::max(1, int(copyRows / ratio));
    const auto show = [&](const QImage& picture, const QRect& r) {
        for (int y = r.top(); y <= r.bottom(); y += rows) {
            const QRect band(r.left(), y, r.width(), std::min(rows, r.bottom() + 1 - y));
            p.setClipRect(band);
            p.drawImage(band.topLeft(), picture,
                QRect((QPointF(band.topLeft()) * ratio).toPoint(), (QSizeF(band.size()) * ratio).toSize()));
        }
    };
    const QRegion spare = event->region() & _spareShown;
    for (const QRect& r : event->region() - spare)
        show(_frame, r);
    for (const QRect& r : spare)
        show(_scratch, r);
}

// ---- Input

bool LinkageView::event(QEvent* event)
{
    // The canvas's own keys win over the window's bindings of the same keys while it has focus.
    static const QList<int> canvasKeys { Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_Escape, Qt::Key_Space };
    return translateCanvasEvent(*this, event, _state, canvasKeys) || QWidget::event(event);
}

} // namespace kvq
