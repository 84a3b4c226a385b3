/*
 * Feeds short runs of snapshots with motions known in closed form to buildLinkageSeries and
 * compares the series with values worked out by hand: order, labels, colours, rates and forces.
 * Many checks pick series by index, so they rest on the order pinned by the first test: points
 * first, within a point by kind and then axis, bars last. The later tests take series, built by
 * hand or from snapshots, through range() and linkageSeriesCsv, and the last has Python's csv
 * reader read the text back.
 */
#include "linkage_test_docs.h"
#include "modules/linkage/domain/linkage_analysis.h"
#include "support/outside_tool.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <array>
#include <cmath>
#include <gtest/gtest.h>

using namespace kvq;
using namespace kvq::test;

namespace {

// Snapshots of a point moving on x = 10·t² and a bar P1–P2 turning with it, every 0.1 s.
QList<LinkageSnapshot> parabola(int n, double mmPerUnit = 1)
{
    QList<LinkageSnapshot> out;
    for (int k = 0; k < n; ++k) {
        const double t = k * 0.1;
        LinkageDoc d;
        // P2 keeps y at 5, so its Y rates are exactly 0, while its x runs 0, 0.1, 0.4, 0.9 for n =
        // 4.
        d.points = { pt("P1", 0, 0, true), pt("P2", 10 * t * t, 5) };
        d.bars = { bar("B1", "P1", "P2") };
        d.mmPerUnit = mmPerUnit;
        out.append({ t, std::make_shared<const LinkageDoc>(d) });
    }
    return out;
}

QList<double> ys(const LinkageSeries& s)
{
    QList<double> out;
    for (const QPointF& p : s.points)
        out << p.y();
    return out;
}

} // namespace

TEST(LinkageSeries, OrderIdsLabelsUnitsAndColours)
{
    using K = LinkMeasureKind;
    const auto series
        = buildLinkageSeries(parabola(4), { "B1" }, { K::displacement, K::velocity }, { "P1", "P2" });
    QStringList ids, labels, units;
    QList<Argb> colours;
    for (const LinkageSeries& s : series) {
        ids << s.id;
        labels << s.label;
        units << s.unit;
        colours << s.color;
    }
    EXPECT_EQ(ids,
        (QStringList { "P1#x#d", "P1#y#d", "P1#x#velocity", "P1#y#velocity", "P2#x#d", "P2#y#d",
            "P2#x#velocity", "P2#y#velocity", "B1#angle#d", "B1#angle#velocity" }));
    EXPECT_EQ(labels,
        (QStringList { "P1 X", "P1 Y", "P1 X 速度", "P1 Y 速度", "P2 X", "P2 Y", "P2 X 速度", "P2 Y 速度",
            "B1 角度", "B1 角速度" }));
    EXPECT_EQ(units, (QStringList { "mm", "mm", "mm/s", "mm/s", "mm", "mm", "mm/s", "mm/s", "°", "°/s" }));
    // Indexes follow the id list above: 0 and 2 are P1's X, 1 and 3 its Y, 8 and 9 the angle of B1
    // and its rate.
    EXPECT_EQ(colours[0], colours[2]) << "a point's X keeps its colour from kind to kind";
    EXPECT_EQ(colours[1], colours[3]);
    EXPECT_EQ(colours[8], colours[9]);

    const auto more = buildLinkageSeries(parabola(4), { "B1" }, { K::acceleration, K::force }, { "P2" });
    QStringList moreIds, moreLabels;
    for (const LinkageSeries& s : more) {
        moreIds << s.id;
        moreLabels << s.label + u'|' + s.unit;
    }
    EXPECT_EQ(moreIds,
        (QStringList {
            "P2#x#acceleration", "P2#y#acceleration", "P2#force#force", "B1#angle#acceleration" }));
    EXPECT_EQ(moreLabels,
        (QStringList { "P2 X 加速度|mm/s²", "P2 Y 加速度|mm/s²", "P2 支反力|N", "B1 角加速度|°/s²" }));
    EXPECT_TRUE(buildLinkageSeries({}, { "B1" }, { K::displacement }, { "P1" }).isEmpty());
}

