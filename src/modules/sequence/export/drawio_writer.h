#pragma once

#include "model/project.h"
#include "theme/tokens.h"

#include <QHash>
#include <QSet>
#include <QString>

namespace kvq {

class FlowLayout;
struct FlowEdge;

// The web host of the outside diagram editor, written into the file header.
inline const QString kDefaultDrawioHost = QStringLiteral("app.diagrams.net");

// The flow chart of a project as an editable mxfile diagram: lane bands, phase rails, edges
// between node cells (routed by the editor) and the nodes. One writer makes one document.
class DrawioWriter {
public:
    DrawioWriter(Project project, const Tokens& tokens, QString host = kDefaultDrawioHost);

    QString build();

private:
    void _lanes(const FlowLayout& layout, QPointF offset);
    void _phases(const FlowLayout& layout, QPointF offset);
    void _edges(const FlowLayout& layout);
    void _nodes(const FlowLayout& layout, QPointF offset);
    void _rectCell(const QString& id, const QString& value, const QString& style, double x, double y,
        double width, double height);
    void _assignCellIds(const FlowLayout& layout);
    QString _unique(const QString& id);
    QString _cellIdOf(const QString& nodeId) const;

    Project _project;
    Tokens _t;
    QString _host;
    QString _out;
    QSet<QString> _taken;
    QHash<QString, QString> _cellOf; // node id to cell id
    QList<QString> _nodeCells; // cell id of each node, in node order
};

} // namespace kvq
