#pragma once

#include "modules/linkage/domain/linkage_analysis.h"
#include "modules/linkage/domain/linkage_doc.h"
#include "modules/structure/domain/structure_doc.h"
#include "modules/structure/domain/structure_fitting.h"
#include "modules/structure/domain/structure_refine.h"
#include "modules/structure/domain/structure_scoring.h"
#include "modules/structure/domain/structure_shape.h"

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace kvq {

class AppController;
class CommandHost;
struct ArchDoc;
struct ArchShape;

// A position snapped onto the target trajectory: on free points `index` is where a point on the
// nearest segment would be inserted and `t` is none; on a standard shape `t` is the curve parameter
// and `index` the nearest sample.
struct StructureTrajectorySnap {
    int index = 0;
    QPointF point;
    std::optional<double> t;
};

// A mechanism template offered to the sketch, with its chip text.
struct StructureMechanismPreset {
    LinkageTemplate templateKind = LinkageTemplate::fourBar;
    QString label;
};

// The presets in the order the panel offers them.
const QList<StructureMechanismPreset>& structureMechanismPresets();

// The colours of new sketch joints and bars, taken in turn.
inline constexpr std::array<Argb, 6> kStructureSketchColors
    = { 0xff4cc9f0, 0xff34d399, 0xffffd166, 0xffff8a5c, 0xfff472b6, 0xffa78bfa };

// The architecture block that carries a mechanism copy into the diagram: 280 wide, its height
// following the mechanism's proportions, centred under the architecture canvas's middle (the A0
// page's centre before that canvas has a size), in the drawing colour, on the active layer.
ArchShape structureArchBlock(const LinkageDocPtr& mechanism, const ArchDoc& arch, QSizeF archViewport, Argb drawColor);

// The parameters setStructureShapeParams may change; an absent one keeps its value.
struct StructureShapeParams {
    std::optional<double> centerX {}, centerY {}, radiusX {}, radiusY {};
    std::optional<int> samples {};
    std::optional<double> startAngleDeg {}, sweepDeg {};
};

// The structure module's commands and editing state, reached as controller.structure().
// Document edits go to the module's own undo stack of whole structure documents (at most 120):
// an undoable command calls _pushStructureUndo before it changes anything, a canvas gesture pushes
// once when it begins. View, tool, mode and selection changes make no entry. Every command that
// changes something notifies once unless its comment says otherwise.
class StructureCommands {
public:
    static constexpr int undoLimit = 120;
    // Zoom limits of zooming about a point and of the thresholds; the fit stops at 20.
    static constexpr double minZoom = 0.02;
    static constexpr double maxZoom = 200;
    static constexpr double maxFitZoom = 20;
    // The screen radius of a sketch tap and of the canvas's snaps, in pixels.
    static constexpr double tapRadiusPx = 18;

    using History = QList<StructureDocPtr>;
    using BruteForceDone = std::function<void(std::optional<StructureBruteForceOutcome>)>;

    explicit StructureCommands(AppController& controller);
    ~StructureCommands();
    StructureCommands(const StructureCommands&) = delete;
    StructureCommands& operator=(const StructureCommands&) = delete;

    // ---- Editing state
    const StructureDoc& structureDoc() const;
    const History& structureUndo() const { return _undo; }
    const History& structureRedo() const { return _redo; }
    StructureSketchTool structureSketchTool() const { return _tool; }
    const std::optional<QString>& structureDraftSelId() const { return _draftSelId; }
    // The effective selections: empty without a primary, the stored set when it holds the primary,
    // else the primary alone. Insertion order.
    QStringList structureDraftSelIds() const;
    QList<int> structureTrajSelIndices() const;
    const std::optional<QString>& structureBarStartId() const { return _barStartId; }
    std::optional<int> structureTrajSelIndex() const { return _trajSelIndex; }
    const std::optional<StructureFourierFit>& structureFourier() const { return _fourier; }
    bool structureFourierOn() const { return _fourierOn; }
    const QString& structureProposalNote() const { return _proposalNote; }
    bool structureSnapGrid() const { return _snapGrid; }
    StructureFitMethod structureFitMethod() const { return _fitMethod; }
    double structureFitTolerance() const { return _fitTolerance; }
    const std::optional<StructureFitResult>& structureFitResult() const { return _fitResult; }
    const QList<LinkageSnapshot>& structureSimFrames() const { return _simFrames; }
    int structureSimFrame() const { return _simFrame; }
    double structureSimElapsed() const { return _simElapsed; }
    double structureSimCycleSeconds() const { return _simCycleSeconds; }
    const std::optional<QString>& structureSimTraceId() const { return _simTraceId; }
    bool structureSimRunning() const { return _simRunning; }
    // Recorded by the canvas at every layout, without a notification.
    QSizeF structureViewportSize() const { return _viewportSize; }
    void setStructureViewportSize(QSizeF size) { _viewportSize = size; }

    // ---- Documents and undo
    void newStructureProject();
    void loadStructureDoc(StructureDocPtr doc, const QString& path);
    // Throws FileError; nothing changes then. A ".bak" of an existing file is kept beside it.
    void saveStructureAs(const QString& path);
    void clearStructure();
    void undoStructureEdit();
    void redoStructureEdit();
    // Records the current document before a change; nothing when the last entry is that very
    // document.
    void _pushStructureUndo();
    void setStructureSketchTool(StructureSketchTool tool);
    void setStructureInputMode(StructureInputMode mode);
    void setStructureReasonMode(StructureReasonMode mode);

    // ---- One-cycle playback of the result mechanism
    void prepareStructureSimulation();
    void toggleStructureSimulation();
    void resetStructureSimulation();
    // Called by the canvas's ticker with the milliseconds since its previous frame.
    void advanceStructureSimulation(double frameMs);
    void _clearStructureSimulationFrames();
    static double _structureCycleSeconds(const LinkageDoc& doc);
    std::optional<QString> _structureMechanismTraceId(const LinkageDoc& doc) const;
    bool structureSimAvailable() const;
    int structureSimFrameCount() const { return int(_simFrames.size()); }
    double structureSimProgress() const;
    // The shown frame's mechanism; null without one.
    LinkageDocPtr structureSimDoc() const;
    std::optional<QPointF> structureSimTracePos() const;
    QList<QPointF> structureSimTrail() const;
    // The first sketch point whose trace flag is set.
    std::optional<QString> structureEndEffectorId() const;

    // ---- Target trajectory
    void addStructureTrajectoryPoint(QPointF position);
    void moveStructureTrajectoryPoint(int index, QPointF position, double snapRadius);
    void deleteStructureTrajectoryPoint(int index);
    void insertStructureTrajectoryPoint(int index, QPointF position);
    void attachStructureTrajectoryPoint(int index, const QString& jointId);
    void detachStructureTrajectoryPoint(int index);
    std::optional<StructureTrajectorySnap> structureTrajectorySnap(QPointF position, double radius) const;
    void _applyStructureShape(
        const StructureTrajectoryShape& shape, const QString& status, bool notify = true, bool pushUndo = false);
    void moveStructureShapeHandle(StructureShapeHandle handle, QPointF position, double handleGap, double snapRadius);
    void setStructureShapeParams(const StructureShapeParams& params);
    void nudgeStructureShapeCenter(QPointF delta);
    void nudgeStructureShapeSize(double step);
    void detachStructureShape();
    void setStructureTrajectoryPreset(StructureTrajectoryPreset preset);
    void smoothStructureTrajectory();
    void clearStructureTrajectory();
    void generateStructureTrajectoryFromDraft();
    void useLinkageTrajectory(std::optional<QString> pointId = std::nullopt);
    void setStructureSnapGrid(bool on);

    // ---- Mechanism sketch
    // The current tool's action at a tapped world point; `radius` is the tap radius in world units.
    void structureDraftTap(QPointF position, double radius);
    bool attachStructureDraftPointToTrajectory(const QString& jointId, double snapRadius,
        std::optional<QPointF> position = std::nullopt, bool pushUndo = true, bool quiet = false);
    void moveStructureDraftPoint(const QString& jointId, QPointF position, double snapRadius);
    void _commitStructureDraft(LinkageDocPtr sketch, const QString& status);
    void markStructureDraftTrace(const QString& jointId);
    void setStructureDraftPointFixed(const QString& jointId, bool fixed);
    static LinkageDocPtr _withEndEffectorTrace(const LinkageDocPtr& mechanism);
    void useStructureMechanismPreset(const StructureMechanismPreset& preset);
    void clearStructureDraft();
    void deleteStructureDraftSelection();
    bool snapStructureDraftSelectionToTrajectory();
    void loadLinkageMechanismToStructure();
    void sendStructureDraftToLinkage();

    // ---- Reasoning and fitting
    void runStructureFit(bool apply = false);
    void clearStructureFit();
    void setStructureFitTolerance(double tolerance);
    void setStructureFitMethod(StructureFitMethod method);
    void toggleStructureFourier(bool on, int maxHarmonics = 256);
    void _invalidateStructureFourier();
    // The points every reasoning step works on; computes and caches the fit when needed, without
    // notifying.
    QList<QPointF> structureReasoningTrajectory();
    void inferStructureLocal();
    void applyStructureProposal(const StructureAiProposal& proposal);
    std::optional<StructureBruteForceOutcome> runStructureBruteForceSearch();
    // The same search on a worker thread: the refusals answer at once; otherwise the outcome is
    // applied on the calling thread's event loop and then handed to `done`, exactly as the
    // synchronous run would have left it. Dropped silently when this family is gone by then.
    void runStructureBruteForceSearchAsync(BruteForceDone done);
    bool structureBruteForceRunning() const { return _bruteForceRunning; }
    std::optional<StructureRefineResult> refineStructureLocal();
    void applyStructureRefineAi(const QString& adjustments, bool feasible, const LinkageDocPtr& mechanism,
        const QString& model, const QString& reason, const QString& thinking);
    // `templateId` names the mechanism a search found; empty keeps the document's template (else
    // "custom").
    void applyStructureRefineResult(const StructureRefineResult& result, const QString& source, const QString& reason,
        const QString& templateId = {});
    // The result mechanism when it has bars, else the sketch.
    LinkageDocPtr structureOutputMechanism() const;
    void applyStructureToLinkage();
    void insertStructureIntoArchitecture();

    // ---- View, hit tests and selection
    void structureZoomAt(QPointF point, double factor);
    void setStructureView(double panX, double panY, std::optional<double> zoom = std::nullopt);
    void structureFitFromViewport();
    QPointF structureWorldCenter() const;
    std::optional<QString> structureDraftPointNear(QPointF point, double radius) const;
    std::optional<int> structureTrajectoryPointNear(QPointF point, double radius) const;
    std::optional<StructureShapeHandle> structureShapeHandleNear(QPointF point, double radius, double handleOffset) const;
    void selectStructureDraftPoint(const QString& id);
    void selectStructureTrajectoryPoint(int index);
    void selectStructureDraftPoints(const QStringList& ids);
    void selectStructureTrajectoryPoints(const QList<int>& indices);
    std::optional<int> structureShapeAnchorIndex() const;
    // The document's zoom held to 0.02 .. 200, for pixel thresholds.
    double structureThresholdZoom() const;

private:
    CommandHost& _host() const;
    StructureDocPtr _doc() const;
    // Replaces the structure document without notifying.
    void _store(StructureDocPtr next);
    // Sets the status text and notifies.
    void _say(const QString& status);
    void _setDirty();
    // One step between the stacks: the current document goes onto `to`.
    void _swap(History& from, History& to, const QString& status);
    // What undo, redo, new and open forget: the primary selections (and, with `stored`, the stored
    // sets), the Fourier cache and the frames.
    void _dropSelections(bool stored);
    // The resets of a document change, applied to `c`; each empties the result mechanism and so
    // drops the frames. The result reset also forgets model and reason, the sketch reset keeps them.
    void _fitReset(StructureDoc::Changes& c);
    void _resultReset(StructureDoc::Changes& c);
    void _sketchReset(StructureDoc::Changes& c);
    // The shape with its anchor released, for the sketch edits that remove or replace its joint.
    std::optional<StructureTrajectoryShape> _shapeWithoutAnchor() const;
    // The end point of a scoring: the sketch's traced point, else its first free one.
    std::optional<QString> _refineEndPoint() const;
    // Applies a finished search: the same steps the synchronous run takes after its search.
    std::optional<StructureBruteForceOutcome> _applyBruteForce(std::optional<StructureBruteForceOutcome> outcome);
    qint64 _now() const;
    // _commitStructureDraft without its notification.
    void _storeDraft(LinkageDocPtr sketch, const QString& status);
    // A copy that shares nothing with the original, as mechanisms cross between modules.
    static LinkageDocPtr _copyAcross(const LinkageDocPtr& doc);
    // The view steps without their notification: false when nothing changed.
    bool _fitView();
    bool _setView(double panX, double panY, std::optional<double> zoom);

    AppController& _controller;

    History _undo;
    History _redo;
    StructureSketchTool _tool = StructureSketchTool::pen;
    std::optional<QString> _draftSelId;
    QStringList _draftSelIds;
    std::optional<QString> _barStartId;
    std::optional<int> _trajSelIndex;
    QList<int> _trajSelIndices;
    std::optional<StructureFourierFit> _fourier;
    bool _fourierOn = false;
    QString _proposalNote;
    bool _snapGrid = true;
    StructureFitMethod _fitMethod = StructureFitMethod::fourier;
    double _fitTolerance = 0.005;
    std::optional<StructureFitResult> _fitResult;
    QList<LinkageSnapshot> _simFrames;
    int _simFrame = 0;
    double _simElapsed = 0;
    double _simCycleSeconds = 2;
    std::optional<QString> _simTraceId;
    bool _simRunning = false;
    QSizeF _viewportSize;
    bool _bruteForceRunning = false;
    // Lets a worker's completion find out whether this family still exists.
    std::shared_ptr<StructureCommands*> _alive;
};

} // namespace kvq
