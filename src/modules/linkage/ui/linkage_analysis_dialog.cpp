/*
 * Samples the motion of a linkage over a time window and shows it as charts, a legend and a live
 * pose on the canvas. Sampling fills the snapshots, the snapshots and the chosen points, bars and
 * kinds give the series, and the series give chips, chart and legend; a change restarts this chain
 * at the stage it affects. Moving to a frame puts that snapshot's document into the controller in
 * place of the opening one. The opening document is therefore held for the whole session and put
 * back exactly once, when the dialog finishes or is destroyed.
 */
#include "modules/linkage/ui/linkage_analysis_dialog.h"

#include "modules/linkage/linkage_commands.h"
#include "modules/linkage/ui/linkage_analysis_chart.h"
#include "modules/linkage/ui/linkage_export_commands.h"
#include "modules/module_export.h"
#include "state/app_controller.h"
#include "state/timing.h"
#include "text/number_format.h"
#include "theme/qt_theme.h"
#include "ui/icons.h"
#include "ui/ui_font.h"
#include "ui/widgets.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace kvq {

// Turns the three texts into usable numbers whatever was typed. The start is settled first because
// the end depends on it: an unreadable end becomes start + 6, and a start of 2 with an end of 1
// gives an end of 2.01. A rate of 500 becomes 120.
AnalysisWindow analysisWindowFromTexts(const QString& start, const QString& end, const QString& fps)
{
    AnalysisWindow window;
    window.start = parseUserNumber(start).value_or(0);
    window.end = std::max(parseUserNumber(end).value_or(window.start + 6), window.start + 0.01);
    window.fps = std::clamp(parseUserNumber(fps).value_or(30), 1.0, 120.0);
    return window;
}

int analysisPlayIntervalMs(const QString& fps)
{
    // The limit here is 60, not the 120 allowed for sampling, so the shortest interval is 17 ms;
    // 30 gives 33 ms. Since tick advances one frame at a time, a second sampled at 120 takes about
    // two seconds to play.
    return int(std::lround(1000 / std::clamp(parseUserNumber(fps).value_or(30), 1.0, 60.0)));
}

QString analysisSeriesKey(const LinkageSeries& series)
{
    // The unit is part of the key so that series of one kind in different units do not share a
    // value axis.
    return linkEnumName(series.kind) + QLatin1Char('|') + series.unit;
}

QString analysisChartTitle(const LinkageSeries* series)
{
    if (!series)
        return QStringLiteral("曲线");
    return linkEnumShown(series->kind) + QStringLiteral(" · ") + series->unit;
}

AnalysisStats analysisSeriesStats(const LinkageSeries& series)
{
    if (series.points.isEmpty())
        return {};
    // Minimum and maximum start from the first point rather than 0, or a series of negative values
    // would report a maximum of 0. Values 2, 4 and 9 give 2, 9 and a mean of 5.
    AnalysisStats stats { series.points.first().y(), series.points.first().y(), 0 };
    double sum = 0;
    for (const QPointF& point : series.points) {
        stats.min = std::min(stats.min, point.y());
        stats.max = std::max(stats.max, point.y());
        sum += point.y();
    }
    stats.mean = sum / double(series.points.size());
    return stats;
}

QList<LinkMeasureKind> toggledAnalysisKind(QList<LinkMeasureKind> kinds, LinkMeasureKind kind)
{
    if (!kinds.contains(kind))
        kinds.append(kind);
    else if (kinds.size() > 1)
        kinds.removeAll(kind);
    return kinds;
}

AnalysisTargets analysisDefaultTargets(
    const LinkageDoc& doc, const QList<LinkPoint>& selectedPoints, const QList<LinkBar>& selectedBars)
{
    AnalysisTargets targets;
    // Points and bars fall back separately: with just a bar selected, the first three points of
    // the document are still measured. mid() copes with shorter lists.
    for (const LinkPoint& p : selectedPoints.isEmpty() ? doc.points.mid(0, 3) : selectedPoints)
        targets.pointIds.append(p.id);
    for (const LinkBar& b : selectedBars.isEmpty() ? doc.bars.mid(0, 2) : selectedBars)
        targets.barIds.append(b.id);
    return targets;
}

