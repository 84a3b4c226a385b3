/*
 * Builds small documents by hand and checks how a reference string resolves to a point and a
 * label, where a dimension's line, arc and text go and what it measures, and by how much
 * constraints and dimensions are violated. anchors() supplies one document of points, bars, gears
 * and other parts, some with dangling references, and several tests depend on its order and
 * coordinates. References that do not resolve must come back as an empty optional or a plain
 * fallback number, not as a made-up position.
 */
#include "modules/linkage/domain/linkage_dimensions.h"
#include "modules/linkage/domain/linkage_violation.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

using namespace kvq;

namespace {

constexpr double pi = std::numbers::pi;

QPointF polar(double deg, double r)
{
    return { r * std::cos(deg * pi / 180), r * std::sin(deg * pi / 180) };
}

// Points of every anchor kind, and bars at 170 and -170 degrees from a common point O.
LinkageDoc anchors()
{
    LinkageDoc d;
    // P and Q lie on either side of the 180-degree cut of atan2, so the angle between their bars
    // is 20 and a plain subtraction would give 340. The lengths differ, 100 and 60, which tells
    // the shorter bar from the longer in the arc radius.
    const QPointF a = polar(170, 100);
    const QPointF b = polar(-170, 60);
    // O takes the default position (0, 0). S must stay at index 4, since the label test changes
    // points[4].
    d.points = { { .id = "O" }, { .id = "P", .x = a.x(), .y = a.y() }, { .id = "Q", .x = b.x(), .y = b.y() },
        { .id = "H", .x = 100, .y = 30 },
        { .id = "S", .kind = LinkPointKind::slider, .slideX = 5, .slideLength = 20 },
        { .id = "Far", .x = 300, .y = 300 }, { .id = "Far2", .x = 400, .y = 300 } };
    d.bars = { { .id = "B1", .a = "O", .b = "P" }, { .id = "B2", .a = "O", .b = "Q" },
        { .id = "B3", .a = "Far", .b = "Far2" }, { .id = "Bx", .a = "O", .b = "gone" } };
    d.gears = { { .id = "G", .center = "H" } };
    d.cams = { { .id = "C", .center = "gone" } };
    d.eccentrics = { { .id = "E", .pivot = "H" } };
    d.springs = { { .id = "Sp", .a = "O", .b = "H" } };
    d.dampers = { { .id = "D", .a = "H", .b = "Far" } };
    d.lines = { { .id = "L", .a = { 0, 10 }, .b = { 20, 10 } } };
    return d;
}

} // namespace

TEST(LinkageDimensions, AnchorsAndTheirPoints)
{
    const LinkageDoc d = anchors();
    struct Case {
        const char* ref;
        std::optional<QPointF> at;
        // Ids the reference depends on, listed even if the point is missing: Bx has no position
        // but still names O and gone. A rail end lists none.
        QStringList points;
    };
    // The rail of S is centred on slideX 5 with length 20, so it ends at 5 - 10 = -5 and 5 + 10 =
    // 15. Springs, dampers and lines are anchored at their midpoint: D is at ((100 + 300) / 2, (30
    // + 300) / 2).
    const Case cases[] = {
        { "rail:S:A", QPointF(-5, 0), {} },
        { "rail:S:B", QPointF(15, 0), {} },
        { "rail:H:A", std::nullopt, {} }, // H is no slider
        { "H", QPointF(100, 30), { "H" } },
        { "Sp", QPointF(50, 15), { "O", "H" } },
        { "D", QPointF(200, 165), { "H", "Far" } },
        { "G", QPointF(100, 30), { "H" } },
        { "C", std::nullopt, { "gone" } },
        { "E", QPointF(100, 30), { "H" } },
        { "Bx", std::nullopt, { "O", "gone" } },
        { "L", QPointF(10, 10), {} },
        { "nothing", std::nullopt, {} },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dimensionAnchor(d, c.ref), c.at) << c.ref;
        EXPECT_EQ(dimensionAnchorPointIds(d, c.ref), c.points) << c.ref;
    }
}

