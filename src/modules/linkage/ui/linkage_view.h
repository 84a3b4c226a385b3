#pragma once

#include "modules/linkage/ui/linkage_pointer.h"
#include "state/timing.h"

#include <QDateTime>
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

    QWidget* _hint = nullptr;
    QWidget* _badge = nullptr;
    QLabel* _badgeText = nullptr;
    QWidget* _banner = nullptr;
    ElidedLabel* _bannerText = nullptr;
    GravityIndicator* _gravity = nullptr;
    WorldAxesOverlay* _axes = nullptr;
    LinkageRulers* _rulers = nullptr;
    LinkageExportFrame* _exportFrame = nullptr;
};

} // namespace kvq
