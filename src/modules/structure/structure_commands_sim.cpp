/*
 * Samples one cycle of the stored mechanism into a list of frames and plays that list back by
 * elapsed time. Toggling prepares the frames when there are none, ticks from the caller move
 * `_simFrame` through them, and the read methods derive document, progress, trace position and
 * trail from that one index. The frames are a snapshot, so they keep showing the mechanism they
 * were sampled from until they are cleared or prepared again. Elapsed time and frame index must be
 * reset together, because the next tick computes the index from the time.
 */
#include "modules/structure/domain/structure_simulation.h"
#include "modules/structure/structure_commands.h"
#include "state/app_controller.h"
#include "text/number_format.h"

#include <algorithm>
#include <cmath>

namespace kvq {

namespace {

constexpr double simFps = 36;
constexpr int simIterations = 36;

const LinkPoint* pointIn(const LinkageDoc& doc, const std::optional<QString>& id)
{
    return id ? doc.pointById(*id) : nullptr;
}

} // namespace

void StructureCommands::_clearStructureSimulationFrames()
{
    _simFrames.clear();
    _simFrame = 0;
    _simElapsed = 0;
    _simRunning = false;
    _simTraceId.reset();
}

double StructureCommands::_structureCycleSeconds(const LinkageDoc& doc)
{
    return structureCycleSeconds(doc);
}

std::optional<QString> StructureCommands::structureEndEffectorId() const
{
    for (const LinkPoint& p : _doc()->draft->points)
        if (p.trace)
            return p.id;
    return std::nullopt;
}

// Picks the point to follow by falling back in steps: a point flagged as trace in `doc`, then the
// draft's traced point if `doc` holds the same id, then the first point that is not anchored, then
// simply the first. The result is empty only when `doc` has no points.
std::optional<QString> StructureCommands::_structureMechanismTraceId(const LinkageDoc& doc) const
{
    for (const LinkPoint& p : doc.points)
        if (p.trace)
            return p.id;
    if (const LinkPoint* end = pointIn(doc, structureEndEffectorId()))
        return end->id;
    for (const LinkPoint& p : doc.points)
        if (!p.anchor)
            return p.id;
    if (!doc.points.isEmpty())
        return doc.points.first().id;
    return std::nullopt;
}

void StructureCommands::prepareStructureSimulation()
{
    const LinkageDocPtr result = _doc()->mechanism;
    if (result->bars.isEmpty()) {
        _say(QStringLiteral("还没有推理成功的机构，无法运行一周期仿真"));
        return;
    }
    // The sampled copy starts at time zero with empty trails, so a clock or trail left in the
    // stored mechanism does not enter the frames.
    const LinkageDocPtr doc
        = result->withCurrentBarLengths()->copyWith({ .trails = LinkTrails {}, .timeMs = 0 });
    const std::optional<QString> traceId = _structureMechanismTraceId(*doc);
    if (!traceId) {
        _say(QStringLiteral("机构没有可跟踪的铰点"));
        return;
    }
    const double seconds = _structureCycleSeconds(*doc);
    _simFrames = sampleLinkage(doc, seconds, simFps, 0, simIterations);
    _simFrame = 0;
    _simElapsed = 0;
    _simCycleSeconds = seconds;
    _simTraceId = traceId;
    _simRunning = false;
    _say(QStringLiteral("已准备一周期仿真：") + formatFixed(seconds, 2) + QStringLiteral(" s，")
        + QString::number(_simFrames.size()) + QStringLiteral(" 帧"));
}

void StructureCommands::toggleStructureSimulation()
{
    if (_simRunning) {
        _simRunning = false;
        _say(QStringLiteral("一周期仿真已暂停"));
        return;
    }
    if (_simFrames.isEmpty()) {
        prepareStructureSimulation();
        if (_simFrames.isEmpty())
            return;
    }
    // Starting from the last frame replays the cycle; without the rewind the next ticks would only
    // finish it again.
    if (_simFrame >= _simFrames.size() - 1) {
        _simFrame = 0;
        _simElapsed = 0;
    }
    _simRunning = true;
    _say(QStringLiteral("一周期仿真运行中…"));
}

void StructureCommands::resetStructureSimulation()
{
    _simRunning = false;
    _simFrame = 0;
    _simElapsed = 0;
    if (!_simFrames.isEmpty())
        _say(QStringLiteral("一周期仿真已复位"));
}

void StructureCommands::advanceStructureSimulation(double frameMs)
{
    if (!_simRunning || _simFrames.isEmpty() || !std::isfinite(frameMs))
        return;
    _simElapsed += frameMs;
    const double duration = _simCycleSeconds * 1000;
    const int last = int(_simFrames.size()) - 1;
    if (_simElapsed >= duration) {
        _simFrame = last;
        _simElapsed = duration;
        _simRunning = false;
        _say(QStringLiteral("一周期仿真完成"));
        return;
    }
    // Time maps to the nearest frame: with a cycle of 2000 ms and `last` at 72, an elapsed 500 ms
    // gives frame 18.
    const int frame = std::clamp(int(std::lround(_simElapsed / duration * last)), 0, last);
    // Ticks that land on the frame already shown send no notification, so listeners hear only of
    // real changes.
    if (frame == _simFrame)
        return;
    _simFrame = frame;
    _controller.notify();
}

bool StructureCommands::structureSimAvailable() const
{
    return !_doc()->mechanism->bars.isEmpty();
}

double StructureCommands::structureSimProgress() const
{
    // A single frame has no span, and dividing by size minus one would divide by zero.
    if (_simFrames.size() < 2)
        return 0;
    return std::clamp(double(_simFrame) / double(_simFrames.size() - 1), 0.0, 1.0);
}

LinkageDocPtr StructureCommands::structureSimDoc() const
{
    if (_simFrame < 0 || _simFrame >= _simFrames.size())
        return nullptr;
    return _simFrames[_simFrame].doc;
}

std::optional<QPointF> StructureCommands::structureSimTracePos() const
{
    const LinkageDocPtr doc = structureSimDoc();
    const LinkPoint* p = doc ? pointIn(*doc, _simTraceId) : nullptr;
    if (!p)
        return std::nullopt;
    return QPointF(p->x, p->y);
}

QList<QPointF> StructureCommands::structureSimTrail() const
{
    QList<QPointF> trail;
    if (!_simTraceId)
        return trail;
    // With no frames `end` is at most -1, so the loop does not run.
    const int end = std::min(_simFrame, int(_simFrames.size()) - 1);
    for (int i = 0; i <= end; ++i)
        if (const LinkPoint* p = pointIn(*_simFrames[i].doc, _simTraceId))
            trail.append(QPointF(p->x, p->y));
    return trail;
}

} // namespace kvq