// Chooses the top-left corner at which a dialog of this size hides the least of the mechanism, and
// among equal choices the one nearest the centre. All rectangles must be in the same coordinates.
QPoint analysisDialogPlace(const QRect& room, QSize size, const QRectF& mechanism)
{
    // QRect::right() is left + width − 1, hence the + 1: a room from 22 with width 1000 and a
    // dialog 800 wide give 222. The outer max keeps the limits in order for std::clamp when the
    // dialog is larger than the room.
    const int maxX = std::max(room.left(), room.right() + 1 - size.width());
    const int maxY = std::max(room.top(), room.bottom() + 1 - size.height());
    const QPoint centred(std::clamp(room.left() + (room.width() - size.width()) / 2, room.left(), maxX),
        std::clamp(room.top() + (room.height() - size.height()) / 2, room.top(), maxY));
    if (mechanism.isEmpty())
        return centred;
    // The best corner lies against an edge of the room or of the mechanism, or in the middle.
    const int xs[] = { room.left(), maxX, centred.x(), int(std::floor(mechanism.left())) - size.width(),
        int(std::ceil(mechanism.right())) };
    const int ys[] = { room.top(), maxY, centred.y(), int(std::floor(mechanism.top())) - size.height(),
        int(std::ceil(mechanism.bottom())) };
    QPoint best = centred;
    double bestCover = std::numeric_limits<double>::infinity();
    qint64 bestDistance = 0;
    for (const int x : xs) {
        for (const int y : ys) {
            // A place beside the mechanism may lie outside the room; clamping slides it back, and
            // the cover computed next tells what that costs.
            const QPoint at(std::clamp(x, room.left(), maxX), std::clamp(y, room.top(), maxY));
            const QRectF covered = QRectF(at, size).intersected(mechanism);
            const double cover = covered.isEmpty() ? 0 : covered.width() * covered.height();
            const QPoint off = at - centred;
            // The squares are taken in 64 bits so that large screen offsets do not overflow an
            // int.
            const qint64 distance = qint64(off.x()) * off.x() + qint64(off.y()) * off.y();
            // The first candidate beats the infinite start value. Exact equality is enough for the
            // tie, as candidates that hide nothing all have a cover of exactly 0.
            if (cover < bestCover || (cover == bestCover && distance < bestDistance)) {
                best = at;
                bestCover = cover;
                bestDistance = distance;
            }
        }
    }
    return best;
}

namespace {

// The dialog's header: a drag on it moves the dialog.
class DialogHandle : public QWidget {
public:
    DialogHandle() { setCursor(Qt::SizeAllCursor); }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return QWidget::mousePressEvent(event);
        // The distance from the dialog's corner to the pointer, both in screen coordinates;
        // keeping it constant holds the grabbed spot under the pointer.
        _grab = event->globalPosition().toPoint() - window()->pos();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // The button state is checked too, so a drag whose release never arrived does not go on
        // moving the dialog.
        if (_grab && (event->buttons() & Qt::LeftButton))
            window()->move(event->globalPosition().toPoint() - *_grab);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            _grab.reset();
    }

private:
    // Holds a value just between a left press and its release.
    std::optional<QPoint> _grab;
};

// A rounded box with a small text: the kind and chart chips (radius 7) and the small buttons
// (radius 6, never selected).
QPushButton* chip(const QString& text, bool selected, std::function<void()> onTap, int radius = 7)
{
    const Tokens& t = tok();
    auto* button = new QPushButton(text);
    button->setCursor(Qt::PointingHandCursor);
    // Keeps Enter in one of the text fields from pressing a chip through QDialog's auto-default
    // buttons.
    button->setAutoDefault(false);
    button->setFont(uiFont(10.5));
    // The selected look is fixed at creation, which is why refreshCharts builds new chips instead
    // of restyling the old ones.
    button->setStyleSheet(
        QStringLiteral("QPushButton{border:1px solid %1;border-radius:%2px;color:%3;background:%4;"
                       "padding:4px 8px;}")
            .arg(cssColor(selected ? t.accent : t.border), QString::number(radius),
                cssColor(selected ? t.accent : t.textDim),
                selected ? cssColor(t.accent, 0.16) : cssColor(t.surfaceAlt)));
    QObject::connect(button, &QPushButton::clicked, button, [onTap = std::move(onTap)] { onTap(); });
    return button;
}

QPushButton* mini(const QString& text, std::function<void()> onTap)
{
    return chip(text, false, std::move(onTap), 6);
}

QLabel* section(const QString& text)
{
    QLabel* label = makeLabel(text, 11, 600);
    QFont font = label->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    label->setFont(font);
    return label;
}

