#pragma once

#include "modules/linkage/domain/linkage_doc.h"
#include "modules/linkage/domain/linkage_motion_ai.h"
#include "modules/linkage/domain/linkage_solver.h"
#include "modules/linkage/domain/linkage_transmission.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>

namespace kvq {

class CommandHost;

// The mechanism module's commands and editing state, reached as controller.linkage(). Every change
// of the mechanism document takes one of four doors: an undoable change through the core's
// mutation step (with or without a new simulation home), a change recorded without undo (dirty,
// status), a frame (document replaced and one notification only: previews, view, simulation) or a
// change of the editing state alone. Refusals only set the status text; ids that name nothing are
// ignored silently. Every command that changes something notifies exactly once.
class LinkageCommands {
public:
    static constexpr double minZoom = 0.08;
    static constexpr double maxZoom = 8;

    explicit LinkageCommands(CommandHost& host)
        : _host(host)
    {
    }

    // ---- Editing state
    LinkageTool linkageTool() const { return _tool; }
    // The primary selection first.
    const QStringList& linkageSelection() const { return _selection; }
    const std::optional<QRectF>& linkageExportRegion() const { return _exportRegion; }
    const std::optional<QString>& linkagePendingBarStart() const { return _pendingBarStart; }
    const std::optional<QPointF>& linkagePendingLineStart() const { return _pendingLineStart; }
    const std::optional<QString>& linkagePendingSpringStart() const { return _pendingSpringStart; }
    const std::optional<QString>& linkagePendingDamperStart() const { return _pendingDamperStart; }
    const std::optional<QString>& linkagePendingConstraintTarget() const { return _pendingConstraintTarget; }
    const std::optional<QString>& linkagePendingDimensionTarget() const { return _pendingDimensionTarget; }
    bool linkageRunning() const;
    const std::optional<QString>& linkageFailure() const { return _failure; }
    double linkageSpeedScale() const { return _speedScale; }
    // Where the reset of the simulation puts each point.
    const LinkPositions& linkageHome() const { return _home; }
    QSizeF linkageViewportSize() const { return _viewportSize; }
    bool linkageFitPending() const { return _fitPending; }
    bool linkageViewTouched() const { return _viewTouched; }
    std::optional<QString> linkageFilePath() const;
    // The architecture block whose mechanism is open here, if any.
    const std::optional<QString>& linkedArchShapeId() const { return _linkedArchShapeId; }
    void setLinkedArchShapeId(std::optional<QString> id) { _linkedArchShapeId = std::move(id); }
    // While the motion analysis shows frames, the document the files must receive in place of the
    // shown one (the timed save and the crash snapshot write it); none otherwise.
    const LinkageDocPtr& linkageHeldDocument() const { return _held; }
    void holdLinkageDocument(LinkageDocPtr doc) { _held = std::move(doc); }

    std::optional<QString> linkageSelId() const;
    QList<LinkPoint> linkageSelectedPoints() const;
    QList<LinkBar> linkageSelectedBars() const;
    QList<LinkGear> linkageSelectedGears() const;
    QList<LinkDimension> linkageSelectedDimensions() const;

    // ---- Documents
    void newLinkageProject();
    void loadLinkageDoc(LinkageDocPtr doc, bool dirty = false, std::optional<QString> path = std::nullopt);
    // Throws FileError (or JsonError for a document that cannot be written); nothing changes then.
    void saveLinkageAs(const QString& path);
    // What creating or opening a document resets: no simulation, the select tool, no selection,
    // export frame or picks, no linked block, and a fit at the next layout. The home is left.
    void _resetLinkageState();

    // ---- Edit protocol
    void _changeLinkage(LinkageDocPtr doc, const QString& status, bool resetHome = false, bool undo = true);
    void _captureLinkageHome(const LinkageDoc& doc);
    void _applyLinkageFrame(LinkageDocPtr doc);
    // Applies the frame unless it breaks the constraints noticeably worse than the current document.
    void _applyConstraintSafeFrame(LinkageDocPtr doc);
    // One drag, one undo step: the undo list receives `before`, not the last preview.
    void commitLinkageEdit(
        LinkageDocPtr before, LinkageDocPtr after, const QString& status, bool resetHome = false);
    void transformLinkage(const std::function<LinkageDocPtr(const LinkageDocPtr&)>& fn);

