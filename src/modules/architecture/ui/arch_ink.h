#pragma once

#include "modules/architecture/domain/arch_recognizer.h"
#include "modules/architecture/render/arch_painter.h"
#include "state/timing.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace kvq {

class AppController;
struct LibSymbol;

// Where the architecture canvas's frame ticker and its wall clock come from; tests hand in manual
// ones.
struct ArchCanvasTiming {
    std::function<std::unique_ptr<Ticker>()> ticker;
    // Whole milliseconds since the epoch.
    std::function<qint64()> nowMs;

    static ArchCanvasTiming& current();
};

// The road from a finished pen stroke to a shape: recognition at pen-up (with the stroke before it
// for symbols, two-stroke shapes and cylinders), the 280 ms morph before a conversion is committed,
// and the batch playback of the ink strokes, one every 230 ms. It changes the document only
// through the controller's commands.
class ArchInk {
public:
    static constexpr int framePeriodMs = 16;
    static constexpr int morphMs = 280;
    static constexpr int playStepMs = 230;
    static constexpr qint64 symbolWindowMs = 2500;
    static constexpr qint64 pairWindowSecs = 10;
    static constexpr int fewestPoints = 5;
    static constexpr double shortestStroke = 24;

    ArchInk(AppController& controller, const ArchCanvasTiming& timing, std::function<void()> repaint);
    // Commits what is still morphing and stops a playback.
    ~ArchInk();
    ArchInk(const ArchInk&) = delete;
    ArchInk& operator=(const ArchInk&) = delete;

    // A pen stroke has ended: world points in drawing order.
    void commitInk(const QList<QPointF>& points);
    // The canvas's change listener: a raised recognition request starts a playback.
    void onController();
    void onTick();
    // The canvas goes away: every pending conversion is committed now and a playback stops.
    void finish();

    const QList<ArchConversion>& conversions() const { return _conversions; }
    double nowMs() const { return _nowMs; }
    bool playing() const { return _playing; }
    bool tickerRunning() const { return _tickerRunning; }
    // A conversion is being stored: the document changes under the canvas by its own hand.
    bool committing() const { return _committing; }
    // A new element id that neither the document nor a pending conversion holds.
    QString newId(const QString& prefix) const;

private:
    struct Held {
        QString id;
        QList<QPointF> pts;
        std::optional<ArchRecognition> recognition;
    };
    struct Target {
        ArchShape shape;
        QList<QPointF> pts;
        QSet<QString> removeIds;
    };

    const ArchDoc& _doc() const;
    qint64 _now() const { return _timing.nowMs(); }
    ArchShape _shapeFrom(const ArchRecognition& recognition) const;
    ArchShape _snapShapeToGrid(ArchShape shape) const;
    ArchShape _symbolShapeFor(const LibSymbol& symbol, const QRectF& box) const;
    QString _keepAsInk(const QList<QPointF>& points);
    void _startConversion(const QList<QPointF>& points, const ArchShape& shape, const QSet<QString>& removeIds = {});
    void _commitSymbolConversion(const QList<QPointF>& points, const LibSymbol& symbol, const QSet<QString>& removeIds);
    void _recognised(const QList<QPointF>& points, const ArchRecognition& r);
    void _unrecognised(const QList<QPointF>& points);
    void _commit(ArchConversion conversion);
    void _syncTicker();

    void _startPlay();
    void _playSteps();
    void _playStroke(const QString& id);
    void _flushPrev();
    void _convert(Target target);

    AppController& _c;
    ArchCanvasTiming _timing;
    std::function<void()> _repaint;
    std::unique_ptr<Ticker> _ticker;
    bool _tickerRunning = false;
    bool _mounted = true;
    bool _committing = false;

    QList<ArchConversion> _conversions;
    double _nowMs = 0;
    int _recognizeSeen = 0;
    // Symbol completion: the last conversion started at pen-up.
    std::optional<QString> _lastConvId;
    QList<QPointF> _lastConvPts;
    qint64 _lastConvAt = 0;
    // Two-stroke pairing of ink that nothing recognised.
    std::optional<QString> _inkPairId;
    qint64 _inkPairAt = 0;
    // Cylinder pairing of a shape recognised from one stroke.
    std::optional<QString> _shapePairId;
    std::optional<ArchRecognition> _shapePairRec;
    qint64 _shapePairAt = 0;

    // Batch playback: the ink ids in document order, the next one, the held stroke, and the
    // conversion waiting for the end of the current 230 ms step.
    bool _playing = false;
    int _playRequest = 0;
    QStringList _playIds;
    qsizetype _playNext = 0;
    bool _playLoopDone = false;
    std::optional<Held> _held;
    std::optional<Target> _queued;
    qint64 _playWakeAt = 0;
};

} // namespace kvq