// A rounded box in a colour around one widget.
QFrame* roundedBox(QWidget* inside, Argb fill)
{
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("analysisBox"));
    // The object name in the selector keeps the border and background off the widgets inside the
    // box.
    box->setStyleSheet(QStringLiteral("#analysisBox{background:%1;border:1px solid %2;border-radius:8px;}")
                           .arg(cssColor(fill), cssColor(tok().border)));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(inside);
    return box;
}

// A scrolled column of rows, `height` pixels high.
QScrollArea* scrolledColumn(QVBoxLayout*& rows, int height)
{
    auto* inner = new QWidget;
    // Handed back through the reference so that the caller can add rows; the layout belongs to the
    // inner widget.
    rows = new QVBoxLayout(inner);
    rows->setContentsMargins(2, 2, 2, 2);
    rows->setSpacing(2);
    auto* area = new QScrollArea;
    area->setWidget(inner);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    // A height of 0 leaves the area free to follow its surroundings, as the legend does.
    if (height > 0)
        area->setFixedHeight(height);
    return area;
}

void dropChildren(QLayout* layout)
{
    // Later: a chip may be the sender of the click being handled.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Hidden at once, because deleteLater leaves the widget alive until the event loop
            // runs and it would show among the new ones.
            widget->hide();
            widget->deleteLater();
        }
        // Deleting the item does not delete its widget; for a stretch the item is all there is.
        delete item;
    }
}

QString legendText(const LinkageSeries& s, double current, const AnalysisStats& stats)
{
    return QStringLiteral("当前 ") + analysisNumberText(current) + QLatin1Char(' ') + s.unit
        + QStringLiteral(" · 最小 ") + analysisNumberText(stats.min) + QStringLiteral(" · 最大 ")
        + analysisNumberText(stats.max) + QStringLiteral(" · 平均 ") + analysisNumberText(stats.mean);
}

} // namespace

LinkageAnalysisDialog::LinkageAnalysisDialog(
    QWidget* parent, AppController& controller, PickFileFn pickFile, std::unique_ptr<Ticker> ticker)
    : AppDialog(parent, Dismiss::escapeOnly)
    , _controller(controller)
    , _pickFile(std::move(pickFile))
    , _ticker(std::move(ticker))
    , _opening(controller.project().linkage)
{
    setObjectName(QStringLiteral("linkageAnalysisDialog"));
    // The timed save keeps writing this document while frames are shown.
    _controller.linkage().holdLinkageDocument(_opening);
    // Must come before the left column is built, since the check boxes take their first state from
    // these ids.
    const AnalysisTargets targets = analysisDefaultTargets(
        *_opening, controller.linkage().linkageSelectedPoints(), controller.linkage().linkageSelectedBars());
    _pointIds = targets.pointIds;
    _barIds = targets.barIds;

    const Tokens& t = tok();
    auto* handle = new DialogHandle;
    handle->setObjectName(QStringLiteral("analysisHeader"));
    auto* header = new QHBoxLayout(handle);
    header->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel;
    icon->setPixmap(materialIcon(QStringLiteral("insights"), qcolor(t.accent), 20).pixmap(20, 20));
    header->addWidget(icon);
    header->addWidget(
        makeLabel(QStringLiteral("运动学 / 受力分析 · 位移 / 速度 / 加速度 / 支反力"), 15, 700));
    header->addStretch(1);
    _timeLabel = makeLabel(QString(), 11.5, 400, "muted");
    _timeLabel->setObjectName(QStringLiteral("analysisTime"));
    header->addWidget(_timeLabel);
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("analysisClose"));
    close->setIcon(materialIcon(QStringLiteral("close"), qcolor(t.textDim), 18));
    close->setToolTip(QStringLiteral("关闭"));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, [this] { reject(); });
    header->addWidget(close);
    body()->addWidget(handle);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(14);
    // The columns have to exist before sample() below, which reads the time fields and fills the
    // chart and legend.
    columns->addWidget(buildLeftColumn());
    columns->addWidget(buildRightArea(), 1);
    body()->addLayout(columns, 1);

    const QWidget* window = parent ? parent->window() : nullptr;
    const QSize room = window ? window->size() - QSize(44, 44) : QSize(980, 720);
    // The size is fixed once, from the window at opening: 1000 × 700 gives 956 × 656, and without
    // a window it is 980 × 720.
    setFixedSize(std::clamp(room.width(), 720, 980), std::clamp(room.height(), 560, 720));

    // Fills the chart and legend without touching the canvas yet.
    sample(false);
    // The canvas moves to frame 0 once the dialog has been drawn.
    QTimer::singleShot(0, this, [this] { applyFrame(); });
}

