#pragma once

#include "modules/linkage/domain/linkage_analysis.h"
#include "theme/tokens.h"

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <optional>

class QPainter;

namespace kvq {

// A value of the analysis chart and legend: 0 decimals from a magnitude of 10000, 1 from 100, 2
// from 1 and 3 below (0 reads "0.000").
QString analysisNumberText(double value);

// The axes of one chart: the time axis of the first series (t0 and a span of at least 0.001) and
// the value range shared by all series, widened by 8 % each way.
struct AnalysisChartAxes {
    double t0 = 0;
    double t1 = 0;
    double span = 0.001;
    double lo = -1;
    double hi = 1;
};
AnalysisChartAxes analysisChartAxes(const QList<LinkageSeries>& series);

// The point of the series nearest in time to t (the first of equally near ones); none when the
// series has no points.
std::optional<QPointF> analysisValueAt(const LinkageSeries& series, double t);

// The plot area of a chart of that size: 58 from the left, 20 from the top, 16 from the right and
// 32 from the bottom.
QRectF analysisPlotArea(QSizeF size);

// The line chart of the motion analysis: the series of one kind and unit against time, with grid,
// value and time labels, zero line, a marker per curve at the cursor time and the cursor line.
// It fills nothing: the dialog's box around it gives the background.
class LinkageAnalysisChart {
public:
    LinkageAnalysisChart() = default;
    LinkageAnalysisChart(QList<LinkageSeries> series, const Tokens& palette, double cursorTime);

    void paint(QPainter& painter, QSizeF size) const;
    // Whether this chart differs from the one painted before: another series list or cursor time.
    bool shouldRepaint(const LinkageAnalysisChart& old) const;

    const QList<LinkageSeries>& series() const { return _series; }
    double cursorTime() const { return _cursorTime; }

private:
    QList<LinkageSeries> _series;
    const Tokens* _palette = &Tokens::light;
    double _cursorTime = 0;
};

// The widget that paints a chart; a chart equal to the shown one causes no repaint.
class LinkageAnalysisChartView : public QWidget {
public:
    explicit LinkageAnalysisChartView(QWidget* parent = nullptr);
    void setChart(LinkageAnalysisChart chart);
    const LinkageAnalysisChart& chart() const { return _chart; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    LinkageAnalysisChart _chart;
};

} // namespace kvq