TEST(LinkageDimensions, LengthGeometryAndLabels)
{
    LinkageDoc d;
    d.mmPerUnit = 2;
    d.points = { { .id = "A" }, { .id = "B", .x = 100, .y = 30 }, { .id = "C", .x = 3, .y = 4 } };
    const LinkDimension h {
        .id = "h", .kind = LinkDimensionKind::horizontal, .a = "A", .b = "B", .value = 99.996, .textShift = 10
    };
    // The x distance 100 times 2 mm per unit; the stored value 99.996 plays no part.
    EXPECT_DOUBLE_EQ(dimensionMeasured(d, h), 200);
    const auto axis = linkageDimensionAxis(d, h);
    ASSERT_TRUE(axis);
    EXPECT_EQ(axis->n, QPointF(0, 1));
    EXPECT_EQ(axis->u, QPointF(1, 0));
    const auto line = linkageDimensionLine(d, h);
    ASSERT_TRUE(line);
    // 26 beyond B, the farther end at y = 30. The label sits at the middle, 50, moved by the text
    // shift of 10, and 4 outside the line.
    EXPECT_EQ(line->start, QPointF(0, 56));
    EXPECT_EQ(line->end, QPointF(100, 56));
    EXPECT_EQ(line->label, QPointF(60, 60));
    EXPECT_EQ(linkageDimensionLabelPosition(d, h), QPointF(60, 60));

    const LinkDimension v {
        .id = "v", .kind = LinkDimensionKind::vertical, .a = "B", .b = "A", .lineOffset = 4
    };
    EXPECT_DOUBLE_EQ(dimensionMeasured(d, v), 60);
    // u runs from a to b, here from B at y = 30 to A at 0, hence the minus sign. With lineOffset 4
    // the gap to the farther end is 30 where h has 26.
    EXPECT_EQ(linkageDimensionAxis(d, v)->u, QPointF(0, -1));
    EXPECT_EQ(linkageDimensionLine(d, v)->start, QPointF(130, 30));

    const LinkDimension al { .id = "al", .a = "A", .b = "C" };
    EXPECT_DOUBLE_EQ(dimensionMeasured(d, al), 10);
    // u is (0.6, 0.8) for the 3-4-5 triangle, and n is u turned by a quarter.
    EXPECT_EQ(linkageDimensionAxis(d, al)->n, QPointF(-0.8, 0.6));
    // Both ends in one place leave no direction, so the axis falls back to x.
    const LinkDimension same { .id = "s", .a = "A", .b = "A" };
    EXPECT_EQ(linkageDimensionAxis(d, same)->u, QPointF(1, 0));
    EXPECT_EQ(linkageDimensionAxis(d, same)->n, QPointF(0, 1));
    const LinkDimension missing { .id = "m", .a = "A", .b = "nope" };
    EXPECT_FALSE(linkageDimensionLine(d, missing));
    EXPECT_EQ(dimensionMeasured(d, missing), 0);

    struct Label {
        LinkDimensionKind kind;
        double value;
        const char* text;
    };
    // The decimals go by size before rounding: 99.996 is below 100 and gets two, so it reads
    // 100.00, while 100 itself gets one. The sign does not count, so -150.25 gets one, and its
    // half rounds away from zero.
    const Label labels[] = {
        { LinkDimensionKind::aligned, 99.996, "100.00 mm" },
        { LinkDimensionKind::aligned, 100, "100.0 mm" },
        { LinkDimensionKind::horizontal, 12.345, "12.35 mm" },
        { LinkDimensionKind::vertical, -150.25, "-150.3 mm" },
        { LinkDimensionKind::angle, 30.05, "30.1°" },
    };
    for (const Label& l : labels)
        EXPECT_EQ(dimensionLabel({ .id = "x", .kind = l.kind, .value = l.value }), QString::fromUtf8(l.text));
}