void LinkageAnalysisDialog::showEvent(QShowEvent* event)
{
    AppDialog::showEvent(event);
    // Places the dialog on the first show only, so that a later show event does not undo a move by
    // the user.
    if (!std::exchange(_placed, true))
        placeBesideMechanism();
}

void LinkageAnalysisDialog::placeBesideMechanism()
{
    QWidget* window = parentWidget();
    QWidget* canvas = window ? window->findChild<QWidget*>(QStringLiteral("linkageCanvas")) : nullptr;
    // With no visible canvas there is nothing to keep clear, and the position stays as it was.
    if (!canvas || !canvas->isVisible())
        return;
    // Every pose of the sampled motion counts: the dialog must leave the whole of it in sight.
    QRectF swept = _opening->contentBounds();
    for (const LinkageSnapshot& s : _snapshots)
        swept = swept.united(s.doc->contentBounds());
    const LinkageDoc& d = *_opening;
    // Document coordinates become canvas pixels by zoom and pan: an x of 100 at zoom 2 and pan 30
    // lands on 230. The part outside the canvas is cut off, since it cannot be hidden by the
    // dialog.
    const QRectF shown = QRectF(swept.left() * d.zoom + d.panX, swept.top() * d.zoom + d.panY,
        swept.width() * d.zoom, swept.height() * d.zoom)
                             .intersected(QRectF(canvas->rect()));
    // The margin of 22 on each side matches the 44 taken off the window size in the constructor.
    const QRect room = QRect(window->mapToGlobal(QPoint()), window->size()).adjusted(22, 22, -22, -22);
    // The room is in screen coordinates, so the mechanism is shifted from canvas to screen before
    // the two are compared.
    move(analysisDialogPlace(room, size(), shown.translated(canvas->mapToGlobal(QPoint()))));
}

// Covers a dialog destroyed without going through done(). Both calls return at once when their
// work has already been done.
LinkageAnalysisDialog::~LinkageAnalysisDialog()
{
    stopPlayback();
    restore();
}

QWidget* LinkageAnalysisDialog::buildLeftColumn()
{
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(8);

    column->addWidget(section(QStringLiteral("时间范围与帧率")));
    // The document keeps milliseconds and the fields show seconds: 1500 ms gives a window from
    // 1.50 to 7.50.
    const double seconds = _opening->timeMs / 1000;
    const auto field = [](const QString& text, const char* name, const QString& label) {
        auto* edit = new QLineEdit(text);
        edit->setObjectName(QLatin1String(name));
        edit->setAccessibleName(label);
        return edit;
    };
    _start = field(formatFixed(seconds, 2), "analysisStart", QStringLiteral("开始 (s)"));
    _end = field(formatFixed(seconds + 6, 2), "analysisEnd", QStringLiteral("结束 (s)"));
    _fps = field(QStringLiteral("30"), "analysisFps", QStringLiteral("FPS"));
    _fps->setFixedWidth(64);
    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(6);
    fields->setVerticalSpacing(2);
    const QList<QLineEdit*> edits { _start, _end, _fps };
    for (int i = 0; i < edits.size(); ++i) {
        // The accessible name doubles as the visible caption, so the two cannot drift apart.
        fields->addWidget(makeLabel(edits[i]->accessibleName(), 11, 400, "muted"), 0, i);
        fields->addWidget(edits[i], 1, i);
    }
    column->addLayout(fields);
    auto* actions = new QHBoxLayout;
    actions->addWidget(mini(QStringLiteral("重新采样"), [this] { sample(); }));
    _playButton = mini(QStringLiteral("播放"), [this] { play(); });
    _playButton->setObjectName(QStringLiteral("analysisPlay"));
    actions->addWidget(_playButton);
    auto* loop = new QCheckBox(QStringLiteral("循环"));
    loop->setObjectName(QStringLiteral("analysisLoop"));
    loop->setFont(uiFont(11));
    loop->setChecked(_loop);
    connect(loop, &QCheckBox::toggled, this, [this](bool on) { setLoop(on); });
    actions->addWidget(loop);
    actions->addStretch(1);
    column->addLayout(actions);

    column->addWidget(section(QStringLiteral("测量对象")));
    // Left empty here; refreshCharts fills it, because the chips are rebuilt whenever the
    // selection changes.
    _kindChips = new QWidget;
    auto* kindRow = new QHBoxLayout(_kindChips);
    kindRow->setContentsMargins(0, 0, 0, 0);
    kindRow->setSpacing(4);
    column->addWidget(_kindChips);

    const auto checkList = [&](const QString& title, int height,
                               const QList<std::pair<QString, QString>>& rows, const QStringList& measured,
                               bool points) {
        column->addWidget(section(title));
        QVBoxLayout* list = nullptr;
        column->addWidget(roundedBox(scrolledColumn(list, height), tok().surfaceAlt));
        for (const auto& row : rows) {
            const QString& id = row.first;
            auto* check = new QCheckBox(row.second);
            check->setFont(uiFont(11));
            // Ticked before the signal is connected. Otherwise the first ticks would run
            // buildSeries while the chart and legend do not exist yet.
            check->setChecked(measured.contains(id));
            // The id is captured by value, as the rows it comes from are gone once the column is
            // built.
            connect(check, &QCheckBox::toggled, this,
                [this, id, points](bool on) { points ? setPointMeasured(id, on) : setBarMeasured(id, on); });
            list->addWidget(check);
            (points ? _pointChecks : _barChecks).append(check);
        }
        list->addStretch(1);
    };
    QList<std::pair<QString, QString>> pointRows;
    for (const LinkPoint& p : _opening->points)
        pointRows.append({ p.id, p.kind == LinkPointKind::slider ? p.id + QStringLiteral(" 滑块") : p.id });
    checkList(QStringLiteral("有效节点"), 116, pointRows, _pointIds, true);
    QList<std::pair<QString, QString>> barRows;
    for (const LinkBar& b : _opening->bars)
        barRows.append({ b.id, b.id + QStringLiteral("  ") + b.a + QStringLiteral("→") + b.b });
    checkList(QStringLiteral("测量杆件（角度）"), 96, barRows, _barIds, false);

    auto* exports = new QHBoxLayout;
    exports->addWidget(mini(QStringLiteral("导出 CSV"), [this] { exportCsv(); }));
    exports->addWidget(mini(QStringLiteral("导出 GIF"), [this] { exportGif(); }));
    exports->addStretch(1);
    column->addLayout(exports);
    column->addStretch(1);

    auto* area = new QScrollArea;
    area->setWidget(inner);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setFixedWidth(290);
    return area;
}