namespace {

// CIE 1976 distance of two colours in L*a*b* (D65): about 2 is the least a reader tells apart, and
// thin curves need far more.
double colourDistance(Argb a, Argb b)
{
    // Takes 0xAARRGGBB and leaves the alpha out: undo the sRGB curve, mix the linear channels to
    // X, Y and Z, divide by the white point, then take the compressed roots. White comes out near
    // L 100, a 0, b 0.
    const auto lab = [](Argb c) {
        const auto linear = [](int v) {
            const double s = v / 255.0;
            return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        const double r = linear((c >> 16) & 0xff), g = linear((c >> 8) & 0xff), bl = linear(c & 0xff);
        const auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116; };
        const double x = f((0.4124 * r + 0.3576 * g + 0.1805 * bl) / 0.95047);
        const double y = f(0.2126 * r + 0.7152 * g + 0.0722 * bl);
        const double z = f((0.0193 * r + 0.1192 * g + 0.9505 * bl) / 1.08883);
        return std::array<double, 3> { 116 * y - 16, 500 * (x - y), 200 * (y - z) };
    };
    const auto p = lab(a), q = lab(b);
    return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
}

} // namespace

// The curves of one chart are told apart by colour, and a series keeps its colour while other kinds,
// points or bars are measured or not.
TEST(LinkageSeries, ColoursDistinctInAChartAndKeptPerSeries)
{
    using K = LinkMeasureKind;
    // Gauges the measure itself: this pair must fall under 20, so the floor of 25 used below would
    // reject it.
    EXPECT_LT(colourDistance(0xffff8a5c, 0xfffb923c), 20) << "two oranges no reader tells apart";

    LinkageDoc d;
    // Six points in a zigzag, y being 7, 1, 8, 2, 9, 3 (the product first, then the remainder),
    // with five bars linking neighbours.
    for (int i = 1; i <= 6; ++i)
        d.points.append(pt(qPrintable(QStringLiteral("P%1").arg(i)), i * 20, i * 7 % 13, i == 1));
    for (int i = 1; i <= 5; ++i)
        d.bars.append(bar(qPrintable(QStringLiteral("B%1").arg(i)), qPrintable(QStringLiteral("P%1").arg(i)),
            qPrintable(QStringLiteral("P%1").arg(i + 1))));
    const LinkageDocPtr doc = std::make_shared<const LinkageDoc>(d);
    const QList<LinkageSnapshot> snaps { { 0, doc }, { 0.1, doc }, { 0.2, doc } };
    const QStringList points { "P1", "P2", "P3", "P4", "P5", "P6" };
    const QStringList bars { "B1", "B2", "B3", "B4", "B5" };
    const QList<K> kinds { K::displacement, K::velocity, K::acceleration, K::force };

    const QList<LinkageSeries> all = buildLinkageSeries(snaps, bars, kinds, points);
    QHash<QString, Argb> colourOf;
    // Holds pointers into all, which must stay alive and unchanged while the charts are read.
    QHash<QString, QList<const LinkageSeries*>> charts;
    for (const LinkageSeries& s : all) {
        colourOf.insert(s.id, s.color);
        charts[linkEnumName(s.kind) + u'|' + s.unit].append(&s);
    }
    // Points give four charts (mm, mm/s, mm/s², N) and bars three (°, °/s, °/s²). The fullest,
    // displacement in mm, holds 6 x 2 = 12 curves, so 66 pairs.
    ASSERT_EQ(charts.size(), 7);
    for (const auto& [key, chart] : charts.asKeyValueRange())
        for (qsizetype i = 0; i < chart.size(); ++i)
            for (qsizetype j = i + 1; j < chart.size(); ++j)
                EXPECT_GE(colourDistance(chart[i]->color, chart[j]->color), 25)
                    << key.toStdString() << ": " << chart[i]->label.toStdString() << " and "
                    << chart[j]->label.toStdString();

    // Measured in another order, with kinds, points and bars left out: the colours stay.
    const struct {
        QList<K> kinds;
        QStringList points, bars;
    } toggles[] = {
        { { K::force }, points, bars },
        { { K::velocity, K::displacement }, points, bars },
        { { K::force, K::acceleration }, { "P2", "P1" }, { "B3" } },
        { kinds, { "P6", "P4" }, { "B5", "B1" } },
        { { K::displacement }, { "P3" }, {} },
    };
    for (const auto& t : toggles)
        for (const LinkageSeries& s : buildLinkageSeries(snaps, t.bars, t.kinds, t.points))
            EXPECT_EQ(s.color, colourOf.value(s.id)) << s.label.toStdString();
}

