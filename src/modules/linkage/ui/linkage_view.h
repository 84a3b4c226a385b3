#pragma once

#include "modules/linkage/render/linkage_painter.h"
#include "modules/linkage/ui/linkage_pointer.h"
#include "render/paint_trace.h"
#include "state/timing.h"

#include <QDateTime>
#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;

namespace kvq {

class AppController;
class ElidedLabel;
class GravityIndicator;
class LinkageExportFrame;
class LinkageRulers;
class WorldAxesOverlay;

// Where the canvas's per-frame ticker and its clock come from; tests hand in manual ones.
struct LinkageFrameTiming {
    std::function<std::unique_ptr<Ticker>()> ticker;
    std::function<QDateTime()> now;

    static LinkageFrameTiming& current();
};

// The interactive mechanism canvas: draws the document with its overlays, turns Qt's mouse,
// tablet, touch, wheel, pinch and key events into the view state's steps and, while the
// simulation runs, steps it once per frame.
class LinkageView : public QWidget {
    Q_OBJECT
public:
    static constexpr int framePeriodMs = 16;

    explicit LinkageView(AppController& controller, QWidget* parent = nullptr);
    ~LinkageView() override;

    LinkageViewState& state() { return _state; }
    void setDialogs(LinkageCanvasDialogs dialogs) { _state.setDialogs(std::move(dialogs)); }
    bool tickerActive() const { return _tickerActive; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // What the canvas's picture shows.
    struct FrameInputs {
        LinkageDocPtr doc;
        LinkIdSet selection;
        LinkageOverlays overlays;
        Tokens tokens;
        QSize size;
        qreal pixelRatio = 1;
        bool operator==(const FrameInputs&) const = default;
    };
    // What the picture's background shows: the canvas fill, grid, origin cross and marquee.
    struct BackdropInputs {
        double zoom = 0;
        double panX = 0;
        double panY = 0;
        bool showGrid = false;
        double gridSize = 0;
        std::optional<QRectF> marquee;
        Tokens tokens;
        QSize size;
        qreal pixelRatio = 1;
        bool operator==(const BackdropInputs&) const = default;
    };
    FrameInputs _frameInputs() const;
    BackdropInputs _backdropInputs(const FrameInputs& in) const;
    // Brings the picture up to the inputs; `changed` is where its pixels may have changed (device
    // pixels). False when no image of the size could be made.
    bool _drawFrame(const FrameInputs& in, QRegion& changed);
    // Whether the picture has the inputs' size.
    bool _fits(const FrameInputs& in) const;
    // The content's drawing calls for the inputs, on a picture of their size.
    PaintTrace _trace(const FrameInputs& in) const;
    void _refresh();
    void _syncTicker();
    void _layoutOverlays();

    AppController& _controller;
    LinkageViewState _state;
    std::unique_ptr<Ticker> _ticker;
    bool _tickerActive = false;
    std::optional<QDateTime> _tickerStart;
    bool _fitScheduled = false;
    bool _focusTaken = false;
    // The picture as last drawn: repaints of an unchanged picture (a hover, the overlays) copy it.
    std::optional<FrameInputs> _framed;
    QImage _frame;
    PaintTrace _framedTrace;
    // The inputs a repaint was last asked for, with their content's drawing calls.
    std::optional<FrameInputs> _asked;
    std::optional<PaintTrace> _askedTrace;
    // The background as last drawn, beneath every picture of the same view.
    std::optional<BackdropInputs> _backdropped;
    QImage _backdrop;
    // Where the content is drawn where the picture changed. Until the next frame it shows the
    // picture's pixels within `_spareShown` (device pixels, at a pixel ratio of 1), which the
    // picture itself lacks.
    QImage _scratch;
    QRegion _spareShown;

    QWidget* _hint = nullptr;
    QWidget* _badge = nullptr;
    QLabel* _badgeText = nullptr;
    // The badge's turning ring (a RunRing).
    QWidget* _badgeRing = nullptr;
    QWidget* _banner = nullptr;
    ElidedLabel* _bannerText = nullptr;
    GravityIndicator* _gravity = nullptr;
    WorldAxesOverlay* _axes = nullptr;
    LinkageRulers* _rulers = nullptr;
    LinkageExportFrame* _exportFrame = nullptr;
};

} // namespace kvq
