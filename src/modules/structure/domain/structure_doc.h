#pragma once

#include "modules/linkage/domain/linkage_doc.h"
#include "modules/structure/domain/structure_shape.h"

#include <QList>
#include <QPair>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <memory>
#include <optional>

namespace kvq {

enum class StructureIssueLevel { info, warning, error };
enum class StructureInputMode { trajectory, mechanism };
enum class StructureReasonMode { free, refine };
enum class StructureSketchTool { select, pen, trajectoryEdit, joint, fixed, frame, bar, trace };
enum class StructureFitMethod { fourier, taylor, polynomial };
enum class StructureTrajectoryCategory { standard, fitted, freehand };

template <> struct LinkEnumTable<StructureIssueLevel> {
    static constexpr LinkEnumEntry entries[] = { { "info", "" }, { "warning", "" }, { "error", "" } };
};
template <> struct LinkEnumTable<StructureInputMode> {
    static constexpr LinkEnumEntry entries[] = { { "trajectory", "" }, { "mechanism", "" } };
};
template <> struct LinkEnumTable<StructureReasonMode> {
    static constexpr LinkEnumEntry entries[] = { { "free", "" }, { "refine", "" } };
};
template <> struct LinkEnumTable<StructureSketchTool> {
    static constexpr LinkEnumEntry entries[]
        = { { "select", "选择" }, { "pen", "手绘轨迹" }, { "trajectoryEdit", "轨迹点" }, { "joint", "铰点" },
              { "fixed", "固定点" }, { "frame", "机架点" }, { "bar", "杆件" }, { "trace", "示踪点" } };
};
template <> struct LinkEnumTable<StructureFitMethod> {
    static constexpr LinkEnumEntry entries[]
        = { { "fourier", "傅里叶级数" }, { "taylor", "泰勒多项式" }, { "polynomial", "多项式拟合" } };
};
template <> struct LinkEnumTable<StructureTrajectoryCategory> {
    static constexpr LinkEnumEntry entries[]
        = { { "standard", "标准曲线" }, { "fitted", "拟合曲线" }, { "freehand", "自由手绘" } };
};

// A finding of reasoning or scoring; the same JSON form as the electrical module's issues.
struct StructureIssue {
    QString code; // upper case, "DOF_UNDERDRIVEN"
    StructureIssueLevel level = StructureIssueLevel::warning;
    QString message;
    QString suggestion;

    Json toJson() const;
    static StructureIssue fromJson(const Json& object);

    bool operator==(const StructureIssue&) const = default;
};

// Trajectory point index to the id of the draft point it hangs on, in insertion order.
class StructureAttachments {
public:
    using Entry = QPair<int, QString>;
    const QList<Entry>& entries() const { return _entries; }
    std::optional<QString> value(int index) const;
    bool isEmpty() const { return _entries.isEmpty(); }
    // An index that is there keeps its place and takes the new id.
    StructureAttachments with(int index, const QString& pointId) const;

    bool operator==(const StructureAttachments&) const = default;

private:
    QList<Entry> _entries;
};

struct StructureDoc;
using StructureDocPtr = std::shared_ptr<const StructureDoc>;

// The structure module's document: the target trajectory, the sketched mechanism (draft), the
// mechanism reasoning produced (the result) with its score and findings, and the canvas view.
struct StructureDoc {
    QList<QPointF> trajectory;
    std::optional<StructureTrajectoryShape> shape; // none for a freehand, smoothed, fitted or traced target
    QList<QPointF> fittedTrajectory; // what the result's end point traces
    std::optional<QString> sourcePointId; // the mechanism point whose trail became the target
    LinkageDocPtr mechanism = LinkageDoc::empty();
    LinkageDocPtr draft = LinkageDoc::empty();
    StructureInputMode inputMode = StructureInputMode::trajectory;
    StructureReasonMode reasonMode = StructureReasonMode::refine;
    StructureAttachments trajectoryAttach;
    QString templateId; // "fourBar" ...; see structureTemplateLabel
    double confidence = 0;
    // Infinite when the result traces nothing; such a value is written as null and read back.
    double rmsError = 0;
    double maxError = 0;
    QString aiModel;
    QString aiReason;
    QList<StructureIssue> issues;
    qint64 generatedAt = 0; // milliseconds since the epoch
    double zoom = 1;
    double panX = 0;
    double panY = 0;

    struct Changes {
        std::optional<QList<QPointF>> trajectory {};
        std::optional<StructureTrajectoryShape> shape {};
        std::optional<QList<QPointF>> fittedTrajectory {};
        std::optional<QString> sourcePointId {};
        std::optional<LinkageDocPtr> mechanism {}, draft {};
        std::optional<StructureInputMode> inputMode {};
        std::optional<StructureReasonMode> reasonMode {};
        std::optional<StructureAttachments> trajectoryAttach {};
        std::optional<QString> templateId {};
        std::optional<double> confidence {}, rmsError {}, maxError {};
        std::optional<QString> aiModel {}, aiReason {};
        std::optional<QList<StructureIssue>> issues {};
        std::optional<qint64> generatedAt {};
        std::optional<double> zoom {}, panX {}, panY {};
        bool clearShape = false; // win over a shape or source given in the same call
        bool clearSource = false;
    };
    StructureDocPtr copyWith(const Changes& c) const;

    static StructureDocPtr empty();

    bool hasTrajectory() const { return trajectory.size() >= 2; }
    bool hasDraft() const { return !draft->points.isEmpty(); }
    bool hasResult() const { return !mechanism->bars.isEmpty(); }
    bool isEmpty() const { return !hasTrajectory() && !hasResult() && !hasDraft(); }
    // (0, 0, 100, 100) for an empty trajectory.
    QRectF trajectoryBounds() const;

    // The ".struct.json" object. Fails with JsonError only where a mechanism holds a number that is
    // not finite.
    Json toJson() const;
    QByteArray encode() const;
    // Fails with JsonError on a value of the wrong kind; no partly read document is produced.
    static StructureDocPtr fromJson(const Json& object);
    static StructureDocPtr decode(const QByteArray& utf8);

    bool operator==(const StructureDoc& o) const;
};

// A length, error or ratio with the given decimals; "—" for one that could not be measured (not
// finite), wherever a number would stand.
QString structureMeasureText(double value, int decimals);

// The Chinese name of a result template id; "未识别" for any other text.
QString structureTemplateLabel(const QString& templateId);

} // namespace kvq