TEST(LinkageSeries, DifferencesFollowTheMotion)
{
    using K = LinkMeasureKind;
    const auto s
        = buildLinkageSeries(parabola(6, 2), {}, { K::displacement, K::velocity, K::acceleration }, { "P2" });
    ASSERT_EQ(s.size(), 6);
    // x = 20·t² mm at 2 mm per unit: velocity 40·t by central differences, one-sided at the ends.
    EXPECT_NEAR(s[0].points[3].y(), 20 * 0.09, 1e-9);
    // (1.8 - 0.2) / 0.2 = 8, the exact rate at 0.2 s. The ends are one-sided: (0.2 - 0) / 0.1 = 2
    // at the start, where the true rate is 0, and (5 - 3.2) / 0.1 = 18 at the end, where it is 20.
    EXPECT_NEAR(s[2].points[2].y(), 8, 1e-9);
    EXPECT_NEAR(s[2].points[0].y(), 2, 1e-9);
    EXPECT_NEAR(s[2].points[5].y(), 18, 1e-9);
    // 40 at the ends too, so the acceleration is not the velocity series differenced again: that
    // would start with (4 - 2) / 0.1 = 20.
    for (double a : ys(s[4]))
        EXPECT_NEAR(a, 40, 1e-6);
    for (double v : ys(s[3]))
        EXPECT_EQ(v, 0);

    // Two snapshots: every rate is 0 and the force uses no acceleration.
    const auto two
        = buildLinkageSeries(parabola(2), {}, { K::velocity, K::acceleration, K::force }, { "P2" });
    for (const LinkageSeries& series : two)
        for (double v : ys(series))
            EXPECT_EQ(v, 0);

    // The angle is not unwrapped: a pass from 179° to -179° shows as a jump in the rate.
    QList<LinkageSnapshot> turning;
    // The bar stands at 178, 180 and 182 degrees; the last is read as -178.
    for (int k = 0; k < 3; ++k) {
        const double deg = 178 + k * 2;
        const double rad = deg * M_PI / 180;
        LinkageDoc d;
        d.points = { pt("P1", 0, 0, true), pt("P2", 100 * std::cos(rad), 100 * std::sin(rad)) };
        d.bars = { bar("B1", "P1", "P2") };
        turning.append({ k * 0.1, std::make_shared<const LinkageDoc>(d) });
    }
    const auto angle = buildLinkageSeries(turning, { "B1" }, { K::displacement, K::velocity }, {});
    EXPECT_NEAR(angle[0].points[2].y(), -178, 1e-9);
    // The true rate is 4 / 0.2 = 20 °/s; the jump makes it -1780.
    EXPECT_NEAR(angle[1].points[1].y(), (-178 - 178) / 0.2, 1e-6);
}

TEST(LinkageSeries, ForceSeriesCarriesTheMassUnderAcceleration)
{
    // A free slider (0.5 kg) accelerating at 20 mm/s² along x, gravity off: 0.5 × 0.02 N inside.
    QList<LinkageSnapshot> snaps;
    for (int k = 0; k < 5; ++k) {
        const double t = k * 0.1;
        LinkageDoc d;
        d.points = { slider("P1", 10 * t * t, 0) };
        snaps.append({ t, std::make_shared<const LinkageDoc>(d) });
    }
    const auto s = buildLinkageSeries(snaps, {}, { LinkMeasureKind::force }, { "P1" });
    ASSERT_EQ(s.size(), 1);
    // In the force the first and last snapshots count as unaccelerated, unlike in the acceleration
    // series, whose ends carry a value.
    EXPECT_EQ(s[0].points[0].y(), 0);
    EXPECT_NEAR(s[0].points[2].y(), 0.01, 1e-9);
    EXPECT_EQ(s[0].points[4].y(), 0);
}

TEST(LinkageSeries, Range)
{
    // An empty series gives 0 to 1 and a flat one is widened by 1 on each side, so the span
    // between the two ends is not zero in either case.
    LinkageSeries s;
    EXPECT_EQ(s.range(), std::make_pair(0.0, 1.0));
    s.points = { { 0, 5 }, { 1, 5 } };
    EXPECT_EQ(s.range(), std::make_pair(4.0, 6.0));
    s.points = { { 0, -2 }, { 1, 3 }, { 2, 1 } };
    EXPECT_EQ(s.range(), std::make_pair(-2.0, 3.0));
}

