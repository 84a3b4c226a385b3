#pragma once

#include "model/project.h"
#include "theme/tokens.h"

#include <QPointF>
#include <QString>

namespace kvq {

// One view of a project as an SVG document on the 1920 x 1080 export page. The writer draws
// with simple elements of its own and marks actions and dependencies with data- attributes.
// One writer makes one document.
class SvgWriter {
public:
    SvgWriter(ViewMode mode, Project project, const Tokens& tokens);

    QString build();

private:
    void _rect(Argb fill, double x, double y, double width, double height, double opacity = 1, double rx = 0);
    void _strokedRect(const QString& fill, double x, double y, double width, double height, double opacity,
        double rx, Argb stroke, double sw);
    void _text(const QString& text, Argb fill, double x, double y, double size,
        const QString& anchor = "start", const QString& weight = "400");
    void _line(Argb stroke, double x1, double y1, double x2, double y2);
    void _circle(Argb stroke, double cx, double cy, double r, double width);
    QString _arc(QPointF c, double r, double from, double to) const;
    void _openAction(const Action& action);
    void _depPath(const Dependency& dep, const QString& d, const QString& dash);
    void _defs();
    void _barView();
    void _circularView();
    void _flowView();

    ViewMode _mode;
    Project _project;
    Tokens _t;
    QString _out;
};

} // namespace kvq
