/*
 * Checks the plain data side of a sketch: the box its content covers, and the JSON text it is
 * written to and read back from. The first test runs small literal sketches through contentBounds
 * and compares optional rectangles, so no box and a box of zero size count as different answers.
 * The second pins the exact text written, then the round trip, then what reading falls back to
 * when keys or names do not match. The two tests share no state.
 */
#include "modules/architecture/sketch/sketch_models.h"

#include <gtest/gtest.h>

using namespace kvq;

TEST(SketchModels, ContentBounds)
{
    const SketchPoint origin { "o", 0, 0, false };
    struct Row {
        const char* what;
        SketchDoc sketch;
        std::optional<QRectF> bounds;
    };
    // A circle or arc widens the box by its radius around its centre point: radius 10 at (0, 0)
    // gives -10 to 10 on both axes. Radius -10 must give the same box, so the sign may not shrink
    // or invert it.
    const Row rows[] = {
        { "empty", {}, std::nullopt },
        { "one point has no size", { { { "p", 3, 4, false } } }, QRectF(3, 4, 0, 0) },
        { "circle on the only point", { { origin }, { { "c", SketchKind::circle, "o", "", "", 10, true } } },
            QRectF(-10, -10, 20, 20) },
        { "negative radius as its size", { { origin }, { { "c", SketchKind::arc, "o", "", "", -10, true } } },
            QRectF(-10, -10, 20, 20) },
        { "missing centre and lines add nothing",
            { { origin, { "q", 5, 5, false } },
                { { "c", SketchKind::circle, "nobody", "", "", 50, true },
                    { "l", SketchKind::line, "o", "q", "", 99, true } } },
            QRectF(0, 0, 5, 5) },
        { "entities without points", { {}, { { "c", SketchKind::circle, "o", "", "", 10, true } } },
            std::nullopt },
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.sketch.contentBounds(), r.bounds) << r.what;

    SketchDoc constraintsOnly;
    // One default constraint makes the sketch non-empty although it has nothing to measure, so a
    // non-empty sketch may still have no bounds.
    constraintsOnly.constraints = { {} };
    EXPECT_FALSE(constraintsOnly.isEmpty());
    EXPECT_FALSE(constraintsOnly.contentBounds());
    EXPECT_TRUE(SketchDoc {}.isEmpty());
}

TEST(SketchModels, JsonWritesEveryKeyAndReadsDefaultsAndUnknownNames)
{
    EXPECT_EQ(SketchDoc {}.toJson().dump(), R"({"points":[],"entities":[],"constraints":[],"dims":[]})");
    SketchDoc one;
    one.points = { { "p", 1, 2, true } };
    one.entities = { { "e", SketchKind::circle, "p", "", "", 4, false } };
    one.constraints = { { "c", SketchConsType::tangent, "e", "p", true } };
    one.dims = { { "d", SketchDimType::angle, 30, "e", "" } };
    EXPECT_EQ(one.toJson().dump(),
        R"({"points":[{"id":"p","x":1.0,"y":2.0,"fixed":true}],)"
        R"("entities":[{"id":"e","kind":"circle","p1":"p","p2":"","p3":"","r":4.0,"ccw":false}],)"
        R"("constraints":[{"id":"c","type":"tangent","a":"e","b":"p","internal":true}],)"
        R"("dims":[{"id":"d","type":"angle","value":30.0,"a":"e","b":""}]})");
    EXPECT_EQ(SketchDoc::fromJson(one.toJson()), one);

    // Names match by exact case, so "Circle" and "Radius" count as unknown and fall back to line
    // and length, just as a missing constraint type falls back to pointOnEntity. The extra key
    // "more" is ignored.
    const SketchDoc read = SketchDoc::fromJson(Json::parse(R"({
        "points": [{}], "entities": [{"kind": "Circle"}], "constraints": [{}, {"type": "vertical"}],
        "dims": [{"type": "Radius"}, {"type": "distance"}], "more": 1})"));
    EXPECT_EQ(read.points, QList<SketchPoint> { SketchPoint {} });
    EXPECT_EQ(read.entities.first().kind, SketchKind::line);
    EXPECT_TRUE(read.entities.first().ccw);
    EXPECT_EQ(read.constraints[0].type, SketchConsType::pointOnEntity);
    EXPECT_EQ(read.constraints[1].type, SketchConsType::vertical);
    EXPECT_EQ(read.dims[0].type, SketchDimType::length);
    EXPECT_EQ(read.dims[1].type, SketchDimType::distance);
    EXPECT_EQ(sketchConsFrom(QStringLiteral("perpendicular")), SketchConsType::perpendicular);
    EXPECT_EQ(sketchConsFrom(QStringLiteral("Equal")), SketchConsType::pointOnEntity);
}