TEST(LinkageDimensions, AngleArcs)
{
    const LinkageDoc d = anchors();
    const LinkDimension dim {
        .id = "q", .kind = LinkDimensionKind::angle, .a = "B1", .b = "B2", .textShift = 1000
    };
    EXPECT_NEAR(dimensionMeasured(d, dim), 20, 1e-9);
    const auto span = linkageDimensionAngleSpan(d, dim);
    ASSERT_TRUE(span);
    // The span starts at B1 and runs on past 180 to 190 degrees instead of jumping to -170.
    EXPECT_NEAR(span->start, 170 * pi / 180, 1e-12);
    EXPECT_NEAR(span->sweep, 20 * pi / 180, 1e-12);
    EXPECT_DOUBLE_EQ(linkageDimensionAngleBaseRadius(d, dim), 33); // 0.55 x 60
    EXPECT_EQ(linkageDimensionAnglePivot(d, dim), QPointF(0, 0));
    // The text shift is clamped inside the arc, 0.2 rad * 0.18 ... the smaller margin.
    const double margin = std::min(0.18 * 20 * pi / 180, 0.2);
    // A shift of 1000 is far past the arc, so the label stops a margin before its end: 0.18 x
    // 0.349 = 0.063 rad, less than 0.2.
    EXPECT_NEAR(*linkageDimensionAngleLabelAngle(d, dim), 190 * pi / 180 - margin, 1e-12);
    const QPointF label = *linkageDimensionLabelPosition(d, dim);
    EXPECT_NEAR(std::hypot(label.x(), label.y()), 41, 1e-9);

    // Short arcs ignore the text shift; the radius stays at least 12.
    LinkDimension shortArc = dim;
    shortArc.b = "B1";
    shortArc.lineOffset = -500;
    EXPECT_NEAR(*linkageDimensionAngleLabelAngle(d, shortArc), 170 * pi / 180, 1e-12);
    EXPECT_EQ(linkageDimensionAngleRadius(d, shortArc), 12);

    // Bars without a shared point: the arc sits at the midpoint of bar a.
    const LinkDimension apart { .id = "p", .kind = LinkDimensionKind::angle, .a = "B3", .b = "B1" };
    EXPECT_EQ(linkageDimensionAnglePivot(d, apart), QPointF(350, 300));
    // Missing bars.
    const LinkDimension gone {
        .id = "g", .kind = LinkDimensionKind::angle, .a = "B1", .b = "none", .lineOffset = qQNaN()
    };
    EXPECT_EQ(linkageDimensionAngleBaseRadius(d, gone), 46);
    // An offset that is not a number gives the smallest radius, not NaN.
    EXPECT_EQ(linkageDimensionAngleRadius(d, gone), 12);
    EXPECT_FALSE(linkageDimensionAnglePivot(d, gone));
    EXPECT_FALSE(linkageDimensionAngleSpan(d, gone));
    EXPECT_FALSE(linkageDimensionLabelPosition(d, gone));
    EXPECT_EQ(dimensionMeasured(d, gone), 0);
}

TEST(LinkageDimensions, ReferenceLabels)
{
    LinkageDoc d = anchors();
    d.points[4].kind = LinkPointKind::pivot;
    const std::pair<const char*, const char*> cases[] = {
        { "rail:S:B", "S 导轨 B" }, // still labelled when S is no longer a slider
        { "S", "S" },
        { "O", "O" },
        { "B1", "B1 杆件" },
        { "G", "G 齿轮" },
        { "C", "C 凸轮" },
        { "E", "E 偏心轮" },
        { "Sp", "Sp 弹簧" },
        { "D", "D 阻尼器" },
        { "L", "L" },
        { "zz", "zz" },
    };
    for (const auto& [ref, text] : cases)
        EXPECT_EQ(linkageDimensionRefLabel(d, ref), QString::fromUtf8(text)) << ref;
    d.points[4].kind = LinkPointKind::slider;
    EXPECT_EQ(linkageDimensionRefLabel(d, "S"), QString::fromUtf8("S 滑块"));
}