    // ---- Previews during drags (frames)
    void previewLinkagePoints(const QSet<QString>& ids, QPointF delta);
    void previewLinkagePoint(const QString& id, QPointF position);
    void previewLinkageRailMove(const LinkageDocPtr& base, const QString& id, QPointF delta);
    void previewLinkageDimensionGeometry(
        const QString& id, std::optional<double> lineOffset, std::optional<double> textShift);
    // The document's grid snap of a world position.
    QPointF _snapLinkage(QPointF position) const;

    // ---- Tool and selection
    void setLinkageTool(LinkageTool tool);
    void selectLinkage(std::optional<QString> id, bool toggle = false);
    void selectLinkageIds(const QStringList& ids);
    void selectAllLinkage();
    void deleteLinkageSelection();
    // The Escape key: no selection, then the select tool.
    void escapeLinkage();

    // ---- View and export frame
    // The canvas records its size at every layout; a fit this asks for is notified by
    // afterLinkageLayout, which the canvas calls once its layout pass is over.
    void setLinkageViewport(QSizeF size);
    void afterLinkageLayout();
    // Fits the world rectangle into the recorded viewport: zoom and pan only, no notification.
    void _linkageFitTo(const QRectF& rect);
    void linkageFit();
    void linkageZoomAt(QPointF focal, double factor);
    void linkageZoomBy(double factor);
    void setLinkageView(double panX, double panY, std::optional<double> zoom = std::nullopt);
    void setLinkageExportRegion(std::optional<QRectF> rect);

    // ---- Simulation and scene
    void stepLinkage(double dtMs = 33);
    void setLinkageRunning(bool run);
    void toggleLinkageRunning();
    void resetLinkageSimulation();
    void setLinkageSpeedScale(double value);
    void clearLinkageTrails();
    void clearLinkageFailure();
    void setLinkageGravityEnabled(bool on);
    void setLinkageGravity(double metresPerSecond2);
    void setLinkageGravityAngle(double degrees);
    void setLinkageGridSnap(bool on);
    void setLinkageShowGrid(bool on);
    void setLinkageShowDimensions(bool on);

    // ---- Element creation
    void addLinkagePoint(QPointF position, bool anchor = false);
    void addLinkageSliderAt(QPointF centre, double angleDeg, double length);
    // The stored records; none when the input was refused.
    std::optional<LinkGear> addLinkageGearAt(
        QPointF position, LinkGearKind kind, std::optional<QString> meshPartner, double radius);
    std::optional<LinkCam> addLinkageCamAt(
        QPointF position, std::optional<QString> follower, double rx, double ry);
    std::optional<LinkEccentric> addLinkageEccentricAt(QPointF position);
    void addLinkageBevelPairAt(QPointF position, const LinkBevelPairSpec& spec);
    void addLinkageMesh(
        const QString& gearA, const QString& gearB, LinkMeshKind kind = LinkMeshKind::external);
    void addLinkageMotor(const QString& targetId);
    void addLinkageMotorWithSpec(const QString& targetId, const LinkageMotionSpec& spec);
    void linkageBarPick(const QString& pointId);
    void linkageSpringPick(const QString& pointId);
    void linkageDamperPick(const QString& pointId);
    void linkageLinePick(QPointF position);
    void insertLinkageTemplate(LinkageTemplate kind);

    // ---- Constraints and dimensions
    void pickLinkageConstraintTarget(const QString& id);
    void addLinkageConstraint(const QString& first, const QString& second, LinkConstraintKind kind,
        std::optional<double> angleDeg = std::nullopt);
    void pickLinkageDimensionTarget(const QString& ref);
    void addLinkageDimension(const QString& first, const QString& second, LinkDimensionKind kind);
    void updateLinkageDimension(const LinkDimension& dimension);
    void deleteLinkageDimension(const QString& id);
    void deleteLinkageConstraint(const QString& id);
    void updateLinkageConstraint(const LinkConstraint& constraint);
    QString _constraintElementLabel(const QString& id) const;

