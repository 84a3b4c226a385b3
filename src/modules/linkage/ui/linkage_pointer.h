#pragma once

#include "modules/linkage/domain/linkage_doc.h"
#include "modules/linkage/domain/linkage_transmission.h"
#include "modules/linkage/linkage_draft.h"
#include "modules/linkage/ui/linkage_hit_test.h"
#include "ui/canvas_pointer.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>
#include <Qt>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace kvq {

class AppController;
class LinkageCommands;

using LinkPointerKind = CanvasPointerKind;
using LinkPointerEvent = CanvasPointerEvent;

enum class LinkCursor { arrow, crosshair, grabbing, grab, move };

// The dialogs the canvas opens. Each calls its continuation only when the user confirms; the
// continuation captures ids and the controller, never the canvas, so it stays valid when the
// canvas is gone by the time the dialog closes.
struct LinkageCanvasDialogs {
    std::function<void(const LinkBar&, std::function<void(double length, bool locked)>)> barLength;
    std::function<void(const LinkDimension&, std::function<void(const LinkDimension&)>)> dimension;
    std::function<void(const QString& title, double initial, const QString& suffix, const QString& hint,
        std::function<void(double)>)>
        number;
    std::function<void(std::function<void(const LinkBevelPairSpec&)>)> bevelPair;
};

// The interaction state of the mechanism canvas: every tool's press, move and release, drafts,
// snaps, marquee, pan, pinch, double click, keys, wheel and the per-frame step. It changes the
// document only through the controller's mechanism commands; `repaint` asks the canvas to draw.
class LinkageViewState final : public CanvasPointerSink {
public:
    static constexpr double dragThreshold = 4; // px
    static constexpr qint64 doubleClickMs = 350;
    static constexpr double doubleClickDistance = 6; // px

    LinkageViewState(AppController& controller, std::function<void()> repaint);

    void setDialogs(LinkageCanvasDialogs dialogs) { _dialogs = std::move(dialogs); }

    void onDown(const LinkPointerEvent& e) override;
    void onMove(const LinkPointerEvent& e) override;
    void onUp(const LinkPointerEvent& e) override;
    void onCancel(int pointerId) override;
    void onHover(QPointF local) override;
    void onLeave() override;
    void onScroll(QPointF local, double dy) override;
    void onPinchStep(QPointF local, double factor) override;
    bool onKey(int key, bool autoRepeat) override;

    // The frame ticker: elapsed milliseconds since the ticker's first frame (0 on that frame).
    void tickerStarted() { _lastTickElapsed = 0.0; }
    void tickerStopped() { _lastTickElapsed.reset(); }
    void onTick(double elapsedMs);

    // What the canvas draws of the interaction.
    std::optional<LinkageDraft> draftPreview() const;
    std::optional<QRectF> marquee() const;
    std::optional<QRectF> exportFrameDraft() const;
    std::optional<QPointF> dimensionSnap() const;
    const std::optional<QPointF>& hoverWorld() const { return _hoverWorld; }
    LinkCursor cursor() const;
    QPointF toWorld(QPointF local) const;

    // Gesture state, for the canvas and for tests.
    bool panning() const { return _panning; }
    bool pinching() const { return _pinching; }
    bool gestureActive() const { return _primary.has_value(); }
    const LinkageSnap& snap() const { return _snap; }
    const LinkageGearDraft& gearDraft() const { return _gear; }

private:
    LinkageCommands& _lk() const;
    const LinkageDocPtr& _doc() const;
    void _repaint() const;
    void _beginPinch();
    void _beginPan(QPointF local);
    void _pressTool(const LinkPointerEvent& e, QPointF world);
    void _pressSelect(const LinkPointerEvent& e, QPointF world);
    void _pressGear(QPointF world);
    void _pickPointThen(QPointF world, void (LinkageCommands::*pick)(const QString&));
    void _moveDimension(QPointF world);
    void _moveRail(QPointF world);
    void _moveDrag(QPointF local, QPointF world);
    void _releaseGear(bool moved);
    void _releaseSlider(bool moved);
    void _releaseCam(bool moved);
    void _releaseExportFrame();
    void _commitDrag();
    void _click(QPointF local, QPointF world, qint64 timeMs, bool afterElementPress);
    void _selectRect(const QRectF& rect);
    void _editBarLength(const LinkBar& bar);
    void _editDimension(const LinkDimension& dimension);
    void _createFixedAngleConstraint(const QString& first, const QString& second);
    void _createBevelPair(QPointF position);
    void _cancelDrag();
    void _clearDrafts();
    // Ends a drag whose document was replaced by someone else (an undo, a delete key).
    bool _dropStaleGesture();
    void _noteDoc();
    QPointF _pointerAt(qsizetype index) const { return _pointers[index].second; }
    qsizetype _pointerIndex(int id) const;

    AppController& _c;
    std::function<void()> _repaintFn;
    LinkageCanvasDialogs _dialogs;

    // Pointers down, in the order they went down.
    QList<std::pair<int, QPointF>> _pointers;
    std::optional<int> _primary;
    QPointF _downScreen;
    QPointF _lastWorld;
    std::optional<QPointF> _hoverWorld;
    bool _panning = false;
    QPointF _panStartScreen;
    QPointF _panStartOffset;
    bool _pinching = false;
    double _pinchStartDistance = 1;
    double _pinchStartZoom = 1;
    QPointF _pinchFocus;
    QPointF _pinchStartPan;
    // Element drag.
    std::optional<QString> _dragPointId;
    QSet<QString> _dragIds;
    LinkageDocPtr _dragBefore;
    bool _dragMoved = false;
    // Dimension drag.
    std::optional<QString> _dimDragId;
    LinkageDocPtr _dimDragBefore;
    std::optional<QPointF> _dimDragStart;
    LinkDimPart _dimDragPart = LinkDimPart::line;
    // Rail drag.
    std::optional<QString> _railDragId;
    LinkageDocPtr _railDragBefore;
    std::optional<QPointF> _railDragStart;
    // Drafts.
    LinkageGearDraft _gear;
    std::optional<QPointF> _sliderDraftStart;
    std::optional<QPointF> _sliderDraftEnd;
    std::optional<QPointF> _exportFrameStart;
    std::optional<QPointF> _exportFrameEnd;
    std::optional<QPointF> _camDraftCenter;
    double _camDraftRx = 58;
    double _camDraftRy = 42;
    LinkageSnap _snap;
    // Marquee.
    bool _marqueeActive = false;
    std::optional<QPointF> _marqueeStart;
    std::optional<QPointF> _marqueeEnd;
    // Double click.
    std::optional<qint64> _lastClickMs;
    QPointF _lastClickScreen;
    // The document the running drag last produced; any other means it was replaced under it.
    LinkageDocPtr _gestureDoc;
    std::optional<double> _lastTickElapsed;
    // Expires with the state: a dialog's nested event loop may end the canvas under a handler.
    std::shared_ptr<int> _life = std::make_shared<int>(0);
};

} // namespace kvq