TEST(LinkageSeriesCsv, WritesFixedDecimalsAndQuotesWhereNeeded)
{
    // Without series the time column has no unit; with one it is t(s).
    EXPECT_EQ(linkageSeriesCsv({}), QStringLiteral("t\n"));

    LinkageSeries a;
    a.label = QStringLiteral("P1 X");
    a.unit = QStringLiteral("mm");
    a.points = { { 0, 10 }, { 0.5, 12.25 } };
    EXPECT_EQ(linkageSeriesCsv({ a }), QStringLiteral("t(s),P1 X(mm)\n0.0000,10.000000\n0.5000,12.250000\n"));

    LinkageSeries b;
    b.label = QStringLiteral("P\"1,\n2 Y"); // an id from a file with a quote, a comma and a line break
    b.unit = QStringLiteral("mm");
    // One point against two in the others: the missing value in the second row is written as NaN,
    // like the real NaN in the first.
    b.points = { { 0, NAN } };
    LinkageSeries c;
    c.label = QStringLiteral("B1 角速度");
    c.unit = QStringLiteral("°/s");
    c.points = { { 0, INFINITY }, { 0.5, -2e21 } };
    EXPECT_EQ(linkageSeriesCsv({ a, b, c }),
        QStringLiteral("t(s),P1 X(mm),\"P\"\"1,\n2 Y(mm)\",B1 角速度(°/s)\n"
                       "0.0000,10.000000,NaN,Infinity\n"
                       "0.5000,12.250000,NaN,-2e+21\n"));
}

TEST(LinkageSeriesCsv, WritesAFileASpreadsheetReads)
{
    // The columns stay in place with an id holding a comma, a quote and a line break, and a text
    // cell that a spreadsheet would take for a formula keeps a leading quote (ids come from files);
    // numbers stay as they are. KVQ_CSV_OUT keeps a copy for a check with a spreadsheet program.
    QList<LinkageSnapshot> snaps = parabola(3);
    // The documents are shared and const, so each is copied, changed and wrapped anew. points[1]
    // is P2; the bar in the copy still names P2.
    for (LinkageSnapshot& s : snaps) {
        LinkageDoc d = *s.doc;
        d.points[1].id = QStringLiteral("P,2\n\"x\"");
        s.doc = std::make_shared<const LinkageDoc>(d);
    }
    QList<LinkageSeries> series
        = buildLinkageSeries(snaps, { "B9" }, { LinkMeasureKind::displacement }, { "P,2\n\"x\"" });
    QStringList header { QStringLiteral("t(s)") };
    for (const LinkageSeries& s : series)
        header << s.label + u'(' + s.unit + u')';
    for (const char* id : { "=1+2", "+A1", "-2", "@SUM(A1)", "\tP3", "\rP4" }) {
        LinkageSeries s;
        s.label = QString::fromLatin1(id) + QStringLiteral(" X");
        s.unit = QStringLiteral("mm");
        // Starts with a negative number, to show that a minus sign in a value gets no quote while
        // one in an id does.
        s.points = { { 0, -1.5 }, { 0.1, 2 }, { 0.2, 0 } };
        series << s;
        header << u'\'' + s.label + QStringLiteral("(mm)");
    }
    const QString csv = linkageSeriesCsv(series);
    if (const QString dir = qEnvironmentVariable("KVQ_CSV_OUT"); !dir.isEmpty()) {
        QFile file(dir + QStringLiteral("/series.csv"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(csv.toUtf8());
    }

    // Skipped only after the copy for KVQ_CSV_OUT is written, so that works without Python.
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 reads the file back";
    QByteArray read;
    // The script opens its first argument, so {} has to stand for the path of a file holding csv.
    // newline='' hands line breaks inside quoted cells to the reader as they are.
    ASSERT_EQ(runTool(QStringLiteral("python3"),
                  { QStringLiteral("-c"),
                      QStringLiteral("import csv, json, sys\n"
                                     "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                     "    print(json.dumps(list(csv.reader(f))))"),
                      QStringLiteral("{}") },
                  csv, QStringLiteral(".csv"), &read),
        0);
    const QJsonArray rows = QJsonDocument::fromJson(read).array();
    // A header and three snapshots. Line breaks in ids would add rows if their cells were not
    // quoted.
    ASSERT_EQ(rows.size(), 4) << read.toStdString();
    EXPECT_EQ(rows[0].toVariant().toStringList(), header);
    const QStringList first = rows[1].toVariant().toStringList();
    ASSERT_EQ(first.size(), header.size());
    EXPECT_EQ(first.first(), QStringLiteral("0.0000"));
    EXPECT_EQ(first.last(), QStringLiteral("-1.500000"));
}