TEST(LinkageViolation, MeasuresLengthsDimensionsAndAngles)
{
    LinkageDoc d;
    d.points = { { .id = "A" }, { .id = "B", .x = 100 }, { .id = "C", .x = 100, .y = 50 },
        { .id = "D", .y = 50 }, { .id = "E", .x = 97, .y = 400 } };
    // cd is the reverse of dc. Its length of 0 is not compared, although its points are 100 apart:
    // the errors below are 0.
    d.bars = { { .id = "ab", .a = "A", .b = "B", .length = 100 },
        { .id = "dc", .a = "D", .b = "C", .length = 100 }, { .id = "cd", .a = "C", .b = "D", .length = 0 } };
    EXPECT_EQ(linkageConstraintViolation(d).lengthError, 0);
    EXPECT_EQ(linkageConstraintViolation(d).angleError, 0);

    struct Case {
        const char* name;
        QList<LinkConstraint> constraints;
        QList<LinkDimension> dimensions;
        double angleError;
        double lengthError;
    };
    using K = LinkConstraintKind;
    // Direction counts for parallel: cd runs against ab, so the error is pi and not 0. For
    // horizontal, A and E are 97 apart in x against a value of 100, so 3. Disabled and unresolved
    // entries add nothing.
    const Case cases[] = {
        { "parallel", { { .id = "k", .kind = K::parallel, .a = "ab", .b = "dc" } }, {}, 0, 0 },
        { "opposite", { { .id = "k", .kind = K::parallel, .a = "ab", .b = "cd" } }, {}, pi, 0 },
        { "perpendicular", { { .id = "k", .kind = K::perpendicular, .a = "ab", .b = "dc" } }, {}, pi / 2, 0 },
        { "disabled", { { .id = "k", .kind = K::perpendicular, .a = "ab", .b = "dc", .enabled = false } }, {},
            0, 0 },
        { "tangent", { { .id = "k", .kind = K::tangent, .a = "ab", .b = "G" } }, {}, 0, 0 },
        { "missing bar", { { .id = "k", .kind = K::perpendicular, .a = "ab", .b = "zz" } }, {}, 0, 0 },
        { "angle dim", {},
            { { .id = "q", .kind = LinkDimensionKind::angle, .a = "ab", .b = "dc", .value = 30 } }, pi / 6,
            0 },
        { "horizontal", {},
            { { .id = "q", .kind = LinkDimensionKind::horizontal, .a = "A", .b = "E", .value = 100 } }, 0,
            3 },
        { "disabled dim", {},
            { { .id = "q",
                .kind = LinkDimensionKind::horizontal,
                .a = "A",
                .b = "E",
                .value = 100,
                .enabled = false } },
            0, 0 },
        { "unresolved dim", {}, { { .id = "q", .a = "A", .b = "zz", .value = 100 } }, 0, 0 },
    };
    for (const Case& c : cases) {
        LinkageDoc m = d;
        m.constraints = c.constraints;
        m.dimensions = c.dimensions;
        const LinkageViolation v = linkageConstraintViolation(m);
        EXPECT_NEAR(v.angleError, c.angleError, 1e-12) << c.name;
        EXPECT_NEAR(v.lengthError, c.lengthError, 1e-12) << c.name;
    }

    // A term that is not a number is not dropped by a later, larger one.
    LinkageDoc bad = d;
    bad.points.append({ .id = "N", .x = qQNaN() });
    // Put first so that a larger error follows it: a running maximum built on plain comparisons
    // could replace the NaN or pass it over.
    bad.bars.prepend({ .id = "nan", .a = "N", .b = "B", .length = 5 });
    bad.bars.append({ .id = "big", .a = "A", .b = "B", .length = 1e6 });
    EXPECT_TRUE(std::isnan(linkageConstraintViolation(bad).lengthError));
    LinkageDoc badAngle = d;
    badAngle.constraints = { { .id = "k", .kind = K::fixedAngle, .a = "ab", .b = "dc", .angle = qQNaN() },
        { .id = "k2", .kind = K::parallel, .a = "ab", .b = "cd" } };
    EXPECT_TRUE(std::isnan(linkageConstraintViolation(badAngle).angleError));
}
