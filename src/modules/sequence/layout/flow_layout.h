#pragma once

#include "model/project.h"
#include "modules/sequence/layout/dep_routes.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>
#include <optional>

namespace kvq {

struct FlowNode {
    std::optional<Action> action; // none for the start and end nodes
    QString id;
    bool isStart = false;
    bool isEnd = false;
    int lane = 0;
    int rank = 0;
    QRectF rect;
    QString title;
    QString subtitle;
};

struct FlowEdge {
    QString fromId;
    QString toId;
    std::optional<DepType> type; // none for entry and exit edges
    double offsetAngle = 0;
    bool critical = false;
};

struct FlowEdgeRoute {
    FlowEdge edge;
    QList<QPointF> points;
    QPointF tip;
    QPointF tipDir;
    QPointF label;
    RouteAxis axis = RouteAxis::vertical;

    QString key() const { return routeKey(edge.fromId, edge.toId); }
};

struct FlowPhaseSpan {
    PhaseZone zone;
    int fromRank = 0;
    int toRank = 0;
    int column = 0;
};

// The label of an edge: none for entry and exit edges, else "FS", "FF", "SF", "SS", or "SS+"
// and the lag's time for a start-to-start edge with a lag.
QString flowEdgeLabel(const FlowEdge& edge, const Project& project);

// The read-only flow chart of a project: one node per action between a start and an end node,
// ranked top to bottom by the longest chain of edges, placed in the columns of their lanes.
class FlowLayout {
public:
    static inline const QString startId = QStringLiteral("__flow_start__");
    static inline const QString endId = QStringLiteral("__flow_end__");
    static constexpr double nodeWidth = 216;
    static constexpr double nodeHeight = 58;
    static constexpr double rankPitch = 106;
    static constexpr double firstRankTop = 92;

    explicit FlowLayout(Project project, QSet<QString> criticalDeps = {});

    Project project;
    QSet<QString> criticalDeps;
    QList<FlowNode> nodes;
    QList<FlowEdge> edges;
    QList<int> lanes;
    QList<FlowPhaseSpan> phaseSpans;
    QList<FlowEdgeRoute> routes;
    QRectF bounds;
    QList<double> laneStarts;
    QList<double> laneWidths;

    double laneWidth(int index) const;
    double laneStartX(int index) const;
    double slotCenterX(int index, int slot) const;
    std::optional<Action> hitTest(QPointF point) const;

private:
    void _build();
};

} // namespace kvq