QWidget* LinkageAnalysisDialog::buildRightArea()
{
    auto* area = new QWidget;
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* titleRow = new QHBoxLayout;
    _chartTitle = makeLabel(QString(), 11.5, 600);
    _chartTitle->setObjectName(QStringLiteral("analysisChartTitle"));
    titleRow->addWidget(_chartTitle);
    titleRow->addStretch(1);
    _chartCount = makeLabel(QString(), 11, 400, "muted");
    _chartCount->setObjectName(QStringLiteral("analysisChartCount"));
    titleRow->addWidget(_chartCount);
    column->addLayout(titleRow);

    _chartChips = new QWidget;
    auto* chips = new QGridLayout(_chartChips);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(4);
    column->addWidget(_chartChips);

    _chart = new LinkageAnalysisChartView;
    _chart->setObjectName(QStringLiteral("analysisChart"));
    column->addWidget(roundedBox(_chart, tok().canvasBg), 1);

    auto* scrub = new QHBoxLayout;
    // The target is a function so that it is worked out at the click, from the frame shown then.
    // It may lie outside the range, such as −1 from frame 0, because goToFrame clamps it.
    const auto step = [&](const QString& text, std::function<int()> target) {
        scrub->addWidget(mini(text, [this, target = std::move(target)] { goToFrame(target()); }));
    };
    step(QStringLiteral("|<"), [] { return 0; });
    step(QStringLiteral("<<"), [this] { return _frame - 1; });
    _slider = new QSlider(Qt::Horizontal);
    _slider->setObjectName(QStringLiteral("analysisSlider"));
    connect(_slider, &QSlider::valueChanged, this, [this](int value) {
        // A value equal to the current frame needs no new document on the canvas.
        if (value != _frame)
            goToFrame(value);
    });
    scrub->addWidget(_slider, 1);
    step(QStringLiteral(">>"), [this] { return _frame + 1; });
    step(QStringLiteral(">|"), [this] { return int(_snapshots.size()) - 1; });
    column->addLayout(scrub);

    QScrollArea* legend = scrolledColumn(_legend, 0);
    legend->setObjectName(QStringLiteral("analysisLegend"));
    QFrame* legendBox = roundedBox(legend, tok().surfaceAlt);
    legendBox->setFixedHeight(154);
    column->addWidget(legendBox);
    return area;
}

