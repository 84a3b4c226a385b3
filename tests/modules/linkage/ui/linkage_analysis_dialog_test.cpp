/*
 * Checks the linkage motion analysis dialog: first its pure rules (field parsing, kind toggling,
 * target choice, statistics), then the dialog itself. The fixture's open() builds the dialog
 * around a hand-fired ticker, so playback advances when fire() is called and not with real time.
 * Scrubbing puts the chosen snapshot's document into the controller's project, so the tests keep
 * the opening document and compare it again after closing. Where a modal dialog is involved,
 * onNextDialog must be registered before the call that opens it, because that call returns after
 * the dialog has closed.
 */
#include "modules/linkage/ui/linkage_analysis_chart.h"
#include "modules/linkage/ui/linkage_analysis_dialog.h"
#include "modules/linkage/ui/linkage_export_fixture.h"
#include "modules/linkage/ui/linkage_view.h"
#include "persistence/file_io.h"
#include "support/outside_tool.h"
#include "ui/dialogs/dialog_test_util.h"
#include "ui/widgets.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace kvq::testing {
namespace {

TEST(LinkageAnalysisRules, FieldsKindsAndTargets)
{
    struct Window {
        const char *start, *end, *fps;
        double from, to, rate;
    };
    // Text that is not a finite number falls back: start to 0, end to start + 6, rate to 30, so
    // "nan" and "inf" count as unreadable. A readable rate is held between 1 and 120, which turns
    // 500 into 120 and 0.2 into 1.
    const Window windows[] = {
        { "1.23", "7.23", "30", 1.23, 7.23, 30 },
        { "2", "x", "30", 2, 8, 30 }, // an end that does not read: start + 6
        { "2", "1", "30", 2, 2.01, 30 }, // raised to start + 0.01
        { "abc", "nan", "inf", 0, 6, 30 },
        { "0", "6", "500", 0, 6, 120 },
        { "0", "6", "0.2", 0, 6, 1 },
    };
    for (const Window& w : windows) {
        SCOPED_TRACE(std::string(w.start) + " / " + w.end + " / " + w.fps);
        const AnalysisWindow got = analysisWindowFromTexts(
            QString::fromLatin1(w.start), QString::fromLatin1(w.end), QString::fromLatin1(w.fps));
        EXPECT_DOUBLE_EQ(got.start, w.from);
        EXPECT_DOUBLE_EQ(got.end, w.to);
        EXPECT_DOUBLE_EQ(got.fps, w.rate);
    }
    // Playback runs at 1 to 60 frames per second.
    EXPECT_EQ(analysisPlayIntervalMs(QStringLiteral("30")), 33);
    // The interval is 1000 / rate, rounded: 500 is held to 60 and gives 16.67, so 17. Text that
    // does not read counts as 30, hence 33.
    EXPECT_EQ(analysisPlayIntervalMs(QStringLiteral("500")), 17);
    EXPECT_EQ(analysisPlayIntervalMs(QStringLiteral("x")), 33);
    EXPECT_EQ(analysisPlayIntervalMs(QStringLiteral("0")), 1000);

    using K = LinkMeasureKind;
    // A kind that is off is appended at the end and one that is on is taken out, except that the
    // last one left stays, so a toggle cannot empty the list.
    EXPECT_EQ(toggledAnalysisKind({ K::displacement }, K::displacement), QList<K> { K::displacement });
    EXPECT_EQ(toggledAnalysisKind({ K::displacement }, K::force), (QList<K> { K::displacement, K::force }));
    EXPECT_EQ(toggledAnalysisKind({ K::force, K::velocity }, K::force), QList<K> { K::velocity });

    // Five points and three bars: the first three points and first two bars unless some are
    // selected, points and bars decided apart.
    const LinkageDocPtr doc = crankRocker();
    AnalysisTargets targets = analysisDefaultTargets(*doc, {}, {});
    EXPECT_EQ(targets.pointIds, QStringList({ "P1", "P2", "P3" }));
    EXPECT_EQ(targets.barIds, QStringList({ "B1", "B2" }));
    // The selected S1 replaces the default points instead of being added to them.
    targets = analysisDefaultTargets(*doc, { *doc->pointById(QStringLiteral("S1")) }, {});
    EXPECT_EQ(targets.pointIds, QStringList({ "S1" }));
    EXPECT_EQ(targets.barIds, QStringList({ "B1", "B2" }));

    LinkageSeries s;
    s.points = { { 0, 1 }, { 1, -3 }, { 2, 5 } };
    const AnalysisStats stats = analysisSeriesStats(s);
    EXPECT_EQ(stats.min, -3);
    EXPECT_EQ(stats.max, 5);
    EXPECT_EQ(stats.mean, 1);
    // An empty series has no values to divide by; its mean is 0 and not NaN.
    EXPECT_EQ(analysisSeriesStats(LinkageSeries()).mean, 0);
    s.kind = LinkMeasureKind::velocity;
    s.unit = QStringLiteral("°/s");
    EXPECT_EQ(analysisSeriesKey(s), QStringLiteral("velocity|°/s"));
    EXPECT_EQ(analysisChartTitle(&s), QStringLiteral("速度 · °/s"));
    EXPECT_EQ(analysisChartTitle(nullptr), QStringLiteral("曲线"));
}

class LinkageAnalysis : public LinkageExportTest {
protected:
    std::unique_ptr<LinkageAnalysisDialog> open()
    {
        // The dialog takes ownership of the ticker, so the raw pointer must be taken before the
        // move and may be used just as long as that dialog lives.
        auto ticking = std::make_unique<ManualTicker>();
        player = ticking.get();
        auto dialog = std::make_unique<LinkageAnalysisDialog>(view.get(), *c, pickFile, std::move(ticking));
        QApplication::processEvents(); // the first frame goes to the canvas once the dialog is drawn
        return dialog;
    }

