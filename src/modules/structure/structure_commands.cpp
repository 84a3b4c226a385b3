/*
 * Carries out editing commands on the structure document held in the controller's project. A
 * command reads the current document, builds a changed copy or takes another one, and stores it by
 * replacing the whole project; the undo and redo lists therefore keep complete earlier documents.
 * Tool, selections and bar start live in this object, outside the document, and are reset by the
 * commands that would make them stale. Commands set their status text last, so the notification
 * goes out once the state is complete.
 */
#include "modules/structure/structure_commands.h"

#include "state/app_controller.h"

namespace kvq {

const QList<StructureMechanismPreset>& structureMechanismPresets()
{
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid.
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

// Whoever still holds a copy of _alive finds null in it and can tell that this object is gone.
StructureCommands::~StructureCommands()
{
    *_alive = nullptr;
}

// ---- Helpers

CommandHost& StructureCommands::_host() const
{
    return _controller;
}

StructureDocPtr StructureCommands::_doc() const
{
    return _controller.project().structure;
}

const StructureDoc& StructureCommands::structureDoc() const
{
    // Refers to the document the project holds now; fetch it again after a command that stores
    // another.
    return *_doc();
}

void StructureCommands::_store(StructureDocPtr next)
{
    // Undo steps and the dirty flag are left to the caller: an undo step must be pushed before
    // this call, while the old document is still current.
    Project p = _controller.project();
    p.structure = std::move(next);
    _controller.replaceProject(std::move(p));
}

void StructureCommands::_say(const QString& status)
{
    _controller.setStatusText(status);
    _controller.notify();
}

void StructureCommands::_setDirty()
{
    _controller.setDirty(ModuleIds::structure, true);
}

qint64 StructureCommands::_now() const
{
    return _controller.clock().now().toMSecsSinceEpoch();
}

// The single selections are always cleared, the lists only when stored is true. A list left behind
// has no effect by itself, because the effective selections are empty while the single one is
// unset.
void StructureCommands::_dropSelections(bool stored)
{
    _draftSelId.reset();
    _trajSelIndex.reset();
    if (stored) {
        _draftSelIds.clear();
        _trajSelIndices.clear();
    }
    _invalidateStructureFourier();
    _clearStructureSimulationFrames();
}

void StructureCommands::_fitReset(StructureDoc::Changes& c)
{
    // Writes only into c; the document changes when the caller stores a copy made from it. The
    // simulation frames, however, are dropped at once. _sketchReset and _resultReset each build on
    // the one before and clear more.
    c.fittedTrajectory = QList<QPointF> {};
    c.mechanism = LinkageDoc::empty();
    _clearStructureSimulationFrames();
}

void StructureCommands::_sketchReset(StructureDoc::Changes& c)
{
    _fitReset(c);
    c.templateId = QString();
    c.confidence = 0;
    c.rmsError = 0;
    c.maxError = 0;
    c.issues = QList<StructureIssue> {};
}

void StructureCommands::_resultReset(StructureDoc::Changes& c)
{
    _sketchReset(c);
    c.aiModel = QString();
    c.aiReason = QString();
}

std::optional<StructureTrajectoryShape> StructureCommands::_shapeWithoutAnchor() const
{
    const auto& shape = _doc()->shape;
    if (!shape)
        return std::nullopt;
    return shape->copyWith({ .clearAnchor = true });
}

// ---- Effective selections

QStringList StructureCommands::structureDraftSelIds() const
{
    if (!_draftSelId)
        return {};
    // The list counts only while it contains the single selection. With the list {A, B}, selecting
    // B yields both, selecting C yields just C.
    if (_draftSelIds.contains(*_draftSelId))
        return _draftSelIds;
    return { *_draftSelId };
}

QList<int> StructureCommands::structureTrajSelIndices() const
{
    if (!_trajSelIndex)
        return {};
    if (_trajSelIndices.contains(*_trajSelIndex))
        return _trajSelIndices;
    return { *_trajSelIndex };
}

// ---- Documents

void StructureCommands::newStructureProject()
{
    // Creating or loading a document empties the history, so neither can be undone, unlike
    // clearStructure.
    _controller.clearHistory();
    _undo.clear();
    _redo.clear();
    _controller.setFilePath(ModuleIds::structure, std::nullopt);
    _tool = StructureSketchTool::pen;
    _barStartId.reset();
    _dropSelections(false);
    _proposalNote.clear();
    _store(StructureDoc::empty());
    _setDirty();
    useLinkageTrajectory();
    // Reads the document again, since useLinkageTrajectory may have filled it; the hint is meant
    // for a canvas that is still empty.
    if (_doc()->isEmpty())
        _say(QStringLiteral("新结构推理：可在画布上手绘轨迹，或先画机构草图"));
}

void StructureCommands::loadStructureDoc(StructureDocPtr doc, const QString& path)
{
    // A null document leaves everything as it was, history included.
    if (!doc)
        return;
    _controller.clearHistory();
    _undo.clear();
    _redo.clear();
    _tool = StructureSketchTool::select;
    _barStartId.reset();
    _dropSelections(false);
    _proposalNote.clear();
    _store(std::move(doc));
    _controller.setFilePath(ModuleIds::structure, path);
    // Comes after the store, since the document now matches its file.
    _controller.setDirty(ModuleIds::structure, false);
    _say(QStringLiteral("已读 ") + AppController::_baseName(path));
}

void StructureCommands::saveStructureAs(const QString& path)
{
    // Taken before anything is written: the file holds the document as it stands now.
    const QByteArray text = _doc()->encode();
    _controller.saveDocumentFile(ModuleIds::structure, path, text);
}

void StructureCommands::clearStructure()
{
    // Has to come before the store, so that the cleared content can be brought back.
    _pushStructureUndo();
    _tool = StructureSketchTool::pen;
    _barStartId.reset();
    _dropSelections(false);
    _proposalNote.clear();
    _store(StructureDoc::empty());
    _setDirty();
    _say(QStringLiteral("已清空结构推理内容"));
}

// ---- Undo

void StructureCommands::_pushStructureUndo()
{
    const StructureDocPtr current = _doc();
    // Compares pointers: pushing twice without a change in between leaves one step, not two.
    if (!_undo.isEmpty() && _undo.last() == current)
        return;
    _undo.append(current);
    // The oldest steps go first once the limit is exceeded.
    while (_undo.size() > undoLimit)
        _undo.removeFirst();
    // A new edit starts a new branch, which the undone documents no longer follow.
    _redo.clear();
}

void StructureCommands::_swap(History& from, History& to, const QString& status)
{
    if (from.isEmpty())
        return;
    // The current document is saved before it is replaced. With undo [A, B] and C current, undoing
    // shows B, leaves [A] and puts C on the redo list.
    to.append(_doc());
    _store(from.takeLast());
    _setDirty();
    // Selected ids and indices may not exist in the restored document, so the lists are cleared as
    // well.
    _dropSelections(true);
    _say(status);
}

void StructureCommands::undoStructureEdit()
{
    _swap(_undo, _redo, QStringLiteral("已撤销结构推理编辑"));
}

void StructureCommands::redoStructureEdit()
{
    _swap(_redo, _undo, QStringLiteral("已重做结构推理编辑"));
}

// ---- Tool and modes

void StructureCommands::setStructureSketchTool(StructureSketchTool tool)
{
    if (tool == _tool)
        return;
    _tool = tool;
    _barStartId.reset();
    const StructureDocPtr doc = _doc();
    StructureInputMode needed = doc->inputMode;
    switch (tool) {
    case StructureSketchTool::pen:
        // In the refine mode the pen leaves the input mode alone, as a target trajectory is drawn
        // there beside a mechanism.
        if (doc->reasonMode == StructureReasonMode::free)
            needed = StructureInputMode::trajectory;
        break;
    case StructureSketchTool::select:
    case StructureSketchTool::trajectoryEdit:
        break;
    // The remaining tools work on the mechanism sketch.
    default:
        needed = StructureInputMode::mechanism;
    }
    // The input mode follows the tool without counting as an edit.
    if (needed != doc->inputMode)
        _store(doc->copyWith({ .inputMode = needed }));
    _say(QStringLiteral("结构草图：") + linkEnumShown(tool));
}

void StructureCommands::setStructureInputMode(StructureInputMode mode)
{
    const StructureDocPtr doc = _doc();
    if (mode == doc->inputMode)
        return;
    const bool mechanism = mode == StructureInputMode::mechanism;
    // Assigned directly: going through setStructureSketchTool could store the document another
    // time and would set its own status text.
    _tool = mechanism ? StructureSketchTool::select : StructureSketchTool::pen;
    _draftSelId.reset();
    _barStartId.reset();
    _store(doc->copyWith({ .inputMode = mode }));
    _setDirty();
    _say(mechanism ? QStringLiteral("机构草图：点「铰点 / 机架 / 杆件」绘制，或载入预设 / 机构仿真")
                   : QStringLiteral("目标轨迹：手绘，或读取机构仿真的示踪轨迹"));
}

void StructureCommands::setStructureReasonMode(StructureReasonMode mode)
{
    const StructureDocPtr doc = _doc();
    if (mode == doc->reasonMode)
        return;
    const bool refine = mode == StructureReasonMode::refine;
    _tool = refine ? StructureSketchTool::select : StructureSketchTool::pen;
    _draftSelId.reset();
    _barStartId.reset();
    _trajSelIndex.reset();
    // Both modes change in one copy, so no document with a mismatched pair is stored in between.
    _store(doc->copyWith({ .inputMode = refine ? StructureInputMode::mechanism : StructureInputMode::trajectory,
        .reasonMode = mode }));
    _setDirty();
    _say(refine ? QStringLiteral("机构轨迹推理：给出机构和末端目标轨迹，调整杆长 / 位置并仿真")
                : QStringLiteral("自由推理：给目标轨迹，AI 反推一个能实现它的机构"));
}

} // namespace kvq