// Computes the frames of the window in advance, so playback and scrubbing merely pick from them.
void LinkageAnalysisDialog::sample(bool applyFrameNow)
{
    const AnalysisWindow window = analysisWindowFromTexts(_start->text(), _end->text(), _fps->text());
    // Sampling starts from the opening document, not from the frame on the canvas, so repeated
    // sampling does not build on an earlier pose.
    _snapshots = sampleLinkage(_opening, window.end, window.fps, window.start);
    // Reset before buildSeries, which already reads the current time for the chart and legend.
    _frame = 0;
    buildSeries();
    if (applyFrameNow)
        applyFrame();
}

// Derives the series from the existing snapshots, so a change of kinds, points or bars needs no
// new sampling.
void LinkageAnalysisDialog::buildSeries()
{
    _series = buildLinkageSeries(_snapshots, _barIds, _kinds, _pointIds);
    QSet<QString> ids;
    bool keyFound = false;
    for (const LinkageSeries& s : _series) {
        ids.insert(s.id);
        keyFound = keyFound || analysisSeriesKey(s) == _chartKey;
    }
    // The chosen chart stays as long as one of its series exists; otherwise the first series
    // decides, and no series leaves an empty key.
    if (!keyFound)
        _chartKey = _series.isEmpty() ? QString() : analysisSeriesKey(_series.first());
    // Forgets hidden ids that no longer occur, so a series that is removed and measured again
    // comes back visible.
    _hidden.intersect(ids);
    refreshCharts();
}

// Includes hidden series and keeps the order of _series; the legend rows rely on both.
QList<LinkageSeries> LinkageAnalysisDialog::chartSeries() const
{
    QList<LinkageSeries> shown;
    for (const LinkageSeries& s : _series)
        if (analysisSeriesKey(s) == _chartKey)
            shown.append(s);
    return shown;
}

double LinkageAnalysisDialog::currentTime() const
{
    if (_snapshots.isEmpty())
        return 0;
    // The time comes from the snapshot itself rather than from frame number and rate.
    return _snapshots[std::clamp(_frame, 0, int(_snapshots.size()) - 1)].time;
}

double LinkageAnalysisDialog::currentValue(const LinkageSeries& series) const
{
    const std::optional<QPointF> point = analysisValueAt(series, currentTime());
    return point ? point->y() : 0;
}

void LinkageAnalysisDialog::applyFrame()
{
    // Once the opening document is back, no late frame may replace it.
    if (_snapshots.isEmpty() || _restored)
        return;
    // Replaces the document in the controller with the one of this snapshot; restore() undoes it
    // at the end.
    _controller.linkage()._applyLinkageFrame(
        _snapshots[std::clamp(_frame, 0, int(_snapshots.size()) - 1)].doc);
    refreshFrame();
}

void LinkageAnalysisDialog::goToFrame(int frame)
{
    // The inner max keeps the clamp limits in order when there are no snapshots, and the frame is
    // then 0.
    _frame = std::clamp(frame, 0, std::max(0, int(_snapshots.size()) - 1));
    applyFrame();
}

void LinkageAnalysisDialog::play()
{
    // The same button starts and pauses; pausing keeps the frame, and the next start goes on from
    // there.
    if (_playing) {
        stopPlayback();
        return;
    }
    if (_snapshots.isEmpty())
        sample();
    _playing = true;
    _playButton->setText(QStringLiteral("暂停"));
    // The rate is read at this moment, so a new number in the field changes the pace at the next
    // start.
    _ticker->start(analysisPlayIntervalMs(_fps->text()), [this] { tick(); });
}

void LinkageAnalysisDialog::stopPlayback()
{
    // May be called at any time, also twice in a row as when done() is followed by the destructor.
    if (!_playing)
        return;
    _ticker->stop();
    _playing = false;
    _playButton->setText(QStringLiteral("播放"));
}

void LinkageAnalysisDialog::tick()
{
    if (_frame + 1 < _snapshots.size()) {
        ++_frame;
    } else if (_loop) {
        // The last frame has been on view for a full interval by now, so the loop can start over.
        _frame = 0;
    } else {
        stopPlayback();
        // The last frame is already on the canvas, so the labels are refreshed without applying
        // the document again.
        refreshFrame();
        return;
    }
    applyFrame();
}