    // ---- Element editing
    void updateLinkagePoint(const LinkPoint& point);
    void updateLinkageBar(const LinkBar& bar);
    void updateLinkageGear(const LinkGear& gear);
    void updateLinkageCam(const LinkCam& cam);
    void updateLinkageEccentric(const LinkEccentric& eccentric);
    void updateLinkageMotor(const LinkMotor& motor);
    void updateLinkageSpring(const LinkSpring& spring);
    void updateLinkageDamper(const LinkDamper& damper);
    void setLinkageTrace(const QString& pointId, bool on);
    void setLinkageRailAngle(const QString& pointId, double degrees);
    void setLinkageRailLength(const QString& pointId, double length);
    void setLinkageRailEnds(const QString& pointId, QPointF endA, QPointF endB);
    void centerLinkageSlider(const QString& pointId);
    void setLinkagePointKind(const QString& pointId, LinkPointKind kind);
    void setLinkageAnchor(const QString& pointId, bool anchored);
    void setLinkagePointRigid(const QString& pointId, bool rigid);
    void setLinkageBarLength(const QString& barId, double length, std::optional<bool> locked = std::nullopt);
    void setLinkageBarLengthLocked(const QString& barId, bool locked);
    void setLinkageBarJoint(const QString& barId, bool endA, LinkBarJoint joint);
    void mergeLinkagePoints();
    void mergeLinkagePointTo(const QString& pointId, const QString& targetId);
    void setLinkageEccentricFollower(const QString& eccentricId, const QString& followerId);
    void applyLinkageMotionSpec(const QString& motorId, const LinkageMotionSpec& spec);
    void toggleLinkageVisibility(const QString& id);
    void deleteLinkageObject(const QString& id);

private:
    const LinkageDocPtr& _doc() const;
    // Replaces the mechanism document without undo, dirty flag, status or notification.
    void _install(LinkageDocPtr doc);
    // Sets the status text and notifies: the refusals and prompts.
    void _say(const QString& status);
    // Says why a typed value is refused, when it is: true then.
    bool _refuse(const std::optional<QString>& why);
    // The refusal of an edit the solver cannot meet.
    static QString _conflictText(const QString& what);
    // Commits a solved edit with a new home unless the mechanism no longer holds together after
    // it; then refuses with the conflict text for `what`, and nothing changes.
    void _changeIfAssembled(LinkageDocPtr doc, const QString& what, const QString& status);
    // The first step's bar lengths: every bar takes its drawn length, once the document has a bar
    // and while its pose meets the lengths the bars have.
    LinkageDocPtr _withBarsRebased(const LinkageDocPtr& doc) const;
    void _setRunningFlag(bool run);
    // The first picks of all six two-click tools.
    void _clearPicks();
    // Ends a pick command: the pick cleared, the selection, the change with a new home.
    void _commitCreated(LinkageDocPtr doc, QStringList selection, const QString& status, int iterations = 0);
    // The gravity commands: solve and capture the home while gravity is on.
    void _changeGravity(const LinkageDocPtr& doc, const QString& status);
    void _setSceneFlag(const LinkageDoc::Changes& changes, const QString& status);
    // Appends a new frame point in the drawing colour at the position; its id joins `drawn`.
    QString _appendCentrePoint(LinkageDoc& doc, QPointF position, QStringList& drawn) const;
    // The first pick of a two-click point tool is stored in `field` and prompted; the second clears
    // the field and gives the pair, unless it repeats the first (refused with `sameText`) or a point
    // is missing (silent).
    std::optional<std::pair<QString, QString>> _pointPair(std::optional<QString>& field,
        const QString& pointId, const QString& prompt, const QString& sameText);
    // The document with the zoom and pan that fit the world rectangle into the viewport; the same
    // document while the viewport is 10 pixels or less in either direction.
    LinkageDocPtr _fitted(const LinkageDocPtr& doc, const QRectF& rect) const;

    CommandHost& _host;
    LinkageTool _tool = LinkageTool::select;
    QStringList _selection;
    std::optional<QRectF> _exportRegion;
    std::optional<QString> _pendingBarStart;
    std::optional<QPointF> _pendingLineStart;
    std::optional<QString> _pendingSpringStart;
    std::optional<QString> _pendingDamperStart;
    std::optional<QString> _pendingConstraintTarget;
    std::optional<QString> _pendingDimensionTarget;
    std::optional<QString> _failure;
    double _speedScale = 1;
    LinkPositions _home;
    QSizeF _viewportSize;
    bool _fitPending = true;
    bool _viewTouched = false;
    bool _fitNotifyPending = false;
    std::optional<QString> _linkedArchShapeId;
    LinkageDocPtr _held;
};

} // namespace kvq