    QString text(const LinkageAnalysisDialog& d, const char* name) const
    {
        return d.findChild<QLabel*>(QLatin1String(name))->text();
    }

    QList<ClickableFrame*> legendRows(const LinkageAnalysisDialog& d) const
    {
        QList<ClickableFrame*> rows;
        // isHidden() is asked and not !isVisible(), because children of a dialog that was never
        // shown are all invisible, while isHidden() still tells the rows hidden explicitly.
        for (auto* row : d.findChildren<ClickableFrame*>(QStringLiteral("legendRow")))
            if (!row->isHidden())
                rows.append(row);
        return rows;
    }

    ManualTicker* player = nullptr;
};

TEST_F(LinkageAnalysis, OpensOnTheSelectionWithChartsByKindAndUnit)
{
    c->linkage().selectLinkageIds({ QStringLiteral("P3"), QStringLiteral("S1") });
    const LinkageDocPtr opening = c->project().linkage;
    const auto d = open();
    EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("analysisStart"))->text(), QStringLiteral("1.23"));
    EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("analysisEnd"))->text(), QStringLiteral("7.23"));
    EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("analysisFps"))->text(), QStringLiteral("30"));
    EXPECT_EQ(d->pointIds(), QStringList({ "P3", "S1" }));
    EXPECT_EQ(d->barIds(), QStringList({ "B1", "B2" }));
    // Six seconds at 30 frames per second with both ends included: 6 × 30 + 1 = 181.
    ASSERT_EQ(d->snapshots().size(), 181);
    EXPECT_EQ(c->project().linkage, d->snapshots()[0].doc); // frame 0 on the canvas
    EXPECT_EQ(text(*d, "analysisTime"), QStringLiteral("t = 1.230 s · 帧 1/181"));

    // Displacement: X and Y of both points in mm, the bar angles in degrees, as two charts.
    EXPECT_EQ(d->chartKey(), QStringLiteral("displacement|mm"));
    EXPECT_EQ(d->chartSeries().size(), 4);
    EXPECT_EQ(text(*d, "analysisChartTitle"), QStringLiteral("曲线 · 位移 · mm"));
    // The numbers are the series shown, the series on this chart and the series in total: 2 points
    // × 2 axes = 4, plus 2 bar angles = 6.
    EXPECT_EQ(text(*d, "analysisChartCount"), QStringLiteral("4/4 条 · 共 6 条"));
    d->toggleKind(LinkMeasureKind::velocity);
    QStringList keys;
    for (const LinkageSeries& s : d->series())
        if (!keys.contains(analysisSeriesKey(s)))
            keys.append(analysisSeriesKey(s));
    // Keys are collected in order of first appearance, so this also pins the series order: the
    // points' series of both kinds come before those of the bars.
    EXPECT_EQ(keys, QStringList({ "displacement|mm", "velocity|mm/s", "displacement|°", "velocity|°/s" }));
    d->toggleKind(LinkMeasureKind::displacement);
    d->toggleKind(LinkMeasureKind::velocity); // the last kind stays
    EXPECT_EQ(d->kinds(), QList<LinkMeasureKind> { LinkMeasureKind::velocity });
    EXPECT_EQ(d->chartKey(), QStringLiteral("velocity|mm/s"));

    // The legend lists the chart's series with their statistics; the chart gets the shown ones.
    d->goToFrame(30);
    const QList<LinkageSeries> charted = d->chartSeries();
    const QList<ClickableFrame*> rows = legendRows(*d);
    ASSERT_EQ(rows.size(), charted.size());
    const AnalysisStats stats = analysisSeriesStats(charted[0]);
    // The current value is read at index 30 because a series holds its values in frame order,
    // index for index with the snapshots.
    const QString expected = QStringLiteral("当前 ") + analysisNumberText(charted[0].points[30].y())
        + QStringLiteral(" mm/s · 最小 ") + analysisNumberText(stats.min) + QStringLiteral(" · 最大 ")
        + analysisNumberText(stats.max) + QStringLiteral(" · 平均 ") + analysisNumberText(stats.mean);
    bool found = false;
    for (auto* label : rows[0]->findChildren<QLabel*>())
        found = found || label->text() == expected;
    EXPECT_TRUE(found) << expected.toStdString();
    QTest::mouseClick(rows[0], Qt::LeftButton);
    EXPECT_TRUE(d->hiddenIds().contains(charted[0].id));
    auto* chart = d->findChild<LinkageAnalysisChartView*>(QStringLiteral("analysisChart"));
    EXPECT_EQ(chart->chart().series().size(), charted.size() - 1);
    EXPECT_DOUBLE_EQ(chart->chart().cursorTime(), d->snapshots()[30].time);
    // The click has already hidden the first series and another toggle would bring it back, so the
    // loop starts at the second.
    for (const LinkageSeries& s : charted.mid(1))
        d->toggleHidden(s.id);
    EXPECT_EQ(text(*d, "analysisChartCount"), QStringLiteral("0/4 条 · 共 6 条"));
    EXPECT_TRUE(chart->chart().series().isEmpty());
    EXPECT_EQ(legendRows(*d).size(), 4); // hidden series stay listed

    // Without the points, the bar chart is shown and the hidden ids of the points are forgotten.
    d->setPointMeasured(QStringLiteral("P3"), false);
    d->setPointMeasured(QStringLiteral("S1"), false);
    EXPECT_EQ(d->chartKey(), QStringLiteral("velocity|°/s"));
    EXPECT_TRUE(d->hiddenIds().isEmpty());
    EXPECT_EQ(d->frame(), 30); // rebuilding the series keeps the frame
    EXPECT_EQ(c->project().linkage, d->snapshots()[30].doc);
    EXPECT_NE(c->project().linkage, opening);
}