void LinkageAnalysisDialog::setLoop(bool loop)
{
    // tick reads this when it reaches the last frame, so a change during playback takes effect at
    // the next end.
    _loop = loop;
}

void LinkageAnalysisDialog::toggleKind(LinkMeasureKind kind)
{
    _kinds = toggledAnalysisKind(_kinds, kind);
    buildSeries();
}

void LinkageAnalysisDialog::setPointMeasured(const QString& id, bool on)
{
    // Removing first keeps the id from appearing twice; a point measured again moves to the end of
    // the list.
    _pointIds.removeAll(id);
    if (on)
        _pointIds.append(id);
    buildSeries();
}

void LinkageAnalysisDialog::setBarMeasured(const QString& id, bool on)
{
    _barIds.removeAll(id);
    if (on)
        _barIds.append(id);
    buildSeries();
}

void LinkageAnalysisDialog::setChartKey(const QString& key)
{
    _chartKey = key;
    // The series do not depend on the chosen chart, so no rebuild is needed.
    refreshCharts();
}

void LinkageAnalysisDialog::toggleHidden(const QString& seriesId)
{
    // QSet::remove returns false when the id was not there, which is the case in which it has to
    // be added.
    if (!_hidden.remove(seriesId))
        _hidden.insert(seriesId);
    refreshCharts();
}

// Rebuilds the chips, the chart and the legend from the current series, then lets refreshFrame
// fill in what depends on the frame. It suits a change of selection; a mere change of frame goes
// straight to refreshFrame.
void LinkageAnalysisDialog::refreshCharts()
{
    const Tokens& t = tok();
    // The cast relies on the layout type chosen in buildLeftColumn; the one for the chart chips
    // relies on buildRightArea in the same way.
    auto* kindRow = static_cast<QHBoxLayout*>(_kindChips->layout());
    dropChildren(kindRow);
    for (const LinkMeasureKind kind : linkEnumValues<LinkMeasureKind>())
        kindRow->addWidget(
            chip(linkEnumShown(kind), _kinds.contains(kind), [this, kind] { toggleKind(kind); }));
    kindRow->addStretch(1);

    auto* chips = static_cast<QGridLayout*>(_chartChips->layout());
    dropChildren(chips);
    // Collects the keys already given a chip; its length is also the place of the next one, four
    // to a row. The sixth chip has 5 keys before it and goes to row 1, column 1, counted from 0.
    QStringList keys;
    for (const LinkageSeries& s : _series) {
        const QString key = analysisSeriesKey(s);
        if (keys.contains(key))
            continue;
        chips->addWidget(chip(analysisChartTitle(&s), key == _chartKey, [this, key] { setChartKey(key); }),
            int(keys.size()) / 4, int(keys.size()) % 4);
        keys.append(key);
    }

    // Two lists are kept: the legend shows all series of this chart, so that a hidden one can be
    // clicked back, while the chart gets just the visible ones.
    const QList<LinkageSeries> charted = chartSeries();
    QList<LinkageSeries> shown;
    for (const LinkageSeries& s : charted)
        if (!_hidden.contains(s.id))
            shown.append(s);
    _chartTitle->setText(
        QStringLiteral("曲线 · ") + analysisChartTitle(charted.isEmpty() ? nullptr : &charted.first()));
    // Visible and all series of this chart, then the series of all charts: 2/3 and 7 means one of
    // three is hidden here.
    _chartCount->setText(
        QStringLiteral("%1/%2 条 · 共 %3 条").arg(shown.size()).arg(charted.size()).arg(_series.size()));
    _chart->setChart(LinkageAnalysisChart(shown, t, currentTime()));

    dropChildren(_legend);
    // The old labels are about to be deleted, so their pointers must go before refreshFrame writes
    // through this list.
    _legendValues.clear();
    _legendStats.clear();
    for (const LinkageSeries& s : charted) {
        const bool hidden = _hidden.contains(s.id);
        auto* row = new ClickableFrame;
        row->setObjectName(QStringLiteral("legendRow"));
        row->setCursor(Qt::PointingHandCursor);
        // The id is copied, since the click comes after the local list of series is gone.
        row->setOnClick([this, id = s.id] { toggleHidden(id); });
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(6, 3, 6, 3);
        auto* bar = new QWidget;
        bar->setFixedSize(12, 4);
        bar->setAttribute(Qt::WA_StyledBackground);
        QColor barColour = QColor::fromRgba(s.color);
        barColour.setAlphaF(hidden ? 0.25 : 1);
        bar->setStyleSheet(QStringLiteral("background:%1;").arg(cssColor(barColour)));
        line->addWidget(bar);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(makeLabel(s.label, 10.5, 600, hidden ? "muted" : ""));
        QLabel* values = makeLabel(QString(), 10, 400, "muted");
        // Computed once per rebuild because it does not depend on the frame, while refreshFrame
        // runs at each tick.
        _legendStats.append(analysisSeriesStats(s));
        texts->addWidget(values);
        _legendValues.append(values);
        line->addLayout(texts, 1);
        auto* eye = new QLabel;
        eye->setPixmap(materialIcon(hidden ? QStringLiteral("visibility_off") : QStringLiteral("visibility"),
            qcolor(hidden ? t.textMute : t.textDim), 16)
                           .pixmap(16, 16));
        line->addWidget(eye);
        _legend->addWidget(row);
    }
    _legend->addStretch(1);
    refreshFrame();
}

