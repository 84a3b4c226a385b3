// The simulation run, stepping and scene settings of LinkageCommands.

#include "modules/linkage/domain/linkage_drive.h"
#include "modules/linkage/domain/linkage_edit.h"
#include "modules/linkage/domain/linkage_violation.h"
#include "modules/linkage/linkage_command_kit.h"
#include "modules/linkage/linkage_commands.h"
#include "state/command_host.h"
#include "text/number_format.h"

#include <algorithm>
#include <cmath>

namespace kvq {

namespace {

constexpr int kStepIterations = 300;
constexpr int kRetryIterations = 600;
constexpr int kGravityIterations = 80;

// A slider standing at an end of its rail, or within a quarter unit of it.
bool sliderAtRailEnd(const LinkageDoc& doc)
{
    return std::any_of(doc.points.begin(), doc.points.end(), [](const LinkPoint& p) {
        if (p.kind != LinkPointKind::slider || !(p.slideLength > 0.01))
            return false;
        const double a = linkcmd::radians(p.slideAngle);
        const double along = std::abs((p.x - p.slideX) * std::cos(a) + (p.y - p.slideY) * std::sin(a));
        return along >= p.slideLength / 2 - 0.25;
    });
}

// Why a stepped document cannot be shown, or none. An error that is not a number counts as broken.
std::optional<QString> stepFailure(const LinkageDoc& doc)
{
    const LinkageViolation v = linkageConstraintViolation(doc);
    const bool atEnd = sliderAtRailEnd(doc);
    const bool lengthBroken = !(v.lengthError <= 0.5);
    if (lengthBroken && atEnd)
        return QStringLiteral("滑块已到达导轨 A/B 端点，继续运动会超出行程；请加长导轨或调整驱动");
    if (lengthBroken)
        return QStringLiteral("杆件长度 / 尺寸标注无法保持，机构几何尺寸发生矛盾");
    if (!(v.angleError <= 0.035))
        return QStringLiteral("刚性 / 固定角度 / 平行 / 角度尺寸约束无法保持，机构几何发生矛盾");
    if (atEnd && v.lengthError > 0.3)
        return QStringLiteral("滑块接近导轨 A/B 端点，继续运动会超出行程");
    return std::nullopt;
}

QString metresPerSecond2(double mmPerSecond2)
{
    return formatFixed(mmPerSecond2 / 1000, 2) + QStringLiteral(" m/s²");
}

} // namespace

LinkageDocPtr LinkageCommands::_withBarsRebased(const LinkageDocPtr& doc) const
{
    // A pose out of shape is no drawing of the mechanism: the bars keep their designed lengths,
    // which the step then restores or reports as a failure.
    if (doc->bars.isEmpty()
        || !(linkageConstraintViolation(*doc).lengthError <= linkcmd::kEditLengthTolerance))
        return doc;
    return doc->withCurrentBarLengths();
}

void LinkageCommands::stepLinkage(double dtMs)
{
    if (!std::isfinite(dtMs) || _host.disposed())
        return;
    LinkageDocPtr start = _doc();
    // The first step takes the drawn lengths as the bars' lengths; that stays, also when it fails.
    // It then starts from the pose the drives give at the start time, as the structure module's
    // playback and the motion analysis do, rather than leaping from a crank drawn elsewhere
    // straight to the first frame: on such a leap a parallelogram can land in its crossed branch.
    if (start->timeMs <= 0.001 && !start->bars.isEmpty()) {
        start = _withBarsRebased(start);
        _install(start);
        start = solveLinkageAtTime(start, kStepIterations, start->timeMs);
    }
    LinkageDocPtr next
        = advanceLinkage(start, dtMs, { .iterations = kStepIterations, .speedScale = _speedScale });
    std::optional<QString> failure = stepFailure(*next);
    if (failure) {
        const LinkageDocPtr retry
            = advanceLinkage(start, dtMs, { .iterations = kRetryIterations, .speedScale = _speedScale });
        if (!stepFailure(*retry)) {
            next = retry;
            failure.reset();
        }
    }
    if (!failure) {
        _failure.reset();
        _applyLinkageFrame(next);
        return;
    }
    _setRunningFlag(false);
    _failure = failure;
    _say(QStringLiteral("仿真失败：") + *failure);
}

void LinkageCommands::setLinkageRunning(bool run)
{
    if (run == linkageRunning())
        return;
    if (run) {
        const LinkageDocPtr rebased = _withBarsRebased(_doc());
        _install(rebased);
        if (_home.isEmpty())
            _captureLinkageHome(*rebased);
        _failure.reset();
    }
    _setRunningFlag(run);
    _say(run ? QStringLiteral("机构仿真运行中") : QStringLiteral("机构仿真已暂停"));
}

void LinkageCommands::toggleLinkageRunning()
{
    setLinkageRunning(!linkageRunning());
}

void LinkageCommands::resetLinkageSimulation()
{
    _setRunningFlag(false);
    _failure.reset();
    _install(resetLinkage(_doc(), _home));
    _say(QStringLiteral("机构已复位"));
}

void LinkageCommands::setLinkageSpeedScale(double value)
{
    if (std::isnan(value))
        return;
    const double next = std::clamp(value, 0.1, 5.0);
    if (std::abs(next - _speedScale) < 0.0001)
        return;
    _speedScale = next;
    _say(QStringLiteral("仿真速度：") + formatFixed(next, 2) + QStringLiteral("×"));
}

void LinkageCommands::clearLinkageTrails()
{
    _changeLinkage(_doc()->copyWith({ .trails = LinkTrails() }), QStringLiteral("清除运动轨迹"));
}

void LinkageCommands::clearLinkageFailure()
{
    if (!_failure)
        return;
    _failure.reset();
    _host.notify();
}

void LinkageCommands::_changeGravity(const LinkageDocPtr& doc, const QString& status)
{
    const bool on = doc->gravityOn;
    _changeLinkage(on ? linkcmd::solved(doc, kGravityIterations) : doc, status, on);
}

void LinkageCommands::setLinkageGravityEnabled(bool on)
{
    if (on == _doc()->gravityOn)
        return;
    _changeGravity(_doc()->copyWith({ .gravityOn = on }),
        on ? QStringLiteral("重力：开（") + metresPerSecond2(_doc()->gravity) + QStringLiteral("）")
           : QStringLiteral("重力：关"));
}

void LinkageCommands::setLinkageGravity(double metresPerSecond2Value)
{
    if (std::isnan(metresPerSecond2Value))
        return;
    const double stored = std::clamp(metresPerSecond2Value, 0.0, 50.0) * 1000;
    _changeGravity(
        _doc()->copyWith({ .gravity = stored }), QStringLiteral("重力加速度：") + metresPerSecond2(stored));
}

void LinkageCommands::setLinkageGravityAngle(double degrees)
{
    if (!std::isfinite(degrees))
        return;
    double angle = std::fmod(degrees, 360.0);
    if (angle < 0)
        angle += 360;
    if (angle >= 360) // a tiny negative remainder plus 360
        angle = 0;
    _changeGravity(_doc()->copyWith({ .gravityAngle = angle }),
        QStringLiteral("重力方向：") + formatFixed(angle, 0) + QStringLiteral("°"));
}

void LinkageCommands::_setSceneFlag(const LinkageDoc::Changes& changes, const QString& status)
{
    _changeLinkage(_doc()->copyWith(changes), status, false, false);
}

void LinkageCommands::setLinkageGridSnap(bool on)
{
    _setSceneFlag(
        { .gridSnap = on }, on ? QStringLiteral("机构网格吸附：开") : QStringLiteral("机构网格吸附：关"));
}

void LinkageCommands::setLinkageShowGrid(bool on)
{
    _setSceneFlag({ .showGrid = on }, on ? QStringLiteral("显示网格") : QStringLiteral("隐藏网格"));
}

void LinkageCommands::setLinkageShowDimensions(bool on)
{
    _setSceneFlag({ .showDimensions = on }, on ? QStringLiteral("显示尺寸") : QStringLiteral("隐藏尺寸"));
}

} // namespace kvq
