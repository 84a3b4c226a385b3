#include "modules/structure/structure_commands.h"

#include "state/app_controller.h"

namespace kvq {

const QList<StructureMechanismPreset>& structureMechanismPresets()
{
    static const QList<StructureMechanismPreset> presets = {
        { LinkageTemplate::fourBar, QStringLiteral("四杆机构") },
        { LinkageTemplate::doubleCrank, QStringLiteral("双曲柄") },
        { LinkageTemplate::sliderCrank, QStringLiteral("曲柄滑块") },
        { LinkageTemplate::camFollower, QStringLiteral("凸轮从动件") },
        { LinkageTemplate::cylinder, QStringLiteral("气缸 / 推杆") },
        { LinkageTemplate::damperAssist, QStringLiteral("四杆 + 阻尼器") },
        { LinkageTemplate::gearTrain, QStringLiteral("齿轮组") },
        { LinkageTemplate::frictionPair, QStringLiteral("摩擦轮") },
    };
    return presets;
}

StructureCommands::StructureCommands(AppController& controller)
    : _controller(controller)
    , _alive(std::make_shared<StructureCommands*>(this))
{
}

StructureCommands::~StructureCommands()
{
    *_alive = nullptr;
}

const StructureDoc& StructureCommands::structureDoc() const
{
    return *_controller.project().structure;
}

QStringList StructureCommands::structureDraftSelIds() const { return {}; }
QList<int> StructureCommands::structureTrajSelIndices() const { return {}; }

void StructureCommands::newStructureProject() { }
void StructureCommands::loadStructureDoc(StructureDocPtr, const QString&) { }
void StructureCommands::saveStructureAs(const QString&) { }
void StructureCommands::clearStructure() { }
void StructureCommands::undoStructureEdit() { }
void StructureCommands::redoStructureEdit() { }
void StructureCommands::_pushStructureUndo() { }
void StructureCommands::setStructureSketchTool(StructureSketchTool) { }
void StructureCommands::setStructureInputMode(StructureInputMode) { }
void StructureCommands::setStructureReasonMode(StructureReasonMode) { }

void StructureCommands::prepareStructureSimulation() { }
void StructureCommands::toggleStructureSimulation() { }
void StructureCommands::resetStructureSimulation() { }
void StructureCommands::advanceStructureSimulation(double) { }
void StructureCommands::_clearStructureSimulationFrames() { }
double StructureCommands::_structureCycleSeconds(const LinkageDoc&) { return 2; }
std::optional<QString> StructureCommands::_structureMechanismTraceId(const LinkageDoc&) const { return {}; }
bool StructureCommands::structureSimAvailable() const { return false; }
double StructureCommands::structureSimProgress() const { return 0; }
LinkageDocPtr StructureCommands::structureSimDoc() const { return {}; }
std::optional<QPointF> StructureCommands::structureSimTracePos() const { return {}; }
QList<QPointF> StructureCommands::structureSimTrail() const { return {}; }
std::optional<QString> StructureCommands::structureEndEffectorId() const { return {}; }

void StructureCommands::addStructureTrajectoryPoint(QPointF) { }
void StructureCommands::moveStructureTrajectoryPoint(int, QPointF, double) { }
void StructureCommands::deleteStructureTrajectoryPoint(int) { }
void StructureCommands::insertStructureTrajectoryPoint(int, QPointF) { }
void StructureCommands::attachStructureTrajectoryPoint(int, const QString&) { }
void StructureCommands::detachStructureTrajectoryPoint(int) { }
std::optional<StructureTrajectorySnap> StructureCommands::structureTrajectorySnap(QPointF, double) const { return {}; }
void StructureCommands::_applyStructureShape(const StructureTrajectoryShape&, const QString&, bool, bool) { }
void StructureCommands::moveStructureShapeHandle(StructureShapeHandle, QPointF, double, double) { }
void StructureCommands::setStructureShapeParams(const StructureShapeParams&) { }
void StructureCommands::nudgeStructureShapeCenter(QPointF) { }
void StructureCommands::nudgeStructureShapeSize(double) { }
void StructureCommands::detachStructureShape() { }
void StructureCommands::setStructureTrajectoryPreset(StructureTrajectoryPreset) { }
void StructureCommands::smoothStructureTrajectory() { }
void StructureCommands::clearStructureTrajectory() { }
void StructureCommands::generateStructureTrajectoryFromDraft() { }
void StructureCommands::useLinkageTrajectory(std::optional<QString>) { }
void StructureCommands::setStructureSnapGrid(bool) { }

void StructureCommands::structureDraftTap(QPointF, double) { }
bool StructureCommands::attachStructureDraftPointToTrajectory(const QString&, double, std::optional<QPointF>, bool, bool)
{
    return false;
}
void StructureCommands::moveStructureDraftPoint(const QString&, QPointF, double) { }
void StructureCommands::_commitStructureDraft(LinkageDocPtr, const QString&) { }
void StructureCommands::markStructureDraftTrace(const QString&) { }
void StructureCommands::setStructureDraftPointFixed(const QString&, bool) { }
LinkageDocPtr StructureCommands::_withEndEffectorTrace(const LinkageDocPtr& mechanism) { return mechanism; }
void StructureCommands::useStructureMechanismPreset(const StructureMechanismPreset&) { }
void StructureCommands::clearStructureDraft() { }
void StructureCommands::deleteStructureDraftSelection() { }
bool StructureCommands::snapStructureDraftSelectionToTrajectory() { return false; }
void StructureCommands::loadLinkageMechanismToStructure() { }
void StructureCommands::sendStructureDraftToLinkage() { }

void StructureCommands::runStructureFit(bool) { }
void StructureCommands::clearStructureFit() { }
void StructureCommands::setStructureFitTolerance(double) { }
void StructureCommands::setStructureFitMethod(StructureFitMethod) { }
void StructureCommands::toggleStructureFourier(bool, int) { }
void StructureCommands::_invalidateStructureFourier() { }
QList<QPointF> StructureCommands::structureReasoningTrajectory() { return structureDoc().trajectory; }
void StructureCommands::inferStructureLocal() { }
void StructureCommands::applyStructureProposal(const StructureAiProposal&) { }
std::optional<StructureBruteForceOutcome> StructureCommands::runStructureBruteForceSearch() { return {}; }
void StructureCommands::runStructureBruteForceSearchAsync(BruteForceDone done) { done(std::nullopt); }
std::optional<StructureRefineResult> StructureCommands::refineStructureLocal() { return {}; }
void StructureCommands::applyStructureRefineAi(
    const QString&, bool, const LinkageDocPtr&, const QString&, const QString&, const QString&)
{
}
void StructureCommands::applyStructureRefineResult(const StructureRefineResult&, const QString&, const QString&) { }
LinkageDocPtr StructureCommands::structureOutputMechanism() const { return structureDoc().mechanism; }
void StructureCommands::applyStructureToLinkage() { }
void StructureCommands::insertStructureIntoArchitecture() { }

void StructureCommands::structureZoomAt(QPointF, double) { }
void StructureCommands::setStructureView(double, double, std::optional<double>) { }
void StructureCommands::structureFitFromViewport() { }
QPointF StructureCommands::structureWorldCenter() const { return { 400, 300 }; }
std::optional<QString> StructureCommands::structureDraftPointNear(QPointF, double) const { return {}; }
std::optional<int> StructureCommands::structureTrajectoryPointNear(QPointF, double) const { return {}; }
std::optional<StructureShapeHandle> StructureCommands::structureShapeHandleNear(QPointF, double, double) const
{
    return {};
}
void StructureCommands::selectStructureDraftPoint(const QString&) { }
void StructureCommands::selectStructureTrajectoryPoint(int) { }
void StructureCommands::selectStructureDraftPoints(const QStringList&) { }
void StructureCommands::selectStructureTrajectoryPoints(const QList<int>&) { }
std::optional<int> StructureCommands::structureShapeAnchorIndex() const { return {}; }
double StructureCommands::structureThresholdZoom() const { return 1; }

} // namespace kvq