// Scrubbing is watched on the canvas: the dialog opens where it covers none of the motion when the
// window has room for that, and its header moves it.
TEST_F(LinkageAnalysis, OpensBesideTheMotionAndMovesByItsHeader)
{
    view->resize(1900, 1000);
    auto* canvas = new LinkageView(*c, view.get()); // between the side panels
    canvas->setGeometry(320, 60, 1240, 900);
    view->show();
    QApplication::processEvents();
    const struct {
        const char* where;
        double panX, panY;
    } views[] = { { "left", 60, 300 }, { "right", 1000, 300 }, { "top", 480, 45 }, { "bottom", 480, 760 } };
    for (const auto& v : views) {
        SCOPED_TRACE(v.where);
        // A scale of 1 lets the document coordinates below become canvas pixels by adding the pan
        // alone.
        c->linkage().setLinkageView(v.panX, v.panY, 1);
        QApplication::processEvents();
        const auto d = open();
        d->show();
        QApplication::processEvents();
        const QRect covered = d->frameGeometry();
        EXPECT_TRUE(QRect(view->mapToGlobal(QPoint()), view->size()).contains(covered));
        int points = 0;
        // Walks through all snapshots and not just the current frame, since the dialog has to stay
        // clear of the whole motion.
        for (const LinkageSnapshot& s : d->snapshots())
            for (const LinkPoint& p : s.doc->points) {
                const QPoint at = canvas->mapToGlobal(QPointF(p.x + v.panX, p.y + v.panY)).toPoint();
                // A point outside the canvas could hardly lie under the dialog and would make a
                // count of 0 meaningless, so such a view fails the test.
                ASSERT_TRUE(canvas->rect().contains(canvas->mapFromGlobal(at))) << "the motion is on screen";
                points += covered.contains(at);
            }
        EXPECT_EQ(points, 0) << "points of the motion under the dialog";
        d->reject();
    }

    const auto d = open();
    d->show();
    QApplication::processEvents();
    auto* header = d->findChild<QWidget*>(QStringLiteral("analysisHeader"));
    ASSERT_TRUE(header);
    const QPoint from = d->pos();
    const QPoint grip(40, header->height() / 2);
    // The header moves with the dialog during the drag. Fixing the origin once in global
    // coordinates keeps the pointer's path independent of that.
    const QPoint origin = header->mapToGlobal(QPoint()); // where the pointer's path is measured from
    const auto send = [&](QEvent::Type type, QPoint path, Qt::MouseButton button, Qt::MouseButtons held) {
        const QPoint global = origin + path;
        // The local position is worked out anew for each event, because the header may have moved
        // since the previous one.
        QMouseEvent e(type, header->mapFromGlobal(global), global, button, held, Qt::NoModifier);
        QApplication::sendEvent(header, &e);
    };
    send(QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, grip + QPoint(-60, 20), Qt::NoButton, Qt::LeftButton);
    // Offsets count from the press, not from the previous event: the dialog ends at (-120, 35),
    // whereas adding up both moves would give (-180, 55).
    send(QEvent::MouseMove, grip + QPoint(-120, 35), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, grip + QPoint(-120, 35), Qt::LeftButton, Qt::NoButton);
    send(QEvent::MouseMove, grip + QPoint(300, 300), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(d->pos(), from + QPoint(-120, 35));
    EXPECT_TRUE(d->isVisible());
}

TEST_F(LinkageAnalysis, ScrubsAndPlaysOnTheTimer)
{
    const auto d = open();
    auto* play = d->findChild<QPushButton*>(QStringLiteral("analysisPlay"));
    const int last = int(d->snapshots().size()) - 1;
    d->goToFrame(last);
    d->goToFrame(d->frame() + 1);
    EXPECT_EQ(d->frame(), last);
    d->goToFrame(0);
    d->goToFrame(-1);
    EXPECT_EQ(d->frame(), 0);

    // Playback takes its interval from this field when it starts, but the snapshots stay the 181
    // sampled at opening. The checks below rely on that, as last must still be the final frame.
    d->findChild<QLineEdit*>(QStringLiteral("analysisFps"))->setText(QStringLiteral("500"));
    play->click();
    EXPECT_TRUE(d->playing());
    EXPECT_EQ(play->text(), QStringLiteral("暂停"));
    EXPECT_EQ(player->periodMs, 17);
    player->fire();
    EXPECT_EQ(d->frame(), 1);
    EXPECT_EQ(c->project().linkage, d->snapshots()[1].doc);

    // Looping: from the last frame back to the first.
    d->goToFrame(last);
    player->fire();
    EXPECT_EQ(d->frame(), 0);
    // Without looping, playback stops on the last frame.
    d->setLoop(false);
    d->goToFrame(last);
    player->fire();
    EXPECT_EQ(d->frame(), last);
    EXPECT_FALSE(d->playing());
    EXPECT_FALSE(player->running());
    EXPECT_EQ(play->text(), QStringLiteral("播放"));

    // "重新采样" reads the fields again: 2 to 8 s at 120 frames per second.
    d->findChild<QLineEdit*>(QStringLiteral("analysisStart"))->setText(QStringLiteral("2"));
    // An end that does not read becomes 2 + 6 = 8. The rate field still holds 500, which counts as
    // 120, so there are 6 × 120 + 1 = 721 snapshots.
    d->findChild<QLineEdit*>(QStringLiteral("analysisEnd"))->setText(QStringLiteral("x"));
    d->sample();
    ASSERT_EQ(d->snapshots().size(), 721);
    EXPECT_DOUBLE_EQ(d->snapshots().first().time, 2);
    EXPECT_NEAR(d->snapshots().last().time, 8, 1e-9);
    EXPECT_EQ(d->frame(), 0);
}

TEST_F(LinkageAnalysis, ClosingRestoresTheOpeningDocumentWithoutUndoOrDirtyChange)
{
    for (const bool dirty : { false, true }) {
        SCOPED_TRACE(dirty);
        c->setDirty(dirty);
        const LinkageDocPtr opening = c->project().linkage;
        const qsizetype undo = c->undoStack().size();
        {
            // The inner scope destroys the dialog early, so the document is compared once after
            // reject() and again after the destructor.
            const auto d = open();
            d->goToFrame(90);
            d->findChild<QPushButton*>(QStringLiteral("analysisPlay"))->click();
            player->fire();
            EXPECT_NE(c->project().linkage, opening);
            d->reject();
            // Playback is still running when the dialog is rejected, so closing has to stop the
            // ticker. This is asked here because player dangles once the dialog is gone.
            EXPECT_FALSE(player->running());
            EXPECT_EQ(c->project().linkage, opening);
        }
        EXPECT_EQ(c->project().linkage, opening);
        EXPECT_EQ(c->undoStack().size(), undo);
        EXPECT_EQ(c->dirty(), dirty);
    }
}

TEST_F(LinkageAnalysis, TheTimedSaveNeverWritesAShownFrame)
{
    const QString file = *c->linkage().linkageFilePath();
    const LinkageDocPtr opening = c->project().linkage;
    c->start();
    c->setDirty(true);
    const auto d = open();
    d->goToFrame(120);
    // Makes sure frame 120 encodes differently from the opening document; otherwise the file
    // comparison below would prove nothing.
    ASSERT_NE(c->project().linkage->encode(), opening->encode());
    autosaveTicker->fire(); // the first eligible tick starts the clock
    // The clock is advanced by hand, so eleven minutes pass without waiting and the next tick
    // finds a save due.
    clock->advanceSecs(11 * 60);
    autosaveTicker->fire();
    EXPECT_EQ(readFileBytes(file), opening->encode());
    EXPECT_FALSE(c->dirty()); // what is on disk is what the dialog gives back
    d->reject();
    EXPECT_EQ(c->project().linkage, opening);
    EXPECT_FALSE(c->dirty());

    // Once the dialog is gone the timed save writes the document itself again.
    c->setDirty(true);
    // Hands the first bar back with its own values. The file is then compared with the project's
    // current document and not with opening, because this call may have replaced it.
    c->linkage().updateLinkageBar(c->project().linkage->bars[0]);
    clock->advanceSecs(11 * 60);
    autosaveTicker->fire();
    EXPECT_EQ(readFileBytes(file), c->project().linkage->encode());
}

TEST_F(LinkageAnalysis, OpensModallyAndClosesOnlyFromItsOwnControls)
{
    const LinkageDocPtr opening = c->project().linkage;
    view->show();
    // Set in the callback and checked after the call, so its expectations cannot be skipped
    // unnoticed.
    bool seen = false;
    onNextDialog([&](QWidget* dialog) {
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->objectName(), QStringLiteral("linkageAnalysisDialog"));
        // The click goes to the native window, where Qt applies modality; sent straight to the
        // widget it would bypass the modal block.
        QTest::mouseClick(view->windowHandle(), Qt::LeftButton, {}, QPoint(2, 2)); // beside it: stays open
        EXPECT_TRUE(dialog->isVisible());
        seen = true;
        dialog->findChild<QToolButton*>(QStringLiteral("analysisClose"))->click();
    });
    showLinkageAnalysis(view.get(), *c, pickFile);
    EXPECT_TRUE(seen);
    EXPECT_EQ(c->project().linkage, opening);

    onNextDialog([](QWidget* dialog) {
        ASSERT_TRUE(dialog);
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    showLinkageAnalysis(view.get(), *c, pickFile);
    EXPECT_EQ(c->project().linkage, opening);
    EXPECT_FALSE(QApplication::activeModalWidget());
}

TEST_F(LinkageAnalysis, ExportsItsSeriesAndFrames)
{
    const auto d = open();
    // The picker answers with nextPick and records the request in picks, so the path must be set
    // before exporting.
    nextPick = ts.path(QStringLiteral("series.csv"));
    d->exportCsv();
    EXPECT_EQ(picks.last().defaultName, QStringLiteral("泵站-运动分析.csv"));
    EXPECT_EQ(readFileBytes(*nextPick), linkageSeriesCsv(d->series()).toUtf8());

    // The GIF holds the dialog's own 181 frames whatever the options' window says.
    nextPick = ts.path(QStringLiteral("motion.gif"));
    onNextDialog([](QWidget* dialog) {
        ASSERT_TRUE(dialog);
        dialog->findChild<QComboBox*>(QStringLiteral("gifSize"))->setCurrentIndex(0);
        buttonNamed(dialog, QStringLiteral("导出"))->click();
    });
    d->exportGif();
    EXPECT_EQ(picks.last().defaultName, QStringLiteral("泵站-运动分析.gif"));
    QByteArray out;
    // Frames are counted just where giftext runs and gives output. It lists one delay line per
    // frame, so counting those lines counts the frames.
    if (runToolOnFile(QStringLiteral("giftext"), { QStringLiteral("{}") }, *nextPick, &out) == 0
        && !out.isEmpty()) {
        EXPECT_EQ(QString::fromUtf8(out).count(QStringLiteral("DelayTime: 8\n")), 181);
    }
}

} // namespace
} // namespace kvq::testing
