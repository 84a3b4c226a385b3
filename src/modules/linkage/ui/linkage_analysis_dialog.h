#pragma once

#include "modules/linkage/domain/linkage_analysis.h"
#include "modules/module_ui.h"
#include "ui/dialogs/app_dialog.h"

#include <QList>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QVBoxLayout;
class QWidget;

namespace kvq {

class AppController;
class LinkageAnalysisChartView;
class Ticker;

// The sampling window of the analysis as typed: a start that does not read is 0, an end that does
// not read the start plus 6, raised to at least the start plus 0.01; a frame rate that does not read
// is 30, held to 1 .. 120.
struct AnalysisWindow {
    double start = 0;
    double end = 6;
    double fps = 30;
};
AnalysisWindow analysisWindowFromTexts(const QString& start, const QString& end, const QString& fps);

// The playback period in milliseconds: the typed frame rate (30 when it does not read) held to
// 1 .. 60.
int analysisPlayIntervalMs(const QString& fps);

// The chart a series belongs to: its kind's name, "|" and its unit.
QString analysisSeriesKey(const LinkageSeries& series);
// The kind's label, " · " and the unit; "曲线" without a series.
QString analysisChartTitle(const LinkageSeries* series);

struct AnalysisStats {
    double min = 0;
    double max = 0;
    double mean = 0;
};
AnalysisStats analysisSeriesStats(const LinkageSeries& series);

// A tap on a kind chip: a selected kind leaves unless it is the last one, another joins at the end.
QList<LinkMeasureKind> toggledAnalysisKind(QList<LinkMeasureKind> kinds, LinkMeasureKind kind);

// What the dialog measures at first: the selected points (else the first three of the document)
// and, decided apart, the selected bars (else the first two).
struct AnalysisTargets {
    QStringList pointIds;
    QStringList barIds;
};
AnalysisTargets analysisDefaultTargets(
    const LinkageDoc& doc, const QList<LinkPoint>& selectedPoints, const QList<LinkBar>& selectedBars);

// Where a dialog of `size` opens inside `room`: the top-left corner from which it covers the least
// of `mechanism` (all in one coordinate system), the most central among equal ones.
QPoint analysisDialogPlace(const QRect& room, QSize size, const QRectF& mechanism);

// The motion analysis dialog. It samples the document it opened on, charts the chosen series and
// shows frames on the canvas as frames (no undo entry, dirty flag untouched); while it is open the
// timed save keeps writing the opening document, and closing puts that document back.
class LinkageAnalysisDialog : public AppDialog {
public:
    LinkageAnalysisDialog(
        QWidget* parent, AppController& controller, PickFileFn pickFile, std::unique_ptr<Ticker> ticker);
    ~LinkageAnalysisDialog() override;

    // Reads the three fields, samples from the opening document, rebuilds the series and goes to
    // frame 0, shown on the canvas when `applyFrame`.
    void sample(bool applyFrame = true);
    // Starts or stops playback.
    void play();
    // Shows the frame (held to the sampled range) on the canvas.
    void goToFrame(int frame);
    void setLoop(bool loop);
    void toggleKind(LinkMeasureKind kind);
    void setPointMeasured(const QString& id, bool on);
    void setBarMeasured(const QString& id, bool on);
    void setChartKey(const QString& key);
    void toggleHidden(const QString& seriesId);
    void exportCsv();
    void exportGif();

    const LinkageDocPtr& openingDocument() const { return _opening; }
    const QStringList& pointIds() const { return _pointIds; }
    const QStringList& barIds() const { return _barIds; }
    const QList<LinkMeasureKind>& kinds() const { return _kinds; }
    const QList<LinkageSnapshot>& snapshots() const { return _snapshots; }
    const QList<LinkageSeries>& series() const { return _series; }
    // The series of the chart shown, hidden ones included, in series order.
    QList<LinkageSeries> chartSeries() const;
    const QString& chartKey() const { return _chartKey; }
    const QSet<QString>& hiddenIds() const { return _hidden; }
    int frame() const { return _frame; }
    bool playing() const { return _playing; }
    double currentTime() const;
    // The value of the series at the current time; 0 without points.
    double currentValue(const LinkageSeries& series) const;

    // Opens beside the mechanism it animates, as far as the window allows, so that scrubbing can be
    // watched; the header moves it.
    void placeBesideMechanism();

protected:
    void done(int result) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildLeftColumn();
    QWidget* buildRightArea();
    void buildSeries();
    void applyFrame();
    void tick();
    void stopPlayback();
    // Puts the opening document back once; later calls do nothing.
    void restore();
    // The chart chips and the legend, rebuilt when the series or their visibility change.
    void refreshCharts();
    // What follows the frame: time, slider, chart cursor and the legend's current values.
    void refreshFrame();

    AppController& _controller;
    PickFileFn _pickFile;
    std::unique_ptr<Ticker> _ticker;
    LinkageDocPtr _opening;
    QStringList _pointIds;
    QStringList _barIds;
    QList<LinkMeasureKind> _kinds { LinkMeasureKind::displacement };
    QList<LinkageSnapshot> _snapshots;
    QList<LinkageSeries> _series;
    QString _chartKey;
    QSet<QString> _hidden;
    int _frame = 0;
    bool _loop = true;
    bool _playing = false;
    bool _restored = false;
    bool _placed = false;

    QLineEdit* _start = nullptr;
    QLineEdit* _end = nullptr;
    QLineEdit* _fps = nullptr;
    QPushButton* _playButton = nullptr;
    QLabel* _timeLabel = nullptr;
    QLabel* _chartTitle = nullptr;
    QLabel* _chartCount = nullptr;
    QWidget* _kindChips = nullptr;
    QWidget* _chartChips = nullptr;
    QList<QCheckBox*> _pointChecks;
    QList<QCheckBox*> _barChecks;
    LinkageAnalysisChartView* _chart = nullptr;
    QSlider* _slider = nullptr;
    QVBoxLayout* _legend = nullptr;
    // One per legend row, in row order: the line of values and the statistics it shows.
    QList<QLabel*> _legendValues;
    QList<AnalysisStats> _legendStats;
};

// Opens the dialog modally over context and returns once it is closed. A click beside it does not
// close it.
void showLinkageAnalysis(QWidget* context, AppController& controller, const PickFileFn& pickFile);

} // namespace kvq
