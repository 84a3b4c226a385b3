/*
 * Turns finished pen strokes into shapes or library symbols, or keeps them as ink. A stroke goes
 * from commitInk through recognition to _startConversion, waits in _conversions while it morphs,
 * and is stored by _commit from onTick; playback feeds the same list through _playSteps and
 * _convert. Both routes share newId, which keeps ids apart among stored, morphing and queued
 * shapes. Ink that is to be replaced stays in the document meanwhile, and its id travels with the
 * conversion to the commit.
 */
#include "modules/architecture/ui/arch_ink.h"

#include "modules/architecture/architecture_commands.h"
#include "modules/architecture/domain/arch_symbol_recognizer.h"
#include "modules/architecture/library/symbol_library.h"
#include "modules/architecture/ui/arch_canvas.h"
#include "state/app_controller.h"

#include <QDateTime>
#include <QScopedValueRollback>
#include <algorithm>
#include <utility>

namespace kvq {

namespace {

constexpr double kInkWidth = 2.2;
constexpr double kSymbolLeastWidth = 24;
constexpr double kSymbolStrokeWidth = 1.8;

std::optional<ArchSymbolMatch> matchSymbol(const QList<QList<QPointF>>& strokes)
{
    return recognizeArchSymbol(strokes, SymbolCache::all());
}

bool isOpenPath(ArchShapeType type)
{
    return type == ArchShapeType::curve || type == ArchShapeType::polyline;
}

// Puts a set of ids into document order, since a QSet has no fixed order of its own. Ids missing
// from the order are dropped: {K2, K1, S9} with the order S1, K1, K2 gives K1, K2.
QStringList listOf(const QSet<QString>& ids, const QStringList& order)
{
    QStringList list;
    for (const QString& id : order)
        if (ids.contains(id) && !list.contains(id))
            list.append(id);
    return list;
}

} // namespace

ArchCanvasTiming& ArchCanvasTiming::current()
{
    static ArchCanvasTiming timing { [] { return std::make_unique<QtTicker>(); },
        [] { return QDateTime::currentMSecsSinceEpoch(); } };
    return timing;
}

ArchInk::ArchInk(AppController& controller, const ArchCanvasTiming& timing, std::function<void()> repaint)
    : _c(controller)
    , _timing(timing)
    , _repaint(std::move(repaint))
    , _ticker(timing.ticker())
    , _recognizeSeen(controller.architecture().archRecognizeRequest())
{
}

ArchInk::~ArchInk()
{
    finish();
}

const ArchDoc& ArchInk::_doc() const
{
    return *_c.project().arch;
}

QString ArchInk::newId(const QString& prefix) const
{
    QStringList taken = _doc().allIds();
    for (const ArchConversion& c : _conversions)
        taken.append(c.shape.id);
    // A queued target already has its id but is not in _conversions yet; without this a new shape
    // could get the same one.
    if (_queued)
        taken.append(_queued->shape.id);
    return archNewId(prefix, taken);
}

// ---- Making the pieces

ArchShape ArchInk::_shapeFrom(const ArchRecognition& recognition) const
{
    return _snapShapeToGrid(
        archShapeFromRecognition(recognition, _c.drawColor(), newId(QStringLiteral("S"))));
}

ArchShape ArchInk::_snapShapeToGrid(ArchShape shape) const
{
    const ArchDoc& d = _doc();
    if (!d.gridSnap || shape.type == ArchShapeType::line || shape.type == ArchShapeType::polyline
        || shape.type == ArchShapeType::curve)
        return shape;
    shape.rect.moveTopLeft(archSnapPoint(d, shape.rect.topLeft()));
    return shape;
}

// Fits the symbol around the drawn box, centred on it and with its natural proportions. Width
// leads; if the height then falls short, height leads instead. A natural size of 40 by 20 in a box
// of 100 by 80 first gives 100 by 50, which is too low, so it becomes 160 by 80. A box of 10 by 5
// is raised to the least width and gives 24 by 12.
ArchShape ArchInk::_symbolShapeFor(const LibSymbol& symbol, const QRectF& box) const
{
    const QRectF n = symbolNaturalBounds(symbol);
    double w = std::max(box.width(), kSymbolLeastWidth);
    double h = n.width() > 0 ? w * n.height() / n.width() : w;
    if (h < box.height()) {
        h = box.height();
        if (n.height() > 0)
            w = n.width() * h / n.height();
    }
    const Argb color = _c.drawColor();
    ArchShape shape;
    shape.id = newId(QStringLiteral("S"));
    shape.type = ArchShapeType::symbol;
    shape.rect = QRectF(box.center().x() - w / 2, box.center().y() - h / 2, w, h);
    // The fill keeps the pen's red, green and blue and takes 0x26 as its alpha, about 15 %:
    // 0xff336699 becomes 0x26336699.
    shape.fill = (color & 0x00ffffffu) | 0x26000000u;
    shape.stroke = color;
    shape.strokeWidth = kSymbolStrokeWidth;
    shape.layerId.clear();
    shape.symbolId = symbol.id;
    return shape;
}

QString ArchInk::_keepAsInk(const QList<QPointF>& points)
{
    ArchStroke stroke;
    stroke.id = newId(QStringLiteral("K"));
    stroke.pts = points;
    stroke.color = _c.drawColor();
    stroke.width = kInkWidth;
    stroke.layerId.clear();
    _c.architecture().addArchStroke(stroke);
    return stroke.id;
}

// ---- Pen-up

void ArchInk::commitInk(const QList<QPointF>& points)
{
    if (points.size() < fewestPoints || archPolylineLength(points) < shortestStroke)
        return;
    if (!_c.architecture().archAutoRecognize()) {
        _keepAsInk(points);
        _c.setStatus(
            QStringLiteral("墨迹已保留（%1 笔待识别）· 点顶部「识别」确认").arg(_doc().strokes.size()));
        return;
    }
    // A second stroke shortly after a conversion may turn the pair into a library symbol. The
    // stroke enters the document as ink first, so that undoing the symbol gives it back.
    if (_lastConvId && _now() - _lastConvAt <= symbolWindowMs) {
        // A shape that is still morphing is not in the document, so a stroke that comes before the
        // commit finds no partner here and is recognised by itself. The useful span is therefore
        // about 280 to 2500 ms after the first conversion began.
        if (const ArchShape* first = _doc().shapeById(_lastConvId)) {
            if (const std::optional<ArchSymbolMatch> m = matchSymbol({ _lastConvPts, points })) {
                const QRectF box = first->rect.normalized().united(archPtsBounds(points));
                const QString replaced = *std::exchange(_lastConvId, std::nullopt);
                const ArchShape symbol = _symbolShapeFor(m->symbol, box);
                // _keepAsInk runs while the arguments are built, so the stroke is already in the
                // document when _startConversion filters the ids against it.
                _startConversion(points, symbol, { replaced, _keepAsInk(points) });
                return;
            }
        }
    }
    if (const std::optional<ArchRecognition> r = recognizeArchStroke(points))
        _recognised(points, *r);
    else
        _unrecognised(points);
}

// Stores the ink, then tries it alone as a symbol, with the previous unrecognised stroke as a
// symbol, and with that stroke as a two-stroke shape. The first success ends the search; otherwise
// this stroke becomes the one that the next may join.
void ArchInk::_unrecognised(const QList<QPointF>& points)
{
    const qint64 now = _now();
    const QString k = _keepAsInk(points);
    if (const std::optional<ArchSymbolMatch> m = matchSymbol({ points })) {
        _commitSymbolConversion(points, m->symbol, { k });
        _inkPairId.reset();
        return;
    }
    // Whole seconds are compared, so the window closes at 11 s: 10999 ms divides to 10 and passes,
    // 11000 ms gives 11 and fails.
    if (_inkPairId && (now - _inkPairAt) / 1000 <= pairWindowSecs) {
        if (const ArchStroke* partner = _doc().strokeById(_inkPairId)) {
            const QList<QPointF> previous = partner->pts;
            const QString partnerId = *_inkPairId;
            if (const std::optional<ArchSymbolMatch> m = matchSymbol({ previous, points })) {
                _commitSymbolConversion(points, m->symbol, { partnerId, k });
                _inkPairId.reset();
                return;
            }
            const std::optional<ArchRecognition> q = recognizeArchStrokes({ previous, points });
            if (q && q->type != ArchShapeType::line) {
                _startConversion(points, _shapeFrom(*q), { partnerId, k });
                _inkPairId.reset();
                return;
            }
        }
    }
    _inkPairId = k;
    _inkPairAt = now;
}

void ArchInk::_recognised(const QList<QPointF>& points, const ArchRecognition& r)
{
    const qint64 now = _now();
    _inkPairId.reset();
    // A lid on a box (or a box under a lid) drawn within the window makes one cylinder.
    if (_shapePairId && _shapePairRec && (now - _shapePairAt) / 1000 <= pairWindowSecs
        && _doc().shapeById(_shapePairId)) {
        std::optional<ArchRecognition> cylinder = archCylinderFromRecognitions(*_shapePairRec, r);
        if (!cylinder)
            cylinder = archCylinderFromRecognitions(r, *_shapePairRec);
        if (cylinder) {
            // The pair is used up, so the cylinder is not offered as half of another. It can still
            // grow into a symbol, since _startConversion records it as the last conversion.
            const QString replaced = *std::exchange(_shapePairId, std::nullopt);
            _shapePairRec.reset();
            _startConversion(points, _shapeFrom(*cylinder), { replaced });
            return;
        }
    }
    const ArchShape shape = _shapeFrom(r);
    _startConversion(points, shape);
    _shapePairId = shape.id;
    _shapePairRec = r;
    _shapePairAt = now;
}

void ArchInk::_commitSymbolConversion(
    const QList<QPointF>& points, const LibSymbol& symbol, const QSet<QString>& removeIds)
{
    _startConversion(points, _symbolShapeFor(symbol, archPtsBounds(points)), removeIds);
}

// Queues the morph and remembers the stroke as the first half of a possible symbol. Just the
// newest stroke's points are kept, so a third stroke is matched with the second and not with both.
// The true marks a pen-up conversion for commitArchConversion; playback passes false.
void ArchInk::_startConversion(
    const QList<QPointF>& points, const ArchShape& shape, const QSet<QString>& removeIds)
{
    const qint64 now = _now();
    _lastConvId = shape.id;
    _lastConvPts = points;
    _lastConvAt = now;
    _conversions.append({ { points }, shape, double(now), true, listOf(removeIds, _doc().allIds()) });
    _syncTicker();
    _repaint();
}

// ---- Frames and commits

void ArchInk::onTick()
{
    _nowMs = double(_now());
    // One at a time, so that the ids of the others still count as taken while one is stored.
    const auto isDue = [this](const ArchConversion& c) { return _nowMs - c.startMs >= morphMs; };
    for (auto it = std::find_if(_conversions.begin(), _conversions.end(), isDue); it != _conversions.end();
         it = std::find_if(_conversions.begin(), _conversions.end(), isDue)) {
        ArchConversion conversion = std::move(*it);
        _conversions.erase(it);
        _commit(std::move(conversion));
    }
    if (_playing)
        _playSteps();
    if (_mounted)
        _repaint();
    _syncTicker();
}

void ArchInk::_commit(ArchConversion conversion)
{
    ArchShape shape = std::move(conversion.shape);
    // Its id may have been taken while it morphed (a library or block insert): it takes a fresh one.
    if (_doc().allIds().contains(shape.id)) {
        const QString fresh = newId(QStringLiteral("S"));
        // The pairing memory follows the new id, or the next stroke would look up its partner
        // under an id that belongs to another element.
        if (_lastConvId == shape.id)
            _lastConvId = fresh;
        if (_shapePairId == shape.id)
            _shapePairId = fresh;
        shape.id = fresh;
    }
    const QStringList removed = conversion.removeIds;
    const QScopedValueRollback<bool> committing(_committing, true);
    _c.architecture().commitArchConversion(
        shape, QSet<QString>(removed.begin(), removed.end()), conversion.flag);
}

// Acts only when the need has changed, so repeated calls do not restart a running ticker. Code
// that adds a conversion or changes _playing or _mounted has to see that this runs afterwards, or
// the frames would not follow.
void ArchInk::_syncTicker()
{
    const bool want = _mounted && (!_conversions.isEmpty() || _playing);
    if (want == _tickerRunning)
        return;
    _tickerRunning = want;
    if (want)
        _ticker->start(framePeriodMs, [this] { onTick(); });
    else
        _ticker->stop();
}

// The destructor calls this too, and a second call returns at once. _mounted is cleared first so
// that _syncTicker stops the ticker. With a disposed controller the pending shapes are dropped;
// otherwise they are stored without finishing their morph.
void ArchInk::finish()
{
    if (!_mounted)
        return;
    _mounted = false;
    _playing = false;
    _queued.reset();
    _held.reset();
    _syncTicker();
    if (_c.disposed())
        return;
    while (!_conversions.isEmpty())
        _commit(_conversions.takeFirst());
}

// ---- Batch playback

void ArchInk::onController()
{
    const int request = _c.architecture().archRecognizeRequest();
    if (request == _recognizeSeen)
        return;
    // Recorded before _startPlay, which copies it as the request being played. If a playback is
    // already running, the changed number ends it early and no new one starts.
    _recognizeSeen = request;
    _startPlay();
}

void ArchInk::_startPlay()
{
    if (_playing || !_mounted)
        return;
    _playing = true;
    _playRequest = _recognizeSeen;
    _playIds.clear();
    for (const ArchStroke& stroke : _doc().strokes)
        _playIds.append(stroke.id);
    _playNext = 0;
    _playLoopDone = false;
    _held.reset();
    _queued.reset();
    _playWakeAt = 0;
    _playSteps();
    _syncTicker();
}

// Runs the playback until its next 230 ms wait.
void ArchInk::_playSteps()
{
    // A stroke that starts no conversion leaves _playWakeAt alone, so the loop goes on to the next
    // one in the same tick. As a step is 230 ms and a morph 280 ms, neighbouring conversions can
    // overlap by about 50 ms.
    while (_playing && _now() >= _playWakeAt) {
        if (_queued) {
            _convert(*std::exchange(_queued, std::nullopt));
            continue;
        }
        if (_playLoopDone) {
            _playing = false;
            break;
        }
        if (!_mounted || _recognizeSeen != _playRequest || _playNext >= _playIds.size()) {
            // Ending takes two rounds: the flush may start a last conversion, and _playing stays
            // true until its wait is over.
            _playLoopDone = true;
            _flushPrev();
            continue;
        }
        _playStroke(_playIds[_playNext++]);
    }
}

void ArchInk::_playStroke(const QString& id)
{
    const ArchStroke* stroke = _doc().strokeById(id);
    if (!stroke)
        return; // erased meanwhile, or consumed by a pairing
    const QList<QPointF> pts = stroke->pts;
    if (const std::optional<ArchSymbolMatch> m = matchSymbol({ pts })) {
        // Flushing first keeps the drawing order and gives the older shape its id before the new
        // one is made. If that started a conversion, the one below is queued.
        _flushPrev();
        _convert({ _symbolShapeFor(m->symbol, archPtsBounds(pts)), pts, { id } });
        return;
    }
    const std::optional<ArchRecognition> r = recognizeArchStroke(pts);
    if (r && !isOpenPath(r->type)) {
        _flushPrev();
        _convert({ _shapeFrom(*r), pts, { id } });
        return;
    }
    // Curves, polylines and unrecognised ink wait one step for a partner.
    if (!_held) {
        _held = Held { id, pts, r };
        return;
    }
    const Held held = *_held;
    if (const std::optional<ArchSymbolMatch> m = matchSymbol({ held.pts, pts })) {
        _held.reset();
        _convert({ _symbolShapeFor(m->symbol, archPtsBounds(held.pts).united(archPtsBounds(pts))), pts,
            { held.id, id } });
        return;
    }
    const std::optional<ArchRecognition> q = recognizeArchStrokes({ held.pts, pts });
    if (!q || q->type == ArchShapeType::line) {
        // The older stroke becomes a curve or polyline of its own, or stays ink if nothing
        // recognised it, and the newer one now waits.
        _flushPrev();
        _held = Held { id, pts, r };
        return;
    }
    _held.reset();
    _convert({ _shapeFrom(*q), pts, { held.id, id } });
}

void ArchInk::_flushPrev()
{
    const std::optional<Held> held = std::exchange(_held, std::nullopt);
    if (held && held->recognition)
        _convert({ _shapeFrom(*held->recognition), held->pts, { held->id } });
}

// Starts a playback conversion, or keeps it for the end of the wait a conversion of this same
// step has begun.
void ArchInk::_convert(Target target)
{
    const qint64 now = _now();
    // One slot is enough: a stroke leads to at most two conversions, the flushed one and its own,
    // and _playSteps empties the slot before taking another stroke.
    if (now < _playWakeAt) {
        _queued = std::move(target);
        return;
    }
    _conversions.append(
        { { target.pts }, target.shape, double(now), false, listOf(target.removeIds, _doc().allIds()) });
    _playWakeAt = now + playStepMs;
    _syncTicker();
    _repaint();
}

} // namespace kvq