// Updates what changes with the frame: time text, slider, cursor in the chart and current values
// in the legend. Rows and chips stay as they are, which keeps playback light.
void LinkageAnalysisDialog::refreshFrame()
{
    const int n = int(_snapshots.size());
    const int shownFrame = std::clamp(_frame, 0, std::max(0, n - 1));
    _timeLabel->setText(QStringLiteral("t = ") + formatFixed(currentTime(), 3) + QStringLiteral(" s · 帧 ")
        + QString::number(shownFrame + 1) + QLatin1Char('/') + QString::number(n));
    {
        // Without the blocker, setting the range or value would emit valueChanged and lead back
        // into goToFrame.
        const QSignalBlocker block(_slider);
        // The maximum is at least 1 so that the slider keeps a range with one frame or none;
        // goToFrame clamps a position past the last frame.
        _slider->setRange(0, std::max(1, n - 1));
        _slider->setValue(std::clamp(_frame, 0, std::max(1, n - 1)));
    }
    const LinkageAnalysisChart& shown = _chart->chart();
    // The series list is shared with the shown chart, so a repaint follows only when the cursor
    // time or the palette differs.
    _chart->setChart(LinkageAnalysisChart(shown.series(), tok(), currentTime()));
    const QList<LinkageSeries> charted = chartSeries();
    // Legend row i belongs to charted series i, because both come from chartSeries() in the same
    // order.
    for (int i = 0; i < _legendValues.size() && i < charted.size(); ++i)
        _legendValues[i]->setText(legendText(charted[i], currentValue(charted[i]), _legendStats[i]));
}

void LinkageAnalysisDialog::exportCsv()
{
    // Exports all measured series, including hidden ones and those of other charts.
    saveLinkageBytes(this, _controller, _pickFile, linkageSeriesCsv(_series).toUtf8(),
        _controller.project().name + QStringLiteral("-运动分析.csv"), QStringLiteral(".csv"));
}

void LinkageAnalysisDialog::exportGif()
{
    // Guards against the dialog being destroyed while the options are being asked for; `this` must
    // not be used after that.
    const QPointer<QWidget> mounted(this);
    const std::optional<LinkageGifOptions> options = askLinkageGifOptions(this);
    if (!options || !mounted)
        return;
    // The number of frames is passed now, but the snapshots are fetched through a function and so
    // are read when it is called.
    saveLinkageGif(
        this, _controller, _pickFile, *options, _snapshots.size(), [this] { return _snapshots; },
        QStringLiteral("-运动分析.gif"));
}

void LinkageAnalysisDialog::restore()
{
    if (_restored)
        return;
    // Set before the opening document goes back, so that applyFrame refuses a frame arriving from
    // now on.
    _restored = true;
    // The document goes back before the hold is released; in the other order a timed save in
    // between could write a frame of the analysis.
    _controller.linkage()._applyLinkageFrame(_opening);
    _controller.linkage().holdLinkageDocument(nullptr);
}

// QDialog's accept and reject both end here, so playback stops and the opening document returns
// however the dialog is closed.
void LinkageAnalysisDialog::done(int result)
{
    stopPlayback();
    restore();
    AppDialog::done(result);
}

void showLinkageAnalysis(QWidget* context, AppController& controller, const PickFileFn& pickFile)
{
    // The dialog lives on the stack and run() lasts until it closes; its destructor then does the
    // cleanup if done() has not.
    LinkageAnalysisDialog dialog(context, controller, pickFile, std::make_unique<QtTicker>());
    dialog.run();
}

} // namespace kvq
